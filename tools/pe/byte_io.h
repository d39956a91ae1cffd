/* Where PE images are read from and written to.  The image code never
 * touches files itself: a source answers reads at any offset (a file, or
 * bytes in memory for tests and fuzzing), a sink takes the output in order
 * and can overwrite bytes it already took (the checksum is known only at
 * the end).  Resource data that lives in a source, such as a large archive,
 * is copied from it piece by piece and never held whole. */
#ifndef TOOLS_PE_BYTE_IO_H
#define TOOLS_PE_BYTE_IO_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  /* Exactly count bytes from offset, or false (with Error() saying why)
   * when they are not all there or the read fails. */
  virtual bool Read(uint64_t offset, void *out, size_t count) = 0;
  virtual std::string Error() const { return "read failed"; }
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemorySource(const uint8_t *data, size_t size) : bytes_(data, data + size) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, void *out, size_t count) override;
  const std::vector<uint8_t> &Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const void *data, size_t count) = 0;
  /* Overwrites bytes already written; never extends the output. */
  virtual bool Overwrite(uint64_t offset, const void *data, size_t count) = 0;
  virtual std::string Error() const { return "write failed"; }
};

class MemorySink : public ByteSink {
 public:
  bool Write(const void *data, size_t count) override;
  bool Overwrite(uint64_t offset, const void *data, size_t count) override;
  std::vector<uint8_t> &Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

/* Copies count bytes of source from offset into sink in pieces of bounded
 * size; *error says which side failed. */
bool CopyRange(ByteSource &source, uint64_t offset, uint64_t count, ByteSink &sink,
               std::string *error);

/* Little-endian fields of a byte buffer. */
inline uint16_t Le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}
inline void PutLe16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void PutLe32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

#endif
