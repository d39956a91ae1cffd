/* The updater's boxes in the tool (updater_boxes.h): the process-wide
 * values the updater's code shows them with, and the two boxes, which
 * never pop up. */
#include "tools/qpk/updater_boxes.h"

#include "app/error_box.h"
#include "settings/ini_access.h"
#include "tools/qpk/qpk.h"

char UpdaterCaption[1024] = "UPDATE";
HWND MessageOwner;

static std::vector<UpdaterBox> *Recorder;

static void LineOnStderr(const char *caption, const char *text, UINT style) {
  (void)caption;
  (void)style;
  QpkError(CurrentArchive(), ForTerminal(text));
}

UnrecordedBoxFunction UnrecordedBox = LineOnStderr;

void RecordUpdaterBoxes(std::vector<UpdaterBox> *boxes) { Recorder = boxes; }

void RecordUpdaterBox(const std::string &caption, const std::string &text, UINT style) {
  if (Recorder) Recorder->push_back({caption, text, style, MessageOwner != 0});
}

static void Show(const char *caption, const char *text, UINT style) {
  if (Recorder)
    RecordUpdaterBox(caption, text, style);
  else
    UnrecordedBox(caption, text, style);
}

void ShowUpdaterError(const char *text) {
  Show(UpdaterCaption, text, MB_OK | MB_ICONERROR);
}

void ShowSetupError(const char *text) { Show(SetupErrorCaption, text, MB_ICONERROR); }
