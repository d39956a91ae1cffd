/* Shift-JIS (code page 932) to UTF-16 by one table of our own, so that the
 * native tools and their Windows build turn the same bytes into the same
 * characters whatever the host's own conversion does.  The table is the
 * Windows one for every character (tests/tools/cp932_test.cpp checks it
 * against iconv and against MultiByteToWideChar). */
#ifndef TOOLS_TEXT_CP932_H
#define TOOLS_TEXT_CP932_H

#include <cstddef>
#include <string>

/* Single bytes: ASCII as it is, 0x80 as U+0080, the half-width katakana
 * 0xA1 to 0xDF as U+FF61 to U+FF9F.  A lead byte and its trail byte as the
 * table says.  Anything else (0xA0, 0xFD to 0xFF, a pair that is no
 * character, a lead byte at the end) becomes U+FFFD; *invalid, when
 * given, counts those. */
std::u16string Cp932ToUtf16(const std::string &text, size_t *invalid = nullptr);

/* The same as UTF-8, for JSON and the terminal. */
std::string Cp932ToUtf8(const std::string &text, size_t *invalid = nullptr);

/* The table behind it: the UTF-16 unit of a double-byte code, 0 when the
 * pair is no character. */
char16_t Cp932DoubleByte(unsigned char lead, unsigned char trail);

/* The other way: the bytes of one character, or "" when it has no form in
 * code page 932.  Characters with two codes (the NEC and IBM extensions
 * repeat some) get the one Windows gives: the lowest code, except that the
 * IBM rows 0xFA to 0xFC win over their NEC-selected copies in rows 0xED
 * and 0xEE.  Seven characters that other systems' Shift-JIS tables give
 * where Windows has a look-alike (U+301C WAVE DASH for U+FF5E, as a Mac
 * types it, U+2014, U+2016, U+2212, U+00A2, U+00A3 and U+00AC) take that
 * look-alike's code, as iconv does: the author meant that character.  The
 * yen sign and the overline have none: iconv's 0x5C and 0x7E would turn a
 * price into a path separator.  Nor have U+F8F0 to U+F8F3, which Windows
 * writes as single bytes (0xA0, 0xFD to 0xFF) that nothing reads back. */
std::string Cp932FromCodePoint(char32_t c);

#endif
