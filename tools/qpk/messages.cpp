/* How the tool talks to its user: one line on stderr per failure,
 * "qpk: SUBJECT: reason", and the updater's error boxes turned into such
 * lines, so that ExtractMember's messages reach the user of a command-line
 * tool the conventional way (or recorded, updater_boxes.h). */
#include "app/error_box.h"
#include "settings/ini_access.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/updater_boxes.h"

#include <cstdio>

char UpdaterCaption[1024] = "UPDATE";
HWND MessageOwner;

static std::string Archive;

const std::string &CurrentArchive() { return Archive; }
void SetCurrentArchive(const std::string &name) { Archive = name; }

void QpkError(const std::string &subject, const std::string &text) {
  if (subject.empty())
    fprintf(stderr, "qpk: %s\n", text.c_str());
  else
    fprintf(stderr, "qpk: %s: %s\n", subject.c_str(), text.c_str());
}

/* The same words on Linux and on Windows, so that the tests and the
 * documentation can quote them; the code for anything rarer. */
std::string SystemReason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return "no such file";
    case ERROR_PATH_NOT_FOUND:
      return "no such folder";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_SHARING_VIOLATION:
      return "in use by another program";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "not enough memory";
    case ERROR_DISK_FULL:
      return "the disk is full";
    case ERROR_WRITE_FAULT:
      return "write error";
    case ERROR_READ_FAULT:
      return "read error";
    case ERROR_INVALID_NAME:
      return "not a valid file name";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "already exists";
    default:
      return "system error " + std::to_string((unsigned long)error);
  }
}

void QpkSystemError(const std::string &subject, const std::string &text) {
  DWORD error = GetLastError();
  QpkError(subject, error ? text + ": " + SystemReason(error) : text);
}

static std::vector<UpdaterBox> *Recorder;

void RecordUpdaterBoxes(std::vector<UpdaterBox> *boxes) { Recorder = boxes; }

void RecordUpdaterBox(const std::string &caption, const std::string &text, UINT style) {
  if (Recorder) Recorder->push_back({caption, text, style, MessageOwner != 0});
}

static void Show(const char *caption, const char *text, UINT style) {
  if (Recorder)
    RecordUpdaterBox(caption, text, style);
  else
    QpkError(CurrentArchive(), ForTerminal(text));
}

void ShowUpdaterError(const char *text) {
  Show(UpdaterCaption, text, MB_OK | MB_ICONERROR);
}

void ShowSetupError(const char *text) { Show(SETUP_ERROR_CAPTION, text, MB_ICONERROR); }
