// The tools' own code page 932 table against the system's conversion:
// iconv natively, MultiByteToWideChar in the win32 build under Wine.  Both
// builds must turn every script text into the same UTF-16, so every
// double-byte code and every single byte is compared.
#include "tools/text/cp932.h"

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
