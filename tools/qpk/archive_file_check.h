/* An archive file given to qpk build, opened and checked the way the
 * updater will read it before anything is written: the header and index
 * (OpenArchive, from the file), then every member decoded, one at a time,
 * so a damaged archive is refused here and not by a player's updater. */
#ifndef TOOLS_QPK_ARCHIVE_FILE_CHECK_H
#define TOOLS_QPK_ARCHIVE_FILE_CHECK_H

#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ArchiveFileMember {
  std::string name; /* code page 932 */
  uint32_t size = 0;
  uint32_t stored = 0;
  FILETIME time = {};
};

/* Checks the archive at host_path; fills its members in archive order and
 * the bytes of its UPDATE.INI.  False, with *error, for a damaged archive
 * or one without a script.  progress, when given, hears the stored bytes
 * read so far and the archive's size after each member. */
bool CheckArchiveFile(const std::string &host_path,
                      std::vector<ArchiveFileMember> *members, std::string *script,
                      std::string *error,
                      const std::function<void(uint64_t, uint64_t)> &progress = {});

#endif
