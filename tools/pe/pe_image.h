/* The headers of a 32-bit PE image (PE32) as a plain record: where each
 * header lies, the fields the resource rebuild reads or changes, the
 * section table and the data directories.  Reading checks every bound a
 * damaged or hostile file could break and says in one line what is wrong;
 * nothing past the checked bounds is ever read. */
#ifndef TOOLS_PE_PE_IMAGE_H
#define TOOLS_PE_PE_IMAGE_H

#include "tools/pe/byte_io.h"

#include <cstdint>
#include <string>
#include <vector>

/* Offsets of the fields, from the start of the PE signature ("PE\0\0"). */
constexpr uint32_t PeCoffHeader = 4;
constexpr uint32_t PeNumberOfSections = PeCoffHeader + 2;
constexpr uint32_t PeTimeDateStamp = PeCoffHeader + 4;
constexpr uint32_t PePointerToSymbolTable = PeCoffHeader + 8;
constexpr uint32_t PeSizeOfOptionalHeader = PeCoffHeader + 16;
constexpr uint32_t PeCharacteristics = PeCoffHeader + 18;
constexpr uint32_t PeOptionalHeader = PeCoffHeader + 20;
constexpr uint32_t PeMagic = PeOptionalHeader + 0;
constexpr uint32_t PeSizeOfInitializedData = PeOptionalHeader + 8;
constexpr uint32_t PeSectionAlignment = PeOptionalHeader + 32;
constexpr uint32_t PeFileAlignment = PeOptionalHeader + 36;
constexpr uint32_t PeSizeOfImage = PeOptionalHeader + 56;
constexpr uint32_t PeSizeOfHeaders = PeOptionalHeader + 60;
constexpr uint32_t PeCheckSum = PeOptionalHeader + 64;
constexpr uint32_t PeSubsystem = PeOptionalHeader + 68;
constexpr uint32_t PeNumberOfRvaAndSizes = PeOptionalHeader + 92;
constexpr uint32_t PeDataDirectories = PeOptionalHeader + 96;

constexpr uint32_t Pe32Magic = 0x10B;
constexpr uint32_t Pe32PlusMagic = 0x20B;
constexpr uint32_t PeSectionHeaderSize = 40;
/* Section characteristics: the section holds initialized data. */
constexpr uint32_t PeScnInitializedData = 0x40;
/* File characteristics: a library, not a program. */
constexpr uint32_t PeFileDll = 0x2000;
/* Subsystems: a window program, a console program. */
constexpr uint32_t PeSubsystemWindowsGui = 2;
constexpr uint32_t PeSubsystemWindowsConsole = 3;

/* Data directory slots this code knows by name. */
enum PeDirectorySlot : int {
  PeDirResource = 2,
  PeDirSecurity = 4, /* a file offset, not an address: the signature */
  PeDirBaseReloc = 5,
  PeDirCount = 16,
};

struct PeSection {
  std::string name; /* up to 8 bytes, as stored */
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_pointer = 0;
  uint32_t characteristics = 0;
};

struct PeDirectory {
  uint32_t rva = 0; /* a file offset for PeDirSecurity */
  uint32_t size = 0;
};

struct PeImage {
  uint64_t file_size = 0;
  /* The file's first bytes, up to SizeOfHeaders (which covers the section
   * table): what a rebuild copies and patches. */
  std::vector<uint8_t> headers;
  uint32_t pe_offset = 0; /* of "PE\0\0" */
  uint32_t section_table_offset = 0;
  uint32_t directory_count = 0; /* slots present, at most PeDirCount */
  uint32_t section_alignment = 0;
  uint32_t file_alignment = 0;
  uint32_t size_of_headers = 0;
  uint16_t characteristics = 0; /* the file's (PeFileDll...) */
  uint16_t subsystem = 0;
  std::vector<PeSection> sections; /* in table order, addresses ascending */
  PeDirectory directories[PeDirCount];
};

/* Reads and checks the headers and the section table of source. */
bool ReadPeImage(ByteSource &source, PeImage *image, std::string *error);

/* Whether the image is a program with windows (not a library, not a
 * console program): one that a player starts and that shows the updater's
 * dialog.  False, with *error saying what it is instead. */
bool CheckGuiProgram(const PeImage &image, std::string *error);

/* The index of the section whose memory range holds rva, or -1. */
int SectionOfRva(const PeImage &image, uint32_t rva);

/* The file offset of the size bytes at rva when they lie inside one
 * section's data in the file. */
bool RvaToFileOffset(const PeImage &image, uint32_t rva, uint32_t size, uint64_t *offset);

/* The end of every section's data in the file: what lies beyond it is no
 * part of the loaded image (a signature, or something appended). */
uint64_t EndOfSectionData(const PeImage &image);

#endif
