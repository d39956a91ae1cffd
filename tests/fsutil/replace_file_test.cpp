// Replacing a file through a temporary, against the world fixture (Linux
// stand-in and Wine alike): where the temporary is made and how it is
// named, the sweep of the temporaries a killed run left, and destinations
// the replacement must refuse or handle.
#include "fsutil/replace_file.h"
#include "tests/fsutil/temporary_names.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <ctype.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/* While a replacement is open its temporary is the one new name in the
 * destination's folder: of the fixed pattern whatever the destination's
 * name (one letter, "~", a name beside a stale "~"), and reached through a
 * slash as well as a backslash. */
TEST(Replacement, TheTemporaryIsBesideTheDestinationAndOfOnePattern) {
  struct Case {
    const char *separator, *name, *planted;
  } cases[] = {{"\\", "a.dat", nullptr},
               {"\\", "a", "~"},
               {"\\", "~", nullptr},
               {"/", "ab", nullptr},
               {"\\", "~QPK", "~QPK.~"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.separator) + c.name);
    TestWorld world;
    std::string folder = world.Path("Game"), path = folder + c.separator + c.name;
    ASSERT_TRUE(MakeDir(folder));
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    std::vector<std::string> before = {c.name};
    if (c.planted) {
      ASSERT_TRUE(WriteFileBytes(folder + "\\" + c.planted, "not ours"));
      before = ListDir(folder);
    }
    ReplacementFile file;
    ASSERT_EQ(BeginReplacement(&file, path.c_str()), 1);
    std::vector<std::string> during = ListDir(folder);
    ASSERT_EQ(during.size(), before.size() + 1);
    for (const std::string &name : during) {
      if (std::find(before.begin(), before.end(), name) == before.end()) {
        EXPECT_TRUE(IsTemporaryName(name)) << name;
      }
    }
    ASSERT_EQ(WriteReplacement(&file, "n", 1), 1);
    ASSERT_EQ(WriteReplacement(&file, "ew", 2), 1);
    ASSERT_EQ(CommitReplacement(&file, NULL), 1);
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(ListDir(folder), before);
    if (c.planted) {
      EXPECT_EQ(ReadFileBytes(folder + "\\" + c.planted), "not ours");
    }
  }
}

TEST(Replacement, AnAbandonedOneLeavesTheOldFileAndNoTemporary) {
  TestWorld world;
  std::string path = world.Path("a.dat");
  ASSERT_TRUE(WriteFileBytes(path, "old"));
  std::vector<std::string> before = ListDir(world.Root());
  ReplacementFile file;
  ASSERT_EQ(BeginReplacement(&file, path.c_str()), 1);
  ASSERT_EQ(WriteReplacement(&file, "half", 4), 1);
  AbandonReplacement(&file);
  EXPECT_EQ(ReadFileBytes(path), "old");
  EXPECT_EQ(ListDir(world.Root()), before);
}

/* What a killed run leaves is removed by the next write into the same
 * folder: the temporaries of the pattern, in either letter case.  Nothing
 * else goes: names only like it, a folder of the pattern, a temporary that
 * another program holds open (Windows refuses to delete it), temporaries in
 * other folders, and a destination that itself has the pattern's name. */
TEST(Replacement, AWriteFirstRemovesTheStaleTemporariesBesideIt) {
  TestWorld world;
  const std::string game = world.Path("Game"), sub = world.Path("Game\\Sub");
  ASSERT_TRUE(MakeDir(game));
  ASSERT_TRUE(MakeDir(sub));
  const std::vector<std::string> stale = {"~QPK0000.~", "~qpk12ab.~"};
  const std::vector<std::string> kept_files = {
      "~", "~QPK12.~", "~QPK1234.TMP", "x~QPK1234.~", "~QPKGHIJ.~", "~QPK12345.~"};
  for (const std::string &name : stale)
    ASSERT_TRUE(WriteFileBytes(game + "\\" + name, "s"));
  for (const std::string &name : kept_files)
    ASSERT_TRUE(WriteFileBytes(game + "\\" + name, "k"));
  ASSERT_TRUE(MakeDir(game + "\\~QPKFFFF.~"));
  ASSERT_TRUE(WriteFileBytes(game + "\\~QPK0001.~", "held"));
  ASSERT_TRUE(WriteFileBytes(sub + "\\~QPK0002.~", "s"));
  ASSERT_TRUE(WriteFileBytes(world.Path("~QPK0003.~"), "s"));
  HANDLE held = CreateFileA((game + "\\~QPK0001.~").c_str(), GENERIC_WRITE, 0, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  ASSERT_EQ(WriteWholeFile((game + "\\a.dat").c_str(), "new", 3, NULL), 1);
  CloseHandle(held);
  std::vector<std::string> expected = kept_files;
  expected.insert(expected.end(), {"Sub", "a.dat", "~QPK0001.~", "~QPKFFFF.~"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(game), expected);
  EXPECT_EQ(ListDir(sub), std::vector<std::string>{"~QPK0002.~"});
  EXPECT_TRUE(Exists(world.Path("~QPK0003.~")));

  /* A game file that happens to have the pattern's name is written like
   * any other and is never taken for a stale temporary. */
  const std::string odd = sub + "\\~QPK0004.~";
  ASSERT_EQ(WriteWholeFile(odd.c_str(), "game file", 9, NULL), 1);
  ASSERT_EQ(WriteWholeFile(odd.c_str(), "game file 2", 11, NULL), 1);
  EXPECT_EQ(ReadFileBytes(odd), "game file 2");
  EXPECT_EQ(ListDir(sub), std::vector<std::string>{"~QPK0004.~"});
}

/* Inside a batch each folder is swept at its first write only: a
 * temporary that turns up in a folder after that (another updater killed
 * meanwhile) stays until the batch is over, when every write sweeps again.
 * A batch remembers a fixed number of folders; one that dropped out is
 * swept again, one still remembered is not. */
TEST(Replacement, ABatchSweepsEachFolderAtItsFirstWrite) {
  struct Batch {
    Batch() { BeginReplacementBatch(); }
    ~Batch() { EndReplacementBatch(); }
  };
  TestWorld world;
  const std::string game = world.Path("Game"), sub = world.Path("Game\\Sub");
  ASSERT_TRUE(MakeDir(game));
  ASSERT_TRUE(MakeDir(sub));
  ASSERT_TRUE(WriteFileBytes(game + "\\~QPK0001.~", "s"));
  ASSERT_TRUE(WriteFileBytes(sub + "\\~QPK0002.~", "s"));
  auto write = [](const std::string &path) {
    return WriteWholeFile(path.c_str(), "new", 3, NULL);
  };
  {
    Batch batch;
    ASSERT_EQ(write(game + "\\a.dat"), 1);
    EXPECT_EQ(ListDir(game), (std::vector<std::string>{"Sub", "a.dat"}));
    EXPECT_EQ(ListDir(sub), std::vector<std::string>{"~QPK0002.~"});
    ASSERT_TRUE(WriteFileBytes(game + "\\~QPK0003.~", "s"));
    ASSERT_EQ(write(game + "\\b.dat"), 1);
    ASSERT_EQ(write(sub + "\\c.dat"), 1);
    EXPECT_EQ(ListDir(game),
              (std::vector<std::string>{"Sub", "a.dat", "b.dat", "~QPK0003.~"}));
    EXPECT_EQ(ListDir(sub), std::vector<std::string>{"c.dat"});
  }
  ASSERT_EQ(write(game + "\\d.dat"), 1);
  EXPECT_EQ(ListDir(game), (std::vector<std::string>{"Sub", "a.dat", "b.dat", "d.dat"}));

  /* One folder more than a batch remembers, each written once; then a
   * stale temporary in the first (dropped out) and in the last (still
   * remembered), and one more write into each. */
  std::vector<std::string> folders;
  for (int i = 0; i <= REPLACEMENT_BATCH_FOLDERS; i++) {
    folders.push_back(world.Path("F" + std::to_string(i)));
    ASSERT_TRUE(MakeDir(folders.back()));
  }
  Batch batch;
  for (const std::string &folder : folders) ASSERT_EQ(write(folder + "\\x.dat"), 1);
  for (const std::string &folder : {folders.front(), folders.back()}) {
    ASSERT_TRUE(WriteFileBytes(folder + "\\~QPK0004.~", "s"));
    ASSERT_EQ(write(folder + "\\y.dat"), 1);
  }
  EXPECT_EQ(ListDir(folders.front()), (std::vector<std::string>{"x.dat", "y.dat"}));
  EXPECT_EQ(ListDir(folders.back()),
            (std::vector<std::string>{"x.dat", "y.dat", "~QPK0004.~"}));
}

/* A destination that is a read-only folder stays a folder, read-only and
 * untouched, with no temporary left beside it.  (Writing into a read-only
 * folder is WriteWholeFile's own test.) */
TEST(Replacement, AReadOnlyFolderAsTheDestinationStaysAsItWas) {
  TestWorld world;
  const std::string folder = world.Path("Saves");
  ASSERT_TRUE(MakeDir(folder));
  ASSERT_TRUE(WriteFileBytes(folder + "\\slot.dat", "old"));
  ASSERT_NE(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  std::vector<std::string> root_before = ListDir(world.Root());
  EXPECT_EQ(WriteWholeFile(folder.c_str(), "new", 3, NULL), 0);
  EXPECT_TRUE(IsDir(folder));
  if (!UnderWine()) { /* Wine keeps no read-only flag on folders */
    EXPECT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_READONLY);
  }
  EXPECT_EQ(ListDir(world.Root()), root_before);
  EXPECT_EQ(ListDir(folder), std::vector<std::string>{"slot.dat"});
  SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
