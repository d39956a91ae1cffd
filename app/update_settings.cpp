/* The start-up's settings, read in the order the player sees their
 * boxes. */
#include "app/update_settings.h"

#include "app/error_box.h"
#include "app/path_join.h"
#include "app/startup.h"
#include "app/updater_texts.h"
#include "settings/ini_access.h"
#include "settings/install_settings.h"
#include "settings/setup_settings.h"

const char SetupIniName[] = "SETUP.INI";

const char *UpdateSettingsStop = "";

/* The four keys that name the game; the reader reports the first one
 * missing, and the keys after it are not read. */
static int ReadRequiredScriptKeys(void) {
  return ReadScriptValue(InstallSettings.CompanyName, SetupSection, "CompanyName",
                         COUNTOF(InstallSettings.CompanyName)) &&
         ReadScriptValue(InstallSettings.GameTitle, SetupSection, "GameTitle",
                         COUNTOF(InstallSettings.GameTitle)) &&
         ReadScriptValue(InstallSettings.GameClass, SetupSection, "GameClass",
                         COUNTOF(InstallSettings.GameClass)) &&
         ReadScriptValue(InstallSettings.GameDir, SetupSection, "GameDir",
                         COUNTOF(InstallSettings.GameDir));
}

/* An absent key leaves its field empty (the reader clears the buffer). */
static void ReadOptionalScriptKeys(void) {
  ReadScriptValue(InstallSettings.GameTitleA, SetupSection, "GameTitleA",
                  COUNTOF(InstallSettings.GameTitleA));
  ReadScriptValue(InstallSettings.UpdaterVersion, SetupSection, "UpdaterVersion",
                  COUNTOF(InstallSettings.UpdaterVersion));
  ReadScriptValue(InstallSettings.UpdaterTitle, SetupSection, "UpdaterTitle",
                  COUNTOF(InstallSettings.UpdaterTitle));
  ReadScriptValue(InstallSettings.DataFolder, SetupSection, "DataFolder",
                  COUNTOF(InstallSettings.DataFolder));
  ReadScriptValue(InstallSettings.UpdateMessage, SetupSection, "UpdateMessage",
                  COUNTOF(InstallSettings.UpdateMessage));
}

/* The installed "SETUP.INI" must be present (a folder of that name
 * passes); a path that would not fit counts as absent. */
static int SetupIniPresent(void) {
  lstrcpyA(InstallSettings.SetupIniPath, InstallSettings.InstPath);
  if (!AppendPathWithin(InstallSettings.SetupIniPath,
                        COUNTOF(InstallSettings.SetupIniPath), SetupIniName)) {
    InstallSettings.SetupIniPath[0] = 0;
    return 0;
  }
  return GetFileAttributesA(InstallSettings.SetupIniPath) != INVALID_FILE_ATTRIBUTES;
}

static void BuildCaption(void) {
  if (InstallSettings.UpdaterTitle[0])
    wsprintfA(UpdaterCaption, "%s", InstallSettings.UpdaterTitle);
  else
    wsprintfA(UpdaterCaption, CaptionFormat, InstallSettings.GameTitle,
              InstallSettings.UpdaterVersion);
}

static int StopAt(const char *where) {
  UpdateSettingsStop = where;
  return 0;
}

int LoadUpdateSettings(FindInstallationFunction find_installation) {
  char work[1024];

  UpdateSettingsStop = "";
  if (!ReadRequiredScriptKeys()) return StopAt("a required [SETUP] key of the script");
  ReportMissingKeys = 0;
  ReadOptionalScriptKeys();

  if (!find_installation()) {
    wsprintfA(work, MsgNotInstalled, InstallSettings.GameTitle);
    ShowUpdaterError(work);
    return StopAt("the game is not installed");
  }
  if (InstallSettings.UpdateMessage[0]) {
    ExpandLineBreaks(InstallSettings.UpdateMessage, work);
    ShowUpdaterError(work);
  }
  if (!SetupIniPresent()) {
    ShowUpdaterError(MsgNoSetupIni);
    return StopAt("no SETUP.INI in the installation");
  }
  if (!LoadSetupSettings()) return StopAt("the installed SETUP.INI");
  BuildCaption();
  return 1;
}
