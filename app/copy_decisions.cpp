/* The disk search and the copies' paths. */
#include "app/copy_decisions.h"

#include "app/path_join.h"
#include "settings/install_settings.h"

// Builds the root "X:\" for letter; nonzero only when the view reports that root as a CD-ROM
// drive.
static int IsCdromDrive(const FileView *files, char letter) {
  char root[4];
  root[0] = letter;
  root[1] = ':';
  root[2] = '\\';
  root[3] = 0;
  return files->drive_type(files->context, root) == DRIVE_CDROM;
}

int ScanCdromDrives(const FileView *files, const char *check_file,
                    char drive[DRIVE_NAME_SIZE]) {
  PathBuffer probe;
  char letter;

  // Letters run from A to Z and the first match returns, so with CD-ROM drives D and E both
  // holding the file, D is chosen.
  for (letter = 'A'; letter <= 'Z'; letter++) {
    if (!IsCdromDrive(files, letter)) continue;
    probe[0] = letter;
    probe[1] = ':';
    probe[2] = 0;
    if (check_file) {
      // A probe that would not fit, or a file that cannot be read, passes this drive over instead
      // of ending the search.
      if (!AppendPathWithin(probe, COUNTOF(probe), check_file)) continue;
      if (files->attributes(files->context, probe) == INVALID_FILE_ATTRIBUTES) continue;
    }
    drive[0] = letter;
    drive[1] = ':';
    drive[2] = 0;
    return 1;
  }
  return 0;
}

int BuildCopyPaths(const FileView *files, const char *drive, const CopyEntry *entry,
                   char *source, char *target, DWORD size, int *folder_copy) {
  DWORD attributes;
  int length;

  lstrcpyA(source, drive);
  if (!AppendPathWithin(source, size, entry->path)) return 0;
  length = lstrlenA(InstallSettings.InstPath);
  // Room for InstPath, its NUL and the list's second NUL: a 10-character path needs 12 bytes.
  if ((DWORD)length + 2 > size) return 0;
  lstrcpyA(target, InstallSettings.InstPath);
  target[length + 1] = 0;
  /* An unreadable source answers with every bit set: a folder copy. */
  attributes = files->attributes(files->context, source);
  *folder_copy = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A file copy targets the same relative path under the installation; a folder copy keeps the
  // double-NUL folder itself.
  if (!*folder_copy) return AppendPathWithin(target, size, entry->path);
  return 1;
}
