/* What the update run decides about the installation's files, taken on a
 * view of them (fsutil/file_view.h): the updater's run on the file system
 * itself, the publisher's preview (qpk try) on an installation as its
 * predicted run has left it, with the very same decisions.  The run acts
 * on a decision (writes, touches, boxes, the dialog); these only look,
 * apart from the folder DataFolder names, which the run creates on its
 * way to each destination, through the view. */
#ifndef APP_RUN_DECISIONS_H
#define APP_RUN_DECISIONS_H

#include "fsutil/file_view.h"
#include "settings/update_script.h"

/* RequiredDiskSpace against the space free on the installation's drive
 * (the first two characters of InstPath, named in drive): the bytes
 * short, or 0 when there is room or no check is made. */
DWORD RequiredSpaceShortfall(const FileView *files, char drive[DRIVE_NAME_SIZE]);

typedef enum EntryVerdict {
  EntryExtract,      /* extraction decides the rest (ExtractMember) */
  EntrySkipped,      /* o, or OverwriteOnly: no file there, or a folder */
  EntryKeepSaveFile, /* d: a save file that can be read keeps its bytes
                        and gets the run's time; one that cannot is
                        extracted as EntryExtract */
  EntryPathTooLong   /* the destination does not fit 259 characters */
} EntryVerdict;

/* One entry of the update list: its destination in path (size bytes; the
 * root, DataFolder and the name), with DataFolder created on the way (one
 * level, whether it exists or not, once the root and it fit), then the
 * entry's rule as far as it can be told before extraction. */
EntryVerdict DecideUpdateEntry(const UpdateEntry *entry, int overwrite_only,
                               const FileView *files, char *path, DWORD size);

/* The archive member an entry writes, and whether an installed file
 * written later than the member is kept (the "u" rule). */
const char *EntryMember(const UpdateEntry *entry);
int KeepsNewerFile(const UpdateEntry *entry);

#endif
