/* The updater's process-wide records that its readers and decisions work
 * on: InstallSettings, the readers' switches (ReportMissingKeys,
 * ListItemDisk), the caption and the owner of its boxes.  A tool that runs
 * the updater's code puts them at their program-start values for a scope
 * and gives the caller's back at its end, whatever way it leaves; the
 * files the readers read (the script, SETUP.INI) are placed as temporary
 * copies that live as long as the scope.  (The archive's records have
 * their own scope, archive_state.h.) */
#ifndef TOOLS_QPK_UPDATER_STATE_H
#define TOOLS_QPK_UPDATER_STATE_H

#include "platform/platform.h"
#include "settings/install_settings.h"

#include <memory>
#include <string>
#include <vector>

class UpdaterStateScope {
 public:
  UpdaterStateScope();
  ~UpdaterStateScope();
  UpdaterStateScope(const UpdaterStateScope &) = delete;
  UpdaterStateScope &operator=(const UpdaterStateScope &) = delete;

  /* Writes bytes to a new file in the temporary folder, deleted at the
   * scope's end, and puts its path in field (a PathBuffer such as
   * InstallSettings.ScriptPath).  False, with *error, when it cannot. */
  bool Place(const std::string &bytes, char *field, std::string *error);

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
  std::vector<std::string> files_;
};

#endif
