/* The update run's decisions about the installation's files. */
#include "app/run_decisions.h"

#include "app/path_join.h"
#include "app/update_lists.h"
#include "settings/install_settings.h"

DWORD RequiredSpaceShortfall(const FileView *files, char drive[DRIVE_NAME_SIZE]) {
  DWORD required = ReadRequiredDiskSpace();
  // Cleared first, so the drive stays empty whenever no check is made.
  drive[0] = 0;
  if (required == 0) return 0;
  return SpaceShortfall(files, InstallSettings.InstPath, required, drive);
}

EntryVerdict DecideUpdateEntry(const UpdateEntry *entry, int overwrite_only,
                               const FileView *files, char *path, DWORD size) {
  const char *root =
      entry->kind == KindData ? InstallSettings.DataPath : InstallSettings.InstPath;
  lstrcpyA(path, root);
  if (!AppendPathWithin(path, size, InstallSettings.DataFolder)) return EntryPathTooLong;
  // Created before the name is appended and before any skip, so a skipped entry still leaves the
  // folder made.
  files->create_folder(files->context, path);
  if (!AppendPathWithin(path, size, entry->name)) return EntryPathTooLong;
  // OverwriteOnly applies to every kind, d entries included, so a missing save file is then
  // skipped, not extracted.
  if (overwrite_only || entry->kind == KindOverwrite) {
    DWORD attributes = files->attributes(files->context, path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return EntrySkipped;
  }
  return entry->kind == KindData ? EntryKeepSaveFile : EntryExtract;
}

const char *EntryMember(const UpdateEntry *entry) {
  // Points into the entry's own name, member_offset characters in; nothing is copied.
  return entry->name + entry->member_offset;
}

int KeepsNewerFile(const UpdateEntry *entry) { return entry->kind == KindUpdate; }
