/*
 * Writes script bytes to one temporary file named by the process id, reads keys back through the
 * platform's profile reader, and deletes the file when the object ends.
 */
#include "tools/qpk/temporary_script.h"

#include "fsutil/fsutil.h"

#include <vector>

TemporaryScript::~TemporaryScript() {
  if (!path_.empty()) DeleteFileA(path_.c_str());
}

bool TemporaryScript::Create(const std::string &bytes) {
  PathBuffer folder;
  DWORD length = GetTempPathA(COUNTOF(folder), folder);
  if (length == 0 || length >= COUNTOF(folder)) return false;
  std::string path = std::string(folder, length) + "qpk-" +
                     std::to_string((unsigned long)GetCurrentProcessId()) + ".ini";
  if (!WriteWholeFile(path.c_str(), bytes.data(), (DWORD)bytes.size(), 0)) return false;
  // Set only after the write succeeds, so the destructor deletes only a file that was written.
  path_ = path;
  return true;
}

std::string TemporaryScript::Value(const char *section, const char *key,
                                   unsigned size) const {
  std::vector<char> value(size);
  // size counts the terminating NUL; a missing key reads as an empty string.
  GetPrivateProfileStringA(section, key, "", value.data(), size, path_.c_str());
  return value.data();
}
