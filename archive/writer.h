/* Writing archives (tools and tests only; the updater never links this).
 *
 * The layout is the one the updater's archives have: members from offset
 * 16 without gaps, each padded with zeros to a multiple of 16, entry flags
 * 1 for a plain and 2 for a compressed member, the index as one compressed
 * stream at the end (header flags 1).  Level 0 stores every member plain,
 * 1 is the fast encoder, 9 the best; a member whose stream would not be
 * smaller than its data is stored plain.
 *
 * WriteArchiveFile reads each member from its file block by block and
 * writes the archive to a temporary file beside the output as it goes, so
 * its memory does not grow with the members' sizes (a few MiB per thread);
 * the finished file is then moved over the output in one step, so the
 * archive appears complete or not at all, and a failure leaves no
 * temporary file.  The temporary is fsutil's replacement's
 * (replace_file.h, ~QPK????.~), so one that a killed run left is deleted
 * by the next write into that folder.  BuildArchive is the same writer over memory, for
 * the tests: the same members give the same bytes from both.
 *
 *   std::vector<ArchiveMemberFile> members;
 *   members.push_back({UpperCaseMemberName("readme.txt"), path, {}});
 *   ArchiveWriteOptions options;  // level 9, one thread per core
 *   options.progress = [](const ArchiveProgress &p) { ... };
 *   ArchiveWriteResult result;
 *   if (!WriteArchiveFile(output, members, options, &result))
 *     ... result.error about members[result.failed_member] (or the archive
 *     when -1), with result.system_error's reason when it is not 0 */
#ifndef ARCHIVE_WRITER_H
#define ARCHIVE_WRITER_H

#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/* One member of an archive file, in archive order. */
struct ArchiveMemberFile {
  std::string name;             /* as stored: Shift-JIS, at most 14 bytes */
  std::string path;             /* the file to read, as the platform calls take it */
  std::optional<FILETIME> time; /* none: the file's last-write time */
};

/* Where the writer is; reported on the calling thread after every block. */
struct ArchiveProgress {
  size_t member;  /* index of the member being written */
  uint64_t done;  /* input bytes of all members dealt with so far */
  uint64_t total; /* input bytes of all members */
};

struct ArchiveWriteOptions {
  int level = 9;        /* 0 to 9, as above */
  unsigned threads = 0; /* threads parsing blocks; 0: one per core */
  std::function<void(const ArchiveProgress &)> progress; /* may be empty */
};

struct ArchiveWriteResult {
  uint64_t input_bytes = 0;   /* the members' sizes, summed */
  uint64_t stored_bytes = 0;  /* the members' stored bytes, summed */
  uint64_t archive_bytes = 0; /* size of the archive written */
  /* On failure: the member at fault (its name or its file), or -1 when
   * the archive itself failed; why, in a few words; and the platform's
   * error code when a platform call failed (else 0). */
  int failed_member = -1;
  std::string error;
  DWORD system_error = 0;
};

/* Writes the archive of members to output (a platform path).  Every name
 * is checked and every file opened before anything is written.  Returns
 * true on success; on failure the output is left as it was. */
bool WriteArchiveFile(const std::string &output,
                      const std::vector<ArchiveMemberFile> &members,
                      const ArchiveWriteOptions &options, ArchiveWriteResult *result);

/* The thread count that options.threads asks for: 0 is one per core; the
 * count is capped so that memory stays bounded. */
unsigned ArchiveWriterThreads(unsigned requested);

/* A member held in memory, for BuildArchive. */
struct ArchiveMemberInput {
  std::string name;          /* member name, Shift-JIS, at most 14 bytes */
  std::vector<uint8_t> data; /* the file's contents */
  FILETIME time;             /* its last-write time */
};
struct ArchiveBuildStats {
  uint64_t input_bytes = 0;
  uint64_t stored_bytes = 0;
};
/* The archive of members, in memory, on one thread. */
bool BuildArchive(const std::vector<ArchiveMemberInput> &members, int level,
                  std::vector<uint8_t> *archive, std::string *error,
                  ArchiveBuildStats *stats = nullptr);

/* Checks a member name the way the writer refuses it: empty, longer than 14
 * bytes, or holding a NUL.  Returns the reason or "" when acceptable. */
std::string MemberNameProblem(const std::string &name);

/* The member name for a file's name (Shift-JIS): ASCII letters in upper
 * case; the second byte of a double-byte character is left alone, since it
 * can have the value of a lower-case letter. */
std::string UpperCaseMemberName(const std::string &file_name);

#endif
