/* The updater's INI readers pointed at bytes the tools hold: each text is
 * written to a file of its own in the temporary folder and its path put in
 * the InstallSettings field the readers take it from (ScriptPath,
 * SetupIniPath), so that a tool reads a script or a SETUP.INI through
 * exactly the calls the updater makes.
 *
 * The readers work on process-wide state (InstallSettings,
 * ReportMissingKeys, ListItemDisk); a ReaderFiles saves it when it is made,
 * starts from an empty record with the missing-key report off, and gives
 * everything back, and deletes its files, when it ends. */
#ifndef TOOLS_QPK_READER_FILES_H
#define TOOLS_QPK_READER_FILES_H

#include "settings/install_settings.h"

#include <string>
#include <vector>

class ReaderFiles {
 public:
  ReaderFiles();
  ~ReaderFiles();
  ReaderFiles(const ReaderFiles &) = delete;
  ReaderFiles &operator=(const ReaderFiles &) = delete;

  /* Writes bytes to a new file in the temporary folder and puts its path in
   * field (a PathBuffer of InstallSettings).  False, with *error, when
   * there is no temporary folder, its path leaves the readers no room, or
   * the file cannot be written. */
  bool Place(const std::string &bytes, char *field, std::string *error);

 private:
  InstallSettingsRecord saved_;
  int saved_report_, saved_disk_;
  std::vector<std::string> files_;
};

#endif
