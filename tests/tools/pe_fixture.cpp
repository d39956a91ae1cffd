/*
 * Builds a small 32-bit PE image in memory for tests, with a resource section laid out from
 * FixtureRow records. ResourceBytes groups the rows into a type, name and language tree and writes
 * directories, data entries, length-prefixed names and data. While doing so it stores in the
 * Fixture the offsets of each directory, name string and data entry. MakeFixture places .text,
 * .data, .rsrc and, on request, .reloc and .extra after a 0x200-byte header, fills in the PE and
 * optional headers and the section table, and stores the checksum from ReferenceChecksum last.
 */
#include "tests/tools/pe_fixture.h"

namespace {

constexpr uint32_t FileAlign = 0x200, SectionAlign = 0x1000;
// The header must hold the PE header at 0x40, its 24 bytes, the 224-byte optional header and 40
// bytes per section: with all five sections that is 0x118 + 200 = 0x1E0, which still fits below
// 0x200.
constexpr uint32_t HeaderSize = 0x200, PeAt = 0x40, OptionalSize = 224;

// Rounds up to a multiple of a, e.g. Up(0x1234, 0x200) = 0x1433 / 0x200 * 0x200 = 0x1400.
uint32_t Up(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// Appends little-endian, low byte first, as every PE field is stored.
void Put16(std::vector<uint8_t> &b, uint16_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t> &b, uint32_t v) {
  Put16(b, (uint16_t)v);
  Put16(b, (uint16_t)(v >> 16));
}

struct Group {
  bool named;
  std::u16string name;
  uint16_t id;
};

// A non-empty type name decides alone; two unnamed rows also need equal numeric IDs.
bool SameType(const FixtureRow &a, const FixtureRow &b) {
  return a.type_name == b.type_name && (!a.type_name.empty() || a.type_id == b.type_id);
}
bool SameName(const FixtureRow &a, const FixtureRow &b) {
  return a.name == b.name && (!a.name.empty() || a.id == b.id);
}

/* The resource section: directories level by level in row order, data
 * entries, strings, data (each at a multiple of 4). */
std::vector<uint8_t> ResourceBytes(const std::vector<FixtureRow> &rows, uint32_t rva,
                                   Fixture *f) {
  /* Distinct types in order of first appearance, then per type its names,
   * then per name its rows (languages). */
  std::vector<std::vector<std::vector<size_t>>> tree;
  // tree[t][n] lists row indices, and the first row of each group stands for the whole group.
  for (size_t r = 0; r < rows.size(); r++) {
    size_t t = 0;
    while (t < tree.size() && !SameType(rows[tree[t][0][0]], rows[r])) t++;
    if (t == tree.size()) tree.emplace_back();
    size_t n = 0;
    while (n < tree[t].size() && !SameName(rows[tree[t][n][0]], rows[r])) n++;
    if (n == tree[t].size()) tree[t].emplace_back();
    tree[t][n].push_back(r);
  }
  // A first pass fixes every offset before any byte is written, so the writes below must follow
  // the same order. Each directory takes 16 bytes plus 8 per entry. For UpdaterRows (three types,
  // one name each), the type directories sit at 40, 64 and 88, the name directories at 112, 136
  // and 160, the entries at 184 and the strings at 232.
  uint32_t at = 16 + 8 * (uint32_t)tree.size();
  std::vector<uint32_t> type_dirs, name_dirs;
  for (auto &t : tree) {
    type_dirs.push_back(at);
    at += 16 + 8 * (uint32_t)t.size();
  }
  for (auto &t : tree)
    for (auto &n : t) {
      name_dirs.push_back(at);
      at += 16 + 8 * (uint32_t)n.size();
    }
  uint32_t entries = at;
  at += 16 * (uint32_t)rows.size();
  std::vector<uint8_t> strings;
  // Strings follow the data entries, as a 16-bit length and then UTF-16 units. A name is written
  // again for each directory entry that uses it.
  auto string_at = [&](const std::u16string &s) {
    uint32_t offset = at + (uint32_t)strings.size();
    f->strings.push_back(offset);
    Put16(strings, (uint16_t)s.size());
    for (char16_t c : s) Put16(strings, c);
    return offset;
  };
  std::vector<uint8_t> out;
  // Writes the 16-byte directory header, whose last two fields count the named entries and the ID
  // entries.
  auto header = [&](const std::vector<bool> &named) {
    Put32(out, 0);
    Put32(out, 0x12345678); /* a time stamp the rebuild must clear */
    Put32(out, 0);
    uint16_t n = 0, ids = 0;
    for (bool b : named) (b ? n : ids)++;
    Put16(out, n);
    Put16(out, ids);
  };
  // Directory offsets are recorded in the order root, then type directories, then name
  // directories.
  f->directories.push_back(0);
  std::vector<bool> named;
  for (auto &t : tree) named.push_back(!rows[t[0][0]].type_name.empty());
  header(named);
  for (size_t t = 0; t < tree.size(); t++) {
    const FixtureRow &r = rows[tree[t][0][0]];
    // The high bit marks the value as a string offset instead of an ID.
    Put32(out, r.type_name.empty() ? r.type_id : 0x80000000u | string_at(r.type_name));
    // Here the high bit marks a subdirectory, whose offset comes from the first pass.
    Put32(out, 0x80000000u | type_dirs[t]);
  }
  size_t name_dir = 0;
  for (size_t t = 0; t < tree.size(); t++) {
    f->directories.push_back((uint32_t)out.size());
    named.clear();
    for (auto &n : tree[t]) named.push_back(!rows[n[0]].name.empty());
    header(named);
    for (auto &n : tree[t]) {
      const FixtureRow &r = rows[n[0]];
      Put32(out, r.name.empty() ? r.id : 0x80000000u | string_at(r.name));
      Put32(out, 0x80000000u | name_dirs[name_dir++]);
    }
  }
  for (auto &t : tree)
    for (auto &n : t) {
      f->directories.push_back((uint32_t)out.size());
      // Language entries are always IDs and point to data entries without the high bit.
      header(std::vector<bool>(n.size(), false));
      for (size_t r : n) {
        Put32(out, rows[r].language);
        Put32(out, entries + 16 * (uint32_t)r);
      }
    }
  // In the UpdaterRows example, "UPDATE" takes 2 + 12 = 14 bytes of strings, so the data starts at
  // Up(246, 4) = 248.
  uint32_t data_at = Up(at + (uint32_t)strings.size(), 4);
  std::vector<uint8_t> data;
  for (size_t r = 0; r < rows.size(); r++) {
    f->data_entries.push_back((uint32_t)out.size());
    // Each data entry holds an RVA and not a section offset, so the section's rva is added here.
    Put32(out, rva + data_at + (uint32_t)data.size());
    Put32(out, (uint32_t)rows[r].data.size());
    Put32(out, 0);
    Put32(out, 0);
    data.insert(data.end(), rows[r].data.begin(), rows[r].data.end());
    while (data.size() % 4) data.push_back(0);
  }
  out.insert(out.end(), strings.begin(), strings.end());
  // Pads the strings out to data_at; the bytes written up to here equal the first pass's at plus
  // the strings.
  out.resize(data_at, 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

struct Section {
  const char *name;
  uint32_t rva, virtual_size, characteristics;
  std::vector<uint8_t> raw;
};

}  // namespace

// Uses at(), so a read past the end throws std::out_of_range.
uint16_t Get16(const std::vector<uint8_t> &b, size_t at) {
  return (uint16_t)(b.at(at) | b.at(at + 1) << 8);
}
uint32_t Get32(const std::vector<uint8_t> &b, size_t at) {
  return Get16(b, at) | (uint32_t)Get16(b, at + 2) << 16;
}
void Set16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
  b.at(at) = (uint8_t)v;
  b.at(at + 1) = (uint8_t)(v >> 8);
}
void Set32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  Set16(b, at, (uint16_t)v);
  Set16(b, at + 2, (uint16_t)(v >> 16));
}

// All three rows use language 0x411. The first has a named type and carries the payload, and the
// other two have numeric types.
std::vector<FixtureRow> UpdaterRows(const std::vector<uint8_t> &payload) {
  std::vector<FixtureRow> rows(3);
  rows[0].type_name = u"UPDATE";
  rows[0].id = 102;
  rows[0].language = 0x411;
  rows[0].data = payload;
  rows[1].type_id = 5;
  rows[1].id = 101;
  rows[1].language = 0x411;
  for (int i = 0; i < 216; i++) rows[1].data.push_back((uint8_t)(i * 7));
  rows[2].type_id = 24;
  rows[2].id = 1;
  rows[2].language = 0x411;
  std::string manifest = "<assembly>manifest</assembly>\n";
  rows[2].data.assign(manifest.begin(), manifest.end());
  return rows;
}

Fixture MakeFixture(const std::vector<FixtureRow> &rows, const FixtureOptions &options) {
  Fixture f;
  std::vector<Section> sections;
  Section text{".text", 0x1000, 0x180, 0x60000020, std::vector<uint8_t>(FileAlign)};
  for (size_t i = 0; i < text.raw.size(); i++) text.raw[i] = (uint8_t)(0xC3 ^ i);
  Section data{".data", 0x2000, 0x40, 0xC0000040, std::vector<uint8_t>(FileAlign, 0x11)};
  sections.push_back(text);
  sections.push_back(data);
  f.rsrc_rva = 0x3000;
  std::vector<uint8_t> rsrc = ResourceBytes(rows, f.rsrc_rva, &f);
  uint32_t rsrc_size = (uint32_t)rsrc.size();
  // The raw size is padded to FileAlign, while the virtual size keeps the unpadded length.
  rsrc.resize(Up(rsrc_size, FileAlign), 0);
  sections.push_back({".rsrc", f.rsrc_rva, rsrc_size, 0x40000040, rsrc});
  // next is the first free RVA after .rsrc. Each optional section takes it in turn, and its final
  // value becomes SizeOfImage.
  uint32_t next = Up(f.rsrc_rva + rsrc_size, SectionAlign);
  uint32_t reloc_rva = 0;
  if (options.relocations) {
    reloc_rva = next;
    std::vector<uint8_t> relocs(FileAlign, 0);
    // One relocation block for page 0x1000 is 8 header bytes plus 12 two-byte entries = 0x20. Each
    // entry has 3 in its high four bits and an offset of 0 to 88.
    Set32(relocs, 0, 0x1000);
    Set32(relocs, 4, 0x20);
    for (int i = 0; i < 12; i++) Set16(relocs, 8 + 2 * i, (uint16_t)(0x3000 | (i * 8)));
    sections.push_back({".reloc", reloc_rva, 0x20, 0x42000040, relocs});
    next += SectionAlign;
  }
  if (options.section_after) {
    sections.push_back(
        {".extra", next, 0x10, 0x40000040, std::vector<uint8_t>(FileAlign, 0x22)});
    next += SectionAlign;
  }

  std::vector<uint8_t> &b = f.bytes;
  b.assign(HeaderSize, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Set32(b, 0x3C, PeAt);
  f.pe = PeAt;
  b[PeAt] = 'P';
  b[PeAt + 1] = 'E';
  Set16(b, PeAt + 4, 0x14C);
  Set16(b, PeAt + 6, (uint16_t)sections.size());
  Set32(b, PeAt + 8, options.time_stamp);
  Set16(b, PeAt + 20, OptionalSize);
  Set16(b, PeAt + 22, 0x10F);
  uint32_t o = PeAt + 24;
  Set16(b, o, 0x10B);
  // Only sections flagged 0x40 count as initialized data, so .text (0x60000020) is left out.
  uint32_t initialized = 0;
  for (const Section &s : sections)
    if (s.characteristics & 0x40) initialized += (uint32_t)s.raw.size();
  Set32(b, o + 4, FileAlign);
  Set32(b, o + 8, initialized);
  Set32(b, o + 16, 0x1000);
  Set32(b, o + 28, 0x400000);
  Set32(b, o + 32, SectionAlign);
  Set32(b, o + 36, FileAlign);
  Set16(b, o + 48, 4);
  Set32(b, o + 56, next);
  Set32(b, o + 60, HeaderSize);
  Set16(b, o + 68, 2);
  // Sixteen data directories of 8 bytes each start at o + 96. Indexes 1, 2 and 5 are filled in.
  Set32(b, o + 92, 16);
  Set32(b, o + 96 + 8 * 1, 0x2000); /* imports, in .data */
  Set32(b, o + 96 + 8 * 1 + 4, 0x28);
  Set32(b, o + 96 + 8 * 2, f.rsrc_rva);
  Set32(b, o + 96 + 8 * 2 + 4, rsrc_size);
  if (reloc_rva) {
    Set32(b, o + 96 + 8 * 5, reloc_rva);
    Set32(b, o + 96 + 8 * 5 + 4, 0x20);
  }
  f.section_table = o + OptionalSize;
  // Raw offsets are handed out back to back from 0x200, since every raw size is already a multiple
  // of FileAlign.
  uint32_t raw = HeaderSize;
  for (size_t i = 0; i < sections.size(); i++) {
    const Section &s = sections[i];
    uint32_t h = f.section_table + 40 * (uint32_t)i;
    for (size_t c = 0; s.name[c]; c++) b[h + c] = (uint8_t)s.name[c];
    Set32(b, h + 8, s.virtual_size);
    Set32(b, h + 12, s.rva);
    Set32(b, h + 16, (uint32_t)s.raw.size());
    Set32(b, h + 20, raw);
    Set32(b, h + 36, s.characteristics);
    if (std::string(s.name) == ".rsrc") f.rsrc_raw = raw;
    if (std::string(s.name) == ".reloc") f.reloc_raw = raw;
    raw += (uint32_t)s.raw.size();
  }
  for (const Section &s : sections) b.insert(b.end(), s.raw.begin(), s.raw.end());
  // The checksum is written last because it covers every byte; its own field is skipped by the
  // sum.
  Set32(b, o + 64, ReferenceChecksum(b, o + 64));
  return f;
}

// Adds 16-bit little-endian words, folding each carry back into the low 16 bits, and then adds the
// file length. A trailing odd byte counts as a word with a zero high byte. The field's two words
// are matched only when checksum_offset is even, as MakeFixture's 0x58 + 64 = 0x98 is.
uint32_t ReferenceChecksum(const std::vector<uint8_t> &file, uint32_t checksum_offset) {
  uint32_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    if (i == checksum_offset || i == checksum_offset + 2) continue;
    uint32_t word = file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return (sum & 0xFFFF) + (uint32_t)file.size();
}
