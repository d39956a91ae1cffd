// DecodeMemberPieces, whose worker thread decodes one piece ahead of the
// caller: the pieces are exactly the piece size but the last, whatever the
// data and whatever the size (below the longest match too), and join to the
// member; a refused piece or a damaged stream stops the decode at once, and
// nothing is written outside the buffer.  Natively and under Wine (real
// threads); natively also with the worker's events and thread failing to
// be made, which must give the same pieces on the calling thread, and with
// the worker living from a run's first member of several pieces to its end.
// And the member expected next, whose start the caller decodes while it
// waits: it comes out the same however far it was decoded ahead.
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
// every kind of code, over many pieces.  200000 bytes, a multiple of some
// piece sizes below.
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
  data.resize(200000);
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

constexpr uint8_t Canary = 0xA5;

// Every test begins and ends a run of its own: no member expected or
// decoded ahead, no worker.
class MemberPieces : public ::testing::Test {
 protected:
  void SetUp() override { EndMemberPieces(); }
  void TearDown() override { EndMemberPieces(); }
};

// One decode into a buffer with canary bytes behind it.
int Decode(const Bytes &stream, DWORD size, DWORD piece, Taken *taken, int *refused,
           bool *canary_intact) {
  Bytes buffer(MEMBER_PIECES_BUFFER(piece) + 64, Canary);
  int result = DecodeMemberPieces(stream.data(), (DWORD)stream.size(), size,
                                  buffer.data(), piece, Take, taken, refused);
  *canary_intact = true;
  for (size_t i = MEMBER_PIECES_BUFFER(piece); i < buffer.size(); i++)
    *canary_intact &= buffer[i] == Canary;
  return result;
}

// Every piece but the last holds exactly piece bytes, and the last the rest.
void ExpectExactPieces(const std::vector<DWORD> &sizes, DWORD size, DWORD piece) {
  ASSERT_EQ(sizes.size(), std::max<size_t>(1, (size + piece - 1) / piece));
  for (size_t i = 0; i + 1 < sizes.size(); i++) EXPECT_EQ(sizes[i], piece) << i;
  EXPECT_EQ(sizes.back(), size - (sizes.size() - 1) * piece);
}

// Pieces below the longest match (a match cut across several pieces), at
// it and above, each on a member of a few hundred pieces at most (every
// hand-over to the worker costs a wake-up on a busy machine); some sizes
// are a multiple of the piece, so that the last piece is whole too.
const struct {
  DWORD piece, size;
} PieceCases[] = {{7, 2000},
                  {100, 30000},
                  {DECODER_LONGEST_CODE - 1, 50000},
                  {DECODER_LONGEST_CODE, 200000},
                  {1000, 200000},
                  {4000, 200000},
                  {65536, 200000}};

TEST_F(MemberPieces, PiecesOfAnySizeJoinToTheMember) {
  const Bytes whole = MemberData();
  for (const auto &c : PieceCases) {
    SCOPED_TRACE("pieces of " + std::to_string(c.piece));
    const Bytes data(whole.begin(), whole.begin() + c.size), stream = Encode(data);
    ASSERT_LT(stream.size(), data.size());
    Taken taken;
    int refused = -1;
    bool canary_intact = false;
    ASSERT_EQ(Decode(stream, c.size, c.piece, &taken, &refused, &canary_intact), 1);
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(canary_intact);
    EXPECT_TRUE(taken.bytes == data);
    ExpectExactPieces(taken.sizes, c.size, c.piece);
  }
}

TEST_F(MemberPieces, ARefusedPieceEndsTheDecodeThere) {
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

TEST_F(MemberPieces, ADamagedStreamIsFoundWhereverItBreaks) {
  const Bytes data = MemberData(), whole = Encode(data);
  for (const Damaged &c : DamagedStreams(data, whole)) {
    for (DWORD piece : {1000u, 4096u}) {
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

using ExpectedMember = MemberPieces;

// However far its start was decoded ahead (nothing, a stretch ending
// inside a code or inside a piece, whole pieces, all but the end, the
// whole member), in whatever stretches, the member is handed over in the
// very pieces of a decode with nothing ahead, and joins to the member.
TEST_F(ExpectedMember, ComesOutInTheSamePiecesHoweverFarItWasDecodedAhead) {
  const Bytes whole = MemberData();
  for (const auto &p : {PieceCases[1], PieceCases[3], PieceCases[5], PieceCases[6]}) {
    const Bytes data(whole.begin(), whole.begin() + p.size), stream = Encode(data);
    const DWORD size = p.size, piece = p.piece;
    const struct {
      DWORD want, stretch;
    } cases[] = {{0, 0},
                 {1, 1000},
                 {1000, 333},
                 {8192 + 7, 4096},
                 {size - 300, 64 * 1024},
                 {size, 64 * 1024},
                 {size, 282}};
    Taken plain;
    int refused = -1;
    bool canary_intact = false;
    ASSERT_EQ(Decode(stream, size, piece, &plain, &refused, &canary_intact), 1);
    ExpectExactPieces(plain.sizes, size, piece);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.want) + " ahead in stretches of " +
                   std::to_string(c.stretch) + ", pieces of " + std::to_string(piece));
      ExpectMemberPieces(stream.data(), (DWORD)stream.size(), size);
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
  ExpectMemberPieces(stream.data(), (DWORD)stream.size(), size);
  DecodeAhead(size, 64 * 1024);
  EXPECT_EQ(DecodedAheadBytes(), MEMBER_AHEAD_BYTES);
  ASSERT_EQ(Decode(stream, size, piece, &taken, &refused, &canary_intact), 1);
  EXPECT_TRUE(taken.bytes == data);
  EXPECT_EQ(taken.sizes, plain.sizes);
}

// The start is held for its own member only, and serves it in pieces of
// any size: another member decodes from its stream and leaves it; a
// member expected in its place replaces it.
TEST_F(ExpectedMember, BytesAheadServeOnlyTheirMember) {
  const Bytes data = MemberData(), stream = Encode(data);
  const Bytes other_data(data.begin(), data.begin() + 50000), other = Encode(other_data);
  ExpectMemberPieces(stream.data(), (DWORD)stream.size(), (DWORD)data.size());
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
  ExpectExactPieces(smaller.sizes, (DWORD)data.size(), 1024);
  EXPECT_EQ(DecodedAheadBytes(), 0u);

  ExpectMemberPieces(stream.data(), (DWORD)stream.size(), (DWORD)data.size());
  DecodeAhead(20000, 4096);
  ExpectMemberPieces(other.data(), (DWORD)other.size(), (DWORD)other_data.size());
  DecodeAhead(10000, 4096);
  EXPECT_LT(DecodedAheadBytes(), 20000u);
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
    ExpectMemberPieces(whole.data(), (DWORD)whole.size(), (DWORD)data.size());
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
    for (DWORD piece : {1000u, 4096u}) {
      Taken plain;
      int refused = -1;
      bool canary_intact = false;
      EXPECT_EQ(Decode(c.stream, c.size, piece, &plain, &refused, &canary_intact), 0);
      for (DWORD want : {DWORD(4096), c.size}) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(want) +
                     " ahead, pieces of " + std::to_string(piece));
        ExpectMemberPieces(c.stream.data(), (DWORD)c.stream.size(), c.size);
        DecodeAhead(want, 4096);
        Taken taken;
        EXPECT_EQ(Decode(c.stream, c.size, piece, &taken, &refused, &canary_intact), 0);
        EXPECT_EQ(refused, 0);
        EXPECT_TRUE(canary_intact);
        EXPECT_EQ(taken.sizes, plain.sizes);
      }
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
    ExpectMemberPieces(next.data(), (DWORD)next.size(), (DWORD)next_data.size());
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
  EndMemberPieces();
  SimReset();
#endif
}

#ifndef _WIN32
// Two events and a thread, made at the run's first member of several
// pieces and ended with the run; a member of one piece makes none.
TEST_F(MemberPieces, TheWorkerLivesFromTheFirstMemberOfSeveralPiecesToTheRunsEnd) {
  const Bytes data = MemberData(), stream = Encode(data);
  SimReset();
  SimSetProcessorCount(2);
  SimFaultArm(0, SimFaultThread, 0);
  Taken one_piece, first, second;
  int refused = 0;
  bool canary_intact = false;
  ASSERT_EQ(Decode(stream, (DWORD)data.size(), (DWORD)data.size(), &one_piece, &refused,
                   &canary_intact),
            1);
  EXPECT_EQ(SimFaultOperations(), 0);
  EXPECT_EQ(SimOpenHandleCount(), 0);
  for (Taken *taken : {&first, &second}) {
    ASSERT_EQ(Decode(stream, (DWORD)data.size(), 4096, taken, &refused, &canary_intact),
              1);
    EXPECT_TRUE(taken->bytes == data);
    EXPECT_EQ(SimFaultOperations(), 3);
    EXPECT_EQ(SimOpenHandleCount(), 3);
  }
  EndMemberPieces();
  EXPECT_EQ(SimOpenHandleCount(), 0);
  ASSERT_EQ(Decode(stream, (DWORD)data.size(), 4096, &first, &refused, &canary_intact),
            1);
  EXPECT_EQ(SimFaultOperations(), 6);
  EndMemberPieces();
  EXPECT_EQ(SimOpenHandleCount(), 0);
  SimReset();
}

// On one processor, or when an event or the thread cannot be made, nothing
// of the worker runs for the rest of the run: what was made is closed
// again, nothing more is tried, no wait decodes the next member's start,
// and every member comes out in the pieces the worker gives, on the
// calling thread, the one whose start was decoded ahead too.
TEST_F(MemberPieces, WithoutAWorkerThePiecesAreTheSame) {
  const Bytes data = MemberData(), stream = Encode(data);
  const Bytes next_data(data.rbegin(), data.rend()), next = Encode(next_data);
  const DWORD size = (DWORD)data.size(), piece = 4096;
  SimReset();
  SimSetProcessorCount(2);
  Taken plain;
  int refused = 0;
  bool canary_intact = false;
  ASSERT_EQ(Decode(stream, size, piece, &plain, &refused, &canary_intact), 1);
  EndMemberPieces();
  const struct {
    const char *what;
    DWORD processors;
    int failing;  // the creating call that fails: 1, 2 the events, 3 the thread
  } ways[] = {
      {"one processor", 1, 0},
      {"no first event", 2, 1},
      {"no second event", 2, 2},
      {"no thread", 2, 3},
  };
  for (const auto &way : ways) {
    for (DWORD ahead : {DWORD(0), DWORD(5000), 3 * piece, size}) {
      SCOPED_TRACE(std::string(way.what) + ", " + std::to_string(ahead) + " ahead");
      SimSetProcessorCount(way.processors);
      SimFaultArm(way.failing, SimFaultThread, 0);
      ExpectMemberPieces(stream.data(), (DWORD)stream.size(), size);
      DecodeAhead(ahead, 4096);
      // The member decoded ahead, then two more members of several pieces
      // in the same run, the expected one's start decoded by no wait.
      for (int member = 0; member < 3; member++) {
        Taken here;
        if (member == 1) ExpectMemberPieces(next.data(), (DWORD)next.size(), size);
        EXPECT_EQ(Decode(stream, size, piece, &here, &refused, &canary_intact), 1);
        EXPECT_TRUE(canary_intact);
        EXPECT_EQ(here.sizes, plain.sizes);
        EXPECT_TRUE(here.bytes == data);
      }
      EXPECT_EQ(DecodedAheadBytes(), 0u);
      EXPECT_EQ(SimFaultOperations(), way.failing);
      EXPECT_EQ(SimFaultsInjected(), way.failing ? 1 : 0);
      EXPECT_EQ(SimOpenHandleCount(), 0);
      EndMemberPieces();
    }
  }
  SimReset();
}
#endif

}  // namespace
