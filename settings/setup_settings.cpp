/* LoadSetupSettings: the installed SETUP.INI, step by step in the order the
 * keys are read.  The first failure returns 0 at once; what was read before
 * it stays stored. */
#include "settings/setup_settings.h"

#include "settings/decimal_text.h"
#include "settings/ini_access.h"
#include "settings/install_settings.h"

/* "SETUP.INI : %s エラー" with the key that failed. */
static int FailForKey(const char *key) {
  char message[LONG_TEXT_SIZE];
  wsprintfA(message, "SETUP.INI : %s エラー", key);
  ShowSetupError(message);
  // Always returns 0, so a caller can report and fail in one statement with return
  // FailForKey(key).
  return 0;
}

static int ReadIdentity(void) {
  // The && chain stops at the first missing key, and the values read before it stay stored.
  // CompanyName, GameTitle and GameDir overwrite the values the update script gave.
  return ReadSetupValue(InstallSettings.CompanyName, "CompanyName",
                        COUNTOF(InstallSettings.CompanyName)) &&
         ReadSetupValue(InstallSettings.GameTitle, "GameTitle",
                        COUNTOF(InstallSettings.GameTitle)) &&
         ReadSetupValue(InstallSettings.GameDir, "GameDir",
                        COUNTOF(InstallSettings.GameDir)) &&
         ReadSetupValue(InstallSettings.GameExe, "GameExe",
                        COUNTOF(InstallSettings.GameExe)) &&
         ReadSetupValue(InstallSettings.UninstExe, "UninstExe",
                        COUNTOF(InstallSettings.UninstExe));
}

/* Takes up to slot_count items; when fewer arrive, the slot after the last
 * one becomes the end mark (an empty string).  Returns the item count. */
static int TakeItems(const char *value, PathBuffer *slots, int slot_count) {
  const char *cursor = value;
  int count = 0;
  while (count < slot_count && NextListItem(slots[count], &cursor)) count++;
  // When slot_count items arrive there is no end mark and the count is the only bound. For
  // example, 20 SetupBmp items fill every slot.
  if (count < slot_count) slots[count][0] = '\0';
  return count;
}

static int ReadSetupBitmaps(char *work, DWORD work_size) {
  if (!ReadSetupValue(work, "SetupBmp", work_size)) return 0;
  // The key can be present yet yield no item, for example a value that is blank or starts with a
  // comma. That fails with its own message rather than the key's.
  if (TakeItems(work, InstallSettings.SetupBmp, SETUP_BMP_SLOTS) == 0) {
    ShowSetupError("SETUP.INI : SetupBmps エラー");
    return 0;
  }
  return 1;
}

/* One selection's file list; each item's disk number is that of the last
 * prefix at or before it in this list, so ListItemDisk starts at 0. */
static int ReadInstallFiles(int selection, char *work, DWORD work_size) {
  char key[32];
  const char *cursor = work;
  int count = 0;

  wsprintfA(key, "InstallFiles%i", selection);
  // work is shared by every selection, so each read overwrites the previous selection's list text.
  if (!ReadSetupValue(work, key, work_size)) return 0;
  InstallSettings.InstallUsesDisks[selection] = 0;
  // Reset so that a disk prefix from the previous selection's list does not carry into this one.
  ListItemDisk = 0;
  while (count < INSTALL_FILE_SLOTS &&
         NextListItem(InstallSettings.InstallFiles[selection][count], &cursor)) {
    // NextListItem changes ListItemDisk only on a prefixed item. "1:A.DAT,B.DAT,2:C.DAT" gives
    // disks 1, 1, 2, and "A.DAT,1:B.DAT" gives 0, 1.
    InstallSettings.InstallFileDisk[selection][count] = ListItemDisk;
    if (ListItemDisk != 0) InstallSettings.InstallUsesDisks[selection] = 1;
    count++;
  }
  // An empty list fails with the numbered key in the message, for example "InstallFiles0".
  if (count == 0) return FailForKey(key);
  if (count < INSTALL_FILE_SLOTS)
    InstallSettings.InstallFiles[selection][count][0] = '\0';
  return 1;
}

static int ReadSelections(char *work, DWORD work_size) {
  char key[32];
  int s;
  if (!ReadSetupInt("InstallSelects", &InstallSettings.InstallSelects)) return 0;
  // Only the upper bound is tested. A count of 0 or below reads no title and no file list.
  if (InstallSettings.InstallSelects > INSTALL_SELECT_MAX) {
    ShowSetupError("SETUP.INI : InstallSelect オーバー");
    return 0;
  }
  // Keys are numbered from 0: InstallSelects=2 reads InstallTitle0, InstallFiles0, InstallTitle1,
  // InstallFiles1 in that order.
  for (s = 0; s < InstallSettings.InstallSelects; s++) {
    wsprintfA(key, "InstallTitle%i", s);
    if (!ReadSetupValue(InstallSettings.InstallTitle[s], key,
                        COUNTOF(InstallSettings.InstallTitle[s])))
      return 0;
    if (!ReadInstallFiles(s, work, work_size)) return 0;
  }
  return 1;
}

static int ReadShortcuts(void) {
  char key[32];
  char value[PATH_BUFFER_SIZE];
  int k;
  if (!ReadSetupInt("Shortcuts", &InstallSettings.Shortcuts)) return 0;
  if (InstallSettings.Shortcuts > SHORTCUT_MAX) {
    ShowSetupError("SETUP.INI : Shortcuts オーバー");
    return 0;
  }
  for (k = 0; k < InstallSettings.Shortcuts; k++) {
    wsprintfA(key, "Shortcut%i", k);
    if (!ReadSetupValue(value, key, COUNTOF(value))) return 0;
    // Each shortcut needs at least two of its three items. With exactly two, slot 2 becomes the
    // empty end mark.
    if (TakeItems(value, InstallSettings.Shortcut[k], SHORTCUT_ITEMS) < 2)
      return FailForKey(key);
  }
  return 1;
}

/* An optional text: the default when the key is missing. */
static void ReadTextOr(char *field, const char *key, DWORD size, const char *fallback) {
  // The fallback is copied whole when the key cannot be read.
  if (!ReadSetupValue(field, key, size)) lstrcpyA(field, fallback);
}

/* An optional switch: 1 when the key is present and its number nonzero. */
static int ReadFlag(const char *key) {
  int value = 0;
  // && leaves the result 0 for a missing key without looking at value.
  return ReadSetupInt(key, &value) && value != 0;
}

static void ReadInstallSizes(void) {
  char key[32];
  char text[NUMBER_TEXT_SIZE];
  int s;
  for (s = 0; s < InstallSettings.InstallSelects; s++) {
    wsprintfA(key, "InstallSize%i", s);
    // A missing or unreadable size becomes 0. This runs after ReadSelections because it needs the
    // selection count.
    InstallSettings.InstallSize[s] =
        ReadSetupValue(text, key, COUNTOF(text)) ? ParseDecimalU64(text) : 0;
  }
}

static void ReadDiskCheckFiles(void) {
  char key[32];
  int d;
  // Slots 0 to 9 are all read, and each key's result is ignored, so every disk's check file is
  // optional.
  for (d = 0; d < DISK_CHECK_SLOTS; d++) {
    wsprintfA(key, "DiskCheckFile%i", d);
    ReadSetupValue(InstallSettings.DiskCheckFile[d], key,
                   COUNTOF(InstallSettings.DiskCheckFile[d]));
  }
}

/* Present means exactly two items: a program and its argument. */
static int ReadExecApp(void) {
  char value[PATH_BUFFER_SIZE];
  const char *cursor = value;
  if (!ReadSetupValue(value, "ExecApp", COUNTOF(value))) {
    // An empty ExecApp[0] is the mark of no program; ExecApp[1] is left as it was.
    InstallSettings.ExecApp[0][0] = '\0';
    return 1;
  }
  // || stops at the first missing item, so a one-item value fails. With more than two items, the
  // third and later are never read.
  if (!NextListItem(InstallSettings.ExecApp[0], &cursor) ||
      !NextListItem(InstallSettings.ExecApp[1], &cursor))
    return FailForKey("ExecApp");
  return 1;
}

static void ReadDirectX(void) {
  int v = 0;
  InstallSettings.InstallDirectX = 0;
  // Without the key, InstallDirectX stays 0. With it, the core flag is always set: 0 gives
  // 0x00010000, and 3 gives 0x00010018.
  if (!ReadSetupInt("InstallDirectX", &v)) return;
  InstallSettings.InstallDirectX = DIRECTX_CORE;
  if (v & 1) InstallSettings.InstallDirectX |= DIRECTX_DRAW_DRIVERS;
  if (v & 2) InstallSettings.InstallDirectX |= DIRECTX_SOUND_DRIVERS;
}

int LoadSetupSettings(void) {
  char work[LONG_TEXT_SIZE];

  if (!ReadIdentity() || !ReadSetupBitmaps(work, COUNTOF(work)) ||
      !ReadSelections(work, COUNTOF(work)) || !ReadShortcuts())
    return 0;

  // Cleared after the last required key and before the first optional one.
  ReportMissingKeys = 0;
  // The fallback is the GameTitle just read from SETUP.INI, so the script's GameClass is replaced
  // either way.
  ReadTextOr(InstallSettings.GameClass, "GameClass", COUNTOF(InstallSettings.GameClass),
             InstallSettings.GameTitle);
  // Preset so that 0 is the value when no DefaultSelect is read; the return value is ignored.
  InstallSettings.DefaultSelect = 0;
  ReadSetupInt("DefaultSelect", &InstallSettings.DefaultSelect);
  ReadInstallSizes();
  ReadDiskCheckFiles();
  // ExecApp is the only key after this point that can make the load fail.
  if (!ReadExecApp()) return 0;
  ReadDirectX();
  ReadTextOr(InstallSettings.InstallDXMessage, "InstallDXMessage",
             COUNTOF(InstallSettings.InstallDXMessage),
             "ＤｉｒｅｃｔＸをインストールする");
  ReadTextOr(InstallSettings.SelectSetupMessage, "SelectSetupMessage",
             COUNTOF(InstallSettings.SelectSetupMessage),
             "インストール方法を選択して下さい");
  InstallSettings.UseCompanyNameForShortcutGroup =
      ReadFlag("UseCompanyNameForShortcutGroup");
  InstallSettings.ChooseSaveDataFolder = ReadFlag("ChooseSaveDataFolder");
  // Defaults to the GameDir that SETUP.INI gave, not the script's.
  ReadTextOr(InstallSettings.SaveDataFolderName, "SaveDataFolderName",
             COUNTOF(InstallSettings.SaveDataFolderName), InstallSettings.GameDir);
  return 1;
}
