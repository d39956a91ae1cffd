/* The prediction: the updater's start-up and run, driven step by step as
 * the program drives them (app/startup.cpp, app/update_run.cpp,
 * app/copy_from_disk.cpp), each decision taken by the program's own code
 * on the installation's view (TryFiles), each act laid over that view
 * instead of done, each box recorded. */
#include "app/copy_decisions.h"
#include "app/error_box.h"
#include "app/path_join.h"
#include "app/run_decisions.h"
#include "app/update_lists.h"
#include "app/update_settings.h"
#include "app/updater_texts.h"
#include "archive/extract.h"
#include "archive/extract_decision.h"
#include "res/wizard_template.h"
#include "settings/ini_access.h"
#include "settings/install_settings.h"
#include "tools/qpk/archive_state.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/try.h"
#include "tools/qpk/try_files.h"
#include "tools/qpk/updater_state.h"

#include <cstring>

const char *TryActionName(TryAction action) {
  switch (action) {
    case TryAction::Write:
      return "write";
    case TryAction::Keep:
      return "keep";
    case TryAction::Skip:
      return "skip";
    case TryAction::Touch:
      return "touch";
    case TryAction::Copy:
      return "copy";
    case TryAction::Same:
      return "same";
    case TryAction::Stop:
      return "stop";
  }
  return "?";
}

namespace {

/* The window the run's boxes are owned by: any value but none. */
HWND const Wizard = (HWND)1;

/* The installation the start-up finds: what the registry would hold; and
 * the key the start-up opens for it, named by the script. */
const TryInstallation *Registry;
std::string OpenedKey;

/* As the registry's values arrive: one that does not fit its buffer
 * counts as absent, so an installation folder too long for it is no
 * installation, a save-data folder too long for it none. */
int FindGivenInstallation(void) {
  OpenedKey = std::string("Software\\") + InstallSettings.CompanyName + "\\" +
              InstallSettings.GameDir;
  if (Registry->install.size() >= COUNTOF(InstallSettings.InstPath)) return 0;
  lstrcpyA(InstallSettings.InstPath, Registry->install.c_str());
  if (Registry->data.size() < COUNTOF(InstallSettings.DataPath))
    lstrcpyA(InstallSettings.DataPath, Registry->data.c_str());
  InstallSettings.InstMode = Registry->mode;
  return 1;
}

std::string Key(const char *format, int number) {
  char key[32];
  wsprintfA(key, format, number);
  return key;
}

/* Boxes recorded for the scope of a prediction. */
class BoxRecording {
 public:
  explicit BoxRecording(std::vector<UpdaterBox> *boxes) { RecordUpdaterBoxes(boxes); }
  ~BoxRecording() { RecordUpdaterBoxes(nullptr); }
};

class Prediction {
 public:
  Prediction(TryUpdate &update, const TryInstallation &installation,
             const TryOptions &options, TryPrediction *out)
      : update_(update),
        installation_(installation),
        options_(options),
        out_(*out),
        files_(installation),
        recording_(&boxes_),
        archive_(update.image, update.image_size, update.index) {}

  bool Run(std::string *error) {
    if (!update_.has_script) {
      StartWithoutScript();
      return true;
    }
    if (!state_.Place(update_.script, InstallSettings.ScriptPath, error)) return false;
    if (StartUp() || options_.go_on) RunUpdate();
    out_.written = files_.Changes();
    return true;
  }

 private:
  /* The boxes shown from here on belong to this step. */
  void During(const std::string &key) { key_ = key; }

  void CollectBoxes() {
    for (; seen_ < boxes_.size(); seen_++)
      out_.messages.push_back({boxes_[seen_], key_, "OK"});
  }

  /* The archive carries no readable script: the start-up's extraction
   * fails (with its own box first when there is no such member). */
  void StartWithoutScript() {
    ExtractDecision decision;
    if (!DecideMember(ScriptMemberName, ScriptMemberName, files_.View(), &decision))
      ReportExtractVerdict(&decision);
    ShowUpdaterError(MsgScriptMissing);
    CollectBoxes();
    out_.startup.stopped_at = "the update carries no readable UPDATE.INI";
  }

  bool StartUp() {
    During("");
    Registry = &installation_;
    OpenedKey.clear();
    int passed = LoadUpdateSettings(FindGivenInstallation);
    Registry = nullptr;
    out_.startup.registry_key = OpenedKey;
    CollectBoxes();
    out_.startup.setup_ini = InstallSettings.SetupIniPath;
    if (!passed) {
      out_.startup.stopped_at = UpdateSettingsStop;
      return false;
    }
    out_.startup.passed = true;
    out_.startup.notes.push_back(
        "no other updater is open and the game is not running (else the updater raises "
        "the other's window, or asks the player to end the game)");
    if (!InstallSettings.DataPath[0])
      out_.startup.notes.push_back(
          "no DataPath: save data goes below the updater's current folder, taken to be "
          "this tool's");
    out_.startup.caption = UpdaterCaption;
    out_.startup.installed_key = std::string("Software\\") + InstallSettings.CompanyName +
                                 "\\" + InstallSettings.GameDir;
    char page[1024];
    wsprintfA(page, OpeningText, InstallSettings.GameTitle);
    out_.pages.push_back(page);
    out_.pages.push_back(ConfirmationText);
    return true;
  }

  /* The dialog ends with -1: the start-up's closing box, exit code 0. */
  void Abort() {
    MessageOwner = 0;
    During(TryEndStep);
    ShowUpdaterError(MsgAborted);
    CollectBoxes();
    out_.exit_code = 0;
  }

  /* The run ends at entry, after message (if any) and the boxes before
   * it; with go_on the prediction notes it and goes on. */
  void Stop(TryEntry entry, const char *message) {
    if (message) ShowUpdaterError(message);
    CollectBoxes();
    entry.action = TryAction::Stop;
    out_.entries.push_back(entry);
    if (options_.go_on) {
      out_.stops.push_back(entry);
      return;
    }
    out_.stop = entry;
    stopped_ = true;
  }

  bool EnoughSpace() {
    char drive[DRIVE_NAME_SIZE];
    TrySpace &space = out_.space;
    space.required = ReadRequiredDiskSpace();
    space.checked = space.required != 0;
    DriveNameOf(InstallSettings.InstPath, drive);
    space.drive = drive;
    ULONGLONG available = 0;
    space.known = files_.FreeSpace(drive, &available);
    space.available = available;
    space.shortfall = RequiredSpaceShortfall(files_.View(), drive);
    if (space.shortfall == 0) return true;
    char page[1024];
    wsprintfA(page, MsgSpaceShort, drive, (int)space.shortfall);
    space.page = page;
    out_.pages.push_back(page);
    TryEntry entry;
    entry.key = RequiredDiskSpaceKey;
    entry.cause = "space-short";
    entry.reason = "drive " + space.drive + " has " + std::to_string(space.available) +
                   " bytes free, " + std::to_string(space.shortfall) +
                   " short: the wizard stays on the shortage page, from which the player "
                   "can only go back or abort";
    Stop(entry, nullptr);
    return false;
  }

  void RunUpdate() {
    MessageOwner = Wizard;
    if (!EnoughSpace() && !options_.go_on) return Abort();
    out_.pages.push_back(MsgRunning);
    /* The lists' own stops (a refused copy entry, no entries) show their
     * boxes before any entry's. */
    During(UpdateSectionStep);
    int overwrite_only = ReadOverwriteOnly();
    BuildUpdateList();
    PathBuffer refused;
    if (!BuildCopyList(refused, COUNTOF(refused))) {
      char message[1024];
      wsprintfA(message, MsgCopyFailed, refused);
      TryEntry entry;
      entry.key = UpdateSectionStep;
      entry.cause = "copy-refused";
      entry.reason = std::string("the copy entry '") + refused +
                     "' is refused before anything is written (its disk is no digit, or "
                     "its path does not fit)";
      Stop(entry, message);
      if (stopped_) return Abort();
    }
    if (UpdateList.count == 0 && CopyList.count == 0) {
      TryEntry entry;
      entry.key = UpdateSectionStep;
      entry.cause = "no-entries";
      entry.reason = "no UpdateFile or CopyFile entry applies to this installation";
      Stop(entry, MsgNoEntries);
      if (stopped_) return Abort();
    }
    for (int i = 0; i < UpdateList.count && !stopped_; i++)
      UpdateEntryAt(i, overwrite_only);
    EndMemberExtraction();
    for (int i = 0; i < CopyList.count && !stopped_; i++) CopyEntryAt(i);
    if (stopped_) return Abort();
    out_.pages.push_back(MsgCompleted);
    out_.completes = out_.stops.empty();
    out_.exit_code = out_.completes ? 1 : 0;
  }

  void UpdateEntryAt(int i, int overwrite_only) {
    const UpdateEntry *entry = &UpdateList.entries[i];
    char path[1024];
    TryEntry e;
    e.key = Key(UpdateFileKeyFormat, UpdateList.key_numbers[i]);
    e.member = EntryMember(entry);
    During(e.key);
    EntryVerdict verdict =
        DecideUpdateEntry(entry, overwrite_only, files_.View(), path, COUNTOF(path));
    if (verdict == EntryPathTooLong) {
      e.path = entry->name;
      e.cause = "path-too-long";
      e.reason = "the destination is longer than 259 characters";
      return Stop(e, MsgWriteFailed);
    }
    e.path = path;
    Existing(&e);
    if (verdict == EntrySkipped) {
      e.action = TryAction::Skip;
      e.reason =
          std::string(entry->kind == KindOverwrite ? "an o entry" : "OverwriteOnly") +
          (files_.Attributes(path) == INVALID_FILE_ATTRIBUTES
               ? ": no file there"
               : ": a folder there, no file");
      out_.entries.push_back(e);
      return;
    }
    if (verdict == EntryKeepSaveFile && files_.Readable(path)) {
      e.action = TryAction::Touch;
      e.reason =
          files_.Touch(path)
              ? "the save file there keeps its bytes and gets the run's time"
              : "the save file there is read-only: it keeps its bytes and its time";
      out_.entries.push_back(e);
      return;
    }
    Extract(entry, path, &e);
  }

  /* What is at the destination before the entry. */
  void Existing(TryEntry *e) {
    uint64_t size = 0;
    if (!files_.FileSize(e->path, &size)) return;
    e->existed = true;
    e->old_bytes = size;
    e->installed_time_known = files_.LastWriteTime(e->path, &e->installed_time);
  }

  void Extract(const UpdateEntry *entry, const std::string &path, TryEntry *e) {
    ExtractDecision decision;
    if (!DecideMember(path.c_str(), EntryMember(entry), files_.View(), &decision)) {
      ReportExtractVerdict(&decision);
      e->cause = decision.verdict == ExtractNoMember  ? "no-member"
                 : decision.verdict == ExtractNoSpace ? "no-space"
                                                      : "plain-overrun";
      e->reason = decision.verdict == ExtractNoMember
                      ? "the update carries no member " + e->member
                  : decision.verdict == ExtractNoSpace
                      ? "drive " + std::string(decision.drive) + " lacks " +
                            std::to_string(decision.shortfall) + " bytes for the member"
                      : "the member claims more bytes than the archive stores for it";
      return Stop(*e, MsgWriteFailed);
    }
    e->bytes = decision.entry->size;
    e->member_time_known = true;
    e->member_time = decision.entry->time;
    int write =
        DecideDestination(path.c_str(), KeepsNewerFile(entry), files_.View(), &decision);
    e->read_only_cleared = decision.read_only_cleared != 0;
    if (!write && decision.verdict == ExtractKeepNewer) {
      e->action = TryAction::Keep;
      e->installed_time_known = true;
      e->installed_time = decision.destination_time;
      e->reason = "the installed file was written later than the member";
      out_.entries.push_back(*e);
      return;
    }
    if (!write) {
      e->cause = "into-folder";
      e->reason = "the destination is a folder";
      return Stop(*e, MsgWriteFailed);
    }
    if (!files_.FolderOfExists(path)) {
      e->cause = "folder-missing";
      e->reason = "its folder does not exist, and the updater makes none";
      return Stop(*e, MsgWriteFailed);
    }
    /* Whether the installed file holds the member already: bytes
     * compared, the member decoded in pieces (which also finds a damaged
     * stream, whose write would fail). */
    const ArchiveEntry *before = files_.WrittenMember(path);
    bool compare = e->existed && !before && files_.Readable(path);
    MemberMatch match =
        update_.Match(decision.entry, decision.data_offset, compare ? &path : nullptr);
    if (match == MemberMatch::Damaged) {
      e->cause = "member-damaged";
      e->reason = "the member's stream is damaged: the write fails, the old file stays";
      return Stop(*e, MsgWriteFailed);
    }
    bool same = match == MemberMatch::Same || (before && before == decision.entry);
    e->action = same ? TryAction::Same : TryAction::Write;
    files_.Write(path, decision.entry);
    out_.entries.push_back(*e);
  }

  void CopyEntryAt(int i) {
    const CopyEntry *entry = &CopyList.entries[i];
    TryEntry e;
    e.key = Key(CopyFileKeyFormat, CopyList.key_numbers[i]);
    e.action = TryAction::Copy;
    e.disk = entry->disk;
    e.path = entry->path;
    During(e.key);
    if (entry->disk != 0) {
      if (!WaitForDisk(entry->disk, &e)) return;
    } else if (!disk_drive_[0] && !ScanCdromDrives(files_.View(), 0, disk_drive_)) {
      e.reason = "no disk number, and no CD-ROM drive was searched before";
      e.cause = "no-drive";
      return StopCopy(e);
    }
    char source[PATH_BUFFER_SIZE + 1], target[PATH_BUFFER_SIZE + 1];
    int folder_copy = 0;
    if (files_.DiskInDrive() == 0) {
      /* The player has the disk, but its contents were not given. */
      e.disk_given = false;
      e.reason = "what the disk holds is not known (--cd N=DIR gives it)";
      out_.entries.push_back(e);
      return;
    }
    if (!BuildCopyPaths(files_.View(), disk_drive_, entry, source, target,
                        COUNTOF(source), &folder_copy))
      return StopCopy(e, "path-too-long",
                      "a path of the copy would be longer than 259 characters");
    e.path = target;
    if (!files_.Copy(source, target, folder_copy != 0, &e.files)) {
      e.path = entry->path;
      return StopCopy(e, "copy-failed",
                      "nothing of that name on the disk: the shell's copy fails");
    }
    for (const TryCopiedFile &f : e.files) e.bytes += f.bytes;
    out_.entries.push_back(e);
  }

  /* The disk search, with the prompt after each miss.  The player answers
   * OK and inserts the disk asked for; a disk whose contents were not given
   * is taken to be found then, with contents unknown.  A given disk that
   * lacks its check file is never found: the player can only cancel. */
  bool WaitForDisk(int disk, TryEntry *e) {
    const char *check_file = InstallSettings.DiskCheckFile[disk];
    bool inserted = false;
    while (!ScanCdromDrives(files_.View(), check_file, disk_drive_)) {
      char prompt[1024];
      wsprintfA(prompt, MsgInsertDisk, InstallSettings.GameTitle, disk);
      RecordUpdaterBox(UpdaterCaption, prompt, MB_OKCANCEL);
      CollectBoxes();
      if (!files_.HasDisk(disk)) {
        files_.InsertDisk(disk);
        lstrcpyA(disk_drive_, files_.CdDrive().c_str());
        return true;
      }
      if (inserted) {
        out_.messages.back().answer = "Cancel";
        e->cause = "disk-not-found";
        e->reason = "the contents given for disk " + std::to_string(disk) +
                    " lack its check file '" + check_file +
                    "': the player is asked for the disk again and again";
        Stop(*e, nullptr);
        return false;
      }
      files_.InsertDisk(disk);
      inserted = true;
    }
    return true;
  }

  /* The copy message names the entry's path (e.path until the target is
   * known). */
  void StopCopy(TryEntry e, const char *cause = nullptr, const char *reason = nullptr) {
    char message[1024];
    if (cause) e.cause = cause;
    if (reason) e.reason = reason;
    wsprintfA(message, MsgCopyFailed, e.path.c_str());
    Stop(e, message);
  }

  TryUpdate &update_;
  const TryInstallation &installation_;
  const TryOptions &options_;
  TryPrediction &out_;
  UpdaterStateScope state_;
  TryFiles files_;
  std::vector<UpdaterBox> boxes_;
  BoxRecording recording_;
  ArchiveStateScope archive_;
  size_t seen_ = 0;
  std::string key_;
  bool stopped_ = false;
  char disk_drive_[DRIVE_NAME_SIZE] = {0};
};

}  // namespace

const char TryEndStep[] = "end";
const char UpdateSectionStep[] = "[UPDATE]";

bool PredictUpdate(TryUpdate &update, const TryInstallation &installation,
                   const TryOptions &options, TryPrediction *prediction,
                   std::string *error) {
  *prediction = TryPrediction();
  Prediction run(update, installation, options, prediction);
  return run.Run(error);
}
