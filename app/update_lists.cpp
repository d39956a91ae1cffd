/* The script's [UPDATE] section, read as the update run reads it. */
#include "app/update_lists.h"

#include "settings/decimal_text.h"
#include "settings/ini_access.h"
#include "settings/install_settings.h"

UpdateListRecord UpdateList;
CopyListRecord CopyList;

DWORD ReadRequiredDiskSpace(void) {
  PathBuffer value;
  if (!ReadScriptValue(value, UpdateSection, RequiredDiskSpaceKey, COUNTOF(value)))
    return 0;
  return (DWORD)ParseDecimalInt(value);
}

int ReadOverwriteOnly(void) {
  PathBuffer value;
  return ReadScriptValue(value, UpdateSection, OverwriteOnlyKey, COUNTOF(value)) &&
         ParseDecimalInt(value) != 0;
}

void BuildUpdateList(void) {
  char key[32];
  char value[UPDATE_VALUE_SIZE];
  int n;

  UpdateList.count = 0;
  // Keys are numbered from 0 up to SCRIPT_LIST_MAX - 1; the first absent number ends the scan even
  // when later numbers exist.
  for (n = 0; n < SCRIPT_LIST_MAX; n++) {
    wsprintfA(key, UpdateFileKeyFormat, n);
    if (!ReadScriptValue(value, UpdateSection, key, COUNTOF(value))) break;
    // Each entry is parsed straight into the next free slot; one that does not apply leaves count
    // alone, so its slot is reused.
    if (ParseUpdateEntry(value, InstallSettings.InstMode,
                         &UpdateList.entries[UpdateList.count]))
      UpdateList.key_numbers[UpdateList.count++] = n;
  }
}

int BuildCopyList(char *refused, DWORD size) {
  char key[32];
  PathBuffer value;
  int n, applies;

  CopyList.count = 0;
  for (n = 0; n < SCRIPT_LIST_MAX; n++) {
    wsprintfA(key, CopyFileKeyFormat, n);
    if (!ReadScriptValue(value, UpdateSection, key, COUNTOF(value))) break;
    if (!ParseCopyEntry(value, InstallSettings.InstMode, &applies,
                        &CopyList.entries[CopyList.count])) {
      // lstrcpynA keeps at most size - 1 characters and always terminates, so a long value is cut
      // short in refused.
      lstrcpynA(refused, value, (int)size);
      return 0;
    }
    if (applies) CopyList.key_numbers[CopyList.count++] = n;
  }
  return 1;
}
