/* Files as the PE code reads and writes them, through the platform seam:
 * a source that reads any range of a file, and an output that is written
 * to a temporary beside its destination and moved over it only when
 * complete (fsutil's replacement), so an output appears whole or not at
 * all. */
#ifndef TOOLS_QPK_FILE_IO_H
#define TOOLS_QPK_FILE_IO_H

#include "fsutil/replace_file.h"
#include "platform/platform.h"
#include "tools/pe/byte_io.h"

#include <memory>
#include <string>

class FileSource : public ByteSource {
 public:
  /* Opens path (a platform path) for reading; null, with the platform's
   * error code in *error, when it cannot. */
  static std::shared_ptr<FileSource> Open(const std::string &path, DWORD *error);
  ~FileSource() override;
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, void *out, size_t count) override;
  std::string Error() const override { return error_; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  std::string error_;
};

class OutputFile : public ByteSink {
 public:
  ~OutputFile() override;
  /* Creates the temporary beside path; false with the platform's error in
   * SystemError(). */
  bool Begin(const std::string &path);
  bool Write(const void *data, size_t count) override;
  /* Seeks back into the temporary: the checksum is known only at the end. */
  bool Overwrite(uint64_t offset, const void *data, size_t count) override;
  std::string Error() const override;
  /* Moves the finished temporary over the destination; on failure the
   * temporary is deleted and the destination stays as it was. */
  bool Commit();
  /* Deletes the temporary (also done when an uncommitted output ends). */
  void Abandon();
  DWORD SystemError() const { return system_error_; }

 private:
  bool Fail();
  ReplacementFile replacement_;
  bool begun_ = false;
  uint64_t size_ = 0;
  DWORD system_error_ = 0;
};

#endif
