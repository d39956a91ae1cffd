/* How the updater sees the files it decides about: the facts it asks
 * before each decision (a path's attributes, a file's last-write time,
 * the free space on a drive, a drive's type) and the two small changes it
 * makes on the way (a folder created, a read-only flag cleared), as one
 * table of calls.  The decisions take the table instead of calling the
 * platform, so that the same decisions can be made on another view of the
 * files: the updater passes PlatformFiles, the file system itself; the
 * publisher's preview passes an installation as its predicted run has left
 * it so far, and changes nothing on disk.  Each entry answers as the
 * platform call it is named after. */
#ifndef FSUTIL_FILE_VIEW_H
#define FSUTIL_FILE_VIEW_H

#include "fsutil/fsutil.h"

typedef struct FileView {
  void *context;
  /* GetFileAttributesA: INVALID_FILE_ATTRIBUTES when there is nothing. */
  DWORD (*attributes)(void *context, const char *path);
  /* The last-write time of an existing file, opened for reading with read
   * sharing; 0 when it cannot be opened or its time read. */
  int (*last_write_time)(void *context, const char *path, FILETIME *time);
  /* QueryFreeSpace's bytes available to the caller on the drive named by
   * root ("X:"); 0 when no figure can be had. */
  int (*free_space)(void *context, const char *root, ULONGLONG *available);
  /* GetDriveTypeA of a drive's root ("X:\"). */
  UINT (*drive_type)(void *context, const char *root);
  /* CreateDirectoryA, one level; whether it succeeded is not asked. */
  void (*create_folder)(void *context, const char *path);
  /* ClearReadOnly of a file with these attributes; the result is not
   * asked. */
  void (*clear_read_only)(void *context, const char *path, DWORD attributes);
} FileView;

/* The file system itself, through the platform. */
extern const FileView PlatformFiles;

/* The bytes that the drive of path lacks for required bytes, as files
 * tells its free space; the drive's name goes to drive.  0 when there is
 * room, equal included, and when the free space cannot be had: a real
 * shortage then shows as a failed write, which leaves the old file in
 * place. */
DWORD SpaceShortfall(const FileView *files, const char *path, DWORD required,
                     char drive[DRIVE_NAME_SIZE]);

#endif
