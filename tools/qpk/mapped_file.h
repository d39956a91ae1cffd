/* A file's bytes mapped read-only into the address space, so that a tool
 * can hand an archive of any size to the updater's reader, which wants
 * its image in memory, without holding it in the process's own memory:
 * the pages are the file's, read as they are touched, and can be given
 * back once passed. */
#ifndef TOOLS_QPK_MAPPED_FILE_H
#define TOOLS_QPK_MAPPED_FILE_H

#include <cstdint>
#include <string>

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  /* Maps length bytes from offset of the file at host_path (a path as
   * the command line gives it).  False, with the reason in *error, when
   * the file cannot be opened or the range mapped. */
  bool Map(const std::string &host_path, uint64_t offset, uint64_t length,
           std::string *error);
  const uint8_t *Data() const { return data_; }
  uint64_t Size() const { return size_; }
  /* Lets the system drop the pages of [offset, offset + length) from the
   * process's memory; they are read again if touched again.  A hint. */
  void Release(uint64_t offset, uint64_t length) const;

 private:
  const uint8_t *data_ = nullptr; /* the first byte asked for */
  uint64_t size_ = 0;
  void *view_ = nullptr; /* the mapping itself, from a page boundary */
  uint64_t view_size_ = 0;
#ifdef _WIN32
  void *file_ = nullptr;
  void *mapping_ = nullptr;
#endif
};

#endif
