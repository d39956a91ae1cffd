// The update script's entries: the examples of the script format row by
// row, and the limits the parsers guard.
#include "settings/update_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An update entry as the run receives it: in a cleared 1024-byte buffer.
struct ParsedUpdate {
  int applies;
  UpdateEntry entry;
};
ParsedUpdate Update(const std::string &value, DWORD inst_mode) {
  static char buffer[UPDATE_VALUE_SIZE];
  memset(buffer, 0, sizeof buffer);
  memcpy(buffer, value.data(), value.size());
  ParsedUpdate p;
  memset(&p.entry, 0x55, sizeof p.entry);
  p.applies = ParseUpdateEntry(buffer, inst_mode, &p.entry);
  return p;
}

std::string Member(const UpdateEntry &e) { return e.name + e.member_offset; }

TEST(ParseUpdateEntry, ExamplesOfTheScriptFormat) {
  constexpr int Any = -1;  // applies for every install mode
  struct Row {
    const char *value;
    int mode;  // Any, or the only mode it applies to
    UpdateKind kind;
    const char *name;
    const char *member;
    int name_field;  // the field the name is taken from
  } rows[] = {
      {"GAME.DAT", Any, KindReplace, "GAME.DAT", "GAME.DAT", 0},
      {"u,GAME.DAT", Any, KindUpdate, "GAME.DAT", "GAME.DAT", 1},
      {"U, MOVIE\\OP.MPG", Any, KindUpdate, "MOVIE\\OP.MPG", "OP.MPG", 1},
      {"2,o,GAME.DAT", 2, KindOverwrite, "GAME.DAT", "GAME.DAT", 2},
      {"1,GAME.DAT", 1, KindReplace, "GAME.DAT", "GAME.DAT", 1},
      {"d,SAVE\\OPTION.DAT", Any, KindData, "SAVE\\OPTION.DAT", "OPTION.DAT", 1},
      {"x,GAME.DAT", Any, KindReplace, "x", "x", 0},
      {"12,u,GAME.DAT", Any, KindReplace, "12", "12", 0},
      {"u ,GAME.DAT", Any, KindReplace, "u ", "u ", 0},
      // Capital letters act like the small ones.
      {"D,A.DAT", Any, KindData, "A.DAT", "A.DAT", 1},
      {"O,A.DAT", Any, KindOverwrite, "A.DAT", "A.DAT", 1},
      // A kind letter alone, a mode digit alone: an empty name.
      {"u", Any, KindUpdate, "", "", 1},
      {"3", 3, KindReplace, "", "", 1},
      {"3,d", 3, KindData, "", "", 2},
      // An empty field ends the entry.
      {"u,,GAME.DAT", Any, KindUpdate, "", "", 1},
      // Nothing after the name is read.
      {"GAME.DAT,EXTRA", Any, KindReplace, "GAME.DAT", "GAME.DAT", 0},
      // A second character ':' is taken for a disk prefix and dropped.
      {"C:\\GAME\\A.DAT", Any, KindReplace, "\\GAME\\A.DAT", "A.DAT", 0},
      // The member search steps over double-byte characters: the second
      // byte of ソ is 0x5C and no separator.
      {"DATA\\ソ.DAT", Any, KindReplace, "DATA\\ソ.DAT", "ソ.DAT", 0},
      {"ソ\\A.DAT", Any, KindReplace, "ソ\\A.DAT", "A.DAT", 0},
      // A slash is no separator.
      {"MOVIE/OP.MPG", Any, KindReplace, "MOVIE/OP.MPG", "MOVIE/OP.MPG", 0},
      {"A\\B\\", Any, KindReplace, "A\\B\\", "", 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.value);
    for (DWORD mode : {0u, 1u, 2u, 3u, 12u}) {
      ParsedUpdate p = Update(r.value, mode);
      EXPECT_EQ(p.applies, r.mode == Any || (DWORD)r.mode == mode) << "mode " << mode;
      EXPECT_EQ(p.entry.kind, r.kind);
      EXPECT_STREQ(p.entry.name, r.name);
      EXPECT_EQ(Member(p.entry), r.member);
      EXPECT_EQ(p.entry.install_mode, r.mode);
      EXPECT_EQ(p.entry.name_field, r.name_field);
    }
  }
}

// A name field of 300 bytes arrives cut to 259 bytes, inside its buffer.
TEST(ParseUpdateEntry, OverlongNameIsCutToThePathBuffer) {
  std::string name(300, 'N');
  ParsedUpdate p = Update("u,DIR\\" + name, 0);
  EXPECT_EQ(std::string(p.entry.name), ("DIR\\" + name).substr(0, PATH_BUFFER_SIZE - 1));
  EXPECT_EQ(p.entry.member_offset, 4);
}

// A name that ends in a lone lead byte ends there: the NUL after it is no
// second byte, and nothing behind the NUL is read.  The run's list keeps
// its entries from one run to the next, so an older, longer name may lie
// there; here the whole slot behind the NUL is backslashes.
TEST(ParseUpdateEntry, ANameEndingInALoneLeadByteEndsThere) {
  const struct {
    const char *value;
    int member_offset;
  } rows[] = {{"A.DA\x82", 0}, {"DIR\\A\x82", 4}, {"\x82", 0}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.value);
    UpdateEntry entry;
    memset(entry.name, '\\', sizeof entry.name - 1);
    entry.name[sizeof entry.name - 1] = '\0';
    ParseUpdateEntry(r.value, 0, &entry);
    EXPECT_STREQ(entry.name, r.value);
    EXPECT_EQ(entry.member_offset, r.member_offset);
  }
}

TEST(ParseCopyEntry, ExamplesOfTheScriptFormat) {
  constexpr int Any = -1;
  struct Row {
    const char *value;
    int mode;
    int disk;
    const char *path;
  } rows[] = {
      {"1:MOVIE\\OP.MPG", Any, 1, "MOVIE\\OP.MPG"},
      {"2,1:MOVIE", 2, 1, "MOVIE"},
      {"MOVIE\\ED.MPG", Any, 0, "MOVIE\\ED.MPG"},
      {"1:A, B.DAT", Any, 1, "A, B.DAT"},
      {"2, 1:MOVIE", 2, 0, " 1:MOVIE"},
      {"12:X", Any, 0, "12:X"},
      {"0:MOVIE", Any, 0, "MOVIE"},
      {"9:M", Any, 9, "M"},
      {"3,M", 3, 0, "M"},
      {"", Any, 0, ""},
      {"A", Any, 0, "A"},
      {"1,", 1, 0, ""},
      {"1:", Any, 1, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.value);
    for (DWORD mode : {0u, 1u, 2u, 3u}) {
      int applies = -1;
      CopyEntry e;
      ASSERT_EQ(ParseCopyEntry(r.value, mode, &applies, &e), 1);
      EXPECT_EQ(applies, r.mode == Any || (DWORD)r.mode == mode) << "mode " << mode;
      int named = -5;
      EXPECT_EQ(CopyEntryMode(r.value, &named), r.mode != Any);
      if (r.mode != Any) {
        EXPECT_EQ(named, r.mode);
      }
      if (!applies) continue;  // nothing after the mode is read
      EXPECT_EQ(e.disk, r.disk);
      EXPECT_STREQ(e.path, r.path);
    }
  }
}

// Refused, never cut: a disk character that is no digit would name a
// DiskCheckFile slot outside 0 to 9; a path longer than 259 bytes would
// not fit the entry.  Only an entry that applies is refused: one of
// another mode is skipped before its disk or path is looked at.
TEST(ParseCopyEntry, RefusesWhatWouldNameNoCheckFileOrNotFit) {
  const std::string fits(PATH_BUFFER_SIZE - 1, 'p');
  struct Row {
    std::string value;
    int parsed;
  } rows[] = {
      {"A:MOVIE", 0},   {"2,Z:MOVIE", 0},       {"/:MOVIE", 0},
      {":MOVIE", 1},  // the second character is no colon: all path
      {"1:" + fits, 1}, {"1:" + fits + "q", 0}, {"2," + fits + "q", 0},
      {"3,Z:MOVIE", 1}, {"3," + fits + "q", 1}, {"Z,Z:MOVIE", 1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.value.substr(0, 12));
    int applies;
    CopyEntry e;
    EXPECT_EQ(ParseCopyEntry(r.value.c_str(), 2, &applies, &e), r.parsed);
  }
}

// A mode character that is no digit names a mode no installer records,
// '/' the mode -1 among them.
TEST(ParseCopyEntry, ModeCharacterIsItsDistanceFromDigitZero) {
  int applies, mode = 0;
  CopyEntry e;
  ASSERT_EQ(CopyEntryMode("/,MOVIE", &mode), 1);
  EXPECT_EQ(mode, -1);
  ASSERT_EQ(ParseCopyEntry("/,MOVIE", 0, &applies, &e), 1);
  EXPECT_EQ(applies, 0);
  ASSERT_EQ(ParseCopyEntry("A,MOVIE", 17, &applies, &e), 1);
  EXPECT_EQ(applies, 1);
  ASSERT_EQ(ParseCopyEntry("A,MOVIE", 1, &applies, &e), 1);
  EXPECT_EQ(applies, 0);
}

}  // namespace
