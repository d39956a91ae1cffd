/*
 * Builds scratch worlds and the file helpers the tests use, all written against the Win32 calls so
 * one body serves both builds. Each helper opens a handle, acts, closes it and reports success as
 * a bool, an optional or an all-zero time. The world constructor and destructor differ by
 * platform. On Windows a uniquely named folder under the temp path is made and later removed
 * recursively. On Linux the simulator is reset, a mkdtemp host folder is mapped as C:, and every
 * host folder in cleanup_ (MapDrive adds more) is made writable and deleted.
 */
#include "tests/support/test_world.h"

#include <algorithm>

#ifdef _WIN32
#include <stdio.h>
#else
#include <stdlib.h>

#include <filesystem>

#include "platform/sim/sim_control.h"
#endif

/* ---- Helpers over the platform calls -------------------------------------- */

bool WriteFileBytes(const std::string &path, const std::string &bytes) {
  // Share mode 0 and CREATE_ALWAYS truncate any existing file and keep other openers out while it
  // is written.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty content skips WriteFile altogether, and a short write counts as failure.
  bool ok = bytes.empty() ||
            (WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL) &&
             written == bytes.size());
  // CloseHandle comes first in the expression, so the handle is closed even when the write failed.
  return CloseHandle(file) && ok;
}

std::optional<std::string> ReadFileBytes(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  // The loop ends on end of file (got is 0) or on a failed ReadFile, and ok keeps the last result.
  // A read error therefore drops every byte read so far.
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, NULL)) && got > 0)
    bytes.append(buffer, got);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

bool FileTimesOf(const std::string &path, FILETIME times[3]) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  // GetFileTime fills creation, last-access and last-write time, in that order.
  bool ok = GetFileTime(file, &times[0], &times[1], &times[2]);
  CloseHandle(file);
  return ok;
}

FILETIME FileTimeOf(const std::string &path) {
  FILETIME times[3] = {};
  // An unopenable file gives an all-zero time rather than an error.
  if (!FileTimesOf(path, times)) return FILETIME{0, 0};
  return times[2];
}

bool SetFileTimeOf(const std::string &path, const FILETIME &time) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  // One value goes to creation, last-access and last-write time alike.
  bool ok = SetFileTime(file, &time, &time, &time);
  return CloseHandle(file) && ok;
}

bool MakeReadOnly(const std::string &path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is cleared before READONLY is added.
  attributes &= ~(DWORD)FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

bool MakeDir(const std::string &path) { return CreateDirectoryA(path.c_str(), NULL); }

bool Exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDir(const std::string &path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The low 32 bits go to dwLowDateTime and the high bits to dwHighDateTime; for example, ticks
// 0x100000002 give low 2 and high 1.
FILETIME MakeFileTime(ULONGLONG ticks) {
  return FILETIME{(DWORD)ticks, (DWORD)(ticks >> 32)};
}

ULONGLONG Ticks(const FILETIME &time) {
  return ((ULONGLONG)time.dwHighDateTime << 32) | time.dwLowDateTime;
}

// An empty rel still gets the separator, giving Root() + "\".
std::string TestWorld::Path(const std::string &rel) const { return root_ + "\\" + rel; }

/* ---- Platform parts --------------------------------------------------------- */

#ifdef _WIN32

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Detection rests only on whether ntdll exports wine_get_version.
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != NULL;
}

std::vector<std::string> ListDir(const std::string &folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  // If the folder cannot be searched, the result is an empty list.
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Names are sorted so tests can compare against fixed lists whatever order the search returns.
  std::sort(names.begin(), names.end());
  return names;
}

static void RemoveTree(const std::string &path) {
  for (const std::string &name : ListDir(path)) {
    std::string child = path + "\\" + name;
    // The read-only attribute is cleared first so DeleteFileA and RemoveDirectoryA are not
    // refused; their failures are ignored.
    SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (IsDir(child))
      RemoveTree(child);
    else
      DeleteFileA(child.c_str());
  }
  RemoveDirectoryA(path.c_str());
}

TestWorld::TestWorld() {
  // The counter is shared by every world in the process, so two worlds made in the same tick still
  // get different names.
  static unsigned serial;
  char temp[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, temp);
  // A length of 0 is a failure, and MAX_PATH or more means the buffer was too small. Either way
  // root_ stays empty.
  if (length == 0 || length >= MAX_PATH) return;
  std::string base(temp, length);
  if (!base.empty() && base.back() == '\\') base.pop_back();
  // At most 100 names are tried, each built from the process id, the counter and the tick count.
  // The loop stops at the first folder CreateDirectoryA makes.
  for (int attempt = 0; attempt < 100 && root_.empty(); attempt++) {
    char name[64];
    snprintf(name, sizeof name, "\\uw%lu-%u-%lu", GetCurrentProcessId(), ++serial,
             (unsigned long)GetTickCount());
    if (CreateDirectoryA((base + name).c_str(), NULL)) root_ = base + name;
  }
  // Only a folder that was actually created is queued for removal.
  if (!root_.empty()) cleanup_.push_back(root_);
}

TestWorld::~TestWorld() {
  for (const std::string &path : cleanup_) RemoveTree(path);
}

#else

bool UnderWine() { return false; }

std::vector<std::string> ListDir(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::string host = SimHostPath(folder.c_str());
  // An empty host path gives an empty list.
  if (host.empty()) return names;
  // Constructed with an error code, so a failed open yields the end iterator instead of throwing.
  for (const auto &entry : std::filesystem::directory_iterator(host, ec))
    names.push_back(SimFromUtf8(entry.path().filename().string()));
  std::sort(names.begin(), names.end());
  return names;
}

static std::string MakeHostFolder() {
  const char *tmp = getenv("TMPDIR");
  // TMPDIR is used when it is set and non-empty, otherwise /tmp. mkdtemp replaces the XXXXXX.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/updater-world-XXXXXX";
  // mkdtemp rewrites its template in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return std::string();
  return buffer.data();
}

TestWorld::TestWorld() {
  // Resetting first drops any state a previous world left in the simulator.
  SimReset();
  /* Two processors whatever the host has, so that members of several
   * pieces are decoded on the worker thread on every machine. */
  SimSetProcessorCount(2);
  std::string host = MakeHostFolder();
  // On failure nothing is mapped and Root() stays empty.
  if (host.empty()) return;
  cleanup_.push_back(host);
  // The drive is mapped before the current folder and C:\Temp are set, since both are Windows
  // paths on it.
  SimMapDrive('C', host.c_str(), DRIVE_FIXED);
  root_ = "C:";
  SimSetCurrentDir("C:\\");
  CreateDirectoryA("C:\\Temp", NULL);
  SimSetTempPath("C:\\Temp\\");
}

TestWorld::~TestWorld() {
  SimReset(); /* closes what a failed test left open */
  for (const std::string &host : cleanup_) {
    std::error_code ec;
    /* Make everything writable first, so nothing is left behind. */
    for (auto it = std::filesystem::recursive_directory_iterator(host, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    // Removal errors are ignored through ec; a destructor has no way to report them.
    std::filesystem::remove_all(host, ec);
  }
}

std::string TestWorld::MapDrive(char letter, UINT drive_type) {
  std::string host = MakeHostFolder();
  if (host.empty()) return std::string();
  // The folder is queued for cleanup before mapping, so it is removed even if the drive is never
  // used.
  cleanup_.push_back(host);
  SimMapDrive(letter, host.c_str(), drive_type);
  // Returns "X:" with no trailing backslash, the same form as Root().
  return std::string(1, letter) + ":";
}

std::string TestWorld::HostPath(const std::string &windows_path) const {
  return SimHostPath(windows_path.c_str());
}

#endif
