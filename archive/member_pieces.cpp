/* Piecewise decoding of a member, overlapped with the caller's writing.
 *
 * Decoding is the larger share of an update's time and writing the
 * smaller, and they need not wait for each other: while the caller writes
 * one piece, a worker thread decodes the next into the other slot of the
 * buffer.  The worker touches nothing but the decoder, the two slots and
 * the events; every other platform call (the caller's writes among them)
 * stays on the calling thread, in the same order as without the worker.
 *
 * The hand-over goes through each slot's full flag, slot 0, 1, 0, 1, ...:
 *   worker: wait until full[i] is 0; decode into slot i; turn it to 1
 *   caller: wait until full[i] is 1; take slot i; turn it to 0
 * Both slots start empty, so the worker may run two pieces ahead of the
 * first take.  A slot is written by the worker only while its flag is 0
 * and read by the caller only while it is 1; the window for the next
 * piece is copied out of the slot the caller may be reading, which both
 * only read.  A waiting side spins on the flag, and only then sleeps on
 * an event of its own, which the other side sets only when it sleeps: a
 * piece takes a few hundred microseconds, and a system call per hand-over
 * (under Wine, a call to its server) cost more than the overlap gained.
 *
 * Decoding one member is a chain no second thread can share, so on two
 * processors the worker alone would leave the caller idle for most of
 * each piece.  The caller spends those waits on the member named to come
 * next (ExpectMemberPieces): a stretch of its start at a time, into a
 * buffer of its own, looking at the slot's flag between stretches.  When
 * that member's turn comes, its decoding goes on from there.
 *
 * The pieces a member is handed over in do not depend on how far it was
 * decoded ahead, nor does anything else the caller sees: the stretches
 * keep to the boundaries of the pieces its turn would decode (a piece
 * with room R ends before the first code that does not fit R, and a run
 * of stretches whose last one has the piece's remaining room ends at the
 * same code), whole pieces are handed over as they were recorded, and a
 * piece begun ahead is finished in the first slot behind its first bytes.
 * So the writes, and every other platform call, come in the same order
 * and sizes whatever the timing: fault injection counts them alike. */
#include "archive/member_pieces.h"

#include <string.h>

/* The worker needs little: the decoder keeps its state in the record. */
enum { kWorkerStackBytes = 64 * 1024 };

/* How long a side spins on a slot's flag before it sleeps on its event
 * (one to a few milliseconds, by the processor's pause): longer than a
 * piece takes to decode or to write, so that a hand-over seldom sleeps. */
enum { kSpinsBeforeSleep = 1 << 16 };

typedef struct PieceSlot {
  BYTE *piece; /* DECODER_WINDOW bytes of room lie in front of it */
  DWORD produced;
  int decoded;  /* DecodePiece's result */
  int finished; /* the end-of-stream code was read */
  int full;     /* 1: a piece for the caller; 0: room for the worker */
} PieceSlot;

/* One side's way to sleep until the other turns a flag: its event, and
 * whether it sleeps (or is about to), so that the other sets the event
 * only then. */
typedef struct Sleeper {
  HANDLE wake; /* auto-reset */
  int sleeping;
} Sleeper;

/* Everything the caller and the worker share, on the caller's stack. */
typedef struct AheadDecode {
  StreamDecoder decoder; /* the worker's alone once it runs */
  DWORD size;
  DWORD start_total;  /* bytes before the worker's first piece */
  DWORD first_offset; /* bytes of that piece decoded ahead, already in slot 0 */
  DWORD piece_size;
  PieceSlot slots[2];
  Sleeper caller, worker;
  int stop; /* the caller takes no more pieces */
} AheadDecode;

/* How much of the expected member the caller decodes between two looks
 * at the slot's flag: a few tens of microseconds, short beside a piece. */
enum { kAheadStretch = 32 * 1024 };

/* Whole pieces recorded ahead at most: 8 of the extractor's 512 KiB fill
 * the buffer; tests' small pieces stop at this many. */
enum { kMostAheadPieces = 64 };

/* A member's decode by its stream and the pieces it is taken in; stream 0
 * is none. */
typedef struct MemberRef {
  const BYTE *stream;
  DWORD stored_size;
  DWORD size;
  DWORD piece_size;
} MemberRef;

/* The member named to come next, and the one whose start NextBytes holds:
 * produced bytes, of which the first piece_start make whole pieces
 * (piece_sizes) and the rest the start of the next one, with the decoder
 * where they end.  The calling thread's alone; the worker never touches
 * them. */
static struct {
  MemberRef expected;
  MemberRef held;
  StreamDecoder decoder;
  DWORD produced;
  DWORD piece_start;
  DWORD pieces;
  DWORD piece_sizes[kMostAheadPieces];
  int done;   /* nothing more to decode ahead: full, finished or stopped */
  int failed; /* the stream broke: its turn decodes it afresh */
} Next;
static BYTE NextBytes[MEMBER_AHEAD_BYTES];

/* Where a member's decoding starts: the stream's start, or where its
 * bytes decoded ahead end (pieces whole pieces of piece_start bytes in
 * all, then partial bytes of the next). */
typedef struct MemberStart {
  StreamDecoder decoder;
  DWORD pieces;
  DWORD piece_start;
  DWORD partial;
} MemberStart;

static inline void SpinPause(void) {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

/* Waits until *flag is want: spins, then sleeps on the sleeper's event.
 * The flags and the sleeping mark are read and written sequentially
 * consistent, so that either the waiter sees the flag turned after it has
 * marked itself sleeping, or the other side sees the mark after turning
 * the flag and sets the event.  A set left over from an earlier turn only
 * wakes the waiter to look again, and so does a failed wait (which an
 * event of our own does not give): the flag is what counts, the event
 * only spares the spinning. */
static void AwaitFlag(const int *flag, int want, Sleeper *self) {
  int spins;
  for (spins = 0; spins < kSpinsBeforeSleep; spins++) {
    if (__atomic_load_n(flag, __ATOMIC_ACQUIRE) == want) return;
    SpinPause();
  }
  for (;;) {
    __atomic_store_n(&self->sleeping, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(flag, __ATOMIC_SEQ_CST) == want) {
      __atomic_store_n(&self->sleeping, 0, __ATOMIC_SEQ_CST);
      return;
    }
    WaitForSingleObject(self->wake, INFINITE);
    if (__atomic_load_n(flag, __ATOMIC_SEQ_CST) == want) return;
  }
}

/* Turns *flag to value and wakes the other side if it sleeps. */
static void TurnFlag(int *flag, int value, Sleeper *other) {
  __atomic_store_n(flag, value, __ATOMIC_SEQ_CST);
  if (__atomic_exchange_n(&other->sleeping, 0, __ATOMIC_SEQ_CST)) SetEvent(other->wake);
}

/* The room of the piece that starts total bytes into a member of size
 * bytes: a whole piece, or what is left.  Decoding ahead keeps to the
 * pieces its member's turn decodes, so both take their room from here. */
static DWORD PieceRoom(DWORD size, DWORD total, DWORD piece_size) {
  return size - total < piece_size ? size - total : piece_size;
}

static int SameMember(const MemberRef *member, const MemberRef *other) {
  return member->stream == other->stream && member->stored_size == other->stored_size &&
         member->size == other->size && member->piece_size == other->piece_size;
}

static void SetMember(MemberRef *member, const BYTE *stream, DWORD stored_size,
                      DWORD size, DWORD piece_size) {
  member->stream = stream;
  member->stored_size = stream ? stored_size : 0;
  member->size = stream ? size : 0;
  member->piece_size = stream ? piece_size : 0;
}

void ExpectMemberPieces(const BYTE *stream, DWORD stored_size, DWORD size,
                        DWORD piece_size) {
  SetMember(&Next.expected, stream, stored_size, size, piece_size);
}

void ForgetMemberPieces(void) {
  SetMember(&Next.expected, 0, 0, 0, 0);
  SetMember(&Next.held, 0, 0, 0, 0);
}

int DecodeExpectedAhead(DWORD bytes) {
  DWORD piece_room, left_in_piece, room, produced = 0;
  int ends_piece;
  if (!Next.expected.stream || bytes == 0) return 0;
  if (!SameMember(&Next.held, &Next.expected)) {
    /* Another member's bytes, if any, give way to the expected one. */
    Next.held = Next.expected;
    StartDecoding(&Next.decoder, Next.held.stream, Next.held.stored_size);
    Next.produced = Next.piece_start = Next.pieces = 0;
    Next.done = Next.failed = 0;
  }
  if (Next.done) return 0;
  /* The room the member's turn gives this piece, what is left of it, and
   * this stretch's share, which ends the piece when it has all that is
   * left. */
  piece_room = PieceRoom(Next.held.size, Next.piece_start, Next.held.piece_size);
  left_in_piece = Next.piece_start + piece_room - Next.produced;
  room = left_in_piece;
  if (room > MEMBER_AHEAD_BYTES - Next.produced)
    room = MEMBER_AHEAD_BYTES - Next.produced;
  if (room > bytes) room = bytes;
  ends_piece = room == left_in_piece;
  if (room == 0 && !ends_piece) {
    Next.done = 1; /* the buffer is full */
    return 0;
  }
  if (!DecodePiece(&Next.decoder, NextBytes + Next.produced, room, &produced)) {
    Next.failed = Next.done = 1;
    return 0;
  }
  Next.produced += produced;
  if (ends_piece || Next.decoder.finished) {
    DWORD piece = Next.produced - Next.piece_start;
    /* An empty piece short of the end is a stream running on past the
     * member's size: left, unread, for the member's turn to find. */
    if (piece == 0 && !Next.decoder.finished) {
      Next.done = 1;
      return 1;
    }
    Next.piece_sizes[Next.pieces++] = piece;
    Next.piece_start = Next.produced;
    if (Next.decoder.finished || Next.pieces == kMostAheadPieces) Next.done = 1;
  } else if (produced == 0) {
    Next.done = 1; /* a stretch too short for the next code */
  }
  return 1;
}

DWORD DecodedAheadBytes(void) {
  if (!Next.expected.stream || !SameMember(&Next.held, &Next.expected) || Next.failed)
    return 0;
  return Next.produced;
}

/* The member's start: where its bytes decoded ahead end, when they are
 * the ones held, else the stream's start.  The held bytes stay where they
 * are until HandOverPieces has passed them on; a member expected is
 * expected no longer once its turn comes. */
static void FindStart(const BYTE *stream, DWORD stored_size, DWORD size, DWORD piece_size,
                      MemberStart *start) {
  MemberRef member;
  SetMember(&member, stream, stored_size, size, piece_size);
  start->pieces = start->piece_start = start->partial = 0;
  /* Its turn has come: the waits that follow decode no more of it. */
  if (SameMember(&Next.expected, &member)) SetMember(&Next.expected, 0, 0, 0, 0);
  if (SameMember(&Next.held, &member) && !Next.failed &&
      Next.produced + Next.pieces > 0) {
    start->decoder = Next.decoder;
    start->pieces = Next.pieces;
    start->piece_start = Next.piece_start;
    start->partial = Next.produced - Next.piece_start;
    return;
  }
  StartDecoding(&start->decoder, stream, stored_size);
}

/* Puts the bytes of the piece begun ahead at piece, and in front of it
 * what the window needs of the bytes before them. */
static void PlaceStart(const MemberStart *start, BYTE *piece) {
  DWORD history = start->decoder.history;
  DWORD count = start->partial > history ? start->partial : history;
  DWORD end = start->piece_start + start->partial;
  if (start->pieces + start->partial > 0)
    memcpy(piece + start->partial - count, NextBytes + end - count, count);
}

/* Hands the whole pieces decoded ahead to take, then lets the buffer go to
 * the next member expected.  0 when take refused one. */
static int HandOverPieces(const MemberStart *start, MemberPieceSink take, void *context) {
  DWORD i, offset = 0;
  for (i = 0; i < start->pieces; i++) {
    if (!take(context, NextBytes + offset, Next.piece_sizes[i])) return 0;
    offset += Next.piece_sizes[i];
  }
  if (start->pieces + start->partial > 0) SetMember(&Next.held, 0, 0, 0, 0);
  return 1;
}

/* The member on the calling thread, in slot 0: decode a piece, hand it
 * over, move the window in front of the piece, again. */
static int DecodeHere(const MemberStart *start, DWORD size, BYTE *buffer,
                      DWORD piece_size, MemberPieceSink take, void *context,
                      int *refused) {
  StreamDecoder decoder = start->decoder;
  BYTE *const piece = buffer + DECODER_WINDOW;
  DWORD total = start->piece_start, offset = start->partial;
  PlaceStart(start, piece);
  if (!HandOverPieces(start, take, context)) {
    *refused = 1;
    return 0;
  }
  while (!decoder.finished) {
    DWORD room = PieceRoom(size, total, piece_size), produced = 0;
    /* The first piece may have begun ahead: it goes on behind those bytes. */
    if (!DecodePiece(&decoder, piece + offset, room - offset, &produced)) return 0;
    produced += offset;
    offset = 0;
    if (!take(context, piece, produced)) {
      *refused = 1;
      return 0;
    }
    total += produced;
    if (decoder.finished) break;
    /* A piece of at least the longest code's room always takes one: none
     * taken means the stream runs on past the member's size. */
    if (produced == 0) return 0;
    /* The window for the next piece: the last bytes of output go in front
     * of the piece, once a piece. */
    memmove(piece - decoder.history, piece + produced - decoder.history, decoder.history);
  }
  /* The stream must end exactly at the member's size: less output is a
   * damaged stream (more cannot fit the pieces' room). */
  return total == size;
}

static DWORD WINAPI DecodeAhead(LPVOID parameter) {
  AheadDecode *ahead = (AheadDecode *)parameter;
  const PieceSlot *previous = 0;
  DWORD total = ahead->start_total, offset = ahead->first_offset;
  int i;
  for (i = 0;; i ^= 1) {
    PieceSlot *slot = &ahead->slots[i];
    DWORD room = PieceRoom(ahead->size, total, ahead->piece_size);
    DWORD history = ahead->decoder.history;
    AwaitFlag(&slot->full, 0, &ahead->worker);
    if (__atomic_load_n(&ahead->stop, __ATOMIC_SEQ_CST)) return 0;
    /* The window: the output's last bytes, which end with the previous
     * piece and reach into its own window when that piece is short.  The
     * first piece finds its window, and its bytes decoded ahead, in
     * place. */
    if (previous)
      memcpy(slot->piece - history, previous->piece + previous->produced - history,
             history);
    slot->produced = 0;
    slot->decoded = DecodePiece(&ahead->decoder, slot->piece + offset, room - offset,
                                &slot->produced);
    slot->produced += offset;
    offset = 0;
    slot->finished = ahead->decoder.finished;
    total += slot->produced;
    TurnFlag(&slot->full, 1, &ahead->caller);
    /* The caller stops at any of these; no further piece is wanted. */
    if (!slot->decoded || slot->finished || slot->produced == 0) return 0;
    previous = slot;
  }
}

static void CloseEvents(AheadDecode *ahead) {
  if (ahead->caller.wake) CloseHandle(ahead->caller.wake);
  if (ahead->worker.wake) CloseHandle(ahead->worker.wake);
}

/* The events and the worker, which starts decoding at once; 0, with
 * nothing left open, when one of them cannot be had. */
static HANDLE StartWorker(AheadDecode *ahead) {
  HANDLE worker;
  ahead->caller.sleeping = ahead->worker.sleeping = 0;
  ahead->caller.wake = CreateEventA(0, FALSE, FALSE, 0);
  ahead->worker.wake = ahead->caller.wake ? CreateEventA(0, FALSE, FALSE, 0) : 0;
  if (!ahead->worker.wake) {
    CloseEvents(ahead);
    return 0;
  }
  worker = CreateThread(0, kWorkerStackBytes, DecodeAhead, ahead, 0, 0);
  if (!worker) CloseEvents(ahead);
  return worker;
}

/* The caller's wait for a piece: the expected member's start, a stretch
 * at a time with a look at the flag between, and when there is none of
 * it to decode, the plain wait. */
static void AwaitPiece(const int *full, Sleeper *self) {
  while (!__atomic_load_n(full, __ATOMIC_ACQUIRE))
    if (!DecodeExpectedAhead(kAheadStretch)) break;
  AwaitFlag(full, 1, self);
}

/* The member through the worker.  Returns 0 when the worker cannot be
 * started (nothing handed over yet), else 1 with the outcome in *result. */
static int DecodeOnWorker(const MemberStart *start, DWORD size, BYTE *buffer,
                          DWORD piece_size, MemberPieceSink take, void *context,
                          int *refused, int *result) {
  AheadDecode ahead;
  HANDLE worker;
  DWORD total = start->piece_start;
  int i;
  ahead.decoder = start->decoder;
  ahead.size = size;
  ahead.start_total = start->piece_start;
  ahead.first_offset = start->partial;
  ahead.piece_size = piece_size;
  ahead.slots[0].piece = buffer + DECODER_WINDOW;
  ahead.slots[1].piece = buffer + 2 * DECODER_WINDOW + piece_size;
  ahead.slots[0].full = ahead.slots[1].full = 0;
  ahead.stop = 0;
  PlaceStart(start, ahead.slots[0].piece);
  worker = StartWorker(&ahead);
  if (!worker) return 0;

  /* The whole pieces decoded ahead go while the worker decodes on; then
   * the same steps as DecodeHere, with the decoding done ahead. */
  *result = 0;
  if (!HandOverPieces(start, take, context)) {
    *refused = 1;
    goto stop;
  }
  if (start->decoder.finished) {
    *result = total == size;
    goto stop;
  }
  for (i = 0;; i ^= 1) {
    const PieceSlot *slot = &ahead.slots[i];
    AwaitPiece(&slot->full, &ahead.caller);
    if (!slot->decoded) break;
    if (!take(context, slot->piece, slot->produced)) {
      *refused = 1;
      break;
    }
    total += slot->produced;
    if (slot->finished) {
      *result = total == size;
      break;
    }
    if (slot->produced == 0) break;
    TurnFlag(&ahead.slots[i].full, 0, &ahead.worker);
  }

stop:
  /* Whether the worker waits for a slot or is still decoding one, it finds
   * the stop flag at its next wait, which both slots now end, and stops. */
  __atomic_store_n(&ahead.stop, 1, __ATOMIC_SEQ_CST);
  TurnFlag(&ahead.slots[0].full, 0, &ahead.worker);
  TurnFlag(&ahead.slots[1].full, 0, &ahead.worker);
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  CloseEvents(&ahead);
  return 1;
}

/* Two threads run side by side only on two processors or more; on one the
 * spinning side would hold up the other. */
static int SeveralProcessors(void) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 1;
}

int DecodeMemberPieces(const BYTE *stream, DWORD stored_size, DWORD size, BYTE *buffer,
                       DWORD piece_size, MemberPieceSink take, void *context,
                       int *refused) {
  MemberStart start;
  int result;
  *refused = 0;
  FindStart(stream, stored_size, size, piece_size, &start);
  /* A member of one piece has nothing to overlap.  How far it was decoded
   * ahead does not enter into it, so that the platform calls stay the
   * same. */
  if (size > piece_size && SeveralProcessors() &&
      DecodeOnWorker(&start, size, buffer, piece_size, take, context, refused, &result))
    return result;
  return DecodeHere(&start, size, buffer, piece_size, take, context, refused);
}
