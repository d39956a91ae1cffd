/* Writing a resource table as the bytes of a resource section, in one
 * canonical order, so that the same table always gives the same bytes:
 *
 *   the root directory, every type's name directory, every name's language
 *   directory (each level in table order), the data entries (one per row,
 *   in table order), the name strings (in the order the directories first
 *   use them), then each row's bytes at the next multiple of 8.
 *
 * Every directory's characteristics, time stamp and version are zero. */
#ifndef TOOLS_PE_RESOURCE_SECTION_H
#define TOOLS_PE_RESOURCE_SECTION_H

#include "tools/pe/byte_io.h"
#include "tools/pe/resource_table.h"

#include <cstdint>
#include <string>
#include <vector>

struct ResourceSection {
  std::vector<uint8_t> tree;          /* directories, data entries, names */
  std::vector<uint64_t> data_offsets; /* each row's bytes, from the start */
  uint64_t size = 0; /* the whole section, the last row's bytes included */
};

/* Lays out table (which must be sorted, ResourceTable::Sort) for a section
 * at section_rva.  Refuses a table that holds one type, name and language
 * twice, or whose section would pass the 32-bit address space. */
bool LayoutResourceSection(const ResourceTable &table, uint32_t section_rva,
                           ResourceSection *section, std::string *error);

/* Writes the laid-out section: the tree, then each row's bytes, with zeros
 * between them. */
bool WriteResourceSection(const ResourceTable &table, const ResourceSection &section,
                          ByteSink &sink, std::string *error);

#endif
