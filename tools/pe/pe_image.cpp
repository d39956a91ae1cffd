/*
 * Reads a PE32 image's headers from a ByteSource into a PeImage and answers questions about it.
 * ReadPeImage reads in stages, checking each against the file size first: the 64-byte MZ header,
 * the signature and COFF header, the optional header's magic, everything up to the end of the
 * section table, and finally the bytes up to SizeOfHeaders, which it keeps. The other functions
 * use only the fields it filled, and rely on sections lying in ascending, non-overlapping address
 * order, which ReadPeImage enforces.
 */
#include "tools/pe/pe_image.h"

namespace {

bool Fail(std::string *error, const std::string &why) {
  *error = why;
  return false;
}

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

/* The Windows loader refuses more; this many is already far beyond any
 * program a linker makes. */
constexpr uint32_t MaxSections = 96;

}  // namespace

bool ReadPeImage(ByteSource &source, PeImage *image, std::string *error) {
  *image = PeImage();
  image->file_size = source.Size();
  uint8_t dos[64];
  if (image->file_size < sizeof dos || !source.Read(0, dos, sizeof dos))
    return Fail(error, "not a Windows program: shorter than an MZ header");
  if (dos[0] != 'M' || dos[1] != 'Z')
    return Fail(error, "not a Windows program: no MZ header");
  // The MZ header holds the signature's offset at 0x3C; widening to 64 bits before adding keeps a
  // value near 4 GB from wrapping past the check.
  uint32_t pe = Le32(dos + 0x3C);
  if ((uint64_t)pe + PeOptionalHeader > image->file_size)
    return Fail(error, "the PE header lies outside the file");
  uint8_t coff[PeOptionalHeader];
  if (!source.Read(pe, coff, sizeof coff)) return Fail(error, source.Error());
  if (coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0)
    return Fail(error, "not a Windows program: no PE signature");
  uint32_t optional_size = Le16(coff + PeSizeOfOptionalHeader);
  uint32_t section_count = Le16(coff + PeNumberOfSections);
  uint64_t table = (uint64_t)pe + PeOptionalHeader + optional_size;
  // At least the 2-byte magic must be there before it is read, so a PE32+ image gets its own
  // message.
  if (optional_size < 2 || (uint64_t)pe + PeOptionalHeader + 2 > image->file_size)
    return Fail(error, "truncated: no optional header");
  uint8_t magic[2];
  if (!source.Read(pe + PeMagic, magic, 2)) return Fail(error, source.Error());
  if (Le16(magic) == Pe32PlusMagic)
    return Fail(error, "a 64-bit program (PE32+), not a 32-bit one");
  if (Le16(magic) != Pe32Magic) return Fail(error, "unknown optional header magic");
  // PeDataDirectories - PeOptionalHeader is 96, the bytes of a PE32 optional header before its
  // directories; less cannot hold the fields read below.
  if (optional_size < PeDataDirectories - PeOptionalHeader)
    return Fail(error, "the optional header is too short for a PE32 image");
  if (section_count == 0 || section_count > MaxSections)
    return Fail(error,
                "implausible number of sections (" + std::to_string(section_count) + ")");
  uint64_t table_end = table + (uint64_t)section_count * PeSectionHeaderSize;
  if (table_end > image->file_size)
    return Fail(error, "truncated: the section table runs past the end");

  /* Everything up to the end of the section table, and SizeOfHeaders once
   * it is known to be sane. */
  std::vector<uint8_t> head((size_t)table_end);
  // head starts at offset 0, so that offsets from pe and from table index it directly.
  if (!source.Read(0, head.data(), head.size())) return Fail(error, source.Error());
  const uint8_t *h = head.data() + pe;
  image->pe_offset = pe;
  image->section_table_offset = (uint32_t)table;
  image->section_alignment = Le32(h + PeSectionAlignment);
  image->file_alignment = Le32(h + PeFileAlignment);
  image->size_of_headers = Le32(h + PeSizeOfHeaders);
  image->characteristics = Le16(h + PeCharacteristics);
  image->subsystem = Le16(h + PeSubsystem);
  if (!PowerOfTwo(image->file_alignment) || !PowerOfTwo(image->section_alignment) ||
      image->section_alignment < image->file_alignment)
    return Fail(error, "section or file alignment is no power of two");
  // SizeOfHeaders must cover the table so that the later resize to it never cuts off section
  // headers.
  if (image->size_of_headers < table_end || image->size_of_headers > image->file_size)
    return Fail(error, "SizeOfHeaders does not cover the section table inside the file");

  uint32_t rva_count = Le32(h + PeNumberOfRvaAndSizes);
  // Slots beyond 16 are ignored; a smaller count leaves the remaining slots zero from the reset.
  image->directory_count =
      rva_count < (uint32_t)PeDirCount ? rva_count : (uint32_t)PeDirCount;
  // For example, 16 directories need 96 + 128 = 224 bytes of optional header.
  if (PeDataDirectories - PeOptionalHeader + 8ull * image->directory_count >
      optional_size)
    return Fail(error, "the data directories run past the optional header");
  for (uint32_t d = 0; d < image->directory_count; d++) {
    image->directories[d].rva = Le32(h + PeDataDirectories + 8 * d);
    image->directories[d].size = Le32(h + PeDataDirectories + 8 * d + 4);
  }

  // The headers are read only now that SizeOfHeaders is known to lie inside the file; a value
  // equal to table_end needs no second read.
  head.resize(image->size_of_headers);
  if (image->size_of_headers > table_end &&
      !source.Read(table_end, head.data() + table_end, head.size() - table_end))
    return Fail(error, source.Error());
  uint64_t previous_end = 0;
  for (uint32_t i = 0; i < section_count; i++) {
    const uint8_t *s = head.data() + table + (uint64_t)i * PeSectionHeaderSize;
    PeSection section;
    size_t name_length = 0;
    while (name_length < 8 && s[name_length]) name_length++;
    section.name.assign((const char *)s, name_length);
    section.virtual_size = Le32(s + 8);
    section.virtual_address = Le32(s + 12);
    section.raw_size = Le32(s + 16);
    section.raw_pointer = Le32(s + 20);
    section.characteristics = Le32(s + 36);
    std::string which = "section " + std::to_string(i + 1) + " (" + section.name + ")";
    if (section.raw_size &&
        (uint64_t)section.raw_pointer + section.raw_size > image->file_size)
      return Fail(error, "truncated: " + which + " runs past the end of the file");
    // A zero virtual size means the raw size is the size in memory, the same rule SectionOfRva and
    // the rebuild apply.
    uint64_t memory_size =
        section.virtual_size ? section.virtual_size : (uint64_t)section.raw_size;
    // Each section must start at or after the end of the one before, and the first past the
    // headers: a section at 0x1000 of 0x2345 bytes makes the next start at 0x3345 or later.
    if (section.virtual_address < previous_end ||
        (i == 0 && section.virtual_address < image->size_of_headers))
      return Fail(error, which + " overlaps the one before it or is out of order");
    previous_end = (uint64_t)section.virtual_address + memory_size;
    if (previous_end > 0xFFFFFFFFull) return Fail(error, which + " ends beyond 4 GB");
    image->sections.push_back(section);
  }
  image->headers = std::move(head);
  return true;
}

bool CheckGuiProgram(const PeImage &image, std::string *error) {
  if (image.characteristics & PeFileDll)
    return Fail(error, "a DLL, not a program: Windows would not start it");
  if (image.subsystem == PeSubsystemWindowsConsole)
    return Fail(error, "a console program, not a window program (subsystem 3)");
  if (image.subsystem != PeSubsystemWindowsGui)
    return Fail(error, "not a window program (subsystem " +
                           std::to_string(image.subsystem) + ")");
  return true;
}

int SectionOfRva(const PeImage &image, uint32_t rva) {
  for (size_t i = 0; i < image.sections.size(); i++) {
    const PeSection &s = image.sections[i];
    uint64_t size = s.virtual_size ? s.virtual_size : s.raw_size;
    // Subtracting first avoids overflowing virtual_address + size; the section's end address
    // itself is outside.
    if (rva >= s.virtual_address && rva - s.virtual_address < size) return (int)i;
  }
  return -1;
}

bool RvaToFileOffset(const PeImage &image, uint32_t rva, uint32_t size,
                     uint64_t *offset) {
  int i = SectionOfRva(image, rva);
  if (i < 0) return false;
  const PeSection &s = image.sections[i];
  uint64_t at = rva - s.virtual_address;
  uint64_t in_file = s.raw_size;
  // Only bytes present in the file count: raw size 0x200 with virtual size 0x150 allows 0x150
  // bytes.
  if (s.virtual_size && s.virtual_size < in_file) in_file = s.virtual_size;
  if (at + size > in_file) return false;
  *offset = s.raw_pointer + at;
  return true;
}

uint64_t EndOfSectionData(const PeImage &image) {
  // Starts from SizeOfHeaders, so an image whose sections have no raw data ends there.
  uint64_t end = image.size_of_headers;
  for (const PeSection &s : image.sections)
    if (s.raw_size && (uint64_t)s.raw_pointer + s.raw_size > end)
      end = (uint64_t)s.raw_pointer + s.raw_size;
  return end;
}
