// The tools' own code page 932 table against the system's conversion:
// iconv natively, MultiByteToWideChar and WideCharToMultiByte in the win32
// build under Wine.  Both builds must turn every script text into the same
// UTF-16, and a UTF-8 script into the same bytes, so every double-byte
// code, every single byte and every UTF-16 unit is compared.
#include "tools/text/cp932.h"
#include "tools/text/utf8.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// The system's UTF-16 for the bytes, or "" when it refuses them.
std::u16string SystemConversion(const std::string &bytes) {
#ifdef _WIN32
  wchar_t out[8];
  int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(),
                              out, 8);
  return n > 0 ? std::u16string(out, out + n) : std::u16string();
#else
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  char out[16];
  char *in = const_cast<char *>(bytes.data()), *to = out;
  size_t in_left = bytes.size(), out_left = sizeof out;
  size_t r = iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  if (r == (size_t)-1 || in_left) return std::u16string();
  std::u16string s;
  for (char *p = out; p < to; p += 2)
    s += (char16_t)((unsigned char)p[0] | (unsigned char)p[1] << 8);
  return s;
#endif
}

// The system's code page 932 bytes for one UTF-16 unit, without best fit,
// or "" when it has none.
std::string SystemBytes(char16_t unit) {
#ifdef _WIN32
  wchar_t in = (wchar_t)unit;
  char out[8];
  BOOL defaulted = FALSE;
  int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &in, 1, out, sizeof out, nullptr,
                              &defaulted);
  return n > 0 && !defaulted ? std::string(out, n) : std::string();
#else
  iconv_t cd = iconv_open("CP932", "UTF-16LE");
  char in[2] = {(char)(unit & 0xFF), (char)(unit >> 8)};
  char out[8];
  char *from = in, *to = out;
  size_t in_left = 2, out_left = sizeof out;
  size_t r = iconv(cd, &from, &in_left, &to, &out_left);
  iconv_close(cd);
  return r == (size_t)-1 || in_left ? std::string() : std::string(out, to);
#endif
}

TEST(Cp932, EveryDoubleByteCodeAsTheSystemConvertsIt) {
  int characters = 0;
  for (int lead = 0x81; lead <= 0xFC; lead++) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0; trail < 256; trail++) {
      std::string pair = {(char)lead, (char)trail};
      std::u16string system = SystemConversion(pair);
      char16_t ours = Cp932DoubleByte((unsigned char)lead, (unsigned char)trail);
      if (system.size() == 1) {
        EXPECT_EQ(ours, system[0]) << std::hex << lead << " " << trail;
        characters++;
      } else {
        // A pair the system takes as two characters (a trail byte below
        // 0x40) or refuses is no character of the table.
        EXPECT_EQ(ours, 0) << std::hex << lead << " " << trail;
      }
    }
  }
  EXPECT_EQ(characters, 9604) << "the double-byte characters of code page 932";
}

TEST(Cp932, EverySingleByteAsTheSystemConvertsIt) {
  for (int c = 0; c < 256; c++) {
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead) continue;
    std::u16string system = SystemConversion(std::string(1, (char)c));
    size_t invalid = 0;
    std::u16string ours = Cp932ToUtf16(std::string(1, (char)c), &invalid);
#ifndef _WIN32
    // glibc refuses 0x80; Windows, whose conversion the table follows,
    // maps it to U+0080.
    if (c == 0x80) system = std::u16string(1, 0x80);
#endif
    if (system.empty()) {
      EXPECT_EQ(ours, u"\uFFFD") << std::hex << c;
      EXPECT_EQ(invalid, 1u);
    } else {
      EXPECT_EQ(ours, system) << std::hex << c;
      EXPECT_EQ(invalid, 0u);
    }
  }
}

TEST(Cp932, EveryUtf16UnitAsTheSystemWritesIt) {
  int differ = 0;
  for (char32_t c = 1; c < 0x10000; c++) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no character alone
    std::string system = SystemBytes((char16_t)c);
#ifdef _WIN32
    // Other systems' forms of seven characters that Windows codes as
    // look-alikes, taken as iconv takes them (cp932.h says why).
    for (char32_t other : {0xA2, 0xA3, 0xAC, 0x2014, 0x2016, 0x2212, 0x301C})
      if (c == other) system = SystemBytes(Cp932ToUtf16(Cp932FromCodePoint(c))[0]);
    // Windows writes the private-use U+F8F0 to U+F8F3 as the single bytes
    // 0xA0, 0xFD, 0xFE and 0xFF, which no conversion reads back: none here.
    if (c >= 0xF8F0 && c <= 0xF8F3) system.clear();
#else
    // glibc writes U+00A5 and U+203E as 0x5C and 0x7E, a best fit that
    // Windows makes only when asked; the table leaves them out, as a yen
    // sign turned backslash would change a path.  U+0080 as above.
    if (c == 0xA5 || c == 0x203E) system.clear();
    if (c == 0x80) system = "\x80";
#endif
    std::string ours = Cp932FromCodePoint(c);
    if (ours != system && ++differ <= 10)
      ADD_FAILURE() << std::hex << "U+" << (unsigned)c << ": ours " << ours.size()
                    << " bytes, the system's " << system.size();
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(Cp932FromCodePoint(0x1F3AE), "");  // beyond UTF-16's first plane
  EXPECT_EQ(Cp932FromCodePoint(0x30BD), "\x83\x5C");
}

TEST(Utf8, DecodedOrRefusedWhereItBreaks) {
  struct Case {
    std::string bytes;
    std::u32string want;  // when valid
    size_t bad_at;        // when not: SIZE_MAX for valid
  } cases[] = {
      {"A\xE3\x82\xBD\xF0\x9F\x8E\xAE", U"A\u30BD\U0001F3AE", SIZE_MAX},
      {"\xC3\xBD", U"\u00FD", SIZE_MAX},  // ﾃｽ in Shift-JIS, valid UTF-8
      {"ab\x83\x5C", U"", 2},             // ソ in Shift-JIS
      {"\xC0\x80", U"", 0},               // overlong NUL
      {"\xED\xA0\x80", U"", 0},           // a surrogate
      {"x\xF4\x90\x80\x80", U"", 1},      // beyond U+10FFFF
      {"\xE3\x82", U"", 0},               // cut short
  };
  for (const Case &c : cases) {
    std::u32string got;
    size_t bad_at = SIZE_MAX;
    EXPECT_EQ(DecodeUtf8(c.bytes, &got, &bad_at), c.bad_at == SIZE_MAX);
    EXPECT_EQ(bad_at, c.bad_at);
    if (c.bad_at == SIZE_MAX) {
      EXPECT_EQ(got, c.want);
      std::string back;
      for (char32_t cp : got) back += Utf8FromCodePoint(cp);
      EXPECT_EQ(back, c.bytes);
    }
  }
  const char16_t pair_and_lone[] = {0x661F, 0xD83C, 0xDFAE, 0xD800, 'x'};
  EXPECT_EQ(Utf8FromUtf16(std::u16string(pair_and_lone, 5)),
            "\xE6\x98\x9F\xF0\x9F\x8E\xAE\xEF\xBF\xBDx");
}

TEST(Cp932, TextsWithBrokenCharacters) {
  struct Case {
    std::string bytes;
    std::u16string want;
    size_t invalid;
  } cases[] = {
      {"\x90\xAF\x82\xCC\x92\xEB 1.01", u"\u661F\u306E\u5EAD 1.01", 0},
      {"\xB1\xAF\xCC\xDF\xC3\xDE\xB0\xC0",
       u"\uFF71\uFF6F\uFF8C\uFF9F\uFF83\uFF9E\uFF70\uFF80", 0},
      {"\x83\x5C", u"\u30BD", 0},     // a trail byte that is a backslash
      {"A\x82", u"A\uFFFD", 1},       // a lead byte at the end
      {"\x85\x40x", u"\uFFFD@x", 1},  // a pair that is no character
      {"\xFF\xA0", u"\uFFFD\uFFFD", 2},
  };
  for (const Case &c : cases) {
    size_t invalid = 99;
    EXPECT_EQ(Cp932ToUtf16(c.bytes, &invalid), c.want);
    EXPECT_EQ(invalid, c.invalid);
  }
}

}  // namespace
