#include "tools/pe/pe_checksum.h"

void PeChecksum::Add(const uint8_t *data, size_t count) {
  size_t i = 0;
  /* A byte at an odd file position is the high half of its word. */
  if ((length_ & 1) && count) {
    sum_ += (uint64_t)data[0] << 8;
    i = 1;
  }
  for (; i + 1 < count; i += 2) sum_ += (uint64_t)data[i] | (uint64_t)data[i + 1] << 8;
  if (i < count) sum_ += data[i];
  length_ += count;
}

uint32_t PeChecksum::Value() const {
  /* Folding the carries at the end gives what folding after every word
   * gives: both are the ones' complement sum of the words. */
  uint64_t sum = sum_;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return (uint32_t)(sum + length_);
}
