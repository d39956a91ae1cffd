// qpk diff's pieces below the command line: the --exclude patterns (a
// table, double-byte names whose second byte is a backslash among them),
// the comparison in blocks at the blocks' edges, and the copy with its
// time.  The command line itself is tests/tools/qpk_diff_test.sh.
#include "tools/qpk/diff_exclude.h"
#include "tools/qpk/diff_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_world.h"
#include "tools/qpk/file_time.h"

namespace {

struct ExcludeRow {
  std::vector<std::string> patterns;
  std::string path;
  bool excluded;
};

TEST(DiffExclude, PatternsTable) {
  // ソ is 0x83 0x5C and 表 0x95 0x5C in code page 932.
  const ExcludeRow rows[] = {
      {{"*.bak"}, "A.BAK", true},
      {{"*.bak"}, "DATA\\SUB\\x.bak", true},
      {{"*.bak"}, "A.BAKX", false},
      {{"SAVE/*"}, "SAVE\\SLOT1.DAT", true},
      {{"SAVE/*"}, "SAVE\\SUB\\X.DAT", false},
      {{"SAVE/*"}, "DATA\\SAVE\\X.DAT", false},
      {{"SAVE\\*"}, "SAVE\\SLOT1.DAT", true},
      {{"SAVE"}, "SAVE", true},
      {{"SAVE"}, "DATA\\SAVE", true},
      {{"/SAVE/"}, "SAVE", true},
      {{"DATA/**.tmp"}, "DATA\\A\\B.TMP", true},
      {{"DATA/**.tmp"}, "OTHER\\B.TMP", false},
      {{"?.DAT"}, "A.DAT", true},
      {{"?.DAT"}, "ソ.DAT", true},
      {{"?.DAT"}, "AB.DAT", false},
      {{"*"}, "ソ", true},
      {{"表"}, "表", true},
      {{"表"}, "DATA\\表", true},
      {{"表"}, "表\\X.DAT", false},
      {{"表/*"}, "表\\X.DAT", true},
      {{"ソ*"}, "ソ\\X.DAT", false},
      {{"*ソ.DAT"}, "DATA\\ソ.DAT", true},
      {{"DATA/?"}, "DATA\\ソ", true},
      {{"A?B/C"}, "A\\B\\C", false},
      {{}, "A.DAT", false},
      {{"", "/"}, "A.DAT", false},
      {{"*.txt", "*.bak"}, "A.BAK", true},
  };
  for (const ExcludeRow &row : rows)
    EXPECT_EQ(ExcludePatterns(row.patterns).Matches(row.path), row.excluded)
        << row.path << " against " << (row.patterns.empty() ? "" : row.patterns[0]);
}

class DiffBlocks : public ::testing::Test {
 protected:
  TestWorld world;
  FileBlocks blocks;
  std::string a = world.Path("a.bin"), b = world.Path("b.bin");

  FileBlocks::Outcome Compare(uint64_t *read) {
    FILETIME ta, tb;
    std::string failed;
    DWORD error = 0;
    *read = 0;
    return blocks.Compare(a, b, read, &ta, &tb, &failed, &error);
  }
};

std::string Bytes(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; i++) s[i] = (char)(i * 7 + i / 251);
  return s;
}

TEST_F(DiffBlocks, CompareAtTheBlocksEdges) {
  const size_t block = FileBlocks::BlockSize;
  struct Case {
    size_t size;
    long long differs_at;  // -1: the same bytes
  };
  const Case cases[] = {{0, -1},
                        {1, 0},
                        {block - 1, -1},
                        {block - 1, (long long)block - 2},
                        {block, -1},
                        {block, (long long)block - 1},
                        {block + 1, -1},
                        {block + 1, (long long)block},
                        {2 * block, (long long)block},
                        {2 * block + 3, 0}};
  for (const Case &c : cases) {
    std::string bytes = Bytes(c.size), other = bytes;
    if (c.differs_at >= 0) other[(size_t)c.differs_at] ^= 1;
    ASSERT_TRUE(WriteFileBytes(a, bytes));
    ASSERT_TRUE(WriteFileBytes(b, other));
    uint64_t read = 0;
    EXPECT_EQ(Compare(&read), c.differs_at < 0 ? FileBlocks::Outcome::Same
                                               : FileBlocks::Outcome::Different)
        << c.size << " bytes, differing at " << c.differs_at;
    // Read up to the block that holds the difference, from both files.
    uint64_t blocks_read =
        c.differs_at < 0 ? c.size : ((uint64_t)c.differs_at / block + 1) * block;
    EXPECT_EQ(read, 2 * std::min<uint64_t>(blocks_read, c.size)) << c.size;
  }
}

TEST_F(DiffBlocks, ShorterFileDiffers) {
  // The listing's sizes may be stale: the bytes decide.
  ASSERT_TRUE(WriteFileBytes(a, Bytes(FileBlocks::BlockSize + 10)));
  ASSERT_TRUE(WriteFileBytes(b, Bytes(FileBlocks::BlockSize + 9)));
  uint64_t read = 0;
  EXPECT_EQ(Compare(&read), FileBlocks::Outcome::Different);
}

TEST_F(DiffBlocks, MissingFileNamed) {
  ASSERT_TRUE(WriteFileBytes(a, "x"));
  FILETIME ta, tb;
  std::string failed;
  DWORD error = 0;
  uint64_t read = 0;
  EXPECT_EQ(blocks.Compare(a, b, &read, &ta, &tb, &failed, &error),
            FileBlocks::Outcome::Failed);
  EXPECT_EQ(failed, b);
  EXPECT_EQ(error, (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(DiffBlocks, CopyKeepsBytesAndTime) {
  std::string bytes = Bytes(2 * FileBlocks::BlockSize + 5);
  ASSERT_TRUE(WriteFileBytes(a, bytes));
  // A read-only file of NEW gives a copy the update folder can lose again.
  ASSERT_TRUE(MakeReadOnly(a));
  FILETIME time = FileTimeFromTicks(132000000001234567ull);
  uint64_t copied = 0;
  std::string failed;
  DWORD error = 0;
  ASSERT_TRUE(CopyStamped(a, b, time, &copied, &failed, &error));
  EXPECT_EQ(copied, bytes.size());
  EXPECT_EQ(ReadFileBytes(b), bytes);
  EXPECT_EQ(FileTimeTicks(FileTimeOf(b)), 132000000001234567ull);
  EXPECT_FALSE(GetFileAttributesA(b.c_str()) & FILE_ATTRIBUTE_READONLY);
  // Never over a file that is there.
  EXPECT_FALSE(CopyStamped(a, b, time, &copied, &failed, &error));
  EXPECT_EQ(failed, b);
  EXPECT_EQ(error, (DWORD)ERROR_FILE_EXISTS);
  ASSERT_TRUE(SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_NORMAL));
}

}  // namespace
