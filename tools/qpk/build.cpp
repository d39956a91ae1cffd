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
#include "tools/qpk/file_io.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/stub_location.h"
#include "tools/qpk/temporary_script.h"
#include "tools/qpk/updater_file.h"
#include "tools/qpk/updater_identity.h"

#include "fsutil/fsutil.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

namespace {

struct BuildOptions {
  int level = 9;
  std::string output, input, stub, icon, time;
  bool strict = false, quiet = false, force = false;
};

/* The resources' language when the stub names none: Japanese. */
const uint16_t DefaultLanguage = 0x411;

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

/* The time a member carries: --time, or the file's last-write time, never
 * later than SOURCE_DATE_EPOCH. */
bool MemberTime(const PlannedFile &file, const std::optional<FILETIME> &given,
                const std::optional<uint32_t> &epoch, FILETIME *time) {
  if (given) {
    *time = *given;
  } else {
    HANDLE h = CreateFileA(ToolPath(file.host).c_str(), GENERIC_READ, FILE_SHARE_READ, 0,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    bool ok = h != INVALID_HANDLE_VALUE && GetFileTime(h, 0, 0, time);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) {
      QpkSystemError(file.host, "cannot read the file's time");
      return false;
    }
  }
  if (epoch && FileTimeTicks(*time) > FileTimeTicks(FileTimeFromUnix(*epoch)))
    *time = FileTimeFromUnix(*epoch);
  return true;
}

bool SamePath(const std::string &a, const std::string &b) {
  return lstrcmpiA(ToolPath(a).c_str(), ToolPath(b).c_str()) == 0;
}

/* A folder's archive, packed to a temporary beside the output and deleted
 * with it. */
struct PackedArchive {
  std::string path; /* platform path */
  ~PackedArchive() {
    if (!path.empty()) DeleteFileA(path.c_str());
  }
};

/* Whether the findings stop the build; says so when they do, or when
 * --force overrides them. */
bool Stopped(const std::string &input, const BuildPlan &plan, const BuildOptions &o) {
  bool stop = plan.errors || (o.strict && plan.warnings);
  if (!stop) return false;
  std::string counts = std::to_string(plan.errors) + " error(s), " +
                       std::to_string(plan.warnings) + " warning(s)";
  if (o.force) {
    QpkError(input, counts + ": built anyway (--force)");
    return false;
  }
  QpkError(input, counts + ": nothing written");
  return true;
}

int QpkBuild(const BuildOptions &o) {
  std::string why;
  std::optional<uint32_t> epoch;
  if (!ReadSourceDateEpoch(&epoch, &why)) {
    QpkError("build", why);
    return QpkFailed;
  }
  std::optional<FILETIME> member_time;
  if (!o.time.empty()) {
    FILETIME t;
    if (!ParseMemberTime(o.time, &t, &why)) {
      QpkError("build", "--time: " + why);
      return QpkUsage;
    }
    member_time = t;
  }

  /* Before the stub: the stub's resource table holds the packed archive
   * open, and the temporary can only go once that is closed. */
  PackedArchive packed;
  Stub stub;
  if (!OpenStub(o.stub.empty() ? DefaultStubPath() : o.stub, !o.stub.empty(), &stub))
    return QpkFailed;
  if (SamePath(o.output, stub.path) || SamePath(o.output, o.input)) {
    QpkError(o.output, "the output would replace its own input");
    return QpkFailed;
  }
  std::vector<uint8_t> icon;
  if (!o.icon.empty()) {
    DWORD size = 0;
    BYTE *bytes = ReadWholeFile(ToolPath(o.icon).c_str(), &size);
    if (!bytes) {
      QpkSystemError(o.icon, "cannot read the icon");
      return QpkFailed;
    }
    icon.assign(bytes, bytes + size);
    GlobalFree(bytes);
    if (!SetProgramIcon(icon, stub.language, &stub.table, &why)) {
      QpkError(o.icon, why);
      return QpkFailed;
    }
  }

  /* The input: an update folder, or a ready archive; anything else is
   * refused before a byte is written. */
  DWORD attributes = GetFileAttributesA(ToolPath(o.input).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    QpkSystemError(o.input, "cannot read the update");
    return QpkFailed;
  }
  BuildPlan plan;
  std::shared_ptr<FileSource> archive;
  DWORD system_error = 0;
  uint64_t input_bytes = 0;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!PlanFromFolder(o.input, &plan, &why)) {
      QpkError(o.input, why);
      return QpkFailed;
    }
    if (Stopped(o.input, plan, o)) return QpkFailed;
    std::vector<BuildMember> members;
    for (const PlannedFile &file : plan.files) {
      BuildMember m{file.member, ToolPath(file.host), {}};
      if (!MemberTime(file, member_time, epoch, &m.time)) return QpkFailed;
      members.push_back(m);
    }
    packed.path = ToolPath(o.output) + "." +
                  std::to_string((unsigned long)GetCurrentProcessId()) + ".qpk~";
    if (!PackBuildArchive(packed.path, members, o.level, &input_bytes, &why)) {
      packed.path.clear();
      QpkError(o.output, why);
      return QpkFailed;
    }
    archive = FileSource::Open(packed.path, &system_error);
  } else {
    archive = FileSource::Open(ToolPath(o.input), &system_error);
    if (archive && KindOfFile(*archive) != InputKind::Archive) {
      QpkError(o.input, KindOfFile(*archive) == InputKind::Program
                            ? "a program, not an update: give the update folder or its "
                              "archive (qpk list shows what an updater carries)"
                            : "not an update folder or an archive");
      return QpkFailed;
    }
    if (member_time) {
      QpkError("build", "--time applies to an update folder; an archive keeps its times");
      return QpkUsage;
    }
    std::vector<ArchiveFileMember> members;
    std::string script;
    if (archive && !CheckArchiveFile(o.input, &members, &script, &why)) {
      QpkError(o.input, why);
      return QpkFailed;
    }
    if (archive && !PlanFromArchive(o.input, script, members, &plan, &why)) {
      QpkError(o.input, why);
      return QpkFailed;
    }
    if (Stopped(o.input, plan, o)) return QpkFailed;
  }
  if (!archive) {
    QpkError(o.input, "cannot read the archive: " + SystemReason(system_error));
    return QpkFailed;
  }

  /* The program's resources: the archive, the version, the icon. */
  stub.table.Remove(UpdateResourceType, &UpdateResourceName);
  Resource update;
  update.type = UpdateResourceType;
  update.name = UpdateResourceName;
  update.language = ResourceKey::Id(stub.language);
  if (archive->Size() > 0xFFFFFFFFull) {
    QpkError(o.input, "an archive of 4 GB or more cannot be a resource");
    return QpkFailed;
  }
  update.data = ResourceData::Range(archive, 0, (uint32_t)archive->Size());
  stub.table.rows.push_back(update);
  TemporaryScript script;
  if (!script.Create(plan.script)) {
    QpkSystemError(o.input, "cannot make a temporary copy of the script");
    return QpkFailed;
  }
  if (size_t invalid =
          SetVersionResource(ReadScriptIdentity(script), stub.language, &stub.table))
    QpkError(o.input,
             "warning: " + std::to_string(invalid) +
                 " byte(s) of CompanyName, GameTitle, UpdaterVersion or "
                 "UpdaterTitle are no Shift-JIS; the file's properties show U+FFFD");

  RebuildOptions rebuild;
  rebuild.time_stamp = epoch.value_or(0);
  OutputFile out;
  RebuildResult result;
  if (!out.Begin(ToolPath(o.output))) {
    QpkError(o.output, "cannot write the updater: " + SystemReason(out.SystemError()));
    return QpkFailed;
  }
  if (!RebuildImage(*stub.source, stub.image, stub.table, rebuild, out, &result, &why) ||
      !out.Commit()) {
    out.Abandon();
    QpkError(o.output, why.empty() ? out.Error() : why);
    return QpkFailed;
  }
  if (result.signature_dropped)
    QpkError(stub.path, "warning: its signature was left out; sign the built updater");
  if (!o.quiet)
    PrintBuildSummary(plan, o.output, result.size, archive->Size(), input_bytes,
                      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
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
  build->add_flag("--strict", options->strict, "warnings stop the build too");
  build->add_flag("--force", options->force,
                  "build even when the check finds errors (to test how the updater "
                  "refuses a broken update; never for a release)");
  build->add_flag("-q,--quiet", options->quiet, "no progress and no summary");
  build->add_option("INPUT", options->input, "the update folder or archive")
      ->type_name("")
      ->required();
  build->callback([options] { SetVerbStatus(QpkBuild(*options)); });
}
