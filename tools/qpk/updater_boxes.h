/* The updater's message boxes as the tool meets them.  The updater's code
 * that qpk runs (extraction, the settings readers, the start-up's steps)
 * shows its boxes through ShowUpdaterError and ShowSetupError, which the
 * tool defines itself: no box ever pops up, also in qpk.exe on Windows.
 * By default each becomes a line "qpk: ARCHIVE: text" on stderr; while a
 * recorder is set (qpk try), each is kept instead, in order, as the player
 * would see it. */
#ifndef TOOLS_QPK_UPDATER_BOXES_H
#define TOOLS_QPK_UPDATER_BOXES_H

#include "platform/platform.h"

#include <string>
#include <vector>

struct UpdaterBox {
  std::string caption; /* code page 932, as the updater passes it */
  std::string text;
  UINT style; /* MB_OK | MB_ICONERROR, MB_ICONERROR, MB_OKCANCEL, ... */
  bool owned; /* by the wizard's window (else by none) */
};

/* Where a box goes while none records it: a line on stderr.  A test that
 * runs the updater itself beside the tool's code puts the boxes back on
 * the screen (MessageBoxA with MessageOwner, caption, text and style). */
typedef void (*UnrecordedBoxFunction)(const char *caption, const char *text, UINT style);
extern UnrecordedBoxFunction UnrecordedBox;

/* Keeps every box from now on in *boxes; null goes back to stderr. */
void RecordUpdaterBoxes(std::vector<UpdaterBox> *boxes);

/* A box the tool's own prediction shows (a prompt of the run's), kept as
 * the updater's code's boxes are. */
void RecordUpdaterBox(const std::string &caption, const std::string &text, UINT style);

#endif
