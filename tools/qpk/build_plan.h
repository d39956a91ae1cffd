/* What qpk build puts into an updater, worked out and checked before
 * anything is written: the script, the files the script names (from an
 * update folder) or the archive as it is, and the parsed entries the
 * summary lists. */
#ifndef TOOLS_QPK_BUILD_PLAN_H
#define TOOLS_QPK_BUILD_PLAN_H

#include "settings/update_script.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/* One file that goes into the archive, in archive order. */
struct PlannedFile {
  std::string member; /* member name, code page 932 */
  std::string host;   /* the file to read */
  uint64_t size = 0;
};

struct PlannedUpdate {
  std::string key;       /* "UpdateFile03" */
  int install_mode = -1; /* 0 to 9, or -1: every mode */
  UpdateKind kind = KindReplace;
  std::string name;             /* destination below the root and DataFolder */
  std::string member;           /* the archive member */
  std::optional<uint64_t> size; /* none: not carried */
};

struct PlannedCopy {
  std::string key;
  int install_mode = -1;
  int disk = 0; /* 0: the drive the last search found */
  std::string path;
};

struct BuildPlan {
  std::string script;             /* UPDATE.INI's bytes */
  std::vector<PlannedFile> files; /* from a folder: UPDATE.INI first */
  std::vector<PlannedUpdate> updates;
  std::vector<PlannedCopy> copies;
  std::optional<uint32_t> required_disk_space;
  uint64_t install_bytes = 0; /* the most any one install mode writes there */
  int errors = 0, warnings = 0;
};

/* An update folder: UPDATE.INI and the files its entries name, each at the
 * entry's path inside the folder.  Prints every finding on stderr as
 * "PATH: KEY: error|warning: message".  False, with *error, when the
 * folder cannot be read at all; findings are counted in the plan. */
bool PlanFromFolder(const std::string &host_folder, BuildPlan *plan, std::string *error);

/* A checked archive's script and members (name and size, in order). */
struct ArchiveFileMember;
bool PlanFromArchive(const std::string &host_path, const std::string &script,
                     const std::vector<ArchiveFileMember> &members, BuildPlan *plan,
                     std::string *error);

#endif
