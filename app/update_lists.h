/* The script's [UPDATE] section as the update run reads it: the space it
 * asks for, the overwrite-only switch, and the run's two lists, rebuilt
 * from the script by every run that gets past the disk-space check.  Only
 * entries that apply to the installed game's install mode are stored, in
 * script order.  Every value is read through ReadScriptValue from the
 * script named by InstallSettings.ScriptPath; the publisher's preview
 * reads a script the same way. */
#ifndef APP_UPDATE_LISTS_H
#define APP_UPDATE_LISTS_H

#include "settings/update_script.h"

/* key_numbers[i] is the number of the key entries[i] was read from. */
typedef struct UpdateListRecord {
  UpdateEntry entries[SCRIPT_LIST_MAX];
  int key_numbers[SCRIPT_LIST_MAX];
  int count;
} UpdateListRecord;

typedef struct CopyListRecord {
  CopyEntry entries[SCRIPT_LIST_MAX];
  int key_numbers[SCRIPT_LIST_MAX];
  int count;
} CopyListRecord;

extern UpdateListRecord UpdateList;
extern CopyListRecord CopyList;

/* RequiredDiskSpace as the run compares it, an unsigned count (-1 asks
 * for 4294967295 bytes); 0 when the check is not made (absent, 0, or text
 * that does not begin with a number). */
DWORD ReadRequiredDiskSpace(void);

/* 1 when OverwriteOnly is present and its number is not 0. */
int ReadOverwriteOnly(void);

/* UpdateList from UpdateFile00 up to the first absent number; entries
 * for another install mode (InstallSettings.InstMode) are skipped without
 * ending the scan. */
void BuildUpdateList(void);

/* CopyList the same way.  An entry that applies but must be refused (its
 * disk character is no digit, or its path does not fit) ends the
 * building: 0, with the entry's value in refused (size bytes), for the
 * run to fail with the copy message before anything is written. */
int BuildCopyList(char *refused, DWORD size);

#endif
