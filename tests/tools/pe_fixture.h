/* Small PE32 images made from scratch for the PE tests and the fuzz seeds,
 * by code that shares nothing with the tools' writer: headers, a code and
 * a data section, a resource section whose tree is laid out in the order
 * the rows are given (not sorted, with nonzero time stamps, as an odd
 * linker might leave it), and base relocations after it.  The offsets of
 * every part are returned, so a test can damage one field. */
#ifndef TESTS_TOOLS_PE_FIXTURE_H
#define TESTS_TOOLS_PE_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

struct FixtureRow {
  std::u16string type_name; /* empty: type_id */
  uint16_t type_id = 0;
  std::u16string name; /* empty: id */
  uint16_t id = 0;
  uint16_t language = 0;
  std::vector<uint8_t> data;
};

struct FixtureOptions {
  bool relocations = true;    /* a .reloc section after the resources */
  bool section_after = false; /* one more section after those */
  uint32_t time_stamp = 0x5F5E1000;
};

struct Fixture {
  std::vector<uint8_t> bytes;
  uint32_t pe = 0;            /* offset of "PE\0\0" */
  uint32_t section_table = 0; /* offset of the section table */
  uint32_t rsrc_raw = 0;      /* file offset of the resource section */
  uint32_t rsrc_rva = 0;
  uint32_t reloc_raw = 0; /* file offset of the relocations (0: none) */
  /* Offsets inside the resource section: every directory table in the
   * order written (root, types' name tables, names' language tables),
   * every data entry, every name string. */
  std::vector<uint32_t> directories, data_entries, strings;
};

/* The three resources the updater program carries: UPDATE 102 (given
 * bytes), dialog 101 and manifest 1, in that order. */
std::vector<FixtureRow> UpdaterRows(const std::vector<uint8_t> &payload);

Fixture MakeFixture(const std::vector<FixtureRow> &rows,
                    const FixtureOptions &options = {});

/* The image checksum, by the rule's own words: every 16-bit word added
 * with the carry folded back each time, the field itself skipped, plus the
 * length. */
uint32_t ReferenceChecksum(const std::vector<uint8_t> &file, uint32_t checksum_offset);

uint16_t Get16(const std::vector<uint8_t> &b, size_t at);
uint32_t Get32(const std::vector<uint8_t> &b, size_t at);
void Set16(std::vector<uint8_t> &b, size_t at, uint16_t v);
void Set32(std::vector<uint8_t> &b, size_t at, uint32_t v);

#endif
