/* Encoder for the archive's compressed streams; the code tables are in
 * decompress.cpp.  Layout rules the writer keeps:
 *   - four bytes are reserved for a control word when its first bit is
 *     emitted (the first word at the stream's start), and the word is
 *     stored there once its 32 bits are filled and a further bit comes;
 *   - a data byte is appended where the decoder takes it, so a byte that
 *     follows a word's last bit precedes the next word;
 *   - the end-of-stream code closes the stream and the last word's unused
 *     bits are one 1 and then zeros.
 * Every code costs at most 9 bits for each byte it covers (a literal's
 * price), so a block of L bytes adds at most L + L / 8 + 4 bytes to the
 * stream and a stream is never longer than EncodeBound says.
 *
 * Work is split in two: a block's parse (a list of codes, from its bytes
 * and its history alone) and the emission of those codes into the stream
 * (in block order, on the thread that owns the stream). */
#include "archive/encode.h"

#include "archive/decompress.h"

#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr size_t Window = DECODER_WINDOW;  // farthest long-match distance
constexpr size_t PairWindow = 2303;        // farthest pair distance
constexpr size_t NearPairMax = 256;        // farthest near-form pair
constexpr size_t MinLong = 3;
constexpr size_t MaxLong = DECODER_LONGEST_CODE;
constexpr uint32_t EndOfStreamWord = 2047;
static_assert(EncodeHistory == Window, "a block's history is the whole window");
static_assert(EncodeBlockSize >= EncodeHistory, "a block's history lies in one block");

// A parsed code: the bytes it covers in the low 16 bits, its distance in
// the high 16 (0 for a literal, whose byte is the input's).
constexpr uint32_t LiteralCode = 1;
uint32_t MatchCode(size_t length, size_t distance) {
  return uint32_t(distance) << 16 | uint32_t(length);
}

// The codes of one block parsed away from the stream, in a buffer kept
// from block to block (a block of n bytes has at most n codes).  It takes
// the codes the way the stream writer does, so a parser serves both.
struct BlockCodes {
  std::vector<uint32_t> buffer;
  uint32_t *end = nullptr;  // after the last code

  void BeginBlock(size_t n) {
    if (buffer.size() < n) buffer.resize(n);
    end = buffer.data();
  }
  void Literal(uint8_t) { *end++ = LiteralCode; }
  void Pair(size_t distance) { *end++ = MatchCode(2, distance); }
  void Long(size_t distance, size_t length) { *end++ = MatchCode(length, distance); }
  const uint32_t *begin() const { return buffer.data(); }
};

// Most a block of n bytes adds to a stream, the control words it opens
// included.
size_t BlockStreamBound(size_t n) { return n + n / 8 + 8; }

// ---- bit and byte writer -------------------------------------------------

// The stream being written.  Bytes before the pending control word are
// final and can be taken out; the word and the data bytes after it stay
// until the word is filled.  Room is made once per block (Room), so the
// code emitters check nothing.
struct StreamWriter {
  std::vector<uint8_t> buffer;
  size_t pos = 0;       // end of the output so far
  size_t word_pos = 0;  // where the current control word will be stored
  uint32_t word = 0;
  unsigned used = 0;  // bits already in word

  void Start() {
    pos = 0;
    Room(8);
    Reserve();
  }
  void Room(size_t more) {
    if (buffer.size() < pos + more) buffer.resize(pos + more);
  }
  void Reserve() {
    word_pos = pos;
    pos += 4;
    word = 0;
    used = 0;
  }
  void StoreWord() {
    memcpy(&buffer[word_pos], &word, 4);  // little-endian hosts only, as the decoder
  }
  // Appends the low count bits of value, most significant first (count <= 16).
  void Bits(uint32_t value, unsigned count) {
    if (count == 0) return;
    if (used == 32) {
      StoreWord();
      Reserve();
    }
    unsigned room = 32 - used;
    if (count <= room) {
      word |= value << (room - count);
      used += count;
      return;
    }
    // The word fills up: its last bit is followed at once by the next bit,
    // so the next word is reserved now, before any further data byte.
    count -= room;
    word |= value >> count;
    StoreWord();
    Reserve();
    word = (value & ((1u << count) - 1)) << (32 - count);
    used = count;
  }
  void Byte(uint8_t b) { buffer[pos++] = b; }
  void Literal(uint8_t b) {
    Bits(1, 1);
    Byte(b);
  }
  void Pair(size_t distance) {
    if (distance <= NearPairMax) {
      Bits(0b010, 3);
      Byte(uint8_t(distance - 1));
    } else {
      uint32_t w = uint32_t(distance - 257);
      Bits(0b011, 3);
      Byte(uint8_t(w >> 3));
      Bits(w & 7, 3);
    }
  }
  void Long(size_t distance, size_t length) {
    uint32_t v = uint32_t(distance - 1);
    unsigned prefix_zeros, extra;
    uint32_t base;
    if (v < 512)
      prefix_zeros = 0, extra = 1, base = 0;
    else if (v < 1024)
      prefix_zeros = 1, extra = 1, base = 512;
    else if (v < 2048)
      prefix_zeros = 2, extra = 2, base = 1024;
    else if (v < 4096)
      prefix_zeros = 3, extra = 3, base = 2048;
    else
      prefix_zeros = 4, extra = 4, base = 4096;
    v -= base;
    // 0 0, then the prefix: zeros ended by a 1, or four zeros.
    if (prefix_zeros < 4)
      Bits(1, 2 + prefix_zeros + 1);
    else
      Bits(0, 6);
    Byte(uint8_t(v >> extra));

    // The extra bits and the length code are one run of bits.
    uint32_t t = v & ((1u << extra) - 1);
    uint32_t n = uint32_t(length);
    uint32_t code;
    unsigned code_bits;
    if (n == 3)
      code = 1, code_bits = 1;
    else if (n == 4)
      code = 1, code_bits = 2;
    else if (n <= 6)
      code = (1u << 1) | (n - 5), code_bits = 4;
    else if (n <= 10)
      code = (1u << 2) | (n - 7), code_bits = 6;
    else if (n <= 26)
      code = (1u << 4) | (n - 11), code_bits = 9;
    else
      code = 0, code_bits = 5;
    Bits(t << code_bits | code, extra + code_bits);
    if (n > 26) Byte(uint8_t(n - 27));
  }
  // Room for the codes of a block of n bytes, which are then written
  // without checks.
  void BeginBlock(size_t n) { Room(BlockStreamBound(n)); }
  // The codes of one block parsed elsewhere, whose bytes start at src.
  void Block(const uint8_t *src, size_t n, const BlockCodes &codes) {
    BeginBlock(n);
    for (const uint32_t *c = codes.begin(); c != codes.end; c++) {
      uint32_t code = *c;
      size_t length = code & 0xFFFF, distance = code >> 16;
      if (distance == 0)
        Literal(*src);
      else if (length == 2)
        Pair(distance);
      else
        Long(distance, length);
      src += length;
    }
  }
  void Finish() {
    Room(16);
    Bits(0b011, 3);
    Byte(uint8_t(EndOfStreamWord >> 3));
    Bits(EndOfStreamWord & 7, 3);
    if (used < 32) word |= 1u << (31 - used);
    StoreWord();
    word_pos = pos;  // everything is final now
  }
  // Bytes that no later code changes.
  size_t FinalBytes() const { return word_pos; }
  // Forgets the final bytes once the caller has them.
  void DropFinal() {
    memmove(buffer.data(), buffer.data() + word_pos, pos - word_pos);
    pos -= word_pos;
    word_pos = 0;
  }
};

// ---- prices in bits (data bytes count 8) ----------------------------------

constexpr uint32_t LiteralPrice = 9;

uint32_t PairPrice(size_t distance) { return distance <= NearPairMax ? 11 : 14; }

uint32_t LongDistancePrice(size_t distance) {
  return distance <= 512    ? 10
         : distance <= 1024 ? 11
         : distance <= 2048 ? 13
         : distance <= 4096 ? 15
                            : 16;
}

uint32_t LongLengthPrice(size_t length) {
  return length == 3    ? 1
         : length == 4  ? 2
         : length <= 6  ? 4
         : length <= 10 ? 6
         : length <= 26 ? 9
                        : 13;
}

uint32_t LongPrice(size_t distance, size_t length) {
  return 2 + LongDistancePrice(distance) + LongLengthPrice(length);
}

// A table of count positions, all -1 (no position): a memset, since the
// tables are emptied for every block.
void Empty(std::vector<int32_t> &table, size_t count) {
  if (table.size() != count)
    std::vector<int32_t>(count, -1).swap(table);
  else
    memset(table.data(), 0xFF, count * sizeof(int32_t));
}

// ---- match finder ----------------------------------------------------------

// Hash chains over 3-byte prefixes, with a separate table of the latest
// position of every 2-byte value for pairs.  Positions are inserted in order;
// prev is a ring over the window, valid for any candidate still inside it.
// The tables hold positions stamped with the block's base: every block gets
// a base above all stamps of the blocks before it, so what they left reads
// as empty, exactly as if the tables had been cleared (clearing 416 KB for
// every block cost the fast level about a tenth of its time).
struct MatchFinder {
  static constexpr unsigned HashBits = 15;
  const uint8_t *src = nullptr;
  size_t n = 0;
  size_t chain_limit = 0;
  size_t nice = MaxLong;  // a match this long ends the search
  std::vector<uint32_t> head;
  std::vector<uint32_t> prev;
  std::vector<uint32_t> last_pair;
  size_t inserted = 0;  // positions below this are in the tables
  uint32_t base = 0, next_base = 1;

  // Starts on the input src[0..len) with tables that read as empty.
  void Reset(const uint8_t *s, size_t len, size_t chain) {
    src = s;
    n = len;
    chain_limit = chain;
    inserted = 0;
    if (head.empty() || next_base > UINT32_MAX - len) {
      head.assign(size_t(1) << HashBits, 0);
      prev.assign(Window, 0);
      last_pair.assign(65536, 0);
      next_base = 1;
    }
    base = next_base;
    next_base += uint32_t(len);
  }
  // A stamped table entry as a position of this block, or -1.
  int32_t Position(uint32_t stamped) const {
    return stamped >= base ? int32_t(stamped - base) : -1;
  }

  static uint32_t Hash3(const uint8_t *p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - HashBits);
  }
  void InsertUpTo(size_t end) {
    // In locals: the stores into the tables could alias the members, which
    // the compiler would then load again for every position.
    const uint8_t *s = src;
    const size_t len = n;
    const uint32_t stamp = base;
    uint32_t *heads = head.data(), *links = prev.data(), *pairs = last_pair.data();
    size_t i = inserted;
    for (; i < end; i++) {
      if (i + 2 <= len) pairs[size_t(s[i]) << 8 | s[i + 1]] = stamp + uint32_t(i);
      if (i + 3 <= len) {
        uint32_t h = Hash3(s + i);
        links[i & (Window - 1)] = heads[h];
        heads[h] = stamp + uint32_t(i);
      }
    }
    inserted = i;
  }
  // Distance of the nearest earlier 2-byte match at i within pair reach, or 0.
  size_t PairDistance(size_t i) const {
    if (i + 2 > n) return 0;
    int32_t p = Position(last_pair[size_t(src[i]) << 8 | src[i + 1]]);
    if (p < 0 || i - size_t(p) > PairWindow) return 0;
    return i - size_t(p);
  }
  static size_t MatchLength(const uint8_t *a, const uint8_t *b, size_t limit) {
    size_t len = 0;
    while (len + 8 <= limit) {
      uint64_t x, y;
      memcpy(&x, a + len, 8);
      memcpy(&y, b + len, 8);
      if (x != y) return len + size_t(__builtin_ctzll(x ^ y) >> 3);
      len += 8;
    }
    while (len < limit && a[len] == b[len]) len++;
    return len;
  }
  // Calls found(length, distance) for each longer match in order of growing
  // distance, so each reported length is reached at the nearest distance
  // among the candidates searched.  Positions before i must be inserted.
  template <class Found>
  void Search(size_t i, Found found) const {
    if (i + MinLong > n) return;
    size_t limit = n - i < MaxLong ? n - i : MaxLong;
    size_t best = MinLong - 1;
    int32_t p = Position(head[Hash3(src + i)]);
    for (size_t steps = 0; p >= 0 && steps < chain_limit; steps++) {
      size_t distance = i - size_t(p);
      if (distance > Window) break;
      const uint8_t *cand = src + p;
      if (cand[best] == src[i + best]) {
        size_t len = MatchLength(cand, src + i, limit);
        if (len > best) {
          best = len;
          found(len, distance);
          if (len >= limit || len >= nice) break;
        }
      }
      p = Position(prev[size_t(p) & (Window - 1)]);
    }
  }
};

// Binary trees over the window, one per 3-byte hash, for the cheapest
// parse.  Each tree orders its positions by the bytes that follow them, with
// newer positions nearer the root, so a search walks its candidates from
// the nearest outwards and meets the nearest match of every length on the
// way: for each length it reports, no nearer position matches that long.
// Inserting the current position re-roots its tree there, in the same walk.
// Nodes live in a ring of twice the window, so a node within the window is
// never overwritten by a newer one; a child farther back than the window
// ends the walk.  A walk stops after depth_limit nodes (cutting the tree
// there), or when a match reaches the length limit (the current position
// then takes the matched node's place, which keeps the order for every
// shorter comparison).
struct TreeMatchFinder {
  static constexpr unsigned HashBits = 16;
  static constexpr size_t Ring = 2 * Window;
  const uint8_t *src = nullptr;
  size_t n = 0;
  size_t depth_limit = 0;
  std::vector<int32_t> head;
  // [2 * slot] older and smaller, [2 * slot + 1] older and larger
  std::vector<int32_t> children;
  std::vector<int32_t> last_pair;

  // Empties the trees for the input src[0..len).
  void Reset(const uint8_t *s, size_t len, size_t depth) {
    src = s;
    n = len;
    depth_limit = depth;
    Empty(head, size_t(1) << HashBits);
    Empty(children, 2 * Ring);
    Empty(last_pair, 65536);
  }

  static uint32_t Hash3(const uint8_t *p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - HashBits);
  }
  // Distance of the nearest earlier 2-byte match at i within pair reach, or
  // 0; then records i for the positions that follow.  Called once for every
  // position, in order.
  size_t PairDistanceAndInsert(size_t i) {
    if (i + 2 > n) return 0;
    int32_t &slot = last_pair[size_t(src[i]) << 8 | src[i + 1]];
    size_t distance = slot >= 0 && i - size_t(slot) <= PairWindow ? i - size_t(slot) : 0;
    slot = int32_t(i);
    return distance;
  }
  // Enters position i (every position in order, each once) and calls
  // found(length, distance) for each longer match on the way, nearest first.
  template <class Found>
  void SearchAndInsert(size_t i, Found found) {
    if (i + MinLong > n) return;
    const size_t limit = n - i < MaxLong ? n - i : MaxLong;
    const uint8_t *cur = src + i;
    int32_t &root = head[Hash3(cur)];
    int32_t candidate = root;
    root = int32_t(i);
    int32_t *smaller = &children[2 * (i % Ring)];     // where the next smaller node goes
    int32_t *larger = &children[2 * (i % Ring) + 1];  // where the next larger node goes
    size_t smaller_len = 0,
           larger_len = 0;  // bytes every node below them shares with cur
    size_t best = MinLong - 1;
    for (size_t depth = 0;; depth++) {
      if (candidate < 0 || i - size_t(candidate) > Window || depth >= depth_limit) {
        *smaller = *larger = -1;
        return;
      }
      int32_t *pair = &children[2 * (size_t(candidate) % Ring)];
      const uint8_t *cand = src + candidate;
      size_t len = smaller_len < larger_len ? smaller_len : larger_len;
      len += MatchFinder::MatchLength(cand + len, cur + len, limit - len);
      if (len > best) {
        best = len;
        found(len, i - size_t(candidate));
      }
      if (len >= limit) {
        *smaller = pair[0];
        *larger = pair[1];
        return;
      }
      if (cand[len] < cur[len]) {
        *smaller = candidate;
        smaller = &pair[1];
        candidate = *smaller;
        smaller_len = len;
      } else {
        *larger = candidate;
        larger = &pair[0];
        candidate = *larger;
        larger_len = len;
      }
    }
  }
};

// ---- parsers ---------------------------------------------------------------
//
// Each parses the block src[start..n) after the history src[0..start) and
// hands its codes, which cover exactly the block, in order to a sink: the
// stream writer itself when the block is parsed where it is emitted, or a
// BlockCodes list when another thread parses it.  Either way the parse is
// the same, so the stream is.

// What a thread keeps between blocks, so that a block allocates nothing
// once the first has run.  Every table is emptied before each block: a
// parse must not see anything of the blocks parsed before it.
struct ParseScratch {
  MatchFinder chains;
  TreeMatchFinder trees;
  struct Step {
    uint32_t price;
    uint16_t length;    // bytes the step into this position covers (1 = literal)
    uint16_t distance;  // 0 for a literal
  };
  std::vector<Step> steps;
  struct Found {
    size_t length, distance;
  };
  std::vector<Found> found;
  std::vector<uint32_t> path;  // the cheapest parse's positions, back to front
};

// Greedy: the longest match found at each position, a pair when no long
// match exists, else a literal.  For speed the search settles for a match
// of GreedyNice bytes, and the inside of a longer match is not entered in
// the hash chains (its last positions are, for the matches that follow).
constexpr size_t GreedyNice = 32;
constexpr size_t GreedyInsertAll = 32;

template <class Sink>
void ParseGreedy(const uint8_t *src, size_t start, size_t n, size_t chain,
                 ParseScratch &scratch, Sink &out) {
  MatchFinder &mf = scratch.chains;
  mf.Reset(src, n, chain);
  mf.nice = GreedyNice;
  size_t i = start;
  while (i < n) {
    mf.InsertUpTo(i);
    size_t best_len = 0, best_dist = 0;
    mf.Search(i, [&](size_t len, size_t dist) {
      best_len = len;
      best_dist = dist;
    });
    if (best_len >= MinLong) {
      out.Long(best_dist, best_len);
      i += best_len;
      if (best_len > GreedyInsertAll) mf.inserted = i - 2;
      continue;
    }
    size_t pair = mf.PairDistance(i);
    if (pair) {
      out.Pair(pair);
      i += 2;
    } else {
      out.Literal(src[i]);
      i++;
    }
  }
}

// Cheapest parse: prices are fixed bit counts, so a forward pass that keeps
// the cheapest way to reach every position is exact over the candidates the
// finder offers.  A long match's price only grows with its distance, so the
// nearest distance of each length is the only one worth pricing, and every
// length from 3 up to the longest is priced at it; a pair is priced at its
// nearest distance.  A match of at least nice_length bytes is taken
// outright, which keeps long runs linear (the positions inside it are still
// entered in the trees, but no parse leaves from them).
template <class Sink>
void ParseOptimal(const uint8_t *src, size_t start, size_t n, size_t depth,
                  size_t nice_length, ParseScratch &scratch, Sink &out) {
  using Step = ParseScratch::Step;
  using Found = ParseScratch::Found;
  constexpr uint32_t Unreached = UINT32_MAX;
  TreeMatchFinder &mf = scratch.trees;
  mf.Reset(src, n, depth);
  for (size_t i = 0; i < start; i++) {
    mf.PairDistanceAndInsert(i);
    mf.SearchAndInsert(i, [](size_t, size_t) {});
  }
  // steps[k] is the cheapest way found to reach position start + k.
  std::vector<Step> &steps = scratch.steps;
  steps.assign(n - start + 1, Step{Unreached, 0, 0});
  steps[0].price = 0;
  auto relax = [&](size_t to, uint32_t price, size_t length, size_t distance) {
    Step &s = steps[to - start];
    if (price < s.price) s = Step{price, uint16_t(length), uint16_t(distance)};
  };
  std::vector<Found> &found = scratch.found;
  for (size_t i = start; i < n; i++) {
    const uint32_t here = steps[i - start].price;
    found.clear();
    size_t pair = mf.PairDistanceAndInsert(i);
    mf.SearchAndInsert(i, [&](size_t len, size_t dist) { found.push_back({len, dist}); });
    if (!found.empty() && found.back().length >= nice_length) {
      const Found &f = found.back();
      relax(i + f.length, here + LongPrice(f.distance, f.length), f.length, f.distance);
      for (size_t k = i + 1; k < i + f.length; k++) {
        mf.PairDistanceAndInsert(k);
        mf.SearchAndInsert(k, [](size_t, size_t) {});
      }
      i += f.length - 1;
      continue;
    }
    relax(i + 1, here + LiteralPrice, 1, 0);
    if (pair) relax(i + 2, here + PairPrice(pair), 2, pair);
    size_t len = MinLong;
    for (const Found &f : found) {
      for (; len <= f.length; len++)
        relax(i + len, here + LongPrice(f.distance, len), len, f.distance);
    }
  }
  // Walk back from the end, then emit front to back.
  std::vector<uint32_t> &path = scratch.path;
  path.clear();
  for (size_t at = n - start; at > 0; at -= steps[at].length)
    path.push_back(uint32_t(at));
  size_t from = start;
  for (size_t k = path.size(); k-- > 0;) {
    const Step &s = steps[path[k]];
    if (s.distance == 0)
      out.Literal(src[from]);
    else if (s.length == 2)
      out.Pair(s.distance);
    else
      out.Long(s.distance, s.length);
    from += s.length;
  }
}

// The codes of the block base[history..history + length), base[0..history)
// being the input just before it.
template <class Sink>
void ParseBlock(const uint8_t *base, size_t history, size_t length, int level,
                ParseScratch &scratch, Sink &out) {
  out.BeginBlock(length);
  size_t n = history + length;
  if (level <= EncodeLevelStore) {
    for (size_t i = history; i < n; i++) out.Literal(base[i]);
  } else if (level <= 5) {
    static constexpr size_t Chain[] = {0, 4, 8, 16, 32, 64};
    ParseGreedy(base, history, n, Chain[level], scratch, out);
  } else if (level >= EncodeLevelBest) {
    ParseOptimal(base, history, n, 256, 128, scratch, out);
  } else {
    static constexpr size_t Depth[] = {16, 32, 64};
    ParseOptimal(base, history, n, Depth[level - 6], 64, scratch, out);
  }
}

}  // namespace

size_t EncodeBound(size_t n) {
  // All literals: n data bytes, n + 6 code bits in words of 32, one end
  // byte.  Matches cost fewer bits than their literals but shift bits from
  // data bytes into words, so the last word's rounding may cost 4 more.
  return n + 1 + 4 * ((n + 6 + 31) / 32) + 4;
}

size_t EncodeStream(const uint8_t *src, size_t n, uint8_t *dst, size_t capacity,
                    int level) {
  ParseScratch scratch;
  StreamWriter w;
  size_t out = 0;
  bool fits = true;
  auto take = [&] {
    size_t final_bytes = w.FinalBytes();
    if (fits && final_bytes <= capacity - out) {
      memcpy(dst + out, w.buffer.data(), final_bytes);
      out += final_bytes;
    } else {
      fits = false;
    }
    w.DropFinal();
  };
  w.Start();
  for (size_t start = 0; start < n && fits; start += EncodeBlockSize) {
    size_t length = std::min(EncodeBlockSize, n - start);
    size_t history = std::min(start, EncodeHistory);
    ParseBlock(src + start - history, history, length, level, scratch, w);
    take();
  }
  w.Finish();
  take();
  return fits ? out : 0;
}

// ---- the block pipeline -----------------------------------------------------

struct StreamEncoder::State {
  struct Slot {
    enum Phase { Free, Queued, Parsing, Parsed } phase = Free;
    std::vector<uint8_t> buffer;  // EncodeHistory bytes of room, then the block
    size_t history = 0;           // bytes of history right before the block
    size_t length = 0;
    BlockCodes codes;
    const uint8_t *Base() const { return buffer.data() + EncodeHistory - history; }
  };

  int level;
  std::vector<Slot> slots;  // a ring; the pending blocks from oldest on
  size_t oldest = 0, pending = 0;
  uint8_t tail[EncodeHistory];  // the stream's last input bytes so far
  size_t tail_length = 0;
  StreamWriter writer;
  ParseScratch scratch;  // for parsing on the caller's thread

  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable work_ready, parse_done;
  bool stopping = false;

  Slot &At(size_t k) { return slots[(oldest + k) % slots.size()]; }

  // Takes the oldest queued slot, or none; the lock is held.
  Slot *NextQueued() {
    for (size_t k = 0; k < pending; k++)
      if (At(k).phase == Slot::Queued) return &At(k);
    return nullptr;
  }

  void Work() {
    ParseScratch own;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      Slot *slot;
      work_ready.wait(lock, [&] { return stopping || (slot = NextQueued()) != nullptr; });
      if (stopping) return;
      slot->phase = Slot::Parsing;
      lock.unlock();
      ParseBlock(slot->Base(), slot->history, slot->length, level, own, slot->codes);
      lock.lock();
      slot->phase = Slot::Parsed;
      parse_done.notify_all();
    }
  }
};

StreamEncoder::StreamEncoder(int level, unsigned threads) : state_(new State) {
  State &s = *state_;
  s.level = level;
  if (threads < 1) threads = 1;
  s.slots.resize(threads == 1 ? 1 : 2 * size_t(threads));
  for (State::Slot &slot : s.slots) slot.buffer.resize(EncodeHistory + EncodeBlockSize);
  if (threads > 1)
    for (unsigned t = 0; t < threads; t++) s.workers.emplace_back([&s] { s.Work(); });
}

StreamEncoder::~StreamEncoder() {
  State &s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopping = true;
  }
  s.work_ready.notify_all();
  for (std::thread &t : s.workers) t.join();
}

void StreamEncoder::Begin() {
  State &s = *state_;
  s.tail_length = 0;
  s.writer.Start();
}

bool StreamEncoder::HasRoom() const { return state_->pending < state_->slots.size(); }

size_t StreamEncoder::Pending() const { return state_->pending; }

uint8_t *StreamEncoder::BlockBuffer() {
  State &s = *state_;
  return s.At(s.pending).buffer.data() + EncodeHistory;
}

void StreamEncoder::Submit(size_t size) {
  State &s = *state_;
  State::Slot &slot = s.At(s.pending);
  slot.history = s.tail_length;
  slot.length = size;
  memcpy(slot.buffer.data() + EncodeHistory - s.tail_length, s.tail, s.tail_length);
  // The next block's history: the last EncodeHistory bytes of this block and
  // the history before it.
  size_t keep = std::min(EncodeHistory, s.tail_length + size);
  memcpy(s.tail, slot.Base() + s.tail_length + size - keep, keep);
  s.tail_length = keep;
  if (s.workers.empty()) {
    slot.phase = State::Slot::Queued;
    s.pending++;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    slot.phase = State::Slot::Queued;
    s.pending++;
  }
  s.work_ready.notify_one();
}

size_t StreamEncoder::EmitOldest(std::vector<uint8_t> *out) {
  State &s = *state_;
  State::Slot &slot = s.At(0);
  if (s.workers.empty()) {
    // Parsed here, straight into the stream: no list of codes.
    ParseBlock(slot.Base(), slot.history, slot.length, s.level, s.scratch, s.writer);
  } else {
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      s.parse_done.wait(lock, [&] { return slot.phase == State::Slot::Parsed; });
    }
    s.writer.Block(slot.Base() + slot.history, slot.length, slot.codes);
  }
  out->insert(out->end(), s.writer.buffer.begin(),
              s.writer.buffer.begin() + s.writer.FinalBytes());
  s.writer.DropFinal();
  size_t length = slot.length;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    slot.phase = State::Slot::Free;
    s.oldest = (s.oldest + 1) % s.slots.size();
    s.pending--;
  }
  return length;
}

void StreamEncoder::End(std::vector<uint8_t> *out) {
  StreamWriter &w = state_->writer;
  w.Finish();
  out->insert(out->end(), w.buffer.begin(), w.buffer.begin() + w.FinalBytes());
  w.DropFinal();
}

void StreamEncoder::Cancel() {
  State &s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  for (size_t k = 0; k < s.pending; k++)
    if (s.At(k).phase == State::Slot::Queued) s.At(k).phase = State::Slot::Free;
  s.parse_done.wait(lock, [&] {
    for (size_t k = 0; k < s.pending; k++)
      if (s.At(k).phase == State::Slot::Parsing) return false;
    return true;
  });
  for (size_t k = 0; k < s.pending; k++) s.At(k).phase = State::Slot::Free;
  s.oldest = 0;
  s.pending = 0;
}
