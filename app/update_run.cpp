/* The update run: the disk-space check, the two lists, the writes from the
 * archive, then the copies from the CD-ROM and the completed page.  The
 * run drives; what happens to each file is decided in run_decisions.h
 * and extraction, on the file system as PlatformFiles shows it, and the
 * run acts on the decisions. */
#include "app/update_run.h"

#include "app/error_box.h"
#include "app/run_decisions.h"
#include "app/update_lists.h"
#include "app/updater_texts.h"
#include "app/wizard.h"
#include "archive/extract.h"
#include "fsutil/replace_file.h"
#include "res/wizard_template.h"

void AbortRun(HWND dialog) { EndDialog(dialog, -1); }

int FailRun(HWND dialog, const char *message) {
  ShowUpdaterError(message);
  AbortRun(dialog);
  return 0;
}

/* 1 when the installation drive has the space the script asks for;
 * otherwise the page that says how much is missing. */
static int EnoughSpaceFor(HWND dialog) {
  char drive[DRIVE_NAME_SIZE];
  DWORD shortfall = RequiredSpaceShortfall(&PlatformFiles, drive);
  if (shortfall == 0) return 1;
  SetInfoText(dialog, MsgSpaceShort, drive, (int)shortfall);
  EnableControl(dialog, WIZARD_BACK_ID, 1);
  EnableControl(dialog, WIZARD_NEXT_ID, 0);
  EnableControl(dialog, WIZARD_ABORT_ID, 1);
  return 0;
}

static void ShowBusy(HWND dialog) {
  SetInfoText(dialog, MsgRunning);
  EnableControl(dialog, WIZARD_BACK_ID, 0);
  EnableControl(dialog, WIZARD_NEXT_ID, 0);
  EnableControl(dialog, WIZARD_ABORT_ID, 0);
  SetCursor(LoadCursorA(0, IDC_WAIT));
}

/* An existing save-data file keeps its contents and gets the time of the
 * run.  It exists when it can be read whole; it is then touched where it
 * stands, never rewritten.  One that refuses the touch (read-only) stays
 * as it was, silently.  Returns 1 when the file existed. */
static int TouchExistingData(const char *path) {
  DWORD size = 0;
  BYTE *contents = ReadWholeFile(path, &size);
  if (!contents) return 0;
  GlobalFree(contents);
  TouchFile(path);
  return 1;
}

/* Returns 0 after ending the dialog. */
static int WriteUpdateList(HWND dialog, int overwrite_only) {
  char path[1024];
  int i;

  for (i = 0; i < UpdateList.count; i++) {
    const UpdateEntry *entry = &UpdateList.entries[i];
    EntryVerdict verdict =
        DecideUpdateEntry(entry, overwrite_only, &PlatformFiles, path, COUNTOF(path));
    if (verdict == EntryPathTooLong) return FailRun(dialog, MsgWriteFailed);
    if (verdict == EntrySkipped) continue;
    if (verdict == EntryKeepSaveFile && TouchExistingData(path)) continue;
    /* The next entry's member can be decoded while this one is written. */
    ExpectMember(i + 1 < UpdateList.count ? EntryMember(&UpdateList.entries[i + 1]) : 0);
    if (!ExtractMember(path, EntryMember(entry), KeepsNewerFile(entry)))
      return FailRun(dialog, MsgWriteFailed);
  }
  return 1;
}

static void ShowCompleted(HWND dialog) {
  HWND next = GetDlgItem(dialog, WIZARD_NEXT_ID);
  SetInfoText(dialog, MsgCompleted);
  SetDlgItemTextA(dialog, WIZARD_NEXT_ID, WIZARD_DONE_TEXT);
  EnableControl(dialog, WIZARD_NEXT_ID, 1);
  SetFocus(next);
  SetCursor(LoadCursorA(0, IDC_ARROW));
}

void RunUpdate(HWND dialog) {
  PathBuffer refused;
  char message[1024];
  int overwrite_only, written;

  if (!EnoughSpaceFor(dialog)) return;
  ShowBusy(dialog);
  overwrite_only = ReadOverwriteOnly();
  BuildUpdateList();
  if (!BuildCopyList(refused, COUNTOF(refused))) {
    wsprintfA(message, MsgCopyFailed, refused);
    FailRun(dialog, message);
    return;
  }
  if (UpdateList.count == 0 && CopyList.count == 0) {
    FailRun(dialog, MsgNoEntries);
    return;
  }
  /* One sweep for stale temporaries per folder written to, not one per
   * file. */
  BeginReplacementBatch();
  written = WriteUpdateList(dialog, overwrite_only);
  EndMemberExtraction();
  EndReplacementBatch();
  if (!written) return;
  if (!CopyFromDisk(dialog)) return;
  ShowCompleted(dialog);
}
