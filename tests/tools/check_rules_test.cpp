// The rules of qpk check: one row per case, each the smallest script that
// shows it, with the findings it must give (subject and rule, in order)
// and the words the message must hold where it names a consequence.  The
// script is read by the updater's own readers, so under Wine this table
// runs against the real profile reader.
#include "tools/qpk/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_world.h"
#include "tools/qpk/qpk.h"

namespace {

// One finding a row expects. Subject and rule name are matched exactly and in order, and words
// must occur in the message as a substring.
struct Expect {
  std::string subject;
  std::string rule;
  std::string words;  // in the message; "" for any
};

// A case of the table. Rows are aggregate-initialised by position, so a row that needs a later
// field must spell out every field before it.
struct Row {
  const char *what;
  std::string update;  // the [UPDATE] section's lines, after a complete [SETUP]
  std::vector<Expect> expected;
  // None with no members means names are not looked up at all.
  CheckMemberView view = CheckMemberView::None;
  std::vector<CheckMember> members = {};
  const char *setup_ini = nullptr;        // --setup
  // A non-empty script replaces CompleteSetup, "[UPDATE]" and update entirely, which is why such
  // rows leave update empty.
  std::string script = "";                // the whole script instead of setup + update
  bool to_build = false;                  // an update folder's script, not an archive's
  std::vector<std::string> install = {};  // --install: an installation of these folders
  // and these files (name and last-write time), with this much free space
  std::vector<std::pair<std::string, uint64_t>> install_files = {};
  // A free space given alone still makes Run build an installation holding only SETUP.INI.
  std::optional<uint64_t> free_space = std::nullopt;
};

// The [SETUP] lines every row's script starts with unless the row gives a whole script. Rows that
// use it expect no encoding finding, so its non-ASCII GameTitle must read cleanly.
constexpr char CompleteSetup[] =
    "[SETUP]\r\nCompanyName=Co\r\nGameTitle=ゲーム\r\nGameClass=Cls\r\nGameDir=Dir\r\n";
// The installed SETUP.INI of an installation made for --install.
constexpr char InstalledSetup[] =
    "[SETUP]\r\nCompanyName=Co\r\nGameTitle=ゲーム\r\nGameDir=Dir\r\nGameExe=G.EXE\r\n"
    "UninstExe=U.EXE\r\nSetupBmp=A.BMP\r\nInstallSelects=0\r\nShortcuts=0\r\n";
// Member time in the --install age row; the installed A.DAT gets one tick more, so it is newer,
// and B.DAT gets the same time, so it is not reported.
constexpr uint64_t MemberTicks = 132000000000000000ull;
// The updater's message text, quotes included, as the findings quote it.
constexpr char Missing[] = "\"Can't Find File in Resource !!\"";
constexpr char NoEntries[] = "\"No 'UpdateFileXX' and 'CopyFileXX'\"";
// Short names so the rows stay readable.
const CheckMemberView Archive = CheckMemberView::Archive;
const CheckMemberView Folder = CheckMemberView::Folder;

// Each member gets its size and "test" as its third field; the one row that needs times builds its
// CheckMember values directly.
std::vector<CheckMember> Members(std::vector<std::pair<std::string, uint64_t>> list) {
  std::vector<CheckMember> members;
  for (auto &[name, size] : list) members.push_back({name, size, "test"});
  return members;
}

// Two-digit numbered keys from 00 to count-1, each naming A.DAT. For example,
// Numbered("UpdateFile", 17) ends at UpdateFile16, the one key past 15.
std::string Numbered(const char *prefix, int count) {
  std::string lines;
  for (int n = 0; n < count; n++)
    lines += prefix + std::string(n < 10 ? "0" : "") + std::to_string(n) + "=A.DAT\r\n";
  return lines;
}

class CheckRuleTable : public ::testing::Test {
 protected:
  // ToolPlatformInit runs before each test, so every CheckUpdate call sees the platform set up.
  void SetUp() override { ToolPlatformInit(); }  // as qpk does before any verb
  CheckResult Run(const Row &r) {
    CheckInput input;
    // Without a whole script, the row's update lines follow CompleteSetup under a new [UPDATE]
    // header.
    input.script = !r.script.empty()
                       ? r.script
                       : std::string(CompleteSetup) + "[UPDATE]\r\n" + r.update;
    input.view = r.view;
    input.members = r.members;
    if (r.setup_ini) input.setup_ini = std::string(r.setup_ini);
    // An installation is built only when the row asks for folders, files or free space.
    if (!r.install.empty() || !r.install_files.empty() || r.free_space)
      input.install_folder = Installation(r.install, r.install_files);
    input.install_free_space = r.free_space;
    input.script_to_build = r.to_build;
    return CheckUpdate(input);
  }
  // A new installation holding SETUP.INI and the given folders and files,
  // as --install names it.
  std::string Installation(
      const std::vector<std::string> &folders,
      const std::vector<std::pair<std::string, uint64_t>> &files = {}) {
    // Each call makes a fresh folder (Inst0, Inst1, ...), so rows sharing one fixture never see
    // each other's installations.
    std::string root = world_.Path("Inst" + std::to_string(installations_++));
    EXPECT_TRUE(MakeDir(root));
    // Every installation holds the same InstalledSetup; the registry-name row supplies its own
    // SETUP.INI through --setup instead.
    EXPECT_TRUE(WriteFileBytes(root + "\\SETUP.INI", InstalledSetup));
    for (const std::string &f : folders) EXPECT_TRUE(MakeDir(root + "\\" + f));
    for (const auto &[name, ticks] : files) {
      EXPECT_TRUE(WriteFileBytes(root + "\\" + name, "installed"));
      // The time is set after writing, since the write itself sets the last-write time.
      EXPECT_TRUE(SetFileTimeOf(root + "\\" + name, MakeFileTime(ticks)));
    }
#ifdef _WIN32
    return root;
#else
    // Linux gives the host path of the simulated folder, which is the form the tool is handed
    // there in place of the Windows path.
    return world_.HostPath(root);
#endif
  }
  void Expectations(const Row &r, const CheckResult &result) {
    // ASSERT stops here when the check itself failed, so no findings are compared.
    ASSERT_EQ(result.failure, "");
    std::vector<std::string> got, want;
    for (const CheckFinding &f : result.findings)
      got.push_back(f.subject + " " + f.rule->name);
    for (const Expect &e : r.expected) want.push_back(e.subject + " " + e.rule);
    EXPECT_EQ(got, want);
    // Words are checked only up to the shorter list, since a count mismatch is already reported
    // above; an empty word always matches because find("") returns 0.
    for (size_t i = 0; i < r.expected.size() && i < result.findings.size(); i++)
      EXPECT_NE(result.findings[i].message.find(r.expected[i].words), std::string::npos)
          << result.findings[i].message << "\n  lacks: " << r.expected[i].words;
  }
  // One world per fixture, made before any installation, as the world fixture requires;
  // installations last until the test ends.
  TestWorld world_;
  int installations_ = 0;
};

// Each case in its smallest script.  Every rule has a row here (checked
// below), so a rule cannot be added without the script that shows it.
const std::vector<Row> &Cases() {
  // A long field worked through: "u," + 300 bytes + "\GAME.DAT" leaves a 309-byte name field (300
  // + 9), which the row expects cut to 259.
  static const std::string long_name(300, 'N');
  // Built once and shared by the tests below. Finding order within a row matters; row order does
  // not.
  static const std::vector<Row> rows = {
      // Clean scripts, and what used to raise false alarms.
      {"clean",
       "RequiredDiskSpace=65536\r\nOverwriteOnly=0\r\nUpdateFile00=GAME.DAT\r\n"
       "UpdateFile01=2,u,SCRIPT.DAT\r\nUpdateFile02=d,SAVE.DAT\r\nCopyFile00=1:MOVIE\r\n"
       "CopyFile01=MOVIE\\OP.MPG\r\n",
       {},
       Archive,
       Members({{"GAME.DAT", 10}, {"SCRIPT.DAT", 10}, {"SAVE.DAT", 10}})},
      {"lower-case and non-8.3 names of at most 14 bytes are fine",
       "UpdateFile00=game.dat\r\nUpdateFile01=LONGNAME1.DAT\r\nUpdateFile02=ゲーム."
       "DAT\r\n",
       {},
       Archive,
       Members({{"GAME.DAT", 1}, {"LONGNAME1.DAT", 1}, {"ゲーム.DAT", 1}})},
      {"no disk-prefix warning on a field that is never read",
       "UpdateFile00=GAME.DAT,C:\\X.DAT\r\n",
       {{"UpdateFile00", "fields-unread", "'C:\\X.DAT' after the name 'GAME.DAT'"}}},

      {"without files or --setup nothing is looked up",
       "UpdateFile00=MISSING.DAT\r\nCopyFile00=5:MOVIE\r\n",
       {}},

      // Missed before.
      {"no entry at all",
       "RequiredDiskSpace=10\r\n",
       {{"[UPDATE]", "no-entries", NoEntries}}},
      {"no entry that can apply",
       "CopyFile00=x,MOVIE\r\n",
       {{"CopyFile00", "copy-mode-not-digit", "never applies"},
        {"[UPDATE]", "no-entries", NoEntries}}},
      {"every entry for some install modes",
       "UpdateFile00=1,A.DAT\r\nCopyFile00=2,1:MOVIE\r\n",
       {{"[UPDATE]", "no-entries-for-mode", "(1, 2)"}}},
      {"fields after the name",
       "UpdateFile00=GAME.DAT,OTHER.DAT\r\nUpdateFile01=2,u,A.DAT,B.DAT\r\n",
       {{"UpdateFile00", "fields-unread", "'OTHER.DAT'"},
        {"UpdateFile01", "fields-unread", "'B.DAT'"}}},
      {"a kind letter or mode that is none",
       "UpdateFile00=y,GAME.DAT\r\nUpdateFile01=12,u,GAME.DAT\r\nUpdateFile02=u "
       ",GAME.DAT\r\n"
       "UpdateFile03=2,D ,GAME.DAT\r\n",
       {{"UpdateFile00", "not-kind-letter", "'y' is not a kind letter (d, u, o)"},
        {"UpdateFile01", "not-kind-letter", "nor an install mode"},
        {"UpdateFile02", "not-kind-letter", "(a blank follows it)"},
        {"UpdateFile03", "not-kind-letter", "'D ' is not a kind letter"}}},
      {"d under OverwriteOnly",
       "OverwriteOnly=1\r\nUpdateFile00=d,SAVE.DAT\r\n",
       {{"UpdateFile00", "data-under-overwrite-only", "never written"}}},
      {"a copy without a disk before any search",
       "CopyFile00=MOVIE\r\nCopyFile01=1:OP.MPG\r\nCopyFile02=ED.MPG\r\n",
       {{"CopyFile00", "copy-before-search", "first CD-ROM drive"}}},
      {"the search of another install mode does not count",
       "CopyFile00=2,1:OP.MPG\r\nCopyFile01=ED.MPG\r\n",
       {{"CopyFile01", "copy-before-search", ""}}},
      {"numbered keys with one or three digits",
       "UpdateFile00=A.DAT\r\nUpdateFile1=B.DAT\r\nUpdateFile002=C.DAT\r\nCopyFile000="
       "M\r\n",
       {{"UpdateFile1", "key-digits", "(UpdateFile01)"},
        {"UpdateFile002", "key-digits", "(UpdateFile02)"},
        {"CopyFile000", "key-digits", "(CopyFile00)"}}},
      {"a folder in a name",
       "UpdateFile00=SOUND\\BGM.WAV\r\nUpdateFile01=d,SAVE\\A.DAT\r\n",
       {{"UpdateFile00", "folder-in-name",
         "'SOUND' must already exist in the installation"},
        {"UpdateFile01", "folder-in-name", "save-data folder"}}},
      {"a byte-order mark",
       "",
       {{"line 1", "script-utf8-bom", "byte-order mark"}},
       CheckMemberView::None,
       {},
       nullptr,
       "\xEF\xBB\xBF[SETUP]\r\nCompanyName=Co\r\nGameTitle=T\r\nGameClass=C\r\nGameDir="
       "D\r\n"
       "[UPDATE]\r\nUpdateFile00=A.DAT\r\n"},
      {"UTF-8 text",
       "",
       {{"GameTitle", "script-utf8", "mojibake"}},
       CheckMemberView::None,
       {},
       nullptr,
       // ゲーム in UTF-8.
       "[SETUP]\r\nCompanyName=Co\r\nGameTitle=\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\r\n"
       "GameClass=C\r\nGameDir=D\r\n[UPDATE]\r\nUpdateFile00=A.DAT\r\n"},
      // A script still to be built is read converted (u8 literals are
      // UTF-8; the others code page 932).
      {"a UTF-8 script to be built: the rules read its conversion",
       "",
       {{"UPDATE.INI", "script-converted",
         "with a byte-order mark (first at GameTitle)"}},
       Archive,
       Members({{"ゲームデ.DAT", 1}}),  // 16 bytes in UTF-8, 12 in Shift-JIS
       nullptr,
       std::string(u8"\uFEFF[SETUP]\nCompanyName=Co\nGameTitle=星の庭\nGameClass=C\n"
                   u8"GameDir=D\n[UPDATE]\nUpdateFile00=ゲームデ.DAT\n"),
       true},
      {"characters without a Shift-JIS form",
       "",
       {{"UPDATE.INI", "script-converted", ""},
        {"GameTitle", "script-unconvertible", "line 3: U+00FC has no Shift-JIS form"},
        {"line 7", "script-unconvertible", "U+1F3AE, U+00E9 have no"}},
       CheckMemberView::None,
       {},
       nullptr,
       std::string(u8"[SETUP]\r\nCompanyName=Co\r\nGameTitle=Müsik〜\r\nGameClass=C\r\n"
                   u8"GameDir=D\r\n[UPDATE]\r\n🎮é=\r\nUpdateFile00=A.DAT\r\n"),
       true},
      {"Shift-JIS that is valid UTF-8 too",
       "",
       {{"line 6", "script-encoding-unsure", "U+00FD"}},
       CheckMemberView::None,
       {},
       nullptr,
       "[SETUP]\r\nCompanyName=Co\r\nGameTitle=T\r\nGameClass=C\r\nGameDir=D\r\n"
       "UpdaterTitle=ﾃｽ\r\n[UPDATE]\r\nUpdateFile00=A.DAT\r\n",
       true},
      {"a byte-order mark before Shift-JIS",
       "",
       {{"line 3", "script-utf8-bom", "line 3 is no UTF-8"}},
       CheckMemberView::None,
       {},
       nullptr,
       "\xEF\xBB\xBF" + std::string(CompleteSetup) + "[UPDATE]\r\nUpdateFile00=A.DAT\r\n",
       true},
      {"an UpdaterVersion of leading zeros",
       "",
       {{"UpdaterVersion", "version-not-numbers",
         "'1.01' is no file version of up to four numbers of at most 65535: the "
         "updater's file properties will show file version 1.1.0.0"}},
       CheckMemberView::None,
       {},
       nullptr,
       std::string(CompleteSetup) +
           "UpdaterVersion=1.01\r\n[UPDATE]\r\nUpdateFile00=A.DAT\r\n"},
      {"an UpdaterVersion that starts with no number",
       "",
       {{"UpdaterVersion", "version-not-numbers", "file version 0.0.0.0"}},
       CheckMemberView::None,
       {},
       nullptr,
       std::string(CompleteSetup) +
           "UpdaterVersion=Ver1.01\r\n[UPDATE]\r\nUpdateFile00=A.DAT\r\n"},
      {"an UpdaterVersion of plain numbers",
       "",
       {},
       CheckMemberView::None,
       {},
       nullptr,
       std::string(CompleteSetup) +
           "UpdaterVersion=1.10.0.65535\r\n[UPDATE]\r\nUpdateFile00=A.DAT\r\n"},
      {"LF line ends read as CR LF",
       "",
       {},
       CheckMemberView::None,
       {},
       nullptr,
       "[SETUP]\nCompanyName=Co\nGameTitle=ゲーム\nGameClass=C\nGameDir=D\n[UPDATE]\n"
       "UpdateFile00=A.DAT\n"},
      {"RequiredDiskSpace below what the update writes",
       "RequiredDiskSpace=149\r\nUpdateFile00=GAME.DAT\r\nUpdateFile01=d,SAVE.DAT\r\n"
       "UpdateFile02=2,BIG.DAT\r\n",
       {{"RequiredDiskSpace", "space-short", "149 is less than the 250 bytes"}},
       Archive,
       Members({{"GAME.DAT", 150}, {"SAVE.DAT", 1000}, {"BIG.DAT", 100}})},
      {"RequiredDiskSpace equal to what the update writes",
       "RequiredDiskSpace=150\r\nUpdateFile00=GAME.DAT\r\n",
       {},
       Archive,
       Members({{"GAME.DAT", 150}})},
      {"registry names that differ from the installed SETUP.INI's",
       "UpdateFile00=A.DAT\r\n",
       {{"CompanyName", "registry-name-differs",
         "Software\\Co\\Dir, not Software\\Velvet\\dir"}},
       CheckMemberView::None,
       {},
       "[SETUP]\r\nCompanyName=Velvet\r\nGameDir=dir\r\n"},
      {"a disk without a check file",
       "CopyFile00=1:A\r\nCopyFile01=2:B\r\n",
       {{"CopyFile01", "copy-no-check-file", "DiskCheckFile2"}},
       CheckMemberView::None,
       {},
       "[SETUP]\r\nDiskCheckFile1=DISK1.ID\r\n"},

      // Consequences that were named wrongly.
      {"an empty name stops the update",
       "UpdateFile00=u\r\nUpdateFile01=2\r\n",
       {{"UpdateFile00", "empty-name", Missing},
        {"UpdateFile01", "empty-name", std::string(Missing) + " (install mode 2)"}}},
      {"an empty name of an o entry writes nothing",
       "UpdateFile00=o\r\n",
       {{"UpdateFile00", "empty-name", "writes nothing"}}},
      {"a copy entry 1: copies the whole disk",
       "CopyFile00=1:\r\n",
       {{"CopyFile00", "copy-whole-disk", "the whole disk 1"}}},
      {"a refused copy entry ends the update before anything is written",
       "UpdateFile00=A.DAT\r\nCopyFile00=A:MOVIE\r\nCopyFile01=2,X:MOVIE\r\n",
       {{"CopyFile00", "copy-refused",
         "before anything is written, with \"SETUP.INI : \"A:MOVIE\" "
         "のコピーに失敗しました\""},
        {"CopyFile01", "copy-refused", "(install mode 2)"}}},

      // The rest of the table.
      {"required [SETUP] keys",
       "",
       {{"GameTitle", "setup-key-missing", "SETUP : GameTitle キーが存在しません"},
        {"GameDir", "setup-key-missing", ""}},
       CheckMemberView::None,
       {},
       nullptr,
       "[SETUP]\r\nCompanyName=Co\r\nGameTitle=\r\nGameClass=Cls\r\n[UPDATE]\r\nGameDir="
       "D\r\n"
       "UpdateFile00=A.DAT\r\n"},
      {"values longer than their buffer",
       "CopyFile00=" + std::string(300, 'P') + "\r\n",
       {{"UpdaterTitle", "value-cut", "260 bytes is cut to 259"},
        {"CopyFile00", "value-cut", "300 bytes is cut to 259"},
        {"CopyFile00", "path-too-long", ""},
        {"CopyFile00", "copy-before-search", ""}},
       CheckMemberView::None,
       {},
       nullptr,
       std::string(CompleteSetup) + "UpdaterTitle=" + std::string(260, 'T') +
           "\r\n[UPDATE]\r\n" + "CopyFile00=" + std::string(300, 'P') + "\r\n"},
      {"a note after a value",
       "UpdateFile00=GAME.DAT   ; always written\r\n",
       {{"UpdateFile00", "value-comment", "reads 'GAME.DAT   ; always written'"},
        {"UpdateFile00", "member-name-long", ""}}},
      {"numbers that are no plain numbers",
       "RequiredDiskSpace=64k\r\nOverwriteOnly=yes\r\nUpdateFile00=A.DAT\r\n",
       {{"RequiredDiskSpace", "number-not-number", "reads 64 bytes"},
        {"OverwriteOnly", "number-not-number", "the switch is off"}}},
      {"numbers beyond 32 bits",
       "RequiredDiskSpace=99999999999\r\nOverwriteOnly=-2147483649\r\nUpdateFile00=A."
       "DAT\r\n",
       {{"RequiredDiskSpace", "number-out-of-range", "2147483647"},
        {"OverwriteOnly", "number-out-of-range", "-2147483648"}}},
      {"a negative RequiredDiskSpace",
       "RequiredDiskSpace=-1\r\nUpdateFile00=A.DAT\r\n",
       {{"RequiredDiskSpace", "space-negative", "4294967295 bytes"}}},
      {"keys after a gap",
       "UpdateFile00=A.DAT\r\nUpdateFile02=B.DAT\r\nCopyFile01=M\r\n",
       {{"UpdateFile02", "key-after-gap", "UpdateFile01 is missing"},
        {"CopyFile01", "key-after-gap", "CopyFile00 is missing"}}},
      {"keys past 15",
       Numbered("UpdateFile", 17),
       {{"UpdateFile16", "key-past-15", "ends at UpdateFile15"}}},
      {"a drive letter taken for a disk prefix",
       "UpdateFile00=C:\\GAME.DAT\r\n",
       {{"UpdateFile00", "field-disk-prefix", "reads '\\GAME.DAT'"}}},
      {"a long field",
       "UpdateFile00=u," + long_name + "\\GAME.DAT\r\n",
       {{"UpdateFile00", "field-cut", "309 bytes is cut to 259"},
        {"UpdateFile00", "member-name-long", "259 bytes, over the 14"},
        {"UpdateFile00", "path-too-long", ""}}},
      {"a slash in a name",
       "UpdateFile00=SOUND/BGM.WAV\r\n",
       {{"UpdateFile00", "slash-in-name", "the member is 'SOUND/BGM.WAV'"}}},
      {"a member the archive lacks, and one no entry names",
       "UpdateFile00=GAME.DAT\r\nUpdateFile01=2,o,NEW.DAT\r\n",
       {{"UpdateFile01", "member-missing",
         "member 'NEW.DAT' is not in the archive: the update stops with " +
             std::string(Missing) + " where the destination exists (install mode 2)"},
        {"OLD.DAT", "member-unused", "never written"}},
       Archive,
       Members({{"GAME.DAT", 1}, {"OLD.DAT", 1}})},
      {"a file the update folder lacks",
       "UpdateFile00=SOUND\\BGM.WAV\r\n",
       {{"UpdateFile00", "member-missing",
         "no file 'SOUND\\BGM.WAV' in the update folder"},
        {"UpdateFile00", "folder-in-name", ""},
        {"BGM.WAV", "member-unused", ""}},
       Folder,
       Members({{"BGM.WAV", 1}})},
      {"two files for one member",
       "UpdateFile00=A\\X.DAT\r\nUpdateFile01=B\\X.DAT\r\nUpdateFile02=A\\X.DAT\r\n",
       {{"UpdateFile00", "folder-in-name", ""},
        {"UpdateFile01", "member-collision", "from 'A\\X.DAT' in UpdateFile00"},
        {"UpdateFile01", "folder-in-name", ""},
        {"UpdateFile02", "folder-in-name", ""}},
       Folder,
       Members({{"A\\X.DAT", 1}, {"B\\X.DAT", 2}})},
      {"a destination over 259 bytes",
       "UpdateFile00=A.DAT\r\n",
       {{"UpdateFile00", "path-too-long", "\"ファイルの書き込みに失敗しました\""}},
       CheckMemberView::None,
       {},
       nullptr,
       std::string(CompleteSetup) + "DataFolder=" + std::string(255, 'F') +
           "\r\n[UPDATE]\r\nUpdateFile00=A.DAT\r\n"},
      {"a copy path that begins with a blank",
       "CopyFile00=1:A\r\nCopyFile01=2, 1:MOVIE\r\n",
       {{"CopyFile01", "copy-path-blank", "'1:' is no disk number"}}},
      {"--install: a folder the installation lacks",
       "UpdateFile00=SOUND\\BGM.WAV\r\nUpdateFile01=MOVIE\\OP.MPG\r\n",
       {{"UpdateFile01", "folder-missing", "'MOVIE' does not exist in the installation"}},
       CheckMemberView::None,
       {},
       nullptr,
       "",
       false,
       {"SOUND"}},
      {"--install: a u member older than the installed file",
       "UpdateFile00=u,A.DAT\r\nUpdateFile01=u,B.DAT\r\n",
       {{"UpdateFile00", "member-older",
         "written 2019-04-17T18:40:00.0000001Z, later than the member's "
         "2019-04-17T18:40:00.0000000Z"}},
       Archive,
       {{"A.DAT", 1, "test", MakeFileTime(MemberTicks)},
        {"B.DAT", 1, "test", MakeFileTime(MemberTicks)}},
       nullptr,
       "",
       false,
       {},
       {{"A.DAT", MemberTicks + 1}, {"B.DAT", MemberTicks}}},
      {"--install: less free space than RequiredDiskSpace",
       "RequiredDiskSpace=5000\r\nUpdateFile00=A.DAT\r\n",
       {{"RequiredDiskSpace", "install-space-short", "4000 bytes free, 1000 short"}},
       CheckMemberView::None,
       {},
       nullptr,
       "",
       false,
       {},
       {},
       4000},
      {"--install: a folder where a file goes",
       "UpdateFile00=A.DAT\r\n",
       {{"UpdateFile00", "install-stops", "the destination is a folder"}},
       CheckMemberView::None,
       {},
       nullptr,
       "",
       false,
       {"A.DAT"}},
  };
  // Returned by reference, so the rule-coverage test reads the very rows the table test runs.
  return rows;
}

// All rows run in one fixture instance; Installation's counter keeps their folders apart, and
// SCOPED_TRACE names the row in any failure.
TEST_F(CheckRuleTable, EachCaseInItsSmallestScript) {
  for (const Row &r : Cases()) {
    SCOPED_TRACE(r.what);
    Expectations(r, Run(r));
  }
}

// The parsed entries and figures that qpk build's summary takes.
TEST_F(CheckRuleTable, EntriesAndFiguresForTheSummary) {
  // No findings are compared here; the row only feeds Run, and folders in names stay notes, not
  // errors.
  Row r{
      "",
      "RequiredDiskSpace=-2\r\nUpdateFile00=2,u,SUB\\GAME.DAT\r\nUpdateFile01=d,S.DAT\r\n"
      "CopyFile00=3,1:MOVIE\r\n",
      {},
      Folder,
      Members({{"S.DAT", 7}, {"SUB\\GAME.DAT", 5}, {"UNUSED.DAT", 1}})};
  CheckResult result = Run(r);
  // Two UpdateFile entries give two updates; CopyFile entries go to copies.
  ASSERT_EQ(result.updates.size(), 2u);
  EXPECT_EQ(result.updates[0].key, "UpdateFile00");
  EXPECT_EQ(result.updates[0].install_mode, 2);
  EXPECT_EQ(result.updates[0].kind, KindUpdate);
  EXPECT_EQ(result.updates[0].name, "SUB\\GAME.DAT");
  // The entry names SUB\GAME.DAT, but the member it carries is GAME.DAT. member_index 1 is its
  // place in the members list (S.DAT 0, SUB\GAME.DAT 1, UNUSED.DAT 2).
  EXPECT_EQ(result.updates[0].member, "GAME.DAT");
  EXPECT_EQ(result.updates[0].member_index, 1);
  // An entry without an install mode gets -1.
  EXPECT_EQ(result.updates[1].install_mode, -1);
  EXPECT_EQ(result.updates[1].kind, KindData);
  EXPECT_EQ(result.updates[1].member_index, 0);
  ASSERT_EQ(result.copies.size(), 1u);
  EXPECT_EQ(result.copies[0].install_mode, 3);
  EXPECT_EQ(result.copies[0].disk, 1);
  EXPECT_EQ(result.copies[0].path, "MOVIE");
  // RequiredDiskSpace=-2 as an unsigned 32-bit value: 4294967296 - 2 = 4294967294.
  EXPECT_EQ(result.required_disk_space, std::optional<uint32_t>(4294967294u));
  // Only GAME.DAT's 5 bytes count; the d entry's 7 bytes of S.DAT are left out.
  EXPECT_EQ(result.install_bytes, 5u);  // d entries write elsewhere
  // The member indexes of the two entries in order; UNUSED.DAT (2) is carried by none.
  EXPECT_EQ(result.carried, (std::vector<int>{1, 0}));
  EXPECT_EQ(result.errors, 1);    // space-negative
  EXPECT_EQ(result.warnings, 1);  // the unused file
  EXPECT_EQ(result.notes, 1);     // the folder in the name
}

// The rules' names are unique, and the cases exercise exactly the rules
// of the table: none without a row, none the table lacks.
TEST(CheckRuleNames, EachRuleOnceAndEachInACase) {
  // insert(...).second is false for a name already seen, which flags a duplicate rule.
  std::set<std::string> rules, exercised;
  for (size_t i = 0; i < CheckRuleCount; i++)
    EXPECT_TRUE(rules.insert(CheckRules[i].name).second)
        << "twice: " << CheckRules[i].name;
  // Every rule named by any row's expectations counts as exercised.
  for (const Row &r : Cases())
    for (const Expect &e : r.expected) exercised.insert(e.rule);
  std::vector<std::string> without_case, unknown;
  // set_difference needs sorted ranges, which std::set gives.
  std::set_difference(rules.begin(), rules.end(), exercised.begin(), exercised.end(),
                      std::back_inserter(without_case));
  std::set_difference(exercised.begin(), exercised.end(), rules.begin(), rules.end(),
                      std::back_inserter(unknown));
  // Comparing with empty vectors makes a failure print the offending rule names.
  EXPECT_EQ(without_case, std::vector<std::string>{});
  EXPECT_EQ(unknown, std::vector<std::string>{});
}

// What qpk build ships of a UTF-8 script: every character converted, every
// line end (CR LF, LF, CR) made CR LF, the byte-order mark gone; an
// archive's script is never converted.
TEST_F(CheckRuleTable, TheConvertedScriptIsShiftJisWithCrLf) {
  CheckInput input;
  // A byte-order mark plus LF, lone CR and CR LF line ends, with no line end after the last line.
  input.script = std::string(
      u8"\uFEFF[SETUP]\nCompanyName=Co\rGameTitle=ソ表\r\n"
      u8"GameClass=C\nGameDir=D\n[UPDATE]\nUpdateFile00=A.DAT");
  input.script_to_build = true;
  CheckResult result = CheckUpdate(input);
  EXPECT_EQ(result.errors + result.warnings, 0);
  ASSERT_TRUE(result.converted_script);
  // The converted script gets CR LF everywhere but no line end added after the last line; the
  // expected literal is a plain one, in code page 932.
  EXPECT_EQ(*result.converted_script,
            "[SETUP]\r\nCompanyName=Co\r\nGameTitle=ソ表\r\nGameClass=C\r\nGameDir=D\r\n"
            "[UPDATE]\r\nUpdateFile00=A.DAT");
  // setup_values hold the converted text, not the UTF-8 input.
  EXPECT_EQ(result.setup_values["GameTitle"], "ソ表");

  // The same bytes as an archive's script are not converted, so the byte-order mark is the first
  // finding.
  input.script_to_build = false;
  result = CheckUpdate(input);
  EXPECT_FALSE(result.converted_script);
  EXPECT_STREQ(result.findings.at(0).rule->name, "script-utf8-bom");
}

// --install: a folder that the entries write into must exist there; an
// entry that writes only over an existing file is skipped where it does
// not, so it is not reported.
TEST_F(CheckRuleTable, InstallFolderHasTheEntriesFolders) {
  CheckInput input;
  input.script =
      std::string(CompleteSetup) +
      "[UPDATE]\r\nUpdateFile00=SOUND\\BGM.WAV\r\nUpdateFile01=MOVIE\\OP.MPG\r\n"
      "UpdateFile02=o,MOVIE\\ED.MPG\r\nUpdateFile03=d,SAVE\\A.DAT\r\n";
  // The installation has SOUND and DATA\SE but no MOVIE.
  input.install_folder = Installation({"SOUND", "DATA", "DATA\\SE"});
  CheckResult result = CheckUpdate(input);
  // Only two findings: SOUND exists, and the o entry into the missing MOVIE is skipped, not
  // reported. The note comes before the error, not in entry order.
  ASSERT_EQ(result.findings.size(), 2u);
  // The save-data folder is not known without --data: a note.
  EXPECT_EQ(result.findings[0].subject, "UpdateFile03");
  EXPECT_STREQ(result.findings[0].rule->name, "folder-in-name");
  EXPECT_EQ(result.findings[1].subject, "UpdateFile01");
  EXPECT_STREQ(result.findings[1].rule->name, "folder-missing");
  EXPECT_NE(result.findings[1].message.find("'MOVIE' does not exist"), std::string::npos);
  EXPECT_EQ(result.errors, 1);
  EXPECT_EQ(result.notes, 1);

  // Below DataFolder, which the updater creates (one level) but empty.
  input.script = std::string(CompleteSetup) +
                 "DataFolder=DATA\r\n[UPDATE]\r\nUpdateFile00=SE\\HIT.WAV\r\n"
                 "UpdateFile01=SOUND\\BGM.WAV\r\n";
  // The same installation is reused. SE\HIT.WAV lands in DATA\SE, which exists, while
  // SOUND\BGM.WAV is looked for below DATA, where there is no SOUND.
  result = CheckUpdate(input);
  ASSERT_EQ(result.findings.size(), 1u);
  EXPECT_EQ(result.findings[0].subject, "UpdateFile01");
  EXPECT_NE(result.findings[0].message.find("below 'DATA'"), std::string::npos);
}

}  // namespace
