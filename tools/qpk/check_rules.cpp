/* The rules of `qpk check` and `qpk build`: one table of what the updater
 * does differently from what a script's author likely meant, and the pass
 * over the script that finds each case.
 *
 * Every value is read the way the updater reads it: the script's bytes go
 * to a temporary file that the updater's own readers (ReadScriptValue,
 * NextListItem, ParseUpdateEntry, ParseCopyEntry) read through the
 * platform's profile reader.  A rule's message names the consequence the
 * updater's code really has; where the same case has different
 * consequences (an "o" entry is skipped where another would fail), the
 * message says which. */
#include "app/path_join.h"
#include "app/run_decisions.h"
#include "app/updater_texts.h"
#include "archive/container.h"
#include "archive/extract_decision.h"
#include "fsutil/fsutil.h"
#include "settings/decimal_text.h"
#include "settings/ini_access.h"
#include "settings/install_settings.h"
#include "tools/pe/version_info.h"
#include "tools/qpk/check.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/script_encoding.h"
#include "tools/qpk/updater_identity.h"
#include "tools/qpk/updater_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

/* The rules, in the order of CheckRules. */
enum Rule {
  // Each enumerator indexes CheckRules by its position, so a rule added here needs its row at the
  // same place in the table below; the static_assert checks only that the counts agree, not the
  // order.
  ScriptUtf8Bom,
  ScriptUtf8,
  ScriptConverted,
  ScriptUnconvertible,
  ScriptEncodingUnsure,
  NoEntries,
  NoEntriesForMode,
  SetupKeyMissing,
  VersionNotNumbers,
  ValueCut,
  ValueComment,
  NumberNotNumber,
  NumberOutOfRange,
  SpaceNegative,
  SpaceShort,
  KeyAfterGap,
  KeyPast15,
  KeyDigits,
  NotKindLetter,
  FieldsUnread,
  EmptyName,
  FieldDiskPrefix,
  FieldCut,
  SlashInName,
  MemberNameLong,
  MemberMissing,
  MemberCollision,
  DataUnderOverwriteOnly,
  FolderInName,
  // FolderMissing through InstallStops are never passed to Report here: the installation pass
  // reports them by their table name through AddFinding, so those names must stay as they are in
  // the table.
  FolderMissing,
  MemberOlder,
  InstallSpaceShort,
  InstallStops,
  PathTooLong,
  CopyModeNotDigit,
  CopyRefused,
  CopyPathBlank,
  CopyWholeDisk,
  CopyBeforeSearch,
  CopyNoCheckFile,
  RegistryNameDiffers,
  MemberUnused,
  // Not a rule: the number of enumerators above, which the static_assert compares with the number
  // of table rows.
  RuleCount
};

// Aliases for the three severities, used in the table's rows.
const CheckSeverity E = CheckSeverity::Error;
const CheckSeverity W = CheckSeverity::Warning;
const CheckSeverity N = CheckSeverity::Note;

}  // namespace

// Each row holds the rule's name, its severity and a one-line description. AddFinding looks a rule
// up by the name. The severity decides which of the result's three counters Add raises.
const CheckRule CheckRules[] = {
    {"script-utf8-bom", E,
     "the script begins with a UTF-8 byte-order mark that cannot be converted (an "
     "archive's or updater's script, or no UTF-8 after it); the updater reads "
     "Shift-JIS"},
    {"script-utf8", E,
     "an archive's or updater's script is UTF-8 text, not Shift-JIS: players see "
     "mojibake"},
    {"script-converted", N,
     "a UTF-8 script to be built is read converted to Shift-JIS with CR LF line ends, "
     "and qpk build ships the conversion"},
    {"script-unconvertible", E,
     "a character of a UTF-8 script has no Shift-JIS form (the conversion reads '?')"},
    {"script-encoding-unsure", W,
     "Shift-JIS text that is valid UTF-8 too, whose UTF-8 reading has characters "
     "Shift-JIS lacks: read as Shift-JIS"},
    {"no-entries", E,
     "no UpdateFile or CopyFile entry applies: the update ends with \"No "
     "'UpdateFileXX' and 'CopyFileXX'\""},
    {"no-entries-for-mode", W,
     "every entry names an install mode: an installation of another mode ends with "
     "\"No 'UpdateFileXX' and 'CopyFileXX'\""},
    {"setup-key-missing", E,
     "CompanyName, GameTitle, GameClass or GameDir is missing or empty: the updater "
     "stops at start"},
    {"version-not-numbers", W,
     "UpdaterVersion is no file version of up to four numbers of at most 65535: the "
     "file's properties show other numbers (1.01 shows as 1.1.0.0)"},
    {"value-cut", W, "a value longer than the updater's buffer for it is cut"},
    {"value-comment", W,
     "a ';' after a value starts no comment: the note is part of the value"},
    {"number-not-number", W,
     "RequiredDiskSpace or OverwriteOnly is not a plain number: only its leading "
     "digits count"},
    {"number-out-of-range", W, "a number beyond 32 bits reads as the nearest limit"},
    {"space-negative", E,
     "a negative RequiredDiskSpace is compared as an unsigned count (-1: 4294967295 "
     "bytes)"},
    {"space-short", W,
     "RequiredDiskSpace is less than the bytes the update writes into the "
     "installation"},
    {"key-after-gap", E, "a numbered key after a missing number is never read"},
    {"key-past-15", E, "numbered keys end at 15; later ones are never read"},
    {"key-digits", E,
     "a numbered key spelled with one or three digits is never read (UpdateFile05)"},
    {"not-kind-letter", E,
     "a first field that is not a kind letter (d, u, o) or a one-digit install mode "
     "becomes the file name (y,GAME.DAT; 12,u,GAME.DAT; u ,GAME.DAT)"},
    {"fields-unread", E, "fields after the name are never read (GAME.DAT,OTHER.DAT)"},
    {"empty-name", E,
     "an entry without a file name: no member has an empty name, the update stops"},
    {"field-disk-prefix", W,
     "a field whose second character is a colon loses its first two characters"},
    {"field-cut", W, "a field longer than 259 bytes is cut"},
    {"slash-in-name", E,
     "a slash is no separator in an entry name: the member is the whole name"},
    {"member-name-long", E, "a member name longer than 14 bytes cannot be in an archive"},
    {"member-missing", E,
     "the member is not in the archive (or the file not in the folder): the update "
     "stops with \"Can't Find File in Resource !!\""},
    {"member-collision", E,
     "two entries name members of one name from different files; an archive holds "
     "one"},
    {"data-under-overwrite-only", E,
     "a d entry under OverwriteOnly is never written (only over an existing file, "
     "which d keeps)"},
    {"folder-in-name", N,
     "a folder in an entry name must already exist: the updater creates none "
     "(--install checks it)"},
    {"folder-missing", E,
     "--install: the folder an entry writes into does not exist in the installation"},
    {"member-older", W,
     "--install: a u member older than the installed file is never written there"},
    {"install-space-short", E,
     "--install: the installation's drive has less free space than RequiredDiskSpace"},
    {"install-stops", E,
     "--install: the update stops on the installation for another reason (its start, a "
     "folder where a file goes, a drive too full for a member, a disk's copy)"},
    {"path-too-long", E,
     "a destination or copy target over 259 bytes even under C:\\: the update stops"},
    {"copy-mode-not-digit", E,
     "a copy entry's install mode is no digit: the entry never applies"},
    {"copy-refused", E,
     "a copy entry's disk is no digit: the update ends before anything is written"},
    {"copy-path-blank", E,
     "a copy path that begins with a blank keeps it (2, 1:MOVIE has no disk)"},
    {"copy-whole-disk", W, "a copy entry without a path (1:) copies the whole disk"},
    {"copy-before-search", W,
     "a copy entry without a disk before any entry with one copies from the first "
     "CD-ROM drive, whatever disk it holds"},
    {"copy-no-check-file", W,
     "--setup: a disk without a DiskCheckFile in SETUP.INI is any disk in any drive"},
    {"registry-name-differs", E,
     "--setup: CompanyName or GameDir differs from SETUP.INI's: the updater does not "
     "find the installation"},
    {"member-unused", W, "a file or member that no entry names is never written"},
};
// Exported for AddFinding's search, which walks the table by name.
const size_t CheckRuleCount = sizeof CheckRules / sizeof CheckRules[0];
// Catches a rule added to the enum without a row, or a row without a rule, but not two rows in
// swapped places.
static_assert(sizeof CheckRules / sizeof CheckRules[0] == RuleCount,
              "one table row per rule");

namespace {

// Larger than any buffer the updater reads into, to see what it cuts.
constexpr DWORD MeasureSize = 8192;
// The shortest installation folder a path can be built under.
constexpr char ShortestRoot[] = "C:";
// The updater's messages, as the findings quote them.
const std::string QuotedNoMember = QuotedUpdaterText(MsgNoMember);
// Quoted in the folder-in-name and path-too-long findings.
const std::string QuotedWriteFailed = QuotedUpdaterText(MsgWriteFailed);
// Quoted by both no-entries findings and by no-entries-for-mode.
const std::string QuotedNoEntries = QuotedUpdaterText(MsgNoEntries);

// Wraps text in single quotes without escaping, so a value that holds a quote is shown as it is.
std::string Quoted(const std::string &text) { return "'" + text + "'"; }

// Whether the components, joined onto the shortest root as the updater
// joins its paths, stay within its limit.
bool FitsUnderShortestRoot(std::initializer_list<std::string> components) {
  // Sized as an update value's buffer, so AppendPathWithin fails when a join would not fit in
  // COUNTOF(path).
  char path[UPDATE_VALUE_SIZE];
  // Starts from "C:", the shortest root, so a false result means the path is too long under any
  // installation folder.
  lstrcpyA(path, ShortestRoot);
  for (const std::string &c : components)
    if (!AppendPathWithin(path, COUNTOF(path), c.c_str())) return false;
  return true;
}

// Keeps a pointer to the rule, so the rule must be a row of the static CheckRules table. Exactly
// one of errors, warnings or notes is raised, chosen by the rule's severity.
void Add(CheckResult *result, const CheckRule &rule, const std::string &subject,
         const std::string &message) {
  result->findings.push_back({&rule, rule.severity, subject, message});
  (rule.severity == CheckSeverity::Error     ? result->errors
   : rule.severity == CheckSeverity::Warning ? result->warnings
                                             : result->notes)++;
}

// An install mode below 0 means the entry names no mode and applies to every installation, so it
// gets no note; 3 gives " (install mode 3)".
std::string ModeNote(int install_mode) {
  return install_mode >= 0 ? " (install mode " + std::to_string(install_mode) + ")" : "";
}

// Formats a numbered key. For example, "UpdateFile%03i" with 5 gives "UpdateFile005". The 64-byte
// buffer holds any of the short key formats used here.
std::string Numbered(const char *format, int n) {
  char key[64];
  wsprintfA(key, format, n);
  return key;
}

// A value as the updater's buffer takes it, and whole.
struct Value {
  // Cut to the size the updater reads with, so findings quote what the updater really sees.
  std::string seen;
  // Read with MeasureSize, so its length shows how much was cut.
  std::string full;
};

// Reads the key twice into one buffer. The first, MeasureSize read is copied out before the second
// read, at the updater's size, overwrites the buffer. CheckFits compares the two lengths.
Value ReadValue(const char *section, const std::string &key, DWORD size) {
  std::vector<char> buffer(MeasureSize);
  ReadScriptValue(buffer.data(), section, key.c_str(), MeasureSize);
  Value v;
  v.full = buffer.data();
  ReadScriptValue(buffer.data(), section, key.c_str(), size);
  v.seen = buffer.data();
  return v;
}

// Only a nonzero count from ReadScriptValue counts as present, so the checks that use it treat a
// key with an empty value as missing too, as setup-key-missing says.
bool Present(const char *section, const std::string &key) {
  char buffer[16];
  return ReadScriptValue(buffer, section, key.c_str(), COUNTOF(buffer)) != 0;
}

// Reads the SETUP.INI placed by CheckUpdate. It is called only when --setup gave one:
// CheckCopyEntry guards the call with in_.setup_ini, and Run calls CheckRegistryNames only then.
std::string SetupValue(const char *key) {
  PathBuffer value;
  ReadSetupValue(value, key, COUNTOF(value));
  return value;
}

// One field of an update entry as the list reader takes it.
struct Field {
  // Includes the two characters that ScanListItem takes for a disk prefix.
  std::string text; /* as written */
  // field-cut measures this, not text, since the prefix is gone before the updater's buffer takes
  // it.
  std::string item; /* as stored: a disk prefix dropped, not cut */
};

// The list reader's fields, uncut, so that a finding can quote and measure
// every field, read or not.
std::vector<Field> SplitFields(const std::string &value) {
  std::vector<Field> fields;
  const char *cursor = value.c_str();
  ListItemExtent extent;
  while (ScanListItem(&cursor, &extent))
    fields.push_back(
        {std::string(extent.text, extent.end), std::string(extent.item, extent.end)});
  return fields;
}

// Steps over the byte after a lead byte of the system's ANSI code page (IsDBCSLeadByte), so the
// second byte of a double-byte character is never tested as a separator on its own.
bool HasSlash(const std::string &name) {
  for (size_t i = 0; i < name.size(); i++) {
    if (IsDBCSLeadByte((BYTE)name[i])) {
      i++;
      continue;
    }
    if (name[i] == '/') return true;
  }
  return false;
}

// Holds references to the input, the script text and the result, so it must not outlive
// CheckUpdate's locals. The order of the steps in Run matters, because later checks read what
// earlier ones stored.
class Checker {
 public:
  Checker(const CheckInput &input, const ScriptText &text, CheckResult &result)
      : in_(input), text_(text), out_(result) {}

  // Each step below runs once per check, in the order its data becomes ready.
  void Run() {
    CheckEncoding();
    // Fills setup_values, which CheckUpdaterVersion reads, and which the installation pass reads
    // later for DataFolder.
    CheckSetupSection();
    // Needed before the update entries, because CheckFolder and the path-length test join every
    // name onto this cut value.
    data_folder_ = ReadValue(SetupSection, "DataFolder", PATH_BUFFER_SIZE).seen;
    // Sets overwrite_only_ and required_disk_space. CheckUpdateEntry reads the first, and
    // CheckSpace reads the second.
    CheckNumbers();
    // The count returned is how many keys the updater reads, from 00 up, so the entries are read
    // over exactly that range.
    int updates = CheckNumbering(UpdateFileKeyFormat, "UpdateFile%i", "UpdateFile%03i");
    for (int n = 0; n < updates; n++) CheckUpdateEntry(n);
    int copies = CheckNumbering(CopyFileKeyFormat, "CopyFile%i", "CopyFile%03i");
    for (int n = 0; n < copies; n++) CheckCopyEntry(n);
    // Needs every copy entry pushed first, because the order of disk searches depends on the whole
    // list.
    CheckCopyOrder();
    // Counts the keys read, not the entries kept. A refused copy entry still counts, so that "no
    // entries" means no keys at all.
    CheckSomethingApplies(updates + copies);
    // Needs the member_index values found by the update entries and the RequiredDiskSpace read by
    // CheckNumbers.
    CheckSpace();
    if (in_.setup_ini) CheckRegistryNames();
    // Runs last, so every entry's member lookup is done before carried is filled.
    CheckUnusedMembers();
  }

 private:
  // The enum value indexes CheckRules directly.
  void Report(Rule rule, const std::string &subject, const std::string &message) {
    Add(&out_, CheckRules[rule], subject, message);
  }

  // What the script's bytes are (script_encoding.h): a UTF-8 script to be
  // built was converted before the readers saw it; one already shipped is
  // what players get.
  void CheckEncoding() {
    const ScriptText &t = text_;
    // Reported whatever the rest of the encoding is, because it concerns text read as Shift-JIS.
    if (t.unsure)
      Report(ScriptEncodingUnsure, "line " + std::to_string(t.unsure_line),
             "read as Shift-JIS: the bytes are valid UTF-8 too, but read so they hold " +
                 CodePointName(t.unsure_character) +
                 ", which Shift-JIS lacks; if the script is UTF-8, write that "
                 "character otherwise");
    if (!t.utf8) return;
    // A byte-order mark followed by a line that is not UTF-8 falls under the byte-order-mark rule,
    // with the subject being the broken line.
    if (t.broken_line)
      Report(ScriptUtf8Bom, "line " + std::to_string(t.broken_line),
             "begins with a UTF-8 byte-order mark, but line " +
                 std::to_string(t.broken_line) +
                 " is no UTF-8: save the script as UTF-8 throughout, or as Shift-JIS "
                 "without the mark");
    else if (!t.converted && t.bom)
      Report(ScriptUtf8Bom, "line 1",
             "begins with a UTF-8 byte-order mark: save the script as Shift-JIS without "
             "it");
    else if (!t.converted)
      Report(ScriptUtf8, t.first_non_ascii,
             "UTF-8 text, not Shift-JIS: players would see mojibake; save the script as "
             "Shift-JIS");
    // Only a converted script gets the conversion note and the unconvertible-character findings.
    if (!t.converted) return;
    Report(ScriptConverted, ScriptMemberName,
           std::string("UTF-8 text") + (t.bom ? " with a byte-order mark" : "") +
               " (first at " + t.first_non_ascii +
               "), read converted to Shift-JIS with CR LF line ends; qpk build ships "
               "the conversion");
    // One finding per line, naming all its characters that could not be converted; "has" or "have"
    // agrees with how many there are.
    for (const UnconvertibleLine &u : t.unconvertible) {
      std::string names;
      for (char32_t c : u.characters)
        names += (names.empty() ? "" : ", ") + CodePointName(c);
      Report(ScriptUnconvertible, u.subject,
             "line " + std::to_string(u.line) + ": " + names +
                 (u.characters.size() == 1 ? " has" : " have") +
                 " no Shift-JIS form (the conversion reads '?'); write "
                 "it otherwise");
    }
  }

  // A note after the value, "GAME.DAT   ; always written", is read as
  // part of it: only a line that begins with ';' is a comment.
  void CheckComment(const std::string &key, const std::string &value) {
    // Only the first ';' is tested, and only when a blank or tab comes just before it. "GAME.DAT ;
    // note" has ';' at 9 after a space at 8, so it is reported. "a;b", and a value that starts
    // with ';', are not.
    size_t at = value.find(';');
    if (at == std::string::npos || at == 0 || !strchr(" \t", value[at - 1])) return;
    Report(ValueComment, key,
           "';' starts no comment after a value: the updater reads " + Quoted(value));
  }

  // The size counts the terminating NUL, so a value fits only when it has at most size - 1 bytes.
  void CheckFits(const std::string &key, const Value &v, DWORD size) {
    if (v.full.size() > size - 1)
      Report(ValueCut, key,
             "value of " + std::to_string(v.full.size()) + " bytes is cut to " +
                 std::to_string(v.seen.size()));
  }

  void CheckSetupSection() {
    static const char *const Required[] = {"CompanyName", "GameTitle", "GameClass",
                                           "GameDir"};
    static const struct {
      const char *key;
      DWORD size;
    } Keys[] = {{"CompanyName", PATH_BUFFER_SIZE},  {"GameTitle", PATH_BUFFER_SIZE},
                {"GameClass", PATH_BUFFER_SIZE},    {"GameDir", PATH_BUFFER_SIZE},
                {"GameTitleA", PATH_BUFFER_SIZE},   {"UpdaterVersion", PATH_BUFFER_SIZE},
                {"UpdaterTitle", PATH_BUFFER_SIZE}, {"DataFolder", PATH_BUFFER_SIZE},
                {"UpdateMessage", LONG_TEXT_SIZE}};
    // The four keys are tested for presence only; their values' length and comments are checked
    // with the others below.
    for (const char *key : Required)
      if (!Present(SetupSection, key))
        Report(SetupKeyMissing, key,
               "required [SETUP] key is missing or empty: the updater stops at start "
               "with \"SETUP : " +
                   std::string(key) + " キーが存在しません\"");
    // Each key is read at its own buffer size, so UpdateMessage is measured against the longer
    // text buffer.
    for (const auto &k : Keys) {
      Value v = ReadValue(SetupSection, k.key, k.size);
      // Stores the cut value, the one the updater uses, for the checks that follow and for the
      // installation pass.
      out_.setup_values[k.key] = v.seen;
      CheckComment(k.key, v.seen);
      CheckFits(k.key, v, k.size);
    }
    CheckUpdaterVersion();
  }

  // qpk build gives the updater a numeric file version, which a file's
  // properties show, from the numbers UpdaterVersion starts with.
  void CheckUpdaterVersion() {
    // Built from the cut values, so the version is judged as the updater's own text holds it.
    ScriptIdentity identity = ScriptIdentityOf(out_.setup_values);
    const std::string &text = identity.updater_version;
    // An empty version, or one already made only of numbers, gives no finding.
    if (text.empty() || VersionTextIsNumbers(text)) return;
    uint16_t numbers[4];
    // Fills the four numbers that the build gives the file. The message quotes them, so the
    // warning shows the exact version that results, as in the table's 1.01 to 1.1.0.0.
    FileVersionOf(identity, numbers);
    Report(VersionNotNumbers, "UpdaterVersion",
           Quoted(text) +
               " is no file version of up to four numbers of at most 65535: the "
               "updater's file properties will show file version " +
               VersionNumbersText(numbers) + " (the text stays in its product version)");
  }

  // RequiredDiskSpace and OverwriteOnly, read as signed decimal numbers.
  void CheckNumbers() {
    // Both keys go through the same reading. The flag below picks what each value sets and how the
    // message words the result.
    for (const char *key : {RequiredDiskSpaceKey, OverwriteOnlyKey}) {
      Value v = ReadValue(UpdateSection, key, PATH_BUFFER_SIZE);
      CheckFits(key, v, PATH_BUFFER_SIZE);
      const std::string &text = v.seen;
      bool space = strcmp(key, RequiredDiskSpaceKey) == 0;
      DecimalReading number;
      // ReadDecimalInt fills the value, whether the whole text was a number, and whether the
      // number fell out of the 32-bit range.
      ReadDecimalInt(text.c_str(), &number);
      int value = number.value;
      // Zero leaves required_disk_space unset, so CheckSpace makes no comparison. A negative value
      // is stored as its unsigned cast: -1 becomes 4294967295.
      if (space && value != 0) out_.required_disk_space = (uint32_t)value;
      // Any nonzero value turns the switch on, a negative one included.
      if (!space) overwrite_only_ = value != 0;
      if (text.empty()) continue;
      // A value that is not a plain number gets only this finding; the range and sign tests below
      // are skipped for it.
      if (!number.whole) {
        Report(
            NumberNotNumber, key,
            Quoted(text) + " is not a plain number: the updater reads " +
                std::to_string(value) +
                (space ? (value ? " bytes" : ", so no space check is made")
                       : (value ? ", so the switch is on" : ", so the switch is off")));
        continue;
      }
      // Out of range takes precedence: a huge negative number is reported as out of range, not as
      // negative.
      if (number.out_of_range)
        Report(NumberOutOfRange, key,
               "beyond the 32-bit range: the updater reads " + std::to_string(value));
      else if (space && value < 0)
        Report(SpaceNegative, key,
               "negative: compared as " + std::to_string((unsigned long)(DWORD)value) +
                   " bytes, so the update stops for lack of space unless that much is "
                   "free");
    }
  }

  // The numbered keys the updater reads (00 up to the first missing one,
  // at most 16), and every spelling it never reads.  Returns the count.
  int CheckNumbering(const char *format, const char *one_digit,
                     const char *three_digits) {
    // Probes all two-digit numbers, 00 to 99, so that a key the updater never reaches can be found
    // beyond the gap or the limit.
    bool present[100];
    for (int n = 0; n < 100; n++)
      present[n] = Present(UpdateSection, Numbered(format, n));
    int end = 0;
    while (end < SCRIPT_LIST_MAX && present[end]) end++;
    // Key number end is the missing one, unless all sixteen are read.
    for (int n = end < SCRIPT_LIST_MAX ? end + 1 : end; n < 100; n++) {
      if (!present[n]) continue;
      // While a gap lies below the limit, even keys past 15 are reported as after the gap, because
      // the gap ends the list first.
      if (n >= SCRIPT_LIST_MAX && end == SCRIPT_LIST_MAX)
        Report(KeyPast15, Numbered(format, n),
               "never read: the list ends at " + Numbered(format, SCRIPT_LIST_MAX - 1));
      else
        Report(KeyAfterGap, Numbered(format, n),
               "never read: " + Numbered(format, end) +
                   " is missing, and the list ends "
                   "there");
    }
    // Spellings with one digit or three digits are never read, whether or not the list reached
    // their number.
    for (int n = 0; n < 100; n++) {
      for (const char *spelling : {one_digit, three_digits}) {
        // Above 9, a one-digit format already gives two digits, which is the spelling that is
        // read, so it is skipped.
        if (spelling == one_digit && n > 9) continue;
        std::string key = Numbered(spelling, n);
        if (Present(UpdateSection, key))
          Report(KeyDigits, key,
                 "never read: the number needs two digits (" + Numbered(format, n) + ")");
      }
    }
    // The number of keys read. The entries are numbered from 0 up to one less than this.
    return end;
  }

  // The file an entry's member comes from, or -1.
  int FindMember(const std::string &name, const std::string &member) const {
    // A folder view matches the whole entry name, folder included, against file names. An archive
    // view matches only the member. Both matches ignore case, and the first match wins.
    const std::string &wanted = in_.view == CheckMemberView::Folder ? name : member;
    for (size_t i = 0; i < in_.members.size(); i++)
      if (lstrcmpiA(in_.members[i].name.c_str(), wanted.c_str()) == 0) return (int)i;
    return -1;
  }

  // Called only when the view is not None. Any other view falls to the generic wording.
  std::string WhereMembersAre() const {
    switch (in_.view) {
      case CheckMemberView::Archive:
        return "in the archive";
      case CheckMemberView::Folder:
        return "in the update folder";
      default:
        return "among the files";
    }
  }

  void CheckUpdateEntry(int n) {
    std::string key = Numbered(UpdateFileKeyFormat, n);
    // Read at the update value's size, so the fields and the name are those of the cut value.
    Value v = ReadValue(UpdateSection, key, UPDATE_VALUE_SIZE);
    CheckComment(key, v.seen);
    CheckFits(key, v, UPDATE_VALUE_SIZE);
    std::vector<Field> fields = SplitFields(v.seen);

    UpdateEntry entry;
    // The parse gives the install mode, the kind, the name, the member and which field was taken
    // as the name.
    ParseUpdateEntry(v.seen.c_str(), 0, &entry);
    CheckedUpdate u;
    u.key = key;
    u.install_mode = entry.install_mode;
    u.kind = entry.kind;
    u.name = entry.name;
    u.member = EntryMember(&entry);
    size_t name_field = (size_t)entry.name_field;
    std::string mode_note = ModeNote(u.install_mode);

    // The fields the updater reads: mode, kind and name.
    for (size_t i = 0; i <= name_field && i < fields.size(); i++) {
      const Field &f = fields[i];
      if (f.text.size() >= 2 && f.text[1] == ':')
        Report(FieldDiskPrefix, key,
               Quoted(f.text) +
                   " loses its first two characters, which the list reader "
                   "takes for a disk prefix: it reads " +
                   Quoted(f.item));
      if (f.item.size() > PATH_BUFFER_SIZE - 1)
        Report(FieldCut, key,
               "field of " + std::to_string(f.item.size()) + " bytes is cut to " +
                   std::to_string(PATH_BUFFER_SIZE - 1));
    }
    // Fields after the name mean either a misspelled first field or several files in one entry;
    // the branch below decides which message fits.
    if (fields.size() > name_field + 1) {
      std::string rest;
      for (size_t i = name_field + 1; i < fields.size(); i++)
        rest += (rest.empty() ? "" : ",") + fields[i].text;
      std::string taken = fields[name_field].text;
      std::string trimmed = taken.substr(0, taken.find_last_not_of(' ') + 1);
      // A short name with fields after it, on an entry parsed as the default kind, is read as a
      // bad kind letter. For example, "12,u,GAME.DAT" takes "12" as the name, with the hint that
      // it is not a one-digit mode. "u ,GAME.DAT" takes "u ", whose trailing blank is noted.
      if (entry.kind == KindReplace && !trimmed.empty() && trimmed.size() <= 2) {
        bool digits = trimmed.find_first_not_of("0123456789") == std::string::npos;
        Report(NotKindLetter, key,
               Quoted(taken) + " is not a kind letter (d, u, o)" +
                   (digits ? " nor an install mode (one digit)" : "") +
                   (trimmed.size() < taken.size() ? " (a blank follows it)" : "") +
                   ": it becomes the file name, and " + Quoted(rest) + " is never read");
      } else {
        Report(FieldsUnread, key,
               Quoted(rest) + " after the name " + Quoted(u.name) +
                   " is never read: an entry writes one file");
      }
    }

    // Under OverwriteOnly, or for an o entry, the updater writes only over a destination that
    // exists. So an empty name gives a harmless entry, and a missing member stops the update only
    // there.
    bool may_skip = overwrite_only_ || entry.kind == KindOverwrite;
    if (u.name.empty()) {
      if (may_skip)
        Report(EmptyName, key,
               "no file name: the destination is the folder itself, so the entry "
               "writes nothing" +
                   mode_note);
      else
        Report(EmptyName, key,
               "no file name: no member has an empty name, so the update stops with " +
                   QuotedNoMember + mode_note);
    } else if (HasSlash(u.name)) {
      Report(SlashInName, key,
             Quoted(u.name) +
                 ": a slash is no separator for the updater, so the member "
                 "is " +
                 Quoted(u.member) + "; write a backslash");
    } else if (u.member.size() > ARCHIVE_NAME_MAX) {
      Report(MemberNameLong, key,
             "member name " + Quoted(u.member) + " has " +
                 std::to_string(u.member.size()) +
                 " bytes, over the 14 an archive holds: the update stops with " +
                 QuotedNoMember + mode_note);
    } else if (in_.view != CheckMemberView::None) {
      u.member_index = FindMember(u.name, u.member);
      if (u.member_index < 0) {
        std::string what = in_.view == CheckMemberView::Folder
                               ? "no file " + Quoted(u.name)
                               : "member " + Quoted(u.member) + " is not";
        // An o entry reaches the member only where its file exists, a d
        // entry only where no save file does.
        std::string when = may_skip                 ? " where the destination exists"
                           : entry.kind == KindData ? " where no save file exists yet"
                                                    : "";
        Report(MemberMissing, key,
               what + " " + WhereMembersAre() + ": the update stops with " +
                   QuotedNoMember + when + mode_note);
      } else {
        // Only entries whose member was found are compared, because the collision test is about
        // two different files behind one member name.
        CheckCollision(u);
      }
    }

    if (entry.kind == KindData && overwrite_only_)
      Report(DataUnderOverwriteOnly, key,
             "never written: under OverwriteOnly a d entry is written only over an "
             "existing file, and d keeps an existing file");
    // A name that begins with its only backslash has no folder: the
    // updater's join gives the root's own folder.
    if (entry.member_offset > 1) CheckFolder(u, key);
    // The cut DataFolder and the name are joined under "C:", for every kind of entry.
    if (!FitsUnderShortestRoot({data_folder_, u.name}))
      Report(PathTooLong, key,
             "the destination is over 259 bytes even under " + std::string(ShortestRoot) +
                 "\\: the update stops with " + QuotedWriteFailed);
    // Pushed last, so that CheckCollision sees only the earlier entries while this one is checked.
    out_.updates.push_back(u);
  }

  // In an update folder two entries may name the same member from two
  // files; an archive can hold only one of them.  Each entry is compared
  // with the first that named its member.
  void CheckCollision(const CheckedUpdate &u) {
    // Earlier entries without a found member are passed over. The first earlier entry with the
    // same member name, compared without case, decides: the same file ends the test quietly, and a
    // different file gives one finding.
    for (const CheckedUpdate &other : out_.updates) {
      if (other.member_index < 0) continue;
      if (lstrcmpiA(other.member.c_str(), u.member.c_str()) != 0) continue;
      if (other.member_index == u.member_index) return;
      Report(MemberCollision, u.key,
             "member " + Quoted(u.member) + " comes from " + Quoted(u.name) +
                 " here and " + "from " + Quoted(other.name) + " in " + other.key +
                 ": an archive holds one member of a name, so one file would be written "
                 "to both");
      return;
    }
  }

  // A folder inside the name: the updater creates only DataFolder (one
  // level), never the folders inside a name.  Whether it exists only an
  // installation tells: with --install (and --data for save data) the
  // prediction reports a missing one (check_install.cpp); else a note.
  void CheckFolder(const CheckedUpdate &u, const std::string &key) {
    // With --install, and with --data too for a d entry, the installation pass tests the folder
    // itself, so no note is added here.
    bool seen = in_.install_folder && (u.kind != KindData || in_.data_folder);
    if (seen) return;
    // The name less its member and the backslash before it. "SAVE\GAME.DAT" has 13 bytes, less 8
    // for the member and 1, which gives "SAVE".
    std::string folder = u.name.substr(0, u.name.size() - u.member.size() - 1);
    Report(FolderInName, key,
           Quoted(folder) + " must already exist in the " +
               (u.kind == KindData ? "save-data folder" : "installation") +
               (data_folder_.empty() ? "" : " below " + Quoted(data_folder_)) +
               ": the updater creates no folder, and without it the update stops with " +
               QuotedWriteFailed);
  }

  void CheckCopyEntry(int n) {
    std::string key = Numbered(CopyFileKeyFormat, n);
    Value v = ReadValue(UpdateSection, key, PATH_BUFFER_SIZE);
    CheckComment(key, v.seen);
    CheckFits(key, v, PATH_BUFFER_SIZE);
    const std::string &value = v.seen;
    CheckedCopy c;
    c.key = key;
    int mode;
    // A mode prefix outside 0 to 9 is reported, and the entry is dropped, so the copy-order and
    // no-entries checks never see it.
    if (CopyEntryMode(value.c_str(), &mode)) {
      if (mode < 0 || mode > 9) {
        Report(CopyModeNotDigit, key,
               "install mode " + Quoted(value.substr(0, 1)) +
                   " is no digit: the entry never applies");
        return;
      }
      c.install_mode = mode;
    }
    std::string mode_note = ModeNote(c.install_mode);
    int applies;
    CopyEntry entry;
    // Read for its own mode, the only one it applies to.
    if (!ParseCopyEntry(value.c_str(), c.install_mode < 0 ? 0 : (DWORD)c.install_mode,
                        &applies, &entry)) {
      // Skips a "m," mode prefix, so that the quoted character is the disk field. In "3,x:MOVIE"
      // that is 'x'.
      size_t rest = c.install_mode >= 0 ? 2 : 0;
      // The value was cut to fewer than PATH_BUFFER_SIZE bytes, and the 64 extra bytes hold the
      // message's own text.
      char message[PATH_BUFFER_SIZE + 64];
      wsprintfA(message, MsgCopyFailed, value.c_str());
      Report(CopyRefused, key,
             "disk " + Quoted(value.substr(rest, 1)) +
                 " is no digit: the updater refuses the entry and ends the update before "
                 "anything is written, with \"" +
                 message + "\"" + mode_note);
      // A refused entry is not pushed, like one with a bad mode.
      return;
    }
    c.disk = entry.disk;
    c.path = entry.path;
    // In "2, 1:MOVIE" the path is " 1:MOVIE". The first non-blank character is at 1 and a colon
    // follows it, so "1:" is quoted as part of the path.
    if (!c.path.empty() && c.path[0] == ' ') {
      size_t first = c.path.find_first_not_of(' ');
      bool disk_after = first != std::string::npos && first + 1 < c.path.size() &&
                        c.path[first + 1] == ':';
      Report(CopyPathBlank, key,
             "the path " + Quoted(c.path) +
                 " begins with a blank, which the updater keeps" +
                 (disk_after ? ", so " + Quoted(c.path.substr(first, 2)) +
                                   " is no disk number but part of the path"
                             : ""));
    }
    // Disk 0 means the entry named no disk, so the message names the drive found last instead of a
    // number.
    if (c.path.empty())
      Report(CopyWholeDisk, key,
             std::string("no path: the whole ") +
                 (c.disk ? "disk " + std::to_string(c.disk)
                         : std::string("disk in the drive found last")) +
                 " is copied into the installation folder");
    // Only an entry with a disk number is tested, and only when a SETUP.INI was given.
    if (c.disk != 0 && in_.setup_ini) {
      std::string check_key = Numbered("DiskCheckFile%i", c.disk);
      if (SetupValue(check_key.c_str()).empty())
        Report(CopyNoCheckFile, key,
               "disk " + std::to_string(c.disk) + " has no " + check_key +
                   " in SETUP.INI: the first CD-ROM drive that holds any disk counts as "
                   "disk " +
                   std::to_string(c.disk));
    }
    // Only the copy path itself is joined under the shortest root.
    if (!FitsUnderShortestRoot({c.path}))
      Report(PathTooLong, key,
             "the target is over 259 bytes even under " + std::string(ShortestRoot) +
                 "\\: the update stops with the copy message");
    out_.copies.push_back(c);
  }

  // For each install mode: a copy entry without a disk that comes before
  // any search of the run.
  void CheckCopyOrder() {
    // Mode -1 stands for an installation whose mode no entry names, where only entries without a
    // mode apply.
    std::set<int> modes = {-1};
    for (const CheckedCopy &c : out_.copies) modes.insert(c.install_mode);
    std::set<std::string> reported;
    for (int mode : modes) {
      bool searched = false;
      for (const CheckedCopy &c : out_.copies) {
        // Entries for other modes are skipped, but an entry without a mode counts under every
        // mode.
        if (c.install_mode >= 0 && c.install_mode != mode) continue;
        if (c.disk != 0) {
          searched = true;
        } else if (!searched && reported.insert(c.key).second) {
          Report(CopyBeforeSearch, c.key,
                 "no disk number, and no entry with one comes before it: the updater "
                 "copies from the first CD-ROM drive, whatever disk it holds (with none, "
                 "the update stops with the copy message)");
        }
      }
    }
  }

  // Both lists empty, or every entry for some install modes only.
  void CheckSomethingApplies(int read) {
    // Neither list has its 00 key, so the updater has no entry at all.
    if (read == 0) {
      Report(
          NoEntries, "[UPDATE]",
          "no UpdateFile00 and no CopyFile00: the update ends with " + QuotedNoEntries);
      return;
    }
    std::set<int> modes;
    for (const CheckedUpdate &u : out_.updates) {
      // One entry without a mode applies to every installation, so nothing is reported.
      if (u.install_mode < 0) return;
      modes.insert(u.install_mode);
    }
    for (const CheckedCopy &c : out_.copies) {
      if (c.install_mode < 0) return;
      modes.insert(c.install_mode);
    }
    // Possible only when every key read was a copy entry that was dropped, for a bad mode or a
    // refused disk.
    if (modes.empty()) {
      Report(NoEntries, "[UPDATE]",
             "no entry applies to any installation: the update ends with " +
                 QuotedNoEntries);
      return;
    }
    std::string list;
    for (int m : modes) list += (list.empty() ? "" : ", ") + std::to_string(m);
    Report(NoEntriesForMode, "[UPDATE]",
           "every entry names an install mode (" + list +
               "): the update of an installation of another mode ends with " +
               QuotedNoEntries);
  }

  // The bytes written into the installation folder, for the install mode
  // that writes most, against RequiredDiskSpace.
  void CheckSpace() {
    // Mode -1 counts only the entries without a mode. d entries, which go to the save-data folder,
    // and entries whose member was not found add nothing.
    std::set<int> modes = {-1};
    for (const CheckedUpdate &u : out_.updates) modes.insert(u.install_mode);
    int worst_mode = -1;
    for (int mode : modes) {
      uint64_t bytes = 0;
      for (const CheckedUpdate &u : out_.updates)
        if ((u.install_mode < 0 || u.install_mode == mode) && u.kind != KindData &&
            u.member_index >= 0)
          bytes += in_.members[u.member_index].size;
      // The comparison is strict, so on a tie the earlier mode, -1 first, is kept. When every mode
      // writes 0 bytes, worst_mode stays -1.
      if (bytes > out_.install_bytes) {
        out_.install_bytes = bytes;
        worst_mode = mode;
      }
    }
    // For example, with RequiredDiskSpace 1000 and members of 600 and 700 bytes under one mode,
    // 1300 is more than 1000, so the finding is made.
    if (!out_.required_disk_space || *out_.required_disk_space >= out_.install_bytes)
      return;
    Report(SpaceShort, RequiredDiskSpaceKey,
           std::to_string(*out_.required_disk_space) + " is less than the " +
               std::to_string(out_.install_bytes) +
               " bytes the update writes into the installation" +
               (worst_mode >= 0 ? " (install mode " + std::to_string(worst_mode) + ")"
                                : "") +
               ": it can run out of space half-way and stop with some files written");
  }

  // The key the updater opens is built from the script's values. The recorded one uses SETUP.INI's
  // values, falling back to the script's where SETUP.INI has none. The comparison ignores case.
  void CheckRegistryNames() {
    std::string company = ReadValue(SetupSection, "CompanyName", PATH_BUFFER_SIZE).seen;
    std::string dir = ReadValue(SetupSection, "GameDir", PATH_BUFFER_SIZE).seen;
    std::string setup_company = SetupValue("CompanyName");
    std::string setup_dir = SetupValue("GameDir");
    std::string opened = "Software\\" + company + "\\" + dir;
    std::string recorded = "Software\\" +
                           (setup_company.empty() ? company : setup_company) + "\\" +
                           (setup_dir.empty() ? dir : setup_dir);
    if (lstrcmpiA(opened.c_str(), recorded.c_str()) == 0) return;
    for (const char *key : {"CompanyName", "GameDir"}) {
      // The first letter tells the two keys apart.
      const std::string &mine = key[0] == 'C' ? company : dir;
      const std::string &theirs = key[0] == 'C' ? setup_company : setup_dir;
      // A key that SETUP.INI lacks, or that matches without regard to case, is not reported, even
      // though the other key made the paths differ.
      if (theirs.empty() || lstrcmpiA(mine.c_str(), theirs.c_str()) == 0) continue;
      Report(RegistryNameDiffers, key,
             Quoted(mine) + " differs from the installed SETUP.INI's " + Quoted(theirs) +
                 ": the updater looks for the installation under " + opened + ", not " +
                 recorded + ", and says the game is not installed");
    }
  }

  void CheckUnusedMembers() {
    // carried gets each member index once, in the order the entries first name them, before any
    // unused-member test.
    std::set<int> named;
    for (const CheckedUpdate &u : out_.updates)
      if (u.member_index >= 0 && named.insert(u.member_index).second)
        out_.carried.push_back(u.member_index);
    // With no member list, no file can be found unused.
    if (in_.view == CheckMemberView::None) return;
    for (size_t i = 0; i < in_.members.size(); i++) {
      if (named.count((int)i)) continue;
      Report(MemberUnused, in_.members[i].name,
             in_.view == CheckMemberView::Archive
                 ? "no entry names this member: it is never written"
                 : "no entry names this file: the update does not write it");
    }
  }

  const CheckInput &in_;
  const ScriptText &text_;
  CheckResult &out_;
  std::string data_folder_;
  bool overwrite_only_ = false;
};

}  // namespace

// Reads the script, places it and any SETUP.INI where the updater's readers look, runs the script
// rules, and then the installation pass when --install was given.
CheckResult CheckUpdate(const CheckInput &input) {
  CheckResult result;
  ScriptText text = ReadScriptText(input.script, input.script_to_build);
  // Kept so that qpk build ships the converted bytes that the readers saw.
  if (text.converted) result.converted_script = text.script;
  // Lives until the return, so the script rules and the installation pass both read the placed
  // files.
  UpdaterStateScope files;
  ReportMissingKeys = 0;  // the findings say what is missing
  // If either file cannot be placed, only the failure is returned, with no findings.
  if (!files.Place(text.script, InstallSettings.ScriptPath, &result.failure) ||
      (input.setup_ini &&
       !files.Place(*input.setup_ini, InstallSettings.SetupIniPath, &result.failure)))
    return result;
  Checker(input, text, result).Run();
  // Runs after the script rules, because it predicts from the updates, copies and setup values
  // they stored.
  if (input.install_folder) CheckInstallation(input, &result);
  return result;
}

// Finds the rule by its table name and adds the finding through Add. The table's names are
// distinct, so at most one finding is added, and a name not in the table adds nothing.
void AddFinding(CheckResult *result, const char *rule, const std::string &subject,
                const std::string &message) {
  for (size_t i = 0; i < CheckRuleCount; i++)
    if (strcmp(CheckRules[i].name, rule) == 0)
      Add(result, CheckRules[i], subject, message);
}
