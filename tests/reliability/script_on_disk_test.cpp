// The extracted script while the updater waits on a page: other programs
// may read it, but no way of changing it works, so the run carries out the
// script that came out of the archive.  A second updater started meanwhile
// (a process of its own) keeps its own script and leaves the first's alone.
#include "tests/app/updater_world.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

class ScriptOnDisk : public UpdaterWorld {
 protected:
  std::string Script(const std::string &file) {
    return ScriptSetup() + "[UPDATE]\r\nUpdateFile00=" + file + "\r\n";
  }
};

TEST_F(ScriptOnDisk, OthersMayReadButNotRewriteReplaceOrDelete) {
  const std::string temp = world_->Path("Temp");
  const std::string script = Script("A.DAT");
  // What another program would put in its place: an update of its own.
  const std::string planted = Script("EVIL.DAT");
  ASSERT_TRUE(WriteFileBytes(temp + "\\PLANTED.INI", planted));
  SetArchive(script, {{"A.DAT", "new"}, {"EVIL.DAT", "evil"}});

  struct Attempt {
    const char *name;
    std::function<bool(const std::string &path)> succeeds;
  };
  auto opens = [](const std::string &path, DWORD access, DWORD share, DWORD disposition) {
    HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    if (access & GENERIC_WRITE) WriteFile(h, "x", 1, &written, nullptr);
    CloseHandle(h);
    return true;
  };
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const Attempt changes[] = {
      {"open for writing",
       [&](const std::string &p) { return opens(p, GENERIC_WRITE, all, OPEN_EXISTING); }},
      {"open for reading and writing",
       [&](const std::string &p) {
         return opens(p, GENERIC_READ | GENERIC_WRITE, all, OPEN_ALWAYS);
       }},
      {"create over it",
       [&](const std::string &p) { return opens(p, GENERIC_WRITE, all, CREATE_ALWAYS); }},
      {"cut it to nothing",
       [&](const std::string &p) {
         return opens(p, GENERIC_WRITE, all, TRUNCATE_EXISTING);
       }},
      {"move another file over it",
       [&](const std::string &p) {
         return MoveFileExA((temp + "\\PLANTED.INI").c_str(), p.c_str(),
                            MOVEFILE_REPLACE_EXISTING) != 0;
       }},
      {"move it away",
       [&](const std::string &p) {
         return MoveFileExA(p.c_str(), (temp + "\\AWAY.INI").c_str(), 0) != 0;
       }},
      {"delete it", [](const std::string &p) { return DeleteFileA(p.c_str()) != 0; }},
  };

  std::string path;
  std::vector<std::string> succeeded;
  std::optional<std::string> read_back;
  bool shared_read = false;
  SimScriptDialog({SimPress(1),  // the confirmation page waits
                   SimDo([&] {
                     path = InstallSettings.ScriptPath;
                     for (const Attempt &a : changes)
                       if (a.succeeds(path)) succeeded.push_back(a.name);
                     read_back = ReadFileBytes(path);
                     shared_read =
                         opens(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
                   }),
                   SimPress(1), SimPress(1)});
  EXPECT_EQ(RunUpdater(), 1);
  EXPECT_EQ(succeeded, std::vector<std::string>{});
  EXPECT_EQ(read_back, script);
  EXPECT_TRUE(shared_read);
  // The run carried out the archive's script, not the planted one.
  EXPECT_EQ(ReadFileBytes(inst_ + "\\A.DAT"), "new");
  EXPECT_FALSE(Exists(inst_ + "\\EVIL.DAT"));
  // Gone at the end; the other program's files are its own business.
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(TempFiles(), std::vector<std::string>{"PLANTED.INI"});
}

// The second updater is a process of its own (a fork of this one, with the
// first's wizard open in its copy of the world's windows), as when the
// user starts the updater again.  It finds the first's wizard, raises it
// and stops; its own script has a name of its own and is gone when it has
// exited, and the first goes on reading its script to the end of its run.
TEST_F(ScriptOnDisk, TwoUpdatersStartedOneAfterTheOtherKeepSeparateScripts) {
  const std::string script = Script("A.DAT");
  SetArchive(script, {{"A.DAT", "new"}});

  struct Second {
    int exit_code = -1;
    std::string script_path;
    bool raised_first = false;
    size_t boxes = 0;
  } second;
  std::string first_path;
  std::optional<std::string> first_after_second;
  bool second_ran = false;
  SimScriptDialog({SimDo([&] {
                     first_path = InstallSettings.ScriptPath;
                     int pipe_fds[2];
                     ASSERT_EQ(pipe(pipe_fds), 0);
                     pid_t child = fork();
                     ASSERT_GE(child, 0);
                     if (child == 0) {
                       close(pipe_fds[0]);
                       SimMessageBoxLog().clear();
                       SimWindowLog().clear();
                       int code = RunUpdater();
                       bool raised = false;
                       for (const std::string &line : SimWindowLog())
                         raised = raised ||
                                  line == std::string("SetForegroundWindow ") + Caption;
                       std::string report = std::to_string(code) + "\n" +
                                            std::to_string(raised) + "\n" +
                                            std::to_string(SimMessageBoxLog().size()) +
                                            "\n" + InstallSettings.ScriptPath;
                       ssize_t ignored = write(pipe_fds[1], report.data(), report.size());
                       (void)ignored;
                       _exit(0);
                     }
                     close(pipe_fds[1]);
                     std::string report;
                     char chunk[512];
                     ssize_t n;
                     while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0)
                       report.append(chunk, n);
                     close(pipe_fds[0]);
                     int status = 0;
                     ASSERT_EQ(waitpid(child, &status, 0), child);
                     ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                     size_t a = report.find('\n'), b = report.find('\n', a + 1),
                            c = report.find('\n', b + 1);
                     ASSERT_NE(c, std::string::npos) << report;
                     second.exit_code = std::stoi(report.substr(0, a));
                     second.raised_first = report.substr(a + 1, b - a - 1) == "1";
                     second.boxes = std::stoul(report.substr(b + 1, c - b - 1));
                     second.script_path = report.substr(c + 1);
                     second_ran = true;
                     first_after_second = ReadFileBytes(first_path);
                   }),
                   SimPress(1), SimPress(1), SimPress(1)});
  EXPECT_EQ(RunUpdater(), 1);
  ASSERT_TRUE(second_ran);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_TRUE(second.raised_first);
  EXPECT_EQ(second.boxes, 0u);
  EXPECT_EQ(second.script_path.rfind(world_->Path("Temp") + "\\UPD", 0), 0u)
      << second.script_path;
  EXPECT_NE(second.script_path, first_path);
  EXPECT_EQ(first_after_second, script);
  // The first read its [UPDATE] section after the second had gone.
  EXPECT_EQ(ReadFileBytes(inst_ + "\\A.DAT"), "new");
  EXPECT_TRUE(TempFiles().empty());
}

// Between the script's write and the open that holds it, another program
// may change it; the held file is then compared with the archive's member
// to its last byte, a chunk at a time.  A script of three chunks works as
// it stands; a change in any chunk, in the last byte, or a byte added,
// stops the start-up before anything is read from it.
TEST_F(ScriptOnDisk, AScriptChangedBeforeItIsHeldIsRefused) {
  // Comments first, so that every changed byte leaves a script that reads
  // the same: only the comparison can tell.
  std::string script;
  while (script.size() < 9000) script += "; " + std::string(60, 'c') + "\r\n";
  script += Script("A.DAT");
  const long size = (long)script.size();
  struct Case {
    const char *name;
    long at;  // the byte changed; -1 none, size: one added
  } cases[] = {{"unchanged", -1},
               {"in the first chunk", 100},
               {"in the second chunk", 5000},
               {"in the last chunk", 8500},
               {"the last byte", size - 1},
               {"a byte added", size}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    SetArchive(script, {{"A.DAT", "new"}});
    ASSERT_TRUE(WriteFileBytes(inst_ + "\\A.DAT", "old"));
    bool changed = false;
    SimOnCreateFile([&](const char *path, DWORD access, DWORD disposition) {
      if (c.at < 0 || changed || access != GENERIC_READ || disposition != OPEN_EXISTING ||
          std::string(path) != InstallSettings.ScriptPath)
        return;
      std::fstream file(SimHostPath(path),
                        std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(c.at);
      file.put(c.at < size ? 'X' : '\n');
      changed = file.good();
    });
    SimScriptDialog({SimPress(1), SimPress(1), SimPress(1)});
    const int exit_code = RunUpdater();
    EXPECT_EQ(changed, c.at >= 0);
    if (c.at < 0) {
      EXPECT_EQ(exit_code, 1);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
      EXPECT_EQ(ReadFileBytes(inst_ + "\\A.DAT"), "new");
    } else {
      EXPECT_EQ(exit_code, 0);
      EXPECT_EQ(BoxTexts(),
                std::vector<std::string>{"UPDATE.INI not found at UPDATE.QPK"});
      EXPECT_EQ(SimDialogOpenCount(), 0);
      EXPECT_EQ(ReadFileBytes(inst_ + "\\A.DAT"), "old");
    }
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(SimLiveBlocks(), 0);
    EXPECT_EQ(SimOpenHandleCount(), 0);
  }
}

// A killed updater leaves its script behind; the next start deletes the
// scripts it finds in the temporary folder, but not one that a running
// updater holds open (shared for reading only), and nothing that is not
// exactly of the scripts' pattern.
TEST_F(ScriptOnDisk, StaleScriptsGoHeldOnesAndOtherNamesStay) {
  const std::string temp = world_->Path("Temp");
  SetArchive(Script("A.DAT"), {{"A.DAT", "new"}});
  const std::vector<std::string> stale = {"UPD0000ABCD-00.INI", "upd7f3e21c0-17.ini"};
  const std::string held = "UPD00C0FFEE-00.INI";
  const std::vector<std::string> others = {
      "UPD1234567-00.INI",   "UPD123456789-00.INI", "UPD1234567G-00.INI",
      "UPD12345678_00.INI",  "UPD12345678-0A.INI",  "UPD12345678-00.TXT",
      "UPD12345678-00.INIX", "XUPD12345678-00.INI", "UPDATE.INI",
  };
  for (const std::string &name : stale)
    ASSERT_TRUE(WriteFileBytes(temp + "\\" + name, "left by a killed run"));
  for (const std::string &name : others)
    ASSERT_TRUE(WriteFileBytes(temp + "\\" + name, "not ours"));
  ASSERT_TRUE(MakeDir(temp + "\\UPD12345678-01.INI"));
  ASSERT_TRUE(WriteFileBytes(temp + "\\" + held, "another updater's script"));
  SimLockFile((temp + "\\" + held).c_str(), FILE_SHARE_READ);

  SimScriptDialog({SimPress(1), SimPress(1), SimPress(1)});
  EXPECT_EQ(RunUpdater(), 1);
  EXPECT_EQ(ReadFileBytes(inst_ + "\\A.DAT"), "new");
  std::vector<std::string> expected = others;
  expected.push_back(held);
  expected.push_back("UPD12345678-01.INI");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TempFiles(), expected);
  SimUnlockFile((temp + "\\" + held).c_str());
  EXPECT_EQ(ReadFileBytes(temp + "\\" + held), "another updater's script");
}

}  // namespace
