/* What qpk build puts into an updater, worked out and checked before
 * anything is written, by the rules of qpk check: the script, the files
 * the script names (from an update folder) or the archive as it is, and
 * the parsed entries the summary lists. */
#ifndef TOOLS_QPK_BUILD_PLAN_H
#define TOOLS_QPK_BUILD_PLAN_H

#include "tools/qpk/check.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/* One file that goes into the archive, in archive order. */
struct PlannedFile {
  std::string member; /* member name, code page 932 */
  std::string host;   /* the file to read, and whose time the member takes */
  /* Bytes to pack instead of the file's: a UTF-8 script converted to
   * Shift-JIS. */
  std::optional<std::string> bytes;
};

struct BuildPlan {
  CheckInput input;
  CheckResult check;
  /* From a folder: UPDATE.INI, then every file an entry names, in script
   * order, each once.  Empty for an archive, which is taken as it is. */
  std::vector<PlannedFile> files;
};

/* Both plans check with what plan->input already holds besides the update
 * (--setup, --install and the rest: AddCheckOptions).
 *
 * An update folder: UPDATE.INI and the files its entries name, each at the
 * entry's path inside the folder.  Prints every finding on stderr as
 * "INPUT: KEY: error|warning: message".  False, with *error, when the
 * folder cannot be read or checked at all. */
bool PlanFromFolder(const std::string &host_folder, BuildPlan *plan, std::string *error);

/* A checked archive's script and members (name and size, in order). */
struct ArchiveFileMember;
bool PlanFromArchive(const std::string &host_path, const std::string &script,
                     const std::vector<ArchiveFileMember> &members, BuildPlan *plan,
                     std::string *error);

#endif
