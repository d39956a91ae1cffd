/*
 * Wraps our stream encoder and decoder, raw deflate from zlib, LZ4, LZ4 HC and a plain copy behind
 * the BenchCodec function-pointer shape, then builds the lists of codecs that the benchmark
 * registers. Every encoder returns 0 on failure, and every decoder succeeds only when it produces
 * exactly the expected length. The zlib adapters keep their stream states in statics that live
 * across calls and are reset before each member. The previous decoder's entries exist only when
 * the build defines HAVE_PREVIOUS_DECODER.
 */
#include "bench/codecs.h"

#include <cstring>

#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include "archive/decompress.h"
#include "archive/encode.h"

#ifdef HAVE_PREVIOUS_DECODER
// The previous decoder's DecompressStream, compiled under this name.
int PreviousDecompressStream(BYTE *destination, DWORD capacity, const BYTE *source,
                             DWORD source_size, DWORD *produced, DWORD *consumed);

#endif

namespace {

// The level is ignored, since EncodeBound depends only on the input length.
size_t QpkBound(size_t n, int) { return EncodeBound(n); }

size_t QpkEncode(const uint8_t *src, size_t n, uint8_t *dst, size_t capacity, int level) {
  return EncodeStream(src, n, dst, capacity, level);
}

// Fails when the stream yields fewer or more than n bytes, or leaves some of its stream_size bytes
// unread.
bool QpkDecode(const uint8_t *stream, size_t stream_size, uint8_t *dst, size_t n) {
  DWORD produced = 0, consumed = 0;
  if (!DecompressStream(dst, (DWORD)n, stream, (DWORD)stream_size, &produced, &consumed))
    return false;
  return produced == n && consumed == stream_size;
}

#ifdef HAVE_PREVIOUS_DECODER
bool PreviousQpkDecode(const uint8_t *stream, size_t stream_size, uint8_t *dst,
                       size_t n) {
  DWORD produced = 0, consumed = 0;
  if (!PreviousDecompressStream(dst, (DWORD)n, stream, (DWORD)stream_size, &produced,
                                &consumed))
    return false;
  return produced == n && consumed == stream_size;
}
#endif

// Raw deflate (no zlib header, no Adler-32): our streams carry no checksum
// either, so the comparison is of the coding alone.  One stream state per
// level, reset between members, as a tool packing many files would keep it.
constexpr int kRawDeflateWindowBits = -15;
constexpr int kDefaultMemLevel = 8;

// Keeps one deflate state per zlib level, 0 to 9, created on first use. The deflateReset before
// each return makes every member start from an empty window. A failed init returns null without
// setting ready, so the next call tries again.
z_stream *DeflateState(int level) {
  static z_stream states[10];
  static bool ready[10];
  if (!ready[level]) {
    if (deflateInit2(&states[level], level, Z_DEFLATED, kRawDeflateWindowBits,
                     kDefaultMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
      return nullptr;
    ready[level] = true;
  }
  deflateReset(&states[level]);
  return &states[level];
}

z_stream *InflateState() {
  static z_stream state;
  static bool ready;
  if (!ready) {
    if (inflateInit2(&state, kRawDeflateWindowBits) != Z_OK) return nullptr;
    ready = true;
  }
  inflateReset(&state);
  return &state;
}

// Adds 16 bytes of headroom to zlib's own bound. The level is ignored.
size_t ZlibBound(size_t n, int) { return compressBound((uLong)n) + 16; }

size_t ZlibEncode(const uint8_t *src, size_t n, uint8_t *dst, size_t capacity,
                  int level) {
  z_stream *z = DeflateState(level);
  if (!z) return 0;
  z->next_in = const_cast<Bytef *>(src);
  z->avail_in = (uInt)n;
  z->next_out = dst;
  z->avail_out = (uInt)capacity;
  // With a single Z_FINISH call, any result other than Z_STREAM_END (for example, output that does
  // not fit in capacity) is reported as 0. total_out counts from the last reset, so it is this
  // member's length alone.
  if (deflate(z, Z_FINISH) != Z_STREAM_END) return 0;
  return z->total_out;
}

bool ZlibDecode(const uint8_t *stream, size_t stream_size, uint8_t *dst, size_t n) {
  z_stream *z = InflateState();
  if (!z) return false;
  z->next_in = const_cast<Bytef *>(stream);
  z->avail_in = (uInt)stream_size;
  z->next_out = dst;
  z->avail_out = (uInt)n;
  // Requires the end of the deflate stream, exactly n bytes out and no input left over, the same
  // test as QpkDecode.
  return inflate(z, Z_FINISH) == Z_STREAM_END && z->total_out == n && z->avail_in == 0;
}

size_t Lz4Bound(size_t n, int) { return (size_t)LZ4_compressBound((int)n); }

size_t Lz4Encode(const uint8_t *src, size_t n, uint8_t *dst, size_t capacity, int) {
  return (size_t)LZ4_compress_default((const char *)src, (char *)dst, (int)n,
                                      (int)capacity);
}

size_t Lz4HcEncode(const uint8_t *src, size_t n, uint8_t *dst, size_t capacity,
                   int level) {
  return (size_t)LZ4_compress_HC((const char *)src, (char *)dst, (int)n, (int)capacity,
                                 level);
}

// The bounds-checked decoder: ours checks its bounds as well.
bool Lz4Decode(const uint8_t *stream, size_t stream_size, uint8_t *dst, size_t n) {
  // LZ4_decompress_safe returns the decoded byte count, or a negative value on error, so only
  // exactly n counts as success.
  return LZ4_decompress_safe((const char *)stream, (char *)dst, (int)stream_size,
                             (int)n) == (int)n;
}

// For the copy row, the stream is the input itself, so the bound is n and decoding requires
// stream_size to equal n.
size_t CopyBound(size_t n, int) { return n; }

size_t CopyEncode(const uint8_t *src, size_t n, uint8_t *dst, size_t capacity, int) {
  if (capacity < n) return 0;
  std::memcpy(dst, src, n);
  return n;
}

bool CopyDecode(const uint8_t *stream, size_t stream_size, uint8_t *dst, size_t n) {
  if (stream_size != n) return false;
  std::memcpy(dst, stream, n);
  return true;
}

// These are the zlib levels of the table rows. The LZ4 HC level serves as both its row label and
// the value passed to LZ4_compress_HC.
constexpr int kZlibLevels[] = {1, 6, 9};
constexpr int kLz4HcLevel = 12;

}  // namespace

BenchCodec QpkCodec(int level) {
  return {"qpk", std::to_string(level), QpkBound, QpkEncode, QpkDecode, level};
}

// These two bound the loop that round-trips every level of our encoder that is not already in the
// table.
int QpkLowestLevel() { return EncodeLevelStore; }
int QpkHighestLevel() { return EncodeLevelBest; }

// The order here is the row order of the main table. The level string is part of each case key, so
// two entries of one codec must differ in it. The lz4 entry's level_value of 1 is never read by
// Lz4Encode.
std::vector<BenchCodec> TableCodecs() {
  std::vector<BenchCodec> codecs;
  codecs.push_back(QpkCodec(EncodeLevelFast));
  codecs.push_back(QpkCodec(EncodeLevelBest));
  for (int level : kZlibLevels)
    codecs.push_back(
        {"zlib", std::to_string(level), ZlibBound, ZlibEncode, ZlibDecode, level});
  codecs.push_back({"lz4", "fast", Lz4Bound, Lz4Encode, Lz4Decode, 1});
  codecs.push_back({"lz4hc", std::to_string(kLz4HcLevel), Lz4Bound, Lz4HcEncode,
                    Lz4Decode, kLz4HcLevel});
  codecs.push_back({"memcpy", "-", CopyBound, CopyEncode, CopyDecode, 0});
  return codecs;
}

// These entries reuse our encoder and change only the decoder. Their level strings equal those of
// the qpk table rows, which is how the benchmark pairs each one with our decode of the same
// streams.
std::vector<BenchCodec> PreviousDecoderCodecs() {
  std::vector<BenchCodec> codecs;
#ifdef HAVE_PREVIOUS_DECODER
  for (int level : {EncodeLevelFast, EncodeLevelBest})
    codecs.push_back({"qpk-prev", std::to_string(level), QpkBound, QpkEncode,
                      PreviousQpkDecode, level});
#endif
  return codecs;
}

std::string PreviousDecoderRevision() {
#ifdef HAVE_PREVIOUS_DECODER
  // This is a macro supplied by the build together with HAVE_PREVIOUS_DECODER.
  return PREVIOUS_DECODER_REVISION;
#else
  return "";
#endif
}
