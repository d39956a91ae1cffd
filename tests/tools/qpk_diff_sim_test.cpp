// qpk diff in the Linux test world: every platform call of a diff failing
// in turn either leaves no update folder, no temporary and nothing held
// (status 1), or writes the same folders as a diff without faults.
#include "tests/support/test_world.h"
#include "tests/tools/qpk_in_process.h"
#include "tools/qpk/qpk.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>

namespace {

constexpr char SetupIni[] =
    "[SETUP]\r\nCompanyName=Co\r\nGameTitle=Game\r\nGameDir=D\r\nGameExe=G.EXE\r\n"
    "UninstExe=U.EXE\r\nSetupBmp=S.BMP\r\nInstallSelects=0\r\nShortcuts=0\r\n";

class QpkDiffWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // The world's own temporary folder for the tool, as qpk build's test.
    setenv("TMPDIR", world_.HostPath(world_.Path("Temp")).c_str(), 1);
    ToolPlatformInit();
    for (const char *side : {"old", "new"}) {
      std::string root = std::string(side) + "\\";
      ASSERT_TRUE(MakeDir(world_.Path(side)));
      ASSERT_TRUE(MakeDir(world_.Path(root + "DATA")));
      ASSERT_TRUE(WriteFileBytes(world_.Path(root + "SETUP.INI"), SetupIni));
      ASSERT_TRUE(WriteFileBytes(world_.Path(root + "DATA\\SAME.DAT"), "same"));
    }
    ASSERT_TRUE(
        WriteFileBytes(world_.Path("old\\DATA\\GAME.DAT"), std::string(5000, 'o')));
    ASSERT_TRUE(
        WriteFileBytes(world_.Path("new\\DATA\\GAME.DAT"), std::string(5000, 'n')));
    ASSERT_TRUE(WriteFileBytes(world_.Path("new\\DATA\\NEW.DAT"), "new"));
    // The member GAME.DAT twice: two parts.
    ASSERT_TRUE(WriteFileBytes(world_.Path("new\\GAME.DAT"), "another GAME.DAT"));
  }
  void TearDown() override { unsetenv("TMPDIR"); }
  std::string Host(const std::string &rel) { return world_.HostPath(world_.Path(rel)); }
  std::vector<std::string> DiffArguments() {
    return {"diff", Host("old"), Host("new"), "-o", Host("out\\u"), "--split"};
  }
  // Every file below a folder with its bytes.
  std::map<std::string, std::string> Files(const std::string &folder) {
    std::map<std::string, std::string> files;
    for (const std::string &name : ListDir(folder)) {
      std::string path = folder + "\\" + name;
      if (IsDir(path))
        for (auto &[below, bytes] : Files(path)) files[name + "\\" + below] = bytes;
      else
        files[name] = ReadFileBytes(path).value_or("?");
    }
    return files;
  }
  TestWorld world_;
};

TEST_F(QpkDiffWorld, EveryFailedCallLeavesNothingWritten) {
  ASSERT_TRUE(MakeDir(world_.Path("out")));
  ASSERT_EQ(RunQpk(DiffArguments()), QpkOk);
  std::map<std::string, std::string> written = Files(world_.Path("out"));
  ASSERT_EQ(written.size(), 2 + 3u) << "two scripts and three files";
  int points = 0;
  int failed = RunQpkWithEveryFault(
      DiffArguments(),
      [&] {
        for (std::string part : {"u-1", "u-2"}) {
          for (auto &[name, bytes] : Files(world_.Path("out\\" + part)))
            DeleteFileA(world_.Path("out\\" + part + "\\" + name).c_str());
          RemoveDirectoryA(world_.Path("out\\" + part + "\\DATA").c_str());
          RemoveDirectoryA(world_.Path("out\\" + part).c_str());
        }
        ASSERT_TRUE(ListDir(world_.Path("out")).empty());
      },
      [&](int n, int status) {
        if (status == QpkOk)
          EXPECT_EQ(Files(world_.Path("out")), written) << "fault " << n;
        else
          EXPECT_TRUE(ListDir(world_.Path("out")).empty()) << "fault " << n;
      },
      &points);
  EXPECT_GT(failed, 20);
  printf("qpk diff: %d failure points, %d of them refused the diff\n", points, failed);
}

}  // namespace
