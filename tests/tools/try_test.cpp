// qpk try's prediction held against the updater itself.  For each case the
// prediction runs first, on the installation as it stands; the
// installation must then be exactly as it was (every file's bytes, times
// and attributes, no file more or less).  Then the real updater runs in
// the same world, its presses and answers those the prediction assumes,
// and the outcome must be what was predicted: file by file (bytes,
// last-write time, read-only flag, the folders made), box by box (caption,
// text, buttons and icon, owner), and the exit code.
#include "tests/app/updater_world.h"
#include "tests/archive/raw_archive.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/try.h"
#include "tools/qpk/try_report.h"
#include "tools/qpk/updater_boxes.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace {

// The boxes the tool does not record go on the screen, as the program
// shows them, so that the real run below logs its boxes.
void BoxOnScreen(const char *caption, const char *text, UINT style) {
  MessageBoxA(MessageOwner, text, caption, style);
}

constexpr ULONGLONG Older = MemberTicks - 10000000, Newer = MemberTicks + 10000000;

// A file or folder as the test compares it.
struct FileState {
  bool folder = false;
  std::string bytes;
  ULONGLONG created = 0, written = 0;
  bool read_only = false;
  bool operator==(const FileState &o) const {
    return folder == o.folder && bytes == o.bytes && created == o.created &&
           written == o.written && read_only == o.read_only;
  }
};
using Snapshot = std::map<std::string, FileState>;

void TakeInto(const std::string &folder, Snapshot *out) {
  for (const std::string &name : ListDir(folder)) {
    std::string path = folder + "\\" + name;
    FileState &s = (*out)[path];
    DWORD attributes = GetFileAttributesA(path.c_str());
    s.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (IsDir(path)) {
      s.folder = true;
      TakeInto(path, out);
      continue;
    }
    s.bytes = ReadFileBytes(path).value_or("(unreadable)");
    FILETIME times[3];
    if (FileTimesOf(path, times)) {
      s.created = Ticks(times[0]);
      s.written = Ticks(times[2]);
    }
  }
}

std::string Describe(const Snapshot &snapshot) {
  std::string text;
  for (const auto &[path, s] : snapshot)
    text += path +
            (s.folder ? " (folder)" : " '" + s.bytes + "' " + std::to_string(s.written)) +
            (s.read_only ? " ro" : "") + "\n";
  return text;
}

// One case: the [UPDATE] section (after a [SETUP] with DataFolder=SAVE),
// the members, how the world differs from the fixture's, whether disk 1
// is in a CD-ROM drive (and given to the prediction), and the actions the
// prediction must find.
struct Case {
  const char *name;
  std::string update;
  std::map<std::string, std::string> members;
  std::function<void(class TryAgainstUpdater &)> arrange;
  std::vector<std::string> actions;  // "KEY action", in order
  bool disk = false;
  std::string setup_extra = "DataFolder=SAVE\r\n";
};

class TryAgainstUpdater : public UpdaterWorld {
 public:
  void SetUp() override {
    UpdaterWorld::SetUp();
    SimMapDrive('Z', "/", DRIVE_FIXED);  // the host, as qpk sees it
    UnrecordedBox = BoxOnScreen;
    ASSERT_TRUE(MakeDir(inst_ + "\\SAVE"));
    ASSERT_TRUE(MakeDir(data_ + "\\SAVE"));
  }
  void TearDown() override {
    UnrecordedBox = previous_box_;
    UpdaterWorld::TearDown();
  }

  void Put(const std::string &path, const std::string &bytes, ULONGLONG ticks) {
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    ASSERT_TRUE(SetFileTimeOf(path, MakeFileTime(ticks)));
  }
  std::string Inst(const std::string &rel) { return inst_ + "\\SAVE\\" + rel; }
  std::string Data(const std::string &rel) { return data_ + "\\SAVE\\" + rel; }
  void InsertDisk1() {
    cd_ = world_->MapDrive('E', DRIVE_CDROM);
    ASSERT_TRUE(WriteFileBytes(cd_ + "\\DISK1.ID", "disk"));
    ASSERT_TRUE(MakeDir(cd_ + "\\MOVIE"));
    Put(cd_ + "\\MOVIE\\OP.MPG", "the opening", Older);
    ASSERT_TRUE(MakeDir(cd_ + "\\EXTRA"));
    ASSERT_TRUE(MakeDir(cd_ + "\\EXTRA\\SUB"));
    Put(cd_ + "\\EXTRA\\A.TXT", "extra a", Older);
    Put(cd_ + "\\EXTRA\\SUB\\B.TXT", "extra b", Newer);
  }

  Snapshot Installation() {
    Snapshot s;
    TakeInto(inst_, &s);
    TakeInto(data_, &s);
    return s;
  }

  // The prediction of the archive resource, on the fixture's installation.
  TryPrediction Predict(bool disk) {
    std::string host = world_->HostPath(world_->Path("update.qpk"));
    FILE *f = fopen(host.c_str(), "wb");
    EXPECT_TRUE(f && fwrite(archive_.data(), 1, archive_.size(), f) == archive_.size());
    if (f) fclose(f);
    std::string error;
    std::unique_ptr<TryUpdate> update = OpenTryUpdate(host, &error);
    EXPECT_TRUE(update) << error;
    installation_.install = inst_;
    installation_.data = data_;
    installation_.mode = 1;
    if (disk) installation_.disks[1] = cd_;
    TryPrediction prediction;
    if (update) {
      EXPECT_TRUE(
          PredictUpdate(*update, installation_, TryOptions(), &prediction, &error))
          << error;
    }
    return prediction;
  }

  // The real updater, played as the prediction assumes: Next twice, then
  // the completion page's button or, short of space, Abort; each box
  // answered as predicted.
  int RunAsPredicted(const TryPrediction &p) {
    std::vector<SimAction> presses = {SimPress(1), SimPress(1)};
    if (p.completes) presses.push_back(SimPress(1));
    if (p.stop && p.stop->key == RequiredDiskSpaceKey) presses.push_back(SimPress(2));
    SimScriptDialog(presses);
    std::vector<int> answers;
    for (const TryMessage &m : p.messages)
      answers.push_back(m.answer == "Cancel" ? IDCANCEL : IDOK);
    SimScriptMessageBoxAnswers(answers);
    return RunUpdater();
  }

  // The installation as the prediction says the run leaves it.
  Snapshot Expected(const Snapshot &before, const TryPrediction &p,
                    const std::map<std::string, std::string> &members,
                    std::vector<std::string> *touched) {
    Snapshot s = before;
    for (const std::string &w : p.written)
      if (w.back() == '\\') s[w.substr(0, w.size() - 1)].folder = true;
    for (const TryEntry &e : p.entries) {
      switch (e.action) {
        case TryAction::Write:
        case TryAction::Same: {
          FileState &f = s[e.path];
          f = FileState();
          f.bytes = members.at(e.member);
          f.created = f.written = Ticks(e.member_time);
          break;
        }
        case TryAction::Keep:
          if (e.read_only_cleared) s[e.path].read_only = false;
          break;
        case TryAction::Touch:
          if (s[e.path].read_only == false) touched->push_back(e.path);
          break;
        case TryAction::Copy:
          for (const TryCopiedFile &c : e.files) {
            FileState &f = s[c.path];
            f = FileState();
            f.bytes = ReadFileBytes(c.source).value_or("");
            f.written = Ticks(FileTimeOf(c.source));
          }
          break;
        default:
          break;
      }
    }
    return s;
  }

  void Check(const Case &c) {
    SetArchive(ScriptSetup(c.setup_extra) + "[UPDATE]\r\n" + c.update, c.members);
    if (c.disk) InsertDisk1();
    if (c.arrange) c.arrange(*this);
    Snapshot before = Installation();

    TryPrediction p = Predict(c.disk);
    std::vector<std::string> actions;
    for (const TryEntry &e : p.entries)
      actions.push_back(e.key + " " + TryActionName(e.action));
    EXPECT_EQ(actions, c.actions);
    EXPECT_TRUE(Installation() == before) << "the prediction changed the installation:\n"
                                          << Describe(Installation());
    EXPECT_TRUE(TempFiles().empty());

    int exit_code = RunAsPredicted(p);
    EXPECT_FALSE(SimDialogScriptExhausted());
    EXPECT_EQ(exit_code, p.exit_code);

    std::vector<std::string> touched;
    Snapshot want = Expected(before, p, c.members, &touched);
    Snapshot got = Installation();
    for (const std::string &path : touched) {
      // A touched save file keeps its bytes and gets the run's time.
      EXPECT_EQ(got[path].bytes, before[path].bytes) << path;
      EXPECT_GT(got[path].written, before[path].written) << path;
      got[path].created = want[path].created;
      got[path].written = want[path].written;
    }
    // Creation times are the file system's own business on a replace
    // (Wine and the stand-in report the last-write time); the last-write
    // time is the one the rules read.
    for (auto &[path, state] : got) state.created = 0;
    for (auto &[path, state] : want) state.created = 0;
    EXPECT_TRUE(got == want) << "predicted:\n"
                             << Describe(want) << "real:\n"
                             << Describe(got);

    std::vector<std::string> real_boxes, predicted_boxes;
    for (const SimMessageBox &b : SimMessageBoxLog())
      real_boxes.push_back(b.caption + " | " + b.text + " | " + std::to_string(b.style) +
                           (b.owner ? " | wizard" : " | none"));
    for (const TryMessage &m : p.messages)
      predicted_boxes.push_back(m.box.caption + " | " + m.box.text + " | " +
                                std::to_string(m.box.style) +
                                (m.box.owned ? " | wizard" : " | none"));
    EXPECT_EQ(real_boxes, predicted_boxes);
    // The wizard owns every box of the run; the start-up's, before it
    // opens, and the closing one, after it ended, have no owner.  The
    // report places each box at its step.
    for (const TryMessage &m : p.messages)
      EXPECT_EQ(m.box.owned, !m.key.empty() && m.key != TryEndStep)
          << m.box.text << " at step '" << m.key << "'";
  }

  TryInstallation installation_;
  std::string cd_;
  UnrecordedBoxFunction previous_box_ = UnrecordedBox;
};

std::map<std::string, std::string> Members(std::initializer_list<const char *> names) {
  std::map<std::string, std::string> m;
  for (const char *n : names) m[n] = std::string("new ") + n;
  return m;
}

TEST_F(TryAgainstUpdater, EveryCaseAsTheUpdaterDoesIt) {
  const std::string sjis_name = "ソ\\表.DAT";  // both second bytes are 0x5C
  const Case cases[] = {
      {"the plain rule, over a newer file and into nothing",
       "UpdateFile00=R.DAT\r\nUpdateFile01=N.DAT\r\n",
       Members({"R.DAT", "N.DAT"}),
       [](TryAgainstUpdater &w) { w.Put(w.Inst("R.DAT"), "old", Newer); },
       {"UpdateFile00 write", "UpdateFile01 write"}},
      {"u: newer kept, older and equal written, one tick either way",
       "UpdateFile00=u,A.DAT\r\nUpdateFile01=u,B.DAT\r\nUpdateFile02=u,C.DAT\r\n"
       "UpdateFile03=u,D.DAT\r\nUpdateFile04=u,E.DAT\r\n",
       Members({"A.DAT", "B.DAT", "C.DAT", "D.DAT", "E.DAT"}),
       [](TryAgainstUpdater &w) {
         w.Put(w.Inst("A.DAT"), "old", Newer);
         w.Put(w.Inst("B.DAT"), "old", Older);
         w.Put(w.Inst("C.DAT"), "old", MemberTicks);
         w.Put(w.Inst("D.DAT"), "old", MemberTicks + 1);
         w.Put(w.Inst("E.DAT"), "old", MemberTicks - 1);
       },
       {"UpdateFile00 keep", "UpdateFile01 write", "UpdateFile02 write",
        "UpdateFile03 keep", "UpdateFile04 write"}},
      {"o: over a file, and no file; d: a save file kept, and none",
       "UpdateFile00=o,O1.DAT\r\nUpdateFile01=O,O2.DAT\r\nUpdateFile02=d,D1.DAT\r\n"
       "UpdateFile03=D,D2.DAT\r\n",
       Members({"O1.DAT", "O2.DAT", "D1.DAT", "D2.DAT"}),
       [](TryAgainstUpdater &w) {
         w.Put(w.Inst("O1.DAT"), "old", Older);
         w.Put(w.Data("D1.DAT"), "saved game", Older);
       },
       {"UpdateFile00 write", "UpdateFile01 skip", "UpdateFile02 touch",
        "UpdateFile03 write"}},
      {"a read-only save file: kept as it is",
       "UpdateFile00=d,RO.DAT\r\n",
       Members({"RO.DAT"}),
       [](TryAgainstUpdater &w) {
         w.Put(w.Data("RO.DAT"), "saved game", Older);
         ASSERT_TRUE(MakeReadOnly(w.Data("RO.DAT")));
       },
       {"UpdateFile00 touch"}},
      {"OverwriteOnly: only over files, d and u follow their rules too",
       "OverwriteOnly=1\r\nUpdateFile00=A.DAT\r\nUpdateFile01=B.DAT\r\n"
       "UpdateFile02=u,C.DAT\r\n",
       Members({"A.DAT", "B.DAT", "C.DAT"}),
       [](TryAgainstUpdater &w) {
         w.Put(w.Inst("A.DAT"), "old", Older);
         w.Put(w.Inst("C.DAT"), "old", Newer);
       },
       {"UpdateFile00 write", "UpdateFile01 skip", "UpdateFile02 keep"}},
      {"a read-only file: written, or kept newer and made normal",
       "UpdateFile00=RO.DAT\r\nUpdateFile01=u,RN.DAT\r\n",
       Members({"RO.DAT", "RN.DAT"}),
       [](TryAgainstUpdater &w) {
         w.Put(w.Inst("RO.DAT"), "old", Older);
         w.Put(w.Inst("RN.DAT"), "old", Newer);
         ASSERT_TRUE(MakeReadOnly(w.Inst("RO.DAT")));
         ASSERT_TRUE(MakeReadOnly(w.Inst("RN.DAT")));
       },
       {"UpdateFile00 write", "UpdateFile01 keep"}},
      {"the installed file is the member already",
       "UpdateFile00=S.DAT\r\nUpdateFile01=T.DAT\r\n",
       Members({"S.DAT", "T.DAT"}),
       [](TryAgainstUpdater &w) {
         w.Put(w.Inst("S.DAT"), "new S.DAT", MemberTicks);
         w.Put(w.Inst("T.DAT"), "new T.DAX", MemberTicks);
       },
       {"UpdateFile00 same", "UpdateFile01 write"}},
      {"an entry writes a file that a later o entry finds",
       "UpdateFile00=NEW.DAT\r\nUpdateFile01=o,NEW.DAT\r\n",
       Members({"NEW.DAT"}),
       nullptr,
       {"UpdateFile00 write", "UpdateFile01 same"}},
      {"double-byte names whose second bytes are backslashes",
       "UpdateFile00=" + sjis_name + "\r\nUpdateFile01=o,ソ\r\n",
       {{"表.DAT", "new 表"}, {"ソ", "new ソ"}},
       [](TryAgainstUpdater &w) { ASSERT_TRUE(MakeDir(w.Inst("ソ"))); },
       {"UpdateFile00 write", "UpdateFile01 skip"}},
      {"a folder the installation lacks: written until then",
       "UpdateFile00=A.DAT\r\nUpdateFile01=NONE\\B.DAT\r\nUpdateFile02=C.DAT\r\n",
       Members({"A.DAT", "B.DAT", "C.DAT"}),
       nullptr,
       {"UpdateFile00 write", "UpdateFile01 stop"}},
      {"a missing member",
       "UpdateFile00=A.DAT\r\nUpdateFile01=ZZZ.DAT\r\n",
       Members({"A.DAT"}),
       nullptr,
       {"UpdateFile00 write", "UpdateFile01 stop"}},
      {"a folder where the file goes",
       "UpdateFile00=DIR.DAT\r\n",
       Members({"DIR.DAT"}),
       [](TryAgainstUpdater &w) { ASSERT_TRUE(MakeDir(w.Inst("DIR.DAT"))); },
       {"UpdateFile00 stop"}},
      {"short of space at the start",
       "RequiredDiskSpace=100000\r\nUpdateFile00=A.DAT\r\n",
       Members({"A.DAT"}),
       [](TryAgainstUpdater &) { SimSetDriveFreeSpace('C', 4000, 1u << 20, 4000); },
       {"RequiredDiskSpace stop"}},
      {"short of space for one member, after the start's check passed",
       "RequiredDiskSpace=100\r\nUpdateFile00=BIG.DAT\r\nUpdateFile01=A.DAT\r\n",
       {{"A.DAT", "a"}, {"BIG.DAT", std::string(5000, 'b')}},
       [](TryAgainstUpdater &) { SimSetDriveFreeSpace('C', 4000, 1u << 20, 4000); },
       {"UpdateFile00 stop"}},
      {"install modes: another mode's entries are not read",
       "UpdateFile00=2,A.DAT\r\nUpdateFile01=1,u,B.DAT\r\nCopyFile00=2,X:NOWHERE\r\n",
       Members({"A.DAT", "B.DAT"}),
       nullptr,
       {"UpdateFile01 write"}},
      {"every entry another mode's",
       "UpdateFile00=2,A.DAT\r\nCopyFile00=3,1:MOVIE\r\n",
       Members({"A.DAT"}),
       nullptr,
       {"[UPDATE] stop"}},
      {"a destination over 259 characters",
       "UpdateFile00=A.DAT\r\n",
       Members({"A.DAT"}),
       nullptr,
       {"UpdateFile00 stop"},
       false,
       "DataFolder=" + std::string(250, 'f') + "\r\n"},
      {"copies of this mode from disk 1, and of another mode",
       "UpdateFile00=A.DAT\r\nCopyFile00=1,1:MOVIE\\OP.MPG\r\nCopyFile01=2,1:EXTRA\r\n"
       "CopyFile02=EXTRA\r\n",
       Members({"A.DAT"}),
       nullptr,
       {"UpdateFile00 write", "CopyFile00 copy", "CopyFile02 copy"},
       true},
      {"a copy of nothing on the disk",
       "CopyFile00=1:NOTHERE\r\n",
       {},
       nullptr,
       {"CopyFile00 stop"},
       true},
      {"a copy refused before anything is written",
       "UpdateFile00=A.DAT\r\nCopyFile00=X:MOVIE\r\n",
       Members({"A.DAT"}),
       nullptr,
       {"[UPDATE] stop"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    Check(c);
  }
}

// A plain member that claims more bytes than it stores is refused by
// extraction without a box of its own; a damaged compressed one found
// while it is written leaves the old file.
TEST_F(TryAgainstUpdater, MembersTheUpdaterCannotWrite) {
  raw::Member overrun = raw::Plain("OVER.DAT", "abc", MemberTicks);
  overrun.size = 64;
  raw::Member damaged = raw::Compressed("BAD.DAT", "0123456789", MemberTicks);
  damaged.stored.resize(damaged.stored.size() - 2);
  for (const raw::Member &bad : {overrun, damaged}) {
    SCOPED_TRACE(bad.name);
    Renew();
    std::string script = ScriptSetup("DataFolder=SAVE\r\n") +
                         "[UPDATE]\r\nUpdateFile00=" + bad.name + "\r\n";
    archive_ = raw::Archive({raw::Plain("UPDATE.INI", script), bad}, true);
    SimAddResource(102, "UPDATE", archive_.data(), (DWORD)archive_.size());
    Put(Inst(bad.name), "installed", Older);
    Snapshot before = Installation();
    TryPrediction p = Predict(false);
    ASSERT_TRUE(p.stop);
    EXPECT_EQ(p.stop->key, "UpdateFile00");
    EXPECT_TRUE(Installation() == before);
    EXPECT_EQ(RunAsPredicted(p), 0);
    EXPECT_TRUE(Installation() == before);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WriteFailed, Aborted}));
    ASSERT_EQ(p.messages.size(), 2u);
    EXPECT_EQ(p.messages[0].box.text, WriteFailed);
    EXPECT_EQ(p.messages[1].box.text, Aborted);
  }
}

// Where the start-up stops, the prediction stops with it and shows the
// same boxes: here an installation without SETUP.INI, and a script
// without a required key.
TEST_F(TryAgainstUpdater, StartUpStops) {
  struct StartCase {
    const char *name;
    std::string script;
    std::function<void(TryAgainstUpdater &)> arrange;
  } cases[] = {
      {"no SETUP.INI", ScriptSetup() + "[UPDATE]\r\nUpdateFile00=A.DAT\r\n",
       [](TryAgainstUpdater &w) {
         ASSERT_TRUE(DeleteFileA((w.inst_ + "\\SETUP.INI").c_str()));
       }},
      {"GameClass empty",
       "[SETUP]\r\nCompanyName=Co\r\nGameTitle=T\r\nGameClass=\r\nGameDir=Game\r\n"
       "[UPDATE]\r\nUpdateFile00=A.DAT\r\n",
       nullptr},
      {"no UPDATE.INI in the archive", "",
       [](TryAgainstUpdater &w) {
         w.archive_ = raw::Archive({raw::Plain("A.DAT", "a")}, true);
         SimAddResource(102, "UPDATE", w.archive_.data(), (DWORD)w.archive_.size());
       }},
  };
  for (const StartCase &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    if (!c.script.empty()) SetArchive(c.script, Members({"A.DAT"}));
    if (c.arrange) c.arrange(*this);
    TryPrediction p = Predict(false);
    EXPECT_FALSE(p.startup.passed);
    EXPECT_TRUE(p.entries.empty());
    EXPECT_EQ(RunAsPredicted(p), 0);
    std::vector<std::string> predicted;
    for (const TryMessage &m : p.messages) predicted.push_back(m.box.text);
    EXPECT_EQ(BoxTexts(), predicted);
    EXPECT_FALSE(predicted.empty());
  }
}

// Without the disk's contents the prediction tells which disk the player
// is asked for, and that what the copy brings is not known.
TEST_F(TryAgainstUpdater, CopyWithoutTheDisk) {
  SetArchive(ScriptSetup() + "[UPDATE]\r\nCopyFile00=1:MOVIE\r\n");
  TryPrediction p = Predict(false);
  ASSERT_EQ(p.entries.size(), 1u);
  EXPECT_EQ(p.entries[0].action, TryAction::Copy);
  EXPECT_FALSE(p.entries[0].disk_given);
  EXPECT_EQ(p.entries[0].disk, 1);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].box.text,
            "ＣＤ－ＲＯＭドライブに「星の庭」ディスク 1 を入れて下さい");
  EXPECT_EQ(p.messages[0].box.style, (UINT)MB_OKCANCEL);
  EXPECT_TRUE(p.messages[0].box.owned);
  EXPECT_TRUE(p.completes);
}

// The JSON document, read back by a JSON reader: its fields, UTF-8 text,
// times as ISO strings and ticks.
TEST_F(TryAgainstUpdater, JsonReadsBack) {
  SetArchive(ScriptSetup("UpdateMessage=ようこそ\\nどうぞ\r\nDataFolder=SAVE\r\n") +
                 "[UPDATE]\r\nUpdateFile00=u,A.DAT\r\nUpdateFile01=NONE\\B.DAT\r\n",
             Members({"A.DAT", "B.DAT"}));
  Put(Inst("A.DAT"), "old", Newer);
  TryPrediction p = Predict(false);
  FILE *out = tmpfile();
  ASSERT_TRUE(out);
  PrintTryJson(out, "update.qpk", installation_, p);
  rewind(out);
  std::string text;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, out)) > 0;) text.append(chunk, n);
  fclose(out);
  nlohmann::json j = nlohmann::json::parse(text);
  EXPECT_EQ(j["startup"]["passed"], true);
  EXPECT_EQ(j["startup"]["caption"], SimToUtf8(Caption));
  ASSERT_EQ(j["entries"].size(), 2u);
  EXPECT_EQ(j["entries"][0]["action"], "keep");
  EXPECT_EQ(j["entries"][0]["installed_ticks"], Newer);
  EXPECT_EQ(j["entries"][0]["member_ticks"], MemberTicks);
  EXPECT_EQ(j["entries"][0]["member_time"], "2019-04-17T18:40:00.0000000Z");
  EXPECT_EQ(j["entries"][1]["action"], "stop");
  EXPECT_EQ(j["stop"]["key"], "UpdateFile01");
  ASSERT_EQ(j["messages"].size(), 3u);
  EXPECT_EQ(j["messages"][0]["text"], SimToUtf8("ようこそ\rどうぞ"));
  EXPECT_EQ(j["messages"][0]["caption"], "UPDATE");
  EXPECT_EQ(j["messages"][0]["icon"], "error");
  EXPECT_EQ(j["messages"][0]["owner"], "none");
  EXPECT_EQ(j["messages"][1]["text"], SimToUtf8(WriteFailed));
  EXPECT_EQ(j["messages"][1]["owner"], "wizard");
  EXPECT_EQ(j["messages"][2]["text"], SimToUtf8(Aborted));
  EXPECT_EQ(j["messages"][2]["step"], "end");
  EXPECT_EQ(j["written"].size(), 0u);
  EXPECT_EQ(j["exit_code"], 0);
}

}  // namespace
