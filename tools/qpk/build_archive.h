/* The archive qpk build packs from an update folder, through the same
 * writer as qpk pack: member by member from the files, in bounded memory,
 * on every core, complete or not at all. */
#ifndef TOOLS_QPK_BUILD_ARCHIVE_H
#define TOOLS_QPK_BUILD_ARCHIVE_H

#include "archive/writer.h"

#include <cstdint>
#include <string>
#include <vector>

/* Writes the archive of members to path (a platform path), replacing it
 * whole or leaving it as it was; progress is shown on a terminal unless
 * quiet.  False with *error naming what failed. */
bool PackBuildArchive(const std::string &path,
                      const std::vector<ArchiveMemberFile> &members, int level,
                      unsigned threads, bool quiet, uint64_t *input_bytes,
                      std::string *error);

#endif
