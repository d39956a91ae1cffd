/* The trees' files through the platform: two files compared in the same
 * two blocks whatever their sizes, so that qpk diff's memory does not grow
 * with them, and a file copied with its time. */
#ifndef TOOLS_QPK_DIFF_FILES_H
#define TOOLS_QPK_DIFF_FILES_H

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

class FileBlocks {
 public:
  /* Bytes read at a time from each file: the two blocks stay in a core's
   * second-level cache between the read and the comparison (two trees of
   * 1.3 GB in the page cache were compared in 0.67 s with 256 KiB, 0.78 s
   * with 1 MiB; 128 KiB gained nothing more). */
  static constexpr DWORD BlockSize = 1u << 18;

  FileBlocks();

  /* Whether two files (platform paths) hold the same bytes, read until the
   * first difference or the end; *read counts the bytes read from both.
   * Their last-write times go to *a_time and *b_time.  Failed: *failed
   * names the file and *error the platform's code. */
  enum class Outcome { Same, Different, Failed };
  Outcome Compare(const std::string &a, const std::string &b, uint64_t *read,
                  FILETIME *a_time, FILETIME *b_time, std::string *failed, DWORD *error);

 private:
  std::vector<char> a_, b_;
};

/* Copies the file from (a platform path) to a new file to, stamped with
 * time as its last-write time; *copied counts the bytes the copy holds.
 * False, with the file that failed in *failed and the platform's code in
 * *error; the new file may then be left, for the caller to remove. */
bool CopyStamped(const std::string &from, const std::string &to, const FILETIME &time,
                 uint64_t *copied, std::string *failed, DWORD *error);

/* A file's last-write time (platform path); false with the platform's code
 * in *error. */
bool ReadLastWriteTime(const std::string &path, FILETIME *time, DWORD *error);

#endif
