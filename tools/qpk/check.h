/* Checking an update before it ships: what the updater will do with the
 * script and the files, where that differs from what the author likely
 * meant.  `qpk check` prints the findings; `qpk build` runs the same check
 * before it writes anything and prints its summary from the parsed entries.
 *
 * The script is read through the updater's own readers (the platform's
 * profile reader and the entry parsers of settings/), from a temporary copy
 * of the given bytes, so a finding describes what the updater really does.
 * Every text here (script bytes, names, messages) is code page 932; the
 * command line converts for the terminal.  The platform must have been
 * prepared with ToolPlatformInit. */
#ifndef TOOLS_QPK_CHECK_H
#define TOOLS_QPK_CHECK_H

#include "settings/update_script.h"

#include <cstddef>
#include <cstdio>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class CheckSeverity {
  Note,    /* what the tool did or assumed, or a condition the update relies
              on that only an installation can confirm; never fails a check,
              not even with --strict */
  Warning, /* worth a look: the updater may do something the author did not mean */
  Error    /* the updater will fail, or do something plainly unintended */
};

/* "warning", "error" or "note", as the findings' lines and JSON print it. */
const char *CheckSeverityName(CheckSeverity severity);

/* A text the updater shows (updater_texts.h) in double quotes, as the
 * findings of every verb cite it. */
std::string QuotedUpdaterText(const char *text);

/* One rule of the table (check_rules.cpp).  Each finding names its rule. */
struct CheckRule {
  const char *name; /* stable identifier, e.g. "member-missing" */
  CheckSeverity severity;
  const char *summary; /* one line for --rules and the publishers' documentation */
};
extern const CheckRule CheckRules[];
extern const size_t CheckRuleCount;

struct CheckFinding {
  const CheckRule *rule;
  CheckSeverity severity; /* the rule's */
  std::string subject;    /* a key ("UpdateFile03"), a member or file, or "[UPDATE]" */
  std::string message;
};

/* Where the update's files come from, and so how an entry finds its file. */
enum class CheckMemberView {
  None,    /* not known: members are not looked up (a script alone) */
  Files,   /* files named on the command line: found by base name */
  Archive, /* an archive's members: found by member name */
  Folder   /* an update folder: found at the entry's path inside it */
};

/* One file the update carries or would carry. */
struct CheckMember {
  /* Files and Archive: the member name.  Folder: the path inside the
   * folder, components separated by backslashes ("SOUND\BGM.WAV"). */
  std::string name;
  uint64_t size = 0;  /* bytes the updater writes (the decoded size) */
  std::string origin; /* as the user knows it: a host path, or the archive's */
  /* An archive's member: its time stamp.  A file's is its own (MemberTime). */
  std::optional<FILETIME> time = std::nullopt;
};

struct CheckInput {
  std::string script;        /* the bytes of UPDATE.INI */
  std::string script_origin; /* its host path, when it is a file of its own */
  /* The script is still to be built (an update folder's, or UPDATE.INI
   * named on the command line): a UTF-8 one is converted to Shift-JIS
   * before the rules read it (script_encoding.h).  An archive's or an
   * updater's is read as it stands. */
  bool script_to_build = false;
  CheckMemberView view = CheckMemberView::None;
  std::vector<CheckMember> members; /* UPDATE.INI itself left out */
  /* The installed SETUP.INI's bytes (--setup): disks' check files, and the
   * registry names compared with the script's. */
  std::optional<std::string> setup_ini;
  /* Host path of an installation (--install): the update is then
   * predicted on it (qpk try's prediction, check_install.cpp), and what
   * goes wrong there is reported.  The save-data folder (--data) and the
   * install mode (--mode; without it every mode the entries name) it
   * would be recorded with; the time build gives every member (--time). */
  std::optional<std::string> install_folder;
  std::optional<std::string> data_folder;
  std::optional<DWORD> install_mode;
  std::optional<FILETIME> member_time;
  /* The bytes free on the installation's drive where the caller knows
   * them (the command line measures the file system that holds the
   * folder); none: the platform's query of the drive. */
  std::optional<uint64_t> install_free_space;
};

/* An UpdateFile entry as the updater reads it, whatever its install mode. */
struct CheckedUpdate {
  std::string key;       /* "UpdateFile03" */
  int install_mode = -1; /* 0 to 9, or -1: every mode */
  UpdateKind kind = KindReplace;
  std::string name;      /* the destination below the root and DataFolder */
  std::string member;    /* the archive member (name after its last backslash) */
  int member_index = -1; /* into CheckInput::members; -1 not found or not looked up */
};

/* A CopyFile entry that can apply (a mode character that is no digit never
 * does, and such an entry is not listed). */
struct CheckedCopy {
  std::string key;
  int install_mode = -1; /* 0 to 9, or -1: every mode */
  int disk = 0;          /* 1 to 9; 0: the drive the last search found */
  std::string path;      /* on the disk, relative to its root */
};

/* What the prediction on an installation (--install) found for one entry
 * that does not go as written: a u member kept, or a stop.  The findings
 * say it in words; this is for a caller that words it its own way (qpk
 * diff, whose installation is OLD). */
struct InstallOutcome {
  std::string key;   /* "UpdateFile03" */
  std::string cause; /* "member-older" for a kept u member, else the stop's
                        cause (TryEntry::cause: "folder-missing", ...) */
  FILETIME member_time = {};
  FILETIME installed_time = {}; /* member-older: the installed file's */
};

struct CheckResult {
  std::vector<CheckFinding> findings; /* in script order */
  std::vector<CheckedUpdate> updates;
  std::vector<CheckedCopy> copies;
  /* RequiredDiskSpace as the updater compares it; none when the check is
   * not made (absent, 0, or not a number). */
  std::optional<uint32_t> required_disk_space;
  /* The most bytes the update writes into the installation folder for any
   * one install mode (members of entries other than d; copies not
   * counted, their sizes are unknown here). */
  uint64_t install_bytes = 0;
  /* What the update must carry: indices into CheckInput::members, in
   * script order, each once. */
  std::vector<int> carried;
  /* The [SETUP] values the check reads, by key, as the updater's buffers
   * take them (qpk build's version resource is made from them). */
  std::map<std::string, std::string> setup_values;
  /* The script the rules read and qpk build ships, when the given one was
   * UTF-8 and converted to Shift-JIS; none when it is read as given. */
  std::optional<std::string> converted_script;
  /* With an installation: each entry's kept u member or stop, once per
   * key and cause, in the order the predictions found them. */
  std::vector<InstallOutcome> install_outcomes;
  int errors = 0;
  int warnings = 0;
  int notes = 0;
  /* Why the check could not run (no temporary file for the readers);
   * empty when it ran. */
  std::string failure;
};

/* Runs every rule over the script and the members. */
CheckResult CheckUpdate(const CheckInput &input);

/* Adds a finding of the rule named rule (one of CheckRules) to result. */
void AddFinding(CheckResult *result, const char *rule, const std::string &subject,
                const std::string &message);

/* The rules that need an installation: the update predicted on
 * input.install_folder, its stops and kept files as findings
 * (check_install.cpp). */
void CheckInstallation(const CheckInput &input, CheckResult *result);

/* Fills input->script and input->members (view Archive) from an archive
 * image in memory, as the updater opens its resource.  origin names the
 * archive in the members' origin.  False, with *error, when the image is
 * no sound archive or holds no UPDATE.INI. */
bool ReadArchiveForCheck(const uint8_t *image, size_t size, const std::string &origin,
                         CheckInput *input, std::string *error);

/* Fills input->script and input->members (view Folder) from an update
 * folder: UPDATE.INI at its top, every other file below it (an entry finds
 * its file at its name's path inside the folder).  False, with *error,
 * when the folder cannot be read or has no UPDATE.INI. */
bool ReadFolderForCheck(const std::string &host_folder, CheckInput *input,
                        std::string *error);

/* The command line's options that shape a check and its printing. */
struct CheckOptions {
  bool strict = false;                    /* warnings count as errors */
  bool json = false;                      /* one JSON document, not lines */
  std::optional<std::string> setup_path;  /* host path of SETUP.INI */
  std::optional<std::string> install_dir; /* host path */
  std::optional<std::string> data_dir;    /* host path */
  std::optional<DWORD> install_mode;
};

/* What --setup, --install, --data and --mode add to input (with --install
 * and no --setup, the installation's own SETUP.INI when it has one);
 * false after a message on stderr. */
bool AddCheckOptions(const CheckOptions &options, CheckInput *input);

/* Each finding as a line "FILE: SUBJECT: error|warning: message" on out:
 * on stdout for a check, where they are the result, on stderr for a
 * build, where the summary is. */
void PrintFindings(FILE *out, const std::string &file, const CheckResult &result);

/* Whether the findings fail: an error, or with strict a warning. */
bool CheckFails(const CheckResult &result, bool strict);

/* Prints the findings (PrintFindings, stdout) and the one-line summary, and returns the
 * exit status (1 when an error, or with strict a warning, was found; 0 otherwise).  file
 * names the input as the user gave it. */
int PrintCheck(const std::string &file, const CheckInput &input,
               const CheckResult &result, const CheckOptions &options);

/* `qpk check` of an archive image already in memory (an updater program's
 * UPDATE 102 resource, found by the caller): reads it, checks it, prints. */
int QpkCheckArchiveImage(const std::string &file, const uint8_t *image, size_t size,
                         const CheckOptions &options);

namespace CLI {
class App;
}

/* Adds the verb to qpk's command line. */
void AddCheckCommand(CLI::App &qpk);

#endif
