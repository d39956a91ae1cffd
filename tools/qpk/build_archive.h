/* The archive qpk build packs from an update folder, through the same
 * writer as qpk pack. */
#ifndef TOOLS_QPK_BUILD_ARCHIVE_H
#define TOOLS_QPK_BUILD_ARCHIVE_H

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

struct BuildMember {
  std::string name; /* member name, code page 932 */
  std::string path; /* platform path of the file */
  FILETIME time;    /* the time the member carries */
};

/* Writes the archive of members to path (a platform path), replacing it
 * whole or leaving it as it was.  False with *error naming what failed. */
bool PackBuildArchive(const std::string &path, const std::vector<BuildMember> &members,
                      int level, uint64_t *input_bytes, std::string *error);

#endif
