#include "tools/qpk/script_encoding.h"

#include "tools/text/cp932.h"
#include "tools/text/utf8.h"

#include <cstdio>

namespace {

constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

bool HasNonAscii(const std::string &s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

/* The lines of a text, ended by CR LF, LF or CR (as the profile reader
 * ends them), without their ends. */
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find_first_of("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return lines;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

/* A line by its key, where it has one spelled in ASCII ("GameTitle"), or
 * by its number.  '=' is never the second byte of a Shift-JIS character,
 * so the same reading holds for both texts. */
std::string LineSubject(const std::string &line, int number) {
  size_t equals = line.find('=');
  size_t first = line.find_first_not_of(" \t");
  if (equals != std::string::npos && first < equals &&
      !HasNonAscii(line.substr(0, equals))) {
    std::string key = line.substr(first, equals - first);
    return key.substr(0, key.find_last_not_of(" \t") + 1);
  }
  return "line " + std::to_string(number);
}

/* The code points of a text with their line numbers: each(c, line) for
 * every character, and each('\n', line) once for every line end (CR LF,
 * LF or CR). */
template <typename Each>
void WalkLines(const std::u32string &text, Each each) {
  int line = 1;
  for (size_t i = 0; i < text.size(); i++) {
    char32_t c = text[i];
    if (c != '\r' && c != '\n') {
      each(c, line);
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    each(U'\n', line++);
  }
}

}  // namespace

std::string CodePointName(char32_t c) {
  char name[16];
  snprintf(name, sizeof name, "U+%04X", (unsigned)c);
  return name;
}

ScriptText ReadScriptText(const std::string &bytes, bool convert) {
  ScriptText t;
  t.script = bytes;
  t.bom = bytes.compare(0, 3, ByteOrderMark) == 0;
  std::string body = t.bom ? bytes.substr(3) : bytes;
  std::vector<std::string> lines = Lines(body);
  for (size_t n = 0; n < lines.size() && t.first_non_ascii.empty(); n++)
    if (HasNonAscii(lines[n])) t.first_non_ascii = LineSubject(lines[n], (int)n + 1);
  if (!t.bom && t.first_non_ascii.empty()) return t;

  std::u32string characters;
  size_t bad_at = 0;
  if (!DecodeUtf8(body, &characters, &bad_at)) {
    if (t.bom) {
      t.utf8 = true;
      t.broken_line = (int)Lines(body.substr(0, bad_at)).size();
    }
    return t;
  }
  char32_t lacking = 0; /* the first character without a Shift-JIS form */
  int lacking_line = 0;
  WalkLines(characters, [&](char32_t c, int line) {
    if (!lacking_line && Cp932FromCodePoint(c).empty()) lacking = c, lacking_line = line;
  });
  size_t not_shift_jis = 0;
  Cp932ToUtf16(bytes, &not_shift_jis);
  if (!t.bom && lacking_line && not_shift_jis == 0) {
    t.unsure = true;
    t.unsure_character = lacking;
    t.unsure_line = lacking_line;
    return t;
  }
  t.utf8 = true;
  if (!convert) return t;

  std::string out;
  WalkLines(characters, [&](char32_t c, int line) {
    std::string coded = c == '\n' ? "\r\n" : Cp932FromCodePoint(c);
    if (coded.empty()) {
      if (t.unconvertible.empty() || t.unconvertible.back().line != line)
        t.unconvertible.push_back({line, LineSubject(lines[line - 1], line), {}});
      t.unconvertible.back().characters.push_back(c);
      coded = "?";
    }
    out += coded;
  });
  t.script = out;
  t.converted = true;
  return t;
}
