/* The PE image checksum (the optional header's CheckSum): the file's
 * little-endian 16-bit words summed with the carry folded back in, plus
 * the file's length.  The checksum field itself counts as zero, so a
 * writer that leaves it zero while it streams the file can add every byte
 * as it goes and store the value at the end. */
#ifndef TOOLS_PE_PE_CHECKSUM_H
#define TOOLS_PE_PE_CHECKSUM_H

#include <cstddef>
#include <cstdint>

class PeChecksum {
 public:
  /* The next count bytes of the file, in order; any split is fine. */
  void Add(const uint8_t *data, size_t count);
  uint32_t Value() const;

 private:
  uint64_t length_ = 0;
  /* 16-bit words summed without folding: even a 4 GB file cannot carry
   * this past 2^48. */
  uint64_t sum_ = 0;
};

#endif
