/*
 * Turns code page 932 bytes into UTF-16, and from there into UTF-8, through a table of 60 lead
 * rows by 188 trail columns. The table is decoded once from the hex text Cp932DoubleByteHex.
 * Single code points go back to bytes through a reverse index that is built lazily from the same
 * table via Cp932DoubleByte. ASCII and half-width katakana are handled by arithmetic before either
 * table is consulted.
 */
#include "tools/text/cp932.h"

#include "tools/text/utf8.h"

#include <cstdint>
#include <vector>

extern const char Cp932DoubleByteHex[];

namespace {

// Trail bytes skip 0x7F, so 0x80 lands at column 63 and a row is 63 + 125 = 188 entries wide.
constexpr unsigned TrailCount = 188; /* 0x40-0x7E and 0x80-0xFC */

bool IsLead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Rows 0x81-0x9F become 0-30 and rows 0xE0-0xFC follow as 31-59; lead 0x82 with trail 0x80 reads
// entry 1 * 188 + 63 = 251.
int LeadIndex(unsigned char c) { return c <= 0x9F ? c - 0x81 : c - 0xE0 + 31; }

int TrailIndex(unsigned char c) {
  if (c >= 0x40 && c <= 0x7E) return c - 0x40;
  if (c >= 0x80 && c <= 0xFC) return c - 0x80 + 63;
  return -1;
}

// Reads only uppercase hex digits, four per table entry, most significant first.
int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

/* The hexadecimal table decoded once. */
const std::vector<char16_t> &Table() {
  static const std::vector<char16_t> table = [] {
    std::vector<char16_t> t(60 * TrailCount);
    for (size_t i = 0; i < t.size(); i++) {
      const char *h = Cp932DoubleByteHex + 4 * i;
      t[i] = (char16_t)(HexDigit(h[0]) << 12 | HexDigit(h[1]) << 8 | HexDigit(h[2]) << 4 |
                        HexDigit(h[3]));
    }
    return t;
  }();
  return table;
}

constexpr char16_t Replacement = 0xFFFD;

/* Double-byte codes by UTF-16 unit, 0 for none, filled in the order that
 * makes the first code found the one Windows writes. */
const std::vector<uint16_t> &ReverseTable() {
  // Rows 0xED and 0xEE are scanned last, and the first code found for a unit is kept. Their codes
  // therefore fill only units no other row has, and every other unit gets its lowest code.
  static const std::vector<uint16_t> reverse = [] {
    std::vector<uint16_t> r(0x10000);
    std::vector<int> leads;
    for (int lead = 0x81; lead <= 0xFC; lead++)
      if (IsLead((unsigned char)lead) && lead != 0xED && lead != 0xEE)
        leads.push_back(lead);
    leads.push_back(0xED);
    leads.push_back(0xEE);
    for (int lead : leads)
      for (int trail = 0x40; trail <= 0xFC; trail++) {
        char16_t unit = Cp932DoubleByte((unsigned char)lead, (unsigned char)trail);
        if (unit && !r[unit]) r[unit] = (uint16_t)(lead << 8 | trail);
      }
    return r;
  }();
  return reverse;
}

}  // namespace

std::string Cp932FromCodePoint(char32_t c) {
  if (c <= 0x80) return std::string(1, (char)c);
  // Mirrors the decoder: 0xFF61 becomes 0xA1 and 0xFF9F becomes 0xDF.
  if (c >= 0xFF61 && c <= 0xFF9F) return std::string(1, (char)(0xA1 + (c - 0xFF61)));
  // Nothing beyond the BMP has a code, and this keeps c inside the 0x10000-entry reverse index.
  if (c > 0xFFFF) return "";
  /* Other tables' forms of characters that Windows codes as look-alikes. */
  static const struct {
    char32_t other, windows;
  } LookAlikes[] = {{0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2},
                    {0x2014, 0x2015}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
                    {0x301C, 0xFF5E}};
  for (const auto &l : LookAlikes)
    if (c == l.other) c = l.windows;
  uint16_t code = ReverseTable()[c];
  if (!code) return "";
  // Lead byte first: code 0x82A0 gives the bytes 0x82 then 0xA0.
  return std::string{(char)(code >> 8), (char)(code & 0xFF)};
}

char16_t Cp932DoubleByte(unsigned char lead, unsigned char trail) {
  int t = TrailIndex(trail);
  if (!IsLead(lead) || t < 0) return 0;
  return Table()[LeadIndex(lead) * TrailCount + t];
}

std::u16string Cp932ToUtf16(const std::string &text, size_t *invalid) {
  std::u16string out;
  size_t bad = 0;
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = (unsigned char)text[i];
    char16_t unit;
    if (c <= 0x80) {
      unit = c;
    } else if (c >= 0xA1 && c <= 0xDF) {
      unit = (char16_t)(0xFF61 + (c - 0xA1));
    } else if (IsLead(c) && i + 1 < text.size() &&
               (unit = Cp932DoubleByte(c, (unsigned char)text[i + 1])) != 0) {
      // The trail byte is consumed only when the pair decoded to a non-zero unit.
      i++;
    } else {
      /* A lead byte whose pair is no character stands alone, so the byte
       * after it is read as a character of its own. */
      unit = Replacement;
      bad++;
    }
    out += unit;
  }
  if (invalid) *invalid = bad;
  return out;
}

std::string Cp932ToUtf8(const std::string &text, size_t *invalid) {
  return Utf8FromUtf16(Cp932ToUtf16(text, invalid));
}
