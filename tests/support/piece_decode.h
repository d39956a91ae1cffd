// Piecewise decoding for the tests and the fuzz target: the stream decoded
// with DecodePiece into pieces whose rooms a caller-supplied function
// chooses, each piece a fresh heap block holding exactly the history the
// decoder asks for, the room and canary bytes, so the sanitizers and the
// canaries catch any read before the history or write past the room.  It
// also records whether every piece came back full.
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
  int mid_word = 0;   // stopped with the control word partly used
  int cut_match = 0;  // stopped inside a match, the rest kept for the next piece
  int at_code = 0;    // stopped between codes, before a literal
  bool exact = true;  // every piece filled its room, but one that finished
  bool canaries_intact = true;
};

// Decodes at most capacity bytes.  next_room() gives each piece's room; 0
// is allowed (such a call must change nothing), though not forever.  A
// decode that fills capacity without reaching its end code fails, as it
// does for DecompressStream.
inline Decoded DecodeInPieces(const std::vector<uint8_t> &stream, size_t capacity,
                              const std::function<uint32_t()> &next_room,
                              PieceStops *stops = nullptr) {
  constexpr uint8_t Canary = 0x5A;
  constexpr size_t Canaries = 16;
  PieceStops local;
  PieceStops &s = stops ? *stops : local;
  std::vector<uint8_t> in(stream);
  StreamDecoder decoder;
  StartDecoding(&decoder, in.data(), (DWORD)in.size());
  Decoded r;
  for (;;) {
    size_t left = capacity - r.out.size();
    uint32_t room = (uint32_t)std::min<size_t>(next_room(), left);
    DWORD history = decoder.history;
    DWORD produced = 0;
    std::vector<uint8_t> block(history + room + Canaries, Canary);
    std::copy(r.out.end() - history, r.out.end(), block.begin());
    BYTE *piece = block.data() + history;
    if (!DecodePiece(&decoder, piece, room, &produced)) return r;
    for (size_t k = history + room; k < block.size(); k++)
      if (block[k] != Canary) s.canaries_intact = false;
    if (produced != room && !decoder.finished) s.exact = false;
    r.out.insert(r.out.end(), piece, piece + produced);
    if (decoder.finished) break;
    if (left == 0) return r;  // the next byte would pass capacity
    if (room == 0) continue;
    s.pieces++;
    if (decoder.bits % 32 != 0) s.mid_word++;
    if (decoder.cut.left)
      s.cut_match++;
    else
      s.at_code++;
  }
  s.pieces++;
  r.ok = true;
  r.consumed = (size_t)(decoder.next - in.data());
  return r;
}

}  // namespace codec_test
