// DecodeMemberPieces, whose worker thread decodes one piece ahead of the
// caller: the pieces join to the member whatever their size, each fits its
// room, a refused piece or a damaged stream stops the decode at once, and
// nothing is written outside the buffer.  Natively and under Wine (real
// threads); natively also with the worker's events and thread failing to
// be made, which must give the same pieces on the calling thread.
#include "archive/member_pieces.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/encode.h"
#ifndef _WIN32
#include "platform/sim/sim_control.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Phrases repeated at every distance, runs and bytes with no structure:
// every kind of code, over many pieces.
Bytes MemberData() {
  std::mt19937 rng(5);
  const std::string phrases[] = {"the quick brown fox ", "jumps over ", "0123456789",
                                 "SETUP.INI UPDATE.INI "};
  Bytes data;
  while (data.size() < 200000) {
    switch (rng() % 3) {
      case 0: {
        const std::string &p = phrases[rng() % 4];
        data.insert(data.end(), p.begin(), p.end());
        break;
      }
      case 1:
        data.insert(data.end(), rng() % 300 + 1, uint8_t(rng()));
        break;
      default:
        for (int n = rng() % 200; n > 0; n--) data.push_back(uint8_t(rng()));
    }
  }
  return data;
}

Bytes Encode(const Bytes &data) {
  Bytes out(EncodeBound(data.size()));
  out.resize(
      EncodeStream(data.data(), data.size(), out.data(), out.size(), EncodeLevelBest));
  return out;
}

struct Taken {
  Bytes bytes;
  std::vector<DWORD> sizes;
  size_t refuse_at = SIZE_MAX;  // the piece take refuses
};

int Take(void *context, const BYTE *piece, DWORD size) {
  Taken *taken = (Taken *)context;
  taken->sizes.push_back(size);
  if (taken->sizes.size() - 1 == taken->refuse_at) return 0;
  taken->bytes.insert(taken->bytes.end(), piece, piece + size);
  return 1;
}

const uint8_t kCanary = 0xA5;

// One decode into a buffer with canary bytes behind it.
int Decode(const Bytes &stream, DWORD size, DWORD piece, Taken *taken, int *refused,
           bool *canary_intact) {
  Bytes buffer(MEMBER_PIECES_BUFFER(piece) + 64, kCanary);
  int result = DecodeMemberPieces(stream.data(), (DWORD)stream.size(), size,
                                  buffer.data(), piece, Take, taken, refused);
  *canary_intact = true;
  for (size_t i = MEMBER_PIECES_BUFFER(piece); i < buffer.size(); i++)
    *canary_intact &= buffer[i] == kCanary;
  return result;
}

const DWORD kPieces[] = {DECODER_LONGEST_CODE, DECODER_LONGEST_CODE + 1, 1000, 4096,
                         65536};

TEST(MemberPieces, PiecesOfAnySizeJoinToTheMember) {
  const Bytes data = MemberData(), stream = Encode(data);
  ASSERT_LT(stream.size(), data.size());
  for (DWORD piece : kPieces) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Taken taken;
    int refused = -1;
    bool canary_intact = false;
    ASSERT_EQ(Decode(stream, (DWORD)data.size(), piece, &taken, &refused, &canary_intact),
              1);
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(canary_intact);
    EXPECT_TRUE(taken.bytes == data);
    ASSERT_GT(taken.sizes.size(), 1u);
    // A piece stops only before a code that might not fit its room.
    for (size_t i = 0; i + 1 < taken.sizes.size(); i++) {
      EXPECT_LE(taken.sizes[i], piece);
      EXPECT_GT(taken.sizes[i] + DECODER_LONGEST_CODE, piece);
    }
  }
}

TEST(MemberPieces, ARefusedPieceEndsTheDecodeThere) {
  const Bytes data = MemberData(), stream = Encode(data);
  const DWORD piece = 4096;
  const size_t pieces = (data.size() + piece - 1) / piece;
  for (size_t refuse_at : {size_t(0), size_t(1), size_t(2), size_t(7), pieces - 1}) {
    SCOPED_TRACE("refused piece " + std::to_string(refuse_at));
    Taken taken;
    taken.refuse_at = refuse_at;
    int refused = -1;
    bool canary_intact = false;
    EXPECT_EQ(Decode(stream, (DWORD)data.size(), piece, &taken, &refused, &canary_intact),
              0);
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(canary_intact);
    EXPECT_EQ(taken.sizes.size(), refuse_at + 1);
  }
}

TEST(MemberPieces, ADamagedStreamIsFoundWhereverItBreaks) {
  const Bytes data = MemberData(), whole = Encode(data);
  struct Case {
    const char *what;
    Bytes stream;
    DWORD size;
  } cases[] = {
      {"cut after a tenth", Bytes(whole.begin(), whole.begin() + whole.size() / 10),
       (DWORD)data.size()},
      {"cut before its end code", Bytes(whole.begin(), whole.end() - 2),
       (DWORD)data.size()},
      {"running past the size", whole, (DWORD)data.size() - 5000},
      {"ending a byte short", whole, (DWORD)data.size() + 1},
  };
  for (const Case &c : cases) {
    for (DWORD piece : {DECODER_LONGEST_CODE, 4096u}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      Taken taken;
      int refused = -1;
      bool canary_intact = false;
      EXPECT_EQ(Decode(c.stream, c.size, piece, &taken, &refused, &canary_intact), 0);
      EXPECT_EQ(refused, 0);
      EXPECT_TRUE(canary_intact);
    }
  }
}

#ifndef _WIN32
// Two events and a thread: when any of them cannot be made, the member is
// decoded on the calling thread into the same pieces, and what was made is
// closed again.  On one processor none is made.
TEST(MemberPieces, WithoutAWorkerThePiecesAreTheSame) {
  const Bytes data = MemberData(), stream = Encode(data);
  const DWORD piece = 4096;
  SimReset();
  SimSetProcessorCount(2);
  Taken ahead;
  int refused = 0;
  bool canary_intact = false;
  SimFaultArm(0, SimFaultThread, 0);
  ASSERT_EQ(Decode(stream, (DWORD)data.size(), piece, &ahead, &refused, &canary_intact),
            1);
  const int operations = SimFaultOperations();
  EXPECT_EQ(operations, 3);
  for (int n = 1; n <= operations; n++) {
    SCOPED_TRACE("failure " + std::to_string(n));
    Taken here;
    SimFaultArm(n, SimFaultThread, 0);
    EXPECT_EQ(Decode(stream, (DWORD)data.size(), piece, &here, &refused, &canary_intact),
              1);
    EXPECT_EQ(SimFaultsInjected(), 1);
    EXPECT_TRUE(canary_intact);
    EXPECT_EQ(here.sizes, ahead.sizes);
    EXPECT_TRUE(here.bytes == data);
    EXPECT_EQ(SimOpenHandleCount(), 0);
  }
  // One processor: no worker is tried.
  SimSetProcessorCount(1);
  Taken here;
  SimFaultArm(0, SimFaultThread, 0);
  EXPECT_EQ(Decode(stream, (DWORD)data.size(), piece, &here, &refused, &canary_intact),
            1);
  EXPECT_EQ(SimFaultOperations(), 0);
  EXPECT_EQ(here.sizes, ahead.sizes);
  SimReset();
}
#endif

}  // namespace
