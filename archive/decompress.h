/* The archive's compressed stream format: an LZ77 variant whose code bits
 * come from 32-bit little-endian control words interleaved with whole data
 * bytes, ended by an end-of-stream code (see decompress.cpp for the codes).
 *
 * Two ways to decode.  DecompressStream takes a whole stream into one
 * buffer.  A StreamDecoder takes it piece by piece into a buffer of the
 * caller's: it fills each piece exactly, cutting a match at the piece's end
 * and finishing it in the next, so a member of any size decodes through a
 * window and one piece, in pieces of the caller's choosing.
 *
 * Where a decode stops depends on the output position alone, not on the
 * pieces that led there: a decoder stopped with n bytes out is in the same
 * state however those n bytes were cut into pieces.  So a decode may be
 * taken up again from any saved state, and its pieces are the caller's
 * rooms, never the data's. */
#ifndef ARCHIVE_DECOMPRESS_H
#define ARCHIVE_DECOMPRESS_H

#include "platform/platform.h"

/* How far back a match reaches: a piece must be preceded by this many
 * bytes of earlier output (all of it while there is less). */
#define DECODER_WINDOW 8192u
/* The most bytes one code writes (the longest match): the most a piece's
 * end can cut off a match, to be finished in the pieces that follow. */
#define DECODER_LONGEST_CODE 282u

/* A match cut at a piece's end: its distance and the bytes it has still
 * to copy (0: none). */
typedef struct CutMatch {
  DWORD distance;
  DWORD left;
} CutMatch;

/* The whole state of a decode between pieces: the read position and the
 * stream's end, the current control word with its unused bits at the top
 * and their count, how much earlier output the next piece has behind it,
 * the rest of a match the last piece cut, and whether the end-of-stream
 * code was read. */
typedef struct StreamDecoder {
  const BYTE *next;
  const BYTE *end;
  DWORD word;
  DWORD bits;
  DWORD history; /* min(bytes decoded so far, DECODER_WINDOW) */
  CutMatch cut;
  int finished;
} StreamDecoder;

/* Starts decoding the stream of source_size bytes at source.  The first
 * call builds the decoder's tables: it must not race another thread's
 * first call; DecodePiece may then run on any thread. */
void StartDecoding(StreamDecoder *decoder, const BYTE *source, DWORD source_size);

/* Decodes the next bytes into piece, which has room for room bytes (0 is
 * allowed) and is preceded by the last decoder->history bytes of output
 * (the caller moves them there between pieces).  Returns 1 with the bytes
 * written in *produced, which is room unless the end-of-stream code came
 * first (decoder->finished set); the decoder is then ready for the next
 * piece.  A full room still reads the end-of-stream code when it is the
 * next code, so the last piece of a stream comes back finished even when
 * it ends exactly at the room's end; a room full before the stream's end
 * leaves finished 0.  Returns 0, without reading or writing outside the
 * stream, the piece or that history, when a match reaches before the
 * first byte of the whole output or the stream ends before its
 * end-of-stream code; the decoder is then spent.  The bytes of the piece
 * after *produced may have been overwritten (the decoder copies in blocks
 * while it has room), never anything past room. */
int DecodePiece(StreamDecoder *decoder, BYTE *piece, DWORD room, DWORD *produced);

/* Decodes the stream of source_size bytes at source into destination,
 * which has room for capacity bytes.  Returns 1 when the end-of-stream
 * code was reached, with the number of bytes written in *produced and
 * the number of stream bytes read in *consumed (either may be null).
 * Returns 0, without reading or writing outside either buffer, when a
 * match reaches before the first output byte, when the output would pass
 * capacity, or when the stream ends before its end-of-stream code; the
 * destination's contents are then undefined.  Even on success the bytes
 * between *produced and capacity may have been overwritten (the decoder
 * copies in blocks while it has room), never anything past capacity. */
int DecompressStream(BYTE *destination, DWORD capacity, const BYTE *source,
                     DWORD source_size, DWORD *produced, DWORD *consumed);

#endif
