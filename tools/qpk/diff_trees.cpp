/* qpk diff's walk: OLD and NEW folder by folder, side by side, each file
 * of NEW compared with OLD's of the same name by size and then by bytes
 * (times do not count: copies, FAT and time zones change them).
 *
 * Names are matched without regard to ASCII case, as the players' Windows
 * finds them.  Memory holds one folder's listing per level of the walk and
 * the files the update writes, never a file's contents beyond the blocks
 * of FileBlocks. */
#include "app/updater_texts.h"
#include "tools/qpk/diff.h"
#include "tools/qpk/diff_exclude.h"
#include "tools/qpk/diff_files.h"
#include "tools/qpk/file_time.h"
#include "tools/qpk/progress_line.h"
#include "tools/qpk/qpk.h"

#include <algorithm>
#include <map>

namespace {

// Walks OLD and NEW together: Run checks both roots, Folder recurses through NEW matching OLD's
// entries, File and Removed fill r_, and SortByPath puts the results in path order.
class TreeWalk {
 public:
  TreeWalk(const DiffOptions &o, DiffResult *r)
      : o_(o), r_(r), exclude_(Excludes(o)), line_(true) {}

  bool Run() {
    // Both roots must exist and be folders; if either is not, nothing is counted, which the text
    // report shows as "nothing compared".
    for (const std::string *root : {&o_.old_root, &o_.new_root}) {
      DWORD attributes = GetFileAttributesA(ToolPath(*root).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        QpkSystemError(*root, "cannot read the folder");
        return false;
      }
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        QpkError(*root, "is no folder (OLD and NEW are installations of the game)");
        return false;
      }
    }
    // The top call has an empty prefix and no missing folder, since OLD's root is known to exist.
    bool ok = Folder("", &o_.old_root, o_.new_root, "");
    // The progress line is cleared whether or not the walk succeeded, so later output starts on a
    // clean line.
    line_.Clear();
    if (!ok) return false;
    // Sorting comes before the removed findings, so those warnings follow path order.
    SortByPath();
    for (const std::string &path : r_->removed)
      r_->Add("removed", CheckSeverity::Warning, path, "",
              "in OLD, not in NEW: the updater deletes no file, so it stays on players' "
              "machines; where the game must not find it, keep a file of that name in "
              "NEW, which the update then writes over");
    return true;
  }

 private:
  // The patterns are turned into code page 932 so they compare with the walk's paths, which are in
  // that form.
  static std::vector<std::string> Excludes(const DiffOptions &o) {
    std::vector<std::string> patterns;
    for (const std::string &p : o.excludes) patterns.push_back(FromTerminal(p));
    return patterns;
  }

  // Folded names decide first and exact names break ties, so "A.TXT" and "a.txt" always sort the
  // same way.
  static bool Before(const HostEntry &a, const HostEntry &b) {
    std::string fa = FoldedName(a.name), fb = FoldedName(b.name);
    return fa != fb ? fa < fb : a.name < b.name;
  }

  bool List(const std::string &host_folder, std::vector<HostEntry> *entries) {
    if (!ListFolder(host_folder, entries)) {
      QpkSystemError(host_folder, "cannot read the folder");
      return false;
    }
    std::sort(entries->begin(), entries->end(), Before);
    return true;
  }

  /* One folder of NEW (new_folder) beside OLD's of the same path (none when
   * OLD lacks it).  prefix: the folder's path with its separator, "" at the
   * top; missing: the outermost folder OLD lacks that holds this one. */
  bool Folder(const std::string &prefix, const std::string *old_folder,
              const std::string &new_folder, const std::string &missing) {
    std::vector<HostEntry> news, olds;
    if (!List(new_folder, &news) || (old_folder && !List(*old_folder, &olds)))
      return false;
    // emplace keeps the first entry per folded name, so when OLD has two names that differ only in
    // case, the second stays unmatched and is reported as removed.
    std::map<std::string, size_t> old_index;
    for (size_t i = 0; i < olds.size(); i++)
      old_index.emplace(FoldedName(olds[i].name), i);
    // OLD entries left unmatched after the loop are the ones NEW lacks.
    std::vector<bool> matched(olds.size());

    for (const HostEntry &e : news) {
      std::string path = prefix + e.name;
      const HostEntry *old = nullptr;
      // Matching comes before the exclusion and name checks, so an excluded or unnamable NEW entry
      // still keeps its OLD counterpart from counting as removed.
      auto it = old_index.find(FoldedName(e.name));
      if (it != old_index.end()) {
        old = &olds[it->second];
        matched[it->second] = true;
      }
      if (exclude_.Matches(path)) {
        r_->excluded++;
        continue;
      }
      if (!e.exact_name) {
        r_->Add("name-not-sjis", CheckSeverity::Error, path, "",
                std::string(e.folder ? "a folder" : "a file") +
                    " whose name has no Shift-JIS form (shown with a stand-in): the "
                    "updater's script and archive name files in Shift-JIS only, so it "
                    "can be neither compared nor shipped; rename it, or leave it out "
                    "with --exclude");
        continue;
      }
      if (!(e.folder ? NewFolder(path, e, old, missing) : File(path, e, old, missing)))
        return false;
    }
    // Each unmatched OLD entry goes to Removed, which counts it excluded or records it, file by
    // file for folders.
    for (size_t i = 0; i < olds.size(); i++) {
      if (matched[i]) continue;
      if (!Removed(prefix + olds[i].name, olds[i])) return false;
    }
    return true;
  }

  bool NewFolder(const std::string &path, const HostEntry &e, const HostEntry *old,
                 const std::string &missing) {
    // OLD counts as having the folder only when its entry of that name is a folder; a file of that
    // name counts as missing.
    bool old_has_it = old && old->folder;
    // The first folder OLD lacks is passed down unchanged: when OLD lacks "data", both "data" and
    // "data\\sub" get "data".
    std::string outermost = missing.empty() && !old_has_it ? path : missing;
    // Only the outermost missing folder is recorded, with true when OLD holds a file by that name.
    if (outermost == path) r_->folders_old_lacks[path] = old && !old->folder;
    // OLD's file of the folder's name is recorded as removed, since NEW replaces it.
    if (old && !old->folder && !Removed(path, *old)) return false;
    // These counts, taken before the recursion, tell whether anything under the folder was written
    // or excluded.
    size_t files = r_->files.size(), excluded = r_->excluded;
    if (!Folder(path + "\\", old_has_it ? &old->host : nullptr, e.host, outermost))
      return false;
    // Under a folder OLD lacks, every file is new, so no growth in files or exclusions means the
    // folder holds nothing to ship.
    if (!old_has_it && r_->files.size() == files && r_->excluded == excluded)
      r_->Add("folder-not-created", CheckSeverity::Warning, path, "",
              "an empty folder that OLD lacks: the updater creates no folder, so "
              "players will not have it");
    return true;
  }

  bool File(const std::string &path, const HostEntry &e, const HostEntry *old,
            const std::string &missing) {
    // MB here means 1,000,000 bytes read so far; the file count is Seen().
    line_.Show(o_.new_root, "comparing, " + std::to_string(r_->compared_bytes / 1000000) +
                                " MB read, " + std::to_string(Seen()) + " files");
    DiffFile f;
    f.path = path;
    f.host = e.host;
    f.size = e.size;
    FILETIME new_time{}, old_time{};
    std::string platform_new = ToolPath(e.host), failed;
    DWORD error = 0;
    // Sizes are compared first: only equal sizes lead to a byte comparison, and a different size
    // marks the file changed after reading only its time.
    if (old && !old->folder) {
      std::string platform_old = ToolPath(old->host);
      if (old->size == e.size) {
        FileBlocks::Outcome outcome =
            blocks_.Compare(platform_old, platform_new, &r_->compared_bytes, &old_time,
                            &new_time, &failed, &error);
        // The error names whichever of the two files failed, by its host name.
        if (outcome == FileBlocks::Outcome::Failed)
          return Fail(failed == platform_old ? old->host : e.host, error);
        // An identical file only raises the unchanged count and adds no entry.
        if (outcome == FileBlocks::Outcome::Same) {
          r_->unchanged++;
          return true;
        }
      } else if (!ReadLastWriteTime(platform_new, &new_time, &error)) {
        return Fail(e.host, error);
      }
    } else {
      if (!ReadLastWriteTime(platform_new, &new_time, &error)) return Fail(e.host, error);
      f.added = true;
      // Reaching here with an OLD entry means OLD has a folder by this name: its files are
      // recorded as removed and the file is kept, but with an error.
      if (old) {
        if (!Removed(path, *old)) return false;
        r_->Add("file-over-folder", CheckSeverity::Error, path, "",
                "OLD has a folder of this name: the updater cannot write a file over a "
                "folder, so the update would stop with " +
                    QuotedUpdaterText(MsgWriteFailed) +
                    "; keep the file under another name, or ship this version with "
                    "the game's installer");
      }
    }
    // "" when OLD has every folder on the path, or else the outermost one it lacks.
    f.folder_old_lacks = missing;
    // The entry's time is NEW's last write time; it plays no part in the comparison.
    f.time = FileTimeTicks(new_time);
    r_->files.push_back(f);
    return true;
  }

  /* What OLD has and NEW does not: a file, or a folder's files. */
  bool Removed(const std::string &path, const HostEntry &old) {
    // Excluded OLD paths are counted, not reported, just as excluded NEW paths are.
    if (exclude_.Matches(path)) {
      r_->excluded++;
      return true;
    }
    // Files, and folders without a Shift-JIS name, are recorded as one path, and a folder gets a
    // trailing backslash.
    if (!old.folder || !old.exact_name) {
      /* A folder whose name has no Shift-JIS form cannot be listed by that
       * name: it is named as a whole. */
      r_->removed.push_back(old.folder ? path + "\\" : path);
      return true;
    }
    // A folder's contents are recorded one by one, so an empty OLD folder adds nothing to removed.
    std::vector<HostEntry> entries;
    if (!List(old.host, &entries)) return false;
    for (const HostEntry &e : entries)
      if (!Removed(path + "\\" + e.name, e)) return false;
    return true;
  }

  // Clearing the progress line first keeps the error from mixing with it.
  bool Fail(const std::string &host, DWORD error) {
    line_.Clear();
    QpkError(host, "cannot read the file: " + SystemReason(error));
    return false;
  }

  // Seen counts the files to write and the unchanged ones, but not excluded or removed paths.
  uint64_t Seen() const { return r_->files.size() + r_->unchanged; }

  // stable_sort on folded paths with an exact-path tie-break gives the same case-insensitive order
  // that Before gives one folder's entries.
  void SortByPath() {
    auto key = [](const std::string &path) { return FoldedName(path); };
    std::stable_sort(r_->files.begin(), r_->files.end(),
                     [&](const DiffFile &a, const DiffFile &b) {
                       std::string ka = key(a.path), kb = key(b.path);
                       return ka != kb ? ka < kb : a.path < b.path;
                     });
    std::stable_sort(r_->removed.begin(), r_->removed.end(),
                     [&](const std::string &a, const std::string &b) {
                       std::string ka = key(a), kb = key(b);
                       return ka != kb ? ka < kb : a < b;
                     });
  }

  // o_ is a reference, so the options must outlive the walk, as they do inside CompareTrees.
  const DiffOptions &o_;
  DiffResult *r_;
  ExcludePatterns exclude_;
  ProgressLine line_;
  FileBlocks blocks_;
};

}  // namespace

// A temporary walk fills the caller's result; false means an error was already printed.
bool CompareTrees(const DiffOptions &options, DiffResult *result) {
  return TreeWalk(options, result).Run();
}
