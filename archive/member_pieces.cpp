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
 * (under Wine, a call to its server) cost more than the overlap gained. */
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
  DWORD piece_size;
  PieceSlot slots[2];
  Sleeper caller, worker;
  int stop; /* the caller takes no more pieces */
} AheadDecode;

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

/* The member on the calling thread, in slot 0: decode a piece, hand it
 * over, move the window in front of the piece, again. */
static int DecodeHere(const BYTE *stream, DWORD stored_size, DWORD size, BYTE *buffer,
                      DWORD piece_size, MemberPieceSink take, void *context,
                      int *refused) {
  StreamDecoder decoder;
  BYTE *const piece = buffer + DECODER_WINDOW;
  DWORD total = 0;
  StartDecoding(&decoder, stream, stored_size);
  for (;;) {
    DWORD left = size - total, produced = 0;
    DWORD room = left < piece_size ? left : piece_size;
    if (!DecodePiece(&decoder, piece, room, &produced)) return 0;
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
  DWORD total = 0;
  int i;
  for (i = 0;; i ^= 1) {
    PieceSlot *slot = &ahead->slots[i];
    DWORD left = ahead->size - total;
    DWORD history = ahead->decoder.history;
    AwaitFlag(&slot->full, 0, &ahead->worker);
    if (__atomic_load_n(&ahead->stop, __ATOMIC_SEQ_CST)) return 0;
    /* The window: the output's last bytes, which end with the previous
     * piece and reach into its own window when that piece is short. */
    if (previous)
      memcpy(slot->piece - history, previous->piece + previous->produced - history,
             history);
    slot->produced = 0;
    slot->decoded =
        DecodePiece(&ahead->decoder, slot->piece,
                    left < ahead->piece_size ? left : ahead->piece_size, &slot->produced);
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

/* The member through the worker.  Returns 0 when the worker cannot be
 * started (nothing decoded yet), else 1 with the outcome in *result. */
static int DecodeOnWorker(const BYTE *stream, DWORD stored_size, DWORD size, BYTE *buffer,
                          DWORD piece_size, MemberPieceSink take, void *context,
                          int *refused, int *result) {
  AheadDecode ahead;
  HANDLE worker;
  DWORD total = 0;
  int i;
  StartDecoding(&ahead.decoder, stream, stored_size);
  ahead.size = size;
  ahead.piece_size = piece_size;
  ahead.slots[0].piece = buffer + DECODER_WINDOW;
  ahead.slots[1].piece = buffer + 2 * DECODER_WINDOW + piece_size;
  ahead.slots[0].full = ahead.slots[1].full = 0;
  ahead.stop = 0;
  worker = StartWorker(&ahead);
  if (!worker) return 0;

  /* The same steps as DecodeHere, with the decoding done ahead. */
  *result = 0;
  for (i = 0;; i ^= 1) {
    const PieceSlot *slot = &ahead.slots[i];
    AwaitFlag(&slot->full, 1, &ahead.caller);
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
  int result;
  *refused = 0;
  /* A member of one piece has nothing to overlap. */
  if (size > piece_size && SeveralProcessors() &&
      DecodeOnWorker(stream, stored_size, size, buffer, piece_size, take, context,
                     refused, &result))
    return result;
  return DecodeHere(stream, stored_size, size, buffer, piece_size, take, context,
                    refused);
}
