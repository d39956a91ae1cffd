#include "tools/qpk/try_files.h"

#include <algorithm>

namespace {

/* A path as a key: slashes as backslashes, ASCII letters in upper case
 * (the file system compares without regard to case), one separator
 * between components and none at the end, except a drive's root.  The
 * second byte of a double-byte character is left as it is. */
std::string NormalPath(const std::string &path) {
  std::string out;
  bool separator = false;
  for (size_t i = 0; i < path.size(); i++) {
    unsigned char c = (unsigned char)path[i];
    if (IsDBCSLeadByte(c) && i + 1 < path.size()) {
      out += path[i];
      out += path[++i];
      separator = false;
      continue;
    }
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 'a' + 'A');
    if (c == '\\' && separator) continue;
    separator = c == '\\';
    out += (char)c;
  }
  if (separator && out.size() > 1 && !(out.size() == 3 && out[1] == ':')) out.pop_back();
  return out;
}

/* Where the folder part of a path ends: its last separator that is no
 * second byte, npos when it has none.  Separators at the end are not
 * looked at ("C:\A\" lies in "C:\"). */
size_t FolderEnd(const std::string &path) {
  size_t end = std::string::npos, length = path.size();
  while (length > 1 && (path[length - 1] == '\\' || path[length - 1] == '/')) length--;
  for (size_t i = 0; i < length; i++) {
    if (IsDBCSLeadByte((BYTE)path[i]) && i + 1 < length) {
      i++;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/') end = i;
  }
  return end;
}

std::string FolderOf(const std::string &path) {
  size_t end = FolderEnd(path);
  if (end == std::string::npos) return "";
  /* "C:\A" lies in "C:\", the root keeps its separator. */
  return path.substr(0, end == 2 && path[1] == ':' ? 3 : end);
}

/* Windows makes no folder whose path leaves no room for an 8.3 name
 * within MAX_PATH. */
constexpr size_t FolderPathLimit = MAX_PATH - 12;

bool PlatformSize(const std::string &path, uint64_t *size, bool *readable) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, 0);
  *readable = file != INVALID_HANDLE_VALUE;
  if (!*readable) return false;
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  DWORD low = GetFileSize(file, &high);
  bool known = !(low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS);
  *size = (uint64_t)high << 32 | low;
  CloseHandle(file);
  return known;
}

TryFiles *Files(void *context) { return (TryFiles *)context; }

DWORD ViewAttributes(void *context, const char *path) {
  return Files(context)->Attributes(path);
}
int ViewLastWriteTime(void *context, const char *path, FILETIME *time) {
  return Files(context)->LastWriteTime(path, time);
}
int ViewFreeSpace(void *context, const char *root, ULONGLONG *available) {
  return Files(context)->FreeSpace(root, available);
}
UINT ViewDriveType(void *context, const char *root) {
  return Files(context)->DriveType(root);
}
void ViewCreateFolder(void *context, const char *path) {
  Files(context)->CreateFolder(path);
}
void ViewClearReadOnly(void *context, const char *path, DWORD attributes) {
  (void)attributes; /* the overlay knows the file's own */
  Files(context)->ClearReadOnly(path);
}

/* The first drive letter from D: that neither of the installation's
 * folders is on: the CD-ROM drive's. */
char CdLetter(const TryInstallation &installation) {
  for (char letter = 'D'; letter <= 'Z'; letter++) {
    bool taken = false;
    for (const std::string *p : {&installation.install, &installation.data})
      if (p->size() >= 2 && (*p)[1] == ':' && (((*p)[0] & ~0x20) == letter)) taken = true;
    if (!taken) return letter;
  }
  return 'D';
}

}  // namespace

TryFiles::TryFiles(const TryInstallation &installation)
    : installation_(installation),
      view_{this,          ViewAttributes,   ViewLastWriteTime, ViewFreeSpace,
            ViewDriveType, ViewCreateFolder, ViewClearReadOnly},
      cd_letter_(CdLetter(installation)),
      disk_in_drive_(installation.disks.empty() ? 0 : installation.disks.begin()->first) {
}

std::string TryFiles::OnDisk(const std::string &path) const {
  if (path.size() < 2 || path[1] != ':' || (path[0] & ~0x20) != cd_letter_) return path;
  auto disk = installation_.disks.find(disk_in_drive_);
  if (disk == installation_.disks.end()) return "";
  std::string rest = path.substr(2);
  return disk->second + (rest.empty() ? "\\" : rest);
}

std::string TryFiles::RootOf(const std::string &path) const {
  char drive[DRIVE_NAME_SIZE];
  DriveNameOf(path.c_str(), drive);
  return NormalPath(drive);
}

TryFiles::Node &TryFiles::Lookup(const std::string &path) {
  std::string key = NormalPath(path);
  auto found = nodes_.find(key);
  if (found != nodes_.end()) return found->second;
  Node &node = nodes_[key];
  /* Below a folder the run made, nothing was there before. */
  std::string folder = FolderOf(key);
  auto parent = folder.empty() ? nodes_.end() : nodes_.find(folder);
  if (parent != nodes_.end() && parent->second.made) return node;
  node.attributes = PlatformFiles.attributes(0, path.c_str());
  node.exists = node.attributes != INVALID_FILE_ATTRIBUTES;
  node.folder = node.exists && (node.attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (node.exists && !node.folder) {
    PlatformSize(path, &node.size, &node.readable);
    node.time_known = PlatformFiles.last_write_time(0, path.c_str(), &node.time) != 0;
  }
  return node;
}

DWORD TryFiles::Attributes(const std::string &path) {
  std::string real = OnDisk(path);
  if (real != path)
    return real.empty() ? INVALID_FILE_ATTRIBUTES
                        : PlatformFiles.attributes(0, real.c_str());
  const Node &node = Lookup(path);
  return node.exists ? node.attributes : INVALID_FILE_ATTRIBUTES;
}

bool TryFiles::LastWriteTime(const std::string &path, FILETIME *time) {
  const Node &node = Lookup(path);
  if (!node.exists || node.folder || !node.readable || !node.time_known) return false;
  *time = node.time;
  return true;
}

bool TryFiles::FreeSpace(const std::string &root, ULONGLONG *available) {
  uint64_t initial = 0;
  if (installation_.free_space && NormalPath(root) == RootOf(installation_.install)) {
    initial = *installation_.free_space;
  } else {
    ULONGLONG queried = 0;
    if (!PlatformFiles.free_space(0, root.c_str(), &queried)) return false;
    initial = queried;
  }
  int64_t used = consumed_[NormalPath(root)];
  *available = used > 0 && (uint64_t)used > initial ? 0 : (ULONGLONG)(initial - used);
  return true;
}

UINT TryFiles::DriveType(const std::string &root) {
  return root.size() >= 2 && (root[0] & ~0x20) == cd_letter_ && root[1] == ':'
             ? DRIVE_CDROM
             : DRIVE_FIXED;
}

bool TryFiles::Readable(const std::string &path) {
  const Node &node = Lookup(path);
  return node.exists && !node.folder && node.readable;
}

bool TryFiles::FileSize(const std::string &path, uint64_t *size) {
  const Node &node = Lookup(path);
  if (!node.exists || node.folder) return false;
  *size = node.size;
  return true;
}

bool TryFiles::FolderOfExists(const std::string &path) {
  std::string folder = FolderOf(path);
  if (folder.empty()) return true; /* relative to the current folder */
  DWORD attributes = Attributes(folder);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

const ArchiveEntry *TryFiles::WrittenMember(const std::string &path) {
  return Lookup(path).member;
}

void TryFiles::Changed(const std::string &path) {
  std::string key = NormalPath(path);
  for (const std::string &seen : changes_)
    if (NormalPath(seen) == key) return;
  changes_.push_back(path);
}

void TryFiles::CreateFolder(const std::string &path) {
  Node &node = Lookup(path);
  if (node.exists || !FolderOfExists(path) || NormalPath(path).size() > FolderPathLimit)
    return; /* CreateDirectoryA fails */
  node.exists = node.folder = true;
  node.attributes = FILE_ATTRIBUTE_DIRECTORY;
  node.made = true;
  std::string shown = path;
  if (shown.empty() || (shown.back() != '\\' && shown.back() != '/')) shown += '\\';
  Changed(shown);
}

void TryFiles::MakeFolders(const std::string &path) {
  std::string folder = FolderOf(path);
  if (folder.empty() || Attributes(folder) != INVALID_FILE_ATTRIBUTES) return;
  MakeFolders(folder);
  CreateFolder(folder);
}

void TryFiles::ClearReadOnly(const std::string &path) {
  Node &node = Lookup(path);
  if (!node.exists || node.folder) return;
  DWORD before = node.attributes;
  node.attributes = KeptAttributes(before);
  if (before & FILE_ATTRIBUTE_READONLY) Changed(path);
}

void TryFiles::MakeNormal(const std::string &path) {
  Node &node = Lookup(path);
  if (!node.exists) return;
  DWORD before = node.attributes;
  node.attributes = node.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (before & FILE_ATTRIBUTE_READONLY) Changed(path);
}

/* A file takes whole allocation units of its drive, so the free space the
 * next decision reads falls by units, not bytes.  The unit is the legacy
 * query's cluster, as the drive reports it (Wine reports 4096 bytes for
 * every host file system, which allocates in blocks of that size). */
uint64_t TryFiles::AllocationUnit(const std::string &root) {
  auto known = units_.find(root);
  if (known != units_.end()) return known->second;
  DWORD sectors = 0, bytes = 0;
  uint64_t unit = 1;
  if (GetDiskFreeSpaceA((root + "\\").c_str(), &sectors, &bytes, 0, 0) && sectors &&
      bytes)
    unit = (uint64_t)sectors * bytes;
  return units_[root] = unit;
}

void TryFiles::Consume(const std::string &path, uint64_t old_size, uint64_t new_size) {
  std::string root = RootOf(path);
  uint64_t unit = AllocationUnit(root);
  auto taken = [unit](uint64_t size) {
    return (int64_t)((size + unit - 1) / unit * unit);
  };
  consumed_[root] += taken(new_size) - taken(old_size);
}

void TryFiles::Write(const std::string &path, const ArchiveEntry *member) {
  Node &node = Lookup(path);
  Consume(path, node.exists ? node.size : 0, member->size);
  /* A file written over keeps what the replacement keeps of it. */
  node.attributes = node.exists ? KeptAttributes(node.attributes) : FILE_ATTRIBUTE_NORMAL;
  node.exists = true;
  node.folder = false;
  node.size = member->size;
  node.time_known = true;
  node.time = member->time;
  node.readable = true;
  node.member = member;
  Changed(path);
}

bool TryFiles::Touch(const std::string &path) {
  Node &node = Lookup(path);
  /* A read-only file refuses to be written: it stays exactly as it is. */
  if (node.attributes & FILE_ATTRIBUTE_READONLY) return false;
  node.time_known = false; /* the run's own time */
  Changed(path);
  return true;
}

bool TryFiles::Copy(const std::string &source, const std::string &target,
                    bool folder_copy, std::vector<TryCopiedFile> *files) {
  std::string real = OnDisk(source);
  DWORD attributes =
      real.empty() ? INVALID_FILE_ATTRIBUTES : PlatformFiles.attributes(0, real.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  /* Each file the copy brings: from its real path on the disk to where it
   * arrives, with its size and its last-write time, which a copy keeps. */
  auto bring = [&](const std::string &from, const std::string &to) {
    MakeFolders(to);
    Node &node = Lookup(to);
    uint64_t size = 0;
    bool readable = false;
    PlatformSize(from, &size, &readable);
    Consume(to, node.exists ? node.size : 0, size);
    node.exists = true;
    node.folder = false;
    node.attributes = FILE_ATTRIBUTE_NORMAL;
    node.size = size;
    node.readable = true;
    node.time_known = PlatformFiles.last_write_time(0, from.c_str(), &node.time) != 0;
    node.member = nullptr;
    Changed(to);
    files->push_back({to, size, from});
  };
  if (!folder_copy) {
    bring(real, target);
  } else {
    /* The folder arrives inside the target, under its own name. */
    size_t end = FolderEnd(source);
    std::string name = end == std::string::npos ? "" : NormalPath(source.substr(end + 1));
    std::string into = name.empty() || name.back() == ':' ? target : target + "\\" + name;
    std::vector<std::pair<std::string, std::string>> pending = {{real, into}};
    if (into != target) {
      MakeFolders(into + "\\x");
    }
    while (!pending.empty()) {
      auto [from, to] = pending.back();
      pending.pop_back();
      WIN32_FIND_DATAA found;
      std::string pattern = from + (from.back() == '\\' ? "*" : "\\*");
      HANDLE search = FindFirstFileA(pattern.c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) continue;
      std::vector<WIN32_FIND_DATAA> names;
      do names.push_back(found);
      while (FindNextFileA(search, &found));
      FindClose(search);
      std::sort(names.begin(), names.end(), [](const auto &a, const auto &b) {
        return lstrcmpiA(a.cFileName, b.cFileName) < 0;
      });
      for (const WIN32_FIND_DATAA &f : names) {
        std::string n = f.cFileName;
        if (n == "." || n == "..") continue;
        std::string from_path = from + (from.back() == '\\' ? "" : "\\") + n;
        std::string to_path = to + "\\" + n;
        if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          MakeFolders(to_path + "\\x");
          pending.push_back({from_path, to_path});
        } else {
          bring(from_path, to_path);
        }
      }
    }
  }
  /* The run then makes the target normal: the copied file, or for a
   * folder copy the installation folder itself. */
  MakeNormal(target);
  return true;
}
