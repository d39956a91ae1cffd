/* Writing an archive from member files as qpk pack and qpk build do:
 * member by member from the files, in bounded memory, on every core,
 * complete or not at all, with progress on a terminal. */
#ifndef TOOLS_QPK_BUILD_ARCHIVE_H
#define TOOLS_QPK_BUILD_ARCHIVE_H

#include "archive/writer.h"

#include <cstdint>
#include <string>
#include <vector>

/* WriteArchiveFile with a progress line headed subject while stderr is a
 * terminal (unless quiet); the line is gone when it returns. */
bool WriteArchiveWithProgress(const std::string &path,
                              const std::vector<ArchiveMemberFile> &members, int level,
                              unsigned threads, bool quiet, const std::string &subject,
                              ArchiveWriteResult *result);

/* qpk build's archive: writes the archive of members to path (a platform
 * path), replacing it
 * whole or leaving it as it was; progress is shown on a terminal unless
 * quiet.  False with *error naming what failed. */
bool PackBuildArchive(const std::string &path,
                      const std::vector<ArchiveMemberFile> &members, int level,
                      unsigned threads, bool quiet, uint64_t *input_bytes,
                      std::string *error);

#endif
