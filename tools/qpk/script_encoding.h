/* Which text a script's bytes are, and the script the rules read.
 *
 * The updater reads its script as code page 932 (Shift-JIS).  An author
 * whose editor saved UTF-8 meant the characters, not the bytes, so a
 * script that is still to be built (an update folder's, or UPDATE.INI
 * named on the command line) is converted to code page 932 by the tools'
 * own table, its line ends made CR LF, before any rule reads it, and qpk
 * build ships the conversion.  A script already in an archive or an
 * updater is what players get: it is read as it stands, and the check
 * says when it is UTF-8.
 *
 * How UTF-8 is told from Shift-JIS, in this order:
 *   1. a UTF-8 byte-order mark: UTF-8 (no script begins with those bytes
 *      as Shift-JIS text);
 *   2. no byte above 0x7F: plain ASCII, the same either way;
 *   3. bytes that break UTF-8: Shift-JIS.  Ordinary Japanese Shift-JIS
 *      breaks it at once (a hiragana is 0x82 0x9F-0xF1, and 0x82 cannot
 *      begin a UTF-8 character);
 *   4. valid UTF-8 whose every character has a Shift-JIS form: UTF-8;
 *   5. valid UTF-8 with a character that has none, in bytes that are also
 *      a whole Shift-JIS text: Shift-JIS, said in a warning.  This is the
 *      Shift-JIS text that happens to be valid UTF-8: half-width katakana
 *      in pairs such as ﾃｽ (0xC3 0xBD, UTF-8's ý), or a few kanji followed
 *      by particular bytes;
 *   6. otherwise UTF-8, and each character without a Shift-JIS form is an
 *      error of its line.
 * What is left ambiguous is Shift-JIS text that is valid UTF-8 and reads
 * as characters Shift-JIS has (ﾐｬ, 0xD0 0xAC, is UTF-8's Cyrillic Ь): it is
 * taken as UTF-8 and converted.  The conversion's note names the first
 * line it changed, for the author to see. */
#ifndef TOOLS_QPK_SCRIPT_ENCODING_H
#define TOOLS_QPK_SCRIPT_ENCODING_H

#include <string>
#include <vector>

/* A line of a UTF-8 script with characters that have no Shift-JIS form. */
struct UnconvertibleLine {
  int line = 0;        /* from 1 */
  std::string subject; /* the line's key, or "line N" */
  std::vector<char32_t> characters;
};

struct ScriptText {
  std::string script;     /* the bytes the updater's readers are given */
  bool utf8 = false;      /* the author's bytes are UTF-8 */
  bool bom = false;       /* ... and begin with a byte-order mark */
  bool converted = false; /* script is their conversion (each character
                             without a form became '?') */
  std::vector<UnconvertibleLine> unconvertible;
  /* Rule 5: Shift-JIS that is also valid UTF-8; the first such character
   * of the UTF-8 reading and its line. */
  bool unsure = false;
  char32_t unsure_character = 0;
  int unsure_line = 0;
  /* A byte-order mark followed by bytes that are no UTF-8: the line. */
  int broken_line = 0;
  /* The first line that holds a byte above 0x7F, by its key or "line N";
   * empty when there is none. */
  std::string first_non_ascii;
};

/* Reads bytes as above; convert says whether a UTF-8 script may be
 * converted (one still to be built). */
ScriptText ReadScriptText(const std::string &bytes, bool convert);

/* "U+301C" */
std::string CodePointName(char32_t c);

#endif
