// The start-up sequence end to end: every way out before the wizard, the
// registry record, the caption, the start message, the checks for another
// updater and the running game, and the extracted script's own file.
#include "tests/app/updater_world.h"

#include "archive/extract.h"

#include <cstdio>
#include <functional>

namespace {

constexpr char NotInstalled[] = "「ScriptTitle」がインストールされていません";
constexpr char NoSetupIni[] = "インストール先に \"SETUP.INI\" ファイルが見つかりません";

// The fixture is used unchanged; each case differs only in what it arranges after Renew.
class StartUp : public UpdaterWorld {};

// name feeds SCOPED_TRACE, arrange runs on a renewed world, boxes lists the expected box texts in
// order, and caption is the caption every one of those boxes must carry.
struct FailureCase {
  const char *name;
  std::function<void(StartUp &)> arrange;
  std::vector<std::string> boxes;
  const char *caption;
};

TEST_F(StartUp, EveryFailureBeforeTheWizardExitsWithZeroAndLeavesNothing) {
  // The well-formed script shared by the cases that need a valid archive before something else is
  // broken.
  const std::string script = ScriptSetup() + "[UPDATE]\r\nUpdateFile00=A.DAT\r\n";
  const FailureCase cases[] = {
      {"no archive resource", [](StartUp &) {}, {"UPDATE.QPK not found"}, "UPDATE"},
      {"resource of size 0",
       [&](StartUp &t) {
         t.SetArchive(script);
         // The archive is in place, but a failure injected into the resource step makes it read as
         // empty. The box is the same as for no resource at all.
         SimFailResourceStep(2);
       },
       {"UPDATE.QPK not found"},
       "UPDATE"},
      {"resource is no archive",
       [](StartUp &) { SimAddResource(102, "UPDATE", "not an archive at all", 21); },
       {"RESOURCE READ ERROR"},
       "UPDATE"},
      {"archive without the script",
       [](StartUp &t) {
         // The archive decodes, but its only member is A.DAT, so two boxes follow: the lookup
         // failure, then the missing script.
         t.SetArchiveMembers({{"A.DAT", {'a'}, MakeFileTime(MemberTicks)}});
       },
       {"Can't Find File in Resource !!", ScriptMissing},
       "UPDATE"},
      {"temporary folder query fails",
       [&](StartUp &t) {
         t.SetArchive(script);
         // An empty temporary path makes the folder query fail, so no script file can be named.
         SimSetTempPath("");
       },
       {ScriptMissing},
       "UPDATE"},
      // The folder's path and its NUL need 261 bytes: the query says so
      // and writes nothing, and nothing is made of the buffer.
      {"temporary folder of 260 characters",
       [&](StartUp &t) {
         t.SetArchive(script);
         std::string folder = t.world_->Path("Temp") + "\\";
         // Temp plus a backslash is filled with 't' up to 259 characters, then a final backslash
         // makes 260. With its NUL the path needs 261 bytes.
         folder += std::string(259 - folder.size(), 't') + "\\";
         SimSetTempPath(folder.c_str());
       },
       {ScriptMissing},
       "UPDATE"},
      {"empty required key",
       [](StartUp &t) {
         // GameClass is present but empty. This is the only case whose box carries the INSTCMMN
         // caption.
         t.SetArchive(
             "[SETUP]\r\nCompanyName=Co\r\nGameTitle=T\r\nGameClass=\r\nGameDir="
             "Game\r\n");
       },
       {"SETUP : GameClass キーが存在しません"},
       "INSTCMMN"},
      {"no registry key",
       [&](StartUp &t) {
         // 12 is the length of "GameDir=Game". Renaming the directory makes the registry key the
         // updater opens a different one from Key, which the world created.
         t.SetArchive(ScriptSetup().replace(ScriptSetup().find("GameDir=Game"), 12,
                                            "GameDir=Other"));
       },
       {NotInstalled},
       "UPDATE"},
      {"no InstPath",
       [&](StartUp &t) {
         t.SetArchive(script);
         SimRegDeleteValue(HKEY_CURRENT_USER, Key, "InstPath");
       },
       {NotInstalled},
       "UPDATE"},
      {"no InstMode",
       [&](StartUp &t) {
         t.SetArchive(script);
         SimRegDeleteValue(HKEY_CURRENT_USER, Key, "InstMode");
       },
       {NotInstalled},
       "UPDATE"},
      {"InstPath fills 260 bytes without NUL",
       [&](StartUp &t) {
         t.SetArchive(script);
         // 260 bytes of 'C' stored as REG_SZ with no terminating NUL: the record counts as not
         // installed.
         SimRegSetRaw(HKEY_CURRENT_USER, Key, "InstPath", REG_SZ, std::string(260, 'C'));
       },
       {NotInstalled},
       "UPDATE"},
      {"no SETUP.INI",
       [&](StartUp &t) {
         t.SetArchive(script);
         DeleteFileA((t.inst_ + "\\SETUP.INI").c_str());
       },
       {NoSetupIni},
       "UPDATE"},
      {"start message, then no SETUP.INI: the message comes first",
       [&](StartUp &t) {
         // The script writes a backslash and n; the box shows a CR there, and this box comes
         // before the SETUP.INI box.
         t.SetArchive(ScriptSetup("UpdateMessage=Ver1.01\\nです\r\n") +
                      "[UPDATE]\r\nUpdateFile00=A.DAT\r\n");
         DeleteFileA((t.inst_ + "\\SETUP.INI").c_str());
       },
       {"Ver1.01\rです", NoSetupIni},
       "UPDATE"},
      {"SETUP.INI path over 259 characters",
       [&](StartUp &t) {
         t.SetArchive(script);
         // 3 + 250 characters, plus "\SETUP.INI" (10), make 263, over 259, so the file is reported
         // missing without being looked for.
         SimRegSetString(HKEY_CURRENT_USER, Key, "InstPath",
                         "C:\\" + std::string(250, 'x'));
       },
       {NoSetupIni},
       "UPDATE"},
      {"SETUP.INI without a required key: silent",
       [&](StartUp &t) {
         t.SetArchive(script);
         std::string text = SetupIniText();
         // Removes the whole UninstExe line, 22 bytes with its CR LF. Here the run ends with no
         // box at all.
         text.erase(text.find("UninstExe="), strlen("UninstExe=UNINST.EXE\r\n"));
         ASSERT_TRUE(WriteFileBytes(t.inst_ + "\\SETUP.INI", text));
       },
       {},
       "UPDATE"},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh world, so what one case arranges cannot leak into the next.
    Renew();
    c.arrange(*this);
    EXPECT_EQ(RunUpdater(), 0);
    EXPECT_EQ(BoxTexts(), c.boxes);
    // Every box of a failure before the wizard is unowned, shows the error icon and uses the
    // case's caption.
    for (const SimMessageBox &box : SimMessageBoxLog()) {
      EXPECT_EQ(box.owner, nullptr);
      EXPECT_EQ(box.style, (UINT)MB_ICONERROR);
      EXPECT_EQ(box.caption, c.caption);
    }
    // Nothing may remain afterwards: no dialog, temporary file, loaded index, memory block, open
    // registry key or handle.
    EXPECT_EQ(SimDialogOpenCount(), 0);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(LoadedIndex, nullptr);
    EXPECT_EQ(SimLiveBlocks(), 0);
    EXPECT_EQ(SimRegOpenKeyCount(), 0);
    EXPECT_EQ(SimOpenHandleCount(), 0);
  }
}

// Up to the wizard and out through Abort; the wizard's caption and the
// boxes tell what the start-up built.
TEST_F(StartUp, CaptionRegistryAndStartMessage) {
  // with_data_path false removes DataPath, and the loaded DataPath must then be empty. start_boxes
  // are the boxes expected before Aborted.
  struct Case {
    const char *name;
    std::string script_extra;
    bool with_data_path;
    DWORD inst_mode;
    std::string caption;
    std::vector<std::string> start_boxes;
  };
  const Case cases[] = {
      {"default caption, no DataPath, InstMode 0", "", false, 0, Caption, {}},
      {"version in the caption",
       "UpdaterVersion=1.01\r\n",
       true,
       1,
       "星の庭 アップデータ 1.01",
       {}},
      {"own title, taken unchanged",
       "UpdaterTitle=100% Update\r\nUpdaterVersion=9\r\n",
       true,
       1,
       "100% Update",
       {}},
      {"start message with a line break",
       "UpdateMessage=一行目\\n二行目\r\n",
       true,
       1,
       Caption,
       {"一行目\r二行目"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    if (!c.with_data_path) SimRegDeleteValue(HKEY_CURRENT_USER, Key, "DataPath");
    // InstMode is written in every case, so its value varies alongside the caption.
    SimRegSetDword(HKEY_CURRENT_USER, Key, "InstMode", c.inst_mode);
    SetArchive(ScriptSetup(c.script_extra));
    // The wizard is aborted at its first step, so its first logged state holds the caption built
    // at start-up.
    SimScriptDialog({SimPress(WIZARD_ABORT_ID)});
    EXPECT_EQ(RunUpdater(), 0);
    ASSERT_FALSE(SimDialogLog().empty());
    // UpdaterVersion is appended after the game title and a fixed word. UpdaterTitle is used
    // whole, with its % and with the version ignored.
    EXPECT_EQ(SimDialogLog()[0].state.caption, c.caption);
    EXPECT_EQ(std::string(InstallSettings.DataPath), c.with_data_path ? data_ : "");
    std::vector<std::string> expected = c.start_boxes;
    // Aborted is always the last box.
    expected.push_back(Aborted);
    EXPECT_EQ(BoxTexts(), expected);
    // The start message comes before the caption is built.
    if (!c.start_boxes.empty()) {
      EXPECT_EQ(SimMessageBoxLog()[0].caption, "UPDATE");
    }
    // The last box, Aborted, carries the built caption and no owner, because the wizard's window
    // is already closed.
    EXPECT_EQ(SimMessageBoxLog().back().caption, c.caption);
    EXPECT_EQ(SimMessageBoxLog().back().owner, nullptr);  // the wizard is gone
    EXPECT_TRUE(TempFiles().empty());
  }
}

// A script of several pieces is decoded on the worker thread, which then
// lives for the run: every way out after it, the finished update's too,
// ends the worker and closes its events.
TEST_F(StartUp, EveryWayOutEndsTheDecodingWorker) {
  std::string script = ScriptSetup() + "[UPDATE]\r\nUpdateFile00=A.DAT\r\n";
  // One hundred comment lines make the script longer than one 256-byte piece, so decoding moves to
  // the worker thread.
  for (int i = 0; i < 100; i++) script += "; note " + std::to_string(i) + "\r\n";
  const struct {
    const char *name;
    std::function<void(StartUp &)> arrange;
    int exit_code;
  } cases[] = {
      {"not installed",
       [](StartUp &) { SimRegDeleteValue(HKEY_CURRENT_USER, Key, "InstPath"); }, 0},
      {"no SETUP.INI", [](StartUp &t) { DeleteFileA((t.inst_ + "\\SETUP.INI").c_str()); },
       0},
      {"aborted in the wizard",
       [](StartUp &) { SimScriptDialog({SimPress(WIZARD_ABORT_ID)}); }, 0},
      {"the update done",
       [](StartUp &) {
         SimScriptDialog({SimPress(1), SimPress(1), SimPress(1)});
       },
       1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    ExtractPieceSize = 256;
    SetArchive(script, {{"A.DAT", std::string(5000, 'a')}});
    c.arrange(*this);
    // The count read after the run is three operations, two events and one thread each made once,
    // whichever way out is taken.
    SimFaultArm(0, SimFaultThread, 0);
    EXPECT_EQ(RunUpdater(), c.exit_code);
    EXPECT_EQ(SimFaultOperations(), 3);  // two events and the thread, once
    EXPECT_EQ(SimOpenHandleCount(), 0);
    SimFaultDisarm();
    // Restored so that later cases and tests decode with the normal piece size.
    ExtractPieceSize = EXTRACT_PIECE_SIZE;
  }
}

// Another updater's window is raised and nothing is shown, also when the
// game runs as well: the other updater is looked for first, and the game
// is never asked about.  (A prompt would be answered Cancel.)
TEST_F(StartUp, AnotherUpdatersWindowIsRaisedAndNothingShown) {
  for (bool game_running : {false, true}) {
    SCOPED_TRACE(game_running ? "the game running too" : "no game");
    Renew();
    SetArchive(ScriptSetup());
    if (game_running) SimCreateWindow("HoshiWnd", "星の庭");
    // The other updater's window is found by its class atom and the Caption title, after the game
    // window is created, so both exist at once.
    SimCreateWindow(MAKEINTATOM(0x8002), Caption);
    // A game prompt would end the run here, but the box log must stay empty because the game is
    // never looked for.
    SimScriptMessageBoxAnswers({IDCANCEL});
    EXPECT_EQ(RunUpdater(), 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(SimDialogOpenCount(), 0);
    EXPECT_EQ(SimWindowLog(),
              (std::vector<std::string>{std::string("ShowWindow ") + Caption + " 5",
                                        std::string("SetForegroundWindow ") + Caption}));
    EXPECT_TRUE(TempFiles().empty());
  }
}

// The expected prompt text with the running game's title inserted.
std::string GamePrompt(const std::string &title) {
  return "「" + title +
         "」が実行中です。アップデートを続行する場合はゲームを終了してから [OK] を、"
         "アップデートを中止する場合は [キャンセル] を押して下さい";
}

TEST_F(StartUp, RunningGameUnderTheSecondTitleCancelRaisesIt) {
  SetArchive(ScriptSetup("GameTitleA=Hoshi2\r\n"));
  SimCreateWindow("HoshiWnd", "Hoshi2");
  // The game is matched by class and title together, so this window never triggers the prompt.
  SimCreateWindow("OtherClass", "星の庭");  // same title, other class: not the game
  // Two OK answers with the game still running repeat the prompt. Cancel on the third ends the
  // run, raises the game's window and opens no wizard.
  SimScriptMessageBoxAnswers({IDOK, IDOK, IDCANCEL});
  EXPECT_EQ(RunUpdater(), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, GamePrompt("Hoshi2")));
  for (const SimMessageBox &box : SimMessageBoxLog()) {
    EXPECT_EQ(box.style, (UINT)MB_OKCANCEL);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.caption, Caption);
  }
  EXPECT_EQ(SimWindowLog(), (std::vector<std::string>{"ShowWindow Hoshi2 5",
                                                      "SetForegroundWindow Hoshi2"}));
  EXPECT_EQ(SimDialogOpenCount(), 0);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(StartUp, RunningGamePromptRepeatsUntilTheGameHasEnded) {
  SetArchive(ScriptSetup());
  HWND game = SimCreateWindow("HoshiWnd", "星の庭");
  int searches = 0;
  // The third title search destroys the game window while it runs and finds nothing, so two
  // prompts are shown before the wizard opens once.
  SimOnFindWindow([&](const char *, const char *title) {
    if (title && std::string(title) == "星の庭" && ++searches == 3)
      SimDestroyWindow(game);
  });
  SimScriptDialog({SimPress(WIZARD_ABORT_ID)});
  EXPECT_EQ(RunUpdater(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GamePrompt("星の庭"),
                                                  GamePrompt("星の庭"), Aborted}));
  EXPECT_EQ(SimDialogOpenCount(), 1);
}

// The script lives under a name of this process's own, is held so that
// nobody can rewrite or delete it while the wizard waits, and other files
// in the temporary folder are left alone.  A script name that is taken
// and held open by someone cannot be swept away and is stepped over.
TEST_F(StartUp, ScriptFileIsOwnLockedAndDeleted) {
  const std::string temp = world_->Path("Temp");
  char taken[64];
  // A name in this process's own pattern, already present and held open, which the updater must
  // step over.
  snprintf(taken, sizeof taken, "UPD%08X-00.INI", (unsigned)GetCurrentProcessId());
  ASSERT_TRUE(WriteFileBytes(temp + "\\UPDATE.INI", "someone else's"));
  ASSERT_TRUE(WriteFileBytes(temp + "\\" + taken, "a stale reservation"));
  // Shared for reading only, so the name can be neither deleted nor reused while the run lasts.
  SimLockFile((temp + "\\" + taken).c_str(), FILE_SHARE_READ);
  SetArchive(ScriptSetup());
  std::string script_path;
  bool write_refused = false, delete_refused = false, readable = false;
  // Runs while the wizard waits: a write open and a delete of the script must both be refused,
  // while reading still works.
  SimScriptDialog({SimDo([&] {
                     script_path = InstallSettings.ScriptPath;
                     HANDLE w =
                         CreateFileA(script_path.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                     write_refused = w == INVALID_HANDLE_VALUE;
                     if (!write_refused) CloseHandle(w);
                     delete_refused = !DeleteFileA(script_path.c_str());
                     readable = ReadFileBytes(script_path).has_value();
                   }),
                   SimPress(WIZARD_ABORT_ID)});
  EXPECT_EQ(RunUpdater(), 0);
  EXPECT_EQ(script_path.rfind(temp + "\\UPD", 0), 0u) << script_path;
  EXPECT_NE(script_path, temp + "\\" + taken);
  EXPECT_TRUE(write_refused);
  EXPECT_TRUE(delete_refused);
  EXPECT_TRUE(readable);
  // After the run the script is gone, and only the two files this test made remain, in this order.
  EXPECT_EQ(TempFiles(), (std::vector<std::string>{taken, "UPDATE.INI"}));
  EXPECT_EQ(ReadFileBytes(temp + "\\UPDATE.INI"), "someone else's");
  SimUnlockFile((temp + "\\" + taken).c_str());
  // The held file's content survives the run unchanged.
  EXPECT_EQ(ReadFileBytes(temp + "\\" + taken), "a stale reservation");
}

}  // namespace
