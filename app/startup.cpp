/* The start-up sequence: from the embedded archive to the wizard, and the
 * one way out through CleanUp.  Every failure before the wizard is shown
 * here (or by the reader that found it) and ends the process with 0. */
#include "app/startup.h"

#include "app/error_box.h"
#include "app/installation.h"
#include "app/running_checks.h"
#include "app/script_file.h"
#include "app/update_settings.h"
#include "app/updater_texts.h"
#include "app/wizard.h"
#include "archive/container.h"
#include "archive/extract.h"
#include "fsutil/fsutil.h"
#include "res/wizard_template.h"

#define ARCHIVE_RESOURCE_ID 102
static const char ArchiveResourceType[] = "UPDATE";

/* Locks the archive resource in memory.  The image is never released. */
static int LocateArchive(HINSTANCE instance) {
  HRSRC resource =
      FindResourceA(instance, MAKEINTRESOURCEA(ARCHIVE_RESOURCE_ID), ArchiveResourceType);
  DWORD size;
  HGLOBAL loaded;
  const BYTE *image;

  if (!resource) return 0;
  size = SizeofResource(instance, resource);
  if (size == 0) return 0;
  loaded = LoadResource(instance, resource);
  if (!loaded) return 0;
  image = (const BYTE *)LockResource(loaded);
  if (!image) return 0;
  ArchiveImage = image;
  ArchiveImageSize = size;
  return 1;
}

void CleanUp(void) {
  /* The script's extraction may have made the decoding worker, and a run
   * may have ended without passing the update's own end. */
  EndMemberExtraction();
  if (LoadedIndex) {
    GlobalFree(LoadedIndex);
    LoadedIndex = 0;
  }
  DiscardScript();
}

/* Ends the sequence: every way out but the completed update. */
static int Stop(void) {
  CleanUp();
  return 0;
}

static int StopWith(const char *message) {
  ShowUpdaterError(message);
  return Stop();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line,
                   int show_command) {
  INT_PTR result;

  CoInitialize(0);
  if (!LocateArchive(instance)) return StopWith(MsgArchiveMissing);
  LoadedIndex = OpenArchive();
  if (!LoadedIndex) return StopWith(MsgArchiveUnreadable);
  if (!ExtractScript()) return StopWith(MsgScriptMissing);

  if (!LoadUpdateSettings(FindInstallation)) return Stop();
  if (!NoOtherUpdater() || !GameHasEnded()) return Stop();

  result = DialogBoxParamA(instance, MAKEINTRESOURCEA(WIZARD_TEMPLATE_ID), 0,
                           WizardDialogProc, 0);
  if (result != 0) {
    /* The wizard's window is gone; its box stands on its own. */
    MessageOwner = 0;
    return StopWith(MsgAborted);
  }
  CleanUp();
  return 1;
}
