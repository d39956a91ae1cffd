// The update run: the disk-space check, the four rules, the lists, the
// failures, and the copies from the CD-ROM.
#include "tests/app/updater_world.h"

#include <optional>

namespace {

std::string CopyFailed(const std::string &path) {
  return "SETUP.INI : \"" + path + "\" のコピーに失敗しました";
}

class Run : public UpdaterWorld {
 protected:
  // Opening, confirmation, the run, then the completion page's button.
  int RunToCompletion() {
    SimScriptDialog({SimPress(1), SimPress(1), SimPress(1)});
    return RunUpdater();
  }
  // Opening, confirmation, the run that ends the dialog itself.
  int RunToFailure() {
    SimScriptDialog({SimPress(1), SimPress(1)});
    return RunUpdater();
  }
  std::string Update(const std::string &section) {
    return ScriptSetup("DataFolder=SAVE\r\n") + "[UPDATE]\r\n" + section;
  }
};

TEST_F(Run, ShortOfSpaceThenBackAndNextRunsAgain) {
  SetArchive(Update("RequiredDiskSpace=1000\r\nUpdateFile00=A.DAT\r\n"),
             {{"A.DAT", "new"}});
  SimSetDriveFreeSpace('C', 400, 1u << 30, 400);
  bool folder_made = true;
  SimScriptDialog({SimPress(1), SimPress(1), SimDo([&] {
                     folder_made = Exists(inst_ + "\\SAVE");
                     SimSetDriveFreeSpace('C', 1000, 1u << 30, 1000);
                   }),
                   SimPress(4), SimPress(1), SimPress(1)});
  EXPECT_EQ(RunUpdater(), 1);
  const std::vector<SimDialogEvent> &log = SimDialogLog();
  ASSERT_EQ(log.size(), 7u);
  const SimDialogSnapshot &short_page = log[2].state;
  EXPECT_EQ(short_page.controls.at(WIZARD_INFO_ID).text,
            "ディスク容量が足りません。\rC: ドライブに 600 バイトの空き容量が必要です");
  EXPECT_TRUE(short_page.controls.at(WIZARD_BACK_ID).enabled);
  EXPECT_FALSE(short_page.controls.at(WIZARD_NEXT_ID).enabled);
  EXPECT_TRUE(short_page.controls.at(WIZARD_ABORT_ID).enabled);
  EXPECT_EQ(short_page.cursor, "");  // left alone
  EXPECT_FALSE(folder_made);         // nothing written, not even the folder
  const SimDialogSnapshot &back = log[4].state;
  EXPECT_EQ(back.controls.at(WIZARD_INFO_ID).text, "アップデートを実行します");
  EXPECT_FALSE(back.controls.at(WIZARD_BACK_ID).enabled);
  EXPECT_TRUE(back.controls.at(WIZARD_NEXT_ID).enabled);
  EXPECT_EQ(log[5].state.controls.at(WIZARD_INFO_ID).text, Done);  // equal is enough
  EXPECT_EQ(ReadFileBytes(inst_ + "\\SAVE\\A.DAT"), "new");
}

// What a killed run leaves beside the files it was writing is removed by
// the next run, in every folder it writes to (the installation's, the
// save-data folder's, the temporary folder of the script) and nowhere else.
TEST_F(Run, TheNextRunRemovesTheTemporariesAKilledRunLeft) {
  SetArchive(Update("UpdateFile00=A.DAT\r\nUpdateFile01=d,B.DAT\r\n"),
             {{"A.DAT", "new A"}, {"B.DAT", "new B"}});
  const std::string stale[] = {inst_ + "\\SAVE\\~QPK1111.~", data_ + "\\SAVE\\~QPK2222.~",
                               world_->Path("Temp\\~QPK4444.~")};
  const std::string elsewhere = inst_ + "\\~QPK3333.~";
  ASSERT_TRUE(MakeDir(inst_ + "\\SAVE"));
  ASSERT_TRUE(MakeDir(data_ + "\\SAVE"));
  for (const std::string &path : stale) ASSERT_TRUE(WriteFileBytes(path, "half"));
  ASSERT_TRUE(WriteFileBytes(elsewhere, "half"));
  EXPECT_EQ(RunToCompletion(), 1);
  EXPECT_EQ(ListDir(inst_ + "\\SAVE"), std::vector<std::string>{"A.DAT"});
  EXPECT_EQ(ListDir(data_ + "\\SAVE"), std::vector<std::string>{"B.DAT"});
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(Exists(elsewhere));
}

// The sweep for those temporaries lists each folder the run writes to
// once, however many files go there: a run of one file into each of the
// two folders lists as many times as a run of six into each.
TEST_F(Run, EachFolderIsListedOnceHoweverManyFilesGoThere) {
  int listings[2] = {0, 0};
  for (int per_folder : {1, 6}) {
    SCOPED_TRACE(per_folder);
    Renew();
    std::string section;
    std::map<std::string, std::string> members;
    for (int i = 0; i < per_folder; i++) {
      char entries[96];
      snprintf(entries, sizeof entries,
               "UpdateFile%02d=F%d.DAT\r\nUpdateFile%02d=d,D%d.DAT\r\n", 2 * i, i,
               2 * i + 1, i);
      section += entries;
      members["F" + std::to_string(i) + ".DAT"] = "new";
      members["D" + std::to_string(i) + ".DAT"] = "new";
    }
    SetArchive(Update(section), members);
    SimFaultArm(0, SimFaultList, 0);
    EXPECT_EQ(RunToCompletion(), 1);
    listings[per_folder == 6] = SimFaultOperations();
    SimFaultDisarm();
    EXPECT_EQ(ListDir(inst_ + "\\SAVE").size(), (size_t)per_folder);
    EXPECT_EQ(ListDir(data_ + "\\SAVE").size(), (size_t)per_folder);
  }
  EXPECT_EQ(listings[0], listings[1]);
}

// RequiredDiskSpace is asked of the installation's drive, whatever the
// save-data folder's drive has: enough there and none on the other drive
// completes, too little there is short however much the other has.
TEST_F(Run, RequiredSpaceIsAskedOfTheInstallationsDrive) {
  struct Case {
    ULONGLONG on_c, on_d;
    const char *info;  // after the run
  } cases[] = {
      {1000, 10, Done},
      {400, 1ull << 30,
       "ディスク容量が足りません。\rC: ドライブに 600 バイトの空き容量が必要です"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.info);
    Renew();
    const std::string data = world_->MapDrive('D', DRIVE_FIXED) + "\\Data";
    ASSERT_TRUE(MakeDir(data));
    SimRegSetString(HKEY_CURRENT_USER, Key, "DataPath", data);
    SetArchive(Update("RequiredDiskSpace=1000\r\nUpdateFile00=d,S.DAT\r\n"),
               {{"S.DAT", "new"}});
    SimSetDriveFreeSpace('C', c.on_c, 1ull << 31, c.on_c);
    SimSetDriveFreeSpace('D', c.on_d, 1ull << 31, c.on_d);
    const bool completes = std::string(c.info) == Done;
    SimScriptDialog(
        {SimPress(1), SimPress(1), SimPress(completes ? 1 : WIZARD_ABORT_ID)});
    EXPECT_EQ(RunUpdater(), completes ? 1 : 0);
    EXPECT_EQ(SimDialogLog()[2].state.controls.at(WIZARD_INFO_ID).text, c.info);
    EXPECT_EQ(ReadFileBytes(data + "\\SAVE\\S.DAT"),
              completes ? std::optional<std::string>("new") : std::nullopt);
  }
}

TEST_F(Run, SpaceCheckSkippedOrPassed) {
  struct Case {
    const char *required;
    SimFreeSpaceMode mode;
  };
  const Case cases[] = {
      {"", SimFreeSpaceNormal},  // absent
      {"RequiredDiskSpace=0\r\n", SimFreeSpaceNormal},
      {"RequiredDiskSpace=abc\r\n", SimFreeSpaceNormal},
      {"RequiredDiskSpace=-1\r\n", SimFreeSpaceAllFail},  // failed query: enough
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.required);
    Renew();
    SetArchive(Update(std::string(c.required) + "UpdateFile00=A.DAT\r\n"),
               {{"A.DAT", "new"}});
    SimSetDriveFreeSpace('C', 4096, 1u << 20, 4096);
    SimSetFreeSpaceMode(c.mode);
    EXPECT_EQ(RunToCompletion(), 1);
    EXPECT_EQ(ReadFileBytes(inst_ + "\\SAVE\\A.DAT"), "new");
    EXPECT_TRUE(BoxTexts().empty());
  }
}

TEST_F(Run, TheFourRulesAndTheInstallModeFilter) {
  const ULONGLONG older = MemberTicks - 1000, newer = MemberTicks + 1000;
  ASSERT_TRUE(MakeDir(inst_ + "\\SAVE"));
  ASSERT_TRUE(MakeDir(data_ + "\\SAVE"));
  auto put = [&](const std::string &path, const std::string &bytes, ULONGLONG ticks) {
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    ASSERT_TRUE(SetFileTimeOf(path, MakeFileTime(ticks)));
  };
  put(inst_ + "\\SAVE\\R.DAT", "old", newer);
  put(inst_ + "\\SAVE\\U1.DAT", "old", newer);
  put(inst_ + "\\SAVE\\U2.DAT", "old", older);
  put(inst_ + "\\SAVE\\O2.DAT", "old", older);
  put(data_ + "\\SAVE\\D1.DAT", "saved game", older);
  std::map<std::string, std::string> members;
  for (const char *name : {"R.DAT", "U1.DAT", "U2.DAT", "O1.DAT", "O2.DAT", "D1.DAT",
                           "D2.DAT", "M1.DAT", "M2.DAT"})
    members[name] = std::string("new ") + name;
  SetArchive(
      Update(
          "UpdateFile00=R.DAT\r\nUpdateFile01=U,U1.DAT\r\nUpdateFile02=u,U2.DAT\r\n"
          "UpdateFile03=o,O1.DAT\r\nUpdateFile04=O,O2.DAT\r\nUpdateFile05=d,D1.DAT\r\n"
          "UpdateFile06=D,D2.DAT\r\nUpdateFile07=2,M2.DAT\r\nUpdateFile08=1,M1.DAT\r\n"),
      members);
  EXPECT_EQ(RunToCompletion(), 1);
  EXPECT_TRUE(BoxTexts().empty());
  struct Expect {
    std::string path;
    std::optional<std::string> bytes;
  };
  const Expect expected[] = {
      {inst_ + "\\SAVE\\R.DAT", "new R.DAT"},  // always, newer or not
      {inst_ + "\\SAVE\\U1.DAT", "old"},       // installed copy is newer
      {inst_ + "\\SAVE\\U2.DAT", "new U2.DAT"},
      {inst_ + "\\SAVE\\O1.DAT", std::nullopt},  // not created
      {inst_ + "\\SAVE\\O2.DAT", "new O2.DAT"},
      {data_ + "\\SAVE\\D1.DAT", "saved game"},  // kept
      {data_ + "\\SAVE\\D2.DAT", "new D2.DAT"},
      {inst_ + "\\SAVE\\M1.DAT", "new M1.DAT"},
      {inst_ + "\\SAVE\\M2.DAT", std::nullopt},  // install mode 2 only
  };
  for (const Expect &e : expected) EXPECT_EQ(ReadFileBytes(e.path), e.bytes) << e.path;
  EXPECT_EQ(Ticks(FileTimeOf(inst_ + "\\SAVE\\U1.DAT")), newer);
  EXPECT_EQ(Ticks(FileTimeOf(data_ + "\\SAVE\\D2.DAT")), MemberTicks);
  // The kept save file got the time of the run.
  EXPECT_GT(Ticks(FileTimeOf(data_ + "\\SAVE\\D1.DAT")), newer);
}

// Only an existing file is overwritten: a folder in the destination's
// place is passed over like a missing file, without a message, under the
// "o" kind and under the OverwriteOnly switch alike.
TEST_F(Run, OverwriteOnlyPassesOverAFolderInTheFilesPlace) {
  for (const char *entries :
       {"UpdateFile00=o,A.DAT\r\nUpdateFile01=B.DAT\r\n",
        "OverwriteOnly=1\r\nUpdateFile00=A.DAT\r\nUpdateFile01=B.DAT\r\n"}) {
    SCOPED_TRACE(entries);
    Renew();
    ASSERT_TRUE(MakeDir(inst_ + "\\SAVE"));
    ASSERT_TRUE(MakeDir(inst_ + "\\SAVE\\A.DAT"));
    ASSERT_TRUE(WriteFileBytes(inst_ + "\\SAVE\\B.DAT", "old"));
    SetArchive(Update(entries), {{"A.DAT", "a"}, {"B.DAT", "b"}});
    EXPECT_EQ(RunToCompletion(), 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(IsDir(inst_ + "\\SAVE\\A.DAT"));
    EXPECT_EQ(ReadFileBytes(inst_ + "\\SAVE\\B.DAT"), "b");
  }
}

// An existing save file is touched where it stands: its bytes stay, it
// gets the time of the run, and nothing is written, so no temporary and no
// free space are needed (the drive has none during the run).  A read-only
// one refuses the touch and stays exactly as it was.  Either way the entry
// is done without its member.
TEST_F(Run, AnExistingSaveFileIsTouchedWhereItStands) {
  const ULONGLONG older = MemberTicks - 1000;
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "writable");
    Renew();
    const std::string save = data_ + "\\SAVE\\S.DAT";
    ASSERT_TRUE(MakeDir(data_ + "\\SAVE"));
    ASSERT_TRUE(WriteFileBytes(save, "saved game"));
    ASSERT_TRUE(SetFileTimeOf(save, MakeFileTime(older)));
    if (read_only) {
      ASSERT_TRUE(MakeReadOnly(save));
    }
    SetArchive(Update("UpdateFile00=d,S.DAT\r\n"), {{"S.DAT", "new"}});
    FILETIME start;
    GetSystemTimeAsFileTime(&start);
    int writes = -1;
    SimScriptDialog({SimPress(1), SimDo([] {
                       SimSetDriveFreeSpace('C', 0, 1ull << 30, 0);
                       SimFaultArm(0, SimFaultWrite | SimFaultShortWrite | SimFaultRename,
                                   0);
                     }),
                     SimPress(1), SimDo([&] {
                       writes = SimFaultOperations();
                       SimFaultDisarm();
                     }),
                     SimPress(1)});
    EXPECT_EQ(RunUpdater(), 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(ReadFileBytes(save), "saved game");
    EXPECT_EQ(ListDir(data_ + "\\SAVE"), std::vector<std::string>{"S.DAT"});
    if (read_only) {
      EXPECT_EQ(Ticks(FileTimeOf(save)), older);
      EXPECT_TRUE(GetFileAttributesA(save.c_str()) & FILE_ATTRIBUTE_READONLY);
    } else {
      EXPECT_GE(Ticks(FileTimeOf(save)), Ticks(start));
    }
  }
}

TEST_F(Run, OverwriteOnlyWithNoDestinationsCompletesWritingNothing) {
  SetArchive(Update("OverwriteOnly=1\r\nUpdateFile00=A.DAT\r\nUpdateFile01=u,B.DAT\r\n"),
             {{"A.DAT", "a"}, {"B.DAT", "b"}});
  EXPECT_EQ(RunToCompletion(), 1);
  EXPECT_EQ(ListDir(inst_ + "\\SAVE"), std::vector<std::string>{});
}

TEST_F(Run, FailuresEndTheDialogWithTheirMessage) {
  struct Case {
    const char *name;
    std::string script;
    std::vector<std::string> boxes;
  };
  const std::string long_folder(250, 'f');
  const Case cases[] = {
      {"no entries",
       ScriptSetup() + "[UPDATE]\r\nUpdateFile01=A.DAT\r\n",
       {NoEntries, Aborted}},
      {"every entry filtered out",
       ScriptSetup() + "[UPDATE]\r\nUpdateFile00=2,A.DAT\r\nCopyFile00=3,1:MOVIE\r\n",
       {NoEntries, Aborted}},
      {"folder inside the name missing",
       Update("UpdateFile00=A.DAT\r\nUpdateFile01=NONE\\A.DAT\r\n"),
       {WriteFailed, Aborted}},
      {"member missing",
       Update("UpdateFile00=ZZZ.DAT\r\n"),
       {"Can't Find File in Resource !!", WriteFailed, Aborted}},
      {"destination over 259 characters",
       ScriptSetup("DataFolder=" + long_folder + "\r\n") +
           "[UPDATE]\r\nUpdateFile00=A.DAT\r\n",
       {WriteFailed, Aborted}},
      {"copy disk character no digit",
       Update("UpdateFile00=A.DAT\r\nCopyFile00=X:MOVIE\r\n"),
       {CopyFailed("X:MOVIE"), Aborted}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    SetArchive(c.script, {{"A.DAT", "new"}});
    EXPECT_EQ(RunToFailure(), 0);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(SimLiveBlocks(), 0);
  }
  // Written entries stay after a later failure; a refused copy entry stops
  // the run before anything is written.
  Renew();
  SetArchive(Update("UpdateFile00=A.DAT\r\nUpdateFile01=NONE\\A.DAT\r\n"),
             {{"A.DAT", "new"}});
  RunToFailure();
  EXPECT_EQ(ReadFileBytes(inst_ + "\\SAVE\\A.DAT"), "new");
  Renew();
  SetArchive(Update("UpdateFile00=A.DAT\r\nCopyFile00=X:MOVIE\r\n"), {{"A.DAT", "new"}});
  RunToFailure();
  EXPECT_FALSE(Exists(inst_ + "\\SAVE\\A.DAT"));
}

class DiskCopy : public Run {
 protected:
  void SetUp() override {
    Run::SetUp();
    e_ = world_->MapDrive('E', DRIVE_CDROM);
    f_ = world_->MapDrive('F', DRIVE_CDROM);
  }
  void InsertDisk(const std::string &drive, const std::string &id) {
    ASSERT_TRUE(WriteFileBytes(drive + "\\" + id, "disk"));
    ASSERT_TRUE(MakeDir(drive + "\\MOVIE"));
    ASSERT_TRUE(WriteFileBytes(drive + "\\MOVIE\\OP.MPG", "movie on " + drive));
    ASSERT_TRUE(MakeDir(drive + "\\EXTRA"));
    ASSERT_TRUE(WriteFileBytes(drive + "\\EXTRA\\a.txt", "extra"));
  }
  std::string e_, f_;
};

TEST_F(DiskCopy, FileAndFolderFromTheDriveThatHoldsTheDisk) {
  InsertDisk(f_, "DISK1.ID");
  SetArchive(ScriptSetup() +
             "[UPDATE]\r\nCopyFile00=1:MOVIE\\OP.MPG\r\nCopyFile01=EXTRA\r\n");
  ASSERT_TRUE(SetFileAttributesA(inst_.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(RunToCompletion(), 1);
  EXPECT_TRUE(BoxTexts().empty());
  const std::vector<SimShellCall> &calls = SimShellLog();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].from, std::string("F:\\MOVIE\\OP.MPG\0\0", 17));
  EXPECT_EQ(calls[0].to, inst_ + "\\MOVIE\\OP.MPG" + std::string("\0\0", 2));
  EXPECT_EQ(calls[0].flags, 0x210);
  EXPECT_EQ(calls[1].from, std::string("F:\\EXTRA\0\0", 10));
  EXPECT_EQ(calls[1].to, inst_ + std::string("\0\0", 2));
  EXPECT_EQ(calls[1].flags, 0x610);
  EXPECT_NE(calls[0].owner, nullptr);
  EXPECT_EQ(ReadFileBytes(inst_ + "\\MOVIE\\OP.MPG"), "movie on F:");
  EXPECT_EQ(ReadFileBytes(inst_ + "\\EXTRA\\a.txt"), "extra");
  EXPECT_EQ(GetFileAttributesA((inst_ + "\\MOVIE\\OP.MPG").c_str()),
            FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(inst_.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(DiskCopy, LowerDriveLetterWinsAndDiskZeroTakesTheFirstCdrom) {
  InsertDisk(e_, "DISK2.ID");
  InsertDisk(f_, "DISK2.ID");
  // Disk 0 before any search: the first CD-ROM drive, E:.
  SetArchive(ScriptSetup() +
             "[UPDATE]\r\nCopyFile00=EXTRA\r\nCopyFile01=2:MOVIE\\OP.MPG\r\n");
  EXPECT_EQ(RunToCompletion(), 1);
  ASSERT_EQ(SimShellLog().size(), 2u);
  EXPECT_EQ(SimShellLog()[0].from.substr(0, 2), "E:");
  EXPECT_EQ(ReadFileBytes(inst_ + "\\MOVIE\\OP.MPG"), "movie on E:");

  // Without any CD-ROM drive the same entry fails with the copy message.
  Renew();
  SimUnmapDrive('E');
  SimUnmapDrive('F');
  SetArchive(ScriptSetup() + "[UPDATE]\r\nCopyFile00=EXTRA\r\n");
  EXPECT_EQ(RunToFailure(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{CopyFailed("EXTRA"), Aborted}));
}

// The search runs from A: to Z:: a disk in a CD-ROM drive at A: or B: is
// found there, before the same disk in a later drive, and one at Z: is
// found there.  A disk-0 entry before any search takes the first CD-ROM
// drive, Z: when it is the only one.  (A prompt would be answered Cancel.)
TEST_F(DiskCopy, SearchRunsFromAToZ) {
  for (char letter : {'A', 'B', 'Z'}) {
    SCOPED_TRACE(letter);
    Renew();
    std::string drive = world_->MapDrive(letter, DRIVE_CDROM);
    InsertDisk(drive, "DISK1.ID");
    if (letter != 'Z') InsertDisk(f_, "DISK1.ID");
    SetArchive(ScriptSetup() + "[UPDATE]\r\nCopyFile00=1:MOVIE\\OP.MPG\r\n");
    SimScriptMessageBoxAnswers({IDCANCEL});
    EXPECT_EQ(RunToCompletion(), 1);
    ASSERT_EQ(SimShellLog().size(), 1u);
    EXPECT_EQ(SimShellLog()[0].from.substr(0, 2), drive);
    EXPECT_EQ(ReadFileBytes(inst_ + "\\MOVIE\\OP.MPG"), "movie on " + drive);
  }
  Renew();
  SimUnmapDrive('E');
  SimUnmapDrive('F');
  InsertDisk(world_->MapDrive('Z', DRIVE_CDROM), "DISK1.ID");
  SetArchive(ScriptSetup() + "[UPDATE]\r\nCopyFile00=EXTRA\r\n");
  EXPECT_EQ(RunToCompletion(), 1);
  EXPECT_EQ(ReadFileBytes(inst_ + "\\EXTRA\\a.txt"), "extra");
}

// A copy entry of another install mode is skipped before anything else of
// it is looked at (a disk character that is no digit included), and the
// scan goes on to the entries after it.
TEST_F(DiskCopy, EntryOfAnotherModeIsSkippedAndTheScanGoesOn) {
  InsertDisk(f_, "DISK1.ID");
  SetArchive(Update("UpdateFile00=A.DAT\r\nCopyFile00=2,X:MOVIE\r\n"
                    "CopyFile01=2,1:EXTRA\r\nCopyFile02=1,1:MOVIE\\OP.MPG\r\n"),
             {{"A.DAT", "new"}});
  EXPECT_EQ(RunToCompletion(), 1);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(ReadFileBytes(inst_ + "\\SAVE\\A.DAT"), "new");
  ASSERT_EQ(SimShellLog().size(), 1u);
  EXPECT_EQ(ReadFileBytes(inst_ + "\\MOVIE\\OP.MPG"), "movie on F:");
  EXPECT_FALSE(Exists(inst_ + "\\EXTRA"));
}

TEST_F(DiskCopy, PromptUntilTheDiskIsInsertedOrCancel) {
  const std::string prompt = "ＣＤ－ＲＯＭドライブに「星の庭」ディスク 1 を入れて下さい";
  SetArchive(ScriptSetup() + "[UPDATE]\r\nCopyFile00=1:MOVIE\\OP.MPG\r\n");
  SimScriptDuringMessageBox(1, {SimDo([&] { InsertDisk(f_, "DISK1.ID"); })});
  EXPECT_EQ(RunToCompletion(), 1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(2, prompt));
  EXPECT_EQ(SimMessageBoxLog()[0].style, (UINT)MB_OKCANCEL);
  EXPECT_EQ(SimMessageBoxLog()[0].caption, Caption);
  EXPECT_NE(SimMessageBoxLog()[0].owner, nullptr);
  EXPECT_EQ(ReadFileBytes(inst_ + "\\MOVIE\\OP.MPG"), "movie on F:");

  Renew();
  SetArchive(ScriptSetup() + "[UPDATE]\r\nCopyFile00=1:MOVIE\\OP.MPG\r\n");
  SimScriptMessageBoxAnswers({IDCANCEL});
  EXPECT_EQ(RunToFailure(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{prompt, Aborted}));
  EXPECT_TRUE(SimShellLog().empty());
}

// Abort (command 2: the button, Esc, the close button) that arrives while
// the disk prompt or the shell's copy runs its modal loop is dropped: the
// run goes on to its end.
TEST_F(DiskCopy, AbortDuringThePromptOrTheShellCopyIsDropped) {
  SetArchive(ScriptSetup() + "[UPDATE]\r\nCopyFile00=1:MOVIE\\OP.MPG\r\n");
  SimScriptDuringMessageBox(0, {SimPress(2), SimDo([&] { InsertDisk(f_, "DISK1.ID"); })});
  SimScriptDuringShellCopy(0, {SimPress(2)});
  EXPECT_EQ(RunToCompletion(), 1);
  EXPECT_EQ(BoxTexts().size(), 1u);  // the prompt alone
  EXPECT_EQ(ReadFileBytes(inst_ + "\\MOVIE\\OP.MPG"), "movie on F:");
}

TEST_F(DiskCopy, ShellFailureAbortAndMissingSource) {
  const std::string script = ScriptSetup() + "[UPDATE]\r\nCopyFile00=1:MOVIE\\OP.MPG\r\n";
  InsertDisk(f_, "DISK1.ID");
  SetArchive(script);
  SimShellFail(0, 1);
  EXPECT_EQ(RunToFailure(), 0);
  // A file copy leaves the shell its own error window, then ours.
  ASSERT_EQ(BoxTexts().size(), 3u);
  EXPECT_EQ(SimMessageBoxLog()[0].caption, "shell");
  EXPECT_EQ(BoxTexts()[1], CopyFailed("MOVIE\\OP.MPG"));
  EXPECT_EQ(BoxTexts()[2], Aborted);

  Renew();
  InsertDisk(f_, "DISK1.ID");
  SetArchive(script);
  SimShellAbort(0);
  EXPECT_EQ(RunToFailure(), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Aborted});

  // A source that does not exist counts as a folder: no error window of
  // the shell's own, then the copy message.
  Renew();
  InsertDisk(f_, "DISK1.ID");
  SetArchive(ScriptSetup() + "[UPDATE]\r\nCopyFile00=1:NOTHERE\r\n");
  EXPECT_EQ(RunToFailure(), 0);
  ASSERT_EQ(SimShellLog().size(), 1u);
  EXPECT_EQ(SimShellLog()[0].flags, 0x610);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{CopyFailed("NOTHERE"), Aborted}));
}

}  // namespace
