// Piecewise decoding for the tests and the fuzz target: the stream decoded
// with DecodePiece into pieces whose rooms a caller-supplied function
// chooses, each piece a fresh heap block holding exactly the history the
// decoder asks for, the room and canary bytes, so the sanitizers and the
// canaries catch any read before the history or write past the room.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "archive/decompress.h"
#include "tests/support/stream_builder.h"

namespace codec_test {

struct PieceStops {
  int pieces = 0;
  int mid_word = 0;    // stopped with the control word partly used
  int short_room = 0;  // stopped before a code with room left (inside a match)
  int full_room = 0;   // stopped with the room exactly used (inside a literal run)
  bool canaries_intact = true;
};

// Decodes at most capacity bytes.  next_room() gives each piece's room
// (at least 1); when a piece takes no code, the room grows to the longest
// code, and when even that takes none the output would pass capacity, which
// is a failure as it is for DecompressStream.
inline Decoded DecodeInPieces(const std::vector<uint8_t> &stream, size_t capacity,
                              const std::function<uint32_t()> &next_room,
                              PieceStops *stops = nullptr) {
  constexpr uint8_t kCanary = 0x5A;
  constexpr size_t kCanaries = 16;
  PieceStops local;
  PieceStops &s = stops ? *stops : local;
  std::vector<uint8_t> in(stream);
  StreamDecoder decoder;
  StartDecoding(&decoder, in.data(), (DWORD)in.size());
  Decoded r;
  for (;;) {
    size_t left = capacity - r.out.size();
    uint32_t room = (uint32_t)std::min<size_t>(std::max<uint32_t>(next_room(), 1), left);
    DWORD history = decoder.history;
    DWORD produced = 0;
    for (;;) {
      std::vector<uint8_t> block(history + room + kCanaries, kCanary);
      std::copy(r.out.end() - history, r.out.end(), block.begin());
      BYTE *piece = block.data() + history;
      if (!DecodePiece(&decoder, piece, room, &produced)) return r;
      for (size_t k = history + room; k < block.size(); k++)
        if (block[k] != kCanary) s.canaries_intact = false;
      r.out.insert(r.out.end(), piece, piece + produced);
      if (produced > 0 || decoder.finished) break;
      uint32_t wider = (uint32_t)std::min<size_t>(DECODER_LONGEST_CODE, left);
      if (wider <= room) return r;  // the next code cannot fit the capacity
      room = wider;
    }
    s.pieces++;
    if (decoder.finished) break;
    if (decoder.bits % 32 != 0) s.mid_word++;
    if (produced < room)
      s.short_room++;
    else
      s.full_room++;
  }
  r.ok = true;
  r.consumed = (size_t)(decoder.next - in.data());
  return r;
}

}  // namespace codec_test
