/*
 * Finds and maps the update archive that a file holds. KindOfFile sorts a file by its first bytes.
 * FindArchiveInFile then takes the whole file for an archive, or asks FindEmbeddedArchive for
 * resource UPDATE 102 when the file is a program. MapArchiveFile opens the file, locates the
 * archive, checks its length against the caller's limit, maps just that range, and sorts each
 * failure into an ArchiveMapFailure kind. MapCarriedArchive words those failures for list, extract
 * and check, with a limit of 0x7FFFFFFF bytes.
 */
#include "tools/qpk/updater_file.h"

#include "tools/pe/pe_image.h"
#include "tools/qpk/file_io.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/tool_paths.h"

#include <cstring>

const ResourceKey UpdateResourceType = ResourceKey::Name(u"UPDATE");
const ResourceKey UpdateResourceName = ResourceKey::Id(102);

InputKind KindOfFile(ByteSource &source) {
  uint8_t magic[4] = {};
  // At most four bytes are read, so a file of 2 bytes "MZ" gives n = 2 and still counts as a
  // program; an empty file gives n = 0 and ends as Other.
  size_t n = source.Size() < 4 ? (size_t)source.Size() : 4;
  if (!source.Read(0, magic, n)) return InputKind::Other;
  if (n >= 2 && magic[0] == 'M' && magic[1] == 'Z') return InputKind::Program;
  /* A file cut inside the magic still counts as a (damaged) archive, so
   * that the reader can say how it is damaged. */
  if (n > 0 && memcmp(magic, "QPK", n) == 0) return InputKind::Archive;
  return InputKind::Other;
}

bool FindEmbeddedArchive(ByteSource &program, uint64_t *offset, uint32_t *size,
                         std::string *error) {
  PeImage image;
  ResourceTable table;
  /* The tree reader keeps a reference to its source for the rows' data;
   * nothing of it outlives this call, so a non-owning pointer does. */
  std::shared_ptr<ByteSource> source(&program, [](ByteSource *) {});
  std::string why;
  if (!ReadPeImage(program, &image, &why) ||
      !ReadResourceTable(source, image, &table, &why)) {
    *error = "a damaged program: " + why;
    return false;
  }
  const Resource *update = table.Find(UpdateResourceType, UpdateResourceName);
  if (!update) {
    *error = "a program without an update archive (no resource UPDATE 102)";
    return false;
  }
  // The outputs are written only after every check passes, so a caller's offset and size stay as
  // they were on any failure.
  if (update->data.Size() == 0) {
    *error = "an updater that carries no update (the bare stub)";
    return false;
  }
  *offset = update->data.offset;
  *size = update->data.Size();
  return true;
}

bool FindArchiveInFile(ByteSource &file, uint64_t *offset, uint64_t *length,
                       std::string *error) {
  *offset = 0;
  *length = file.Size();
  switch (KindOfFile(file)) {
    case InputKind::Archive:
      return true;
    case InputKind::Program: {
      uint32_t resource_size = 0;
      if (!FindEmbeddedArchive(file, offset, &resource_size, error)) return false;
      *length = resource_size;
      return true;
    }
    // An empty file lands here with length 0 and gets "damaged archive: empty file"; any other
    // unknown file gets the generic reason.
    case InputKind::Other:
      break;
  }
  *error = *length == 0 ? "damaged archive: empty file" : "not an archive or an updater";
  return false;
}

bool MapArchiveFile(const std::string &host_path, uint64_t largest, MappedFile *map,
                    ArchiveMapFailure *failure) {
  *failure = ArchiveMapFailure();
  std::shared_ptr<FileSource> file =
      FileSource::Open(ToolPath(host_path), &failure->system_error);
  if (!file) {
    failure->kind = ArchiveMapFailure::Unreadable;
    return false;
  }
  uint64_t offset = 0, length = 0;
  if (!FindArchiveInFile(*file, &offset, &length, &failure->reason)) {
    // Only an unknown file with bytes is OtherFile; an empty file and a program whose resource is
    // missing, empty or unreadable are NoArchive.
    failure->kind = KindOfFile(*file) == InputKind::Other && file->Size() > 0
                        ? ArchiveMapFailure::OtherFile
                        : ArchiveMapFailure::NoArchive;
    return false;
  }
  // The limit is checked after locating, so for an updater it applies to the embedded resource,
  // not to the whole program.
  if (length > largest) {
    failure->kind = ArchiveMapFailure::TooLarge;
    return false;
  }
  if (!map->Map(host_path, offset, length, &failure->reason)) {
    failure->kind = ArchiveMapFailure::Unmapped;
    return false;
  }
  return true;
}

bool MapCarriedArchive(const std::string &host_path, MappedFile *map,
                       std::string *error) {
  ArchiveMapFailure failure;
  if (MapArchiveFile(host_path, 0x7FFFFFFF, map, &failure)) return true;
  switch (failure.kind) {
    case ArchiveMapFailure::Unreadable:
      *error = "cannot read the archive: " + SystemReason(failure.system_error);
      break;
    case ArchiveMapFailure::TooLarge:
      *error = "an archive larger than 2 GB, more than an updater can carry";
      break;
    // OtherFile, NoArchive and Unmapped all pass on the one-line reason that FindArchiveInFile or
    // the mapping left.
    default:
      *error = failure.reason;
      break;
  }
  return false;
}
