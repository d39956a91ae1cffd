/*
 * Rewrites a PE32 image with a new resource section. FindLayout accepts only a layout the rebuild
 * can move: resources that start their own section, followed at most by the base relocations, no
 * other data directory at or past them, and nothing but a signature after the section data.
 * RebuildImage then streams the output in file order through ChecksumSink: patched headers, the
 * unchanged bytes up to the resources, zero padding, the new resource section, and the relocations
 * moved behind it. The checksum is patched into the headers last, so the sink must support
 * Overwrite.
 */
#include "tools/pe/pe_rebuild.h"

#include <algorithm>

#include "tools/pe/pe_checksum.h"
#include "tools/pe/resource_section.h"

namespace {

// a must be nonzero; AlignUp(0x1234, 0x200), for example, is 0x1400.
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

/* The resource section's data starts on a page of the file as well as on
 * the file alignment: a loader can then map the archive from the file
 * instead of reading it into private memory (Wine maps a section only
 * when its file offset and its address agree modulo the page). */
constexpr uint64_t ResourcePageSize = 4096;

uint64_t MemorySize(const PeSection &s) {
  return s.virtual_size ? s.virtual_size : s.raw_size;
}

/* Passes everything on and keeps the checksum of what went by. */
class ChecksumSink : public ByteSink {
 public:
  explicit ChecksumSink(ByteSink &out) : out_(out) {}
  // Every written byte passes through the checksum in file order, as PeChecksum requires;
  // Overwrite adds nothing, since its one use here writes the checksum field, which the sum counts
  // as zero.
  bool Write(const void *data, size_t count) override {
    sum_.Add((const uint8_t *)data, count);
    written_ += count;
    return out_.Write(data, count);
  }
  bool Overwrite(uint64_t offset, const void *data, size_t count) override {
    return out_.Overwrite(offset, data, count);
  }
  std::string Error() const override { return out_.Error(); }
  uint32_t Checksum() const { return sum_.Value(); }
  uint64_t Written() const { return written_; }

 private:
  ByteSink &out_;
  PeChecksum sum_;
  uint64_t written_ = 0;
};

struct Layout {
  int resource = -1;    /* index of the resource section */
  int relocations = -1; /* the section after it, or -1 */
  uint64_t copied = 0;  /* bytes copied as they are from the start of the file */
};

bool Fail(std::string *error, const std::string &why) {
  *error = why;
  return false;
}

bool FindLayout(const PeImage &image, Layout *layout, std::string *error) {
  if (image.directory_count <= PeDirResource || image.directories[PeDirResource].rva == 0)
    return Fail(error, "the program has no resources to rebuild");
  uint32_t rva = image.directories[PeDirResource].rva;
  int r = SectionOfRva(image, rva);
  // The resource directory must begin exactly at its section's start so that the whole section can
  // be replaced.
  if (r < 0 || image.sections[r].virtual_address != rva)
    return Fail(error, "the resource directory does not start a section of its own");
  layout->resource = r;
  int count = (int)image.sections.size();
  if (r + 2 < count)
    return Fail(error, "more than one section follows the resources (" +
                           image.sections[r + 1].name + ", " +
                           image.sections[r + 2].name + ")");
  if (r + 1 < count) {
    const PeSection &s = image.sections[r + 1];
    const PeDirectory &relocs = image.directories[PeDirBaseReloc];
    // The following section is accepted only when the base relocation directory starts at its
    // address and fits inside it.
    if (image.directory_count <= PeDirBaseReloc || relocs.rva != s.virtual_address ||
        relocs.size > MemorySize(s))
      return Fail(error, "the section after the resources (" + s.name +
                             ") is not the base relocations, and cannot move");
    layout->relocations = r + 1;
  }
  for (uint32_t d = 0; d < image.directory_count; d++) {
    if (d == PeDirResource || d == PeDirSecurity || d == PeDirBaseReloc) continue;
    const PeDirectory &dir = image.directories[d];
    // Every other directory must point before the resources, since those and the relocations are
    // all that move; a directory of size zero is ignored.
    if (dir.size && dir.rva >= image.sections[r].virtual_address)
      return Fail(error, "data directory " + std::to_string(d) +
                             " lies in the resources or after them");
  }
  uint64_t copied = image.size_of_headers;
  for (int i = 0; i < r; i++) {
    const PeSection &s = image.sections[i];
    // The headers and every section before the resources are copied byte for byte, up to the
    // furthest end of their raw data.
    if (s.raw_size && (uint64_t)s.raw_pointer + s.raw_size > copied)
      copied = (uint64_t)s.raw_pointer + s.raw_size;
  }
  // Data ending at 0x5A30 with file alignment 0x200, for example, gives 0x5C00 copied bytes.
  layout->copied = AlignUp(copied, image.file_alignment);
  if (layout->copied > image.file_size)
    return Fail(error, "the sections before the resources end past the end of the file");
  /* What follows the sections' data in the file is not loaded; only a
   * signature may stand there, and it is dropped since no change leaves
   * it valid. */
  bool signed_image =
      image.directory_count > PeDirSecurity && image.directories[PeDirSecurity].size != 0;
  uint64_t end = EndOfSectionData(image);
  if (image.file_size > end && !signed_image)
    return Fail(error, std::to_string(image.file_size - end) +
                           " bytes follow the last section and are no signature "
                           "(debug symbols or appended data: strip them first)");
  return true;
}

}  // namespace

bool CheckRebuildable(const PeImage &image, std::string *error) {
  Layout layout;
  return FindLayout(image, &layout, error);
}

bool RebuildImage(ByteSource &source, const PeImage &image, ResourceTable table,
                  const RebuildOptions &options, ByteSink &sink, RebuildResult *result,
                  std::string *error) {
  *result = RebuildResult();
  Layout layout;
  if (!FindLayout(image, &layout, error)) return false;
  // The table is sorted once, and that same sorted table is both laid out and written below.
  table.Sort();
  PeSection resources = image.sections[layout.resource];
  ResourceSection section;
  if (!LayoutResourceSection(table, resources.virtual_address, &section, error))
    return false;

  const uint32_t file_align = image.file_alignment,
                 memory_align = image.section_alignment;
  uint32_t old_raw_size = resources.raw_size;
  uint64_t resource_pointer =
      AlignUp(layout.copied, std::max<uint64_t>(file_align, ResourcePageSize));
  resources.virtual_size = (uint32_t)section.size;
  resources.raw_pointer = (uint32_t)resource_pointer;
  // The file holds the data padded with zeros to the file alignment, while virtual_size keeps the
  // exact size.
  uint64_t raw_size = AlignUp(section.size, file_align);
  uint64_t file_end = resource_pointer + raw_size;
  uint64_t image_end = resources.virtual_address + section.size;
  PeSection relocations;
  uint32_t old_relocation_pointer = 0;
  if (layout.relocations >= 0) {
    relocations = image.sections[layout.relocations];
    old_relocation_pointer = relocations.raw_pointer;
    // The relocations move to the next memory-aligned address after the new resources and directly
    // after them in the file, with their raw size unchanged.
    uint64_t address = AlignUp(image_end, memory_align);
    if (address > 0xFFFFFFFFull) return Fail(error, "the image would pass 4 GB");
    relocations.virtual_address = (uint32_t)address;
    relocations.raw_pointer = (uint32_t)file_end;
    file_end += relocations.raw_size;
    image_end = address + MemorySize(relocations);
  }
  uint64_t size_of_image = AlignUp(image_end, memory_align);
  if (size_of_image > MaxImageSize || file_end > MaxImageSize)
    return Fail(error, "the program would grow to " + std::to_string(file_end) +
                           " bytes, beyond the 2 GB a 32-bit program can map");
  resources.raw_size = (uint32_t)raw_size;

  /* The headers with every dependent field set; the checksum stays zero
   * until the whole file has gone by. */
  std::vector<uint8_t> headers = image.headers;
  uint8_t *pe = headers.data() + image.pe_offset;
  PutLe32(pe + PeTimeDateStamp, options.time_stamp);
  PutLe32(pe + PeCheckSum, 0);
  PutLe32(pe + PeSizeOfImage, (uint32_t)size_of_image);
  if (resources.characteristics & PeScnInitializedData) {
    // Signed, since the new raw size can be smaller than the old one; a negative total is clamped
    // to zero.
    int64_t initialized = (int64_t)Le32(pe + PeSizeOfInitializedData) +
                          (int64_t)resources.raw_size - (int64_t)old_raw_size;
    PutLe32(pe + PeSizeOfInitializedData, (uint32_t)(initialized < 0 ? 0 : initialized));
  }
  uint8_t *dirs = pe + PeDataDirectories;
  PutLe32(dirs + 8 * PeDirResource, resources.virtual_address);
  PutLe32(dirs + 8 * PeDirResource + 4, (uint32_t)section.size);
  // The signature's directory entry is cleared and its bytes are not written, since the output
  // ends with the section data; signature_dropped tells the caller.
  if (image.directory_count > PeDirSecurity && image.directories[PeDirSecurity].size) {
    PutLe32(dirs + 8 * PeDirSecurity, 0);
    PutLe32(dirs + 8 * PeDirSecurity + 4, 0);
    result->signature_dropped = true;
  }
  // Writes only the sizes and positions of a section header; its name and characteristics stay as
  // they were read.
  auto put_section = [&](int index, const PeSection &s) {
    uint8_t *h =
        headers.data() + image.section_table_offset + PeSectionHeaderSize * index;
    PutLe32(h + 8, s.virtual_size);
    PutLe32(h + 12, s.virtual_address);
    PutLe32(h + 16, s.raw_size);
    PutLe32(h + 20, s.raw_pointer);
  };
  put_section(layout.resource, resources);
  if (layout.relocations >= 0) {
    put_section(layout.relocations, relocations);
    // Only the relocation directory's address changes; its size stays, since the section's bytes
    // are copied unchanged.
    PutLe32(dirs + 8 * PeDirBaseReloc, relocations.virtual_address);
  }

  ChecksumSink out(sink);
  if (!out.Write(headers.data(), headers.size())) return Fail(error, out.Error());
  // Continues straight after the headers, up to the aligned end of the sections before the
  // resources.
  if (!CopyRange(source, headers.size(), layout.copied - headers.size(), out, error))
    return false;
  /* Both paddings are below one page: the page and the file alignment. */
  std::vector<uint8_t> zeros((size_t)std::max<uint64_t>(file_align, ResourcePageSize), 0);
  // Pads from the copied end to the page-aligned start of the resources: 0x5C00 to 0x6000 writes
  // 0x400 zeros.
  if (!out.Write(zeros.data(), (size_t)(resource_pointer - layout.copied)))
    return Fail(error, out.Error());
  if (!WriteResourceSection(table, section, out, error)) return false;
  if (!out.Write(zeros.data(), (size_t)(raw_size - section.size)))
    return Fail(error, out.Error());
  if (layout.relocations >= 0 &&
      !CopyRange(source, old_relocation_pointer, relocations.raw_size, out, error))
    return false;
  uint8_t checksum[4];
  PutLe32(checksum, out.Checksum());
  // The checksum field went by as zero, which the sum counts as zero, so the value over the whole
  // stream is final and can be patched in place.
  if (!out.Overwrite(image.pe_offset + PeCheckSum, checksum, sizeof checksum))
    return Fail(error, out.Error());
  // Written counts every byte that went through the sink: the size of the output file.
  result->size = out.Written();
  return true;
}
