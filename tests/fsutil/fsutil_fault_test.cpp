// The file helpers under every injected fault: a failed write leaves the
// destination as it was and no temporary beside it; nothing stays open or
// allocated, whichever operation fails.
#include "fsutil/fsutil.h"
#include "fsutil/replace_file.h"
#include "platform/sim/sim_control.h"
#include "tests/fsutil/temporary_names.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

constexpr ULONGLONG Stamp = 126256503061234567ull;

/* For n = 1, 2, ...: setup() unarmed, then body() with the nth operation
 * of the kinds failing (and every later one when persistent), then
 * check(result, faulted) and the leak checks; until a run sees no fault.
 * Returns the number of runs that had one. */
template <typename Setup, typename Body, typename Check>
int ForEachFault(unsigned kinds, int persistent, Setup setup, Body body, Check check) {
  for (int n = 1; n < 100; n++) {
    SCOPED_TRACE("fault at operation " + std::to_string(n));
    SimFaultDisarm();
    setup();
    SimFaultArm(n, kinds, persistent);
    int result = body();
    bool faulted = SimFaultsInjected() > 0;
    SimFaultDisarm();
    EXPECT_EQ(SimOpenHandleCount(), 0);
    EXPECT_EQ(SimLiveBlocks(), 0);
    check(result, faulted);
    if (!faulted) return n - 1;
  }
  ADD_FAILURE() << "the runs never ended";
  return 0;
}

TEST(WriteWholeFileFaults, TheDestinationIsOldOrNewAndNoTemporaryStays) {
  TestWorld world;
  ASSERT_TRUE(MakeDir(world.Path("Game")));
  const std::string folder = world.Path("Game"), path = world.Path("Game\\a.dat");
  const std::string old_bytes = "old contents\r\n", new_bytes = "new";
  const ULONGLONG old_time = Stamp - 5;
  FILETIME stamp = MakeFileTime(Stamp);
  /* Deleting the temporary is the cleanup; when that fails too, nothing
   * can remove it, so those faults are left out here. */
  const unsigned kinds = SimFaultAll & ~(unsigned)SimFaultDelete;

  for (bool existed : {true, false}) {
    for (int persistent = 0; persistent <= 1; persistent++) {
      SCOPED_TRACE(std::string(existed ? "replacing" : "creating") +
                   (persistent ? ", persistent" : ", once"));
      auto setup = [&] {
        DeleteFileA(path.c_str());
        if (existed) {
          ASSERT_TRUE(WriteFileBytes(path, old_bytes));
          ASSERT_TRUE(SetFileTimeOf(path, MakeFileTime(old_time)));
        }
      };
      auto body = [&] {
        return WriteWholeFile(path.c_str(), new_bytes.data(), (DWORD)new_bytes.size(),
                              &stamp);
      };
      /* 1: the complete new file with the given times; 0: the old file
       * (or none) untouched. */
      auto check = [&](int result, bool faulted) {
        if (!faulted) {
          EXPECT_EQ(result, 1);
        }
        if (result) {
          EXPECT_EQ(Ticks(FileTimeOf(path)), Stamp);
          EXPECT_EQ(ReadFileBytes(path), new_bytes);
        } else if (existed) {
          EXPECT_EQ(Ticks(FileTimeOf(path)), old_time);
          EXPECT_EQ(ReadFileBytes(path), old_bytes);
        } else {
          EXPECT_FALSE(Exists(path));
        }
        std::vector<std::string> expected;
        if (existed || result) expected.push_back("a.dat");
        EXPECT_EQ(ListDir(folder), expected);
      };
      int faulted_runs = ForEachFault(kinds, persistent, setup, body, check);
      /* Open, write, stamp and rename each had their turn. */
      if (!persistent) {
        EXPECT_GE(faulted_runs, 4);
      }
    }
  }
}

/* Two failures that no write call reports by failing: the close that ends
 * the temporary (after it, its bytes are not known to be on the disk; the
 * last close of the write) and a write that says it wrote less than asked.
 * Either leaves the old file, its time, and no temporary. */
TEST(WriteWholeFileFaults, AFailedCommitCloseOrAShortWriteKeepsTheOldFile) {
  struct Case {
    const char *name;
    unsigned kind;
    bool last_one;
  } cases[] = {{"the close that commits", SimFaultClose, true},
               {"a short write", SimFaultShortWrite, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld world;
    const std::string path = world.Path("a.dat");
    const FILETIME stamp = MakeFileTime(Stamp);
    auto put_old = [&] {
      ASSERT_TRUE(WriteFileBytes(path, "old contents"));
      ASSERT_TRUE(SetFileTimeOf(path, MakeFileTime(Stamp - 5)));
    };
    put_old();
    SimFaultArm(0, c.kind, 0);
    ASSERT_EQ(WriteWholeFile(path.c_str(), "new", 3, &stamp), 1);
    const int operations = SimFaultOperations();
    ASSERT_GE(operations, 1);
    put_old();
    SimFaultArm(c.last_one ? operations : 1, c.kind, 0);
    EXPECT_EQ(WriteWholeFile(path.c_str(), "new", 3, &stamp), 0);
    EXPECT_EQ(SimFaultsInjected(), 1);
    SimFaultDisarm();
    EXPECT_EQ(ReadFileBytes(path), "old contents");
    EXPECT_EQ(Ticks(FileTimeOf(path)), Stamp - 5);
    std::vector<std::string> names = ListDir(world.Root());
    names.erase(std::remove(names.begin(), names.end(), "Temp"), names.end());
    EXPECT_EQ(names, std::vector<std::string>{"a.dat"});
    EXPECT_EQ(SimOpenHandleCount(), 0);
  }
}

/* A replacement written in three pieces over a destination, with two
 * stale temporaries of a killed run beside it, under every fault in turn.
 * Whatever fails: the destination is its old bytes and time or its new
 * ones, no temporary of this write stays (a stale one may, when its
 * deletion or the listing failed), nothing stays open. */
TEST(ReplacementFaults, APiecewiseWriteLeavesTheOldFileOrTheNewOne) {
  TestWorld world;
  ASSERT_TRUE(MakeDir(world.Path("Game")));
  const std::string folder = world.Path("Game"), path = world.Path("Game\\a.dat");
  const std::vector<std::string> stale = {"~QPK0000.~", "~QPKBEEF.~"};
  const std::string old_bytes = "old contents",
                    pieces[] = {"new ", "in three ", "pieces"};
  const ULONGLONG old_time = Stamp - 5;
  FILETIME stamp = MakeFileTime(Stamp);
  const unsigned kinds = SimFaultAll & ~(unsigned)SimFaultDelete;
  for (int persistent = 0; persistent <= 1; persistent++) {
    SCOPED_TRACE(persistent ? "persistent" : "once");
    auto setup = [&] {
      ASSERT_TRUE(WriteFileBytes(path, old_bytes));
      ASSERT_TRUE(SetFileTimeOf(path, MakeFileTime(old_time)));
      for (const std::string &name : stale)
        ASSERT_TRUE(WriteFileBytes(folder + "\\" + name, "stale"));
    };
    auto body = [&] {
      ReplacementFile file;
      if (!BeginReplacement(&file, path.c_str())) return 0;
      for (const std::string &piece : pieces) {
        if (!WriteReplacement(&file, piece.data(), (DWORD)piece.size())) {
          AbandonReplacement(&file);
          return 0;
        }
      }
      return CommitReplacement(&file, &stamp);
    };
    auto check = [&](int result, bool faulted) {
      if (!faulted) {
        EXPECT_EQ(result, 1);
      }
      EXPECT_EQ(ReadFileBytes(path), result ? "new in three pieces" : old_bytes);
      EXPECT_EQ(Ticks(FileTimeOf(path)), result ? Stamp : old_time);
      for (const std::string &name : ListDir(folder)) {
        if (name == "a.dat") continue;
        EXPECT_TRUE(std::find(stale.begin(), stale.end(), name) != stale.end())
            << name << " was left";
        EXPECT_TRUE(faulted) << "the stale " << name << " was not removed";
      }
    };
    int faulted_runs = ForEachFault(kinds, persistent, setup, body, check);
    /* The listing, its next step, open, three writes, stamp and rename. */
    if (!persistent) {
      EXPECT_GE(faulted_runs, 8);
    }
  }
}

/* In a batch a folder whose listing failed counts as not swept: the next
 * write into it lists it again, and only a listing that succeeded spares
 * the writes after it. */
TEST(ReplacementFaults, ABatchSweepsAgainAfterAFailedListing) {
  TestWorld world;
  const std::string folder = world.Path("Game");
  ASSERT_TRUE(MakeDir(folder));
  ASSERT_TRUE(WriteFileBytes(folder + "\\~QPK0001.~", "stale"));
  auto write = [&](const char *name) {
    return WriteWholeFile((folder + "\\" + name).c_str(), "new", 3, NULL);
  };
  BeginReplacementBatch();
  SimFaultArm(1, SimFaultList, 0);
  EXPECT_EQ(write("a.dat"), 1);
  EXPECT_EQ(SimFaultsInjected(), 1);
  SimFaultDisarm();
  EXPECT_EQ(ListDir(folder), (std::vector<std::string>{"a.dat", "~QPK0001.~"}));
  EXPECT_EQ(write("b.dat"), 1);
  EXPECT_EQ(ListDir(folder), (std::vector<std::string>{"a.dat", "b.dat"}));
  ASSERT_TRUE(WriteFileBytes(folder + "\\~QPK0002.~", "stale"));
  EXPECT_EQ(write("c.dat"), 1);
  EndReplacementBatch();
  EXPECT_EQ(ListDir(folder),
            (std::vector<std::string>{"a.dat", "b.dat", "c.dat", "~QPK0002.~"}));
}

/* When the cleanup fails too, the temporary stays: that shows where it was
 * made.  It must be beside the destination, also when the last separator
 * is a slash, and when the names end in a double-byte character whose
 * second byte is 0x5C (表), which is no separator; its name is the same
 * pattern whatever the destination's name is, even one letter or "~". */
TEST(ReplacementFaults, TheTemporaryLivesBesideTheDestination) {
  struct Case {
    const char *folder, *separator, *name;
  } cases[] = {{"Game", "\\", "ab"}, {"Game", "/", "ab"}, {"表", "\\", "表"},
               {"表", "\\", "a表"},  {"Game", "\\", "a"}, {"Game", "\\", "~"}};
  for (const Case &c : cases) {
    TestWorld world;
    std::string folder = world.Path(c.folder), path = folder + c.separator + c.name;
    SCOPED_TRACE(path);
    ASSERT_TRUE(MakeDir(folder));
    ASSERT_EQ(WriteWholeFile(path.c_str(), "old", 3, NULL), 1);
    std::vector<std::string> root_before = ListDir(world.Root());
    SimFaultArm(1, SimFaultRename | SimFaultDelete, 1);
    EXPECT_EQ(WriteWholeFile(path.c_str(), "new", 3, NULL), 0);
    SimFaultDisarm();
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(SimOpenHandleCount(), 0);
    EXPECT_EQ(ListDir(world.Root()), root_before);
    std::vector<std::string> names = ListDir(folder);
    ASSERT_EQ(names.size(), 2u);
    std::string temp = names[0] == c.name ? names[1] : names[0];
    EXPECT_TRUE(IsTemporaryName(temp)) << temp;
  }
}

/* Every failure but the close: a close that fails after the whole file was
 * read loses nothing, and the block is handed over all the same. */
TEST(ReadWholeFileFaults, NullAndTheSizeUntouchedOnEveryFailure) {
  TestWorld world;
  std::string path = world.Path("s.dat");
  ASSERT_TRUE(WriteFileBytes(path, "saved game"));
  DWORD size = 0;
  BYTE *block = nullptr;
  SimFaultArm(1, SimFaultClose, 0);
  block = ReadWholeFile(path.c_str(), &size);
  EXPECT_EQ(SimFaultsInjected(), 1);
  SimFaultDisarm();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string((char *)block, size), "saved game");
  GlobalFree(block);
  EXPECT_EQ(SimOpenHandleCount(), 0);
  int faulted_runs = ForEachFault(
      SimFaultAll & ~(unsigned)SimFaultClose, 0, [&] { size = 777; },
      [&] {
        block = ReadWholeFile(path.c_str(), &size);
        bool ok = block && std::string((char *)block, size) == "saved game";
        /* Freed inside the run, so that the leak check sees only leaks. */
        if (block) GlobalFree(block);
        return ok ? 1 : 0;
      },
      [&](int result, bool faulted) {
        EXPECT_EQ(result, faulted ? 0 : 1);
        EXPECT_EQ(size, faulted ? 777u : 10u);
      });
  EXPECT_GE(faulted_runs, 4); /* open, size, block, read */
}

/* The touch writes nothing and lists nothing: its only operations are
 * the open, the time and the close, and whichever fails, the file keeps
 * its bytes and the touch says it did not happen. */
TEST(TouchFileFaults, OnlyTheTimeChangesAndOnlyWhenAllWent) {
  TestWorld world;
  const std::string path = world.Path("save.dat");
  ASSERT_TRUE(WriteFileBytes(path, "saved game"));
  SimFaultArm(0, SimFaultAll, 0);
  ASSERT_EQ(TouchFile(path.c_str()), 1);
  EXPECT_EQ(SimFaultOperations(), 3);
  SimFaultDisarm();
  int faulted_runs = ForEachFault(
      SimFaultAll, 0, [] {}, [&] { return TouchFile(path.c_str()); },
      [&](int result, bool faulted) {
        EXPECT_EQ(result, faulted ? 0 : 1);
        EXPECT_EQ(ReadFileBytes(path), "saved game");
        EXPECT_EQ(ListDir(world.Root()), (std::vector<std::string>{"Temp", "save.dat"}));
      });
  EXPECT_EQ(faulted_runs, 3);
}

/* The temporary's path is its folder's plus ten characters.  A folder
 * of 248 characters, the deepest Windows creates, leaves exactly room for
 * it, with a destination name of any length up to the 259 limit; one
 * character more and the write is refused, the old file untouched. */
TEST(WriteWholeFileLimits, TheTemporaryNeedsTenCharactersAfterTheFolder) {
  TestWorld world;
  struct Case {
    size_t folder_length, name_length;
    int written;
  } cases[] = {{248, 10, 1}, {248, 1, 1}, {249, 1, 0}, {249, 9, 0}, {257, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.folder_length) + " + 1 + " +
                 std::to_string(c.name_length));
    std::string root = world.Path("");
    std::string folder = root + std::string(c.folder_length - root.size(), 'd');
    std::string path = folder + "\\" + std::string(c.name_length, 'n');
    ASSERT_EQ(folder.size(), c.folder_length);
    ASSERT_LE(path.size(), 259u);
    std::string host_folder = world.HostPath(folder);
    ASSERT_EQ(mkdir(host_folder.c_str(), 0777), 0); /* past CreateDirectoryA's limit */
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    EXPECT_EQ(WriteWholeFile(path.c_str(), "new", 3, NULL), c.written);
    EXPECT_EQ(ReadFileBytes(path), c.written ? "new" : "old");
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{std::string(c.name_length, 'n')});
    DeleteFileA(path.c_str());
    rmdir(host_folder.c_str());
  }
  /* One byte more than 259 is past the limit for every call. */
  std::string path = world.Path(std::string(260 - world.Path("").size(), 'n'));
  EXPECT_EQ(WriteWholeFile(path.c_str(), "x", 1, NULL), 0);
}

}  // namespace
