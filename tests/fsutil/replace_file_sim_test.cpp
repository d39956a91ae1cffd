// Replacing a file where only the test world can arrange the case: names
// of the temporary's pattern that are taken when a replacement begins, a
// destination whose own name has that pattern when a write fails, a
// destination relative to a drive's current folder, and one that is a
// symbolic link.
#include "fsutil/replace_file.h"
#include "platform/sim/sim_control.h"
#include "tests/fsutil/temporary_names.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/* The names in folder that were not in before. */
std::vector<std::string> NewNames(const std::string &folder,
                                  const std::vector<std::string> &before) {
  std::vector<std::string> added;
  for (const std::string &name : ListDir(folder))
    if (std::find(before.begin(), before.end(), name) == before.end())
      added.push_back(name);
  return added;
}

/* The name a replacement beginning at the tick count `ticks` tries first:
 * one begun there and abandoned shows it.  The next call (whose number is
 * one higher) starts at the same name when made at ticks - 1. */
std::string FirstCandidate(const std::string &folder, DWORD ticks) {
  SimSetTickCount(ticks);
  const std::vector<std::string> before = ListDir(folder);
  ReplacementFile probe;
  if (!BeginReplacement(&probe, (folder + "\\probe.dat").c_str())) return "";
  std::vector<std::string> added = NewNames(folder, before);
  AbandonReplacement(&probe);
  SimSetTickCount(ticks - 1);
  return added.size() == 1 ? added[0] : "";
}

/* The first name tried is taken, by the temporary of a replacement that
 * another writer has in progress or by a folder (neither is swept away):
 * the next free name is taken instead, and both writes complete. */
TEST(TemporaryNames, ATakenFirstChoiceIsSteppedOver) {
  for (bool by_folder : {false, true}) {
    SCOPED_TRACE(by_folder ? "a folder of that name" : "another writer's temporary");
    TestWorld world;
    SimSetProcessId(0x1234);
    const std::string folder = world.Path("Game");
    ASSERT_TRUE(MakeDir(folder));
    const std::string taken = FirstCandidate(folder, 5000);
    ASSERT_TRUE(IsTemporaryName(taken)) << taken;
    ReplacementFile other;
    if (by_folder) {
      ASSERT_TRUE(MakeDir(folder + "\\" + taken));
    } else {
      const std::vector<std::string> before = ListDir(folder);
      ASSERT_EQ(BeginReplacement(&other, (folder + "\\other.dat").c_str()), 1);
      ASSERT_EQ(NewNames(folder, before), std::vector<std::string>{taken});
      SimSetTickCount(5000 - 2); /* one call more since the probe */
    }
    const std::vector<std::string> before = ListDir(folder);
    ReplacementFile mine;
    ASSERT_EQ(BeginReplacement(&mine, (folder + "\\a.dat").c_str()), 1);
    const std::vector<std::string> added = NewNames(folder, before);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(IsTemporaryName(added[0])) << added[0];
    EXPECT_NE(added[0], taken);
    ASSERT_EQ(WriteReplacement(&mine, "mine", 4), 1);
    EXPECT_EQ(CommitReplacement(&mine, NULL), 1);
    EXPECT_EQ(ReadFileBytes(folder + "\\a.dat"), "mine");
    if (!by_folder) {
      ASSERT_EQ(WriteReplacement(&other, "other", 5), 1);
      EXPECT_EQ(CommitReplacement(&other, NULL), 1);
      EXPECT_EQ(ReadFileBytes(folder + "\\other.dat"), "other");
    }
    std::vector<std::string> expected = {"a.dat"};
    expected.push_back(by_folder ? taken : "other.dat");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDir(folder), expected);
  }
}

/* A destination whose own name is the first one a replacement would try
 * is never written as its own temporary: while the new bytes are written
 * the destination's name does not yet exist (a run killed then leaves no
 * half file under it), and the commit puts the whole file there. */
TEST(TemporaryNames, TheDestinationsOwnNameIsNotTheTemporary) {
  TestWorld world;
  SimSetProcessId(0x1234);
  const std::string folder = world.Path("Game");
  ASSERT_TRUE(MakeDir(folder));
  const std::string own = FirstCandidate(folder, 9000);
  ASSERT_TRUE(IsTemporaryName(own)) << own;
  const std::string destination = folder + "\\" + own;
  ReplacementFile file;
  ASSERT_EQ(BeginReplacement(&file, destination.c_str()), 1);
  ASSERT_EQ(WriteReplacement(&file, "half", 4), 1);
  EXPECT_FALSE(Exists(destination));
  const std::vector<std::string> during = ListDir(folder);
  ASSERT_EQ(during.size(), 1u);
  EXPECT_NE(during[0], own);
  ASSERT_EQ(WriteReplacement(&file, " and the rest", 13), 1);
  ASSERT_EQ(CommitReplacement(&file, NULL), 1);
  EXPECT_EQ(ReadFileBytes(destination), "half and the rest");
  EXPECT_EQ(ListDir(folder), std::vector<std::string>{own});
}

/* A game file that happens to have the temporary's pattern is no stale
 * temporary: a write over it that fails keeps its old bytes, whichever
 * step fails. */
TEST(TemporaryNames, AFailedWriteOverADestinationOfThePatternKeepsIt) {
  const struct {
    const char *name;
    unsigned kind;
  } steps[] = {{"write", SimFaultWrite},
               {"short write", SimFaultShortWrite},
               {"close", SimFaultClose},
               {"rename", SimFaultRename}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    TestWorld world;
    const std::string folder = world.Path("Game"), destination = folder + "\\~QPK0004.~";
    ASSERT_TRUE(MakeDir(folder));
    ASSERT_TRUE(WriteFileBytes(destination, "game file"));
    SimFaultArm(1, step.kind, 1);
    EXPECT_EQ(WriteWholeFile(destination.c_str(), "new bytes", 9, NULL), 0);
    EXPECT_GE(SimFaultsInjected(), 1);
    SimFaultDisarm();
    EXPECT_EQ(ReadFileBytes(destination), "game file");
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"~QPK0004.~"});
  }
}

/* A destination "X:NAME" is NAME in drive X:'s current folder: the
 * temporary goes there too (not into the process's current folder, which
 * may be on another drive), and the sweep clears that folder alone. */
TEST(DriveRelativeDestination, IsWrittenInTheDrivesCurrentFolder) {
  struct Case {
    const char *current, *folder;  // the current folder; where C:A.DAT lies
  } cases[] = {{"C:\\Game", "C:\\Game"}, {"D:\\Work", "C:"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.current);
    TestWorld world;
    world.MapDrive('D', DRIVE_FIXED);
    ASSERT_TRUE(MakeDir("C:\\Game"));
    ASSERT_TRUE(MakeDir("D:\\Work"));
    for (const char *folder : {"C:", "C:\\Game", "D:\\Work"})
      ASSERT_TRUE(WriteFileBytes(std::string(folder) + "\\~QPK1111.~", "stale"));
    SimSetCurrentDir(c.current);
    FILETIME stamp = MakeFileTime(126000000000000000ull);
    EXPECT_EQ(WriteWholeFile("C:A.DAT", "new", 3, &stamp), 1);
    const std::string written = std::string(c.folder) + "\\A.DAT";
    EXPECT_EQ(ReadFileBytes(written), "new");
    EXPECT_EQ(Ticks(FileTimeOf(written)), 126000000000000000ull);
    for (const char *folder : {"C:", "C:\\Game", "D:\\Work"}) {
      SCOPED_TRACE(folder);
      const bool swept = std::string(folder) == c.folder;
      EXPECT_EQ(Exists(std::string(folder) + "\\~QPK1111.~"), !swept);
      for (const std::string &name : ListDir(folder))
        EXPECT_TRUE(!IsTemporaryName(name) || name == "~QPK1111.~") << name;
    }
  }
}

/* A destination that is a symbolic link stays a link, and the file it
 * names gets the new bytes, its time and the attributes it had, through a
 * temporary beside it, in its own folder or on another drive (the sweep
 * clears the target's folder).  Where the system cannot tell the target,
 * as on Windows XP, or the link leads nowhere, the link itself is
 * replaced, as a plain file. */
TEST(SymbolicLinkDestination, IsWrittenWhereItPoints) {
  struct Case {
    const char *name;
    const char *target;  // Windows path of the link's target ("" none)
    bool query_missing, written_through;
  } cases[] = {{"a target in another folder", "C:\\Shared\\real.dat", false, true},
               {"a target on another drive", "D:\\real.dat", false, true},
               {"no final-path query", "C:\\Shared\\real.dat", true, false},
               {"a link that leads nowhere", "", false, false}};
  const ULONGLONG ticks = 126000000000000000ull;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld world;
    world.MapDrive('D', DRIVE_FIXED);
    SimSetFinalPathQueryMissing(c.query_missing);
    ASSERT_TRUE(MakeDir("C:\\Game"));
    ASSERT_TRUE(MakeDir("C:\\Shared"));
    const std::string target = *c.target ? c.target : "C:\\Shared\\gone.dat";
    const std::string target_folder = target.substr(0, target.rfind('\\'));
    if (*c.target) {
      ASSERT_TRUE(WriteFileBytes(target, "old"));
      ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
      ASSERT_TRUE(WriteFileBytes(target_folder + "\\~QPK2222.~", "stale"));
    }
    const std::string link = SimHostPath("C:\\Game\\link.dat");
    ASSERT_EQ(symlink(SimHostPath(target.c_str()).c_str(), link.c_str()), 0);
    FILETIME stamp = MakeFileTime(ticks);
    EXPECT_EQ(WriteWholeFile("C:\\Game\\link.dat", "new", 3, &stamp), 1);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.written_through);
    EXPECT_EQ(ReadFileBytes("C:\\Game\\link.dat"), "new");
    EXPECT_EQ(Ticks(FileTimeOf("C:\\Game\\link.dat")), ticks);
    if (*c.target) {
      EXPECT_EQ(ReadFileBytes(target), c.written_through ? "new" : "old");
      EXPECT_EQ(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN,
                (DWORD)FILE_ATTRIBUTE_HIDDEN);
      EXPECT_EQ(Exists(target_folder + "\\~QPK2222.~"), !c.written_through);
    }
    for (const char *folder : {"C:\\Game", "C:\\Shared", "D:"})
      for (const std::string &name : ListDir(folder))
        EXPECT_TRUE(!IsTemporaryName(name) || name == "~QPK2222.~") << folder << name;
  }
}

}  // namespace
