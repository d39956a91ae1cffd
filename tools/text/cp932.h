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

#endif
