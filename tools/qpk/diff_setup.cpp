/* The [SETUP] values of qpk diff's scripts.  The game's names come from
 * NEW's SETUP.INI, read by the updater's own LoadSetupSettings (which gives
 * GameClass its default and validates the file as the updater's start-up
 * does); OLD's is validated the same way, since it is the one the players'
 * updater reads at start. */
#include "app/update_settings.h"
#include "fsutil/fsutil.h"
#include "settings/ini_access.h"
#include "settings/setup_settings.h"
#include "tools/qpk/diff.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/updater_state.h"
#include "tools/qpk/updater_boxes.h"

namespace {

/* The SETUP.INI at the top of an installation, by the name Windows would
 * find it; false, after a line on stderr, when it cannot be read.  *found
 * tells whether there is one. */
bool ReadTopSetupIni(const std::string &root, bool *found, std::string *host,
                     std::string *bytes) {
  std::vector<HostEntry> entries;
  *found = false;
  if (!ListFolder(root, &entries)) {
    QpkSystemError(root, "cannot read the folder");
    return false;
  }
  for (const HostEntry &e : entries) {
    if (e.folder || FoldedName(e.name) != SetupIniName) continue;
    *found = true;
    *host = e.host;
    DWORD size = 0;
    BYTE *block = ReadWholeFile(ToolPath(e.host).c_str(), &size);
    if (!block) {
      QpkSystemError(e.host, "cannot read the file");
      return false;
    }
    bytes->assign((const char *)block, size);
    GlobalFree(block);
    return true;
  }
  return true;
}

/* LoadSetupSettings over bytes, with the readers naming a missing required
 * key (the updater's start-up reads with that report off, and stops
 * without a word).  Fills *setup's names when given; otherwise a finding
 * says why the updater would stop at start. */
bool Validate(const std::string &bytes, const std::string &file, const char *which,
              DiffSetup *setup, DiffResult *r) {
  UpdaterStateScope readers;
  std::string why;
  if (!readers.Place(bytes, InstallSettings.SetupIniPath, &why)) {
    QpkError(file, "cannot read SETUP.INI: " + why);
    return false;
  }
  /* The readers' boxes are kept, not shown: the first is what the
   * updater would show. */
  std::vector<UpdaterBox> boxes;
  RecordUpdaterBoxes(&boxes);
  ReportMissingKeys = 1;
  int loaded = LoadSetupSettings();
  RecordUpdaterBoxes(nullptr);
  if (loaded) {
    if (setup) {
      setup->company = InstallSettings.CompanyName;
      setup->title = InstallSettings.GameTitle;
      setup->game_class = InstallSettings.GameClass;
      setup->game_dir = InstallSettings.GameDir;
    }
    return true;
  }
  std::string shown = boxes.empty() ? "" : boxes.front().text;
  const std::string missing = " キーが存在しません";
  bool key_missing =
      shown.size() > missing.size() &&
      shown.compare(shown.size() - missing.size(), missing.size(), missing) == 0;
  r->Add("setup-invalid", CheckSeverity::Error, file, "",
         std::string(which) +
             "'s SETUP.INI is not one the updater accepts: it stops at start" +
             (key_missing
                  ? ", without a message, for a missing required key (\"" + shown + "\")"
                  : " with \"" + shown + "\""));
  return true;
}

/* A command-line text in code page 932, or false when a character has no
 * Shift-JIS form. */
bool ScriptText(const std::string &given, std::string *cp932) {
  *cp932 = FromTerminal(given);
  return ForTerminal(*cp932) == given;
}

}  // namespace

bool ReadDiffSetup(const DiffOptions &o, DiffSetup *setup, DiffResult *r) {
  struct Side {
    const std::string &root;
    const char *which;
    std::string *bytes;
    DiffSetup *names;
  };
  std::string new_bytes;
  for (const Side &side : {Side{o.new_root, "NEW", &new_bytes, setup},
                           Side{o.old_root, "OLD", &setup->old_setup_ini, nullptr}}) {
    bool found = false;
    std::string host;
    if (!ReadTopSetupIni(side.root, &found, &host, side.bytes)) return false;
    std::string file = FromTerminal(side.root) + "\\" + SetupIniName;
    if (!found) {
      r->Add("setup-missing", CheckSeverity::Error, file, "",
             std::string(side.which) +
                 " has no SETUP.INI at its top: the updater reads the installed one at "
                 "start, and the update's [SETUP] comes from NEW's; OLD and NEW are "
                 "installation folders of the game");
      continue;
    }
    if (!Validate(*side.bytes, FromTerminal(host), side.which, side.names, r))
      return false;
  }

  if (!ScriptText(o.version, &setup->version) ||
      setup->version.find_first_of("\r\n") != std::string::npos)
    r->Add("text-not-sjis", CheckSeverity::Error, "--version", "UpdaterVersion",
           "the version is not one line of Shift-JIS text");
  std::string message;
  if (!ScriptText(o.message, &message))
    r->Add("text-not-sjis", CheckSeverity::Error, "--message", "UpdateMessage",
           "the message has a character with no Shift-JIS form");
  /* A line break given in the text is the script's "\n", which the updater
   * shows as one; a value ends at the end of its line. */
  for (size_t i = 0; i < message.size(); i++) {
    if (message[i] == '\r' || message[i] == '\n') {
      bool pair = message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n';
      message.replace(i, pair ? 2 : 1, "\\n");
      i++;
    } else if (IsDBCSLeadByte((BYTE)message[i])) {
      i++;
    }
  }
  setup->message = message;
  return true;
}
