// qpk build in the Linux test world, with a stub made by pe_fixture: every
// platform call of a build failing in turn leaves the earlier updater as it
// was, no temporary file and nothing held; a build that goes through
// writes the same bytes as one without faults.  And the times --time takes.
#include "tests/support/test_world.h"
#include "tests/tools/qpk_in_process.h"
#include "tests/tools/pe_fixture.h"
#include "tools/qpk/build_time.h"
#include "tools/qpk/file_time.h"
#include "tools/qpk/qpk.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>

namespace {

class QpkBuildWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // The world's own temporary folder for the tool, which takes the host's
    // (TMPDIR): other tests use /tmp at the same time.
    setenv("TMPDIR", world_.HostPath(world_.Path("Temp")).c_str(), 1);
    ToolPlatformInit();
    std::vector<uint8_t> stub = MakeFixture(UpdaterRows({})).bytes;
    ASSERT_TRUE(
        WriteFileBytes(world_.Path("stub.exe"), std::string(stub.begin(), stub.end())));
    ASSERT_TRUE(MakeDir(world_.Path("update")));
    ASSERT_TRUE(MakeDir(world_.Path("update\\SOUND")));
    ASSERT_TRUE(MakeDir(world_.Path("out")));
    ASSERT_TRUE(
        WriteFileBytes(world_.Path("update\\UPDATE.INI"),
                       "[SETUP]\r\nCompanyName=Co\r\nGameTitle=Game\r\nGameClass=W\r\n"
                       "GameDir=D\r\nUpdaterVersion=1.2\r\n[UPDATE]\r\n"
                       "UpdateFile00=GAME.DAT\r\nUpdateFile01=u,SOUND\\BGM.WAV\r\n"));
    ASSERT_TRUE(WriteFileBytes(world_.Path("update\\GAME.DAT"), std::string(5000, 'g')));
    ASSERT_TRUE(WriteFileBytes(world_.Path("update\\SOUND\\BGM.WAV"), "wave"));
  }
  void TearDown() override { unsetenv("TMPDIR"); }
  std::string Host(const std::string &rel) { return world_.HostPath(world_.Path(rel)); }
  std::vector<std::string> BuildArguments() {
    return {"build", "--stub",           Host("stub.exe"),
            "-o",    Host("out\\U.EXE"), Host("update")};
  }
  int Build() { return RunQpk(BuildArguments()); }
  TestWorld world_;
};

// Run for the update as it is, and for its script saved as UTF-8, which
// the build converts through a temporary of its own.
class QpkBuildScripts : public QpkBuildWorld,
                        public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(ShiftJisAndUtf8, QpkBuildScripts, ::testing::Bool());

TEST_P(QpkBuildScripts, EveryFailedCallLeavesTheOldUpdaterAndNoTemporary) {
  if (GetParam()) {
    ASSERT_TRUE(
        WriteFileBytes(world_.Path("update\\UPDATE.INI"),
                       u8"[SETUP]\nCompanyName=Co\nGameTitle=星の庭\nGameClass=W\n"
                       u8"GameDir=D\n[UPDATE]\nUpdateFile00=GAME.DAT\n"
                       u8"UpdateFile01=u,SOUND\\BGM.WAV\n"));
  }
  ASSERT_EQ(Build(), QpkOk);
  std::optional<std::string> built = ReadFileBytes(world_.Path("out\\U.EXE"));
  ASSERT_TRUE(built);
  int points = 0;
  int failed = RunQpkWithEveryFault(
      BuildArguments(),
      [&] { ASSERT_TRUE(WriteFileBytes(world_.Path("out\\U.EXE"), "the old updater")); },
      [&](int n, int status) {
        std::optional<std::string> out = ReadFileBytes(world_.Path("out\\U.EXE"));
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, status == QpkOk ? *built : "the old updater") << "fault " << n;
        EXPECT_EQ(ListDir(world_.Path("out")), std::vector<std::string>{"U.EXE"})
            << "fault " << n;
      },
      &points);
  EXPECT_GT(failed, 10);
  printf("qpk build: %d failure points, %d of them refused the build\n", points, failed);
}

TEST(BuildTime, TheTimesTakenAndRefused) {
  struct Case {
    const char *text;
    bool ok;
    long long unix_seconds;
  } cases[] = {
      {"@0", true, 0},
      {"@1577934245", true, 1577934245},
      {"2020-01-02T03:04:05Z", true, 1577934245},
      {"2020-01-02 03:04:05", true, 1577934245},
      {"2020-01-02T03:04", true, 1577934240},
      {"2020-01-02", true, 1577923200},
      {"2020-02-29", true, 1582934400},
      {"1969-12-31T23:59:59Z", true, -1},
      {"2021-02-29", false, 0},
      {"2020-13-01", false, 0},
      {"2020-01-02T24:00", false, 0},
      {"2020-01-02T03:04:05+01:00", false, 0},
      {"yesterday", false, 0},
      {"@", false, 0},
      {"@12x", false, 0},
      {"", false, 0},
  };
  for (const Case &c : cases) {
    FILETIME t;
    std::string error;
    ASSERT_EQ(ParseMemberTime(c.text, &t, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ((long long)FileTimeTicks(t),
                116444736000000000ll + c.unix_seconds * 10000000ll)
          << c.text;
    } else {
      EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
    }
  }
}

}  // namespace

// Printing and reading times go through one calendar: every tick printed,
// the era boundaries and leap days right, and what is printed reads back.
TEST(FileTime, PrintsEveryTickAndReadsBack) {
  const struct {
    uint64_t ticks;
    const char *printed;
  } cases[] = {
      {0, "1601-01-01T00:00:00.0000000Z"},
      {116444736000000000ull - 1, "1969-12-31T23:59:59.9999999Z"},
      {126256467061234567ull, "2001-02-03T04:05:06.1234567Z"},
      {125963423990000000ull, "2000-02-29T23:59:59.0000000Z"},
      {2650467743990000000ull, "9999-12-31T23:59:59.0000000Z"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(IsoTime(c.ticks), c.printed);
    FILETIME back;
    std::string error;
    ASSERT_TRUE(ParseMemberTime(std::string(c.printed, 19) + "Z", &back, &error))
        << error;
    EXPECT_EQ(FileTimeTicks(back), c.ticks - c.ticks % 10000000u) << c.printed;
  }
}
