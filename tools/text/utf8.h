/* UTF-8 as the tools read and write it: code points from UTF-8 bytes (a
 * script saved as UTF-8), and UTF-8 from UTF-16 (code page 932 text turned
 * into the UTF-8 that JSON carries). */
#ifndef TOOLS_TEXT_UTF8_H
#define TOOLS_TEXT_UTF8_H

#include <cstddef>
#include <string>

/* The code points of UTF-8 text.  False, with *bad_at the offset of the
 * first byte that breaks UTF-8 (a stray continuation byte, an overlong
 * form, a surrogate, a code point beyond U+10FFFF, a sequence cut short),
 * when the text is no UTF-8. */
bool DecodeUtf8(const std::string &text, std::u32string *out, size_t *bad_at = nullptr);

/* UTF-8 of UTF-16 text; an unpaired surrogate becomes U+FFFD. */
std::string Utf8FromUtf16(const std::u16string &text);

/* UTF-8 of one code point (at most U+10FFFF). */
std::string Utf8FromCodePoint(char32_t c);

#endif
