#include "tools/qpk/stub_location.h"

#include "tools/qpk/tool_paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

const char StubFileName[] = "updater-stub.exe";

/* The running program's own path is a question for the host, not for the
 * updater's platform seam: the native tool asks Linux, qpk.exe Windows. */
static std::string ProgramPath() {
#ifdef _WIN32
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(0, path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
#else
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  return n > 0 && (size_t)n < sizeof path ? std::string(path, (size_t)n) : std::string();
#endif
}

std::string DefaultStubPath() {
  std::string program = ProgramPath();
  if (program.empty()) return StubFileName;
  /* BaseName steps over double-byte characters, whose second byte can be
   * a backslash in a Windows path. */
  return program.substr(0, program.size() - BaseName(program).size()) + StubFileName;
}
