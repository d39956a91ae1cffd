/* The rules of qpk check and qpk build that need an installation
 * (--install): the update predicted on it by qpk try's prediction, so
 * that what check says of an installation is what the updater does
 * there.  Stops that other rules already report without an installation
 * (a missing member, a path too long, a refused copy entry, no entries)
 * are left to them. */
#include "app/updater_texts.h"
#include "tools/qpk/build_time.h"
#include "tools/qpk/check.h"
#include "tools/qpk/file_time.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/try.h"

#include <set>

namespace {

std::string Quoted(const std::string &text) { return "'" + text + "'"; }

std::string Time(const FILETIME &time) { return IsoTime(FileTimeTicks(time)); }

const CheckedUpdate *UpdateOf(const CheckResult &result, const std::string &key) {
  for (const CheckedUpdate &u : result.updates)
    if (u.key == key) return &u;
  return nullptr;
}

/* The install modes to predict: the one given, or the modes the entries
 * name and one they do not (0 when no entry names it). */
std::set<DWORD> Modes(const CheckInput &input, const CheckResult &result) {
  if (input.install_mode) return {*input.install_mode};
  std::set<DWORD> modes;
  for (const CheckedUpdate &u : result.updates)
    if (u.install_mode >= 0) modes.insert((DWORD)u.install_mode);
  for (const CheckedCopy &c : result.copies)
    if (c.install_mode >= 0) modes.insert((DWORD)c.install_mode);
  DWORD other = 0;
  while (modes.count(other)) other++;
  modes.insert(other);
  return modes;
}

class InstallFindings {
 public:
  InstallFindings(CheckResult *result, bool data_known)
      : result_(*result), data_known_(data_known) {}

  /* An entry of one install mode says so; one of every mode does not. */
  std::string ModeNote(const std::string &key) const {
    int mode = -1;
    for (const CheckedUpdate &u : result_.updates)
      if (u.key == key) mode = u.install_mode;
    for (const CheckedCopy &c : result_.copies)
      if (c.key == key) mode = c.install_mode;
    return mode >= 0 ? " (install mode " + std::to_string(mode) + ")" : "";
  }

  void Add(const char *rule, const std::string &subject, const std::string &message) {
    if (reported_.insert(std::string(rule) + " " + subject).second)
      AddFinding(&result_, rule, subject, message);
  }

  void Outcome(const TryEntry &e, const std::string &cause) {
    if (outcomes_.insert(e.key + " " + cause).second)
      result_.install_outcomes.push_back({e.key, cause, e.member_time, e.installed_time});
  }

  void From(const TryPrediction &p) {
    if (!p.startup.passed) {
      /* The box that says why, if one does: the last shown. */
      std::string box = p.messages.empty() ? "" : p.messages.back().box.text;
      for (size_t at; (at = box.find('\r')) != std::string::npos;)
        box.replace(at, 1, "\\r");
      Add("install-stops", "[SETUP]",
          "on this installation the updater stops at start (" + p.startup.stopped_at +
              ")" + (box.empty() ? "" : " with \"" + box + "\""));
    }
    for (const TryEntry &e : p.entries) {
      /* Without --data the save data's destinations are not known: its
       * folders stay notes (folder-in-name). */
      const CheckedUpdate *entry = UpdateOf(result_, e.key);
      if (entry && entry->kind == KindData && !data_known_) continue;
      std::string mode_note = ModeNote(e.key);
      if (e.action == TryAction::Keep && entry && entry->kind == KindUpdate) {
        Outcome(e, "member-older");
        Add("member-older", e.key,
            "the installed " + FromTerminal(HostPathOf(e.path)) + " was written " +
                Time(e.installed_time) + ", later than the member's " +
                Time(e.member_time) + ": the updater keeps it" + mode_note);
      }
      if (e.action != TryAction::Stop) continue;
      Outcome(e, e.cause);
      if (e.cause == "folder-missing") {
        const CheckedUpdate *u = UpdateOf(result_, e.key);
        std::string folder =
            u ? u->name.substr(0, u->name.size() - u->member.size() - 1) : e.path;
        const std::string &data_folder = result_.setup_values["DataFolder"];
        Add("folder-missing", e.key,
            Quoted(folder) + " does not exist in the " +
                (u && u->kind == KindData ? "save-data folder" : "installation") +
                (data_folder.empty() ? "" : " below " + Quoted(data_folder)) +
                ": the updater creates no folder, so the update stops with " +
                QuotedUpdaterText(MsgWriteFailed) + mode_note);
      } else if (e.cause == "space-short") {
        Add("install-space-short", RequiredDiskSpaceKey,
            "the installation's drive has " + std::to_string(p.space.available) +
                " bytes free, " + std::to_string(p.space.shortfall) +
                " short of RequiredDiskSpace: the update stops at its start");
      } else if (e.cause == "into-folder" || e.cause == "no-space" ||
                 e.cause == "copy-failed" || e.cause == "no-drive" ||
                 e.cause == "disk-not-found") {
        Add("install-stops", e.key,
            "on this installation the update stops here: " + e.reason + mode_note);
      }
    }
  }

 private:
  CheckResult &result_;
  bool data_known_;
  std::set<std::string> reported_, outcomes_;
};

}  // namespace

void CheckInstallation(const CheckInput &input, CheckResult *result) {
  std::optional<uint32_t> epoch;
  std::string error;
  if (!ReadSourceDateEpoch(&epoch, &error)) epoch.reset();
  std::unique_ptr<TryUpdate> update =
      TryUpdateOfCheck(input, *result, input.member_time, epoch);
  if (!update) return;
  TryInstallation installation;
  installation.install = AbsoluteToolPath(*input.install_folder);
  if (input.data_folder) installation.data = AbsoluteToolPath(*input.data_folder);
  installation.free_space = input.install_free_space;
  TryOptions options;
  options.go_on = true;
  std::set<DWORD> modes = Modes(input, *result);
  InstallFindings findings(result, input.data_folder.has_value());
  for (DWORD mode : modes) {
    installation.mode = mode;
    TryPrediction prediction;
    if (!PredictUpdate(*update, installation, options, &prediction, &error)) {
      result->failure = error;
      return;
    }
    findings.From(prediction);
  }
}
