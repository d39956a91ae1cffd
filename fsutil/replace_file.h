/* Replacing a file without ever leaving it half-written: the new contents
 * go to a temporary file beside the destination, piece by piece, and the
 * finished temporary is stamped and moved over the destination in one
 * step.  Until that move the destination is its old file; a failure or an
 * abandoned replacement deletes the temporary.  WriteWholeFile (fsutil.h)
 * is one replacement with a single piece.
 *
 *   ReplacementFile file;
 *   if (!BeginReplacement(&file, path)) return 0;
 *   while (more)
 *     if (!WriteReplacement(&file, piece, size)) { AbandonReplacement(&file); return 0; }
 *   return CommitReplacement(&file, &time);
 *
 * Temporary names are "~QPK" with four hex digits and the extension ".~"
 * (~QPK1A2B.~), a pattern no game file plausibly has, so that what a killed
 * run leaves behind is recognisable.  Every replacement first deletes the
 * temporaries of that pattern it finds in the destination's folder (and
 * nowhere else), with one exception: a name that is the destination itself
 * is never touched.  Inside a batch (BeginReplacementBatch) a folder is
 * swept at its first replacement only: a listing costs time in proportion
 * to the folder's files, so a run writing n files into a folder of n
 * would otherwise spend time in n squared, and what a killed earlier run
 * left is gone after the first sweep.  A temporary that another process is
 * still writing cannot be deleted, because it is held open without delete
 * sharing and Windows refuses to delete an open file; that refusal is what
 * protects a second updater or any other writer in the same folder.
 * (Between closing its temporary and moving it over the destination a
 * writer holds it no longer; a sweep falling into that moment makes that
 * writer's move, and so its write, fail, with its destination left as it
 * was.)
 *
 * An existing destination is replaced where its bytes are: a symbolic
 * link stays, and the temporary goes beside the file it names, which gets
 * the new bytes (FinalPathOf; where the system cannot tell, as on Windows
 * XP, the link itself is replaced).  The new file is made with the hidden,
 * system and archive attributes of the one it replaces.
 *
 * The name is ten characters whatever the destination's name, so the
 * temporary's path is the folder's path plus ten.  Windows creates no
 * folder whose path is longer than 248 characters, which leaves room for
 * it within the 259-character limit.  A deeper folder (reached by other
 * means) leaves no room: the replacement is then refused, and the
 * destination stays as it is, rather than writing in place or under a
 * name that no later run would recognise. */
#ifndef FSUTIL_REPLACE_FILE_H
#define FSUTIL_REPLACE_FILE_H

#include "fsutil/fsutil.h"

/* One replacement in progress: the temporary's open handle and path, and
 * the destination's path. */
typedef struct ReplacementFile {
  HANDLE file;
  PathBuffer temp_path;
  PathBuffer destination;
} ReplacementFile;

/* Removes the stale temporaries beside the file to replace (path, or the
 * file a link at path names), then creates a new temporary there, open for
 * writing and shared with no one.  Returns 0, with nothing created, when
 * path is longer than 259 characters, when its folder leaves no room for a
 * temporary's name or the temporary cannot be created (a missing folder,
 * no right to write). */
int BeginReplacement(ReplacementFile *replacement, const char *path);

/* Appends count bytes to the temporary.  0 when they were not all written;
 * the caller then abandons the replacement. */
int WriteReplacement(ReplacementFile *replacement, const void *data, DWORD count);

/* Sets all three times of the temporary to *time (unless time is null),
 * closes it and moves it over the destination.  Returns 1 when the
 * destination now is the new file; on any failure deletes the temporary
 * and returns 0, with the destination as it was. */
int CommitReplacement(ReplacementFile *replacement, const FILETIME *time);

/* Closes and deletes the temporary; the destination stays as it was. */
void AbandonReplacement(ReplacementFile *replacement);

/* Between these two calls each folder is swept once, at the first
 * replacement in it whose listing succeeds; outside them (the default)
 * every replacement sweeps.  A batch remembers the last
 * REPLACEMENT_BATCH_FOLDERS folders, compared by their spelling without
 * regard to case; one that dropped out is swept again.  The update run
 * opens one around its writes. */
void BeginReplacementBatch(void);
void EndReplacementBatch(void);
#define REPLACEMENT_BATCH_FOLDERS 8

/* Whether a replacement sweeps its folder first: 1 (the default) in the
 * updater, which runs alone (a second one is refused), so that a
 * temporary it meets is one a killed run left.  qpk sets 0: any number
 * of qpk processes may write into one folder at once (a build's jobs, a
 * CI's tests, every one of them into the temporary folder), a sweep
 * cannot tell another one's live temporary from a stale one, and where
 * the system lets an open file be deleted (every POSIX host) the other
 * process's write would fail.  qpk, killed, may leave a temporary. */
extern int ReplacementSweeps;

#endif
