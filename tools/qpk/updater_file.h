/* A shipped updater read back: the program carries its archive as the
 * resource "UPDATE" 102, found through the program's resource tree, so
 * that list, extract and check take an updater wherever they take an
 * archive. */
#ifndef TOOLS_QPK_UPDATER_FILE_H
#define TOOLS_QPK_UPDATER_FILE_H

#include "platform/platform.h"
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

/* The archive that host_path holds, in a new GlobalAlloc block: the whole
 * file when it is an archive, resource UPDATE 102 when it is an updater.
 * False, with one line's reason in *error (and the platform's error code
 * in *system_error when a call failed, else 0), for anything else. */
bool ReadArchiveImage(const std::string &host_path, BYTE **image, DWORD *size,
                      std::string *error, DWORD *system_error);

#endif
