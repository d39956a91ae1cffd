// What the profile-string reader does with a file, as the updater's scripts
// rely on it.  The same table runs against our Linux reader and, in the
// win32 build under Wine, against the real one, so a row that fails only
// on Linux shows where our reader differs.
#ifndef TESTS_SETTINGS_PROFILE_CASES_H
#define TESTS_SETTINGS_PROFILE_CASES_H

#include "platform/platform.h"

#include <string_view>

using namespace std::string_view_literals;

struct ProfileCase {
  const char *what;
  std::string_view file;  // a null data(): no such file ("..."sv keeps NUL bytes)
  const char *section;
  const char *key;
  const char *fallback;
  DWORD size;
  const char *expected;  // as the readers see it, in a buffer cleared first
  int count = -1;        // the result; -1: the length of expected
};

// Texts are compiled to code page 932: ソ is 0x83 0x5C (second byte '\'),
// ゼ 0x83 0x5B ('['), ゾ 0x83 0x5D (']'), ア 0x83 0x41 and ヂ 0x83 0x61
// (second bytes 'A' and 'a').
static const ProfileCase ProfileCases[] = {
    {"section and key names ignore letter case", "[Setup]\r\ngametitle=Game\r\n", "SETUP",
     "GameTitle", "", 260, "Game"},
    {"blanks around key and value are trimmed",
     "[S]\n   Key   =   inner  blanks stay   \n", "S", "key", "", 260,
     "inner  blanks stay"},
    {"tabs around key and value are trimmed", "[S]\n\tKey\t=\tv\t\n", "S", "Key", "", 260,
     "v"},
    {"double quotes around the value are removed", "[S]\nK=\" a, b \"\n", "S", "K", "",
     260, " a, b "},
    {"single quotes around the value are removed", "[S]\nK='x'\n", "S", "K", "", 260,
     "x"},
    {"only one pair of quotes is removed", "[S]\nK=\"\"x\"\"\n", "S", "K", "", 260,
     "\"x\""},
    {"quotes that do not match stay", "[S]\nK=\"x'\n", "S", "K", "", 260, "\"x'"},
    {"quotes inside the value stay", "[S]\nK=a\"b\"\n", "S", "K", "", 260, "a\"b\""},
    {"a lone quote stays", "[S]\nK=\"\n", "S", "K", "", 260, "\""},
    {"a comment line is no key", "[S]\n;K=commented\nK=real\n", "S", "K", "", 260,
     "real"},
    {"an indented comment line is no key", "[S]\n  ;K=commented\n", "S", "K", "dflt", 260,
     "dflt"},
    {"a semicolon inside a value stays", "[S]\nK=a ; b\n", "S", "K", "", 260, "a ; b"},
    {"the value runs from the first equals sign", "[S]\nK=a=b\n", "S", "K", "", 260,
     "a=b"},
    {"the first occurrence of a key wins", "[S]\nK=first\nK=second\n", "S", "K", "", 260,
     "first"},
    {"a missing key gives the default", "[S]\nOther=1\n", "S", "K", "dflt", 260, "dflt"},
    {"a key of another section counts as missing", "[A]\nK=a\n[S]\nJ=b\n", "S", "K", "",
     260, ""},
    {"a key after the section ends counts as missing", "[S]\nJ=b\n[A]\nK=a\n", "S", "K",
     "", 260, ""},
    {"a missing section gives the default", "[A]\nK=a\n", "S", "K", "dflt", 260, "dflt"},
    {"a missing file gives the default", {}, "S", "K", "dflt", 260, "dflt"},
    {"an empty value gives the empty string", "[S]\nK=\n", "S", "K", "", 260, ""},
    {"a long value is cut to size - 1 bytes", "[S]\nK=abcdefghij\n", "S", "K", "", 5,
     "abcd"},
    {"a value of size - 1 bytes fits", "[S]\nK=abcdefghij\n", "S", "K", "", 11,
     "abcdefghij"},
    {"a long default is cut too", "[S]\n", "S", "K", "abcdefghij", 4, "abc"},
    {"CR LF line ends", "[S]\r\nA=1\r\nK=v\r\nB=2\r\n", "S", "K", "", 260, "v"},
    {"LF line ends", "[S]\nA=1\nK=v\nB=2\n", "S", "K", "", 260, "v"},
    {"the last line needs no line end", "[S]\nK=v", "S", "K", "", 260, "v"},
    {"blank lines and indented headers", "\n  [S]  \n\n  K=v\n", "S", "K", "", 260, "v"},
    {"a value of ソ keeps its second byte 0x5C", "[S]\nK=ソ\\ソ\n", "S", "K", "", 260,
     "ソ\\ソ"},
    {"second bytes 0x5B and 0x5D are no brackets", "[S]\nK=ゼ[ゾ]\n", "S", "K", "", 260,
     "ゼ[ゾ]"},
    {"a section name ending in 0x5D", "[ゾ]\nK=v\n", "ゾ", "K", "", 260, "v"},
    {"a section name holding 0x5B and 0x5D", "[ゼゾ]\nK=v\n", "ゼゾ", "K", "", 260, "v"},
    {"a key name of double-byte characters", "[S]\nソゾ=v\n", "S", "ソゾ", "", 260, "v"},
    {"second bytes are not case-folded (key)", "[S]\nア=v\n", "S", "ヂ", "dflt", 260,
     "dflt"},
    {"second bytes are not case-folded (section)", "[ア]\nK=v\n", "ヂ", "K", "dflt", 260,
     "dflt"},
    {"only the first section of a name is searched", "[S]\nA=1\n[T]\n[S]\nK=v\n", "S",
     "K", "dflt", 260, "dflt"},
    {"a section header may carry text after its bracket", "[S] ; note\nK=v\n", "S", "K",
     "", 260, "v"},
    {"keys before the first section belong to none", "K=v\n[S]\n", "S", "K", "dflt", 260,
     "dflt"},
    {"a double-byte value in quotes", "[S]\nK=\"ゾソ\"\n", "S", "K", "", 260, "ゾソ"},
    {"blanks inside a section header's brackets are trimmed",
     "[ SETUP ]\r\nGameTitle=Game\r\n", "SETUP", "GameTitle", "", 260, "Game"},
    {"tabs inside a section header's brackets are trimmed", "[\tS\t]\nK=v\n", "S", "K",
     "dflt", 260, "v"},
    // A value cut to fit never ends in a lone lead byte: the character that
    // does not fit is left out whole, and the result is still size - 1.
    {"a value cut inside a double-byte character", "[S]\nK=aソb\n", "S", "K", "", 3, "a",
     2},
    {"a value cut after a whole double-byte character", "[S]\nK=ソソ\n", "S", "K", "", 4,
     "ソ", 3},
    {"a default cut inside a double-byte character", "[S]\n", "S", "K", "aソb", 3, "a",
     2},
    // A NUL byte ends the text of a name or a value; the lines after it
    // are read as usual.
    {"a NUL byte ends the value", "[S]\nK=ab\0cd\nJ=x\n"sv, "S", "K", "", 260, "ab"},
    {"the line after a NUL byte is read", "[S]\nK=ab\0cd\nJ=x\n"sv, "S", "J", "", 260,
     "x"},
    {"a value that begins with a NUL byte is empty", "[S]\nK=\0cd\n"sv, "S", "K", "dflt",
     260, ""},
    {"a NUL byte ends a key name", "[S]\nK\0Z=ab\n"sv, "S", "K", "dflt", 260, "ab"},
    {"a NUL byte ends a section name", "[S\0]\nK=v\n"sv, "S", "K", "dflt", 260, "v"},
    // A UTF-8 byte-order mark at the start makes the reader take the file
    // as UTF-8 and hand out code page 932 (ソ is E3 82 BD in UTF-8).
    {"a UTF-8 byte-order mark: the file is read as UTF-8",
     "\xEF\xBB\xBF[S]\nK=\xE3\x82\xBD\n", "S", "K", "dflt", 260, "ソ"},
    {"without the mark UTF-8 bytes pass as they are", "[S]\nK=\xE3\x82\xBD\n", "S", "K",
     "dflt", 260, "\xE3\x82\xBD"},
};

#endif
