// Damaged and hostile archives, each given to the updater as its resource
// and to qpk as a file.  The updater refuses an archive it cannot trust
// with "RESOURCE READ ERROR" and a member it cannot trust with the write
// failure; qpk says "damaged archive: REASON" (or names the member) with
// status 1 and writes no file for what it refused.  A case that is no
// damage (a name filling its field, flag bits that mean nothing) works
// through both.
#include "tests/app/updater_world.h"
#include "tests/archive/raw_archive.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The bytes every A.DAT member built here carries; a working run must leave exactly these in
// A.DAT, and a refused run must leave the "old" written beforehand.
const std::string NewData = "new data";

// Builds a whole UPDATE.INI: the shared setup section, then an [UPDATE] section whose only entry,
// UpdateFile00, names the given member; lines end in CRLF as the updater's scripts do.
std::string Script(const std::string &member) {
  return ScriptSetup() + "[UPDATE]\r\nUpdateFile00=" + member + "\r\n";
}

// The script and one member A.DAT, as the updater's archives are laid out
// (compressed index at the end).
std::vector<raw::Member> Members(raw::Member a = raw::Compressed("A.DAT", NewData,
                                                                 MemberTicks)) {
  // The script names the member by its name up to the first NUL, or by the whole name when it has
  // none. The script record comes first and A.DAT second, which is why the cases below find
  // A.DAT's record 32 bytes into the records.
  return {
      raw::Plain("UPDATE.INI", Script(a.name.substr(0, a.name.find('\0'))), MemberTicks),
      std::move(a)};
}

// Every image here is built with the second argument true, the compressed index at the end, so the
// header's index offset points past the member data.
std::vector<uint8_t> Image(const std::vector<raw::Member> &members) {
  return raw::Archive(members, true);
}

// Reads a little-endian 32-bit value at offset at, which needs at + 3 inside v. The top byte is
// cast before shifting by 24 so a byte of 0x80 or more cannot land in an int's sign bit. For
// example, bytes 10 00 00 00 read as 16.
uint32_t Get32(const std::vector<uint8_t> &v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | (uint32_t)v[at + 3] << 24;
}

// The image comes in by value, so each case damages its own copy. The cases use header offset 4
// for the flags, 8 for the index offset and 12 for the entry count.
std::vector<uint8_t> WithHeaderField(std::vector<uint8_t> image, size_t at,
                                     uint32_t value) {
  raw::Put32(&image, at, value);
  return image;
}

// The same members with the index stream replaced.
std::vector<uint8_t> WithIndexStream(const std::vector<raw::Member> &members,
                                     const std::vector<uint8_t> &stream) {
  // Starts from an intact image of the same members so the header, the member data and the index
  // offset stay as built.
  std::vector<uint8_t> image = Image(members);
  // Cuts the image at the index offset read from the header; the new stream then starts where the
  // header says the index starts, and the entry count is left as it was.
  image.resize(Get32(image, 8));
  image.insert(image.end(), stream.begin(), stream.end());
  return image;
}

raw::Member WithStream(const std::string &name, uint32_t size,
                       std::vector<uint8_t> stream) {
  // Starts from an intact compressed A.DAT so every record field except the declared size and the
  // stored bytes is one a working member has.
  raw::Member m = raw::Compressed(name, NewData, MemberTicks);
  m.size = size;
  m.stored = std::move(stream);
  return m;
}

// A long match at distance 1 as the stream's first code: before the start.
std::vector<uint8_t> DistanceBeforeStart() {
  // Nothing has been written when the match comes, so any distance reaches before the output. The
  // end code is still added, so the distance is the only fault.
  return codec_test::StreamBuilder().Long(1, 3).End().Finish();
}

// Literals only, the end-of-stream code left out.
std::vector<uint8_t> NoEndCode(const std::string &bytes) {
  // Finish is called without End, so the stream stops after its last literal. In the member case
  // below, the declared size equals the literal count, so only the missing end code can make the
  // decoder refuse.
  codec_test::StreamBuilder w;
  for (char c : bytes) w.Literal((uint8_t)c);
  return w.Finish();
}

// qpk on a file holding image (extract into a folder, or check): its
// status, its error lines, and the files extract wrote.
struct QpkResult {
  // Stays -1 when qpk could not be started or did not exit normally, for example when a signal
  // ended it.
  int status = -1;
  std::string errors;
  // Names directly inside the out folder, sorted; empty when qpk made no folder.
  std::vector<std::string> written;
};

// A folder made by mkdtemp for one fixture, with everything in it removed on destruction. Each qpk
// run of the fixture reuses it.
class Scratch {
 public:
  Scratch() {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/hostile-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Writes the image to case.qpk, runs QPK_COMMAND with the verb and the archive (and, for extract,
// the out folder), waits for it, then gathers its status, its stderr text and the names it wrote.
QpkResult Qpk(const Scratch &scratch, const std::string &verb,
              const std::vector<uint8_t> &image) {
  namespace fs = std::filesystem;
  const std::string archive = scratch.path() + "/case.qpk", out = scratch.path() + "/out",
                    err = scratch.path() + "/err.txt";
  std::error_code ignored;
  // The out folder is removed first so written lists only what this run made.
  fs::remove_all(out, ignored);
  // The temporary stream is closed at the end of this statement, so case.qpk is complete before
  // qpk starts; the file is truncated on each run.
  std::ofstream(archive, std::ios::binary)
      .write((const char *)image.data(), image.size());

  QpkResult r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output is thrown away; only stderr is compared.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // O_TRUNC leaves err.txt holding this run's stderr alone.
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> args = {QPK_COMMAND, verb, archive};
  if (verb == "extract") args.push_back(out);
  std::vector<char *> argv;
  // The argv pointers point into args, which lives until after posix_spawn returns.
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, QPK_COMMAND, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
    // Exit code on a normal exit; -1 when a signal ended the child.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::stringstream text;
  text << std::ifstream(err).rdbuf();
  r.errors = text.str();
  // With the error_code overload, a missing out folder gives no entries instead of throwing.
  for (const fs::directory_entry &entry : fs::directory_iterator(out, ignored))
    r.written.push_back(entry.path().filename().string());
  // Sorted so comparisons do not depend on directory order.
  std::sort(r.written.begin(), r.written.end());
  return r;
}

QpkResult QpkExtract(const Scratch &scratch, const std::vector<uint8_t> &image) {
  return Qpk(scratch, "extract", image);
}

class HostileArchive : public UpdaterWorld {
 protected:
  // The updater with image as its resource, through the whole wizard.
  int RunWith(const std::vector<uint8_t> &image) {
    // After Renew, each run gets the same world: free space on C:, A.DAT holding "old" so any
    // write shows, the image as resource 102 of type UPDATE, and three presses of button 1 through
    // the wizard. Returns the updater's exit code.
    Renew();
    SimSetDriveFreeSpace('C', 1ull << 30, 1ull << 31, 1ull << 30);
    EXPECT_TRUE(WriteFileBytes(inst_ + "\\A.DAT", "old"));
    SimAddResource(102, "UPDATE", image.data(), (DWORD)image.size());
    SimScriptDialog({SimPress(1), SimPress(1), SimPress(1)});
    return RunUpdater();
  }
  // Whether the run worked or was refused, no temporary file, live block or open handle may
  // remain.
  void CheckLeftNothing() {
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(SimLiveBlocks(), 0);
    EXPECT_EQ(SimOpenHandleCount(), 0);
  }
  Scratch scratch_;
};

TEST_F(HostileArchive, EveryTruncationIsRefusedByBoth) {
  const std::vector<uint8_t> whole = Image(Members());
  // The intact archive must work first; otherwise a refused truncation would prove nothing.
  ASSERT_EQ(RunWith(whole), 1);  // the uncut archive works
  ASSERT_EQ(ReadFileBytes(inst_ + "\\A.DAT"), NewData);
  // qpk's line for any refusal of the whole archive starts with this, whatever reason follows.
  const std::string prefix = "qpk: " + scratch_.path() + "/case.qpk: damaged archive: ";
  printf("hostile archives: %zu truncations, each through the updater and qpk\n",
         whole.size());
  // Every prefix length from 0 up to one byte short of the whole image.
  for (size_t n = 0; n < whole.size(); n++) {
    SCOPED_TRACE("cut to " + std::to_string(n) + " of " + std::to_string(whole.size()));
    // The first n bytes; n of 0 gives an empty resource.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + (long)n);
    // A refused run exits with 0; a working run exits with 1.
    EXPECT_EQ(RunWith(cut), 0);
    // A resource of no bytes is no resource at all.
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{n == 0 ? "UPDATE.QPK not found" : Unreadable});
    // A refused run wrote nothing to A.DAT.
    EXPECT_EQ(ReadFileBytes(inst_ + "\\A.DAT"), "old");
    CheckLeftNothing();
    const QpkResult q = QpkExtract(scratch_, cut);
    EXPECT_EQ(q.status, 1);
    // rfind with position 0 matches only at the start, so this checks that the text begins with
    // the prefix.
    EXPECT_EQ(q.errors.rfind(prefix, 0), 0u) << q.errors;
    // Exactly one newline: a single error line.
    EXPECT_EQ(std::count(q.errors.begin(), q.errors.end(), '\n'), 1) << q.errors;
    // A refused archive yields no file at all, not even UPDATE.INI.
    EXPECT_TRUE(q.written.empty());
  }
}

TEST_F(HostileArchive, DamagedFieldsAndStreams) {
  const std::vector<uint8_t> good = Image(Members());
  // Offsets of the intact image that the header and record cases are measured from.
  const uint32_t size = (uint32_t)good.size(), index_offset = Get32(good, 8);
  // Builds a compressed A.DAT and applies one change to it, so each case differs from a working
  // member in one field.
  auto member = [](auto change) {
    raw::Member m = raw::Compressed("A.DAT", NewData, MemberTicks);
    change(m);
    return m;
  };
  // The same for a stored (plain) A.DAT.
  auto plain = [](auto change) {
    raw::Member m = raw::Plain("A.DAT", NewData, MemberTicks);
    change(m);
    return m;
  };
  // Records for two members behind a count of two: one too few or too many.
  std::vector<raw::Member> three = Members();
  three.push_back(raw::Plain("B.DAT", "b", MemberTicks));
  const std::vector<uint8_t> one_record =
      raw::LiteralStream(raw::Records({Members()[0]}));
  const std::vector<uint8_t> three_records = raw::LiteralStream(raw::Records(three));

  struct Case {
    std::string name;
    std::vector<uint8_t> image;
    std::string refusal;              // "" : both work; "archive: R" or "A.DAT: R"
    std::string installed = NewData;  // A.DAT after a working run
    bool updater_only = false;        // qpk's outcome hangs on the host's free space
  };
  const Case cases[] = {
      // Header fields.
      {"flags 0: the compressed index read as records", WithHeaderField(good, 4, 0),
       "archive: member data outside the archive"},
      {"flags all ones: only bit 0 counts", WithHeaderField(good, 4, 0xFFFFFFFFu), ""},
      {"index offset 0", WithHeaderField(good, 8, 0), "archive: index offset outside the archive"},
      {"index offset at the image's end", WithHeaderField(good, 8, size),
       "archive: damaged index stream"},
      {"index offset past the image", WithHeaderField(good, 8, size + 1),
       "archive: index offset outside the archive"},
      {"index offset all ones", WithHeaderField(good, 8, 0xFFFFFFFFu),
       "archive: index offset outside the archive"},
      {"index offset inside the members", WithHeaderField(good, 8, index_offset - 16),
       "archive: damaged index stream"},
      {"entry count 0", WithHeaderField(good, 12, 0), "archive: damaged index stream"},
      {"entry count one more: the index decodes short", WithHeaderField(good, 12, 3),
       "archive: damaged index stream"},
      {"entry count all ones", WithHeaderField(good, 12, 0xFFFFFFFFu),
       "archive: entry count too large"},
      {"entry count past what 32 bits hold", WithHeaderField(good, 12, 0x08000000u),
       "archive: entry count too large"},
      {"index stream decodes short", WithIndexStream(Members(), one_record),
       "archive: damaged index stream"},
      {"index stream decodes long", WithIndexStream(Members(), three_records),
       "archive: damaged index stream"},
      {"index stream reaches before its start", WithIndexStream(Members(), DistanceBeforeStart()),
       "archive: damaged index stream"},
      {"index stream without end code",
       WithIndexStream(Members(), NoEndCode(std::string((const char *)raw::Records(Members()).data(), 64))),
       "archive: damaged index stream"},
      // Entry fields.
      {"stored size 0", Image(Members(member([](raw::Member &m) { m.stored.clear(); }))),
       "A.DAT: damaged member stream"},
      {"first member's stored bytes run into the index",
       [&] {
         // Offset 28 of the first record, the script's, is its stored size. Setting it to
         // index_offset minus ARCHIVE_HEADER_SIZE plus 1 makes bytes that start right after the
         // header end one byte inside the index.
         std::vector<uint8_t> records = raw::Records(Members());
         raw::Put32(&records, 28, index_offset - ARCHIVE_HEADER_SIZE + 1);
         return WithIndexStream(Members(), raw::LiteralStream(records));
       }(),
       "archive: member data outside the archive"},
      {"stored size all ones",
       [&] {
         std::vector<uint8_t> records = raw::Records(Members());
         // The second record, A.DAT's, starts 32 bytes in, so its stored size is at 32 + 28.
         raw::Put32(&records, 32 + 28, 0xFFFFFFFFu);
         return WithIndexStream(Members(), raw::LiteralStream(records));
       }(),
       "archive: member data outside the archive"},
      {"stored size past the image",
       [&] {
         std::vector<uint8_t> records = raw::Records(Members());
         // A stored size equal to the whole image ends past the image wherever the member starts.
         raw::Put32(&records, 32 + 28, size);
         return WithIndexStream(Members(), raw::LiteralStream(records));
       }(),
       "archive: member data outside the archive"},
      {"plain size 0: an empty file", Image(Members(plain([](raw::Member &m) { m.size = 0; }))), "",
       ""},
      {"plain size larger than stored", Image(Members(plain([](raw::Member &m) { m.size++; }))),
       "A.DAT: plain member larger than its stored bytes"},
      {"plain size all ones",
       Image(Members(plain([](raw::Member &m) { m.size = 0xFFFFFFFFu; }))),
       "A.DAT: space", NewData, true},
      {"compressed size 0", Image(Members(member([](raw::Member &m) { m.size = 0; }))),
       "A.DAT: damaged member stream"},
      {"compressed size one short: output past it",
       Image(Members(member([](raw::Member &m) { m.size--; }))), "A.DAT: damaged member stream"},
      {"compressed size one more: decodes short",
       Image(Members(member([](raw::Member &m) { m.size++; }))), "A.DAT: damaged member stream"},
      {"plain bytes flagged compressed (flags all ones)",
       Image(Members(plain([](raw::Member &m) { m.flags = 0xFF; }))),
       "A.DAT: damaged member stream"},
      {"flags 0: plain", Image(Members(plain([](raw::Member &m) { m.flags = 0; }))), ""},
      {"time all ones",
       Image(Members(member([](raw::Member &m) { m.time = 0xFFFFFFFFFFFFFFFFull; }))), ""},
      {"name fills the 15-byte field without a NUL",
       Image(Members(member([](raw::Member &m) { m.name = "ABCDEFGHIJ.DATA"; }))), "", ""},
      // Member streams.
      {"member stream reaches before its start",
       Image(Members(WithStream("A.DAT", 3, DistanceBeforeStart()))),
       "A.DAT: damaged member stream"},
      {"member stream writes past its size",
       Image(Members(WithStream("A.DAT", 4, raw::LiteralStream(Bytes(NewData))))),
       "A.DAT: damaged member stream"},
      {"member stream without end code",
       Image(Members(WithStream("A.DAT", (uint32_t)NewData.size(), NoEndCode(NewData)))),
       "A.DAT: damaged member stream"},
  };
  // qpk names the archive by this path in every line it writes.
  const std::string archive_path = scratch_.path() + "/case.qpk";
  printf("hostile archives: %zu damaged fields and streams\n", std::size(cases));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A reason starting "archive: " refuses the whole archive; any other non-empty reason refuses
    // A.DAT alone, "A.DAT: space" included.
    const bool archive_refused = c.refusal.rfind("archive: ", 0) == 0;
    const bool member_refused = !c.refusal.empty() && !archive_refused;
    const int exit_code = RunWith(c.image);
    if (archive_refused) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{Unreadable});
    } else if (c.refusal == "A.DAT: space") {
      EXPECT_EQ(BoxTexts(),
                (std::vector<std::string>{"ディスク容量が足りません。C: ドライブに "
                                          "-1073741825 バイトの空き容量が必要です",
                                          WriteFailed, Aborted}));
    } else if (member_refused) {
      EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WriteFailed, Aborted}));
    } else {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    }
    // 1 only for a case with no refusal.
    EXPECT_EQ(exit_code, c.refusal.empty() ? 1 : 0);
    // That case installs under the 15-byte name, so its file is checked instead of A.DAT.
    if (c.name.find("15-byte") != std::string::npos)
      EXPECT_EQ(ReadFileBytes(inst_ + "\\ABCDEFGHIJ.DATA"), NewData);
    else
      EXPECT_EQ(ReadFileBytes(inst_ + "\\A.DAT"),
                c.refusal.empty() ? c.installed : "old");
    CheckLeftNothing();

    if (c.updater_only) continue;
    const QpkResult q = QpkExtract(scratch_, c.image);
    if (archive_refused) {
      EXPECT_EQ(q.status, 1);
      EXPECT_EQ(q.errors, "qpk: " + archive_path +
                              ": damaged archive: " + c.refusal.substr(9) + "\n");
      EXPECT_TRUE(q.written.empty());
    } else if (member_refused) {
      EXPECT_EQ(q.status, 1);
      // A member refusal is written as "A.DAT: REASON", without "damaged archive".
      EXPECT_EQ(q.errors, "qpk: " + archive_path + ": " + c.refusal + "\n");
      // UPDATE.INI comes before A.DAT in the archive and is still extracted; only the refused
      // member is missing.
      EXPECT_EQ(q.written, std::vector<std::string>{"UPDATE.INI"});
    } else {
      EXPECT_EQ(q.status, 0) << q.errors;
      EXPECT_EQ(q.errors, "");
      EXPECT_EQ(q.written.size(), 2u);
    }
  }
}

// A script stored plain whose size claims one byte more than it stores:
// the byte would come from what follows it in the image.  The updater
// refuses to take the script out, and qpk check refuses to read it.
TEST_F(HostileArchive, APlainScriptClaimingMoreThanItStoresIsRefused) {
  std::vector<raw::Member> members = Members();
  // members[0] is the plain UPDATE.INI; it now claims one byte past its stored bytes.
  members[0].size++;
  const std::vector<uint8_t> image = Image(members);
  EXPECT_EQ(RunWith(image), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"UPDATE.INI not found at UPDATE.QPK"});
  EXPECT_EQ(ReadFileBytes(inst_ + "\\A.DAT"), "old");
  CheckLeftNothing();
  // check makes no out folder, so only status and errors are compared.
  const QpkResult q = Qpk(scratch_, "check", image);
  EXPECT_EQ(q.status, 1);
  EXPECT_EQ(q.errors, "qpk: " + scratch_.path() +
                          "/case.qpk: the archive holds no readable UPDATE.INI\n");
}

}  // namespace
