/* The installation as the predicted run has left it so far: the files on
 * disk, read and never changed, with the run's changes laid over them.
 * Its FileView (View()) answers the updater's decisions as the file system
 * would at that moment of the run; the acts of the run (writes, touches,
 * the shell's copies) change only the layer.  The game's CD-ROM is one
 * drive holding one of the disks the player has, or none. */
#ifndef TOOLS_QPK_TRY_FILES_H
#define TOOLS_QPK_TRY_FILES_H

#include "archive/container.h"
#include "fsutil/file_view.h"
#include "tools/qpk/try.h"

#include <map>
#include <string>
#include <vector>

class TryFiles {
 public:
  explicit TryFiles(const TryInstallation &installation);
  TryFiles(const TryFiles &) = delete;
  TryFiles &operator=(const TryFiles &) = delete;

  const FileView *View() const { return &view_; }

  /* The facts, as the view gives them. */
  DWORD Attributes(const std::string &path);
  bool LastWriteTime(const std::string &path, FILETIME *time);
  bool FreeSpace(const std::string &root, ULONGLONG *available);
  UINT DriveType(const std::string &root);

  /* What the run asks besides: whether a file can be opened for reading
   * (a save file that exists), and its size. */
  bool Readable(const std::string &path);
  bool FileSize(const std::string &path, uint64_t *size);
  /* Whether the folder that would hold path exists. */
  bool FolderOfExists(const std::string &path);
  /* The member this run wrote at path, or null when the file there is
   * the installation's own (unchanged, or touched). */
  const ArchiveEntry *WrittenMember(const std::string &path);

  /* The run's acts. */
  void CreateFolder(const std::string &path);
  /* Extraction's: the file keeps its KEPT_ATTRIBUTES. */
  void ClearReadOnly(const std::string &path);
  /* The copy's last step: the target made normal. */
  void MakeNormal(const std::string &path);
  void Write(const std::string &path, const ArchiveEntry *member);
  /* The save file's write-back: false when it is refused (a read-only
   * file), which leaves it as it was. */
  bool Touch(const std::string &path);
  /* The shell's copy of source (a path on the CD-ROM drive) to target:
   * false when the shell would fail (nothing there); the files it brings
   * and their sizes in *files. */
  bool Copy(const std::string &source, const std::string &target, bool folder_copy,
            std::vector<TryCopiedFile> *files);

  /* The CD-ROM drive ("X:"), the disk in it (0: none known; at first the
   * lowest disk the player has), and whether the player has a disk's
   * contents. */
  std::string CdDrive() const { return std::string(1, cd_letter_) + ":"; }
  int DiskInDrive() const { return disk_in_drive_; }
  void InsertDisk(int disk) { disk_in_drive_ = HasDisk(disk) ? disk : 0; }
  bool HasDisk(int disk) const { return installation_.disks.count(disk) != 0; }

  /* What the run changed, in order: files written, touched, copied or
   * made normal, and folders made (with a trailing backslash). */
  const std::vector<std::string> &Changes() const { return changes_; }

 private:
  struct Node {
    bool exists = false;
    bool folder = false;
    DWORD attributes = 0;
    uint64_t size = 0;
    bool time_known = false;
    FILETIME time = {};
    bool readable = false;
    bool made = false;                    /* a folder the run made */
    const ArchiveEntry *member = nullptr; /* written by the run */
  };
  Node &Lookup(const std::string &path);
  std::string OnDisk(const std::string &path) const; /* a CD-ROM path's real one */
  std::string RootOf(const std::string &path) const;
  void Changed(const std::string &path);
  void MakeFolders(const std::string &path); /* the shell makes what is missing */
  uint64_t AllocationUnit(const std::string &root);
  void Consume(const std::string &path, uint64_t old_size, uint64_t new_size);

  const TryInstallation &installation_;
  FileView view_;
  std::map<std::string, Node> nodes_;       /* by NormalPath */
  std::map<std::string, int64_t> consumed_; /* by drive */
  std::map<std::string, uint64_t> units_;   /* by drive */
  std::vector<std::string> changes_;
  char cd_letter_;
  int disk_in_drive_ = 0;
};

#endif
