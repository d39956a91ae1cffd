/* A shipped updater read back: the program carries its archive as the
 * resource "UPDATE" 102, found through the program's resource tree, so
 * that list, extract and check take an updater wherever they take an
 * archive. */
#ifndef TOOLS_QPK_UPDATER_FILE_H
#define TOOLS_QPK_UPDATER_FILE_H

#include "platform/platform.h"
#include "tools/qpk/mapped_file.h"
#include "tools/pe/byte_io.h"
#include "tools/pe/resource_table.h"

#include <cstdint>
#include <string>

/* The updater's archive resource: type "UPDATE", identifier 102. */
extern const ResourceKey UpdateResourceType;
extern const ResourceKey UpdateResourceName;

/* What a file is, by its first bytes. */
enum class InputKind { Archive, Program, Other };
InputKind KindOfFile(ByteSource &source);

/* Where resource UPDATE 102 of a program lies in the file.  False, with
 * *error, when the program cannot be read as a PE image or has no such
 * resource. */
bool FindEmbeddedArchive(ByteSource &program, uint64_t *offset, uint32_t *size,
                         std::string *error);

/* Where the archive lies in file: the whole file when it is an archive,
 * resource UPDATE 102 when it is an updater.  False, with one line's
 * reason in *error, for anything else. */
bool FindArchiveInFile(ByteSource &file, uint64_t *offset, uint64_t *length,
                       std::string *error);

/* Why MapArchiveFile mapped nothing; each verb words it its own way. */
struct ArchiveMapFailure {
  enum Kind {
    Unreadable, /* the file cannot be opened: system_error */
    OtherFile,  /* a file of some bytes that is neither archive nor program */
    NoArchive,  /* empty, or a program that carries no archive: reason */
    TooLarge,   /* an archive over the caller's limit */
    Unmapped    /* the archive cannot be mapped: reason */
  } kind = Unreadable;
  DWORD system_error = 0;
  std::string reason; /* one line (FindArchiveInFile's, or the mapping's) */
};

/* Maps the archive that host_path holds read-only into *map: the whole
 * file when it is an archive, resource UPDATE 102 when it is an updater,
 * when it is at most largest bytes.  The mapping is never empty, so that
 * the updater's reader, handed it as ArchiveImage, never takes the image
 * for a file's name.  False, with *failure, for anything else. */
bool MapArchiveFile(const std::string &host_path, uint64_t largest, MappedFile *map,
                    ArchiveMapFailure *failure);

/* The same for list, extract and check, which read what an updater can
 * carry (less than 2 GB); false with one line's reason in *error. */
bool MapCarriedArchive(const std::string &host_path, MappedFile *map, std::string *error);

#endif
