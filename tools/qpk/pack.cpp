/* qpk pack: members in the order given, named by their files' base names
 * in upper case, stamped with the files' last-write times.  The archive
 * file is written in one replacing step, so it appears complete or not at
 * all. */
#include "archive/writer.h"
#include "archive/encode.h"
#include "fsutil/fsutil.h"
#include "tools/qpk/qpk.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

namespace {

/* ASCII letters upper-cased; the second byte of a double-byte character
 * is left alone, since it can have the value of a lower-case letter. */
std::string UpperMemberName(const std::string &name) {
  std::string out = name;
  for (size_t i = 0; i < out.size(); i++) {
    unsigned char c = (unsigned char)out[i];
    if (IsDBCSLeadByte(c) && i + 1 < out.size()) {
      i++;
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = (char)(c - 'a' + 'A');
  }
  return out;
}

bool ReadInput(const std::string &host_path, ArchiveMemberInput *member) {
  std::string path = ToolPath(host_path);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) {
    QpkSystemError(host_path, "cannot open the file");
    return false;
  }
  bool ok = GetFileTime(file, 0, 0, &member->time) != 0;
  CloseHandle(file);
  if (!ok) {
    QpkSystemError(host_path, "cannot read the file's time");
    return false;
  }
  DWORD size = 0;
  BYTE *block = ReadWholeFile(path.c_str(), &size);
  if (!block) {
    QpkSystemError(host_path, "cannot read the file");
    return false;
  }
  member->data.assign(block, block + size);
  GlobalFree(block);
  return true;
}

struct PackOptions {
  int level = EncodeLevelBest;
  std::string output;
  std::vector<std::string> files;
};

int QpkPack(const PackOptions &options) {
  const std::string &output = options.output;
  const std::vector<std::string> &files = options.files;
  SetCurrentArchive(output);

  std::vector<ArchiveMemberInput> members;
  for (const std::string &f : files) {
    DWORD attributes = GetFileAttributesA(ToolPath(f).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      QpkError(f,
               "is a folder: name the files to pack, or make an updater from the "
               "update folder with qpk build");
      return QpkFailed;
    }
    ArchiveMemberInput m;
    m.name = UpperMemberName(FromTerminal(BaseName(f)));
    std::string problem = MemberNameProblem(m.name);
    if (!problem.empty()) {
      QpkError(f, problem);
      return QpkFailed;
    }
    for (const ArchiveMemberInput &other : members) {
      if (other.name == m.name) {
        QpkError(f, "duplicate member name " + ForTerminal(m.name));
        return QpkFailed;
      }
    }
    if (!ReadInput(f, &m)) return QpkFailed;
    members.push_back(std::move(m));
  }

  std::vector<uint8_t> archive;
  std::string error;
  ArchiveBuildStats stats;
  if (!BuildArchive(members, options.level, &archive, &error, &stats)) {
    QpkError(output, ForTerminal(error));
    return QpkFailed;
  }
  std::string out_path = ToolPath(output);
  if (!WriteWholeFile(out_path.c_str(), archive.data(), (DWORD)archive.size(), 0)) {
    QpkSystemError(output, "cannot write the archive");
    return QpkFailed;
  }
  fprintf(stderr, "qpk: %s: %zu members, %llu bytes in, %zu bytes written\n",
          output.c_str(), members.size(), (unsigned long long)stats.input_bytes,
          archive.size());
  return QpkOk;
}

}  // namespace

void AddPackCommand(CLI::App &qpk) {
  auto options = std::make_shared<PackOptions>();
  CLI::App *pack = qpk.add_subcommand("pack", "build an update archive from files");
  pack->footer(
      "Build an update archive from the files, in the order given. Each member is\n"
      "named by its file's base name in upper case (at most 14 bytes) and stamped\n"
      "with the file's last-write time.");
  AddLevelFlags(pack, &options->level);
  pack->add_option("-o,--output", options->output, "the archive to write")
      ->required()
      ->type_name("ARCHIVE");
  pack->add_option("FILE", options->files, "the files to pack")
      ->type_name("")
      ->required();
  pack->callback([options] { SetVerbStatus(QpkPack(*options)); });
}
