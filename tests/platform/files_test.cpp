// The file calls as the product relies on them, written against the world
// fixture so that the same expectations hold for the stand-in and, under
// Wine, for the real API.
#include "platform/platform.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Open wraps CreateFileA with no security attributes, normal attributes and no template, so each
// test states only the path, access, sharing and disposition. On failure it returns
// INVALID_HANDLE_VALUE and leaves the reason in GetLastError.
HANDLE Open(const std::string &path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileA(path.c_str(), access, share, NULL, disposition,
                     FILE_ATTRIBUTE_NORMAL, NULL);
}

constexpr DWORD ReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Each case names a disposition and says whether a file holding "old" exists beforehand. After the
// attempt the test checks whether a handle came back, the error if not, and what the file then
// holds. For example, CREATE_ALWAYS on a present file opens it and empties it to "", while
// OPEN_EXISTING on a missing file fails with ERROR_FILE_NOT_FOUND and leaves no file behind.
TEST(Files, DispositionsOnPresentAndMissingFiles) {
  TestWorld world;
  struct Case {
    DWORD disposition;
    bool present;
    bool opens;
    // Checked only when the open fails; it is zero in every case that opens.
    DWORD error;          /* when it does not open */
    const char *contents; /* afterwards ("" empty, null absent) */
  } cases[] = {
      {CREATE_NEW, false, true, 0, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, 0, ""},
      {CREATE_ALWAYS, true, true, 0, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, 0, "old"},
      {OPEN_ALWAYS, false, true, 0, ""},
      {OPEN_ALWAYS, true, true, 0, "old"},
  };
  int n = 0;
  for (const Case &c : cases) {
    // Every case gets its own name (f0, f1 and so on), so a file left by one case cannot make the
    // next case's file present.
    std::string path = world.Path("f" + std::to_string(n++));
    SCOPED_TRACE(path + " disposition " + std::to_string(c.disposition));
    if (c.present) {
      // Written before the open, so the disposition meets an existing file with known contents.
      ASSERT_TRUE(WriteFileBytes(path, "old"));
    }
    HANDLE h = Open(path, GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) {
      // A successful open must not return a null handle either.
      EXPECT_NE(h, (HANDLE)0);
      EXPECT_TRUE(CloseHandle(h));
    } else {
      // GetLastError is read straight after the failed CreateFileA, before any other call can
      // overwrite it.
      EXPECT_EQ(GetLastError(), c.error);
    }
    auto bytes = ReadFileBytes(path);
    // A missing file reads back as no value rather than as an empty string. That is what tells the
    // empty file made by CREATE_NEW apart from the failed OPEN_EXISTING case.
    EXPECT_EQ(bytes.has_value(), c.contents != nullptr);
    if (bytes && c.contents) {
      EXPECT_EQ(*bytes, c.contents);
    }
  }
}

// A folder cannot be opened as a file, and a path through a missing folder fails without creating
// that folder. A read-only file refuses write opens and deletion until its attribute is cleared.
TEST(Files, OpenRefusesFoldersMissingFoldersAndReadOnlyWrites) {
  TestWorld world;
  ASSERT_TRUE(MakeDir(world.Path("Game")));
  EXPECT_EQ(Open(world.Path("Game"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  // The parent folder Missing does not exist, so even CREATE_ALWAYS fails with
  // ERROR_PATH_NOT_FOUND instead of creating folders on the way.
  EXPECT_EQ(Open(world.Path("Missing\\a.dat"), GENERIC_WRITE, 0, CREATE_ALWAYS),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(Exists(world.Path("Missing")));

  std::string ro = world.Path("Game\\ro.dat");
  ASSERT_TRUE(WriteFileBytes(ro, "keep"));
  ASSERT_TRUE(MakeReadOnly(ro));
  EXPECT_TRUE(GetFileAttributesA(ro.c_str()) & FILE_ATTRIBUTE_READONLY);
  // The write-open checks run only outside Wine; the attribute, delete and restore checks below
  // run everywhere.
  if (!UnderWine()) {
    // Each disposition that reaches an existing file must be refused. CREATE_NEW is left out,
    // since the file exists and it would fail for that reason alone.
    for (DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS, OPEN_ALWAYS}) {
      HANDLE h = Open(ro, GENERIC_WRITE, 0, disposition);
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      // Should the open succeed anyway, the handle is closed so it does not stay open into the
      // delete and read checks that follow.
      if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
      } else {
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
      }
    }
  }
  // The read-only attribute also blocks deletion, with ERROR_ACCESS_DENIED, and the bytes stay as
  // written.
  EXPECT_FALSE(DeleteFileA(ro.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadFileBytes(ro), "keep");
  // Setting FILE_ATTRIBUTE_NORMAL clears the read-only bit, which is what lets the delete below
  // succeed.
  ASSERT_TRUE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(ro.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(DeleteFileA(ro.c_str()));
  EXPECT_FALSE(Exists(ro));
}

// A file written under one spelling is found under any mix of case and with either slash. Writing
// under yet another spelling replaces the contents but keeps the name as first created.
TEST(Files, NamesMatchWithoutRegardToCase) {
  TestWorld world;
  ASSERT_TRUE(MakeDir(world.Path("Game")));
  ASSERT_TRUE(WriteFileBytes(world.Path("Game\\SETUP.INI"), "x"));
  EXPECT_EQ(ReadFileBytes(world.Path("GAME\\setup.ini")), "x");
  EXPECT_EQ(ReadFileBytes(world.Path("game/Setup.Ini")), "x");
  EXPECT_TRUE(IsDir(world.Path("gAmE")));
  // A trailing backslash on a folder path still names the folder.
  EXPECT_TRUE(IsDir(world.Path("Game\\")));
  // MakeDir fails with ERROR_ALREADY_EXISTS even when only the case of the name differs.
  EXPECT_FALSE(MakeDir(world.Path("GAME"))); /* it exists already */
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  /* Replacing through another spelling replaces the same file. */
  ASSERT_TRUE(WriteFileBytes(world.Path("game\\setup.INI"), "y"));
  // The listing still shows a single entry, spelled SETUP.INI as first created, so the write
  // through another spelling made no second file.
  EXPECT_EQ(ListDir(world.Path("Game")), std::vector<std::string>{"SETUP.INI"});
  EXPECT_EQ(ReadFileBytes(world.Path("Game\\SETUP.INI")), "y");
}

/* The second byte of ソ (0x83 0x5C) and 表 (0x95 0x5C) is no separator. */
TEST(Files, DoubleByteNamesEndingInTheBackslashByte) {
  TestWorld world;
  std::string folder = world.Path("表"), file = world.Path("表\\ソ");
  ASSERT_TRUE(MakeDir(folder));
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  EXPECT_EQ(ReadFileBytes(file), "x");
  EXPECT_TRUE(IsDir(folder));
  // The file path ends in that same byte but still names a file, not a folder.
  EXPECT_FALSE(IsDir(file));
  // The listing returns the name whole, trail byte included, as a single entry.
  EXPECT_EQ(ListDir(folder), std::vector<std::string>{"ソ"});
  std::vector<std::string> root = ListDir(world.Root());
  // The root listing is searched rather than compared, since the world may hold other entries
  // there.
  EXPECT_NE(std::find(root.begin(), root.end(), "表"), root.end());
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  // The folder can be removed only because the file inside it was deleted first.
  EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

// Ten bytes are written through one handle. The test then checks the size, seeking from each
// origin, a short read and an empty read at the end, a double close, and that a handle opened for
// reading cannot write.
TEST(Files, ReadWriteSeekAndSize) {
  TestWorld world;
  std::string path = world.Path("data.bin");
  // CREATE_NEW with read and write access, so the same handle serves both the writes and the
  // reads. The position after the write is 10.
  HANDLE h = Open(path, ReadWrite, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, NULL));
  EXPECT_EQ(n, 10u);
  // high starts at 99 so the test can see that GetFileSize overwrites it with the upper 32 bits,
  // which are zero for a 10-byte file.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  // SetFilePointer returns the new position counted from the start, here 4.
  EXPECT_EQ(SetFilePointer(h, 4, NULL, FILE_BEGIN), 4u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h, buffer, 3, &n, NULL));
  EXPECT_EQ(std::string(buffer, n), "456");
  // The read of three bytes left the position at 7. FILE_END counts from the size, giving 10 - 2 =
  // 8, and -1 from there gives 7.
  EXPECT_EQ(SetFilePointer(h, -2, NULL, FILE_END), 8u);
  EXPECT_EQ(SetFilePointer(h, -1, NULL, FILE_CURRENT), 7u);
  // Seeking to 7 - 20 = -13, before the start, fails. The position must stay at 7, since the next
  // read returns "789".
  EXPECT_EQ(SetFilePointer(h, -20, NULL, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  // Asking for 16 bytes at position 7 returns only the 3 that are left.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, NULL));
  EXPECT_EQ(std::string(buffer, n), "789"); /* a short read at the end */
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, NULL));
  EXPECT_EQ(n, 0u); /* end of file is success with nothing read */
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h)); /* a closed handle is no handle */

  // Reopened for reading only, sharing reading, after the first handle was closed.
  h = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, NULL)); /* opened for reading only */
  CloseHandle(h);
  // The refused write left the ten bytes as they were.
  EXPECT_EQ(ReadFileBytes(path), "0123456789");
}

// All three times are set through a handle and read back exactly, odd ticks and a time before 1970
// included. Then a call with null creation and access times changes only the last-write time.
TEST(Files, TimesRoundTripToTheTick) {
  TestWorld world;
  std::string path = world.Path("t.dat");
  ASSERT_TRUE(WriteFileBytes(path, "t"));
  /* 2001-02-03 04:05:06 plus an odd number of 100 ns ticks, and a time
   * before 1970 (the host's epoch). */
  for (ULONGLONG ticks : {126256503061234567ull, 116444736000000000ull - 12345670ull}) {
    SCOPED_TRACE(ticks);
    HANDLE h = Open(path, GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The three times differ by 10 ticks, so any swap between creation, last-access and last-write
    // would show.
    FILETIME c = MakeFileTime(ticks), a = MakeFileTime(ticks + 10),
             w = MakeFileTime(ticks + 20);
    ASSERT_TRUE(SetFileTime(h, &c, &a, &w));
    ASSERT_TRUE(CloseHandle(h));
    // got holds the creation, last-access and last-write times in that order, as the indices
    // compared below show.
    FILETIME got[3];
    ASSERT_TRUE(FileTimesOf(path, got));
    // The creation time is compared only outside Wine; the access and write times are compared
    // everywhere.
    if (!UnderWine()) {
      EXPECT_EQ(Ticks(got[0]), ticks);
    }
    EXPECT_EQ(Ticks(got[1]), ticks + 10);
    EXPECT_EQ(Ticks(got[2]), ticks + 20);
  }
  /* A null time leaves that time as it is. */
  HANDLE h = Open(path, GENERIC_WRITE, 0, OPEN_EXISTING);
  FILETIME w = MakeFileTime(126256503060000000ull);
  // Only the last-write time is passed, so creation and access keep the values from the loop's
  // second pass.
  ASSERT_TRUE(SetFileTime(h, NULL, NULL, &w));
  CloseHandle(h);
  FILETIME got[3];
  ASSERT_TRUE(FileTimesOf(path, got));
  if (!UnderWine()) {
    // This is the second pass's creation time. The access time below is that value plus 10, since
    // 12345670 - 10 = 12345660.
    EXPECT_EQ(Ticks(got[0]), 116444736000000000ull - 12345670ull);
  }
  EXPECT_EQ(Ticks(got[1]), 116444736000000000ull - 12345660ull);
  EXPECT_EQ(Ticks(got[2]), 126256503060000000ull);
}

// Without flags, MoveFileExA refuses an existing target with ERROR_ALREADY_EXISTS. With
// MOVEFILE_REPLACE_EXISTING it replaces the target with the source, and the source's last-write
// time comes along. It still refuses a read-only target or a folder.
TEST(Files, MoveReplacesInOneStepAndCarriesTheTimes) {
  TestWorld world;
  std::string from = world.Path("new.tmp"), to = world.Path("dest.dat");
  ASSERT_TRUE(WriteFileBytes(from, "new"));
  // The source is given a distinct last-write time before the move, so the check afterwards shows
  // that the time came from the source.
  ASSERT_TRUE(SetFileTimeOf(from, MakeFileTime(126256503061234567ull)));
  ASSERT_TRUE(WriteFileBytes(to, "old"));
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileExA(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  // After the replacing move, the source name is gone.
  EXPECT_FALSE(Exists(from));
  EXPECT_EQ(ReadFileBytes(to), "new");
  FILETIME got[3];
  ASSERT_TRUE(FileTimesOf(to, got));
  EXPECT_EQ(Ticks(got[2]), 126256503061234567ull);

  /* Never onto a read-only file or a folder. */
  ASSERT_TRUE(WriteFileBytes(from, "newer"));
  if (!UnderWine()) { /* which, run as root, replaces read-only files */
    ASSERT_TRUE(MakeReadOnly(to));
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  }
  ASSERT_TRUE(MakeDir(world.Path("Dir")));
  // A folder is refused as a target even with MOVEFILE_REPLACE_EXISTING.
  EXPECT_FALSE(
      MoveFileExA(from.c_str(), world.Path("Dir").c_str(), MOVEFILE_REPLACE_EXISTING));
  // Both refused moves left the target holding "new" and the source holding "newer".
  EXPECT_EQ(ReadFileBytes(to), "new");
  EXPECT_EQ(ReadFileBytes(from), "newer");
}

/* The tools' copy: the bytes, the last-write time and the attributes, and
 * never over a file that is there when asked not to. */
TEST(Files, CopyCarriesBytesTimeAndAttributes) {
  TestWorld world;
  std::string from = world.Path("big.dat"), to = world.Path("copy.dat");
  // The size is 3 × 65536 + 17 = 196625 bytes, three full 64 KiB blocks and a partial one. The
  // pattern i * 31 + i / 977 varies from byte to byte, so a block copied to the wrong place would
  // change the content.
  std::string bytes(3 * 65536 + 17, 'x');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 31 + i / 977);
  ASSERT_TRUE(WriteFileBytes(from, bytes));
  ASSERT_TRUE(SetFileTimeOf(from, MakeFileTime(126256503061234567ull)));
  // The source is made read-only so the test can check that the copy carries the attribute as
  // well.
  ASSERT_TRUE(MakeReadOnly(from));
  // TRUE makes the copy fail if the target exists; copy.dat is new, so this copy succeeds.
  ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), TRUE));
  EXPECT_EQ(ReadFileBytes(to), bytes);
  FILETIME got[3];
  ASSERT_TRUE(FileTimesOf(to, got));
  EXPECT_EQ(Ticks(got[2]), 126256503061234567ull);
  EXPECT_TRUE(GetFileAttributesA(to.c_str()) & FILE_ATTRIBUTE_READONLY);

  ASSERT_TRUE(WriteFileBytes(world.Path("there.dat"), "there"));
  // With TRUE, an existing target fails with ERROR_FILE_EXISTS and keeps its contents.
  EXPECT_FALSE(CopyFileA(from.c_str(), world.Path("there.dat").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadFileBytes(world.Path("there.dat")), "there");
  // A missing source fails with ERROR_FILE_NOT_FOUND and creates no target.
  EXPECT_FALSE(
      CopyFileA(world.Path("none.dat").c_str(), world.Path("new.dat").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(Exists(world.Path("new.dat")));
  // Both read-only files are set back to normal, so no read-only file outlives the test.
  ASSERT_TRUE(SetFileAttributesA(from.c_str(), FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL));
}

/* The updater holds its extracted script open for reading, sharing only
 * reading: others may read it, but not write, replace, rename or delete
 * it.  And a new open must itself share what the open handle holds. */
TEST(Files, SharingModesBetweenHandles) {
  TestWorld world;
  std::string script = world.Path("UPDATE.INI"), other = world.Path("other.tmp");
  ASSERT_TRUE(WriteFileBytes(script, "[SETUP]"));
  ASSERT_TRUE(WriteFileBytes(other, "x"));
  // held grants only FILE_SHARE_READ. Every later attempt in this block is judged against it until
  // it is closed.
  HANDLE held = Open(script, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  // Each case is a second open's access and sharing. It opens only when its access is among what
  // held shares (reading) and its sharing includes what held uses (reading). For example,
  // GENERIC_READ with FILE_SHARE_WRITE fails because it would not share reading.
  struct Case {
    DWORD access, share;
    bool opens;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, true},   {GENERIC_READ, ShareAll, true},
      {GENERIC_READ, FILE_SHARE_WRITE, false}, /* would not let the holder read */
      {GENERIC_WRITE, ShareAll, false},        {ReadWrite, ShareAll, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.access) + "/" + std::to_string(c.share));
    HANDLE h = Open(script, c.access, c.share, OPEN_EXISTING);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else {
      // Every refused case fails with ERROR_SHARING_VIOLATION.
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    }
  }
  // Deleting needs delete sharing, which held does not grant.
  EXPECT_FALSE(DeleteFileA(script.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  // Moving another file onto the held one fails too, but with access denied rather than a sharing
  // violation.
  EXPECT_FALSE(MoveFileExA(other.c_str(), script.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED); /* a held target */
  // Renaming the held file away is refused with a sharing violation.
  EXPECT_FALSE(MoveFileExA(script.c_str(), world.Path("gone.ini").c_str(), 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  // A truncating open for writing fails as well, so the held file keeps its bytes.
  EXPECT_EQ(Open(script, GENERIC_WRITE, ShareAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(held));

  // Once held is closed, the contents are untouched and deletion works; a second delete then finds
  // nothing.
  EXPECT_EQ(ReadFileBytes(script), "[SETUP]");
  EXPECT_TRUE(DeleteFileA(script.c_str()));
  EXPECT_FALSE(DeleteFileA(script.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(Files, FoldersCreateAndRemove) {
  TestWorld world;
  // The parent folder No of nested does not exist.
  std::string dir = world.Path("Save"), nested = world.Path("No\\Deeper");
  EXPECT_TRUE(CreateDirectoryA(dir.c_str(), NULL));
  EXPECT_TRUE(IsDir(dir));
  EXPECT_EQ(GetFileAttributesA(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  // CreateDirectoryA makes one level only, so the missing parent gives ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(CreateDirectoryA(nested.c_str(), NULL));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(WriteFileBytes(dir + "\\s.dat", "s"));
  EXPECT_FALSE(RemoveDirectoryA(dir.c_str())); /* not empty */
  EXPECT_FALSE(DeleteFileA(dir.c_str()));      /* a folder is no file */
  ASSERT_TRUE(DeleteFileA((dir + "\\s.dat").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(dir.c_str()));
  EXPECT_FALSE(Exists(dir));
  // GetFileAttributesA tells apart a missing name in an existing folder (ERROR_FILE_NOT_FOUND)
  // from a name under a missing folder (ERROR_PATH_NOT_FOUND).
  EXPECT_EQ(GetFileAttributesA(world.Path("none.dat").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA(world.Path("none\\x.dat").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST(Files, TemporaryFolderQuery) {
  TestWorld world;
  char buffer[MAX_PATH];
  // When the path fits, GetTempPathA returns its length without the NUL.
  DWORD n = GetTempPathA(COUNTOF(buffer), buffer);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, COUNTOF(buffer));
  EXPECT_EQ(strlen(buffer), n);
  // The path ends in a backslash, so a file name can be appended to it directly.
  EXPECT_EQ(buffer[n - 1], '\\');
  EXPECT_TRUE(IsDir(buffer));
  // Two bytes cannot hold the path. The call then writes nothing usable and returns the size
  // needed including the NUL, n + 1, rather than a length.
  char small[2] = {'#', '#'};
  EXPECT_EQ(GetTempPathA(COUNTOF(small), small), n + 1); /* size needed */
}

}  // namespace
