// The end-to-end figure: a whole native update run in the Linux test world
// (WinMain with the archive as its resource, the three wizard presses) that
// writes the archive's members into the installation folder, against cp of
// the same files into the same scratch drive, in the same process.
//
//   update_run_bench --archive UPDATE.QPK --files DIR [--rounds N] [--piece BYTES]
//                    [--processors N]
//
// The archive holds UPDATE.INI, whose [UPDATE] entries name the members,
// and the members, which are also the files in DIR.  Each round times one
// update run in a fresh world and one cp; the fastest of each counts.  Every
// written file is compared with its source: a run that writes wrong bytes
// fails (exit 1).  Beside them, the run's two shares measured apart: the
// members decoded in pieces the way the run decodes them with nothing
// written, and the same bytes written the way the run writes them with
// nothing decoded.  Prints figure lines "key<TAB>value<TAB>unit<TAB>text".
// --piece sets the extractor's piece size (ExtractPieceSize), for choosing
// it.  --processors sets the processors the test world reports (default 2);
// with 1, members are decoded on the calling thread, which shows what the
// decoding worker gains.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/startup.h"
#include "archive/container.h"
#include "archive/decompress.h"
#include "archive/extract.h"
#include "archive/member_pieces.h"
#include "fsutil/replace_file.h"
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_world.h"
#include "tests/support/test_world.h"

namespace fs = std::filesystem;

namespace {

// The processors each fresh world reports (--processors).
DWORD WorldProcessors = 2;

// The installed game the script's [SETUP] section points to: its registry
// record and a SETUP.INI with every key the updater requires.
const char kRegistryKey[] = "Software\\BenchCo\\BenchGame";
const char kSetupIni[] =
    "[SETUP]\r\nCompanyName=BenchCo\r\nGameTitle=Bench\r\nGameDir=BenchGame\r\n"
    "GameExe=GAME.EXE\r\nUninstExe=UNINST.EXE\r\nSetupBmp=A.BMP\r\n"
    "InstallSelects=1\r\nInstallTitle0=Normal\r\nInstallFiles0=GAME.EXE\r\n"
    "Shortcuts=0\r\nGameClass=BenchWnd\r\nDiskCheckFile1=DISK1.ID\r\n";

std::vector<char> ReadHostFile(const fs::path &path) {
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) return {};
  std::vector<char> bytes(size);
  in.read(bytes.data(), (std::streamsize)size);
  if ((uintmax_t)in.gcount() != size) return {};
  return bytes;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Quoted(const std::string &text) { return "'" + text + "'"; }

// One update run in a fresh world; returns its seconds, or a negative
// value (with the reason on stderr) when it failed or wrote wrong bytes.
double TimeUpdateRun(const std::vector<char> &archive,
                     const std::vector<fs::path> &files) {
  TestWorld world;
  SimSetProcessorCount(WorldProcessors);
  std::string game = world.Path("Game");
  if (!MakeDir(game) || !WriteFileBytes(game + "\\SETUP.INI", kSetupIni)) {
    std::fprintf(stderr, "update_run_bench: cannot set up the installation\n");
    return -1;
  }
  SimRegSetString(HKEY_CURRENT_USER, kRegistryKey, "InstPath", game);
  SimRegSetString(HKEY_CURRENT_USER, kRegistryKey, "DataPath", world.Path("Data"));
  SimRegSetDword(HKEY_CURRENT_USER, kRegistryKey, "InstMode", 1);
  SimAddResource(102, "UPDATE", archive.data(), (DWORD)archive.size());
  // Opening page, confirmation, the run, then the completion page's button.
  SimScriptDialog({SimPress(1), SimPress(1), SimPress(1)});

  auto start = std::chrono::steady_clock::now();
  int exit_code = WinMain(SimModuleHandle(), nullptr, (LPSTR) "", 0);
  double seconds = Seconds(start);
  if (exit_code != 1) {
    std::fprintf(stderr, "update_run_bench: the update run ended with %d, not 1\n",
                 exit_code);
    return -1;
  }
  for (const fs::path &file : files) {
    std::string written = world.HostPath(game + "\\" + file.filename().string());
    if (ReadHostFile(written) != ReadHostFile(file)) {
      std::fprintf(stderr, "update_run_bench: %s was not written as packed\n",
                   file.filename().c_str());
      return -1;
    }
  }
  return seconds;
}

// cp of the same files into a fresh folder of a scratch drive like the one
// the update run writes to.
double TimeCopy(const std::vector<fs::path> &files) {
  TestWorld world;
  SimSetProcessorCount(WorldProcessors);
  std::string target = world.HostPath(world.Path("Copy"));
  fs::create_directories(target);
  std::string command = "cp";
  for (const fs::path &file : files) command += " " + Quoted(file.string());
  command += " " + Quoted(target + "/");
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double seconds = Seconds(start);
  return status == 0 ? seconds : -1;
}

// The archive in memory as the run's image, its index loaded; false when
// it does not open.  CloseImage frees the index.
bool OpenImage(const std::vector<char> &archive) {
  ArchiveImage = (const BYTE *)archive.data();
  ArchiveImageSize = (DWORD)archive.size();
  LoadedIndex = OpenArchive();
  return LoadedIndex != nullptr;
}

void CloseImage() {
  GlobalFree(LoadedIndex);
  LoadedIndex = nullptr;
}

// Every member loaded whole (a block of its size, decoded into it) from the
// archive in memory, nothing written: decoding plus the page faults of
// fresh blocks as large as the members.  Returns the seconds, or a negative
// value when a member does not load.
double TimeMemberLoads(const std::vector<char> &archive,
                       const std::vector<fs::path> &files) {
  TestWorld world;
  SimSetProcessorCount(WorldProcessors);
  if (!OpenImage(archive)) return -1;
  double seconds = 0;
  for (const fs::path &file : files) {
    DWORD size = 0;
    auto start = std::chrono::steady_clock::now();
    BYTE *block = LoadMember(file.filename().c_str(), &size);
    seconds += Seconds(start);
    if (!block) return -1;
    GlobalFree(block);
  }
  CloseImage();
  return seconds;
}

// The decoding share of a run: every member decoded in pieces by the
// function ExtractMember decodes with (on its worker thread, through the
// same two-piece block), each piece dropped, nothing written.  Returns the
// seconds, or a negative value when a member does not decode to its size.
double TimePieceDecodes(const std::vector<char> &archive,
                        const std::vector<fs::path> &files) {
  TestWorld world;
  SimSetProcessorCount(WorldProcessors);
  if (!OpenImage(archive)) return -1;
  double seconds = 0;
  for (const fs::path &file : files) {
    DWORD offset = ARCHIVE_HEADER_SIZE, i;
    const ArchiveEntry *entry = nullptr;
    for (i = 0; i < LoadedIndex->header.entry_count; i++) {
      const ArchiveEntry *e = &LoadedIndex->entries[i];
      if (std::string(e->name, strnlen(e->name, ARCHIVE_NAME_FIELD)) ==
          file.filename().string()) {
        entry = e;
        break;
      }
      offset += ARCHIVE_PADDED(e->stored_size);
    }
    if (!entry || !(entry->flags & ARCHIVE_COMPRESSED_FLAG)) return -1;
    auto start = std::chrono::steady_clock::now();
    BYTE *buffer =
        (BYTE *)GlobalAlloc(GMEM_FIXED, MEMBER_PIECES_BUFFER(ExtractPieceSize));
    int refused = 0;
    int decoded = DecodeMemberPieces(
        ArchiveImage + offset, entry->stored_size, entry->size, buffer, ExtractPieceSize,
        [](void *, const BYTE *, DWORD) { return 1; }, nullptr, &refused);
    GlobalFree(buffer);
    seconds += Seconds(start);
    if (!decoded) {
      EndMemberPieces();
      return -1;
    }
  }
  EndMemberPieces();
  CloseImage();
  return seconds;
}

// The writing share of a run: the members' bytes, read beforehand, written
// into a fresh folder of the same kind of scratch drive the way
// ExtractMember writes them (a replacement through a temporary, pieces of
// the extractor's size, the time stamp, the move), nothing decoded.
// Returns the seconds, or a negative value when a write fails.
double TimeReplacementWrites(const std::vector<std::vector<char>> &contents,
                             const std::vector<fs::path> &files) {
  TestWorld world;
  SimSetProcessorCount(WorldProcessors);
  std::string folder = world.Path("Written");
  if (!MakeDir(folder)) return -1;
  FILETIME time = {0x12345678, 0x01D00000};
  auto start = std::chrono::steady_clock::now();
  for (size_t f = 0; f < files.size(); f++) {
    std::string path = folder + "\\" + files[f].filename().string();
    ReplacementFile file;
    if (!BeginReplacement(&file, path.c_str())) return -1;
    const std::vector<char> &bytes = contents[f];
    for (size_t done = 0; done < bytes.size();) {
      DWORD count = (DWORD)std::min<size_t>(bytes.size() - done, ExtractPieceSize);
      if (!WriteReplacement(&file, bytes.data() + done, count)) {
        AbandonReplacement(&file);
        return -1;
      }
      done += count;
    }
    if (!CommitReplacement(&file, &time)) return -1;
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char **argv) {
  std::string archive_path, files_dir;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--archive")
      archive_path = argv[i + 1];
    else if (arg == "--files")
      files_dir = argv[i + 1];
    else if (arg == "--rounds")
      rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (arg == "--processors")
      WorldProcessors = (DWORD)std::max(1, std::atoi(argv[i + 1]));
    else if (arg == "--piece")
      ExtractPieceSize = (DWORD)std::atoi(argv[i + 1]);
  }
  if (archive_path.empty() || files_dir.empty()) {
    std::fprintf(stderr,
                 "usage: update_run_bench --archive UPDATE.QPK --files DIR [--rounds N] "
                 "[--piece BYTES] [--processors N]\n");
    return 2;
  }
  std::vector<char> archive = ReadHostFile(archive_path);
  std::vector<fs::path> files;
  uint64_t bytes = 0;
  for (const fs::directory_entry &entry : fs::directory_iterator(files_dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == "UPDATE.INI") continue;
    files.push_back(entry.path());
    bytes += entry.file_size();
  }
  std::sort(files.begin(), files.end());
  if (archive.empty() || files.empty()) {
    std::fprintf(stderr, "update_run_bench: no archive or no files\n");
    return 2;
  }

  std::vector<std::vector<char>> contents;
  for (const fs::path &file : files) contents.push_back(ReadHostFile(file));

  double best_run = 0, best_copy = 0, best_load = 0, best_decode = 0, best_write = 0;
  for (int round = 0; round < rounds; round++) {
    double run = TimeUpdateRun(archive, files);
    double copy = TimeCopy(files);
    double load = TimeMemberLoads(archive, files);
    double decode = TimePieceDecodes(archive, files);
    double write = TimeReplacementWrites(contents, files);
    if (run < 0 || copy < 0 || load < 0 || decode < 0 || write < 0) return 1;
    best_run = round == 0 ? run : std::min(best_run, run);
    best_copy = round == 0 ? copy : std::min(best_copy, copy);
    best_load = round == 0 ? load : std::min(best_load, load);
    best_decode = round == 0 ? decode : std::min(best_decode, decode);
    best_write = round == 0 ? write : std::min(best_write, write);
  }
  std::printf(
      "update_run_seconds\t%.4f\ts\twhole native update run writing %zu members, %.1f MB "
      "(fastest of %d)\n",
      best_run, files.size(), bytes / 1e6, rounds);
  std::printf(
      "cp_seconds\t%.4f\ts\tcp of the same %zu files to the same kind of scratch drive "
      "(fastest of %d)\n",
      best_copy, files.size(), rounds);
  std::printf(
      "update_run_load_seconds\t%.4f\ts\tthe run's members loaded and decoded in memory, "
      "nothing written (fastest of %d)\n",
      best_load, rounds);
  std::printf(
      "update_run_decode_seconds\t%.4f\ts\tthe run's members decoded in pieces as the "
      "run "
      "decodes them, nothing written (fastest of %d)\n",
      best_decode, rounds);
  std::printf(
      "update_run_write_seconds\t%.4f\ts\tthe same bytes written as the run writes them "
      "(temporary, pieces, time, move), nothing decoded (fastest of %d)\n",
      best_write, rounds);
  std::printf("update_run_bytes\t%llu\tbytes\tbytes the update run writes\n",
              (unsigned long long)bytes);
  return 0;
}
