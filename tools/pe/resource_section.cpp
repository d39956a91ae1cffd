/*
 * Turns a sorted resource table into the bytes of a resource section. LayoutResourceSection first
 * refuses a table with duplicate rows. TreeBuilder then makes one directory per run of equal keys,
 * level by level. Offsets are then given to the directories, data entries, names and each row's
 * 8-aligned bytes, and the tree bytes are filled in. WriteResourceSection must get the same table
 * that was laid out, because data_offsets is indexed by row; it streams the tree and then each
 * row's bytes, with zero padding between them.
 */
#include "tools/pe/resource_section.h"

namespace {

// In an entry's first word it marks a name offset, and in its second word a subdirectory offset
// rather than a data entry.
constexpr uint32_t HighBit = 0x80000000u;
constexpr uint32_t DataAlignment = 8;
constexpr uint32_t DirectoryHeaderSize = 16, DirectoryEntrySize = 8, DataEntrySize = 16;

// Rounds v up to a multiple of a; AlignUp(13, 8) is 16, and 16 stays 16.
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

/* One directory of the tree: its keys, and for each key either the index
 * of the directory below it or (at the language level) of the table row. */
struct Directory {
  std::vector<ResourceKey> keys;
  // At the language level a target is a row index into table.rows; at the other levels it is an
  // index into TreeBuilder::directories.
  std::vector<size_t> targets;
  // Byte offset from the start of the tree, set once every directory exists.
  uint32_t offset = 0;
};

// Levels 0 and 1 pick the type and the name; any other level picks the language.
const ResourceKey &KeyAt(const Resource &row, int level) {
  return level == 0 ? row.type : level == 1 ? row.name : row.language;
}

/* Builds the directories of rows [begin, end), which share the keys above
 * level, breadth first: a directory's children come after every directory
 * of its own level. */
struct TreeBuilder {
  explicit TreeBuilder(const ResourceTable &t) : table(t) {}
  // Held by reference, so the table must outlive the builder.
  const ResourceTable &table;
  std::vector<Directory> directories;
  // The level of each directory, parallel to directories.
  std::vector<int> levels;

  // Directory 0 is the root. Runs of equal keys are found by scanning adjacent rows, so the rows
  // must be sorted; otherwise one key split across the table would appear twice in a directory.
  size_t Build(size_t begin, size_t end) {
    /* Level by level: each pending item is a directory to fill and its
     * range of rows. */
    struct Pending {
      size_t directory, begin, end;
      int level;
    };
    std::vector<Pending> queue;
    directories.emplace_back();
    levels.push_back(0);
    queue.push_back({0, begin, end, 0});
    for (size_t q = 0; q < queue.size(); q++) {
      // Copied rather than referenced, because queue.push_back below may reallocate and leave a
      // reference dangling.
      Pending p = queue[q];
      size_t i = p.begin;
      while (i < p.end) {
        const ResourceKey &key = KeyAt(table.rows[i], p.level);
        size_t j = i + 1;
        while (j < p.end && KeyAt(table.rows[j], p.level) == key) j++;
        directories[p.directory].keys.push_back(key);
        // Duplicates are refused beforehand, so a language run is a single row and i is that row's
        // index.
        if (p.level == 2) {
          directories[p.directory].targets.push_back(i);
        } else {
          // The child's index is the size before it is added.
          size_t child = directories.size();
          directories.emplace_back();
          levels.push_back(p.level + 1);
          directories[p.directory].targets.push_back(child);
          queue.push_back({child, i, j, p.level + 1});
        }
        i = j;
      }
    }
    return directories.size();
  }
};

}  // namespace

bool LayoutResourceSection(const ResourceTable &table, uint32_t section_rva,
                           ResourceSection *section, std::string *error) {
  const std::vector<Resource> &rows = table.rows;
  // Sorting makes duplicates adjacent, so checking neighbours finds every one.
  for (size_t i = 1; i < rows.size(); i++) {
    const Resource &a = rows[i - 1], &b = rows[i];
    if (a.type == b.type && a.name == b.name && a.language == b.language) {
      *error = "resource " + a.type.Text() + "/" + a.name.Text() + " language " +
               a.language.Text() + " is there twice";
      return false;
    }
  }
  TreeBuilder builder(table);
  builder.Build(0, rows.size());
  std::vector<Directory> &dirs = builder.directories;

  /* The directories in the order they were made are breadth first. */
  uint64_t at = 0;
  for (Directory &d : dirs) {
    d.offset = (uint32_t)at;
    // A directory takes a 16-byte header plus 8 bytes per key; a root with two types takes 32.
    at += DirectoryHeaderSize + DirectoryEntrySize * (uint64_t)d.keys.size();
  }
  // The data entries start right after the last directory.
  uint64_t data_entries = at;
  at += DataEntrySize * (uint64_t)rows.size();
  /* Names, in the order the directories use them. */
  std::vector<uint8_t> names;
  std::vector<std::vector<uint32_t>> name_offsets(dirs.size());
  for (size_t d = 0; d < dirs.size(); d++) {
    for (const ResourceKey &key : dirs[d].keys) {
      uint32_t offset = 0;
      // An identifier keeps offset 0, which is never used. A name is written again for each
      // directory that uses it, as a 16-bit length followed by its code units, with no terminator
      // or padding.
      if (key.named) {
        if (key.name.size() > 0xFFFF) {
          *error = "a resource name is longer than 65535 characters";
          return false;
        }
        offset = (uint32_t)(at + names.size());
        names.push_back((uint8_t)key.name.size());
        names.push_back((uint8_t)(key.name.size() >> 8));
        for (char16_t c : key.name) {
          names.push_back((uint8_t)c);
          names.push_back((uint8_t)(c >> 8));
        }
      }
      name_offsets[d].push_back(offset);
    }
  }
  at += names.size();
  uint64_t tree_size = at;

  section->data_offsets.clear();
  for (const Resource &row : rows) {
    // Tree size 100 puts the first row at 104; an empty row still takes an aligned offset.
    at = AlignUp(at, DataAlignment);
    section->data_offsets.push_back(at);
    at += row.data.Size();
  }
  section->size = at;
  // Data entries hold 32-bit RVAs, so the section's end must stay within that range.
  if ((uint64_t)section_rva + at > 0xFFFFFFFFull) {
    *error = "the resources would pass the end of the 32-bit address space";
    return false;
  }

  std::vector<uint8_t> &tree = section->tree;
  // The zero fill leaves each directory's characteristics, time stamp and version at zero, as well
  // as each data entry's last word.
  tree.assign((size_t)tree_size, 0);
  for (size_t d = 0; d < dirs.size(); d++) {
    const Directory &dir = dirs[d];
    uint8_t *p = &tree[dir.offset];
    uint16_t named = 0, ids = 0;
    // Sorting puts named keys before identifiers, so these two counts describe the entries in the
    // order they are written.
    for (const ResourceKey &key : dir.keys) (key.named ? named : ids)++;
    PutLe16(p + 12, named);
    PutLe16(p + 14, ids);
    for (size_t k = 0; k < dir.keys.size(); k++) {
      uint8_t *e = p + DirectoryHeaderSize + DirectoryEntrySize * k;
      PutLe32(e, dir.keys[k].named ? HighBit | name_offsets[d][k] : dir.keys[k].id);
      size_t target = dir.targets[k];
      // A language entry points to its row's data entry without the high bit; other entries point
      // to a subdirectory with it set.
      if (builder.levels[d] == 2)
        PutLe32(e + 4, (uint32_t)(data_entries + DataEntrySize * target));
      else
        PutLe32(e + 4, HighBit | dirs[target].offset);
    }
  }
  for (size_t r = 0; r < rows.size(); r++) {
    uint8_t *e = &tree[(size_t)(data_entries + DataEntrySize * r)];
    PutLe32(e, (uint32_t)(section_rva + section->data_offsets[r]));
    PutLe32(e + 4, rows[r].data.Size());
    PutLe32(e + 8, rows[r].codepage);
  }
  // This matches the name offsets computed above, which started at data_entries plus one entry per
  // row.
  std::copy(names.begin(), names.end(),
            tree.begin() + (data_entries + DataEntrySize * rows.size()));
  return true;
}

bool WriteResourceSection(const ResourceTable &table, const ResourceSection &section,
                          ByteSink &sink, std::string *error) {
  if (!sink.Write(section.tree.data(), section.tree.size())) {
    *error = sink.Error();
    return false;
  }
  // at is the end of the bytes written so far. The gap to the next row is under 8 because of the
  // alignment, so Zeros always covers it.
  uint64_t at = section.tree.size();
  static constexpr uint8_t Zeros[DataAlignment] = {};
  for (size_t r = 0; r < table.rows.size(); r++) {
    const ResourceData &data = table.rows[r].data;
    if (!sink.Write(Zeros, (size_t)(section.data_offsets[r] - at))) {
      *error = sink.Error();
      return false;
    }
    if (data.source) {
      if (!CopyRange(*data.source, data.offset, data.size, sink, error)) return false;
    } else if (!sink.Write(data.bytes.data(), data.bytes.size())) {
      *error = sink.Error();
      return false;
    }
    at = section.data_offsets[r] + data.Size();
  }
  return true;
}
