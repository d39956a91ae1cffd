/* Writing one member of the loaded archive to a file. */
#ifndef ARCHIVE_EXTRACT_H
#define ARCHIVE_EXTRACT_H

#include "platform/platform.h"

/* Writes the member (name compared without regard to case) of LoadedIndex,
 * whose data lies in the memory image ArchiveImage, to destination (a full
 * path of at most 259 characters), with the member's time stamp.  With
 * keep_newer_file set, an existing destination whose last-write time is
 * later than the member's is left alone (result 1).
 * The member is written in pieces of ExtractPieceSize bytes; a compressed
 * one takes one block of two pieces, each behind the decoder's window,
 * whatever its size (one is decoded, on a second thread, while the other
 * is written: member_pieces.h), a plain one none.
 * Returns 0 after a message for a missing member, a lack of disk space or
 * of memory, and silently for a destination that is a folder, a damaged
 * member or a failed write; the destination then keeps its old contents
 * (a damaged stream is found while writing, after a read-only flag has
 * been cleared). */
int ExtractMember(const char *destination, const char *member, int keep_newer_file);

/* Names the member that a coming ExtractMember call (after the next one)
 * is likely to write; null for none.  The start of a compressed one is
 * then decoded while the members before it are written, on machines of
 * two processors or more, into a buffer of 4 MiB (member_pieces.h).  Only
 * a hint: what ExtractMember writes and reports does not depend on it.
 * The archive image must stay until EndMemberExtraction. */
void ExpectMember(const char *member);

/* The end of a run of ExtractMember calls: drops the expected member and
 * the bytes decoded ahead of it, and ends the decoding worker thread that
 * the run's first member of several pieces made (member_pieces.h).  Every
 * way out of a run that extracted members must pass here; a later call of
 * ExtractMember begins a new run. */
void EndMemberExtraction(void);

/* Bytes of one piece: 512 KiB.  Pieces are handed from the decoding
 * thread to the writing one, and 512 KiB halves the hand-overs of 256 KiB
 * (the whole native update run of 136 MB took 0.121 s against 0.130 s;
 * 10^9 bytes under Wine 1.41 to 1.50 s against 1.54 to 1.60 s); smaller
 * pieces were slower still, as they were without the second thread.  The
 * buffer of two is about 1 MiB.  Tests set it lower so that pieces end
 * everywhere, down to 1 byte (0 is taken as 1). */
#define EXTRACT_PIECE_SIZE (512u * 1024u)
extern DWORD ExtractPieceSize;

/* The member's decoded bytes in a new GMEM_FIXED block (the caller frees
 * it) with their count in *size, or null, with no message, when the
 * member is missing or damaged or memory is short. */
BYTE *LoadMember(const char *member, DWORD *size);

/* Why the last silent failure of ExtractMember happened, for the tools. */
extern const char *ExtractError;

#endif
