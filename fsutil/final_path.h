/* Where an existing file's bytes are: the path the system reaches when it
 * opens the file, symbolic links followed.  A replacement goes there, so
 * that a link stays a link and the file it names gets the new bytes. */
#ifndef FSUTIL_FINAL_PATH_H
#define FSUTIL_FINAL_PATH_H

#include "fsutil/fsutil.h"

/* Fills target (a PathBuffer) with the final path of the existing file at
 * path, in the form the narrow file calls take ("C:\...", or
 * "\\server\share\..." on a network), and returns 1.  Returns 0, target
 * unspecified, when the system cannot tell: it has no such query (Windows
 * XP; the query is looked up at each use), the file cannot be opened (a
 * folder, a dangling link, no such file), its volume has no drive letter,
 * or the final path is longer than 259 characters. */
int FinalPathOf(const char *path, char *target);

#endif
