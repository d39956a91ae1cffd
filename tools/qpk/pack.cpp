/* qpk pack: members in the order given, named by their files' base names
 * in upper case, stamped with the files' last-write times, written by the
 * archive writer: in bounded memory, on every core, complete or not at
 * all.  Progress goes to stderr only when stderr is a terminal. */
#include "archive/writer.h"
#include "archive/encode.h"
#include "tools/qpk/build_archive.h"
#include "tools/qpk/qpk.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

namespace {

// Filled in by the parser, then read by QpkPack when the pack callback runs; level stays at best
// unless -0 or -1 is given.
struct PackOptions {
  int level = EncodeLevelBest;
  unsigned threads = 0;  // 0: one per core
  bool quiet = false;
  std::string output;
  std::vector<std::string> files;
};

int QpkPack(const PackOptions &options) {
  const std::string &output = options.output;
  const std::vector<std::string> &files = options.files;
  // Set first, so that any error line about the archive names it.
  SetCurrentArchive(output);

  std::vector<ArchiveMemberFile> members;
  for (const std::string &f : files) {
    // Only a folder is refused here; a path that does not exist passes this test and is left to
    // the writer, which names the member that failed.
    DWORD attributes = GetFileAttributesA(ToolPath(f).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      QpkError(f,
               "is a folder: name the files to pack, or make an updater from the "
               "update folder with qpk build");
      return QpkFailed;
    }
    // members lines up one to one with files, which lets a failure below name the file as the user
    // typed it.
    members.push_back({UpperCaseMemberName(FromTerminal(BaseName(f))), ToolPath(f), {}});
  }

  ArchiveWriteResult result;
  if (!WriteArchiveWithProgress(ToolPath(output), members, options.level, options.threads,
                                options.quiet, output, &result)) {
    std::string reason = ForTerminal(result.error);
    if (result.system_error) reason += ": " + SystemReason(result.system_error);
    // A negative failed_member means the fault is not any one member's, so the archive is named
    // instead.
    QpkError(result.failed_member >= 0 ? files[result.failed_member] : output, reason);
    return QpkFailed;
  }
  if (!options.quiet)
    fprintf(stderr, "qpk: %s: %zu members, %llu bytes in, %llu bytes written\n",
            output.c_str(), members.size(), (unsigned long long)result.input_bytes,
            (unsigned long long)result.archive_bytes);
  return QpkOk;
}

}  // namespace

void AddPackCommand(CLI::App &qpk) {
  // Shared so the options outlive this function: the parser writes into their fields and the
  // callback reads them after parsing.
  auto options = std::make_shared<PackOptions>();
  CLI::App *pack = qpk.add_subcommand("pack", "build an update archive from files");
  pack->footer(
      "Build an update archive from the files, in the order given. Each member is\n"
      "named by its file's base name in upper case (at most 14 bytes) and stamped\n"
      "with the file's last-write time. The archive is the same for any number of\n"
      "threads; memory stays at a few MB per thread whatever the files' sizes.\n"
      "Progress is shown while stderr is a terminal.");
  AddLevelFlags(pack, &options->level);
  pack->add_option("-o,--output", options->output, "the archive to write")
      ->required()
      ->type_name("ARCHIVE");
  AddThreadsOption(pack, &options->threads);
  pack->add_flag("-q,--quiet", options->quiet, "no progress and no summary line");
  pack->add_option("FILE", options->files, "the files to pack")
      ->type_name("")
      ->required();
  // The callback returns nothing, so the status goes through SetVerbStatus and QpkMain returns it
  // once parsing ends.
  pack->callback([options] { SetVerbStatus(QpkPack(*options)); });
}
