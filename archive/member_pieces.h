/* A compressed member decoded piece by piece into a buffer of fixed size,
 * each piece handed to the caller (who writes it) as it fills.  On a
 * machine of two processors or more, a member of more than one piece is
 * decoded on a second thread one piece ahead of the caller, so that
 * decoding and writing overlap. */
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

/* Decodes a compressed member's stream (stored_size bytes at stream) a
 * piece of at most piece_size bytes at a time, in buffer
 * (MEMBER_PIECES_BUFFER(piece_size) bytes; piece_size at least the longest
 * code, 282 bytes), and hands each piece to take, in order, on the calling
 * thread.  Returns 1 when the stream decodes to exactly size bytes and
 * take accepted every piece; 0 otherwise, with *refused 1 when take
 * refused a piece and 0 for a damaged stream.  Whatever the outcome, no
 * thread or handle is left behind.  On one processor, or when no thread
 * or event can be had, the member is decoded on the calling thread, with
 * the same pieces. */
int DecodeMemberPieces(const BYTE *stream, DWORD stored_size, DWORD size, BYTE *buffer,
                       DWORD piece_size, MemberPieceSink take, void *context,
                       int *refused);

#endif
