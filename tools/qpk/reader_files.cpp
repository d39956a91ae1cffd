/*
 * Saves the process-wide state of the updater's INI readers when made and puts it back when it
 * ends. In between, Place writes each text to a temporary file with its own name and puts that
 * path in a settings field.
 */
#include "tools/qpk/reader_files.h"

#include "tools/qpk/qpk.h"

#include <cstring>

// saved_ copies InstallSettings in the initializer, before the body zeroes it.
ReaderFiles::ReaderFiles() : saved_(InstallSettings) {
  saved_report_ = ReportMissingKeys;
  saved_disk_ = ListItemDisk;
  memset(&InstallSettings, 0, sizeof InstallSettings);
  ReportMissingKeys = 0;  // the tools say themselves what is missing
}

ReaderFiles::~ReaderFiles() {
  // The files go first, then the state is restored.
  for (const std::string &path : files_) DeleteFileA(path.c_str());
  InstallSettings = saved_;
  ReportMissingKeys = saved_report_;
  ListItemDisk = saved_disk_;
}

bool ReaderFiles::Place(const std::string &bytes, char *field, std::string *error) {
  // Shared by all instances, so no two files of one process get the same name; the process id
  // keeps separate runs apart.
  static unsigned serial;
  PathBuffer folder;
  DWORD length = GetTempPathA(COUNTOF(folder), folder);
  // A result of 0 is failure, and one at or above the buffer's size means the path did not fit.
  if (length == 0 || length >= COUNTOF(folder)) {
    *error = "no temporary folder";
    return false;
  }
  std::string path = std::string(folder, length) + "qpk-ini-" +
                     std::to_string((unsigned long)GetCurrentProcessId()) + "-" +
                     std::to_string(++serial) + ".ini";
  // The path must fit a field with its terminating NUL, since lstrcpyA below checks no length.
  if (path.size() > PATH_BUFFER_SIZE - 1) {
    *error = "the temporary folder's path is too long for the updater's readers";
    return false;
  }
  if (!WriteWholeFile(path.c_str(), bytes.data(), (DWORD)bytes.size(), 0)) {
    *error = "cannot write a temporary file in " +
             ForTerminal(std::string(folder, length)) + ": " +
             SystemReason(GetLastError());
    return false;
  }
  // Recorded only after a successful write, so the destructor deletes only files that were made.
  files_.push_back(path);
  lstrcpyA(field, path.c_str());
  return true;
}
