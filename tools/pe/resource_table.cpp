/*
 * Defines resource keys, their order and text, data held in memory or as a range of a source, and
 * table sorting, lookup and removal. ReadResourceTable walks the on-disk tree depth first through
 * TreeReader. Every offset is bounds-checked against the file-backed part of the resource section,
 * and each leaf becomes one row whose bytes stay in the source as a range. Rows come out in file
 * order, not sorted.
 */
#include "tools/pe/resource_table.h"

#include <algorithm>
#include <cstdio>
#include <set>

// The name stays empty; equality and order look only at the field that named selects.
ResourceKey ResourceKey::Id(uint16_t id) {
  ResourceKey key;
  key.id = id;
  return key;
}

ResourceKey ResourceKey::Name(const std::u16string &name) {
  ResourceKey key;
  key.named = true;
  key.name = name;
  return key;
}

bool ResourceKey::operator==(const ResourceKey &other) const {
  return named == other.named && (named ? name == other.name : id == other.id);
}

bool ResourceKey::operator<(const ResourceKey &other) const {
  // Named keys come first: when exactly one key is named, that key is the smaller.
  if (named != other.named) return named;
  return named ? name < other.name : id < other.id;
}

// Identifier 102 gives 102; a name gives quoted text, with each code unit outside printable ASCII
// as six escape characters, which fit escaped with its NUL.
std::string ResourceKey::Text() const {
  if (!named) return std::to_string(id);
  std::string text;
  for (char16_t c : name) {
    if (c >= 0x20 && c < 0x7F) {
      text += (char)c;
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04X", (unsigned)c);
      text += escaped;
    }
  }
  return "\"" + text + "\"";
}

ResourceData ResourceData::Held(std::vector<uint8_t> bytes) {
  ResourceData data;
  data.bytes = std::move(bytes);
  return data;
}

ResourceData ResourceData::Range(std::shared_ptr<ByteSource> source, uint64_t offset,
                                 uint32_t size) {
  ResourceData data;
  data.source = std::move(source);
  data.offset = offset;
  data.size = size;
  return data;
}

// Held bytes are copied out; a range is read from its source at offset.
bool ResourceData::Load(std::vector<uint8_t> *out, std::string *error) const {
  if (!source) {
    *out = bytes;
    return true;
  }
  out->resize(size);
  if (source->Read(offset, out->data(), size)) return true;
  *error = source->Error();
  return false;
}

void ResourceTable::Sort() {
  // Stable, so rows with the same type, name and language keep their input order;
  // LayoutResourceSection then refuses them.
  std::stable_sort(rows.begin(), rows.end(), [](const Resource &a, const Resource &b) {
    if (a.type != b.type) return a.type < b.type;
    if (a.name != b.name) return a.name < b.name;
    return a.language < b.language;
  });
}

// After Sort, the first match is the row with the lowest language.
const Resource *ResourceTable::Find(const ResourceKey &type,
                                    const ResourceKey &name) const {
  for (const Resource &r : rows)
    if (r.type == type && r.name == name) return &r;
  return nullptr;
}

// A null name removes every row of the type.
void ResourceTable::Remove(const ResourceKey &type, const ResourceKey *name) {
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const Resource &r) {
                              return r.type == type && (!name || r.name == *name);
                            }),
             rows.end());
}

namespace {

constexpr uint32_t HighBit = 0x80000000u;
constexpr int TreeDepth = 3; /* type, name, language */
/* Far more than any program carries; bounds the work a hostile tree of
 * overlapping directories can cause. */
constexpr size_t MaxEntries = 1 << 20;

/* Reads the tree through offsets relative to the resource directory, each
 * checked against the part of the section that the file holds. */
struct TreeReader {
  TreeReader(const std::shared_ptr<ByteSource> &s, const PeImage &i, ResourceTable *t,
             std::string *e)
      : source(s), image(i), table(t), error(e) {}
  // A reference, so the caller's shared pointer must outlive the reader; each leaf shares
  // ownership of it.
  const std::shared_ptr<ByteSource> &source;
  const PeImage &image;
  ResourceTable *table;
  std::string *error;
  uint64_t base = 0;  /* file offset of the directory */
  uint64_t limit = 0; /* bytes of the section from there on */
  // Directory offsets already entered; reaching one again is refused before it is read.
  std::set<uint32_t> visited;
  // Running total of entries over every directory read.
  size_t entries = 0;

  bool Fail(const std::string &why) {
    *error = "resource tree: " + why;
    return false;
  }

  bool Read(uint32_t offset, size_t count, void *out, const char *what) {
    // Written so that offset plus count cannot overflow. With limit 100, offset 96 and count 8, 8
    // exceeds the 4 bytes left and the read fails.
    if (offset > limit || count > limit - offset)
      return Fail(std::string(what) + " at offset " + std::to_string(offset) +
                  " lies outside the resource section");
    if (!source->Read(base + offset, out, count)) {
      *error = source->Error();
      return false;
    }
    return true;
  }

  bool ReadKey(uint32_t field, ResourceKey *key) {
    // With the high bit clear the field is the identifier itself; with it set the field is the
    // offset of a name of length-prefixed UTF-16 code units.
    if (!(field & HighBit)) {
      if (field > 0xFFFF)
        return Fail("identifier " + std::to_string(field) + " beyond 16 bits");
      *key = ResourceKey::Id((uint16_t)field);
      return true;
    }
    uint32_t at = field & ~HighBit;
    uint8_t length[2];
    if (!Read(at, 2, length, "a name")) return false;
    std::vector<uint8_t> units(2 * (size_t)Le16(length));
    // A zero length skips the second read and gives an empty name.
    if (!units.empty() && !Read(at + 2, units.size(), units.data(), "a name"))
      return false;
    std::u16string name;
    for (size_t i = 0; i < units.size(); i += 2) name += (char16_t)Le16(&units[i]);
    *key = ResourceKey::Name(name);
    return true;
  }

  // row arrives by value, already carrying the type, name and language of its path.
  bool ReadLeaf(uint32_t offset, Resource row) {
    uint8_t entry[16];
    if (!Read(offset, sizeof entry, entry, "a data entry")) return false;
    uint32_t rva = Le32(entry), size = Le32(entry + 4);
    row.codepage = Le32(entry + 8);
    uint64_t at = 0;
    // Zero-size data is not mapped and keeps file offset 0; any other size must map into a section
    // through RvaToFileOffset.
    if (size && !RvaToFileOffset(image, rva, size, &at))
      return Fail("the data of " + row.type.Text() + "/" + row.name.Text() +
                  " lies outside the image's sections");
    row.data = ResourceData::Range(source, at, size);
    table->rows.push_back(std::move(row));
    return true;
  }

  bool ReadDirectory(uint32_t offset, int level, Resource row) {
    // Marked before reading, so even a directory that goes on to fail counts as visited.
    if (!visited.insert(offset).second)
      return Fail("the directory at offset " + std::to_string(offset) +
                  " is reached twice (a loop or a shared branch)");
    uint8_t header[16];
    if (!Read(offset, sizeof header, header, "a directory")) return false;
    // The named and identifier counts together; each count is below 65536, so list stays under
    // about 1 MiB.
    size_t count = (size_t)Le16(header + 12) + Le16(header + 14);
    entries += count;
    if (entries > MaxEntries) return Fail("more entries than any program holds");
    std::vector<uint8_t> list(8 * count);
    if (count && !Read(offset + 16, list.size(), list.data(), "a directory's entries"))
      return false;
    std::vector<ResourceKey> keys;
    for (size_t i = 0; i < count; i++) {
      uint32_t name_field = Le32(&list[8 * i]), target = Le32(&list[8 * i + 4]);
      ResourceKey key;
      if (!ReadKey(name_field, &key)) return false;
      keys.push_back(key);
      (level == 0 ? row.type : level == 1 ? row.name : row.language) = key;
      bool subdirectory = (target & HighBit) != 0;
      // Levels 0 and 1 must point to subdirectories and level 2 to data entries; this also caps
      // recursion at three levels.
      if (subdirectory != (level < TreeDepth - 1))
        return Fail("not three levels deep (type, name, language) at offset " +
                    std::to_string(offset));
      bool ok = subdirectory ? ReadDirectory(target & ~HighBit, level + 1, row)
                             : ReadLeaf(target, row);
      if (!ok) return false;
    }
    // Checked after the children, on a sorted copy, so the rows keep file order; any rows already
    // added stay in the table when this fails.
    std::sort(keys.begin(), keys.end());
    for (size_t i = 1; i < keys.size(); i++)
      if (keys[i] == keys[i - 1])
        return Fail("the directory at offset " + std::to_string(offset) + " names " +
                    keys[i].Text() + " twice");
    return true;
  }
};

}  // namespace

bool ReadResourceTable(const std::shared_ptr<ByteSource> &source, const PeImage &image,
                       ResourceTable *table, std::string *error) {
  // On failure, rows read before the fault remain in table.
  table->rows.clear();
  if (image.directory_count <= PeDirResource || image.directories[PeDirResource].rva == 0)
    return true;
  uint32_t rva = image.directories[PeDirResource].rva;
  int index = SectionOfRva(image, rva);
  if (index < 0) {
    *error = "resource tree: the resource directory lies outside every section";
    return false;
  }
  const PeSection &s = image.sections[index];
  // Only bytes that are both in the file and inside the section count: a raw size of 0x1000 with a
  // virtual size of 0x800 gives 0x800. A virtual size of 0 leaves the raw size.
  uint64_t in_file = s.raw_size;
  if (s.virtual_size && s.virtual_size < in_file) in_file = s.virtual_size;
  uint64_t at = rva - s.virtual_address;
  if (at >= in_file) {
    *error = "resource tree: the resource directory lies beyond its section's data";
    return false;
  }
  TreeReader reader(source, image, table, error);
  // base is the directory's file offset, and limit is the number of bytes from there to the end of
  // the section's file data.
  reader.base = s.raw_pointer + at;
  reader.limit = in_file - at;
  return reader.ReadDirectory(0, 0, Resource());
}
