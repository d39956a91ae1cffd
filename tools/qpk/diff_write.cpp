/* qpk diff's output: each part's folder written whole or not at all.
 *
 * A part is written into a temporary folder beside its own (NAME.PID.qpk~),
 * the files copied in blocks with NEW's last-write times (the u rule
 * compares the members' times, and qpk build gives each member its file's
 * time), UPDATE.INI last with the newest of those times, so that the same
 * trees give the same folders.  Only when every part is complete are they
 * moved into place; a failure removes everything written. */
#include "tools/qpk/diff.h"
#include "tools/qpk/diff_files.h"
#include "tools/qpk/file_time.h"
#include "tools/qpk/progress_line.h"
#include "tools/qpk/qpk.h"

#include <set>

namespace {

/* What the write has made so far, for taking it away again. */
class Staging {
 public:
  ~Staging() { Remove(); }
  bool MakeFolder(const std::string &path) {
    if (!CreateDirectoryA(path.c_str(), 0)) return false;
    folders_.push_back(path);
    return true;
  }
  void AddFile(const std::string &path) { files_.push_back(path); }
  /* Everything made stays: it has been moved into place. */
  void Keep() {
    files_.clear();
    folders_.clear();
  }

 private:
  void Remove() {
    for (auto f = files_.rbegin(); f != files_.rend(); ++f) DeleteFileA(f->c_str());
    for (auto d = folders_.rbegin(); d != folders_.rend(); ++d)
      RemoveDirectoryA(d->c_str());
  }
  std::vector<std::string> files_, folders_;
};

/* The folders of a path (backslashes, code page 932), outermost first:
 * "A\B\C.DAT" gives "A" and "A\B". */
std::vector<std::string> FoldersOf(const std::string &path) {
  std::vector<std::string> folders;
  for (size_t i = 0; i < path.size(); i++) {
    if (IsDBCSLeadByte((BYTE)path[i])) {
      i++;
      continue;
    }
    if (path[i] == '\\') folders.push_back(path.substr(0, i));
  }
  return folders;
}

class UpdateWriter {
 public:
  explicit UpdateWriter(DiffResult *r) : r_(r), line_(true) {
    for (const DiffFile &f : r->files) total_ += f.size;
  }

  bool Run() {
    std::vector<std::string> temps;
    for (const DiffPart &part : r_->parts) {
      std::string temp = ToolPath(part.folder) + "." +
                         std::to_string((unsigned long)GetCurrentProcessId()) + ".qpk~";
      if (!staging_.MakeFolder(temp)) return Fail(part.folder, GetLastError());
      temps.push_back(temp);
      if (!WritePart(part, temp)) return false;
    }
    line_.Clear();
    for (size_t i = 0; i < r_->parts.size(); i++) {
      std::string folder = ToolPath(r_->parts[i].folder);
      /* An empty folder of that name may be there (RefuseUsedOutputs let
       * nothing else through). */
      RemoveDirectoryA(folder.c_str());
      if (!MoveFileExA(temps[i].c_str(), folder.c_str(), 0)) {
        DWORD error = GetLastError();
        for (size_t k = 0; k < i; k++)
          MoveFileExA(ToolPath(r_->parts[k].folder).c_str(), temps[k].c_str(), 0);
        return Fail(r_->parts[i].folder, error);
      }
    }
    staging_.Keep();
    r_->written = true;
    return true;
  }

 private:
  bool WritePart(const DiffPart &part, const std::string &temp) {
    std::set<std::string> made;
    for (size_t i : part.files) {
      const DiffFile &f = r_->files[i];
      for (const std::string &folder : FoldersOf(f.path)) {
        std::string path = temp + "\\" + folder;
        if (made.insert(FoldedName(folder)).second && !staging_.MakeFolder(path))
          return Fail(part.folder, GetLastError());
      }
      std::string to = temp + "\\" + f.path, failed;
      staging_.AddFile(to);
      uint64_t copied = 0;
      DWORD error = 0;
      if (!CopyStamped(ToolPath(f.host), to, FileTimeFromTicks(f.time), &copied, &failed,
                       &error)) {
        line_.Clear();
        QpkError(failed == to ? part.folder : f.host,
                 (failed == to ? "cannot write " + ForTerminal(f.path)
                               : std::string("cannot read the file")) +
                     ": " + SystemReason(error));
        return false;
      }
      if (copied != f.size) {
        line_.Clear();
        QpkError(f.host, "changed while qpk diff read it: nothing written");
        return false;
      }
      done_ += copied;
      line_.Show(part.folder, PercentText("writing", done_, total_));
    }
    std::string script = temp + "\\" + ScriptMemberName;
    FILETIME time = FileTimeFromTicks(part.script_time);
    staging_.AddFile(script);
    if (!WriteWholeFile(script.c_str(), part.script.data(), (DWORD)part.script.size(),
                        &time))
      return Fail(part.folder, GetLastError());
    return true;
  }

  bool Fail(const std::string &folder, DWORD error) {
    line_.Clear();
    QpkError(folder, "cannot write the update folder: " + SystemReason(error));
    return false;
  }

  DiffResult *r_;
  ProgressLine line_;
  Staging staging_;
  uint64_t total_ = 0, done_ = 0;
};

}  // namespace

void RefuseUsedOutputs(const DiffOptions &o, size_t count, DiffResult *r) {
  for (size_t i = 0; i < count; i++) {
    std::string folder = PartFolder(o, i);
    DWORD attributes = GetFileAttributesA(ToolPath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    std::vector<HostEntry> entries;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
      r->Add(
          "output-exists", CheckSeverity::Error, FromTerminal(folder), "",
          "a file of that name exists: qpk diff writes a new folder; remove the file or "
          "name another folder");
    else if (!ListFolder(folder, &entries) || !entries.empty())
      r->Add("output-exists", CheckSeverity::Error, FromTerminal(folder), "",
             "the folder exists and is not empty: qpk diff writes only into a new or "
             "empty folder, so that nothing in it is lost; remove it or name another");
  }
}

bool WriteUpdate(DiffResult *result) { return UpdateWriter(result).Run(); }
