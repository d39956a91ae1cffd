/* Decoder for the archive's compressed streams.
 *
 * A stream interleaves 32-bit little-endian control words with whole data
 * bytes, in exactly the order the decoder needs them: a control word is
 * taken at the read position only when a code bit is needed and the
 * previous word's 32 bits are used up; a data byte is taken at the read
 * position when the code reaches it.  Code bits are read most significant
 * first:
 *
 *   1                 byte b              literal b
 *   0 1 0             byte b              2 bytes from distance b + 1
 *   0 1 1             byte b, 3 bits t    w = 8b + t; w == 2047 ends the
 *                                         stream, else 2 bytes from w + 257
 *   0 0 distance length                   3..282 bytes from 1..8192
 *
 *   distance: prefix  byte b  extra t      distance
 *             1       b       1 bit        1 +        2b + t
 *             0 1     b       1 bit        1 +  512 + 2b + t
 *             0 0 1   b       2 bits       1 + 1024 + 4b + t
 *             0 0 0 1 b       3 bits       1 + 2048 + 8b + t
 *             0 0 0 0 b       4 bits       1 + 4096 + 16b + t
 *   length:   1 -> 3, 0 1 -> 4, 0 0 1 t -> 5 + t, 0 0 0 1 tt -> 7 + t,
 *             0 0 0 0 1 tttt -> 11 + t, 0 0 0 0 0 byte b -> 27 + b
 *
 * A match copies byte by byte from distance d back in the output, so a
 * distance below the length repeats the last d bytes.  The window is the
 * output decoded so far: the whole buffer for DecompressStream, the piece
 * and the history the caller keeps in front of it for DecodePiece.
 *
 * Decoding runs in two loops.  The fast loop works while the input and the
 * piece both have room for the largest single step, so it checks nothing
 * but distances, and those only until a window's worth of output lies
 * behind; it may write past the end of a match (never past the margin it
 * holds), and later output overwrites those bytes.  The checked
 * loop takes the last bytes one bit and one byte at a time with every
 * bound tested, and fills the piece exactly: a match that does not fit is
 * cut at the piece's end, and the next piece begins with the rest of it,
 * before either loop runs.  The size of the piece only moves the fast
 * loop's output margin. */
#include "archive/decompress.h"

#include <string.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "control words are loaded as host-order 32-bit values"
#endif

/* Code constants. */
#define END_OF_STREAM_WORD 2047 /* far pair form value that ends the stream */
#define FAR_PAIR_BASE 257       /* distance of far pair form value 0 */
#define LENGTH_BYTE_BASE 27     /* length of long form byte 0 */
#define DISTANCE_FORMS 5
#define LENGTH_FORMS 6

/* Long-match distance forms by the number of 0 prefix bits (the fourth 0
 * ends the prefix without a 1). */
static const BYTE DistanceExtraBits[DISTANCE_FORMS] = {1, 1, 2, 3, 4};
static const WORD DistanceBase[DISTANCE_FORMS] = {0, 512, 1024, 2048, 4096};

/* Long-match length forms by the number of leading 0 bits; the last form
 * (five zeros) takes its length from a data byte. */
static const BYTE LengthCodeBits[LENGTH_FORMS] = {1, 2, 4, 6, 9, 5};
static const BYTE LengthExtraBits[LENGTH_FORMS] = {0, 0, 1, 2, 4, 0};
static const BYTE LengthBase[LENGTH_FORMS] = {3, 4, 5, 7, 11, LENGTH_BYTE_BASE};

/* The fast loop's tables.
 *
 * RunHeads is indexed by the top 11 bits of the control word (used bits
 * are shifted out, zeros come in below).  Eleven bits rather than twelve:
 * the table of 16 KiB leaves room in the first-level cache for the window
 * and the stream, which measured faster than the longer runs 12 decode.  Each entry gives
 * the run of leading 1 bits (each a literal) and the head of the match that the 0 after
 * them starts: how many bits the run and the head take up to the distance byte, and how
 * the distance is made.  Both pair forms fit the long forms' rule distance = base + (byte
 * << extra | extra bits) + 1: the near pair with no extra bits, the far pair with its 3
 * bits and base 256 (so the end-of-stream code reads as distance 2304).  When the 11 bits
 * hold no whole head behind the run (a run of 6 or more, or 11 ones), the entry's bit
 * count is INCOMPLETE_HEAD, which no word has. */
typedef struct RunHead {
  BYTE run;   /* leading 1 bits: literals */
  BYTE bits;  /* run + the match's bits before its distance byte */
  BYTE extra; /* distance bits right after the distance byte */
  BYTE pair;  /* 1 for a pair (length 2), 0 for a long match */
  BYTE shift; /* 31 - extra: after a shift by one, brings the extra bits down */
  BYTE unused;
  WORD base1; /* distance base + 1 */
} RunHead;

#define INCOMPLETE_HEAD 33
#define RUN_HEAD_BITS 11

static RunHead RunHeads[1u << RUN_HEAD_BITS];

/* Long-match length codes by their first nine bits (the longest code):
 * the length and the code's bit count; length 0 marks the byte form.  The
 * second table answers for a pair: length 2, no bits, whatever the index,
 * so that the fast loop looks a length up the same way for both kinds. */
typedef struct LengthCode {
  WORD length;
  WORD bits;
} LengthCode;

static LengthCode LengthCodes[2][512];
static int TablesReady;

/* Fills RunHeads and LengthCodes from the code forms; run once, on first
 * use. */
static void BuildTables(void) {
  for (DWORD i = 0; i < COUNTOF(LengthCodes[0]); i++) {
    DWORD lz = 0;
    while (lz < LENGTH_FORMS - 1 && !(i & (256u >> lz))) lz++;
    if (lz == LENGTH_FORMS - 1) {
      LengthCodes[0][i].length = 0;
    } else {
      DWORD ext = LengthExtraBits[lz];
      DWORD t = (i >> (9 - (lz + 1) - ext)) & ((1u << ext) - 1);
      LengthCodes[0][i].length = (WORD)(LengthBase[lz] + t);
    }
    LengthCodes[0][i].bits = LengthCodeBits[lz];
    LengthCodes[1][i].length = 2;
    LengthCodes[1][i].bits = 0;
  }
  for (DWORD i = 0; i < COUNTOF(RunHeads); i++) {
    RunHead *h = &RunHeads[i];
    DWORD run = 0, head_bits, zeros;
    while (run < RUN_HEAD_BITS && (i & (1u << (RUN_HEAD_BITS - 1 - run)))) run++;
    /* The head's bits after the match's 0, filled with zeros past the 11. */
    DWORD after = (i << (run + 1)) & ((1u << RUN_HEAD_BITS) - 1);
    DWORD top = after >> (RUN_HEAD_BITS - 1);
    h->run = (BYTE)run;
    if (top) { /* 0 1: a pair; the next bit picks the form */
      DWORD far_form = (after >> (RUN_HEAD_BITS - 2)) & 1;
      head_bits = 3;
      h->pair = 1;
      h->extra = far_form ? 3 : 0;
      h->base1 = far_form ? FAR_PAIR_BASE : 1;
    } else { /* 0 0: a long match; up to four prefix bits */
      zeros = 0;
      while (zeros < DISTANCE_FORMS - 1 &&
             !((after << (zeros + 1)) & (1u << (RUN_HEAD_BITS - 1))))
        zeros++;
      head_bits = 2 + zeros + (zeros < DISTANCE_FORMS - 1);
      h->pair = 0;
      h->extra = DistanceExtraBits[zeros];
      h->base1 = (WORD)(DistanceBase[zeros] + 1);
    }
    h->shift = (BYTE)(31 - h->extra);
    h->bits = run + head_bits <= RUN_HEAD_BITS ? (BYTE)(run + head_bits)
                                               : (BYTE)INCOMPLETE_HEAD;
  }
  TablesReady = 1;
}

/* The end-of-stream code as the far-pair head reads it: 257 + 2047. */
#define END_OF_STREAM_DISTANCE (FAR_PAIR_BASE + END_OF_STREAM_WORD)

/* Fast loop margins (bytes that must remain at the top of an iteration).
 * An iteration is a run of literals and the match after it, or (on the
 * slow side) a run alone, or a new control word.  A run takes at most the
 * table's 11 literals, and when those were all ones, the rest of the word
 * (21 more) on the slow side: at most 32 in all.
 *
 * Input: the first 11 literals are copied as one 16-byte block, the rest
 * as one of 32 bytes from at most 11 on: 11 + 32 = 43.  After a run of at
 * most 32 the match's head may need the next control word (4), then comes
 * the distance byte (1), the rest of the code may need the next word (4;
 * the longest code has 2 + 4 + 4 + 9 = 19 bits, so one code takes at most
 * one new word), then the length byte (1): 32 + 4 + 1 + 4 + 1 = 42.
 *
 * Output: a match of distance 8 or more writes at least 32 bytes and then
 * 16-byte blocks until its end is reached (at most 282 + 15 = 297), one of
 * distance below 8 16-byte blocks at a stride of 12 to 16, the last
 * starting before byte 282 (at most 297).  The literals' blocks write at
 * most 43 bytes but advance at most 32 before the match: 32 + 297. */
#define LONGEST_RUN 32
#define MATCH_ROOM (282 + 15)
#define FAST_INPUT_MARGIN (RUN_HEAD_BITS + 32)
#define FAST_OUTPUT_MARGIN (LONGEST_RUN + MATCH_ROOM)

static inline DWORD LoadWord(const BYTE *p) {
  DWORD v;
  memcpy(&v, p, sizeof(v));
  return v;
}

static inline void Copy8(BYTE *to, const BYTE *from) { memcpy(to, from, 8); }

/* Leading zero count of a nonzero word. */
static inline DWORD LeadingZeros(DWORD v) { return (DWORD)__builtin_clz(v); }

/* 16 bytes as two 8-byte halves, both loaded before either is stored: a
 * vector move where the target has one, plain moves elsewhere.  (A plain
 * 16-byte memcpy becomes a slow string move when optimising for size,
 * as the updater is built.) */
static inline void Copy16(BYTE *to, const BYTE *from) {
  ULONGLONG low, high;
  memcpy(&low, from, 8);
  memcpy(&high, from + 8, 8);
  memcpy(to, &low, 8);
  memcpy(to + 8, &high, 8);
}

/* Match copy for the fast loop.  Entry: 2 <= length <= 282, distance
 * within the output so far, at least MATCH_ROOM bytes of room at out.
 * Writes the bytes of the byte-by-byte rule, then more (never past
 * MATCH_ROOM in all); returns the match's end.
 *
 * A block may only read bytes written before it, so the block size follows
 * the distance.  Distances of 8 or more (nine matches in ten) take their
 * first 32 bytes as four 8-byte blocks, each stored before the next is
 * loaded, without looking at the length: most matches are short, and one
 * test of the distance there measured faster than telling 16 and more
 * from 8 to 15 (a branch the data decides, so often mispredicted).  Only
 * longer matches go on in 16-byte blocks (distance 16 or more) or 8-byte
 * ones.  Distances below 8 are a pattern fill. */
static inline BYTE *CopyMatchFast(BYTE *out, DWORD distance, DWORD length) {
  BYTE *end = out + length;
  const BYTE *from = out - distance;
  if (distance >= 8) {
    Copy8(out, from);
    Copy8(out + 8, from + 8);
    Copy8(out + 16, from + 16);
    Copy8(out + 24, from + 24);
    if (length <= 32) return end;
    out += 32;
    from += 32;
    if (distance >= 16) {
      do {
        Copy16(out, from);
        out += 16;
        from += 16;
      } while (out < end);
      return end;
    }
    do {
      Copy8(out, from);
      Copy8(out + 8, from + 8);
      out += 16;
      from += 16;
    } while (out < end);
    return end;
  }
  /* Lay down 8 bytes by the plain rule and 8 more from the smallest
   * multiple of the period that is >= 8 back (which reads only the first
   * 8); those 16 bytes then repeat at the largest multiple of the period
   * that is <= 16, and are stored there from registers, with no load of
   * bytes just written. */
  static const BYTE Spread[8] = {0, 8, 8, 9, 8, 10, 12, 14};
  static const BYTE Stride[8] = {0, 16, 16, 15, 16, 15, 12, 14};
  for (int i = 0; i < 8; i++) out[i] = from[i];
  if (length <= 8) return end;
  Copy8(out + 8, out + 8 - Spread[distance]);
  ULONGLONG low, high;
  memcpy(&low, out, 8);
  memcpy(&high, out + 8, 8);
  for (BYTE *to = out + Stride[distance]; to < end; to += Stride[distance]) {
    memcpy(to, &low, 8);
    memcpy(to + 8, &high, 8);
  }
  return end;
}

/* Bit source of the checked loop: the read position, the stream's end, the
 * current control word (unused bits at the top) and its unused bit count. */
typedef struct StreamCursor {
  const BYTE *next;
  const BYTE *end;
  DWORD word;
  DWORD bits;
} StreamCursor;

/* Reads count (<= 8) bits, taking a new control word whenever a bit is
 * needed and none is left. */
static int ReadBits(StreamCursor *c, DWORD count, DWORD *value) {
  DWORD v = 0;
  for (DWORD i = 0; i < count; i++) {
    if (c->bits == 0) {
      if (c->end - c->next < 4) return 0;
      c->word = LoadWord(c->next);
      c->next += 4;
      c->bits = 32;
    }
    v = (v << 1) | (c->word >> 31);
    c->word <<= 1;
    c->bits--;
  }
  *value = v;
  return 1;
}

static int ReadDataByte(StreamCursor *c, DWORD *value) {
  if (c->next == c->end) return 0;
  *value = *c->next++;
  return 1;
}

/* Number of 0 bits before a 1, reading at most limit bits. */
static int ReadZeroRun(StreamCursor *c, DWORD limit, DWORD *zeros) {
  DWORD n = 0, bit;
  while (n < limit) {
    if (!ReadBits(c, 1, &bit)) return 0;
    if (bit) break;
    n++;
  }
  *zeros = n;
  return 1;
}

/* How a run of either loop ended: at a match that reaches before the
 * first output byte or at the stream's end before its end code; stopped
 * (the fast loop at its margins, the checked loop with the piece full);
 * or at the end-of-stream code. */
typedef enum LoopEnd { LoopFailed, LoopStopped, LoopFinished } LoopEnd;

/* Copies the rest of a cut match, as much as fits before out_end, byte by
 * byte (at most one match a piece: no block copies needed).  The distance
 * was checked when the match was read, and the history in front of the
 * piece covers it: both are at most the window and the output so far. */
static BYTE *FinishCutMatch(CutMatch *cut, BYTE *out, const BYTE *out_end) {
  DWORD count = cut->left;
  if (count > (DWORD)(out_end - out)) count = (DWORD)(out_end - out);
  for (DWORD i = 0; i < count; i++, out++) *out = out[-(ptrdiff_t)cut->distance];
  cut->left -= count;
  return out;
}

/* 1 when the next code is a literal: its first bit is a 1.  With the word
 * used up and no whole word left, 0, and reading the code then fails. */
static int NextIsLiteral(const StreamCursor *c) {
  if (c->bits) return (int)(c->word >> 31);
  return c->end - c->next >= 4 && (LoadWord(c->next) >> 31);
}

/* The checked loop: one code at a time, every read and write bounded.  It
 * stops only with the room full or at the end-of-stream code.  A match
 * that does not fit is cut at out_end and the rest kept in *cut; with the
 * room full, no code is read while a cut match has bytes left, and a
 * literal is never read, so that the next code is still read when it is a
 * match (cut whole) or the end-of-stream code.  floor is the first byte a
 * match may reach.
 *
 * Inline, as it was while it was smaller: as a call, the values
 * DecodePiece keeps across it take registers from the fast loop, which
 * then spilled one more value per iteration (callgrind: 1.4% more
 * instructions decoding in pieces). */
static inline LoopEnd DecodeChecked(StreamCursor *c, const BYTE *floor, BYTE **out_pos,
                                    BYTE *out_end, CutMatch *cut) {
  BYTE *out = *out_pos;
  LoopEnd result;
  for (;;) {
    DWORD bit, b, t, distance, length;
    if (out == out_end && (cut->left || NextIsLiteral(c))) {
      result = LoopStopped;
      break;
    }
    if (!ReadBits(c, 1, &bit)) return LoopFailed;
    if (bit) {
      if (!ReadDataByte(c, &b)) return LoopFailed;
      *out++ = (BYTE)b;
      continue;
    }
    if (!ReadBits(c, 1, &bit)) return LoopFailed;
    if (bit) {
      DWORD far_form;
      if (!ReadBits(c, 1, &far_form) || !ReadDataByte(c, &b)) return LoopFailed;
      if (far_form) {
        if (!ReadBits(c, 3, &t)) return LoopFailed;
        DWORD w = 8 * b + t;
        if (w == END_OF_STREAM_WORD) {
          result = LoopFinished;
          break;
        }
        distance = w + FAR_PAIR_BASE;
      } else {
        distance = b + 1;
      }
      length = 2;
    } else {
      DWORD form, lz;
      if (!ReadZeroRun(c, DISTANCE_FORMS - 1, &form) || !ReadDataByte(c, &b) ||
          !ReadBits(c, DistanceExtraBits[form], &t))
        return LoopFailed;
      distance = DistanceBase[form] + (b << DistanceExtraBits[form]) + t + 1;
      if (!ReadZeroRun(c, LENGTH_FORMS - 1, &lz)) return LoopFailed;
      if (lz == LENGTH_FORMS - 1) {
        if (!ReadDataByte(c, &t)) return LoopFailed;
      } else if (!ReadBits(c, LengthExtraBits[lz], &t)) {
        return LoopFailed;
      }
      length = LengthBase[lz] + t;
    }
    if (distance > (DWORD)(out - floor)) return LoopFailed;
    cut->distance = distance;
    cut->left = length;
    out = FinishCutMatch(cut, out, out_end);
    if (cut->left) {
      result = LoopStopped;
      break;
    }
  }
  *out_pos = out;
  return result;
}

/* The fast loop.  Entry assumptions, checked before every iteration: at
 * least FAST_INPUT_MARGIN stream bytes and FAST_OUTPUT_MARGIN bytes of room
 * remain, so no code read or match write inside can pass either end.  On
 * return c and *out_pos describe the exact decoder state at a code
 * boundary.  With check_distances 0 the caller promises that at least
 * DECODER_WINDOW bytes of output lie behind *out_pos, so no distance can
 * reach too far and none is checked.
 *
 * Each iteration takes a run of literals and the match after it from one
 * table entry, decoding from the current control word alone: the bits
 * below its unused ones are zeros, so a code that reads past them shows
 * a bit count above bits.  That happens about once a word, and the slow
 * side then reads the code again with the next word joined on.  Whether
 * a code is a literal or a match is never a branch of its own.
 *
 * Rather than testing both margins each time, the loop runs in batches
 * of as many iterations as the margins allow at the worst (43 bytes read
 * and 320 written each), counting them down. */
static inline LoopEnd FastLoop(StreamCursor *c, BYTE **out_pos, BYTE *out_end,
                               const BYTE *floor, int check_distances) {
  const BYTE *in = c->next;
  BYTE *out = *out_pos;
  DWORD word = c->word; /* unused code bits at the top, zeros below them */
  DWORD bits = c->bits; /* unused bits in word */
  LoopEnd result = LoopStopped;
  for (;;) {
    size_t in_batch = (size_t)(c->end - in) / FAST_INPUT_MARGIN;
    size_t out_batch = (size_t)(out_end - out) / FAST_OUTPUT_MARGIN;
    size_t batch = in_batch < out_batch ? in_batch : out_batch;
    if (batch == 0) break;
    do {
      const RunHead *head = &RunHeads[word >> (32 - RUN_HEAD_BITS)];
      DWORD run = head->run;
      DWORD n = head->bits;
      Copy16(out, in);
      out += run;
      in += run;
      if (n <= bits) {
        word <<= n;
        bits -= n;
      } else {
        /* The run's literals are taken; what follows is not whole in the
         * word's unused bits or not whole in the entry's 11. */
        word <<= run;
        bits -= run;
        if (word >> 31) {
          /* A run longer than the entry's 11 bits (which were all ones, so
           * at most 21 bits are left): the rest of it at once. */
          DWORD more = LeadingZeros(~word);
          Copy16(out, in);
          Copy16(out + 16, in + 16);
          out += more;
          in += more;
          word <<= more;
          bits -= more;
        }
        if (bits == 0) {
          /* A code starts here and the word is used up. */
          word = LoadWord(in);
          in += 4;
          bits = 32;
          continue;
        }
        /* The match's head, read from the word with the next one joined
         * on behind its unused bits (that word stands at in, since no
         * data byte comes between). */
        DWORD next = LoadWord(in);
        head = &RunHeads[(word | next >> bits) >> (32 - RUN_HEAD_BITS)];
        n = head->bits;
        if (n <= bits) {
          word <<= n;
          bits -= n;
        } else {
          word = next << (n - bits);
          bits = 32 - (n - bits);
          in += 4;
        }
      }

      /* The distance byte, then the extra distance bits and, for a long
       * match, its length code: at most 4 + 9 bits. */
      DWORD b = *in++;
      DWORD extra = head->extra;
      DWORD low = word;
      const LengthCode *code = &LengthCodes[head->pair][(word << extra) >> 23];
      n = extra + code->bits;
      if (n <= bits) {
        word <<= n;
        bits -= n;
      } else {
        /* Across the word's end; the next word follows the distance byte.
         * (bits may be 0 here, and the view is then the next word.) */
        DWORD next = LoadWord(in);
        low = word | next >> bits;
        code = &LengthCodes[head->pair][(low << extra) >> 23];
        n = extra + code->bits;
        word = next << (n - bits);
        bits = 32 - (n - bits);
        in += 4;
      }
      DWORD distance = head->base1 + (b << extra) + ((low >> 1) >> head->shift);
      DWORD length = code->length;
      if (length == 0) length = LENGTH_BYTE_BASE + *in++; /* after the code's last bit */
      if (distance == END_OF_STREAM_DISTANCE && head->pair) {
        result = LoopFinished;
        goto leave;
      }
      if (check_distances && distance > (DWORD)(out - floor)) {
        result = LoopFailed;
        goto leave;
      }
      out = CopyMatchFast(out, distance, length);
    } while (--batch);
    /* Without distance checks the loop stops at the margins only. */
    if (check_distances && out - floor >= (ptrdiff_t)DECODER_WINDOW) break;
  }
leave:
  c->next = in;
  c->word = word;
  c->bits = bits;
  *out_pos = out;
  return result;
}

void StartDecoding(StreamDecoder *decoder, const BYTE *source, DWORD source_size) {
  decoder->next = source;
  decoder->end = source + source_size;
  decoder->word = 0;
  decoder->bits = 0;
  decoder->history = 0;
  decoder->cut.distance = 0;
  decoder->cut.left = 0;
  decoder->finished = 0;
  /* Here rather than in DecodePiece, so that a decode handed to another
   * thread finds them built. */
  if (!TablesReady) BuildTables();
}

int DecodePiece(StreamDecoder *decoder, BYTE *piece, DWORD room, DWORD *produced) {
  BYTE *const out_end = piece + room;
  const BYTE *const floor = piece - decoder->history;
  BYTE *out = piece;
  StreamCursor cursor;
  LoopEnd ended;
  *produced = 0;
  if (decoder->finished) return 1;
  cursor.next = decoder->next;
  cursor.end = decoder->end;
  cursor.word = decoder->word;
  cursor.bits = decoder->bits;

  /* The rest of the match the last piece cut comes first.  While some of
   * it is left the piece is full, so the fast loop does not start and the
   * checked loop stops at once. */
  out = FinishCutMatch(&decoder->cut, out, out_end);

  /* While the output behind is shorter than the window a match may reach
   * too far, and the fast loop checks every distance; from then on none
   * needs it.  (Every piece after the first window's worth starts so.) */
  ended = LoopStopped;
  if (out - floor < (ptrdiff_t)DECODER_WINDOW)
    ended = FastLoop(&cursor, &out, out_end, floor, 1);
  if (ended == LoopStopped && out - floor >= (ptrdiff_t)DECODER_WINDOW)
    ended = FastLoop(&cursor, &out, out_end, floor, 0);
  if (ended == LoopStopped)
    ended = DecodeChecked(&cursor, floor, &out, out_end, &decoder->cut);
  if (ended == LoopFailed) goto fail;
  decoder->finished = ended == LoopFinished;

  decoder->next = cursor.next;
  decoder->word = cursor.word;
  decoder->bits = cursor.bits;
  *produced = (DWORD)(out - piece);
  decoder->history = *produced >= DECODER_WINDOW - decoder->history
                         ? DECODER_WINDOW
                         : decoder->history + *produced;
  return 1;

fail:
  /* Spent: no input left, no bits and nothing cut, so a further call
   * fails at once. */
  decoder->next = decoder->end;
  decoder->bits = 0;
  decoder->cut.left = 0;
  return 0;
}

int DecompressStream(BYTE *destination, DWORD capacity, const BYTE *source,
                     DWORD source_size, DWORD *produced, DWORD *consumed) {
  StreamDecoder decoder;
  DWORD written = 0;
  StartDecoding(&decoder, source, source_size);
  /* One piece, the whole buffer: a code that does not fit is a failure. */
  if (!DecodePiece(&decoder, destination, capacity, &written) || !decoder.finished)
    return 0;
  if (produced) *produced = written;
  if (consumed) *consumed = (DWORD)(decoder.next - source);
  return 1;
}

/* Tried and left out, each no faster on the end-to-end members (x: the
 * throughput against the code above):
 *   - joining the next control word on without a branch: slower (no
 *     figure kept); it puts a load on the serial chain from one code to
 *     the next, where the branch it saves is mispredicted about once a
 *     word;
 *   - one test of the word's end per literal run and match instead of
 *     two: 0.94x;
 *   - 16-byte first copies of a match: 0.96x;
 *   - a multiplied pattern for distances below 8: 1.01x, within noise;
 *   - the whole code (run, head, extra bits and length) from one table
 *     entry where the 11 bits hold it: 1.01x; they do in 56% of the
 *     iterations, and the branch that tells costs what the second lookup
 *     saves;
 *   - a 12-bit RunHeads table: 0.9x (32 KiB crowds the first-level cache);
 *   - compiler options (loop and jump alignment, unrolling, profile
 *     feedback): within 2%. */
