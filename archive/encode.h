/* Encoder for the archive's compressed stream format (the decoder's
 * counterpart in decompress.cpp).  It serves the archive writer and the
 * tests; the updater itself never links it.
 *
 * The input is parsed in blocks of EncodeBlockSize bytes.  Each block is
 * parsed on its own, with only the EncodeHistory bytes before it (the
 * format's whole window) as history to match against, and its codes end
 * exactly at the block's end; the codes of all blocks then go in order
 * into the one stream, whose control words run on across blocks.  So
 * blocks can be parsed in any order and on any number of threads, and the
 * stream is the same bytes whatever the number: a block's parse depends on
 * nothing but its own bytes, its history and the level. */
#ifndef ARCHIVE_ENCODE_H
#define ARCHIVE_ENCODE_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

/* Levels: Store writes literals only; Fast is a greedy hash-chain parse;
 * Best picks the cheapest parse in bits over the candidates of a deeper
 * match search.  Levels 2 to 8 lie between: 2 to 5 parse greedily with
 * longer chains, 6 to 8 parse like Best with shorter ones. */
constexpr int EncodeLevelStore = 0, EncodeLevelFast = 1, EncodeLevelBest = 9;

/* A constant of the stream writer, never a function of the thread count:
 * the output depends on it.  Large enough that the history parsed again
 * for each block costs little (8 KiB in 256 KiB), small enough that a few
 * blocks per thread in flight stay a few MiB. */
constexpr size_t EncodeBlockSize = 256 * 1024;
constexpr size_t EncodeHistory = 8192;

/* Largest stream EncodeStream can produce for n input bytes at any level. */
size_t EncodeBound(size_t n);

/* Compresses src[0..n) into dst, which has room for capacity bytes; returns
 * the stream's length, or 0 when capacity is too small (a stream is never
 * empty: even no input takes 5 bytes), in which case nothing is written to
 * dst.  The stream ends exactly at its end-of-stream code's last byte, with
 * the last control word's unused bits set to a single 1 followed by zeros.
 * The same bytes as a StreamEncoder's at the same level. */
size_t EncodeStream(const uint8_t *src, size_t n, uint8_t *dst, size_t capacity,
                    int level);

/* Encodes streams from input handed over block by block, parsing the blocks
 * on `threads` threads (1: on the caller's thread, when a block is
 * emitted).  One stream at a time; the threads live as long as the object.
 * All calls come from one thread.
 *
 *   Begin();
 *   while input remains:
 *     while (HasRoom() && input remains) { read into BlockBuffer(); Submit(n); }
 *     EmitOldest(&out);          // write out, which holds final bytes only
 *   while (Pending()) EmitOldest(&out);
 *   End(&out);
 *
 * Every block but a stream's last has exactly EncodeBlockSize bytes.  At
 * most 2 * threads blocks are in flight, which bounds the memory: about
 * 5 MB a thread at the best level (parse tables, two blocks and their codes). */
class StreamEncoder {
 public:
  StreamEncoder(int level, unsigned threads);
  ~StreamEncoder();
  StreamEncoder(const StreamEncoder &) = delete;
  StreamEncoder &operator=(const StreamEncoder &) = delete;

  /* Starts a new stream; any blocks of an earlier one must have been
   * emitted or dropped with Cancel. */
  void Begin();
  /* True when another block may be handed over now. */
  bool HasRoom() const;
  /* Room for the next block's bytes (EncodeBlockSize), valid until Submit. */
  uint8_t *BlockBuffer();
  /* Hands over the block of size bytes written into BlockBuffer(). */
  void Submit(size_t size);
  /* Blocks handed over and not yet emitted. */
  size_t Pending() const;
  /* Waits for the oldest pending block's parse, codes it into the stream
   * and appends the stream bytes that are now final to *out.  Returns the
   * block's size in input bytes. */
  size_t EmitOldest(std::vector<uint8_t> *out);
  /* Closes the stream (end-of-stream code, last control word) and appends
   * its remaining bytes to *out.  No block may be pending. */
  void End(std::vector<uint8_t> *out);
  /* Drops every pending block and the stream begun (waits for the parses
   * under way to finish). */
  void Cancel();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

#endif
