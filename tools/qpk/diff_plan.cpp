/* From the files that changed to the parts qpk diff writes: what the
 * updater cannot carry, the parts of at most 16 entries, each part's
 * script, and the check of each part.
 *
 * Nothing here decides what the updater does on its own: an entry's name
 * and member are what the updater's readers and ParseUpdateEntry make of
 * the value written, the member limit is ARCHIVE_NAME_MAX, and each part
 * must come through CheckUpdate, the check of qpk check and qpk build,
 * with no error and with every entry and [SETUP] value reading back as
 * written.  RequiredDiskSpace is the check's own figure for the part. */
#include "app/updater_texts.h"
#include "archive/container.h"
#include "settings/ini_access.h"
#include "tools/qpk/check.h"
#include "tools/qpk/diff.h"
#include "tools/qpk/diff_script.h"
#include "tools/qpk/file_time.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/updater_state.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr uint32_t LargestRequiredDiskSpace =
    0x7FFFFFFF; /* the updater reads a signed number */

std::string Quoted(const std::string &text) { return "'" + text + "'"; }

const std::string QuotedWriteFailed = QuotedUpdaterText(MsgWriteFailed);

/* The check's findings that diff words its own way, with OLD and NEW and
 * the way forward, from the same prediction's outcomes. */
bool WordedByDiff(const char *rule) {
  return strcmp(rule, "folder-missing") == 0 || strcmp(rule, "member-older") == 0;
}

/* An outcome of the prediction on OLD, and the file whose entry it is. */
struct FileOutcome {
  size_t file; /* into DiffResult::files */
  InstallOutcome outcome;
};

std::string KindText(const UpdateEntry &e) {
  switch (e.kind) {
    case KindUpdate:
      return "the kind letter u and ";
    case KindData:
      return "the kind letter d and ";
    case KindOverwrite:
      return "the kind letter o and ";
    default:
      return "";
  }
}

/* Every value read back as the update run reads it: the key through
 * ReadScriptValue from a script file, the value through ParseUpdateEntry.
 * The keys here run past 15 only to read every value once. */
bool ReadEntriesBack(const DiffSetup &setup, const std::vector<std::string> &values,
                     std::vector<UpdateEntry> *entries) {
  UpdaterStateScope readers;
  ReportMissingKeys = 0;  // every key is there; none is reported
  std::string why;
  if (!readers.Place(ComposeScript(setup, "", 0, values), InstallSettings.ScriptPath,
                     &why)) {
    QpkError("diff", "cannot read the script back: " + why);
    return false;
  }
  entries->resize(values.size());
  for (size_t n = 0; n < values.size(); n++) {
    char key[32], value[UPDATE_VALUE_SIZE];
    wsprintfA(key, UpdateFileKeyFormat, (int)n);
    ReadScriptValue(value, UpdateSection, key, COUNTOF(value));
    ParseUpdateEntry(value, 0, &(*entries)[n]);
  }
  return true;
}

/* The names and members of the files, and what the archive cannot carry. */
bool CheckNames(const DiffOptions &o, const DiffSetup &setup, DiffResult *r) {
  std::vector<std::string> values;
  for (const DiffFile &f : r->files) values.push_back(EntryValue(o.rule, f.path));
  std::vector<UpdateEntry> entries;
  if (!ReadEntriesBack(setup, values, &entries)) return false;
  for (size_t i = 0; i < r->files.size(); i++) {
    DiffFile &f = r->files[i];
    const UpdateEntry &e = entries[i];
    if (e.kind != o.rule || f.path != e.name) {
      r->Add("name-unreadable", CheckSeverity::Error, f.path, "",
             "the entry " + Quoted(values[i]) + " reads back as " + KindText(e) +
                 "the name " + Quoted(e.name) +
                 ": the updater would not write this file; rename it");
      continue;
    }
    f.member = e.name + e.member_offset;
    if (f.member.size() > ARCHIVE_NAME_MAX)
      r->Add("name-long", CheckSeverity::Error, f.path, "",
             "the member name " + Quoted(f.member) + " has " +
                 std::to_string(f.member.size()) + " bytes, over the " +
                 std::to_string(ARCHIVE_NAME_MAX) +
                 " an archive holds: rename the file (an 8.3 name fits)");
    else if (FoldedName(f.member) == ScriptMemberName)
      r->Add("name-reserved", CheckSeverity::Error, f.path, "",
             "UPDATE.INI is the update's script in the archive, so a game file of that "
             "name cannot be carried: rename it, or leave it out with --exclude");
  }
  return true;
}

/* Files in groups of one member name (the archive matches names without
 * regard to case), in file order; only groups of two or more. */
std::vector<std::vector<size_t>> MemberCollisions(const DiffResult &r) {
  std::map<std::string, std::vector<size_t>> by_member;
  for (size_t i = 0; i < r.files.size(); i++)
    if (!r.files[i].member.empty()) by_member[FoldedName(r.files[i].member)].push_back(i);
  std::vector<std::vector<size_t>> groups;
  for (auto &[member, files] : by_member)
    if (files.size() > 1) groups.push_back(files);
  std::sort(groups.begin(), groups.end());
  return groups;
}

std::string PathList(const DiffResult &r, const std::vector<size_t> &files) {
  std::string list;
  for (size_t k = 0; k < files.size(); k++)
    list += (k == 0                  ? ""
             : k + 1 == files.size() ? " and "
                                     : ", ") +
            Quoted(r.files[files[k]].path);
  return list;
}

/* Parts of at most 16 entries, no two members of one name in a part: each
 * file goes to the first part that has room for it. */
std::vector<std::vector<size_t>> SplitIntoParts(const DiffResult &r) {
  std::vector<std::vector<size_t>> parts;
  for (size_t i = 0; i < r.files.size(); i++) {
    std::string member = FoldedName(r.files[i].member);
    auto fits = [&](const std::vector<size_t> &part) {
      if (part.size() >= SCRIPT_LIST_MAX) return false;
      for (size_t j : part)
        if (FoldedName(r.files[j].member) == member) return false;
      return true;
    };
    auto part = std::find_if(parts.begin(), parts.end(), fits);
    if (part == parts.end()) part = parts.insert(parts.end(), std::vector<size_t>());
    part->push_back(i);
  }
  return parts;
}

/* One run of the check over a part's script and files. */
bool CheckPart(const DiffOptions &o, const DiffSetup &setup, const DiffResult &r,
               const DiffPart &part, CheckResult *result) {
  CheckInput input;
  input.script = part.script;
  input.view = CheckMemberView::Folder;
  for (size_t i : part.files)
    input.members.push_back({r.files[i].path, r.files[i].size, r.files[i].host});
  input.setup_ini = setup.old_setup_ini;
  /* The update predicted on OLD, as players have it: where it stops in a
   * folder OLD lacks, or keeps OLD's file under the u rule. */
  input.install_folder = o.old_root;
  input.install_free_space = HostFreeSpace(o.old_root);
  *result = CheckUpdate(input);
  if (!result->failure.empty()) {
    QpkError(part.folder, "cannot check the update: " + result->failure);
    return false;
  }
  return true;
}

/* What the check read differs from what diff wrote: a fault of diff's,
 * reported so that nothing is written. */
void ProveReadBack(const DiffOptions &o, const DiffSetup &setup, const DiffResult &r,
                   const DiffPart &part, const std::string &message,
                   const CheckResult &check, DiffResult *out) {
  std::string folder = FromTerminal(part.folder);
  auto differs = [&](const std::string &key, const std::string &what) {
    out->Add("script-read-back", CheckSeverity::Error, folder, key,
             what + " does not read back as written: the script cannot carry it");
  };
  const std::pair<const char *, const std::string *> values[] = {
      {"CompanyName", &setup.company},    {"GameTitle", &setup.title},
      {"GameClass", &setup.game_class},   {"GameDir", &setup.game_dir},
      {"UpdaterVersion", &setup.version}, {"UpdateMessage", &message}};
  for (const auto &[key, value] : values) {
    auto seen = check.setup_values.find(key);
    /* A value the updater cuts is the check's value-cut warning. */
    if (value->size() <
            (std::string(key) == "UpdateMessage" ? LONG_TEXT_SIZE : PATH_BUFFER_SIZE) &&
        (seen == check.setup_values.end() || seen->second != *value))
      differs(key, "the value " + Quoted(*value));
  }
  if (check.updates.size() != part.files.size()) {
    differs("[UPDATE]", std::to_string(part.files.size()) + " entries");
    return;
  }
  for (size_t k = 0; k < part.files.size(); k++) {
    const DiffFile &f = r.files[part.files[k]];
    const CheckedUpdate &u = check.updates[k];
    if (u.kind != o.rule || u.name != f.path || u.member != f.member ||
        u.install_mode != -1)
      differs(u.key, "the entry for " + Quoted(f.path));
  }
  uint32_t required = check.required_disk_space.value_or(0);
  if (required != part.required_disk_space)
    differs(RequiredDiskSpaceKey, std::to_string(part.required_disk_space));
}

/* The part's script: RequiredDiskSpace from a first check of the same
 * entries, then the check of the script as written. */
bool ComposeAndCheck(const DiffOptions &o, const DiffSetup &setup, size_t index,
                     size_t count, DiffResult *r, std::vector<FileOutcome> *outcomes) {
  DiffPart &part = r->parts[index];
  std::vector<std::string> values;
  for (size_t k = 0; k < part.files.size(); k++) {
    DiffFile &f = r->files[part.files[k]];
    char key[32];
    wsprintfA(key, UpdateFileKeyFormat, (int)k);
    f.key = key;
    f.part = (int)index;
    values.push_back(EntryValue(o.rule, f.path));
    part.script_time = std::max(part.script_time, f.time);
  }
  std::string message = UpdateMessageOf(setup, index, count);
  CheckResult check;
  part.script = ComposeScript(setup, message, 0, values);
  if (!CheckPart(o, setup, *r, part, &check)) return false;
  part.required_disk_space =
      (uint32_t)std::min<uint64_t>(check.install_bytes, LargestRequiredDiskSpace);
  part.script = ComposeScript(setup, message, part.required_disk_space, values);
  if (!CheckPart(o, setup, *r, part, &check)) return false;
  std::string folder = FromTerminal(part.folder);
  for (const CheckFinding &f : check.findings)
    if (!WordedByDiff(f.rule->name))
      r->Add(f.rule->name, f.severity, folder, f.subject, f.message);
  for (const InstallOutcome &outcome : check.install_outcomes)
    if (WordedByDiff(outcome.cause.c_str()))
      for (size_t i : part.files)
        if (r->files[i].key == outcome.key) outcomes->push_back({i, outcome});
  ProveReadBack(o, setup, *r, part, message, check, r);
  return true;
}

/* Where the update predicted on OLD stops in a folder OLD lacks: one error
 * per outermost such folder, naming the first file and the count. */
void ReportMissingFolders(const std::vector<FileOutcome> &outcomes, DiffResult *r) {
  struct Stops {
    std::string first_file;
    size_t files = 0;
  };
  std::map<std::string, Stops> by_folder;
  for (const FileOutcome &o : outcomes) {
    if (o.outcome.cause != "folder-missing") continue;
    const DiffFile &f = r->files[o.file];
    /* The walk knows the outermost folder OLD lacks; else the entry's own. */
    std::string own =
        f.path.substr(0, f.path.size() - std::min(f.path.size(), f.member.size() + 1));
    Stops &stops = by_folder[f.folder_old_lacks.empty() ? own : f.folder_old_lacks];
    if (stops.files++ == 0) stops.first_file = f.path;
  }
  for (const auto &[folder, stops] : by_folder) {
    auto lacked = r->folders_old_lacks.find(folder);
    bool file_in_old = lacked != r->folders_old_lacks.end() && lacked->second;
    r->Add("folder-missing", CheckSeverity::Error, folder, "",
           "OLD has no folder " + Quoted(folder) +
               (file_in_old ? " (it has a file of that name)" : "") +
               ": the updater creates no folder, so the update would stop with " +
               QuotedWriteFailed + " at " + Quoted(stops.first_file) + " (" +
               std::to_string(stops.files) + (stops.files == 1 ? " file" : " files") +
               " in it); keep these files in a folder OLD has, or ship this version "
               "with the game's installer");
  }
}

/* Where the update predicted on OLD keeps OLD's file under the u rule: the
 * member's time, NEW's as qpk build stamps it (SOURCE_DATE_EPOCH caps it),
 * is not later than OLD's. */
void ReportKeptFiles(const std::vector<FileOutcome> &outcomes, DiffResult *r) {
  for (const FileOutcome &o : outcomes) {
    if (o.outcome.cause != "member-older") continue;
    const DiffFile &f = r->files[o.file];
    uint64_t member = FileTimeTicks(o.outcome.member_time);
    bool capped = member != f.time;
    r->Add("u-not-newer", CheckSeverity::Error, f.path, "",
           "NEW's file (" + IsoTime(member) +
               (capped ? ", its time capped by SOURCE_DATE_EPOCH" : "") +
               ") is older than OLD's (" +
               IsoTime(FileTimeTicks(o.outcome.installed_time)) +
               "): under the u rule an installation that holds OLD's file keeps it, "
               "so players would stay at OLD's; give NEW's file a later time" +
               (capped ? " (and SOURCE_DATE_EPOCH a later one)" : "") +
               ", or leave out --rule u");
  }
}

}  // namespace

std::string PartFolder(const DiffOptions &o, size_t part) {
  std::string folder = WithoutTrailingSeparators(o.output);
  return o.split ? folder + "-" + std::to_string(part + 1) : folder;
}

bool PlanUpdate(const DiffOptions &o, const DiffSetup &setup, DiffResult *r) {
  if (r->files.empty()) {
    /* After an error nothing may have been compared. */
    if (r->errors) return true;
    r->Add("no-changes", CheckSeverity::Error, FromTerminal(o.new_root), "",
           "NEW holds no file that OLD lacks or that differs from OLD's: there is "
           "nothing to update (an update without entries ends with \"No "
           "'UpdateFileXX' and 'CopyFileXX'\")");
    return true;
  }
  if (!CheckNames(o, setup, r)) return false;
  std::vector<std::vector<size_t>> collisions = MemberCollisions(*r);
  if (!o.split)
    for (const std::vector<size_t> &group : collisions)
      r->Add("name-collision", CheckSeverity::Error, r->files[group[1]].path, "",
             PathList(*r, group) + (group.size() == 2 ? " are both" : " are all") +
                 " written from the member " + Quoted(r->files[group[0]].member) +
                 ", and an archive holds one member of a name: rename all but one, or "
                 "use --split, which puts them in different updates");
  if (r->errors) return true;

  std::vector<std::vector<size_t>> parts;
  if (o.split) {
    parts = SplitIntoParts(*r);
  } else {
    parts.emplace_back();
    for (size_t i = 0; i < r->files.size(); i++) parts[0].push_back(i);
    if (r->files.size() > SCRIPT_LIST_MAX) {
      size_t needed = SplitIntoParts(*r).size();
      r->Add("too-many-entries", CheckSeverity::Error, FromTerminal(o.new_root), "",
             std::to_string(r->files.size()) +
                 " files change, and the updater reads at most 16 entries (UpdateFile00 "
                 "to UpdateFile15): --split writes " +
                 std::to_string(needed) +
                 " updates that players run in turn, or leave files out with --exclude");
      return true;
    }
  }
  for (size_t i = 0; i < parts.size(); i++) {
    DiffPart part;
    part.folder = PartFolder(o, i);
    part.files = parts[i];
    r->parts.push_back(part);
  }
  std::vector<FileOutcome> outcomes;
  for (size_t i = 0; i < r->parts.size(); i++)
    if (!ComposeAndCheck(o, setup, i, r->parts.size(), r, &outcomes)) return false;
  ReportMissingFolders(outcomes, r);
  ReportKeptFiles(outcomes, r);
  for (const std::vector<size_t> &group : collisions) {
    std::string where;
    for (size_t k = 0; k < group.size(); k++)
      where += (k ? ", " : "") + std::to_string(r->files[group[k]].part + 1);
    r->Add("name-collision-split", CheckSeverity::Note, r->files[group[1]].path, "",
           PathList(*r, group) + " share the member name " +
               Quoted(r->files[group[0]].member) + ": they go to different updates (" +
               where + ")");
  }
  return true;
}
