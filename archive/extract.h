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
 * one takes one block of the decoder's window and a piece, whatever its
 * size, a plain one none.
 * Returns 0 after a message for a missing member, a lack of disk space or
 * of memory, and silently for a destination that is a folder, a damaged
 * member or a failed write; the destination then keeps its old contents
 * (a damaged stream is found while writing, after a read-only flag has
 * been cleared). */
int ExtractMember(const char *destination, const char *member, int keep_newer_file);

/* Bytes of one piece: 256 KiB (10^9 bytes extracted in 3.1 s with it,
 * 3.7 s with 64 KiB, and no steady gain from 1 MiB).  Tests set it lower
 * so that pieces end everywhere; below the longest code (282 bytes) the
 * extractor takes that instead. */
#define EXTRACT_PIECE_SIZE (256u * 1024u)
extern DWORD ExtractPieceSize;

/* The member's decoded bytes in a new GMEM_FIXED block (the caller frees
 * it) with their count in *size, or null, with no message, when the
 * member is missing or damaged or memory is short. */
BYTE *LoadMember(const char *member, DWORD *size);

/* Receives each decoded piece of a member; 1 to go on, 0 to stop. */
typedef int (*MemberPieceSink)(void *context, const BYTE *piece, DWORD size);

/* Decodes a compressed member's stream (stored_size bytes at stream) a
 * piece of at most piece_size bytes at a time behind the format's window,
 * in buffer (DECODER_WINDOW + piece_size bytes; piece_size at least the
 * longest code, 282 bytes), and hands each piece to take, as ExtractMember
 * writes it.  Returns 1 when the stream decodes to exactly size bytes and
 * take accepted every piece; 0 otherwise, with *refused 1 when take
 * refused a piece and 0 for a damaged stream. */
int DecodeMemberPieces(const BYTE *stream, DWORD stored_size, DWORD size, BYTE *buffer,
                       DWORD piece_size, MemberPieceSink take, void *context,
                       int *refused);

/* Why the last silent failure of ExtractMember happened, for the tools. */
extern const char *ExtractError;

#endif
