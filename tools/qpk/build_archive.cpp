/*
 * Packs member files into an archive for qpk build while showing a terminal progress line, and
 * turns a failed write into one message. WriteArchiveWithProgress passes level, threads and an
 * optional progress callback to WriteArchiveFile and clears the line once the write returns.
 * PackBuildArchive calls it under the subject "packing".
 */
#include "tools/qpk/build_archive.h"

#include "tools/qpk/progress_line.h"
#include "tools/qpk/qpk.h"

bool WriteArchiveWithProgress(const std::string &path,
                              const std::vector<ArchiveMemberFile> &members, int level,
                              unsigned threads, bool quiet, const std::string &subject,
                              ArchiveWriteResult *result) {
  ArchiveWriteOptions options;
  options.level = level;
  options.threads = threads;
  ProgressLine line(!quiet);
  // The callback is installed only when the line is enabled, so a disabled line gets no progress
  // calls.
  if (line.Enabled())
    options.progress = [&](const ArchiveProgress &p) {
      line.Show(subject, PackingText(p, members.size()));
    };
  bool ok = WriteArchiveFile(path, members, options, result);
  line.Clear();
  return ok;
}

bool PackBuildArchive(const std::string &path,
                      const std::vector<ArchiveMemberFile> &members, int level,
                      unsigned threads, bool quiet, uint64_t *input_bytes,
                      std::string *error) {
  ArchiveWriteResult result;
  if (!WriteArchiveWithProgress(path, members, level, threads, quiet, "packing",
                                &result)) {
    *error = ForTerminal(result.error);
    // A negative failed_member ties the failure to no member, so no name is prefixed; otherwise
    // the message reads "NAME: error", and ": reason" is added when a system error was recorded.
    if (result.failed_member >= 0)
      *error = ForTerminal(members[result.failed_member].name) + ": " + *error;
    if (result.system_error) *error += ": " + SystemReason(result.system_error);
    return false;
  }
  *input_bytes = result.input_bytes;
  return true;
}
