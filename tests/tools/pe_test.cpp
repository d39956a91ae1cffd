// The PE code against images made from scratch (pe_fixture.h): what a
// rebuild writes, read back field by field by the test's own walk of the
// bytes; the same table always giving the same bytes; a payload, a
// signature and the relocations handled; damaged images refused with a
// reason.  Runs natively and, in the win32 build, under Wine.
#include "tests/tools/pe_fixture.h"
#include "tools/pe/pe_checksum.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/pe_rebuild.h"
#include "tools/pe/resource_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Keeps the source alive beside the image and table read from it, because ReadResourceTable takes
// the shared pointer itself and RebuildImage later reads from the same source.
struct Opened {
  std::shared_ptr<MemorySource> source;
  PeImage image;
  ResourceTable table;
};

// Reads the image and its resources and checks that it can be rebuilt;
// the first refusal's message, or "".
std::string Open(const std::vector<uint8_t> &bytes, Opened *out) {
  out->source = std::make_shared<MemorySource>(bytes);
  std::string error;
  // The three steps run in this order because the table is read through the parsed image; each
  // returns the first refusal, so a later check never sees an image an earlier one refused.
  if (!ReadPeImage(*out->source, &out->image, &error)) return error;
  if (!ReadResourceTable(out->source, out->image, &out->table, &error)) return error;
  if (!CheckRebuildable(out->image, &error)) return error;
  return "";
}

// The payload row's keys: a type given by the name "UPDATE" and a name given by the number 102.
const ResourceKey UpdateType = ResourceKey::Name(u"UPDATE");
const ResourceKey UpdateName = ResourceKey::Id(102);

// Replaces the data of every row with that type and name, whatever its language; a table with no
// such row is left unchanged.
void SetPayload(ResourceTable &table, const std::vector<uint8_t> &payload) {
  for (Resource &r : table.rows)
    if (r.type == UpdateType && r.name == UpdateName)
      r.data = ResourceData::Held(payload);
}

// Open, apply the change (if any), and rebuild into memory with the given link time stamp, 0
// unless the caller passes one. Failures are EXPECTs, not ASSERTs, so the caller still gets the
// sink's bytes and its own comparisons report too.
std::vector<uint8_t> Rebuild(const std::vector<uint8_t> &bytes,
                             const std::function<void(ResourceTable &)> &change,
                             RebuildResult *result = nullptr, uint32_t stamp = 0) {
  Opened o;
  std::string error = Open(bytes, &o);
  EXPECT_EQ(error, "");
  if (change) change(o.table);
  MemorySink sink;
  RebuildOptions options;
  options.time_stamp = stamp;
  // RebuildImage is always handed a result to fill, even when the caller passes none.
  RebuildResult ignored;
  EXPECT_TRUE(RebuildImage(*o.source, o.image, o.table, options, sink,
                           result ? result : &ignored, &error))
      << error;
  return sink.Bytes();
}

// Fixed, seed-dependent bytes. 31 is odd, so i * 31 alone repeats every 256 bytes; adding i >> 7
// shifts each 128-byte run, e.g. seed 1 gives 1 at i = 0 but 3 at i = 256.
std::vector<uint8_t> Pattern(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 31 + seed + (i >> 7));
  return v;
}

struct SectionHeader {
  std::string name;
  uint32_t virtual_size, rva, raw_size, raw;
};

// The section table starts after the 4-byte signature, the 20-byte COFF header and the optional
// header, whose size is the 16-bit field at pe + 20; the section count is at pe + 6, and each
// header is 40 bytes.
std::vector<SectionHeader> Sections(const std::vector<uint8_t> &f) {
  uint32_t pe = Get32(f, 0x3C);
  uint32_t table = pe + 24 + Get16(f, pe + 20);
  std::vector<SectionHeader> out;
  for (uint32_t i = 0; i < Get16(f, pe + 6); i++) {
    uint32_t h = table + 40 * i;
    // The name field is 8 bytes with no terminator required; passing c_str() below cuts it at the
    // first NUL, so ".text" with padding reads as ".text".
    std::string name((const char *)&f[h], 8);
    out.push_back({name.c_str(), Get32(f, h + 8), Get32(f, h + 12), Get32(f, h + 16),
                   Get32(f, h + 20)});
  }
  return out;
}

// The test's own reading of a resource tree: each leaf as
// "TYPE/NAME/LANGUAGE" (numbers as #n) with its bytes, in the order the
// tree holds them, while checking what the format requires of every
// directory: zero time stamp and version, names first, each kind in
// ascending order.
struct Walk {
  // Holds only a reference, so the file must outlive the walk; base is the resource section's file
  // offset and rva its address, both set by the caller before Directory.
  explicit Walk(const std::vector<uint8_t> &file) : f(file) {}
  const std::vector<uint8_t> &f;
  uint32_t base = 0, rva = 0;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> leaves;

  // The field's high bit marks a name; the low 31 bits are its offset in the section, where a
  // 16-bit count of UTF-16 units precedes the text.
  std::u16string Name(uint32_t field) {
    uint32_t at = base + (field & 0x7FFFFFFF);
    std::u16string s;
    for (uint32_t i = 0; i < Get16(f, at); i++) s += (char16_t)Get16(f, at + 2 + 2 * i);
    return s;
  }

  // level 0 is the types, 1 their names and 2 their languages. The 32-bit word at d + 8 is the
  // major and minor version read together, so both must be zero.
  void Directory(uint32_t offset, int level, const std::string &path) {
    uint32_t d = base + offset;
    EXPECT_EQ(Get32(f, d), 0u) << path;
    EXPECT_EQ(Get32(f, d + 4), 0u) << "time stamp of " << path;
    EXPECT_EQ(Get32(f, d + 8), 0u) << path;
    uint32_t named = Get16(f, d + 12), ids = Get16(f, d + 14);
    std::u16string last_name;
    uint32_t last_id = 0;
    // Entries are 8 bytes from d + 16: the key, then the target. The count of named entries, taken
    // from the header, says where identifiers begin.
    for (uint32_t i = 0; i < named + ids; i++) {
      uint32_t key = Get32(f, d + 16 + 8 * i), target = Get32(f, d + 20 + 8 * i);
      std::string text;
      if (i < named) {
        ASSERT_TRUE(key & 0x80000000) << "names come first in " << path;
        std::u16string n = Name(key);
        if (i > 0) {
          // Strictly less, so a repeated name also fails; the comparison is by UTF-16 code unit.
          EXPECT_LT(last_name, n) << "names ascending in " << path;
        }
        last_name = n;
        // Each code unit is narrowed to one char, which gives the exact text for ASCII names like
        // those the fixtures use.
        text = std::string(n.begin(), n.end());
      } else {
        ASSERT_FALSE(key & 0x80000000) << path;
        // The first identifier has nothing before it to compare with, so the check starts at the
        // second.
        if (i > named) {
          EXPECT_LT(last_id, key) << "identifiers ascending in " << path;
        }
        last_id = key;
        text = "#" + std::to_string(key);
      }
      std::string below = path.empty() ? text : path + "/" + text;
      // Only the type and name levels may point to subdirectories (high bit set); language entries
      // must point to data entries, so the tree is exactly three levels deep.
      if (level < 2) {
        ASSERT_TRUE(target & 0x80000000);
        Directory(target & 0x7FFFFFFF, level + 1, below);
      } else {
        ASSERT_FALSE(target & 0x80000000);
        uint32_t entry = base + target;
        // A data entry holds an image address, not a section offset; subtracting the section's
        // address and adding its file offset gives the file position, which holds only when the
        // data lies in the resource section.
        uint32_t data = Get32(f, entry) - rva + base, size = Get32(f, entry + 4);
        EXPECT_EQ(Get32(f, entry) % 8, 0u) << "data of " << below << " aligned";
        leaves.push_back(
            {below, std::vector<uint8_t>(f.begin() + data, f.begin() + data + size)});
      }
    }
  }
};

std::vector<std::pair<std::string, std::vector<uint8_t>>> Leaves(
    const std::vector<uint8_t> &f) {
  uint32_t pe = Get32(f, 0x3C);
  // Data directories start 96 bytes into a PE32 optional header; entry 2, 8 bytes in, is the
  // resource directory, whose address is at + 16.
  uint32_t resource_rva = Get32(f, pe + 24 + 96 + 16);
  Walk walk(f);
  for (const SectionHeader &s : Sections(f))
    if (s.rva == resource_rva) walk.base = s.raw;
  walk.rva = resource_rva;
  walk.Directory(0, 0, "");
  return walk.leaves;
}

// Index order after the inserts: 0 icon, 1 UPDATE, 2 dialog, 3 manifest, 4 LOGO in 0x409, 5 LOGO
// in 0x411, 6 AAA/7. The checks below rely on indices 2 and 3. AAA's language is left at 0.
std::vector<FixtureRow> MixedRows() {
  // Out of order on purpose, with a named name and two languages.
  std::vector<FixtureRow> rows = UpdaterRows(Pattern(100, 1));
  FixtureRow icon;
  icon.type_id = 3;
  icon.id = 2;
  icon.language = 0x409;
  icon.data = Pattern(40, 2);
  FixtureRow named;
  named.type_id = 3;
  named.name = u"LOGO";
  named.language = 0x411;
  named.data = Pattern(9, 3);
  FixtureRow other = named;
  other.language = 0x409;
  rows.insert(rows.begin(), icon);
  rows.push_back(other);
  rows.push_back(named);
  FixtureRow first;
  first.type_name = u"AAA";
  first.id = 7;
  first.data = Pattern(3, 4);
  rows.push_back(first);
  return rows;
}

TEST(PeRebuild, OutputReadBackFieldByField) {
  Fixture in = MakeFixture(MixedRows());
  // 3000 bytes replaces a 100-byte payload, so the resource section must grow, which the checks on
  // its size and on the relocations' move depend on.
  std::vector<uint8_t> payload = Pattern(3000, 9);
  std::vector<uint8_t> out = Rebuild(
      in.bytes, [&](ResourceTable &t) { SetPayload(t, payload); }, nullptr, 0x40000000);

  auto leaves = Leaves(out);
  std::vector<std::string> order;
  for (auto &l : leaves) order.push_back(l.first);
  // Sorted at every level: the named types first ("AAA" before "UPDATE"), then ids 3, 5, 24.
  // Within type 3, LOGO comes before #2; LOGO's languages run 0x409 (1033) then 0x411 (1041).
  EXPECT_EQ(order, (std::vector<std::string>{
                       "AAA/#7/#0", "UPDATE/#102/#1041", "#3/LOGO/#1033", "#3/LOGO/#1041",
                       "#3/#2/#1033", "#5/#101/#1041", "#24/#1/#1041"}));
  std::map<std::string, std::vector<uint8_t>> data(leaves.begin(), leaves.end());
  std::vector<FixtureRow> rows = MixedRows();
  EXPECT_EQ(data["UPDATE/#102/#1041"], payload);
  EXPECT_EQ(data["#5/#101/#1041"], rows[2].data) << "the dialog unchanged";
  EXPECT_EQ(data["#24/#1/#1041"], rows[3].data) << "the manifest unchanged";
  // Both LOGO rows carry Pattern(9, 3), since "other" is a copy of "named" with only the language
  // changed.
  EXPECT_EQ(data["#3/LOGO/#1033"], Pattern(9, 3));

  uint32_t pe = in.pe, o = pe + 24;
  std::vector<SectionHeader> before = Sections(in.bytes), after = Sections(out);
  // Code, data, resources and relocations; the first two must keep their addresses, file offsets
  // and bytes.
  ASSERT_EQ(after.size(), 4u);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(after[i].rva, before[i].rva);
    EXPECT_EQ(after[i].raw, before[i].raw);
    EXPECT_TRUE(std::equal(out.begin() + after[i].raw,
                           out.begin() + after[i].raw + after[i].raw_size,
                           in.bytes.begin() + before[i].raw))
        << before[i].name << " copied as it is";
  }
  const SectionHeader &rsrc = after[2], &reloc = after[3];
  EXPECT_EQ(rsrc.rva, in.rsrc_rva);
  // The new file offset is the old one rounded up to 0x1000; e.g. 0x600 becomes 0x1000.
  EXPECT_EQ(rsrc.raw, (in.rsrc_raw + 0xFFF) / 0x1000 * 0x1000)
      << "on a page of the file, so that a loader can map the archive";
  EXPECT_TRUE(std::all_of(out.begin() + before[1].raw + before[1].raw_size,
                          out.begin() + rsrc.raw, [](uint8_t b) { return b == 0; }))
      << "zeros up to the resources";
  EXPECT_EQ(Get32(out, o + 96 + 16), rsrc.rva);
  EXPECT_EQ(Get32(out, o + 96 + 20), rsrc.virtual_size)
      << "the resource directory's size";
  EXPECT_GT(rsrc.virtual_size, 3000u);
  // The raw size is the virtual size rounded up to 0x200; e.g. 0xC40 gives 0xE00.
  EXPECT_EQ(rsrc.raw_size, (rsrc.virtual_size + 0x1FF) / 0x200 * 0x200);
  // The relocations move to the first 0x1000 boundary after the resources' virtual end. In the
  // file they follow the resources' raw data directly, and their bytes are copied unchanged from
  // the input.
  EXPECT_EQ(reloc.rva, (rsrc.rva + rsrc.virtual_size + 0xFFF) / 0x1000 * 0x1000);
  EXPECT_EQ(reloc.raw, rsrc.raw + rsrc.raw_size);
  EXPECT_EQ(Get32(out, o + 96 + 40), reloc.rva)
      << "the relocations' directory follows them";
  EXPECT_TRUE(std::equal(out.begin() + reloc.raw,
                         out.begin() + reloc.raw + reloc.raw_size,
                         in.bytes.begin() + in.reloc_raw));
  EXPECT_EQ(out.size(), (size_t)reloc.raw + reloc.raw_size)
      << "nothing after the sections";
  // SizeOfImage, at optional header + 56, ends one page after the relocations' start.
  EXPECT_EQ(Get32(out, o + 56), reloc.rva + 0x1000) << "SizeOfImage";
  // SizeOfInitializedData changes only by the resource section's change in raw size.
  EXPECT_EQ(Get32(out, o + 8),
            Get32(in.bytes, o + 8) + rsrc.raw_size - before[2].raw_size)
      << "SizeOfInitializedData";
  // Data directory entry 1 keeps the value 0x2000 this test expects from the fixture.
  EXPECT_EQ(Get32(out, o + 96 + 8), 0x2000u) << "other directories as they were";
  EXPECT_EQ(Get32(out, pe + 8), 0x40000000u) << "the time stamp given";
  // The checksum field at optional header + 64 must equal the reference sum over the written file,
  // computed with that field skipped.
  EXPECT_EQ(Get32(out, o + 64), ReferenceChecksum(out, o + 64));
}

TEST(PeRebuild, SameResourcesSameBytes) {
  std::vector<FixtureRow> rows = MixedRows();
  // Both rebuilds use stamp 0, so only the tree order and the input's link time differ between the
  // two inputs.
  std::vector<uint8_t> a = Rebuild(MakeFixture(rows).bytes, nullptr);
  std::reverse(rows.begin(), rows.end());
  FixtureOptions other;
  other.time_stamp = 1;
  EXPECT_EQ(Rebuild(MakeFixture(rows, other).bytes, nullptr), a)
      << "another tree order and link time, the same output";
  EXPECT_EQ(Rebuild(a, nullptr), a) << "a rebuilt image rebuilds to itself";
}

TEST(PeRebuild, ANewPayloadReplacesTheOldOne) {
  // An empty payload, so from_bare is the image built straight from the table with the small
  // payload.
  Fixture bare = MakeFixture(UpdaterRows({}));
  std::vector<uint8_t> small = Pattern(10, 5), large = Pattern(70000, 6);
  auto with = [](const std::vector<uint8_t> &p) {
    return [p](ResourceTable &t) { SetPayload(t, p); };
  };
  std::vector<uint8_t> from_bare = Rebuild(bare.bytes, with(small));
  std::vector<uint8_t> carrying_large = Rebuild(bare.bytes, with(large));
  // The output depends only on the final table: shrinking a 70000-byte payload, which spans many
  // pages, must give the same bytes as never having had it.
  EXPECT_EQ(Rebuild(carrying_large, with(small)), from_bare);
  EXPECT_EQ(Rebuild(Rebuild(from_bare, with(large)), with(small)), from_bare);
}

TEST(PeRebuild, ASignatureIsLeftOut) {
  Fixture in = MakeFixture(UpdaterRows(Pattern(50, 1)));
  std::vector<uint8_t> plain = Rebuild(in.bytes, nullptr);
  std::vector<uint8_t> signed_image = in.bytes;
  uint32_t at = (uint32_t)signed_image.size();
  std::vector<uint8_t> certificate = Pattern(264, 8);
  // A certificate entry begins with its own 32-bit length; 264 is a multiple of 8.
  Set32(certificate, 0, 264);
  signed_image.insert(signed_image.end(), certificate.begin(), certificate.end());
  // Data directory entry 4 (offset 32) holds a file offset, not an image address, and the size
  // 264; the certificate is appended at the end of the file.
  Set32(signed_image, in.pe + 24 + 96 + 32, at);
  Set32(signed_image, in.pe + 24 + 96 + 36, 264);
  RebuildResult result;
  EXPECT_EQ(Rebuild(signed_image, nullptr, &result), plain);
  EXPECT_TRUE(result.signature_dropped);
}

TEST(PeRebuild, ResourcesAsTheLastSection) {
  FixtureOptions options;
  options.relocations = false;
  // Without relocations the resources are the last section, so the file and SizeOfImage both end
  // with them.
  Fixture in = MakeFixture(UpdaterRows({}), options);
  std::vector<uint8_t> out =
      Rebuild(in.bytes, [](ResourceTable &t) { SetPayload(t, Pattern(5000, 2)); });
  std::vector<SectionHeader> s = Sections(out);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(out.size(), (size_t)s[2].raw + s[2].raw_size);
  EXPECT_EQ(Get32(out, in.pe + 24 + 56),
            (s[2].rva + s[2].virtual_size + 0xFFF) / 0x1000 * 0x1000);
  // The only named type, UPDATE, comes first in the tree, so leaf 0 is the payload.
  EXPECT_EQ(Leaves(out)[0].second, Pattern(5000, 2));
}

TEST(PeChecksum, AnySplitGivesTheReferenceValue) {
  std::vector<uint8_t> file = Pattern(1001, 3);  // odd length
  // Zeroed so the result is the same whether or not the 4 bytes at 0x40 are counted.
  Set32(file, 0x40, 0);
  uint32_t reference = ReferenceChecksum(file, 0x40);
  // Odd splits and the odd length force a 16-bit word to be split across two Add calls, and the
  // last byte to stand alone.
  for (size_t split : {0, 1, 2, 3, 500, 1000, 1001}) {
    PeChecksum sum;
    sum.Add(file.data(), split);
    sum.Add(file.data() + split, file.size() - split);
    EXPECT_EQ(sum.Value(), reference) << "split at " << split;
  }
}

// Damaged images: each refused with a message naming what is wrong, and
// nothing read outside the bytes (the asan build watches).
TEST(PeDamaged, RefusedWithAReason) {
  Fixture good = MakeFixture(UpdaterRows(Pattern(30, 1)));
  const uint32_t pe = good.pe, o = pe + 24, st = good.section_table, r = good.rsrc_raw;
  // root_entry is the root's first entry, after its 16-byte header; type_dirs is the first type's
  // name table. The directories list is root, the three types' name tables, then the language
  // tables, so index 4 is the first language table.
  const uint32_t root_entry = r + 16, type_dirs = good.directories[1];
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> damage;
    const char *message;
  } cases[] = {
      {"empty", [](auto &b) { b.clear(); }, "shorter than an MZ header"},
      {"cut inside the MZ header", [](auto &b) { b.resize(63); },
       "shorter than an MZ header"},
      {"no MZ", [](auto &b) { b[0] = 'X'; }, "no MZ header"},
      {"PE offset past the end", [](auto &b) { Set32(b, 0x3C, 0xFFFFFFF0); },
       "PE header lies outside"},
      {"cut inside the COFF header", [&](auto &b) { b.resize(pe + 12); },
       "PE header lies outside"},
      {"no PE signature", [&](auto &b) { b[pe + 1] = 'X'; }, "no PE signature"},
      {"64-bit", [&](auto &b) { Set16(b, o, 0x20B); }, "64-bit"},
      {"optional header too short", [&](auto &b) { Set16(b, pe + 20, 64); }, "too short"},
      {"no sections", [&](auto &b) { Set16(b, pe + 6, 0); }, "number of sections"},
      {"sections past the end", [&](auto &b) { Set16(b, pe + 6, 90); },
       "section table runs past"},
      {"cut inside the section table", [&](auto &b) { b.resize(st + 50); },
       "section table runs past"},
      {"odd file alignment", [&](auto &b) { Set32(b, o + 36, 0x300); }, "alignment"},
      {"SizeOfHeaders past the end", [&](auto &b) { Set32(b, o + 60, 0x7FFFFFFF); },
       "SizeOfHeaders"},
      {"directories past the header", [&](auto &b) { Set16(b, pe + 20, 100); },
       "data directories run past"},
      {"a section past the end", [&](auto &b) { b.resize(b.size() - 0x100); },
       "runs past the end of the file"},
      {"sections overlap", [&](auto &b) { Set32(b, st + 40 + 12, 0x1000); }, "overlaps"},
      {"resources outside every section",
       [&](auto &b) { Set32(b, o + 96 + 16, 0x900000); }, "outside every section"},
      {"a subdirectory outside the section",
       [&](auto &b) { Set32(b, root_entry + 4, 0x80001000); },
       "outside the resource section"},
      {"a loop back to the root",
       [&](auto &b) { Set32(b, r + type_dirs + 20, 0x80000000); }, "reached twice"},
      {"two types share a branch",
       [&](auto &b) { Set32(b, root_entry + 12, Get32(b, root_entry + 4)); },
       "reached twice"},
      {"a data entry at the type level",
       [&](auto &b) { Set32(b, root_entry + 4, good.data_entries[0]); },
       "not three levels deep"},
      {"a directory at the language level",
       [&](auto &b) {
         // Points a language entry at a type's name table, adding a fourth level.
         Set32(b, r + good.directories[4] + 20, 0x80000000 | good.directories[1]);
       },
       "not three levels deep"},
      {"a name outside the section", [&](auto &b) { Set32(b, root_entry, 0x80000FFF); },
       "a name at offset"},
      {"a name longer than the section",
       [&](auto &b) { Set16(b, r + good.strings[0], 0xFFFF); }, "a name at offset"},
      {"an identifier beyond 16 bits",
       [&](auto &b) { Set32(b, root_entry + 8, 0x10005); }, "beyond 16 bits"},
      {"one type twice", [&](auto &b) { Set32(b, root_entry + 16, 5); }, "names 5 twice"},
      {"data outside the image",
       [&](auto &b) { Set32(b, r + good.data_entries[1], 0x800000); },
       "outside the image's sections"},
      {"data longer than its section",
       [&](auto &b) { Set32(b, r + good.data_entries[1] + 4, 0x10000); },
       "outside the image's sections"},
      {"resources inside a section",
       [&](auto &b) { Set32(b, o + 96 + 16, good.rsrc_rva + 8); }, ""},
      {"bytes after the sections", [](auto &b) { b.insert(b.end(), 100, 0xEE); },
       "no signature"},
      {"a directory after the resources",
       [&](auto &b) {
         // Data directory entry 9 (offset 72) is aimed at the relocations' address, which lies
         // after the resources.
         Set32(b, o + 96 + 72, Get32(b, o + 96 + 40));
         Set32(b, o + 96 + 76, 8);
       },
       "lies in the resources or after them"},
      {"no resources at all",
       [&](auto &b) {
         Set32(b, o + 96 + 16, 0);
         Set32(b, o + 96 + 20, 0);
       },
       "no resources"},
  };
  // Each case damages a fresh copy of the good image. An empty expected fragment, as in "resources
  // inside a section", checks only that the image is refused.
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = good.bytes;
    c.damage(bytes);
    Opened opened;
    std::string message = Open(bytes, &opened);
    EXPECT_NE(message, "") << c.what;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
}

// qpk build writes updates only into a program with windows: a DLL or a
// console program that reads as a sound image is no updater stub.
TEST(PeImage, OnlyAWindowProgramIsAStub) {
  Fixture good = MakeFixture(UpdaterRows({}));
  // The COFF Characteristics field is at pe + 22; Subsystem is at optional header + 68. In the
  // cases, 0x2000 in characteristics marks a DLL, and subsystems 2 and 3 are window and console.
  const uint32_t characteristics = good.pe + 22, subsystem = good.pe + 24 + 68;
  struct Case {
    uint16_t characteristics, subsystem;
    const char *message;  // "" for accepted
  } cases[] = {
      {0x10F, 2, ""},
      {0x210E, 2, "a DLL, not a program"},
      {0x10F, 3, "a console program"},
      {0x10F, 1, "not a window program (subsystem 1)"},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = good.bytes;
    Set16(bytes, characteristics, c.characteristics);
    Set16(bytes, subsystem, c.subsystem);
    Opened opened;
    // Every case must pass Open, so the kind of program is judged only by CheckGuiProgram.
    ASSERT_EQ(Open(bytes, &opened), "");
    std::string error;
    EXPECT_EQ(CheckGuiProgram(opened.image, &error), *c.message == 0) << c.message;
    // For the accepted case the fragment is empty, which any error text contains.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(PeDamaged, SectionsThatCannotMoveAreRefused) {
  FixtureOptions options;
  options.section_after = true;
  Opened opened;
  // With relocations, the extra section makes two sections after the resources. Without them, the
  // one section after is the extra one, refused as not being the relocations.
  EXPECT_NE(Open(MakeFixture(UpdaterRows({}), options).bytes, &opened)
                .find("more than one section follows"),
            std::string::npos);
  options.relocations = false;
  EXPECT_NE(Open(MakeFixture(UpdaterRows({}), options).bytes, &opened)
                .find("(.extra) is not the base relocations"),
            std::string::npos);
}

}  // namespace
