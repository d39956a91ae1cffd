/*
 * Lets the tool run the updater's code without disturbing the process-wide state it reads.
 * Constructing a UpdaterStateScope saves the install settings, flags, caption and message owner,
 * then resets them to the updater's start values. The destructor deletes every temporary file
 * Place wrote and then restores the saved values. Place writes given bytes to a temporary .ini
 * file and copies its path into a field that the updater's readers take.
 */
#include "tools/qpk/updater_state.h"

#include "app/error_box.h"
#include "settings/ini_access.h"
#include "tools/qpk/qpk.h"

#include <cstring>

struct UpdaterStateScope::Saved {
  InstallSettingsRecord settings;
  int report_missing_keys;
  int list_item_disk;
  char caption[sizeof UpdaterCaption];
  HWND owner;
};

UpdaterStateScope::UpdaterStateScope() : saved_(new Saved) {
  saved_->settings = InstallSettings;
  saved_->report_missing_keys = ReportMissingKeys;
  saved_->list_item_disk = ListItemDisk;
  memcpy(saved_->caption, UpdaterCaption, sizeof UpdaterCaption);
  saved_->owner = MessageOwner;
  memset(&InstallSettings, 0, sizeof InstallSettings);
  ReportMissingKeys = 1;
  ListItemDisk = 0;
  lstrcpyA(UpdaterCaption, "UPDATE");
  MessageOwner = 0;
}

UpdaterStateScope::~UpdaterStateScope() {
  // The files go first, while the scope's own state is still in force.
  for (const std::string &path : files_) DeleteFileA(path.c_str());
  InstallSettings = saved_->settings;
  ReportMissingKeys = saved_->report_missing_keys;
  ListItemDisk = saved_->list_item_disk;
  memcpy(UpdaterCaption, saved_->caption, sizeof UpdaterCaption);
  MessageOwner = saved_->owner;
}

bool UpdaterStateScope::Place(const std::string &bytes, char *field, std::string *error) {
  // The serial is shared by every scope in the process, so two Place calls never share a name, for
  // example "qpk-1234-1.ini" then "qpk-1234-2.ini".
  static unsigned serial;
  PathBuffer folder;
  DWORD length = GetTempPathA(COUNTOF(folder), folder);
  if (length == 0 || length >= COUNTOF(folder)) {
    *error = "no temporary folder";
    return false;
  }
  std::string path = std::string(folder, length) + "qpk-" +
                     std::to_string((unsigned long)GetCurrentProcessId()) + "-" +
                     std::to_string(++serial) + ".ini";
  // One character is left over for the terminating null that lstrcpyA writes into field.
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
  // The path is recorded before it is copied out, so the destructor deletes every file that was
  // written.
  files_.push_back(path);
  lstrcpyA(field, path.c_str());
  return true;
}
