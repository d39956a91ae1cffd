// qpk check: each problem it looks for, in small scripts, as the exact
// lines it prints; the archive form; the usage errors.
#include "tools/qpk/check.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/qpk/qpk.h"
#include "tests/support/test_world.h"

namespace {

using Lines = std::vector<std::string>;

// Holds what one qpk run left behind: the status QpkMain returned and its standard output split
// into lines without their line ends. The tests compare these lines whole and in order.
struct CheckRun {
  int status;
  Lines lines;
};

// qpk as the command line runs it: QpkMain with these arguments.
int Qpk(std::vector<std::string> args) {
  // The program name goes first, as a shell passes it, so QpkMain finds the command in argv[1].
  // The char pointers point into args, which lives until QpkMain returns.
  args.insert(args.begin(), "qpk");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  return QpkMain((int)argv.size(), argv.data());
}

// Runs "qpk check" with these arguments and captures standard output for that one call only.
// std::getline drops each newline, so a final line end adds no empty line to the result.
CheckRun Check(std::vector<std::string> args) {
  args.insert(args.begin(), {"qpk", "check"});
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  // Capture has to begin before QpkMain runs, or the lines it prints go to the real standard
  // output and the comparison sees none of them.
  testing::internal::CaptureStdout();
  int status = QpkMain((int)argv.size(), argv.data());
  std::istringstream out(testing::internal::GetCapturedStdout());
  CheckRun r{status, {}};
  for (std::string line; std::getline(out, line);) r.lines.push_back(line);
  return r;
}

// The four [SETUP] keys the check requires, per the "required keys" row. Rows that test some other
// problem start from this text, so no line about a required key appears in their output.
const char CompleteSetup[] =
    "[SETUP]\nCompanyName=Co\nGameTitle=ゲーム\nGameClass=Cls\nGameDir=Dir\n";

class QpkCheck : public ::testing::Test {
 protected:
  void SetUp() override { ToolPlatformInit(); }  // as qpk does before any command
  // Host path of a new file in the scratch folder.
  std::string Write(const std::string &name, const std::string &bytes) {
    // Written through the world path and returned as the host path, because qpk opens what it is
    // given as a host tool.
    std::string path = world_.Path(name);
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return world_.HostPath(path);
  }
  TestWorld world_;
};

// Each row's script is checked on its own. Its expected lines are prefixed with that script's host
// path and ": ", because the check prints each line that way.
TEST_F(QpkCheck, EachProblemInItsOwnScript) {
  // The folder alone is under 259 bytes, and no line reports the DataFolder value. Only the
  // destination path built from it and GAME.DAT passes the limit.
  const std::string long_folder(250, 'F');
  // In "u," + 300 N + "\GAME.DAT" the field after "u," is 300 + 1 + 8 = 309 bytes. Cut to 259
  // bytes it is all N, with no backslash left. That is why the member name in the expected lines
  // is the whole cut field.
  const std::string long_name(300, 'N');
  struct Row {
    const char *what;
    std::string script;
    // Without the "script: " prefix, which the loop adds.
    Lines expected;  // the key and problem of each line
  } rows[] = {
      {"clean",
       std::string(CompleteSetup) +
           "[UPDATE]\nRequiredDiskSpace=65536\nOverwriteOnly=0\nUpdateFile00=GAME.DAT\n"
           "UpdateFile01=2,u,DATA\\SCRIPT.DAT\nCopyFile00=1:MOVIE\nCopyFile01=MOVIE\\OP."
           "MPG\n",
       {}},
      {"required keys",
       "[SETUP]\nCompanyName=Co\nGameTitle=\nGameClass=Cls\n[UPDATE]\nGameDir=Dir\n",
       {"GameTitle: required [SETUP] key is missing or empty: the updater stops",
        "GameDir: required [SETUP] key is missing or empty: the updater stops"}},
      {"numbering",
       std::string(CompleteSetup) + "[UPDATE]\nUpdateFile00=GAME.DAT\nUpdateFile01=GAME."
                                    "DAT\nUpdateFile03=GAME.DAT\n"
                                    "UpdateFile5=GAME.DAT\nCopyFile01=MOVIE\n",
       {"UpdateFile03: never read: UpdateFile02 is missing",
        "UpdateFile5: never read: the number needs two digits (UpdateFile05)",
        "CopyFile01: never read: CopyFile00 is missing"}},
      {"past 15",
       std::string(CompleteSetup) + "[UPDATE]\n" +
           [] {
             // The lambda builds UpdateFile00 to UpdateFile16, 17 keys. Numbers below 10 get a
             // leading zero so that every name has two digits. Only the last key lies past the
             // list's end, and only it is reported.
             std::string s;
             for (int n = 0; n <= 16; n++)
               s += "UpdateFile" + std::string(n < 10 ? "0" : "") + std::to_string(n) +
                    "=GAME.DAT\n";
             return s;
           }(),
       {"UpdateFile16: never read: the list ends at UpdateFile15"}},
      {"member missing",
       std::string(CompleteSetup) + "[UPDATE]\nUpdateFile00=u,SUB\\MISSING.DAT\n",
       {"UpdateFile00: member 'MISSING.DAT' is not among the files"}},
      {"member names",
       std::string(CompleteSetup) +
           "[UPDATE]\nUpdateFile00=game.dat\nUpdateFile01=LONGFILENAME.DAT\n"
           "UpdateFile02=LONGNAME1.DAT\nUpdateFile03=ゲーム.DAT\nUpdateFile04=u\n",
       {"UpdateFile00: member name 'game.dat' is not an upper-case 8.3 name",
        "UpdateFile01: member name 'LONGFILENAME.DAT' is over 14 bytes",
        "UpdateFile02: member name 'LONGNAME1.DAT' is not an upper-case 8.3 name",
        "UpdateFile04: no file name: nothing to write"}},
      {"kind letter and blank",
       std::string(CompleteSetup) +
           "[UPDATE]\nUpdateFile00=u ,GAME.DAT\nUpdateFile01=2,D ,GAME.DAT\n",
       {"UpdateFile00: kind letter 'u' is followed by a blank: it becomes the file name",
        "UpdateFile01: kind letter 'D' is followed by a blank: it becomes the file "
        "name"}},
      {"drive letter taken for a prefix",
       std::string(CompleteSetup) + "[UPDATE]\nUpdateFile00=C:\\GAME.DAT\n",
       {"UpdateFile00: field 'C:\\GAME.DAT' loses its first two characters (read as a "
        "disk prefix)"}},
      {"long field",
       std::string(CompleteSetup) + "[UPDATE]\nUpdateFile00=u," + long_name +
           "\\GAME.DAT\n",
       {"UpdateFile00: field of 309 bytes is cut to 259",
        "UpdateFile00: member name '" + std::string(259, 'N') + "' is over 14 bytes",
        "UpdateFile00: member '" + std::string(259, 'N') + "' is not among the files",
        "UpdateFile00: the destination path is over 259 bytes even under C:\\"}},
      {"long built path",
       std::string(CompleteSetup) + "DataFolder=" + long_folder +
           "\n[UPDATE]\nUpdateFile00=GAME.DAT\n",
       {"UpdateFile00: the destination path is over 259 bytes even under C:\\"}},
      {"long values",
       std::string(CompleteSetup) + "UpdaterTitle=" + std::string(260, 'T') +
           "\n[UPDATE]\nCopyFile00=" + std::string(300, 'P') + "\n",
       {"UpdaterTitle: value of 260 bytes is cut to 259",
        "CopyFile00: value of 300 bytes is cut to 259",
        "CopyFile00: the target path is over 259 bytes even under C:\\"}},
      {"copy entries",
       std::string(CompleteSetup) + "[UPDATE]\nCopyFile00=A:MOVIE\nCopyFile01=2:"
                                    "MOVIE\nCopyFile02=2, 1:MOVIE\nCopyFile03=x,MOVIE\n",
       {"CopyFile00: disk 'A' is no digit: the updater refuses the entry",
        "CopyFile01: disk 2 has no DiskCheckFile2 in SETUP.INI",
        "CopyFile02: the path begins with a blank: ' 1:MOVIE'",
        "CopyFile03: install mode 'x' is no digit: the entry never applies"}},
      {"numbers",
       std::string(CompleteSetup) +
           "[UPDATE]\nRequiredDiskSpace=64k\nOverwriteOnly=yes\nUpdateFile00=GAME.DAT\n",
       {"RequiredDiskSpace: not a number: reads as 64",
        "OverwriteOnly: not a number: reads as 0"}},
      {"big number",
       std::string(CompleteSetup) +
           "[UPDATE]\nRequiredDiskSpace=99999999999\nOverwriteOnly=-2147483649\n",
       {"RequiredDiskSpace: beyond the 32-bit range: reads as 2147483647",
        "OverwriteOnly: beyond the 32-bit range: reads as -2147483648"}},
      {"negative space",
       std::string(CompleteSetup) + "[UPDATE]\nRequiredDiskSpace=-1\nOverwriteOnly=-1\n",
       {"RequiredDiskSpace: negative: compared as 4294967295 bytes"}},
  };
  // The member files given to the check. game.dat, LONGFILENAME.DAT and the other odd names exist,
  // so the "member names" row reports only how they are named, never that they are missing.
  // MISSING.DAT is left out on purpose.
  std::vector<std::string> files;
  for (const char *name : {"GAME.DAT", "SCRIPT.DAT", "game.dat", "LONGFILENAME.DAT",
                           "LONGNAME1.DAT", "ゲーム.DAT"})
    files.push_back(Write(name, "data"));
  // Only disk 1 has a check file. This lets the "copy entries" row report disk 2 while the clean
  // row's disk 1 passes.
  std::string setup = Write("SETUP.INI", "[SETUP]\nDiskCheckFile1=D1.ID\n");
  int n = 0;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh script name per row, so no row is checked against another row's file.
    std::string script = Write("UPDATE" + std::to_string(n++) + ".INI", r.script);
    // The order is the script, then --setup with its file, then every member file, the same for
    // every row.
    std::vector<std::string> args = {script, "--setup", setup};
    args.insert(args.end(), files.begin(), files.end());
    CheckRun run = Check(args);
    Lines expected;
    for (const std::string &line : r.expected) expected.push_back(script + ": " + line);
    EXPECT_EQ(run.lines, expected);
    // The status is 1 when at least one problem line is expected and 0 for a clean script.
    EXPECT_EQ(run.status, r.expected.empty() ? 0 : 1);
  }
}

// Without a file list the members are not looked up; without --setup the
// disks are not.
TEST_F(QpkCheck, WhatIsNotGivenIsNotChecked) {
  // Both entries would be reported if a file list and --setup were given, as the "member missing"
  // and "copy entries" rows show.
  std::string script =
      Write("UPDATE.INI", std::string(CompleteSetup) +
                              "[UPDATE]\nUpdateFile00=MISSING.DAT\nCopyFile00=5:MOVIE\n");
  CheckRun run = Check({script});
  EXPECT_EQ(run.lines, Lines{});
  EXPECT_EQ(run.status, 0);
}

// The archive holds the script and GAME.DAT but not NEW.DAT. The check reads the script from
// inside the archive, so its lines are prefixed with the member name UPDATE.INI and not a host
// path. A missing member is reported as not in the archive.
TEST_F(QpkCheck, ArchiveGivesTheScriptAndTheMembers) {
  std::string script = Write(
      "UPDATE.INI", std::string(CompleteSetup) +
                        "[UPDATE]\nUpdateFile00=GAME.DAT\nUpdateFile01=u,NEW.DAT\n");
  std::string game = Write("GAME.DAT", "data");
  std::string archive = world_.HostPath(world_.Path("UPDATE.QPK"));
  ASSERT_EQ(Qpk({"pack", "-o", archive, script, game}), QpkOk);
  CheckRun run = Check({archive});
  EXPECT_EQ(run.lines,
            Lines{"UPDATE.INI: UpdateFile01: member 'NEW.DAT' is not in the archive"});
  EXPECT_EQ(run.status, 1);
}

// The statuses in the table below are 2 for a usage error (no script, --setup without a file, an
// unknown option, an archive together with a script), 1 for a file that cannot be found, and 0 for
// a clean script or archive. In none of these cases does standard output carry a line.
TEST_F(QpkCheck, Usage) {
  std::string script = Write("UPDATE.INI", CompleteSetup);
  std::string archive = world_.HostPath(world_.Path("UPDATE.QPK"));
  ASSERT_EQ(Qpk({"pack", "-o", archive, script}), QpkOk);
  struct {
    std::vector<std::string> args;
    int status;
  } rows[] = {
      {{}, 2},
      {{script, "--setup"}, 2},
      {{script, "--bogus"}, 2},
      {{world_.HostPath(world_.Path("NONE.INI"))}, 1},
      {{script, "--setup", world_.HostPath(world_.Path("NONE.INI"))}, 1},
      {{archive, script}, 2},
      {{script}, 0},
      {{archive}, 0},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    CheckRun run = Check(r.args);
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.lines, Lines{});
  }
  // --help succeeds with status 0. rfind with position 0 is a prefix test: at least one line must
  // begin with the usage text.
  CheckRun help = Check({"--help"});
  EXPECT_EQ(help.status, 0);
  ASSERT_FALSE(help.lines.empty());
  bool usage_shown = false;
  for (const std::string &line : help.lines)
    usage_shown |= line.rfind("Usage: qpk check", 0) == 0;
  EXPECT_TRUE(usage_shown);
}

}  // namespace
