/* A compressed member decoded piece by piece into a buffer of fixed size,
 * each piece handed to the caller (who writes it) as it fills.  On a
 * machine of two processors or more, a member of more than one piece is
 * decoded on a second thread one piece ahead of the caller, so that
 * decoding and writing overlap; and while the caller waits for that
 * thread, it decodes the start of the member named to come next, so that
 * two members are decoded at once. */
#ifndef ARCHIVE_MEMBER_PIECES_H
#define ARCHIVE_MEMBER_PIECES_H

#include "platform/platform.h"

#include "archive/decompress.h"

/* Bytes of the buffer for pieces of piece_size bytes: two slots, each a
 * piece behind the decoder's window, one being decoded while the other is
 * taken. */
#define MEMBER_PIECES_BUFFER(piece_size) (2u * (DECODER_WINDOW + (piece_size)))

/* Receives each decoded piece of a member; 1 to go on, 0 to stop. */
typedef int (*MemberPieceSink)(void *context, const BYTE *piece, DWORD size);

/* Decodes a compressed member's stream (stored_size bytes at stream) in
 * pieces of exactly piece_size bytes (at least 1), the last one what is
 * left, in buffer (MEMBER_PIECES_BUFFER(piece_size) bytes), and hands each
 * piece to take, in order, on the calling thread.  Returns 1 when the
 * stream decodes to exactly size bytes and take accepted every piece; 0
 * otherwise, with *refused 1 when take refused a piece and 0 for a damaged
 * stream (a piece that holds the damage is not handed over).
 *
 * A member of several pieces is decoded on the run's worker thread, made
 * at the first such member: two events and a thread, which live until
 * EndMemberPieces.  On one processor, or when an event or the thread
 * cannot be made (what was made is closed again), the rest of the run
 * decodes on the calling thread, with the same pieces, and tries no more
 * until EndMemberPieces. */
int DecodeMemberPieces(const BYTE *stream, DWORD stored_size, DWORD size, BYTE *buffer,
                       DWORD piece_size, MemberPieceSink take, void *context,
                       int *refused);

/* Bytes of a member's start that can be decoded before its turn. */
#define MEMBER_AHEAD_BYTES (4u * 1024u * 1024u)

/* Names the compressed member that a later DecodeMemberPieces call is
 * likely to decode (stream null: none).  While the calling thread waits
 * for the worker's pieces of another member, it decodes up to
 * MEMBER_AHEAD_BYTES of this one's start into a buffer of its own; the
 * call that decodes the member, in pieces of any size, goes on from where
 * those bytes end.  Only a hint: the pieces handed over, the result and
 * the platform calls made are the same whether, and how far, the member
 * was decoded ahead.  Bytes decoded ahead are kept for their member's
 * turn until EndMemberPieces, or until another member is decoded ahead in
 * their place.  All of it belongs to the calling thread, and the stream
 * must stay until EndMemberPieces. */
void ExpectMemberPieces(const BYTE *stream, DWORD stored_size, DWORD size);

/* Decodes up to bytes more of the expected member's start; 0 when nothing
 * more is to be decoded ahead.  The caller's waits call it; tests call it
 * to choose how far a member is decoded ahead. */
int DecodeExpectedAhead(DWORD bytes);

/* Bytes of the expected member's start decoded so far. */
DWORD DecodedAheadBytes(void);

/* The end of a run: drops the expected member and whatever was decoded
 * ahead, and ends the worker thread and closes its events, if they were
 * made.  Any way out of a run that decoded members must pass here. */
void EndMemberPieces(void);

#endif
