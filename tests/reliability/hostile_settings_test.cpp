// Over-long, cut and odd values in the update script and the installed
// SETUP.INI, and paths that reach the 259-character limit after joining,
// each through the whole updater: the documented message or refusal, and
// nothing written where the value could not be trusted.
#include "tests/app/updater_world.h"

#include <filesystem>
#include <functional>

namespace {

// Concatenates s the given number of times; zero or fewer gives an empty string.
std::string Repeat(const std::string &s, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += s;
  return out;
}

// The box text for a copy entry that fails, with the path as the script writes it.
std::string CopyFailed(const std::string &path) {
  return "SETUP.INI : \"" + path + "\" のコピーに失敗しました";
}

class HostileSettings : public UpdaterWorld {
 public:  // the tables of cases arrange the world through these
  // The installed SETUP.INI with one key's line replaced (or added).
  void SetSetupKey(const std::string &key, const std::string &value) {
    // The SETUP.INI text as the world builds it; only the named key's line is replaced.
    std::string text = SetupIniText();
    // Matching "\r\n" + key + "=" keeps a key from matching the end of a longer key's name. It
    // also means a key on the very first line is never matched.
    const size_t at = text.find("\r\n" + key + "=");
    // Removes the line and its CRLF. For "\r\nA=1\r\nB=2\r\n" and key A: at is 0 and the next CRLF
    // is at 5, so erase(2, 5) leaves "\r\nB=2\r\n". The new line is then appended at the end.
    if (at != std::string::npos) text.erase(at + 2, text.find("\r\n", at + 2) - at);
    text += key + "=" + value + "\r\n";
    ASSERT_TRUE(WriteFileBytes(inst_ + "\\SETUP.INI", text));
  }
  // A host folder of a Windows path longer than the folder calls allow.
  void MakeHostDir(const std::string &windows_path) {
    // Creates the folder and any missing parents on the host, under the host path that stands for
    // the Windows path.
    std::filesystem::create_directories(world_->HostPath(windows_path));
  }
  // Set by the path cases: the file a complete run writes, the copy entry's
  // path, and a temporary folder of the case's own.
  std::string expect_, copy_path_, temp_folder_;
};

// Presses the wizard's abort on the first dialog.
const std::vector<SimAction> Abort = {SimPress(WIZARD_ABORT_ID)};
const std::vector<SimAction> Complete = {SimPress(1), SimPress(1), SimPress(1)};
// Goes through two dialogs and aborts on the third, where the disk-space text is read.
const std::vector<SimAction> RunThenAbort = {SimPress(1), SimPress(1),
                                             SimPress(WIZARD_ABORT_ID)};

TEST_F(HostileSettings, OverLongAndOddValues) {
  const std::string update = "[UPDATE]\r\nUpdateFile00=A.DAT\r\n";
  struct Case {
    std::string name;
    std::string script;  // the whole UPDATE.INI
    std::function<void(HostileSettings &)> arrange;
    std::vector<SimAction> presses;
    std::vector<std::string> boxes;
    int exit_code;
    std::function<void(HostileSettings &)> check;
  };
  auto nothing = [](HostileSettings &) {};
  // The key and value are copied into the returned lambda, so the table holds no reference to the
  // arguments.
  auto setup_key = [](std::string key, std::string value) {
    return [key, value](HostileSettings &t) { t.SetSetupKey(key, value); };
  };
  // ASSERT_FALSE returns only from this lambda when no box was shown; the case loop goes on.
  auto caption_is = [](std::string caption) {
    return [caption](HostileSettings &) {
      ASSERT_FALSE(SimMessageBoxLog().empty());
      EXPECT_EQ(SimMessageBoxLog().back().caption, caption);
    };
  };
  // Compares A.DAT's bytes as ReadFileBytes returns them.
  auto a_dat = [](std::optional<std::string> bytes) {
    return [bytes](HostileSettings &t) {
      EXPECT_EQ(ReadFileBytes(t.inst_ + "\\A.DAT"), bytes);
    };
  };
  // Reads the info text of the third dialog, so at least three dialogs must have been logged.
  auto info_after_run = [](std::string text) {
    return [text](HostileSettings &) {
      ASSERT_GE(SimDialogLog().size(), 3u);
      EXPECT_EQ(SimDialogLog()[2].state.controls.at(WIZARD_INFO_ID).text, text);
    };
  };
  // Over-long values, and t259, the 259-byte cut of a 300-byte title.
  const std::string n300(300, 'N'), t259(259, 'T');
  const Case cases[] = {
      // The update script's [SETUP] values, cut to 259 bytes (1023 for the
      // start message).
      {"300-byte CompanyName: cut, so no installation is found",
       "[SETUP]\r\nCompanyName=" + n300 +
           "\r\nGameTitle=ScriptTitle\r\nGameClass=C\r\nGameDir=Game\r\n",
       nothing,
       {},
       {"「ScriptTitle」がインストールされていません"},
       0,
       nothing},
      {"300-byte GameTitle: the message holds its first 259 bytes",
       "[SETUP]\r\nCompanyName=Co\r\nGameTitle=" + std::string(300, 'T') +
           "\r\nGameClass=C\r\nGameDir=None\r\n",
       nothing,
       {},
       {"「" + t259 + "」がインストールされていません"},
       0,
       nothing},
      {"300-byte UpdaterTitle: a caption of 259 bytes",
       ScriptSetup("UpdaterTitle=" + n300 + "\r\n"),
       nothing,
       Abort,
       {Aborted},
       0,
       caption_is(std::string(259, 'N'))},
      {"1100-byte UpdateMessage: shown cut to 1023 bytes",
       ScriptSetup("UpdateMessage=" + std::string(1100, 'M') + "\r\n"),
       nothing,
       Abort,
       {std::string(1023, 'M'), Aborted},
       0,
       nothing},
      {"UpdateMessage ending in a lone lead byte: shown as it is",
       ScriptSetup("UpdateMessage=abc\\n\x82\r\n"),
       nothing,
       Abort,
       {"abc\r\x82", Aborted},
       0,
       nothing},
      // [UPDATE] values.
      {"1023-byte update entry of many fields: three are taken",
       ScriptSetup() + "[UPDATE]\r\nUpdateFile00=A.DAT," + Repeat("x,", 600) + "\r\n",
       nothing,
       Complete,
       {},
       1,
       a_dat(std::string("new"))},
      {"1100-byte entry name: cut to its slot, then too long a path",
       ScriptSetup() + "[UPDATE]\r\nUpdateFile00=u," + std::string(1100, 'N') + "\r\n",
       nothing,
       Complete,
       {WriteFailed, Aborted},
       0,
       a_dat("old")},
      {"entry name ending in a lone lead byte: no such member",
       ScriptSetup() + "[UPDATE]\r\nUpdateFile00=A.DA\x82\r\n",
       nothing,
       Complete,
       {NoMember, WriteFailed, Aborted},
       0,
       a_dat("old")},
      {"a second byte 0x5C is no folder separator",
       ScriptSetup() + "[UPDATE]\r\nUpdateFile00=X\x83\\A.DAT\r\n",
       nothing,
       Complete,
       {NoMember, WriteFailed, Aborted},
       0,
       a_dat("old")},
      {"20-digit RequiredDiskSpace: the largest count",
       ScriptSetup() +
           "[UPDATE]\r\nRequiredDiskSpace=99999999999999999999\r\nUpdateFile00=A.DAT\r\n",
       nothing,
       RunThenAbort,
       {Aborted},
       0,
       info_after_run("ディスク容量が足りません。\rC: ドライブに 1073741823 "
                      "バイトの空き容量が必要です")},
      {"negative 20-digit RequiredDiskSpace: the smallest, as a count 2^31",
       ScriptSetup() + "[UPDATE]\r\nRequiredDiskSpace=-"
                       "99999999999999999999\r\nUpdateFile00=A.DAT\r\n",
       nothing,
       RunThenAbort,
       {Aborted},
       0,
       info_after_run("ディスク容量が足りません。\rC: ドライブに 1073741824 "
                      "バイトの空き容量が必要です")},
      {"20-digit OverwriteOnly: on, so a missing file is not created",
       ScriptSetup() +
           "[UPDATE]\r\nOverwriteOnly=99999999999999999999\r\nUpdateFile00=B.DAT\r\n",
       nothing,
       Complete,
       {},
       1,
       [](HostileSettings &t) { EXPECT_FALSE(Exists(t.inst_ + "\\B.DAT")); }},
      {"disk character below the digits: refused",
       ScriptSetup() + "[UPDATE]\r\nCopyFile00=/:MOVIE\r\n",
       nothing,
       Complete,
       {CopyFailed("/:MOVIE"), Aborted},
       0,
       nothing},
      {"disk character above the digits: refused",
       ScriptSetup() + "[UPDATE]\r\nUpdateFile00=A.DAT\r\nCopyFile00=\xB1:MOVIE\r\n",
       nothing,
       Complete,
       {CopyFailed("\xB1:MOVIE"), Aborted},
       0,
       a_dat("old")},
      {"install-mode character that is no digit: the entry never applies",
       ScriptSetup() + "[UPDATE]\r\nCopyFile00=A,1:MOVIE\r\n",
       nothing,
       Complete,
       {NoEntries, Aborted},
       0,
       nothing},
      // The installed SETUP.INI.
      {"SETUP.INI: 300-byte GameTitle: the caption holds its first 259 bytes",
       ScriptSetup(),
       setup_key("GameTitle", n300),
       Abort,
       {Aborted},
       0,
       caption_is(std::string(259, 'N') + " アップデータ ")},
      {"SETUP.INI: GameTitle ending in a lone lead byte",
       ScriptSetup(),
       setup_key("GameTitle", "Hoshi\x82"),
       Abort,
       {Aborted},
       0,
       [](HostileSettings &) {
         // The lone lead byte comes through into the first dialog's text unchanged.
         EXPECT_EQ(SimDialogLog()[0].state.controls.at(WIZARD_INFO_ID).text,
                   "「Hoshi\x82」のアップデートを開始します");
       }},
      {"SETUP.INI: 20-digit InstallSelects",
       ScriptSetup(),
       setup_key("InstallSelects", "99999999999999999999"),
       {},
       {"SETUP.INI : InstallSelect オーバー"},
       0,
       caption_is("INSTCMMN")},
      {"SETUP.INI: negative 20-digit InstallSelects: no selection is read",
       ScriptSetup(),
       setup_key("InstallSelects", "-99999999999999999999"),
       Abort,
       {Aborted},
       0,
       nothing},
      {"SETUP.INI: 20-digit Shortcuts",
       ScriptSetup(),
       setup_key("Shortcuts", "99999999999999999999"),
       {},
       {"SETUP.INI : Shortcuts オーバー"},
       0,
       nothing},
      {"SETUP.INI: 1100-byte list of install files: cut, 40 names kept",
       ScriptSetup(),
       setup_key("InstallFiles0", Repeat("FILE0000.DAT,", 85)),
       Abort,
       {Aborted},
       0,
       nothing},
      {"SETUP.INI: 300-byte name in a list: cut to its slot",
       ScriptSetup(),
       setup_key("SetupBmp", n300 + ",B.BMP"),
       Abort,
       {Aborted},
       0,
       nothing},
      {"SETUP.INI: disk prefix that is no digit",
       ScriptSetup(),
       setup_key("InstallFiles0", "X:HOSHI.EXE,/:A.DAT"),
       Abort,
       {Aborted},
       0,
       nothing},
  };
  printf("hostile settings: %zu values\n", std::size(cases));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a renewed world with A.DAT holding "old" and free space on C:, set
    // before arrange so a case can change SETUP.INI.
    Renew();
    ASSERT_TRUE(WriteFileBytes(inst_ + "\\A.DAT", "old"));
    SimSetDriveFreeSpace('C', 1ull << 30, 1ull << 31, 1ull << 30);
    c.arrange(*this);
    // The script is set after arrange, with "new" as A.DAT's member bytes.
    SetArchive(c.script, {{"A.DAT", "new"}});
    SimScriptDialog(c.presses);
    EXPECT_EQ(RunUpdater(), c.exit_code);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_FALSE(SimDialogScriptExhausted());
    c.check(*this);
    // Whatever the outcome, no temporary file, live block or open handle may remain.
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(SimLiveBlocks(), 0);
    EXPECT_EQ(SimOpenHandleCount(), 0);
  }
}

// Each joined path at 259 characters works and at 260 is refused with the
// message of the step that builds it; nothing is cut to fit.
TEST_F(HostileSettings, PathsOfTwoHundredFiftyNineAndSixtyCharacters) {
  const std::string member = "ABCDEFGHIJ.DAT";  // 14 characters
  struct Case {
    std::string name;
    std::function<void(HostileSettings &, int length)> arrange;
    std::vector<SimAction> presses;
    std::vector<std::string> boxes_at_260;  // at 259 the run completes
  };
  // The installation folder, with SETUP.INI in it, of the given length.
  auto install_folder = [](HostileSettings &t, int length) {
    std::string folder = t.inst_ + "\\";
    folder += std::string(length - folder.size(), 'i');
    t.MakeHostDir(folder);
    EXPECT_TRUE(WriteFileBytes(folder + "\\SETUP.INI", SetupIniText()));
    SimRegSetString(HKEY_CURRENT_USER, Key, "InstPath", folder);
    return folder;
  };
  const Case cases[] = {
      {"destination",
       [&](HostileSettings &t, int length) {
         // Subtracting the backslash and the 14-character member leaves a folder whose joined file
         // path is exactly length; at 259 the folder is 244.
         const std::string folder = install_folder(t, length - 1 - (int)member.size());
         t.SetArchive(ScriptSetup() + "[UPDATE]\r\nUpdateFile00=" + member + "\r\n",
                      {{member, "new"}});
         t.expect_ = folder + "\\" + member;
       },
       Complete,
       {WriteFailed, Aborted}},
      {"SETUP.INI in the installation folder",
       [&](HostileSettings &t, int length) {
         // "\\SETUP.INI" is 10 characters, so at 259 the folder is 249 and the joined path is 259.
         const int folder_length = length - (int)strlen("\\SETUP.INI");
         std::string folder = t.inst_ + "\\";
         folder += std::string(folder_length - folder.size(), 'i');
         t.MakeHostDir(folder);
         // The 260-character file cannot be made; its absence is what the
         // updater would see either way, so only the 259 one is written.
         if (length == 259) {
           ASSERT_TRUE(WriteFileBytes(folder + "\\SETUP.INI", SetupIniText()));
         }
         SimRegSetString(HKEY_CURRENT_USER, Key, "InstPath", folder);
         // The member goes to the save-data folder: an installation folder
         // of 249 characters, deeper than any Windows creates, leaves no
         // room for the temporary that a write beside it needs.
         t.SetArchive(ScriptSetup() + "[UPDATE]\r\nUpdateFile00=d,A\r\n", {{"A", "new"}});
         // The expected file lies in the save-data folder, not the long installation folder.
         t.expect_ = t.data_ + "\\A";
       },
       Complete,
       {"インストール先に \"SETUP.INI\" ファイルが見つかりません"}},
      {"the script in the temporary folder",
       [&](HostileSettings &t, int length) {
         // "UPD" + eight hex digits + "-00.INI" after the folder's backslash.
         std::string folder = t.world_->Path("Temp") + "\\";
         // 1 for the backslash plus 18 for the script's name (3 + 8 + 7) makes the script's path
         // exactly length.
         folder += std::string(length - 1 - 18 - folder.size(), 't');
         t.MakeHostDir(folder);
         // The temporary path is given with its trailing backslash.
         SimSetTempPath((folder + "\\").c_str());
         t.temp_folder_ = folder;
         t.SetArchive(ScriptSetup() + "[UPDATE]\r\nUpdateFile00=" + member + "\r\n",
                      {{member, "new"}});
         t.expect_ = t.inst_ + "\\" + member;
       },
       Complete,
       {"UPDATE.INI not found at UPDATE.QPK"}},
      {"copy target",
       [&](HostileSettings &t, int length) {
         // E: is mapped as a CD-ROM holding DISK1.ID.
         const std::string cd = t.world_->MapDrive('E', DRIVE_CDROM);
         ASSERT_TRUE(WriteFileBytes(cd + "\\DISK1.ID", "disk"));
         // Two backslashes and the member are subtracted, so inst_ + "\\" + sub + "\\" + member is
         // exactly length.
         const std::string sub(length - t.inst_.size() - 2 - member.size(), 'd');
         ASSERT_TRUE(MakeDir(cd + "\\" + sub));
         ASSERT_TRUE(WriteFileBytes(cd + "\\" + sub + "\\" + member, "new"));
         // The "1:" prefix names the disk the copy entry reads from.
         t.SetArchive(ScriptSetup() + "[UPDATE]\r\nCopyFile00=1:" + sub + "\\" + member +
                      "\r\n");
         t.expect_ = t.inst_ + "\\" + sub + "\\" + member;
         // Recorded because the failure box for this case names the copy path.
         t.copy_path_ = sub + "\\" + member;
       },
       Complete,
       {}},
  };
  for (const Case &c : cases) {
    for (int length : {259, 260}) {
      SCOPED_TRACE(c.name + " of " + std::to_string(length));
      Renew();
      expect_.clear();
      copy_path_.clear();
      temp_folder_.clear();
      c.arrange(*this, length);
      ASSERT_FALSE(expect_.empty());
      // Only these two cases aim expect_ at the path of the tested length; in the others it is a
      // file elsewhere.
      if (c.name == "destination" || c.name == "copy target") {
        EXPECT_EQ(expect_.size(), (size_t)length);
      }
      SimScriptDialog(c.presses);
      const int exit_code = RunUpdater();
      std::vector<std::string> boxes_at_260 = c.boxes_at_260;
      // The copy target's box text holds its own path, so it is built here rather than in the
      // table.
      if (!copy_path_.empty()) boxes_at_260 = {CopyFailed(copy_path_), Aborted};
      if (length == 259) {
        EXPECT_EQ(exit_code, 1);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
        EXPECT_EQ(ReadFileBytes(expect_), "new") << expect_;
      } else {
        EXPECT_EQ(exit_code, 0);
        EXPECT_EQ(BoxTexts(), boxes_at_260);
        // At 260 the target's folder may hold SETUP.INI and nothing else.
        const std::string folder = expect_.substr(0, expect_.rfind('\\'));
        for (const std::string &name : ListDir(folder))
          EXPECT_EQ(name, "SETUP.INI") << folder;
      }
      // The case's own temporary folder, or the world's Temp, must be left empty.
      EXPECT_TRUE(
          ListDir(temp_folder_.empty() ? world_->Path("Temp") : temp_folder_).empty());
      EXPECT_EQ(SimLiveBlocks(), 0);
      EXPECT_EQ(SimOpenHandleCount(), 0);
    }
  }
}

}  // namespace
