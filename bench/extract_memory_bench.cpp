// Memory of extracting one large member the way the updater does: the
// archive mapped read-only (as the updater's resource is mapped into its
// image), ExtractMember in the Linux test world writing into a scratch
// drive.  Private memory, the figure that must not grow with the member,
// is the process's resident memory that is not backed by a file: it is
// sampled every millisecond while the extraction runs (/proc/self/statm:
// resident minus shared pages), so the mapped archive's pages do not count
// and the piece buffer does.
//
//   extract_memory_bench --archive A.QPK --member NAME --expect FILE [--piece BYTES]
//
// --piece sets the extractor's piece size (ExtractPieceSize), for choosing it.
// The written file must equal FILE (exit 1 otherwise).  Prints figure lines
// "key<TAB>value<TAB>unit<TAB>text".
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/container.h"
#include "archive/extract.h"
#include "tests/support/test_world.h"

namespace {

// Resident pages not backed by a file, in bytes.
long PrivateResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0, shared = 0;
  statm >> size >> resident >> shared;
  return (resident - shared) * sysconf(_SC_PAGESIZE);
}

bool SameFiles(const std::string &a, const std::string &b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> bx(1 << 20), by(1 << 20);
  while (x && y) {
    x.read(bx.data(), (std::streamsize)bx.size());
    y.read(by.data(), (std::streamsize)by.size());
    if (x.gcount() != y.gcount() || memcmp(bx.data(), by.data(), (size_t)x.gcount()) != 0)
      return false;
  }
  return x.eof() && y.eof();
}

}  // namespace

int main(int argc, char **argv) {
  std::string archive_path, member, expect;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--archive")
      archive_path = argv[i + 1];
    else if (arg == "--member")
      member = argv[i + 1];
    else if (arg == "--expect")
      expect = argv[i + 1];
    else if (arg == "--piece")
      ExtractPieceSize = (DWORD)std::stoul(argv[i + 1]);
  }
  if (archive_path.empty() || member.empty() || expect.empty()) {
    std::fprintf(
        stderr,
        "usage: extract_memory_bench --archive A.QPK --member NAME --expect FILE\n");
    return 2;
  }
  int fd = open(archive_path.c_str(), O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(archive_path.c_str());
    return 2;
  }
  void *image = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (image == MAP_FAILED) {
    std::perror("mmap");
    return 2;
  }

  TestWorld world;
  ArchiveImage = (const BYTE *)image;
  ArchiveImageSize = (DWORD)st.st_size;
  LoadedIndex = OpenArchive();
  if (!LoadedIndex) {
    std::fprintf(stderr, "extract_memory_bench: %s: %s\n", archive_path.c_str(),
                 ArchiveError);
    return 1;
  }

  std::atomic<bool> running{true};
  long before = PrivateResidentBytes();
  long peak = before;
  std::thread sampler([&] {
    while (running) {
      long now = PrivateResidentBytes();
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::string out = world.Path("OUT.BIN");
  auto start = std::chrono::steady_clock::now();
  int written = ExtractMember(out.c_str(), member.c_str(), 0);
  EndMemberExtraction();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  running = false;
  sampler.join();
  if (!written || !SameFiles(world.HostPath(out), expect)) {
    std::fprintf(stderr, "extract_memory_bench: %s was not extracted as packed (%s)\n",
                 member.c_str(), ExtractError);
    return 1;
  }
  struct stat member_st;
  stat(expect.c_str(), &member_st);
  std::printf(
      "extract_large_private_peak\t%ld\tbytes\tpeak private (not file-backed) resident "
      "memory extracting the large member, the archive mapped\n",
      peak);
  std::printf(
      "extract_large_private_growth\t%ld\tbytes\tof which the extraction added (peak "
      "minus "
      "before it)\n",
      peak - before);
  std::printf("extract_large_member_size\t%lld\tbytes\tsize of the large member\n",
              (long long)member_st.st_size);
  std::printf("extract_large_archive_size\t%lld\tbytes\tsize of its archive\n",
              (long long)st.st_size);
  std::printf("extract_large_seconds\t%.4f\ts\tthe extraction's wall time\n", seconds);
  GlobalFree(LoadedIndex);
  LoadedIndex = nullptr;
  munmap(image, (size_t)st.st_size);
  return 0;
}
