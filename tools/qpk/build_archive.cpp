#include "tools/qpk/build_archive.h"

#include "archive/writer.h"
#include "fsutil/fsutil.h"
#include "tools/qpk/qpk.h"

bool PackBuildArchive(const std::string &path, const std::vector<BuildMember> &members,
                      int level, uint64_t *input_bytes, std::string *error) {
  std::vector<ArchiveMemberInput> inputs;
  for (const BuildMember &m : members) {
    DWORD size = 0;
    BYTE *block = ReadWholeFile(m.path.c_str(), &size);
    if (!block) {
      *error =
          ForTerminal(m.name) + ": cannot read the file: " + SystemReason(GetLastError());
      return false;
    }
    ArchiveMemberInput input;
    input.name = m.name;
    input.data.assign(block, block + size);
    input.time = m.time;
    GlobalFree(block);
    inputs.push_back(std::move(input));
  }
  std::vector<uint8_t> archive;
  ArchiveBuildStats stats;
  if (!BuildArchive(inputs, level, &archive, error, &stats)) return false;
  inputs.clear();
  if (!WriteWholeFile(path.c_str(), archive.data(), (DWORD)archive.size(), 0)) {
    *error = "cannot write the archive: " + SystemReason(GetLastError());
    return false;
  }
  *input_bytes = stats.input_bytes;
  return true;
}
