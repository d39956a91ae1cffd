/*
 * Strictly decodes UTF-8 into code points, stopping at the first offending byte, and encodes code
 * points back into UTF-8. Utf8FromUtf16 joins surrogate pairs and passes each resulting code point
 * through Utf8FromCodePoint.
 */
#include "tools/text/utf8.h"

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool DecodeUtf8(const std::string &text, std::u32string *out, size_t *bad_at) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    size_t extra;
    char32_t code, least;
    // The lead byte sets the count of continuation bytes, its payload bits, and the smallest code
    // point that length may carry. Bytes 0x80-0xBF and 0xF5-0xFF fall to the else branch.
    if (c < 0x80) {
      extra = 0, code = c, least = 0;
    } else if (c >= 0xC0 && c <= 0xDF) {
      extra = 1, code = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, code = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, code = c & 0x07, least = 0x10000;
    } else {
      if (bad_at) *bad_at = i;
      return false;
    }
    // The last continuation byte must lie inside the text: E3 81 as a two-byte string gives 0 + 2
    // < 2, which is false, so bad_at is 0.
    bool ok = i + extra < text.size();
    for (size_t k = 1; ok && k <= extra; k++) {
      ok = IsContinuation((unsigned char)text[i + k]);
      code = code << 6 | ((unsigned char)text[i + k] & 0x3F);
    }
    // The least check rejects overlong forms: C0 80 assembles to 0, below 0x80. The range check
    // rejects F4 90 80 80, which assembles to 0x110000.
    if (!ok || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      if (bad_at) *bad_at = i;
      return false;
    }
    *out += code;
    i += extra + 1;
  }
  return true;
}

std::string Utf8FromCodePoint(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | c >> 6);
    out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += (char)(0xE0 | c >> 12);
    out += (char)(0x80 | (c >> 6 & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    // Four bytes cover U+10000 to U+10FFFF; callers keep c within that range, as the header
    // requires.
    out += (char)(0xF0 | c >> 18);
    out += (char)(0x80 | (c >> 12 & 0x3F));
    out += (char)(0x80 | (c >> 6 & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Utf8FromUtf16(const std::u16string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = Replacement;
    }
    out += Utf8FromCodePoint(c);
  }
  return out;
}
