#include "tools/qpk/tool_paths.h"

#include "fsutil/replace_file.h"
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
  ReplacementSweeps = 0; /* several qpk may write into one folder at once */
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
  /* The second byte of a double-byte character is no separator, however
   * it looks (表 is 0x95 0x5C). */
  std::string host;
  for (size_t i = 2; i < platform_path.size(); i++) {
    if (IsDBCSLeadByte((BYTE)platform_path[i]) && i + 1 < platform_path.size()) {
      host += platform_path.substr(i++, 2);
      continue;
    }
    host += platform_path[i] == '\\' ? '/' : platform_path[i];
  }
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

std::string WithoutTrailingSeparators(const std::string &host_path) {
  size_t keep = 0; /* the end of the last character that is no separator */
  for (size_t i = 0; i < host_path.size();) {
    unsigned char c = (unsigned char)host_path[i];
    size_t length = IsHostLeadByte(c) && i + 1 < host_path.size() ? 2 : 1;
    if (length == 2 || (c != '/' && c != '\\')) keep = i + length;
    i += length;
  }
  return keep == 0 ? host_path.substr(0, 1) : host_path.substr(0, keep);
}

#ifdef _WIN32
static std::wstring Wide(const std::string &text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, 0, 0);
  std::wstring out(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
  out.resize(out.size() - 1);
  return out;
}

/* The code page 932 form of a name, and whether it is exact: the narrow
 * find calls would give a stand-in ('?', or a look-alike) for a character
 * the code page lacks without saying so. */
static std::string Narrow(const wchar_t *text, bool *exact) {
  BOOL defaulted = FALSE;
  int n =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, 0, 0, 0, &defaulted);
  std::string out(n > 0 ? n : 1, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, &out[0], n, 0,
                        &defaulted);
  out.resize(out.size() - 1);
  *exact = n > 0 && !defaulted;
  return out;
}

bool ListFolder(const std::string &host_folder, std::vector<HostEntry> *entries) {
  entries->clear();
  std::string folder = WithoutTrailingSeparators(host_folder);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    HostEntry e;
    e.name = Narrow(found.cFileName, &e.exact_name);
    e.host = folder + "\\" + e.name;
    e.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!e.folder) e.size = ((uint64_t)found.nFileSizeHigh << 32) | found.nFileSizeLow;
    entries->push_back(e);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}
#else
bool ListFolder(const std::string &host_folder, std::vector<HostEntry> *entries) {
  namespace fs = std::filesystem;
  entries->clear();
  std::error_code ec;
  fs::directory_iterator it(host_folder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    HostEntry e;
    std::string host_name = it->path().filename().string();
    e.name = SimFromUtf8(host_name);
    e.exact_name = SimToUtf8(e.name) == host_name;
    e.host = it->path().string();
    if (it->is_directory(ec) && !it->is_symlink(ec))
      e.folder = true;
    else if (it->is_regular_file(ec))
      e.size = (uint64_t)it->file_size(ec);
    else
      continue;
    if (ec) return false;
    entries->push_back(e);
  }
  return !ec;
}
#endif

static bool ListInto(const std::string &folder, const std::string &prefix,
                     std::vector<HostFile> *files) {
  std::vector<HostEntry> entries;
  if (!ListFolder(folder, &entries)) return false;
  bool ok = true;
  for (const HostEntry &e : entries) {
    if (e.folder)
      ok = ListInto(e.host, prefix + e.name + "\\", files) && ok;
    else
      files->push_back({prefix + e.name, e.host, e.size});
  }
  return ok;
}

bool ListFilesBelow(const std::string &host_folder, std::vector<HostFile> *files) {
  files->clear();
  if (!ListInto(host_folder, "", files)) return false;
  std::sort(files->begin(), files->end(),
            [](const HostFile &a, const HostFile &b) { return a.relative < b.relative; });
  return true;
}

std::string ForTerminal(const std::string &cp932) {
#ifdef _WIN32
  return cp932;
#else
  return SimToUtf8(cp932);
#endif
}

std::string ForTerminalPadded(const std::string &cp932, size_t columns) {
  return ForTerminal(
      cp932.size() < columns ? cp932 + std::string(columns - cp932.size(), ' ') : cp932);
}

std::string FromTerminal(const std::string &text) {
#ifdef _WIN32
  return text;
#else
  return SimFromUtf8(text);
#endif
}
