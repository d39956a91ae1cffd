/* What extraction decides before it writes: whether a member goes to its
 * destination, is left out, or is refused, and why.  ExtractMember takes
 * these decisions on the file system and acts on them; the publisher's
 * preview takes the very same decisions on its view of an installation
 * (file_view.h), so what it predicts is what extraction does.
 *
 * The decision comes in two halves because the updater takes the buffer
 * of a compressed member between them: first the member and the room for
 * it on its drive, then the destination as it stands. */
#ifndef ARCHIVE_EXTRACT_DECISION_H
#define ARCHIVE_EXTRACT_DECISION_H

#include "archive/container.h"
#include "fsutil/file_view.h"

typedef enum ExtractVerdict {
  ExtractWrite,        /* the member is written over whatever is there */
  ExtractKeepNewer,    /* the destination was written later: left, success */
  ExtractNoMember,     /* told: no member of that name */
  ExtractNoSpace,      /* told: the drive lacks room for the decoded member */
  ExtractPlainOverrun, /* silent: a plain member claims more than it stores */
  ExtractIntoFolder    /* silent: the destination is a folder */
} ExtractVerdict;

typedef struct ExtractDecision {
  ExtractVerdict verdict;
  const ArchiveEntry *entry; /* the member in LoadedIndex; null when none */
  DWORD data_offset;         /* where its stored bytes begin in the image */
  char drive[DRIVE_NAME_SIZE];
  DWORD shortfall;           /* ExtractNoSpace: the bytes the drive lacks */
  int read_only_cleared;     /* the destination's read-only flag went */
  FILETIME destination_time; /* ExtractKeepNewer: the destination's time */
} ExtractDecision;

/* The first entry of LoadedIndex of that name (compared without regard to
 * case) and the offset of its data, or null. */
const ArchiveEntry *FindMember(const char *member, DWORD *data_offset);

/* The first half: the member by name, the free space on the destination's
 * drive for its decoded size (the space check comes before anything is
 * known of the destination: a member that is then left out, or replaces
 * a file of its own size, still needs its whole size free), and a plain
 * member's claim on the bytes it stores.  Returns 1 when extraction goes
 * on (verdict ExtractWrite so far), 0 with the verdict that ends it. */
int DecideMember(const char *destination, const char *member, const FileView *files,
                 ExtractDecision *decision);

/* The second half: the destination as files shows it.  A folder refuses
 * the member.  A read-only file is made normal first, through files, so
 * that it loses the flag even when it is then left alone.  With
 * keep_newer_file, a file whose last-write time is later than the
 * member's is left (a time that cannot be read keeps nothing).  Returns 1
 * when the member is to be written, 0 with the verdict otherwise. */
int DecideDestination(const char *destination, int keep_newer_file, const FileView *files,
                      ExtractDecision *decision);

/* The box of a told verdict through ShowUpdaterError; nothing for the
 * others. */
void ReportExtractVerdict(const ExtractDecision *decision);

/* The told verdicts' messages: no member; the space (%s the drive, %i
 * the bytes short). */
extern const char MsgNoMember[];
extern const char MsgNoSpace[];

#endif
