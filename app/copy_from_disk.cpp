/* The copies from the game's CD-ROM: the disk search with its prompt, and
 * one shell copy per entry into the installation folder.  Which drive
 * holds a disk and what an entry copies where are copy_decisions.h's. */
#include "app/copy_decisions.h"
#include "app/error_box.h"
#include "app/update_lists.h"
#include "app/update_run.h"
#include "app/updater_texts.h"
#include "app/wizard.h"
#include "settings/install_settings.h"

#define COPY_FILE_FLAGS (FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR)
#define COPY_FOLDER_FLAGS (COPY_FILE_FLAGS | FOF_NOERRORUI)

/* The drive of the run's most recent search ("X:"); empty before it. */
static char DiskDrive[DRIVE_NAME_SIZE];

/* Searches until the disk is found, prompting after each miss.  Returns 0
 * when the prompt is answered other than OK. */
static int WaitForDisk(HWND dialog, int disk) {
  char prompt[1024];

  while (
      !ScanCdromDrives(&PlatformFiles, InstallSettings.DiskCheckFile[disk], DiskDrive)) {
    wsprintfA(prompt, MsgInsertDisk, InstallSettings.GameTitle, disk);
    if (MessageBoxA(dialog, prompt, UpdaterCaption, MB_OKCANCEL) != IDOK) return 0;
  }
  return 1;
}

/* The copy message with the entry's path, then the end of the run. */
static int FailCopy(HWND dialog, const CopyEntry *entry) {
  char message[1024];
  wsprintfA(message, MsgCopyFailed, entry->path);
  return FailRun(dialog, message);
}

/* Returns 0 after ending the dialog. */
static int CopyEntryFromDisk(HWND dialog, const CopyEntry *entry) {
  char source[PATH_BUFFER_SIZE + 1];
  char target[PATH_BUFFER_SIZE + 1];
  SHFILEOPSTRUCTA operation;
  int folder_copy = 0;
  int result;

  if (entry->disk != 0) {
    if (!WaitForDisk(dialog, entry->disk)) {
      AbortRun(dialog);
      return 0;
    }
  } else if (!DiskDrive[0] && !ScanCdromDrives(&PlatformFiles, 0, DiskDrive)) {
    /* No disk number before any search: the first CD-ROM drive. */
    return FailCopy(dialog, entry);
  }
  if (!BuildCopyPaths(&PlatformFiles, DiskDrive, entry, source, target, COUNTOF(source),
                      &folder_copy))
    return FailCopy(dialog, entry);
  SetInfoText(dialog, MsgCopying, entry->path);

  operation.hwnd = dialog;
  operation.wFunc = FO_COPY;
  operation.pFrom = source;
  operation.pTo = target;
  operation.fFlags = folder_copy ? COPY_FOLDER_FLAGS : COPY_FILE_FLAGS;
  operation.fAnyOperationsAborted = FALSE;
  operation.hNameMappings = 0;
  operation.lpszProgressTitle = 0;
  result = SHFileOperationA(&operation);
  if (operation.fAnyOperationsAborted) {
    AbortRun(dialog);
    return 0;
  }
  if (result != 0) return FailCopy(dialog, entry);
  SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
  return 1;
}

int CopyFromDisk(HWND dialog) {
  int i;

  DiskDrive[0] = 0;
  for (i = 0; i < CopyList.count; i++)
    if (!CopyEntryFromDisk(dialog, &CopyList.entries[i])) return 0;
  return 1;
}
