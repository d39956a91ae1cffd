#include "tools/qpk/tool_paths.h"

#include "platform/platform.h"

#include <algorithm>

#ifndef _WIN32
#include "platform/sim/sim_control.h"

#include <limits.h>
#include <sys/statvfs.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#endif

void ToolPlatformInit() {
#ifndef _WIN32
  SimMapDrive('Z', "/", DRIVE_FIXED);
  SimSetCurrentDir("Z:\\");
  /* The host's temporary folder, as Windows gives its own: with a
   * trailing backslash. */
  const char *temp = getenv("TMPDIR");
  SimSetTempPath((ToolPath(temp && *temp ? temp : "/tmp") + "\\").c_str());
  SimSetMessageBoxEcho(1);
#endif
}

std::string ToolPath(const std::string &host_path) {
#ifdef _WIN32
  return host_path;
#else
  std::string absolute = host_path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + absolute;
  }
  std::string out = "Z:";
  for (char c : SimFromUtf8(absolute)) out += c == '/' ? '\\' : c;
  return out;
#endif
}

std::string AbsoluteToolPath(const std::string &host_path) {
#ifdef _WIN32
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(host_path.c_str(), MAX_PATH, full, 0);
  return length > 0 && length < MAX_PATH ? std::string(full, length) : host_path;
#else
  return ToolPath(host_path);
#endif
}

std::string HostPathOf(const std::string &platform_path) {
#ifdef _WIN32
  return platform_path;
#else
  if (platform_path.size() < 2 || (platform_path[0] & ~0x20) != 'Z' ||
      platform_path[1] != ':')
    return platform_path;
  std::string host;
  for (char c : platform_path.substr(2)) host += c == '\\' ? '/' : c;
  return host.empty() ? "/" : host;
#endif
}

std::optional<uint64_t> HostFreeSpace(const std::string &host_path) {
#ifdef _WIN32
  (void)host_path;
  return std::nullopt;
#else
  struct statvfs figures;
  if (statvfs(host_path.c_str(), &figures) != 0) return std::nullopt;
  return (uint64_t)figures.f_bavail * figures.f_frsize;
#endif
}

/* On Windows a host path is code page 932, in which the second byte of a
 * double-byte character can be 0x5C ('\\'): the scan steps over each
 * double-byte character whole, from the front, as the updater's own scans
 * do.  On Linux it is UTF-8, where no byte of a multi-byte character is a
 * separator. */
static bool IsHostLeadByte(unsigned char c) {
#ifdef _WIN32
  return IsDBCSLeadByte(c) != 0;
#else
  (void)c;
  return false;
#endif
}

std::string BaseName(const std::string &host_path) {
  size_t start = 0, end = 0; /* the last non-empty component so far */
  size_t component = 0, i = 0;
  while (i < host_path.size()) {
    unsigned char c = (unsigned char)host_path[i];
    if (c == '/' || c == '\\') {
      if (i > component) start = component, end = i;
      component = ++i;
    } else {
      i += IsHostLeadByte(c) && i + 1 < host_path.size() ? 2 : 1;
    }
  }
  if (i > component) start = component, end = i;
  return host_path.substr(start, end - start);
}

#ifdef _WIN32
/* The narrow find calls give names in code page 932 as they stand. */
static bool ListInto(const std::string &folder, const std::string &prefix,
                     std::vector<HostFile> *files) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    std::string host = folder + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ok = ListInto(host, prefix + name + "\\", files) && ok;
    else
      files->push_back({prefix + name, host,
                        ((uint64_t)found.nFileSizeHigh << 32) | found.nFileSizeLow});
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return ok;
}

bool ListFilesBelow(const std::string &host_folder, std::vector<HostFile> *files) {
  files->clear();
  std::string folder = host_folder;
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  if (!ListInto(folder, "", files)) return false;
  std::sort(files->begin(), files->end(),
            [](const HostFile &a, const HostFile &b) { return a.relative < b.relative; });
  return true;
}
#else
bool ListFilesBelow(const std::string &host_folder, std::vector<HostFile> *files) {
  namespace fs = std::filesystem;
  files->clear();
  std::error_code ec;
  fs::recursive_directory_iterator it(host_folder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    if (!it->is_regular_file(ec)) continue;
    std::string relative;
    for (const fs::path &part : fs::relative(it->path(), host_folder, ec))
      relative += (relative.empty() ? "" : "\\") + SimFromUtf8(part.string());
    files->push_back({relative, it->path().string(), (uint64_t)it->file_size(ec)});
  }
  std::sort(files->begin(), files->end(),
            [](const HostFile &a, const HostFile &b) { return a.relative < b.relative; });
  return !ec;
}
#endif

std::string ForTerminal(const std::string &cp932) {
#ifdef _WIN32
  return cp932;
#else
  return SimToUtf8(cp932);
#endif
}

std::string FromTerminal(const std::string &text) {
#ifdef _WIN32
  return text;
#else
  return SimFromUtf8(text);
#endif
}
