/* qpk build: an updater program from an update folder or a ready archive,
 * with no compiler: the archive is written into the payload-free updater
 * (the stub) as resource UPDATE 102 by the tools' own PE code, with the
 * program's version resource and, when given, its icon.
 *
 * Everything is checked before anything is written: the stub, the script
 * with the rules of qpk check, the files or the archive (every member
 * decoded).  The same inputs give the same bytes. */
#include "tools/pe/icon_file.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/pe_rebuild.h"
#include "tools/qpk/archive_file_check.h"
#include "tools/qpk/build_archive.h"
#include "tools/qpk/build_plan.h"
#include "tools/qpk/build_summary.h"
#include "tools/qpk/build_time.h"
#include "tools/qpk/file_time.h"
#include "tools/qpk/file_io.h"
#include "tools/qpk/json_output.h"
#include "tools/qpk/progress_line.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/stub_location.h"
#include "tools/qpk/updater_file.h"
#include "tools/qpk/updater_identity.h"

#include "fsutil/fsutil.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

namespace {

struct BuildOptions {
  int level = 9;
  unsigned threads = 0; /* 0: one per core */
  std::string output, input, stub, icon, time;
  std::string setup, install, data;
  std::optional<DWORD> mode;
  bool strict = false, quiet = false, force = false, json = false;
};

/* The largest updater seen to start: a program is mapped whole in the
 * 32-bit address space below the system's libraries, and under Wine one of
 * 2.1e9 bytes did not start where one of 2.0e9 did. */
constexpr uint64_t LargestStartingUpdater = 2000000000;

/* The resources' language when the stub names none: Japanese. */
constexpr uint16_t DefaultLanguage = 0x411;

struct Stub {
  std::string path; /* as the user knows it */
  std::shared_ptr<FileSource> source;
  PeImage image;
  ResourceTable table;
  uint16_t language = DefaultLanguage;
};

bool OpenStub(const std::string &host_path, bool given, Stub *stub) {
  stub->path = host_path;
  DWORD system_error = 0;
  stub->source = FileSource::Open(ToolPath(host_path), &system_error);
  if (!stub->source) {
    QpkError(host_path,
             "cannot read the updater stub: " + SystemReason(system_error) +
                 (given ? "" : " (copy it beside qpk, or name it with --stub)"));
    return false;
  }
  std::string why;
  if (!ReadPeImage(*stub->source, &stub->image, &why) ||
      !CheckGuiProgram(stub->image, &why) ||
      !ReadResourceTable(stub->source, stub->image, &stub->table, &why) ||
      !CheckRebuildable(stub->image, &why)) {
    QpkError(host_path, "not a usable updater stub: " + why);
    return false;
  }
  const Resource *dialog =
      stub->table.Find(ResourceKey::Id(ResourceTypeDialog), ResourceKey::Id(101));
  if (!dialog) {
    QpkError(host_path, "not an updater program (no dialog 101)");
    return false;
  }
  if (!dialog->language.named) stub->language = dialog->language.id;
  return true;
}

bool SamePath(const std::string &a, const std::string &b) {
  return lstrcmpiA(ToolPath(a).c_str(), ToolPath(b).c_str()) == 0;
}

/* A file of the build's own beside the output (a folder's archive, a
 * converted script), deleted with the build. */
struct TemporaryFile {
  std::string path; /* platform path */
  ~TemporaryFile() {
    if (!path.empty()) DeleteFileA(path.c_str());
  }
};

/* Whether the findings stop the build; says so when they do, or when
 * --force overrides them. */
bool Stopped(const std::string &input, const BuildPlan &plan, const BuildOptions &o) {
  const CheckResult &check = plan.check;
  if (!CheckFails(check, o.strict)) return false;
  std::string counts = std::to_string(check.errors) + " error(s), " +
                       std::to_string(check.warnings) + " warning(s)";
  if (o.force) {
    QpkError(input, counts + ": built anyway (--force)");
    return false;
  }
  QpkError(input, counts + ": nothing written");
  if (o.json) PrintJson(BuildJson(input, plan, nullptr));
  return true;
}

/* The output, with the share of it written shown on a terminal. */
class ProgressSink : public ByteSink {
 public:
  ProgressSink(ByteSink &out, ProgressLine &line, const std::string &subject,
               uint64_t total)
      : out_(out), line_(line), subject_(subject), total_(total) {}
  bool Write(const void *data, size_t count) override {
    done_ += count;
    line_.Show(subject_, PercentText("writing the updater", done_, total_));
    return out_.Write(data, count);
  }
  bool Overwrite(uint64_t offset, const void *data, size_t count) override {
    return out_.Overwrite(offset, data, count);
  }
  std::string Error() const override { return out_.Error(); }

 private:
  ByteSink &out_;
  ProgressLine &line_;
  std::string subject_;
  uint64_t total_, done_ = 0;
};

/* One build.  The order of the members is the order of their release, in
 * reverse: the stub's table holds the archive open, the archive must be
 * closed before its temporary can go. */
struct Build {
  explicit Build(const BuildOptions &options) : o(options) {}
  const BuildOptions &o;
  std::optional<uint32_t> epoch;
  std::optional<FILETIME> member_time;
  TemporaryFile packed, script;
  OutputFile out;
  std::shared_ptr<FileSource> archive;
  Stub stub;
  BuildPlan plan;
  bool from_folder = false;
  uint64_t input_bytes = 0;
};

/* The times the build gives: SOURCE_DATE_EPOCH and --time. */
int ReadTimes(Build &b) {
  std::string why;
  if (!ReadSourceDateEpoch(&b.epoch, &why)) {
    QpkError("build", why);
    return QpkFailed;
  }
  if (!b.o.time.empty()) {
    FILETIME t;
    if (!ParseMemberTime(b.o.time, &t, &why)) {
      QpkError("build", "--time: " + why);
      return QpkUsage;
    }
    b.member_time = t;
  }
  return QpkOk;
}

int SetIcon(Build &b) {
  if (b.o.icon.empty()) return QpkOk;
  DWORD size = 0;
  BYTE *bytes = ReadWholeFile(ToolPath(b.o.icon).c_str(), &size);
  if (!bytes) {
    QpkSystemError(b.o.icon, "cannot read the icon");
    return QpkFailed;
  }
  std::vector<uint8_t> icon(bytes, bytes + size);
  GlobalFree(bytes);
  std::string why;
  if (!SetProgramIcon(icon, b.stub.language, &b.stub.table, &why)) {
    QpkError(b.o.icon, why);
    return QpkFailed;
  }
  return QpkOk;
}

/* The input, checked: an update folder, or a ready archive read whole;
 * anything else is refused before a byte is written. */
int PlanInput(Build &b) {
  const std::string &input = b.o.input;
  std::string why;
  DWORD attributes = GetFileAttributesA(ToolPath(input).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    QpkSystemError(input, "cannot read the update");
    return QpkFailed;
  }
  b.from_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CheckOptions check;
  if (!b.o.setup.empty()) check.setup_path = b.o.setup;
  if (!b.o.install.empty()) check.install_dir = b.o.install;
  if (!b.o.data.empty()) check.data_dir = b.o.data;
  check.install_mode = b.o.mode;
  if (!AddCheckOptions(check, &b.plan.input)) return QpkFailed;
  b.plan.input.member_time = b.member_time;
  if (b.from_folder) {
    if (!PlanFromFolder(input, &b.plan, &why)) {
      QpkError(input, why);
      return QpkFailed;
    }
    return Stopped(input, b.plan, b.o) ? QpkFailed : QpkOk;
  }
  DWORD system_error = 0;
  b.archive = FileSource::Open(ToolPath(input), &system_error);
  if (!b.archive) {
    QpkError(input, "cannot read the archive: " + SystemReason(system_error));
    return QpkFailed;
  }
  InputKind kind = KindOfFile(*b.archive);
  if (kind != InputKind::Archive) {
    QpkError(input, kind == InputKind::Program
                        ? "a program, not an update: give the update folder or its "
                          "archive (qpk list shows what an updater carries)"
                        : "not an update folder or an archive");
    return QpkFailed;
  }
  if (b.member_time) {
    QpkError("build", "--time applies to an update folder; an archive keeps its times");
    return QpkUsage;
  }
  std::vector<ArchiveFileMember> members;
  std::string script;
  ProgressLine line(!b.o.quiet);
  bool read = CheckArchiveFile(
      input, &members, &script, &why, [&](uint64_t done, uint64_t total) {
        line.Show(input, PercentText("reading the archive", done, total));
      });
  line.Clear();
  if (!read || !PlanFromArchive(input, script, members, &b.plan, &why)) {
    QpkError(input, why);
    return QpkFailed;
  }
  return Stopped(input, b.plan, b.o) ? QpkFailed : QpkOk;
}

/* A temporary's path: the output's, the process and a suffix. */
std::string TemporaryPath(const Build &b, const char *suffix) {
  return ToolPath(b.o.output) + "." +
         std::to_string((unsigned long)GetCurrentProcessId()) + suffix;
}

/* The file the archive writer reads for a planned file: the file itself,
 * or its bytes written to the build's temporary (only the converted script
 * comes as bytes, so one temporary serves). */
bool SourceOf(Build &b, const PlannedFile &file, std::string *path) {
  if (!file.bytes) {
    *path = ToolPath(file.host);
    return true;
  }
  b.script.path = TemporaryPath(b, ".ini~");
  if (!WriteWholeFile(b.script.path.c_str(), file.bytes->data(),
                      (DWORD)file.bytes->size(), 0)) {
    QpkSystemError(b.o.output, "cannot write the converted script beside it");
    b.script.path.clear();
    return false;
  }
  *path = b.script.path;
  return true;
}

/* A folder's files packed, UPDATE.INI first, each with its time. */
int PackFolder(Build &b) {
  std::vector<ArchiveMemberFile> members;
  for (const PlannedFile &file : b.plan.files) {
    FILETIME time;
    std::string source;
    if (!MemberTime(file.host, b.member_time, b.epoch, &time)) {
      QpkSystemError(file.host, "cannot read the file's time");
      return QpkFailed;
    }
    if (!SourceOf(b, file, &source)) return QpkFailed;
    members.push_back({UpperCaseMemberName(file.member), source, time});
  }
  b.packed.path = TemporaryPath(b, ".qpk~");
  std::string why;
  if (!PackBuildArchive(b.packed.path, members, b.o.level, b.o.threads, b.o.quiet,
                        &b.input_bytes, &why)) {
    b.packed.path.clear();
    QpkError(b.o.output, why);
    return QpkFailed;
  }
  DWORD system_error = 0;
  b.archive = FileSource::Open(b.packed.path, &system_error);
  if (!b.archive) {
    QpkError(b.o.output, "cannot read the archive back: " + SystemReason(system_error));
    return QpkFailed;
  }
  return QpkOk;
}

/* The program's resources: the archive as UPDATE 102, and the version. */
int SetResources(Build &b) {
  if (b.archive->Size() > 0xFFFFFFFFull) {
    QpkError(b.o.input, "an archive of 4 GB or more cannot be a resource");
    return QpkFailed;
  }
  b.stub.table.Remove(UpdateResourceType, &UpdateResourceName);
  Resource update;
  update.type = UpdateResourceType;
  update.name = UpdateResourceName;
  update.language = ResourceKey::Id(b.stub.language);
  update.data = ResourceData::Range(b.archive, 0, (uint32_t)b.archive->Size());
  b.stub.table.rows.push_back(update);
  if (size_t invalid = SetVersionResource(ScriptIdentityOf(b.plan.check.setup_values),
                                          b.stub.language, &b.stub.table))
    QpkError(b.o.input,
             "warning: " + std::to_string(invalid) +
                 " byte(s) of CompanyName, GameTitle, UpdaterVersion or "
                 "UpdaterTitle are no Shift-JIS; the file's properties show U+FFFD");
  return QpkOk;
}

int QpkBuild(const BuildOptions &o) {
  Build b(o);
  int status = ReadTimes(b);
  if (status != QpkOk) return status;
  if (!OpenStub(o.stub.empty() ? DefaultStubPath() : o.stub, !o.stub.empty(), &b.stub))
    return QpkFailed;
  if (SamePath(o.output, b.stub.path) || SamePath(o.output, o.input)) {
    QpkError(o.output, "the output would replace its own input");
    return QpkFailed;
  }
  if ((status = SetIcon(b)) != QpkOk || (status = PlanInput(b)) != QpkOk) return status;
  /* The output's temporary is made first, so that a folder that cannot
   * take it is found before anything is packed. */
  if (!b.out.Begin(ToolPath(o.output))) {
    QpkError(o.output, "cannot write the updater: " + SystemReason(b.out.SystemError()));
    return QpkFailed;
  }
  if (b.from_folder && (status = PackFolder(b)) != QpkOk) return status;
  if ((status = SetResources(b)) != QpkOk) return status;

  RebuildOptions rebuild;
  rebuild.time_stamp = b.epoch.value_or(0);
  RebuildResult result;
  std::string why;
  ProgressLine line(!o.quiet);
  ProgressSink out(b.out, line, o.output, b.stub.image.file_size + b.archive->Size());
  bool written = RebuildImage(*b.stub.source, b.stub.image, b.stub.table, rebuild, out,
                              &result, &why);
  line.Clear();
  if (!written || !b.out.Commit()) {
    QpkError(o.output, why.empty() ? b.out.Error() : why);
    return QpkFailed;
  }
  if (result.signature_dropped)
    QpkError(b.stub.path, "warning: its signature was left out; sign the built updater");
  if (result.size > LargestStartingUpdater)
    QpkError(o.output,
             "warning: an updater of " + std::to_string(result.size) +
                 " bytes may not start (Windows maps a program whole, below its "
                 "system libraries); keep the archive under 2.0e9 bytes");
  BuildFigures figures;
  figures.output = o.output;
  figures.output_bytes = result.size;
  figures.archive_bytes = b.archive->Size();
  figures.input_bytes = b.input_bytes;
  figures.packed = b.from_folder;
  if (o.json)
    PrintJson(BuildJson(o.input, b.plan, &figures));
  else if (!o.quiet)
    PrintBuildSummary(b.plan, figures);
  return QpkOk;
}

}  // namespace

void AddBuildCommand(CLI::App &qpk) {
  auto options = std::make_shared<BuildOptions>();
  CLI::App *build = qpk.add_subcommand(
      "build", "make an updater program from an update folder or archive");
  build->footer(
      "Check the update, pack it (a folder: UPDATE.INI, then the files the script\n"
      "names, in script order, each found at its entry's path inside the folder),\n"
      "and write it into the updater stub as resource UPDATE 102, with a version\n"
      "resource from the script's CompanyName, GameTitle and UpdaterVersion.\n"
      "An archive is checked and embedded as it is. Errors stop the build before\n"
      "anything is written; warnings do not, unless --strict.\n"
      "The stub is updater-stub.exe beside qpk unless --stub names one.\n"
      "The same inputs give the same bytes: the program's time stamp is 0, or\n"
      "SOURCE_DATE_EPOCH, which also caps the members' times.");
  AddLevelFlags(build, &options->level);
  build->add_option("-o,--output", options->output, "the updater to write")
      ->required()
      ->type_name("OUT.exe");
  build->add_option("--stub", options->stub, "the payload-free updater program")
      ->type_name("FILE");
  build->add_option("--icon", options->icon, "the program's icon")->type_name("FILE.ico");
  build
      ->add_option("--time", options->time,
                   "one time for every member: @SECONDS or YYYY-MM-DDTHH:MM:SSZ (UTC)")
      ->type_name("TIME");
  AddThreadsOption(build, &options->threads);
  build
      ->add_option(
          "--setup", options->setup,
          "check with the installed SETUP.INI (disks' check files, registry names)")
      ->type_name("SETUP.INI");
  build
      ->add_option("--install", options->install,
                   "check by predicting the update on this installation, as qpk try does")
      ->type_name("DIR");
  build->add_option("--data", options->data, "with --install: its save-data folder")
      ->type_name("DIR");
  build->add_option("--mode", options->mode, "with --install: its install mode")
      ->type_name("N");
  build->add_flag("--strict", options->strict, "warnings stop the build too");
  build->add_flag("--force", options->force,
                  "build even when the check finds errors (to test how the updater "
                  "refuses a broken update; never for a release)");
  build->add_flag("-q,--quiet", options->quiet, "no progress and no summary");
  build->add_flag("--json", options->json,
                  "print the findings and the summary as one JSON document (also when "
                  "the findings stop the build)");
  build->add_option("INPUT", options->input, "the update folder or archive")
      ->type_name("")
      ->required();
  build->callback([options] { SetVerbStatus(QpkBuild(*options)); });
}
