// The archive writer: the file writer and the in-memory builder give the
// same bytes at every level and thread count, members that do not compress
// are stored plain, names and files are checked before anything is
// written, and no temporary file is left.
#include "archive/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "archive/container.h"
#include "archive/encode.h"
#include "tests/archive/raw_archive.h"
#include "tests/support/stream_builder.h"
#include "tests/support/test_world.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr ULONGLONG Time = 133000000000000000ull;

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto &v : b) v = uint8_t(rng());
  return b;
}

// Lines of numbered records: compresses well, with matches everywhere.
Bytes Records(size_t n) {
  Bytes b;
  for (unsigned k = 0; b.size() < n; k++) {
    std::string line = "record " + std::to_string(k * 7919 % 100003) + ", updated\r\n";
    b.insert(b.end(), line.begin(), line.end());
  }
  b.resize(n);
  return b;
}

// Several blocks of each kind: the random member's stream is given up
// after blocks of it have been written, and the member copied plain.
struct Fixture {
  TestWorld world;
  std::vector<ArchiveMemberInput> inputs = {
      {"RECORDS.DAT", Records(3 * EncodeBlockSize + 999), MakeFileTime(Time)},
      {"NOISE.BIN", Random(2 * EncodeBlockSize + 5000, 1), MakeFileTime(Time + 1)},
      {"EMPTY.TXT", {}, MakeFileTime(Time + 2)},
      {"README.TXT", {'h', 'i', '\r', '\n'}, MakeFileTime(Time + 3)},
  };
  std::vector<ArchiveMemberFile> files;
  std::string output = world.Path("update.qpk");

  Fixture() {
    for (const ArchiveMemberInput &m : inputs) {
      std::string path = world.Path(m.name);
      EXPECT_TRUE(WriteFileBytes(path, std::string(m.data.begin(), m.data.end())));
      EXPECT_TRUE(SetFileTimeOf(path, m.time));
      files.push_back({m.name, path, {}});
    }
  }
};

TEST(ArchiveWriter, FileAndMemoryGiveTheSameBytesAtAnyThreadCount) {
  Fixture f;
  std::vector<std::string> before = ListDir(f.world.Root());
  for (int level : {0, 1, 9}) {
    Bytes expected;
    std::string error;
    ASSERT_TRUE(BuildArchive(f.inputs, level, &expected, &error)) << error;
    for (unsigned threads : {1u, 3u}) {
      ArchiveWriteOptions options;
      options.level = level;
      options.threads = threads;
      uint64_t last_done = 0;
      options.progress = [&](const ArchiveProgress &p) {
        EXPECT_GT(p.done, last_done);
        EXPECT_LE(p.done, p.total);
        last_done = p.done;
      };
      ArchiveWriteResult result;
      ASSERT_TRUE(WriteArchiveFile(f.output, f.files, options, &result)) << result.error;
      std::optional<std::string> written = ReadFileBytes(f.output);
      ASSERT_TRUE(written);
      EXPECT_TRUE(Bytes(written->begin(), written->end()) == expected)
          << "level " << level << " threads " << threads;
      EXPECT_EQ(result.archive_bytes, expected.size());
      EXPECT_EQ(last_done, result.input_bytes);
      // Nothing beside the inputs but the archive.
      std::vector<std::string> after = before;
      after.push_back("update.qpk");
      std::sort(after.begin(), after.end());
      EXPECT_EQ(ListDir(f.world.Root()), after);
      ASSERT_TRUE(DeleteFileA(f.output.c_str()));
    }

    raw::LoadedArchive a(expected);
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(LoadedIndex->header.entry_count, 4u);
    EXPECT_EQ(LoadedIndex->header.flags, ARCHIVE_INDEX_COMPRESSED_FLAG);
    size_t at = ARCHIVE_HEADER_SIZE;
    for (size_t i = 0; i < f.inputs.size(); i++) {
      const ArchiveEntry &e = LoadedIndex->entries[i];
      const Bytes &data = f.inputs[i].data;
      bool compressed = level > 0 && f.inputs[i].name == "RECORDS.DAT";
      EXPECT_EQ(e.flags,
                compressed ? ARCHIVE_COMPRESSED_FLAG : ARCHIVE_PLAIN_MEMBER_FLAGS)
          << e.name;
      EXPECT_EQ(Ticks(e.time), Ticks(f.inputs[i].time)) << e.name;
      Bytes stored(expected.begin() + at, expected.begin() + at + e.stored_size);
      if (compressed) {
        codec_test::Decoded d = codec_test::ReferenceDecode(stored, data.size());
        EXPECT_TRUE(d.ok && d.out == data && d.consumed == stored.size()) << e.name;
      } else {
        EXPECT_TRUE(stored == data) << e.name;
      }
      // Zero padding up to the next member, no gap.
      size_t next = ARCHIVE_PADDED(at + e.stored_size);
      for (size_t k = at + e.stored_size; k < next; k++) ASSERT_EQ(expected[k], 0) << k;
      at = next;
    }
    EXPECT_EQ(at, *(const uint32_t *)&expected[8]);  // the index follows at once
  }
}

TEST(ArchiveWriter, RefusesBeforeWritingAnything) {
  Fixture f;
  ASSERT_TRUE(WriteFileBytes(f.output, "old archive"));
  std::vector<std::string> before = ListDir(f.world.Root());
  struct Case {
    std::string name;  // replaces member 2's name
    std::string path;  // replaces member 2's path when not empty
    std::string error;
  } cases[] = {
      {"", "", "empty member name"},
      {"ABCDEFGHIJ.TXTX", "", "member name longer than 14 bytes"},
      {std::string("A\0B", 3), "", "member name holds a NUL"},
      {"NOISE.BIN", "", "duplicate member name NOISE.BIN"},
      {"GONE.DAT", f.world.Path("GONE.DAT"), "cannot open the file"},
  };
  for (const Case &c : cases) {
    std::vector<ArchiveMemberFile> files = f.files;
    files[2].name = c.name;
    if (!c.path.empty()) files[2].path = c.path;
    ArchiveWriteResult result;
    EXPECT_FALSE(WriteArchiveFile(f.output, files, ArchiveWriteOptions(), &result));
    EXPECT_EQ(result.failed_member, 2) << c.error;
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(ReadFileBytes(f.output), "old archive");
    EXPECT_EQ(ListDir(f.world.Root()), before);
  }
}

TEST(ArchiveWriter, MemberNamesInUpperCase) {
  EXPECT_EQ(UpperCaseMemberName("readme.txt"), "README.TXT");
  // The second byte of a double-byte character stays as it is ("ソ" is
  // 83 5C, "ア" 83 41, and 83 61 is "a" only by its second byte).
  EXPECT_EQ(UpperCaseMemberName("\x83\x61x.dat"), "\x83\x61X.DAT");
}

}  // namespace
