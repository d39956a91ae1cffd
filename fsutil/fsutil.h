/* File and disk helpers: whole-file reading and writing with time stamps,
 * the removal of files this program left behind, path joining and the
 * free-space query.  None shows a message; each tells
 * its caller success (1, or a block) or failure (0, or null). */
#ifndef FSUTIL_FSUTIL_H
#define FSUTIL_FSUTIL_H

#include "platform/platform.h"

/* A NUL-terminated Shift-JIS path; joined paths stay within 259 bytes. */
#define PATH_BUFFER_SIZE 260
typedef char PathBuffer[PATH_BUFFER_SIZE];

/* What a file written over keeps of the old file's attributes: hidden,
 * system and archive.  Read-only is not kept: a read-only file is made
 * writable (ClearReadOnly) before it is written, and a replacement over
 * one is refused. */
#define KEPT_ATTRIBUTES \
  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE)

/* The attributes a file whose attributes are given keeps when it is
 * written over or made writable: its KEPT_ATTRIBUTES, or
 * FILE_ATTRIBUTE_NORMAL when it has none of them. */
DWORD KeptAttributes(DWORD attributes);

/* Makes the read-only file at path, whose attributes are given, writable,
 * with the attributes it keeps.  1 on success. */
int ClearReadOnly(const char *path, DWORD attributes);

/* Reads the whole file into one GMEM_FIXED block that the caller frees
 * with GlobalFree.  Null on any failure, *size (if given) untouched. */
BYTE *ReadWholeFile(const char *path, DWORD *size);

/* Creates or replaces the file with count bytes of data and, when time is
 * not null, sets all three of its times to *time.  The new contents are
 * written to a temporary file in the same folder, stamped, and then moved
 * over the destination in one step, so the destination is either its old
 * file or the complete new one; a failure leaves no temporary file behind.
 * A replaced file keeps its KEPT_ATTRIBUTES, and a symbolic link stays a
 * link: the file it names is the one replaced.  Creates no folders.
 * Returns 1 on success, 0 on failure.  The steps are in replace_file.h,
 * for writers that have their data in pieces; so are the temporary's name
 * and the removal of stale temporaries. */
int WriteWholeFile(const char *path, const void *data, DWORD count, const FILETIME *time);

/* Gives an existing file the present time as its last-write time and
 * nothing else: the file is opened for writing where it stands and only
 * its time is set, so no temporary is made, no free space is needed and
 * no byte of it can be lost.  A file that refuses to be opened for writing
 * (read-only, held by another program, absent) stays exactly as it was.
 * Returns 1 when the time was set. */
int TouchFile(const char *path);

/* 1 when name has exactly pattern's length and fits it: in pattern '?'
 * stands for a hex digit, '#' for a decimal digit, any other character for
 * itself, ASCII letters in either case.  For recognising the names of
 * files this program leaves behind, which a listing's own wildcards
 * match only loosely. */
int NameFitsPattern(const char *name, const char *pattern);

/* Deletes the files whose names fit pattern (as NameFitsPattern reads it)
 * in the folder whose path, its separator included, is folder ("" the
 * current folder, "X:" a drive's current folder), except one named spare
 * (null: none).  Best effort: a file that will not go (another process
 * holds it open) stays.  Returns 1 when the folder was listed, none found
 * included; 0 when the listing failed or the folder's path leaves no room
 * for the names within 259 characters. */
int DeleteFilesFitting(const char *folder, const char *pattern, const char *spare);

/* Joins component onto path in place: a backslash between them when
 * PathNeedsSeparator, and a second NUL after the result (a one-item list
 * for the shell's file operation).  The buffer must have room for the
 * joined string and both NULs. */
void AppendPath(char *path, const char *component);

/* 1 when AppendPath puts a backslash after path: path is not empty and its
 * last byte is neither a backslash nor a slash.  The last byte alone
 * decides, even when it is the second byte of a double-byte character:
 * such a path counts as ending in a separator. */
int PathNeedsSeparator(const char *path);

/* The drive name the free-space query takes for path: its first two
 * characters, a drive letter and a colon for every path the updater
 * builds (fewer when the path is shorter). */
#define DRIVE_NAME_SIZE 3
void DriveNameOf(const char *path, char drive[DRIVE_NAME_SIZE]);

/* Free space on the drive named by root (a drive letter and a colon).
 * available and total are required, total_free may be null.  Returns
 * nonzero with the figures stored, or 0 with no output written. */
int QueryFreeSpace(const char *root, ULONGLONG *available, ULONGLONG *total,
                   ULONGLONG *total_free);

#endif
