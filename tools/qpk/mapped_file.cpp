/*
 * Maps a byte range of a file read-only, with CreateFileMapping and MapViewOfFile on Windows and
 * mmap elsewhere. Both start the view at an aligned boundary at or below offset (64 KiB on
 * Windows, the page size elsewhere), keep the whole view for unmapping, and point data_ at the
 * byte asked for. A zero length still opens the file, so a missing file fails, but maps nothing:
 * Data stays null and Size zero. The destructor undoes whatever Map reached; Release gives passed
 * pages back only off Windows.
 */
#include "tools/qpk/mapped_file.h"

#ifdef _WIN32
#include "platform/platform.h"
#include "tools/qpk/qpk.h"
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#ifdef _WIN32

/* A view starts at a multiple of the allocation granularity. */
static constexpr uint64_t ViewAlignment = 65536;

bool MappedFile::Map(const std::string &host_path, uint64_t offset, uint64_t length,
                     std::string *error) {
  HANDLE file = CreateFileA(host_path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot read the file: " + SystemReason(GetLastError());
    return false;
  }
  // Kept before the later steps so that the destructor closes the handle even when mapping fails.
  file_ = file;
  if (length == 0) return true;
  HANDLE mapping = CreateFileMappingA(file, 0, PAGE_READONLY, 0, 0, 0);
  if (!mapping) {
    *error = "cannot map the file: " + SystemReason(GetLastError());
    return false;
  }
  mapping_ = mapping;
  // For example, offset 200000 gives start 196608, and the view then holds 3392 bytes of slack
  // before the first byte asked for.
  uint64_t start = offset / ViewAlignment * ViewAlignment;
  view_size_ = offset - start + length;
  // The view's size must fit SIZE_T; a larger range is refused rather than cut short by the cast
  // below.
  if (view_size_ > (SIZE_T)-1) {
    *error = "too large to map";
    return false;
  }
  // The 64-bit start goes in as its high and low 32 bits.
  view_ = MapViewOfFile(mapping, FILE_MAP_READ, (DWORD)(start >> 32), (DWORD)start,
                        (SIZE_T)view_size_);
  if (!view_) {
    *error = "cannot map the file: " + SystemReason(GetLastError());
    return false;
  }
  data_ = (const uint8_t *)view_ + (offset - start);
  size_ = length;
  return true;
}

// Each handle is released only if Map got that far, the view first.
MappedFile::~MappedFile() {
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle((HANDLE)mapping_);
  if (file_) CloseHandle((HANDLE)file_);
}

/* Windows gives a view's pages back to the file by itself, under
 * pressure; the pages are the file's, not the process's private memory. */
void MappedFile::Release(uint64_t, uint64_t) const {}

#else

bool MappedFile::Map(const std::string &host_path, uint64_t offset, uint64_t length,
                     std::string *error) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::string("cannot read the file: ") + strerror(errno);
    return false;
  }
  if (length == 0) {
    close(fd);
    return true;
  }
  // With 4096-byte pages, offset 10000 gives start 8192 and a view of 1808 + length bytes.
  uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
  uint64_t start = offset / page * page;
  view_size_ = offset - start + length;
  void *view = mmap(nullptr, view_size_, PROT_READ, MAP_PRIVATE, fd, (off_t)start);
  // Saved before close, which may change errno.
  int saved = errno;
  // The mapping keeps the file open by itself, so the descriptor is not needed past mmap.
  close(fd);
  if (view == MAP_FAILED) {
    *error = std::string("cannot map the file: ") + strerror(saved);
    return false;
  }
  view_ = view;
  data_ = (const uint8_t *)view + (offset - start);
  size_ = length;
  return true;
}

MappedFile::~MappedFile() {
  if (view_) munmap(view_, view_size_);
}

void MappedFile::Release(uint64_t offset, uint64_t length) const {
  // Nothing happens when nothing is mapped or offset is past the end; length is clipped to the
  // mapped range.
  if (!view_ || offset >= size_) return;
  if (length > size_ - offset) length = size_ - offset;
  uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
  uintptr_t begin = (uintptr_t)(data_ + offset);
  uintptr_t end = begin + length;
  // With 4096-byte pages, a range at 5000 of length 10000 becomes [8192, 12288), the one page
  // wholly inside; pages shared with bytes still in use are kept.
  begin = (begin + page - 1) / page * page; /* whole pages inside the range */
  end = end / page * page;
  if (end > begin) madvise((void *)begin, end - begin, MADV_DONTNEED);
}

#endif
