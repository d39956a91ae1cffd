/* --exclude: which paths of the two trees qpk diff leaves out, by glob
 * patterns over paths relative to the trees' tops.
 *
 * Paths and patterns are code page 932 with folders joined by backslashes
 * (a slash in a pattern is taken for one).  A pattern without a separator
 * matches a file's or folder's own name at any depth ("*.bak",
 * "Thumbs.db"); one with a separator matches the whole path from the top
 * ("SAVE\*", "DATA\**.tmp").  "*" is any run of characters within one
 * name, "**" any run across folders, "?" one character; a double-byte
 * character is one character, and ASCII letters match without regard to
 * case, as names do on the players' Windows.  A folder that matches is
 * left out with everything in it. */
#ifndef TOOLS_QPK_DIFF_EXCLUDE_H
#define TOOLS_QPK_DIFF_EXCLUDE_H

#include <string>
#include <vector>

class ExcludePatterns {
 public:
  /* patterns: code page 932, as given (slashes or backslashes; a leading or
   * trailing separator is dropped). */
  explicit ExcludePatterns(const std::vector<std::string> &patterns);
  bool Matches(const std::string &path) const;

 private:
  struct Pattern {
    std::string text;
    bool whole_path;
  };
  std::vector<Pattern> patterns_;
};

#endif
