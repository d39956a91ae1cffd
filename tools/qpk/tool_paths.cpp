#include "tools/qpk/tool_paths.h"

#include "platform/platform.h"

#ifndef _WIN32
#include "platform/sim/sim_control.h"

#include <limits.h>
#include <unistd.h>
#endif

void ToolPlatformInit() {
#ifndef _WIN32
  SimMapDrive('Z', "/", DRIVE_FIXED);
  SimSetCurrentDir("Z:\\");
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
