/* DecompressStream on arbitrary streams with an arbitrary output bound.
 *
 * Input: 2 bytes of little-endian capacity (0 to 65535), then the stream.
 * Both buffers are heap blocks of exactly their size, so AddressSanitizer
 * sees any byte read or written outside them.  Beyond memory safety the
 * target checks the contract's promises about a successful decode: it
 * stays within capacity and within the stream, it does not depend on
 * bytes after the end code or on room after its output (the same stream
 * cut at consumed, into exactly produced bytes, gives the same bytes), and
 * one byte less of room or one stream byte less makes it fail.  Decoded
 * in pieces (rooms of 0 to 600 bytes drawn from the input, each piece an
 * exact heap block behind exactly the history the decoder asks for), the
 * stream must give the same result, the same bytes and the same end, and
 * every piece must come back full but the one that reads the end code. */
#include "archive/decompress.h"
#include "tests/fuzz/fuzz_world.h"
#include "tests/support/piece_decode.h"

#include <string.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  DWORD capacity = (DWORD)data[0] | ((DWORD)data[1] << 8);
  std::vector<BYTE> source(data + 2, data + size);
  DWORD source_size = (DWORD)source.size();
  /* new[] of 0 bytes is still a block AddressSanitizer guards. */
  BYTE *stream = new BYTE[source_size];
  if (source_size) memcpy(stream, source.data(), source_size);
  BYTE *output = new BYTE[capacity];

  DWORD produced = 0xFFFFFFFFu, consumed = 0xFFFFFFFFu;
  int ok = DecompressStream(output, capacity, stream, source_size, &produced, &consumed);
  if (ok) {
    FuzzCheck(produced <= capacity);
    FuzzCheck(consumed <= source_size);
    FuzzCheck(consumed > 0);

    BYTE *exact_stream = new BYTE[consumed];
    memcpy(exact_stream, stream, consumed);
    BYTE *exact_output = new BYTE[produced];
    DWORD produced_again = 0, consumed_again = 0;
    FuzzCheck(DecompressStream(exact_output, produced, exact_stream, consumed,
                               &produced_again, &consumed_again) == 1);
    FuzzCheck(produced_again == produced);
    FuzzCheck(consumed_again == consumed);
    FuzzCheck(produced == 0 || memcmp(exact_output, output, produced) == 0);
    if (produced > 0) {
      BYTE *short_output = new BYTE[produced - 1];
      FuzzCheck(DecompressStream(short_output, produced - 1, exact_stream, consumed, 0,
                                 0) == 0);
      delete[] short_output;
    }
    /* Every byte counted as consumed was needed to reach the end code. */
    FuzzCheck(
        DecompressStream(exact_output, produced, exact_stream, consumed - 1, 0, 0) == 0);
    delete[] exact_output;
    delete[] exact_stream;
  }
  /* The same stream in pieces: the rooms come from a generator seeded by
   * the input, so a saved input replays the same pieces. */
  uint32_t seed = 2166136261u;
  for (size_t i = 0; i < size; i++) seed = (seed ^ data[i]) * 16777619u;
  uint32_t widest = seed % 4 == 0 ? 8 : 600;
  codec_test::PieceStops stops;
  codec_test::Decoded pieces = codec_test::DecodeInPieces(
      source, capacity,
      [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % (widest + 1);
      },
      &stops);
  FuzzCheck(stops.canaries_intact);
  FuzzCheck(stops.exact);
  FuzzCheck(pieces.ok == (ok == 1));
  if (ok) {
    FuzzCheck(pieces.consumed == consumed);
    FuzzCheck(pieces.out.size() == produced);
    FuzzCheck(produced == 0 || memcmp(pieces.out.data(), output, produced) == 0);
  }

  /* Null result pointers are allowed. */
  DecompressStream(output, capacity, stream, source_size, 0, 0);

  delete[] output;
  delete[] stream;
  return 0;
}
