// DecodeMemberPieces, whose worker thread decodes one piece ahead of the
// caller: the pieces join to the member whatever their size, each fits its
// room, a refused piece or a damaged stream stops the decode at once, and
// nothing is written outside the buffer.  Natively and under Wine (real
// threads); natively also with the worker's events and thread failing to
// be made, which must give the same pieces on the calling thread.  And the
// member expected next, whose start the caller decodes while it waits: it
// comes out the same however far it was decoded ahead.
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

// The member's stream broken in each way a decode must find: cut short
// (inside the codes, just before the end code), running past the size
// given, ending a byte before it.
struct Damaged {
  const char *what;
  Bytes stream;
  DWORD size;
};

std::vector<Damaged> DamagedStreams(const Bytes &data, const Bytes &whole) {
  return {
      {"cut after a tenth", Bytes(whole.begin(), whole.begin() + whole.size() / 10),
       (DWORD)data.size()},
      {"cut before its end code", Bytes(whole.begin(), whole.end() - 2),
       (DWORD)data.size()},
      {"running past the size", whole, (DWORD)data.size() - 5000},
      {"ending a byte short", whole, (DWORD)data.size() + 1},
  };
}

TEST(MemberPieces, ADamagedStreamIsFoundWhereverItBreaks) {
  const Bytes data = MemberData(), whole = Encode(data);
  for (const Damaged &c : DamagedStreams(data, whole)) {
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

// Decodes the expected member's start in stretches of stretch bytes until
// at least want bytes are out or nothing more is to be decoded ahead.
void DecodeAhead(DWORD want, DWORD stretch) {
  while (DecodedAheadBytes() < want && DecodeExpectedAhead(stretch)) {
  }
}

// Every test here leaves no member expected or decoded ahead.
class ExpectedMember : public ::testing::Test {
 protected:
  void SetUp() override { ForgetMemberPieces(); }
  void TearDown() override { ForgetMemberPieces(); }
};

// However far its start was decoded ahead (nothing, a stretch ending
// inside a code or inside a piece, whole pieces, all but the end, the
// whole member), in whatever stretches, the member is handed over in the
// very pieces of a decode with nothing ahead, and joins to the member.
TEST_F(ExpectedMember, ComesOutInTheSamePiecesHoweverFarItWasDecodedAhead) {
  const Bytes data = MemberData(), stream = Encode(data);
  const DWORD size = (DWORD)data.size();
  struct Case {
    DWORD want, stretch;
  } cases[] = {{0, 0},
               {1, 1000},
               {1000, 333},
               {8192 + 7, 4096},
               {size - 300, 64 * 1024},
               {size, 64 * 1024},
               {size, 282}};
  for (DWORD piece : {DECODER_LONGEST_CODE, 4096u, 65536u}) {
    Taken plain;
    int refused = -1;
    bool canary_intact = false;
    ASSERT_EQ(Decode(stream, size, piece, &plain, &refused, &canary_intact), 1);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(c.want) + " ahead in stretches of " +
                   std::to_string(c.stretch) + ", pieces of " + std::to_string(piece));
      ExpectMemberPieces(stream.data(), (DWORD)stream.size(), size, piece);
      DecodeAhead(c.want, c.stretch);
      if (c.want) {
        EXPECT_GT(DecodedAheadBytes(), 0u);
      }
      Taken taken;
      ASSERT_EQ(Decode(stream, size, piece, &taken, &refused, &canary_intact), 1);
      EXPECT_EQ(refused, 0);
      EXPECT_TRUE(canary_intact);
      EXPECT_TRUE(taken.bytes == data);
      EXPECT_EQ(taken.sizes, plain.sizes);
      // Its turn came: it is expected no longer, and the caller's waits
      // decoded no more of it.
      EXPECT_EQ(DecodedAheadBytes(), 0u);
      ForgetMemberPieces();
    }
  }
}

// A member larger than the buffer ahead, in the extractor's pieces: the
// buffer fills inside a piece, which its turn finishes.
TEST_F(ExpectedMember, ABufferFullInsideAPieceIsFinishedAtTheMembersTurn) {
  Bytes data;
  const Bytes unit = MemberData();
  while (data.size() < MEMBER_AHEAD_BYTES + 600000)
    data.insert(data.end(), unit.begin(), unit.end());
  Bytes stream(EncodeBound(data.size()));
  stream.resize(EncodeStream(data.data(), data.size(), stream.data(), stream.size(),
                             EncodeLevelFast));
  const DWORD size = (DWORD)data.size(), piece = 512 * 1024;
  Taken plain, taken;
  int refused = -1;
  bool canary_intact = false;
  ASSERT_EQ(Decode(stream, size, piece, &plain, &refused, &canary_intact), 1);
  ExpectMemberPieces(stream.data(), (DWORD)stream.size(), size, piece);
  DecodeAhead(size, 64 * 1024);
  EXPECT_EQ(DecodedAheadBytes(), MEMBER_AHEAD_BYTES);
  ASSERT_EQ(Decode(stream, size, piece, &taken, &refused, &canary_intact), 1);
  EXPECT_TRUE(taken.bytes == data);
  EXPECT_EQ(taken.sizes, plain.sizes);
}

// The start is held for its own member and piece size only: another
// member, or the same one in pieces of another size, decodes from its
// stream and leaves it; a member expected in its place replaces it.
TEST_F(ExpectedMember, BytesAheadServeOnlyTheirMember) {
  const Bytes data = MemberData(), stream = Encode(data);
  const Bytes other_data(data.begin(), data.begin() + 50000), other = Encode(other_data);
  ExpectMemberPieces(stream.data(), (DWORD)stream.size(), (DWORD)data.size(), 4096);
  DecodeAhead(20000, 4096);
  Taken taken;
  int refused = -1;
  bool canary_intact = false;
  ASSERT_EQ(
      Decode(other, (DWORD)other_data.size(), 4096, &taken, &refused, &canary_intact), 1);
  EXPECT_TRUE(taken.bytes == other_data);
  EXPECT_GE(DecodedAheadBytes(), 20000u);

  Taken smaller;
  ASSERT_EQ(Decode(stream, (DWORD)data.size(), 1024, &smaller, &refused, &canary_intact),
            1);
  EXPECT_TRUE(smaller.bytes == data);
  EXPECT_GE(DecodedAheadBytes(), 20000u);

  ExpectMemberPieces(other.data(), (DWORD)other.size(), (DWORD)other_data.size(), 4096);
  DecodeAhead(10000, 4096);
  for (const auto &[member, member_stream] :
       {std::pair{&data, &stream}, std::pair{&other_data, &other}}) {
    Taken again;
    ASSERT_EQ(Decode(*member_stream, (DWORD)member->size(), 4096, &again, &refused,
                     &canary_intact),
              1);
    EXPECT_TRUE(again.bytes == *member);
  }
}

// A refused piece among the bytes decoded ahead ends the decode there; a
// damaged stream fails at the member's turn as it does without decoding
// ahead, wherever the damage lies.
TEST_F(ExpectedMember, RefusalsAndDamageAreReportedAtTheMembersTurn) {
  const Bytes data = MemberData(), whole = Encode(data);
  for (size_t refuse_at : {size_t(0), size_t(2), size_t(30)}) {
    SCOPED_TRACE("refused piece " + std::to_string(refuse_at));
    ExpectMemberPieces(whole.data(), (DWORD)whole.size(), (DWORD)data.size(), 4096);
    DecodeAhead(100000, 4096);
    Taken taken;
    taken.refuse_at = refuse_at;
    int refused = -1;
    bool canary_intact = false;
    EXPECT_EQ(Decode(whole, (DWORD)data.size(), 4096, &taken, &refused, &canary_intact),
              0);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(taken.sizes.size(), refuse_at + 1);
  }
  for (const Damaged &c : DamagedStreams(data, whole)) {
    for (DWORD want : {DWORD(4096), c.size}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(want) + " ahead");
      ExpectMemberPieces(c.stream.data(), (DWORD)c.stream.size(), c.size, 4096);
      DecodeAhead(want, 4096);
      Taken taken;
      int refused = -1;
      bool canary_intact = false;
      EXPECT_EQ(Decode(c.stream, c.size, 4096, &taken, &refused, &canary_intact), 0);
      EXPECT_EQ(refused, 0);
      EXPECT_TRUE(canary_intact);
    }
  }
}

// With real threads: while the worker decodes one member, the caller's
// waits decode the expected one's start, which then comes out the same.
// How far it gets depends on the timing; over a few tries it gets some way.
TEST_F(ExpectedMember, TheCallersWaitsDecodeTheNextMembersStart) {
  const Bytes data = MemberData(), stream = Encode(data);
  const Bytes next_data(data.rbegin(), data.rend()), next = Encode(next_data);
#ifndef _WIN32
  SimReset();
  SimSetProcessorCount(2);
#else
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  if (info.dwNumberOfProcessors < 2)
    GTEST_SKIP() << "one processor: no worker to wait for";
#endif
  Taken plain;
  int plain_refused = -1;
  bool plain_canary = false;
  ASSERT_EQ(
      Decode(next, (DWORD)next_data.size(), 1024, &plain, &plain_refused, &plain_canary),
      1);
  bool decoded_ahead = false;
  for (int attempt = 0; attempt < 20 && !decoded_ahead; attempt++) {
    ForgetMemberPieces();
    ExpectMemberPieces(next.data(), (DWORD)next.size(), (DWORD)next_data.size(), 1024);
    Taken first, second;
    int refused = -1;
    bool canary_intact = false;
    ASSERT_EQ(Decode(stream, (DWORD)data.size(), 1024, &first, &refused, &canary_intact),
              1);
    EXPECT_TRUE(first.bytes == data);
    decoded_ahead = DecodedAheadBytes() > 0;
    ASSERT_EQ(
        Decode(next, (DWORD)next_data.size(), 1024, &second, &refused, &canary_intact),
        1);
    EXPECT_TRUE(second.bytes == next_data);
    EXPECT_EQ(second.sizes, plain.sizes);
  }
  EXPECT_TRUE(decoded_ahead);
#ifndef _WIN32
  SimReset();
#endif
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
