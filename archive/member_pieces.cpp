/* Piecewise decoding of a member, overlapped with the caller's writing.
 *
 * Decoding is the larger share of an update's time and writing the
 * smaller, and they need not wait for each other: while the caller writes
 * one piece, a worker thread decodes the next into the other slot of the
 * buffer.  The worker touches nothing but its job (the decoder and the two
 * slots) and the flags; every other platform call (the caller's writes
 * among them) stays on the calling thread, in the same order as without
 * the worker.
 *
 * The worker lives for the run: made at the first member of several
 * pieces, it waits between members for the next job, and EndMemberPieces
 * ends it (under Wine, making a thread and its events goes to Wine's
 * server, too often to do per member).  A job is handed over through the
 * busy flag, each piece through its slot's full flag, slot 0, 1, 0, 1, ...:
 *   caller: set up the job, turn busy to 1; take the pieces; at the end
 *           set stop and empty both slots; wait until busy is 0
 *   worker: wait until busy is 1; for each piece: wait until full[i] is
 *           0, look at stop, decode into slot i, turn full[i] to 1; after
 *           the last piece or at stop, turn busy to 0
 *   caller: wait until full[i] is 1; take slot i; turn it to 0
 * The job is written by the caller only while busy is 0, a slot by the
 * worker only while its flag is 0 and read by the caller only while it is
 * 1; the window for the next piece is copied out of the slot the caller
 * may be reading, which both only read.  A waiting side spins on the flag,
 * and only then sleeps on an event of its own, which the other side sets
 * only when it sleeps: a piece takes a few hundred microseconds, and a
 * system call per hand-over (under Wine, a call to its server) cost more
 * than the overlap gained.
 *
 * Decoding one member is a chain no second thread can share, so on two
 * processors the worker alone would leave the caller idle for most of
 * each piece.  The caller spends those waits on the member named to come
 * next (ExpectMemberPieces): a stretch of its start at a time, into a
 * buffer of its own, looking at the slot's flag between stretches.  What
 * it keeps is that decoder's state and the bytes it produced.
 *
 * The decoder fills every room exactly, and its state depends on the
 * output position alone (decompress.h), so the pieces are the same however
 * a member's bytes were decoded: at its turn the whole pieces among its
 * bytes decoded ahead are handed over as they lie, the rest goes in front
 * of the first slot's piece, and decoding goes on from the saved state.
 * The writes, and every other platform call, come in the same order and
 * sizes whatever the timing: fault injection counts them alike. */
#include "archive/member_pieces.h"

#include <string.h>

/* The worker needs little: the decoder keeps its state in the record. */
#define WORKER_STACK_BYTES (64u * 1024u)

/* How long a side spins on a flag before it sleeps on its event (one to
 * a few milliseconds, by the processor's pause): longer than a piece
 * takes to decode or to write, so that a hand-over seldom sleeps. */
#define SPINS_BEFORE_SLEEP (1 << 16)

/* How much of the expected member the caller decodes between two looks
 * at the slot's flag: a few tens of microseconds, short beside a piece. */
#define AHEAD_STRETCH (32u * 1024u)

typedef struct PieceSlot {
  BYTE *piece;    /* DECODER_WINDOW bytes of room lie in front of it */
  DWORD produced; /* bytes to hand over */
  int decoded;    /* DecodePiece's result: 0, the piece holds damage */
  int last;       /* no piece follows */
  int complete;   /* the stream ended exactly at the member's size */
  int full;       /* 1: a piece for the caller; 0: room for the worker */
} PieceSlot;

/* One member's decoding from where its turn found it: the decoder, the
 * bytes decoded into pieces so far, and those of the first piece that
 * lie in slot 0 already (decoded ahead). */
typedef struct MemberJob {
  StreamDecoder decoder;
  DWORD size;
  DWORD piece_size;
  DWORD total;
  DWORD offset;
  PieceSlot slots[2];
  int stop; /* the caller takes no more pieces */
} MemberJob;

/* One side's way to sleep until the other turns a flag: its event, and
 * whether it sleeps (or is about to), so that the other sets the event
 * only then. */
typedef struct Sleeper {
  HANDLE wake; /* auto-reset */
  int sleeping;
} Sleeper;

/* The run's worker.  tried: made, or found not to be had, since the last
 * EndMemberPieces. */
static struct {
  HANDLE thread;
  int tried;
  Sleeper caller, worker;
  int busy; /* 1 while the worker holds the job */
  int quit;
  MemberJob job;
} Worker;

/* A member's decode by its stream; stream 0 is none. */
typedef struct MemberRef {
  const BYTE *stream;
  DWORD stored_size;
  DWORD size;
} MemberRef;
static const MemberRef NoMember = {0, 0, 0};

/* The member named to come next, and the one whose start NextBytes holds:
 * produced bytes, with the decoder where they end.  The calling thread's
 * alone. */
static struct {
  MemberRef expected;
  MemberRef held;
  StreamDecoder decoder;
  DWORD produced;
} Next;
static BYTE NextBytes[MEMBER_AHEAD_BYTES];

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
  for (spins = 0; spins < SPINS_BEFORE_SLEEP; spins++) {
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

static int SameMember(const MemberRef *member, const MemberRef *other) {
  return member->stream && member->stream == other->stream &&
         member->stored_size == other->stored_size && member->size == other->size;
}

void ExpectMemberPieces(const BYTE *stream, DWORD stored_size, DWORD size) {
  Next.expected.stream = stream;
  Next.expected.stored_size = stored_size;
  Next.expected.size = size;
}

int DecodeExpectedAhead(DWORD bytes) {
  DWORD room, produced = 0;
  if (!Next.expected.stream) return 0;
  if (!SameMember(&Next.held, &Next.expected)) {
    /* Another member's bytes, if any, give way to the expected one. */
    Next.held = Next.expected;
    StartDecoding(&Next.decoder, Next.held.stream, Next.held.stored_size);
    Next.produced = 0;
  }
  /* No further than the member's size: its turn finds a stream that runs
   * on past it. */
  room = Next.held.size < MEMBER_AHEAD_BYTES ? Next.held.size : MEMBER_AHEAD_BYTES;
  room -= Next.produced;
  if (room > bytes) room = bytes;
  if (Next.decoder.finished || room == 0) return 0;
  if (!DecodePiece(&Next.decoder, NextBytes + Next.produced, room, &produced)) {
    /* Damaged: its turn decodes it afresh and finds the damage there. */
    Next.expected = Next.held = NoMember;
    return 0;
  }
  Next.produced += produced;
  return 1;
}

DWORD DecodedAheadBytes(void) {
  return SameMember(&Next.expected, &Next.held) ? Next.produced : 0;
}

/* The room of the piece that starts total bytes into a member of size
 * bytes: a whole piece, or what is left. */
static DWORD PieceRoom(DWORD size, DWORD total, DWORD piece_size) {
  return size - total < piece_size ? size - total : piece_size;
}

/* Decodes the job's next piece into slot, behind the window: in place for
 * the first piece, else the output's last bytes, which end with the
 * previous piece and reach into its own window when that piece is short. */
static void DecodeSlot(MemberJob *job, PieceSlot *slot, const PieceSlot *previous) {
  DWORD room = PieceRoom(job->size, job->total, job->piece_size);
  DWORD history = job->decoder.history;
  if (previous)
    memcpy(slot->piece - history, previous->piece + previous->produced - history,
           history);
  slot->produced = 0;
  slot->decoded = DecodePiece(&job->decoder, slot->piece + job->offset,
                              room - job->offset, &slot->produced);
  slot->produced += job->offset;
  job->offset = 0;
  job->total += slot->produced;
  /* A full last piece without the end-of-stream code is a stream that
   * runs on past the member's size; one short of it, a stream that ends
   * before. */
  slot->complete = job->decoder.finished && job->total == job->size;
  slot->last = !slot->decoded || job->decoder.finished || job->total == job->size;
}

/* The worker's side of a job: each piece into the next slot once the
 * caller has emptied it, until the last piece or the caller's stop. */
static void DecodeJob(MemberJob *job) {
  const PieceSlot *previous = 0;
  int i;
  for (i = 0;; i ^= 1) {
    PieceSlot *slot = &job->slots[i];
    int last;
    AwaitFlag(&slot->full, 0, &Worker.worker);
    if (__atomic_load_n(&job->stop, __ATOMIC_SEQ_CST)) return;
    DecodeSlot(job, slot, previous);
    last = slot->last;
    TurnFlag(&slot->full, 1, &Worker.caller);
    if (last) return;
    previous = slot;
  }
}

static DWORD WINAPI RunWorker(LPVOID unused) {
  (void)unused;
  for (;;) {
    AwaitFlag(&Worker.busy, 1, &Worker.worker);
    if (__atomic_load_n(&Worker.quit, __ATOMIC_SEQ_CST)) return 0;
    DecodeJob(&Worker.job);
    TurnFlag(&Worker.busy, 0, &Worker.caller);
  }
}

static void CloseEvents(void) {
  if (Worker.caller.wake) CloseHandle(Worker.caller.wake);
  if (Worker.worker.wake) CloseHandle(Worker.worker.wake);
  Worker.caller.wake = Worker.worker.wake = 0;
}

/* Two threads run side by side only on two processors or more; on one the
 * spinning side would hold up the other. */
static int SeveralProcessors(void) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 1;
}

/* 1 when the worker runs: made at the run's first call, with nothing left
 * open when an event or the thread cannot be had, and not tried again
 * until EndMemberPieces. */
static int WorkerReady(void) {
  if (Worker.tried) return Worker.thread != 0;
  Worker.tried = 1;
  if (!SeveralProcessors()) return 0;
  Worker.caller.sleeping = Worker.worker.sleeping = 0;
  Worker.busy = Worker.quit = 0;
  Worker.caller.wake = CreateEventA(0, FALSE, FALSE, 0);
  if (Worker.caller.wake) Worker.worker.wake = CreateEventA(0, FALSE, FALSE, 0);
  if (Worker.worker.wake)
    Worker.thread = CreateThread(0, WORKER_STACK_BYTES, RunWorker, 0, 0, 0);
  if (!Worker.thread) CloseEvents();
  return Worker.thread != 0;
}

void EndMemberPieces(void) {
  Next.expected = Next.held = NoMember;
  if (Worker.thread) {
    __atomic_store_n(&Worker.quit, 1, __ATOMIC_SEQ_CST);
    TurnFlag(&Worker.busy, 1, &Worker.worker);
    WaitForSingleObject(Worker.thread, INFINITE);
    CloseHandle(Worker.thread);
    Worker.thread = 0;
    CloseEvents();
  }
  Worker.tried = 0;
}

/* Sets the job at the member's start: where its bytes decoded ahead end,
 * when they are held and sound, else the stream's start.  Returns the
 * bytes of the whole pieces among them, for the caller to hand over from
 * NextBytes; the rest goes in front of slot 0's decoding with the window
 * before it.  The member's last piece, when it is whole among them (the
 * stream or the member ended there), goes through the slot too, to be
 * judged as every last piece is.  The member is then held and expected no
 * longer: the next one expected may take NextBytes once they are handed
 * over. */
static DWORD StartJob(MemberJob *job, const MemberRef *member, BYTE *buffer,
                      DWORD piece_size) {
  DWORD held = 0, whole, before;
  if (SameMember(member, &Next.held)) {
    job->decoder = Next.decoder;
    held = Next.produced;
    Next.held = NoMember;
  } else {
    StartDecoding(&job->decoder, member->stream, member->stored_size);
  }
  if (SameMember(member, &Next.expected)) Next.expected = NoMember;
  whole = held / piece_size * piece_size;
  if (whole > 0 && whole == held && (job->decoder.finished || held == member->size))
    whole -= piece_size;
  job->size = member->size;
  job->piece_size = piece_size;
  job->total = whole;
  job->offset = held - whole;
  job->slots[0].piece = buffer + DECODER_WINDOW;
  job->slots[1].piece = buffer + 2 * DECODER_WINDOW + piece_size;
  job->slots[0].full = job->slots[1].full = 0;
  job->stop = 0;
  before = whole < DECODER_WINDOW ? whole : DECODER_WINDOW;
  if (held)
    memcpy(job->slots[0].piece - before, NextBytes + whole - before,
           before + job->offset);
  return whole;
}

/* The caller's wait for a piece: the expected member's start, a stretch
 * at a time with a look at the flag between, and when there is none of
 * it to decode, the plain wait. */
static void AwaitPiece(const int *full) {
  while (!__atomic_load_n(full, __ATOMIC_ACQUIRE))
    if (!DecodeExpectedAhead(AHEAD_STRETCH)) break;
  AwaitFlag(full, 1, &Worker.caller);
}

/* Takes the job's pieces in slot order: decoded by the worker, or here
 * when there is none.  Returns the member's outcome. */
static int TakePieces(MemberJob *job, int on_worker, MemberPieceSink take, void *context,
                      int *refused) {
  const PieceSlot *previous = 0;
  int i;
  for (i = 0;; i ^= 1) {
    PieceSlot *slot = &job->slots[i];
    if (on_worker)
      AwaitPiece(&slot->full);
    else
      DecodeSlot(job, slot, previous);
    if (!slot->decoded) return 0;
    if (!take(context, slot->piece, slot->produced)) {
      *refused = 1;
      return 0;
    }
    if (slot->last) return slot->complete;
    if (on_worker) TurnFlag(&slot->full, 0, &Worker.worker);
    previous = slot;
  }
}

int DecodeMemberPieces(const BYTE *stream, DWORD stored_size, DWORD size, BYTE *buffer,
                       DWORD piece_size, MemberPieceSink take, void *context,
                       int *refused) {
  const MemberRef member = {stream, stored_size, size};
  MemberJob here;
  DWORD whole, offset;
  int result = 0;
  /* A member of one piece has nothing to overlap.  How far it was decoded
   * ahead does not enter into it, so that the platform calls stay the
   * same. */
  const int on_worker = size > piece_size && WorkerReady();
  MemberJob *const job = on_worker ? &Worker.job : &here;
  *refused = 0;
  whole = StartJob(job, &member, buffer, piece_size);
  if (on_worker) TurnFlag(&Worker.busy, 1, &Worker.worker);

  /* The whole pieces decoded ahead go while the worker decodes on, before
   * any wait lets the next member expected into NextBytes. */
  for (offset = 0; offset < whole; offset += piece_size) {
    if (!take(context, NextBytes + offset, piece_size)) {
      *refused = 1;
      break;
    }
  }
  if (!*refused) result = TakePieces(job, on_worker, take, context, refused);

  if (on_worker) {
    /* Whether the worker waits for a slot or is still decoding one, it
     * finds the stop flag at its next wait, which both slots now end; when
     * it has stopped on its own these change nothing it looks at. */
    __atomic_store_n(&job->stop, 1, __ATOMIC_SEQ_CST);
    TurnFlag(&job->slots[0].full, 0, &Worker.worker);
    TurnFlag(&job->slots[1].full, 0, &Worker.worker);
    AwaitFlag(&Worker.busy, 0, &Worker.caller);
  }
  return result;
}

/* Tried and left out:
 *   - a hand-over through the events alone, with no spinning first: under
 *     Wine each event call goes to its server, and the member of 10^9
 *     bytes took 1.85 to 1.94 s (pieces of 256 or 512 KiB), against 1.41
 *     and 1.50 s spinning first and 1.54 and 1.63 s with no worker;
 *   - a buffer of 2 MiB for the next member's start instead of 4: the 16
 *     end-to-end members under Wine in 0.240 and 0.224 s against 0.154 to
 *     0.185 s. */
