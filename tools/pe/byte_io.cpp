/*
 * Gives the in-memory source and sink their bounds-checked reads, appends and overwrites, and
 * copies a byte range from any source to any sink through one buffer of at most a megabyte that is
 * reused for every piece.
 */
#include "tools/pe/byte_io.h"

#include <cstring>

bool MemorySource::Read(uint64_t offset, void *out, size_t count) {
  // Comparing count with size - offset, after offset is known to be at most size, keeps offset +
  // count from wrapping around.
  if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
  if (count) memcpy(out, bytes_.data() + offset, count);
  return true;
}

bool MemorySink::Write(const void *data, size_t count) {
  const uint8_t *p = (const uint8_t *)data;
  bytes_.insert(bytes_.end(), p, p + count);
  return true;
}

bool MemorySink::Overwrite(uint64_t offset, const void *data, size_t count) {
  if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
  if (count) memcpy(bytes_.data() + offset, data, count);
  return true;
}

bool CopyRange(ByteSource &source, uint64_t offset, uint64_t count, ByteSink &sink,
               std::string *error) {
  /* Large enough that the per-call cost vanishes, small enough that a
   * gigabyte archive never shows in the memory figures. */
  constexpr size_t Piece = 1 << 20;
  // A count below one piece gets a buffer of just that size; a count of 2.5 MB runs as pieces of 1
  // MB, 1 MB and 0.5 MB.
  std::vector<uint8_t> buffer((size_t)(count < Piece ? count : Piece));
  while (count > 0) {
    size_t n = (size_t)(count < Piece ? count : Piece);
    if (!source.Read(offset, buffer.data(), n)) {
      *error = source.Error();
      return false;
    }
    if (!sink.Write(buffer.data(), n)) {
      *error = sink.Error();
      return false;
    }
    offset += n;
    count -= n;
  }
  return true;
}
