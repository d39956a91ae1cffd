/*
 * Matches --exclude globs against code page 932 paths one character at a time, so a backslash
 * counts only as a byte of its own, never as a double-byte character's second byte. The
 * constructor normalises each pattern and marks those keeping a separator as whole-path; Matches
 * runs the recursive Match from the path's start for those and from its last name for the rest.
 */
#include "tools/qpk/diff_exclude.h"

#include "platform/platform.h"

namespace {

// A lead byte with a byte after it makes two bytes; a lead byte at the very end counts as one.
size_t CharLength(const std::string &s, size_t i) {
  return IsDBCSLeadByte((BYTE)s[i]) && i + 1 < s.size() ? 2 : 1;
}

bool IsSeparator(const std::string &s, size_t i) {
  return CharLength(s, i) == 1 && s[i] == '\\';
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

bool SameCharacter(const std::string &p, size_t pi, const std::string &s, size_t si,
                   size_t length) {
  if (length == 1) return Upper(p[pi]) == Upper(s[si]);
  return p.compare(pi, length, s, si, length) == 0;
}

/* Backtracks at each star; patterns and paths are short. */
bool Match(const std::string &p, size_t pi, const std::string &s, size_t si) {
  while (pi < p.size()) {
    if (p[pi] == '*') {
      bool across = pi + 1 < p.size() && p[pi + 1] == '*';
      size_t rest = pi + (across ? 2 : 1);
      // Tries the rest of the pattern at each later character. A single star gives up at a
      // separator, so "*.tmp" fails on "A\B.tmp" from the top while "**.tmp" matches it.
      for (size_t k = si;; k += CharLength(s, k)) {
        if (Match(p, rest, s, k)) return true;
        if (k >= s.size() || (!across && IsSeparator(s, k))) return false;
      }
    }
    if (si >= s.size()) return false;
    size_t pl = CharLength(p, pi), sl = CharLength(s, si);
    if (pl == 1 && p[pi] == '?') {
      if (IsSeparator(s, si)) return false;
    } else if (pl != sl || !SameCharacter(p, pi, s, si, pl)) {
      return false;
    }
    pi += pl;
    si += sl;
  }
  // The whole path must be used up, so "*.bak" does not match "X.bak2".
  return si == s.size();
}

}  // namespace

ExcludePatterns::ExcludePatterns(const std::vector<std::string> &patterns) {
  for (std::string text : patterns) {
    /* A slash is never the second byte of a double-byte character. */
    for (char &c : text)
      if (c == '/') c = '\\';
    while (!text.empty() && text[0] == '\\') text.erase(0, 1);
    /* The last byte may be the second of a double-byte character. */
    while (!text.empty() && IsSeparator(text, text.size() - 1)) {
      size_t last = 0;
      for (size_t i = 0; i < text.size(); i += CharLength(text, i)) last = i;
      // The last character is double-byte with a backslash as its second byte, so it is kept.
      if (last != text.size() - 1) break;
      text.pop_back();
    }
    if (text.empty()) continue;
    bool whole_path = false;
    for (size_t i = 0; i < text.size(); i += CharLength(text, i))
      if (IsSeparator(text, i)) whole_path = true;
    patterns_.push_back({text, whole_path});
  }
}

bool ExcludePatterns::Matches(const std::string &path) const {
  size_t name = 0;
  // name ends as the start of the last name, for example 5 for "DATA\GAME.DAT".
  for (size_t i = 0; i < path.size(); i += CharLength(path, i))
    if (IsSeparator(path, i)) name = i + 1;
  for (const Pattern &p : patterns_)
    if (Match(p.text, 0, path, p.whole_path ? 0 : name)) return true;
  return false;
}
