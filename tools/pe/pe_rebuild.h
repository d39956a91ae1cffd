/* Writing a PE image again around a new resource table.
 *
 * The resource section keeps its place in memory and in the file and takes
 * the new tree at whatever size it needs.  Only a section holding nothing
 * but the base relocations may follow it (the GNU linker puts .reloc
 * there): it moves behind the new resources, which is safe because nothing
 * in an image refers to the relocations but their data directory.  Every
 * byte before the resource section is copied as it is, the headers apart;
 * everything after the sections' data (a signature) is left out.
 *
 * Fixed afterwards: the resource and relocation data directories, both
 * sections' sizes and places, SizeOfImage, SizeOfInitializedData, the
 * COFF time stamp (given) and the checksum (recomputed). */
#ifndef TOOLS_PE_PE_REBUILD_H
#define TOOLS_PE_PE_REBUILD_H

#include "tools/pe/byte_io.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/resource_table.h"

#include <cstdint>
#include <string>

struct RebuildOptions {
  uint32_t time_stamp = 0; /* the COFF header's TimeDateStamp */
};

struct RebuildResult {
  bool signature_dropped = false; /* the input carried a certificate table */
  uint64_t size = 0;              /* bytes written */
};

/* The largest image a 32-bit process can map at all. */
constexpr uint64_t MaxImageSize = 0x7FFFFFFF;

/* Whether image's layout allows the rebuild; says why not. */
bool CheckRebuildable(const PeImage &image, std::string *error);

/* Writes image (read from source) with table as its resources into sink.
 * table is sorted here. */
bool RebuildImage(ByteSource &source, const PeImage &image, ResourceTable table,
                  const RebuildOptions &options, ByteSink &sink, RebuildResult *result,
                  std::string *error);

#endif
