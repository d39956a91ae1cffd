/*
 * Gives qpk diff its platform file access. HeldFile closes its handle on every return, ReadBlock
 * fills a block through repeated ReadFile calls, and FileBlocks::Compare reads two files in step
 * into two buffers its constructor allocates once, so one FileBlocks serves many comparisons at a
 * fixed memory cost. Each failure hands back the file's path and GetLastError's code for the
 * caller to report.
 */
#include "tools/qpk/diff_files.h"

#include <cstring>

namespace {

/* A handle closed on every way out. */
class HeldFile {
 public:
  // FILE_SHARE_READ lets others read the file while it is held, but not write or delete it.
  HeldFile(const std::string &path, DWORD access, DWORD disposition)
      : handle_(CreateFileA(path.c_str(), access, FILE_SHARE_READ, 0, disposition,
                            FILE_ATTRIBUTE_NORMAL, 0)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldFile(const HeldFile &) = delete;
  HeldFile &operator=(const HeldFile &) = delete;
  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_;
};

/* Fills buffer as far as the file goes: fewer bytes than asked only at
 * its end. */
bool ReadBlock(HANDLE file, char *buffer, DWORD count, DWORD *got) {
  *got = 0;
  while (*got < count) {
    DWORD n = 0;
    if (!ReadFile(file, buffer + *got, count - *got, &n, 0)) return false;
    // ReadFile succeeding with no bytes is the end of the file.
    if (n == 0) break;
    *got += n;
  }
  return true;
}

}  // namespace

FileBlocks::FileBlocks() : a_(BlockSize), b_(BlockSize) {}

FileBlocks::Outcome FileBlocks::Compare(const std::string &a, const std::string &b,
                                        uint64_t *read, FILETIME *a_time,
                                        FILETIME *b_time, std::string *failed,
                                        DWORD *error) {
  HeldFile fa(a, GENERIC_READ, OPEN_EXISTING);
  if (!fa.Opened() || !GetFileTime(fa.Handle(), 0, 0, a_time)) {
    *failed = a;
    *error = GetLastError();
    return Outcome::Failed;
  }
  HeldFile fb(b, GENERIC_READ, OPEN_EXISTING);
  if (!fb.Opened() || !GetFileTime(fb.Handle(), 0, 0, b_time)) {
    *failed = b;
    *error = GetLastError();
    return Outcome::Failed;
  }
  for (;;) {
    DWORD got_a = 0, got_b = 0;
    if (!ReadBlock(fa.Handle(), a_.data(), BlockSize, &got_a)) {
      *failed = a;
      *error = GetLastError();
      return Outcome::Failed;
    }
    if (!ReadBlock(fb.Handle(), b_.data(), BlockSize, &got_b)) {
      *failed = b;
      *error = GetLastError();
      return Outcome::Failed;
    }
    *read += (uint64_t)got_a + got_b;
    if (got_a != got_b || memcmp(a_.data(), b_.data(), got_a) != 0)
      return Outcome::Different;
    // Both files have reached their end together. Two files of exactly 262,144 bytes each fill the
    // first block, then read 0 bytes each; those compare equal and end here as Same.
    if (got_a < BlockSize) return Outcome::Same;
  }
}

bool CopyStamped(const std::string &from, const std::string &to, const FILETIME &time,
                 uint64_t *copied, std::string *failed, DWORD *error) {
  *copied = 0;
  /* The platform's own copy: in the kernel where it can, and a clone
   * where the file system makes one.  It would carry a read-only flag,
   * which would keep the folder from being removed again. */
  if (!CopyFileA(from.c_str(), to.c_str(), TRUE) ||
      !SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL)) {
    *failed = GetFileAttributesA(from.c_str()) == INVALID_FILE_ATTRIBUTES ? from : to;
    *error = GetLastError();
    return false;
  }
  // The copy is opened again to stamp its time; CopyFileA with TRUE has already refused a
  // destination that exists.
  HeldFile out(to, GENERIC_WRITE, OPEN_EXISTING);
  DWORD high = 0, low = out.Opened() ? GetFileSize(out.Handle(), &high) : 0;
  // A low part equal to INVALID_FILE_SIZE is a failure only when GetLastError says so, since a
  // real size can have that low part.
  if (!out.Opened() || (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) ||
      !SetFileTime(out.Handle(), 0, 0, &time)) {
    *failed = to;
    *error = GetLastError();
    return false;
  }
  *copied = (uint64_t)high << 32 | low;
  return true;
}

bool ReadLastWriteTime(const std::string &path, FILETIME *time, DWORD *error) {
  HeldFile file(path, GENERIC_READ, OPEN_EXISTING);
  if (file.Opened() && GetFileTime(file.Handle(), 0, 0, time)) return true;
  *error = GetLastError();
  return false;
}
