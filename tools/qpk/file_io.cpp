/*
 * Reads and writes files for the PE code. FileSource opens a file for shared reading and records
 * its size once. It then serves any in-range span, seeking only when the requested offset differs
 * from where the previous read stopped. OutputFile wraps a replacement file and must be used in
 * order: Begin creates the temporary, Write appends and counts bytes, Overwrite patches bytes
 * already written, then Commit or Abandon ends it. The destructor abandons an output that was
 * begun but not committed. Both classes split transfers into pieces of at most MaxTransfer bytes.
 */
#include "tools/qpk/file_io.h"

#include "tools/qpk/qpk.h"

namespace {

/* Platform reads and writes take 32-bit counts. */
constexpr DWORD MaxTransfer = 1 << 30;

/* A low part of all ones is also a valid result: only the error code,
 * cleared first, tells a failure. */
bool Seek(HANDLE file, uint64_t offset) {
  // The 64-bit offset is split into two halves: offset 0x100000010 gives high 1 and low 0x10.
  LONG high = (LONG)(offset >> 32);
  SetLastError(ERROR_SUCCESS);
  DWORD low = SetFilePointer(file, (LONG)(uint32_t)offset, &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != 0);
}

}  // namespace

std::shared_ptr<FileSource> FileSource::Open(const std::string &path, DWORD *error) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return nullptr;
  }
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != 0) {
    *error = GetLastError();
    CloseHandle(file);
    return nullptr;
  }
  std::shared_ptr<FileSource> source(new FileSource);
  source->file_ = file;
  source->size_ = (uint64_t)high << 32 | low;
  return source;
}

FileSource::~FileSource() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool FileSource::Read(uint64_t offset, void *out, size_t count) {
  // Written as a subtraction so that offset plus count cannot overflow: with size 100, offset 90
  // and count 20, the test is 20 > 10, so the read is refused.
  if (offset > size_ || count > size_ - offset) {
    error_ = "the file ends before the bytes asked for";
    return false;
  }
  // position_ follows the platform file pointer, so consecutive reads skip the seek.
  if (position_ != offset && !Seek(file_, offset)) {
    error_ = "cannot read: " + SystemReason(GetLastError());
    return false;
  }
  position_ = offset;
  uint8_t *to = (uint8_t *)out;
  while (count > 0) {
    DWORD want = count < MaxTransfer ? (DWORD)count : MaxTransfer, got = 0;
    // A short read counts as a failure, because the range was already checked against the size
    // taken at Open.
    if (!ReadFile(file_, to, want, &got, 0) || got != want) {
      error_ = "cannot read: " + SystemReason(GetLastError());
      // The pointer is now unknown, so this value makes the next read seek whatever offset it asks
      // for.
      position_ = UINT64_MAX;
      return false;
    }
    to += got;
    count -= got;
    position_ += got;
  }
  return true;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Fail() {
  system_error_ = GetLastError();
  return false;
}

bool OutputFile::Begin(const std::string &path) {
  if (!BeginReplacement(&replacement_, path.c_str())) return Fail();
  begun_ = true;
  return true;
}

bool OutputFile::Write(const void *data, size_t count) {
  const uint8_t *from = (const uint8_t *)data;
  while (count > 0) {
    DWORD piece = count < MaxTransfer ? (DWORD)count : MaxTransfer;
    if (!WriteReplacement(&replacement_, from, piece)) return Fail();
    from += piece;
    count -= piece;
    size_ += piece;
  }
  return true;
}

bool OutputFile::Overwrite(uint64_t offset, const void *data, size_t count) {
  // Only bytes already written can be patched, so the file never grows here.
  if (offset > size_ || count > size_ - offset) return false;
  DWORD done = 0;
  // The pointer is returned to size_ afterwards so that later Writes keep appending at the end.
  if (!Seek(replacement_.file, offset) ||
      !WriteFile(replacement_.file, data, (DWORD)count, &done, 0) || done != count ||
      !Seek(replacement_.file, size_))
    return Fail();
  return true;
}

std::string OutputFile::Error() const {
  return "cannot write: " + SystemReason(system_error_);
}

bool OutputFile::Commit() {
  // Cleared first, so the destructor never abandons after a commit, whether or not the commit
  // succeeded.
  begun_ = false;
  if (!CommitReplacement(&replacement_, 0)) return Fail();
  return true;
}

void OutputFile::Abandon() {
  if (begun_) AbandonReplacement(&replacement_);
  begun_ = false;
}
