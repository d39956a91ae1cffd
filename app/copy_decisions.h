/* What the copies from the game's CD-ROM decide, taken on a view of the
 * drives and files (fsutil/file_view.h), so that the publisher's preview
 * finds disks and builds copies as the updater does: which drive holds a
 * disk, and what one copy entry copies where. */
#ifndef APP_COPY_DECISIONS_H
#define APP_COPY_DECISIONS_H

#include "fsutil/file_view.h"
#include "settings/update_script.h"

/* The first CD-ROM drive, A to Z, that holds check_file (an empty name
 * probes the drive's root), or with check_file null the first CD-ROM
 * drive whatever it holds; its name goes to drive ("X:").  0 when none
 * does, drive untouched. */
int ScanCdromDrives(const FileView *files, const char *check_file,
                    char drive[DRIVE_NAME_SIZE]);

/* The shell's source and target lists for entry, copied from drive: one
 * item each, ended by two NULs, in buffers of size bytes.  A source that
 * is a file goes to the same relative path under the installation; any
 * other (a folder, or nothing that can be read) is a folder copy into the
 * installation folder itself (*folder_copy 1).  Returns 0 when a path
 * would not fit. */
int BuildCopyPaths(const FileView *files, const char *drive, const CopyEntry *entry,
                   char *source, char *target, DWORD size, int *folder_copy);

#endif
