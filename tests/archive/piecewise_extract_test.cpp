// Piecewise extraction against whole-buffer decoding, on every member of
// the test archives (the example update and the end-to-end updates packed
// at both encoder levels, the archive fuzz seeds) and of a generated
// archive whose members take many pieces.  The decoder is driven with
// rooms of 1 to 300 bytes, so its stops land inside literal runs, inside
// matches and inside control words; the extractor with pieces from 37
// bytes (a match cut across several pieces) up to its default.
#include "archive/extract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "archive/container.h"
#include "archive/decompress.h"
#include "archive/writer.h"
#include "platform/sim/sim_control.h"
#include "tests/archive/raw_archive.h"
#include "tests/support/piece_decode.h"
#include "tests/support/test_world.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t MemberTime = 133000000000000000ull;

std::vector<uint8_t> HostBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Members whose streams hold every kind of code many times over: text,
// runs and short repeats, bytes with no structure, and the three mixed.
std::vector<ArchiveMemberInput> GeneratedMembers() {
  std::mt19937 rng(11);
  std::vector<uint8_t> text = HostBytes(fs::path(SOURCE_DIR) / "archive/decompress.cpp");
  std::vector<uint8_t> noise(70000), runs, mixed;
  for (uint8_t &b : noise) b = uint8_t(rng());
  for (int i = 0; i < 4000; i++) runs.insert(runs.end(), rng() % 40 + 1, uint8_t(i % 7));
  for (size_t i = 0; mixed.size() < 300000; i++) {
    const std::vector<uint8_t> &from = i % 3 == 0 ? text : i % 3 == 1 ? noise : runs;
    size_t at = rng() % from.size(), n = std::min<size_t>(rng() % 3000, from.size() - at);
    mixed.insert(mixed.end(), from.begin() + at, from.begin() + at + n);
  }
  FILETIME t = MakeFileTime(MemberTime);
  return {{"TEXT.TXT", text, t},
          {"NOISE.BIN", noise, t},
          {"RUNS.BIN", runs, t},
          {"MIXED.BIN", mixed, t}};
}

std::vector<std::vector<uint8_t>> TestArchives() {
  std::vector<std::vector<ArchiveMemberInput>> sets = {GeneratedMembers()};
  std::vector<fs::path> folders = {fs::path(SOURCE_DIR) / "examples/update"};
  for (const auto &entry :
       fs::directory_iterator(fs::path(SOURCE_DIR) / "tests/e2e/updates"))
    folders.push_back(entry.path());
  for (const fs::path &folder : folders) {
    std::vector<ArchiveMemberInput> members;
    for (const auto &file : fs::directory_iterator(folder))
      members.push_back({file.path().filename().string(), HostBytes(file.path()),
                         MakeFileTime(MemberTime)});
    sets.push_back(members);
  }
  std::vector<std::vector<uint8_t>> archives;
  for (const auto &members : sets) {
    for (int level : {0, 1, 9}) {
      std::vector<uint8_t> image;
      std::string error;
      EXPECT_TRUE(BuildArchive(members, level, &image, &error)) << error;
      archives.push_back(image);
    }
  }
  for (const auto &seed :
       fs::directory_iterator(fs::path(SOURCE_DIR) / "tests/fuzz/seeds/archive"))
    if (seed.path().extension() == ".qpk") archives.push_back(HostBytes(seed.path()));
  return archives;
}

std::string EntryName(const ArchiveEntry &entry) {
  return std::string(entry.name, strnlen(entry.name, ARCHIVE_NAME_FIELD));
}

TEST(PiecewiseExtraction, EveryMemberOfTheTestArchivesInPiecesOfAnySize) {
  TestWorld world;
  std::mt19937 rng(7);
  codec_test::PieceStops stops;
  int members = 0, compressed = 0;
  const std::string out = world.Path("out.bin");
  for (const std::vector<uint8_t> &image : TestArchives()) {
    raw::LoadedArchive archive(image);
    ASSERT_TRUE(archive.ok());
    DWORD offset = ARCHIVE_HEADER_SIZE;
    for (DWORD i = 0; i < LoadedIndex->header.entry_count; i++) {
      const ArchiveEntry &entry = LoadedIndex->entries[i];
      std::string name = EntryName(entry);
      SCOPED_TRACE(name + ", archive of " + std::to_string(image.size()) + " bytes");
      DWORD size = 0;
      BYTE *block = LoadMember(name.c_str(), &size);
      ASSERT_NE(block, nullptr);
      std::string whole((const char *)block, size);
      GlobalFree(block);

      if (entry.flags & ARCHIVE_COMPRESSED_FLAG) {
        std::vector<uint8_t> stream(image.begin() + offset,
                                    image.begin() + offset + entry.stored_size);
        codec_test::Decoded pieces = codec_test::DecodeInPieces(
            stream, size, [&] { return uint32_t(rng() % 300 + 1); }, &stops);
        ASSERT_TRUE(pieces.ok);
        ASSERT_EQ(std::string(pieces.out.begin(), pieces.out.end()), whole);
        ASSERT_EQ(pieces.consumed, entry.stored_size);
        compressed++;
      }
      // Below the longest match too, where one match spans several pieces;
      // every piece is written whole, so there is one write a piece.
      for (DWORD piece :
           {37u, DECODER_LONGEST_CODE - 1 - (DWORD)(rng() % 200), DECODER_LONGEST_CODE,
            DECODER_LONGEST_CODE + 1 + (DWORD)(rng() % 700), 4096u, EXTRACT_PIECE_SIZE}) {
        ExtractPieceSize = piece;
        SimFaultArm(0, SimFaultWrite, 0);
        ASSERT_EQ(ExtractMember(out.c_str(), name.c_str(), 0), 1) << piece;
        EXPECT_EQ(SimFaultOperations(), int((size + piece - 1) / piece)) << piece;
        SimFaultDisarm();
        ASSERT_EQ(ReadFileBytes(out), whole) << piece;
        EXPECT_EQ(Ticks(FileTimeOf(out)), Ticks(entry.time));
      }
      ExtractPieceSize = EXTRACT_PIECE_SIZE;
      offset += ARCHIVE_PADDED(entry.stored_size);
      members++;
    }
  }
  EndMemberExtraction();
  EXPECT_GT(members, 60);
  EXPECT_GT(compressed, 20);
  EXPECT_TRUE(stops.canaries_intact);
  EXPECT_GT(stops.mid_word, 1000);
  EXPECT_TRUE(stops.exact);
  EXPECT_GT(stops.cut_match, 1000);
  EXPECT_GT(stops.at_code, 100);
  EXPECT_EQ(SimLiveBlocks(), 0);
  EXPECT_EQ(SimOpenHandleCount(), 0);
}

// A stream that breaks off after many pieces have been written: the
// extraction fails, the installed file keeps its old bytes, and neither a
// temporary nor a block nor a handle stays.
TEST(PiecewiseExtraction, AStreamDamagedHalfWayLeavesTheOldFile) {
  TestWorld world;
  std::vector<ArchiveMemberInput> inputs = GeneratedMembers();
  const std::vector<uint8_t> &data = inputs[3].data;
  raw::Member cut = raw::Compressed("CUT.BIN", std::string(data.begin(), data.end()));
  cut.stored.resize(cut.stored.size() * 3 / 4);
  raw::Member longer =
      raw::Compressed("LONGER.BIN", std::string(data.begin(), data.end()));
  longer.size -= 1000;  // the stream runs on past the member's size
  raw::Member shorter =
      raw::Compressed("SHORTER.BIN", std::string(data.begin(), data.end()));
  shorter.size += 1;  // the stream ends a byte early
  raw::LoadedArchive archive(raw::Archive({cut, longer, shorter}, true));
  ASSERT_TRUE(archive.ok());
  const int blocks = SimLiveBlocks();  // the index
  const std::string path = world.Path("GAME.DAT");
  for (DWORD piece : {100u, 4096u, EXTRACT_PIECE_SIZE}) {
    ExtractPieceSize = piece;
    for (const char *name : {"CUT.BIN", "LONGER.BIN", "SHORTER.BIN"}) {
      SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
      ASSERT_TRUE(WriteFileBytes(path, "installed"));
      EXPECT_EQ(ExtractMember(path.c_str(), name, 0), 0);
      EndMemberExtraction();
      EXPECT_STREQ(ExtractError, "damaged member stream");
      EXPECT_EQ(ReadFileBytes(path), "installed");
      EXPECT_EQ(ListDir(world.Root()), (std::vector<std::string>{"GAME.DAT", "Temp"}));
      EXPECT_EQ(SimLiveBlocks(), blocks);
      EXPECT_EQ(SimOpenHandleCount(), 0);
    }
  }
  ExtractPieceSize = EXTRACT_PIECE_SIZE;
}

}  // namespace
