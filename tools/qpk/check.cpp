/* qpk check: the command line over the rules of check_rules.cpp.  It tells
 * an update folder, an archive, an updater program and a script apart,
 * reads each into the same input, and prints what the rules find. */
#include "tools/qpk/check.h"

#include "fsutil/fsutil.h"
#include "tools/qpk/json_output.h"
#include "tools/qpk/mapped_file.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/updater_file.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace {

// CLI11 fills these fields while parsing, and the callback hands them to QpkCheck. An empty string
// means the option was not given, and QpkCheck turns it into an unset optional.
struct CheckArguments {
  // The first input is the folder, archive, program or script; any further ones are files to pack,
  // accepted only after a script.
  std::vector<std::string> inputs;
  std::string setup;
  std::string install;
  std::string data;
  std::optional<DWORD> mode;
  bool strict = false;
  bool rules = false;
  bool markdown = false;
  bool json = false;
};

// Count(1, "entry", "entries") gives "1 entry", and Count(0, ...) gives "0 entries".
std::string Count(size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A whole file through the platform, or false with the system's reason
// already printed.
bool ReadHostFile(const std::string &host_path, std::string *bytes) {
  DWORD size = 0;
  BYTE *block = ReadWholeFile(ToolPath(host_path).c_str(), &size);
  if (!block) {
    QpkSystemError(host_path, "cannot read the file");
    return false;
  }
  // The bytes are copied into the string so the platform's block can be released right after.
  bytes->assign((const char *)block, size);
  GlobalFree(block);
  return true;
}

// The first count bytes of a file (fewer when it is shorter) and its
// size, or false with the system's reason printed.
bool ReadHead(const std::string &host_path, size_t count, std::string *head,
              uint64_t *size) {
  HANDLE file = CreateFileA(ToolPath(host_path).c_str(), GENERIC_READ, FILE_SHARE_READ, 0,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) {
    QpkSystemError(host_path, "cannot read the file");
    return false;
  }
  DWORD high = 0, low = GetFileSize(file, &high);
  head->assign(count, '\0');
  DWORD got = 0;
  // A low half equal to INVALID_FILE_SIZE counts as failure only when the last error says so,
  // since a large file's real low 32 bits can have that value.
  bool ok = low != INVALID_FILE_SIZE || GetLastError() == ERROR_SUCCESS;
  // With a count of 0, as ReadNamedFiles asks when it only wants the size, no read is made.
  if (ok && count) ok = ReadFile(file, &(*head)[0], (DWORD)count, &got, 0) != 0;
  if (!ok) QpkSystemError(host_path, "cannot read the file");
  CloseHandle(file);
  // The head shrinks to the bytes actually read, so a 2-byte file yields a 2-byte head.
  head->resize(got);
  *size = ((uint64_t)high << 32) | low;
  return ok;
}

// An update script is text with a section header: a line that, less its
// leading blanks, begins with '['.
bool LooksLikeScript(const std::string &bytes) {
  // Any NUL byte marks the bytes as no script.
  if (bytes.find('\0') != std::string::npos) return false;
  // A UTF-8 byte order mark is skipped so that a header on the first line is still found.
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    // The search for the first non-blank may run into later lines; first < end keeps it within
    // this one, and npos also fails that test.
    size_t first = bytes.find_first_not_of(" \t", start);
    // The ']' must also lie on the same line: "  [UPDATE]" qualifies, while a line holding only
    // "[UPDATE" does not.
    if (first < end && bytes[first] == '[' && bytes.find(']', first) < end) return true;
    // A CRLF pair yields an empty line between CR and LF, which simply fails the test.
    start = end + 1;
  }
  return false;
}

// The members of a script checked with the files that will be packed:
// each file is the member of its base name.
bool ReadNamedFiles(const std::vector<std::string> &files, CheckInput *input) {
  // With the view set to Files, entries find their members by base name, not by path.
  input->view = CheckMemberView::Files;
  for (const std::string &f : files) {
    DWORD attributes = GetFileAttributesA(ToolPath(f).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (attributes == INVALID_FILE_ATTRIBUTES)
        QpkSystemError(f, "cannot read the file");
      else
        QpkError(f, "is a folder: name the files, or check the update folder alone");
      return false;
    }
    std::string head;
    uint64_t size = 0;
    // A count of 0 asks for the size alone; the size becomes the member's size.
    if (!ReadHead(f, 0, &head, &size)) return false;
    // The command-line name is converted with FromTerminal before it is compared and stored.
    std::string name = FromTerminal(BaseName(f));
    // The script itself, named among the files to pack, is no member the
    // entries could name.
    if (lstrcmpiA(name.c_str(), ScriptMemberName) != 0)
      input->members.push_back({name, size, f});
  }
  return true;
}

int CheckInputOf(const std::string &file, CheckInput &input,
                 const CheckOptions &options) {
  // The options are applied first because they can fail with a printed message; only then are the
  // rules run, and PrintCheck yields the exit status.
  if (!AddCheckOptions(options, &input)) return QpkFailed;
  return PrintCheck(file, input, CheckUpdate(input), options);
}

void PrintRules() {
  // Each rule prints as one line, with the severity padded to 7 columns and the name to 26.
  for (size_t i = 0; i < CheckRuleCount; i++)
    printf("%-7s  %-26s %s\n", CheckSeverityName(CheckRules[i].severity),
           CheckRules[i].name, CheckRules[i].summary);
}

// The same table as a Markdown table: the publishers' documentation shows
// this output as it is, so the page cannot drift from the rules.  Markdown
// punctuation in a summary is escaped so that it reads as written
// ("C:\" would otherwise lose its backslash, a '|' would split the row).
void PrintRulesMarkdown() {
  printf("| rule | severity | what the updater does |\n|---|---|---|\n");
  for (size_t i = 0; i < CheckRuleCount; i++) {
    std::string summary;
    for (const char *c = CheckRules[i].summary; *c; c++) {
      if (strchr("\\|*_`<>[]", *c)) summary += '\\';
      summary += *c;
    }
    printf("| `%s` | %s | %s |\n", CheckRules[i].name,
           CheckSeverityName(CheckRules[i].severity), summary.c_str());
  }
}

int QpkCheck(const CheckArguments &args) {
  if (args.rules) {
    if (args.markdown)
      PrintRulesMarkdown();
    else
      PrintRules();
    return QpkOk;
  }
  // INPUT is optional to CLI11 so that --rules can run alone; its absence is raised here as the
  // same error CLI11 would report.
  if (args.inputs.empty()) throw CLI::RequiredError("INPUT");
  CheckOptions options;
  options.strict = args.strict;
  options.json = args.json;
  if (!args.setup.empty()) options.setup_path = args.setup;
  if (!args.install.empty()) options.install_dir = args.install;
  if (!args.data.empty()) options.data_dir = args.data;
  options.install_mode = args.mode;

  const std::string &first = args.inputs[0];
  // The files after the first input are the members to pack beside a script.
  std::vector<std::string> files(args.inputs.begin() + 1, args.inputs.end());
  DWORD attributes = GetFileAttributesA(ToolPath(first).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    QpkSystemError(first, "cannot read the file");
    return QpkFailed;
  }
  CheckInput input;
  std::string error;
  // A folder is recognised by its attributes, before any bytes are read.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!files.empty())
      throw CLI::ValidationError("INPUT", "an update folder takes no FILE arguments");
    if (!ReadFolderForCheck(first, &input, &error)) {
      QpkError(first, error);
      return QpkFailed;
    }
    return CheckInputOf(first, input, options);
  }
  std::string head;
  uint64_t size = 0;
  // Four bytes suffice for both signatures tested next.
  if (!ReadHead(first, 4, &head, &size)) return QpkFailed;
  bool archive = head.compare(0, 3, "QPK") == 0;
  // "MZ" is the signature that begins an executable image.
  bool program = head.compare(0, 2, "MZ") == 0;
  if ((archive || program) && !files.empty())
    throw CLI::ValidationError("INPUT",
                               "an archive or a program takes no FILE arguments");
  if (archive || program) {
    // The image is mapped, as the updater's resource is: the whole file,
    // or an updater's resource UPDATE 102.
    MappedFile image;
    if (!MapCarriedArchive(first, &image, &error)) {
      QpkError(first, error);
      return QpkFailed;
    }
    return QpkCheckArchiveImage(first, image.Data(), (size_t)image.Size(), options);
  }
  // Only now, once the input is neither a folder, an archive nor a program, is the whole file read
  // as a possible script.
  std::string bytes;
  if (!ReadHostFile(first, &bytes)) return QpkFailed;
  if (!LooksLikeScript(bytes)) {
    QpkError(first,
             "not an update script (no [section] line), an update folder, an archive or "
             "an updater");
    return QpkFailed;
  }
  input.script = bytes;
  input.script_to_build = true;
  // Without FILE arguments the view stays None, and members are not looked up.
  if (!files.empty() && !ReadNamedFiles(files, &input)) return QpkFailed;
  return CheckInputOf(first, input, options);
}

}  // namespace

const char *CheckSeverityName(CheckSeverity severity) {
  // Any severity other than Error or Warning prints as "note".
  switch (severity) {
    case CheckSeverity::Error:
      return "error";
    case CheckSeverity::Warning:
      return "warning";
    default:
      return "note";
  }
}

std::string QuotedUpdaterText(const char *text) {
  return "\"" + std::string(text) + "\"";
}

bool AddCheckOptions(const CheckOptions &options, CheckInput *input) {
  if (options.setup_path) {
    std::string bytes;
    if (!ReadHostFile(*options.setup_path, &bytes)) return false;
    input->setup_ini = bytes;
  }
  // Both folders are validated the same way, and an absent one is skipped.
  for (const std::optional<std::string> *folder :
       {&options.install_dir, &options.data_dir}) {
    if (!*folder) continue;
    DWORD attributes = GetFileAttributesA(ToolPath(**folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      QpkSystemError(**folder, "cannot read the folder");
      return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      QpkError(**folder, "is no folder (--install and --data name folders)");
      return false;
    }
  }
  // This is tested after folder validation, so an unreadable --data folder is reported before this
  // rule.
  if (options.data_dir && !options.install_dir) {
    QpkError("", "--data needs --install");
    return false;
  }
  if (options.install_dir) {
    input->install_folder = *options.install_dir;
    input->install_free_space = HostFreeSpace(*options.install_dir);
    input->data_folder = options.data_dir;
    input->install_mode = options.install_mode;
    /* The installation's own SETUP.INI, as the updater reads it. */
    DWORD size = 0;
    std::string setup = AbsoluteToolPath(*options.install_dir) + "\\SETUP.INI";
    // An explicit --setup wins, and the installation's SETUP.INI is not read. If that file is
    // absent, setup_ini is left unset.
    BYTE *bytes = options.setup_path ? nullptr : ReadWholeFile(setup.c_str(), &size);
    if (bytes) {
      input->setup_ini = std::string((const char *)bytes, size);
      GlobalFree(bytes);
    }
  }
  return true;
}

void PrintFindings(FILE *out, const std::string &file, const CheckResult &result) {
  // Subject and message are converted for the terminal; the file name is printed as given.
  for (const CheckFinding &f : result.findings)
    fprintf(out, "%s: %s: %s: %s\n", file.c_str(), ForTerminal(f.subject).c_str(),
            CheckSeverityName(f.severity), ForTerminal(f.message).c_str());
}

bool CheckFails(const CheckResult &result, bool strict) {
  // Notes never count toward failure.
  return result.errors > 0 || (strict && result.warnings > 0);
}

int PrintCheck(const std::string &file, const CheckInput &input,
               const CheckResult &result, const CheckOptions &options) {
  // When the check could not run, no findings or summary are printed.
  if (!result.failure.empty()) {
    QpkError(file, "cannot check: " + result.failure);
    return QpkFailed;
  }
  size_t members = result.carried.size();
  // Without a member view, the distinct names the entries ask for are counted: two entries naming
  // the same member count once, and entries with an empty member are skipped.
  if (input.view == CheckMemberView::None) {
    // Not looked up: the distinct names the entries ask for.
    std::set<std::string> names;
    for (const CheckedUpdate &u : result.updates)
      if (!u.member.empty()) names.insert(ForTerminal(u.member));
    members = names.size();
  }
  if (options.json) {
    nlohmann::ordered_json document = {{"input", JsonHostText(file)},
                                       {"findings", FindingsJson(result.findings, file)}};
    document.update(FindingCountsJson(result.findings));
    document.update({{"entries", result.updates.size()},
                     {"copies", result.copies.size()},
                     {"members", members}});
    PrintJson(document);
    // The JSON branch ends here with the same status rule as the text output.
    return CheckFails(result, options.strict) ? QpkFailed : QpkOk;
  }
  PrintFindings(stdout, file, result);
  // With 0 errors, 2 warnings and 1 note this reads "0 errors, 2 warnings, 1 note"; with no errors
  // or warnings but 1 note, "no problems found, 1 note".
  std::string verdict = result.errors + result.warnings == 0
                            ? "no problems found"
                            : Count(result.errors, "error", "errors") + ", " +
                                  Count(result.warnings, "warning", "warnings");
  if (result.notes) verdict += ", " + Count(result.notes, "note", "notes");
  printf("%s: %s, %s, %s: %s\n", file.c_str(),
         Count(result.updates.size(), "entry", "entries").c_str(),
         Count(result.copies.size(), "copy", "copies").c_str(),
         Count(members, "member", "members").c_str(), verdict.c_str());
  fflush(stdout);
  return CheckFails(result, options.strict) ? QpkFailed : QpkOk;
}

int QpkCheckArchiveImage(const std::string &file, const uint8_t *image, size_t size,
                         const CheckOptions &options) {
  CheckInput input;
  std::string error;
  if (!ReadArchiveForCheck(image, size, file, &input, &error)) {
    QpkError(file, error);
    return QpkFailed;
  }
  return CheckInputOf(file, input, options);
}

void AddCheckCommand(CLI::App &qpk) {
  // A shared pointer lets the callback's copy keep the arguments alive after this function
  // returns.
  auto args = std::make_shared<CheckArguments>();
  CLI::App *check = qpk.add_subcommand(
      "check", "report what the updater would do differently from what the script means");
  check->footer(
      "INPUT is an update folder (UPDATE.INI and the files its entries name, each at\n"
      "the entry's path inside the folder), an archive, or UPDATE.INI followed by the\n"
      "files that will be packed; a UTF-8 script there is read converted to\n"
      "Shift-JIS, as qpk build ships it.  Each finding is one line, FILE: KEY:\n"
      "error|warning|note: message; a last line sums up the entries, copies and\n"
      "members.  Exit status 1 when an error is found (with --strict also a warning;\n"
      "a note never), 0 otherwise.  With --install the update is predicted on that\n"
      "installation as qpk try does (its SETUP.INI, folders, files and free space;\n"
      "every install mode the entries name unless --mode).  --rules lists the rules\n"
      "(with --markdown, as a Markdown table).\n"
      "  qpk check UPDATE_DIR [--setup SETUP.INI] [--install DIR [--data DIR] [--mode "
      "N]]\n"
      "  qpk check ARCHIVE [--setup SETUP.INI] [--install DIR [--data DIR] [--mode N]]\n"
      "  qpk check UPDATE.INI [FILE...] [--setup SETUP.INI] [--install DIR ...]");
  check->add_option("INPUT", args->inputs, "an update folder, an archive, or UPDATE.INI")
      ->type_name("");
  check
      ->add_option("--setup", args->setup,
                   "the installed SETUP.INI: its disks' check files and the registry "
                   "names it shares with the script")
      ->type_name("SETUP.INI");
  check
      ->add_option("--install", args->install,
                   "an installation to predict the update on (InstPath)")
      ->type_name("DIR");
  check
      ->add_option("--data", args->data,
                   "with --install: its save-data folder (DataPath)")
      ->type_name("DIR");
  check->add_option("--mode", args->mode, "with --install: its install mode (InstMode)")
      ->type_name("N");
  check->add_flag("--strict", args->strict,
                  "warnings count as errors for the exit status");
  CLI::Option *rules = check->add_flag("--rules", args->rules,
                                       "list the rules with their severity and exit");
  // needs(rules) makes CLI11 reject --markdown given without --rules.
  check->add_flag("--markdown", args->markdown, "with --rules: as a Markdown table")
      ->needs(rules);
  check->add_flag("--json", args->json,
                  "print one JSON document instead: the findings, their counts and the "
                  "entries, copies and members counted");
  // The callback runs after parsing. CLI exceptions thrown from QpkCheck leave the callback, and
  // the returned status is stored with SetVerbStatus.
  check->callback([args] { SetVerbStatus(QpkCheck(*args)); });
}
