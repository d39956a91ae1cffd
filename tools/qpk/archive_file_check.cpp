#include "tools/qpk/archive_file_check.h"

#include "archive/container.h"
#include "archive/decompress.h"
#include "tools/qpk/file_io.h"
#include "tools/qpk/qpk.h"

#include <cstring>

namespace {

const char ScriptName[] = "UPDATE.INI";

/* The updater's index reader, from the file: it reads the header and the
 * index alone.  The process-wide archive state is given back as it was. */
ArchiveIndex *OpenIndex(const std::string &platform_path, std::string *error) {
  const BYTE *saved_image = ArchiveImage;
  DWORD saved_size = ArchiveImageSize;
  ArchiveImage = (const BYTE *)platform_path.c_str();
  ArchiveImageSize = 0;
  ArchiveIndex *index = OpenArchive();
  if (!index) *error = std::string("damaged archive: ") + ArchiveError;
  ArchiveImage = saved_image;
  ArchiveImageSize = saved_size;
  return index;
}

/* Decodes one member's stored bytes as ExtractMember would, into out. */
bool DecodeMember(const ArchiveEntry &entry, const std::vector<uint8_t> &stored,
                  std::vector<uint8_t> *out) {
  if (!(entry.flags & CompressedFlag)) {
    if (entry.size > entry.stored_size) return false;
    out->assign(stored.begin(), stored.begin() + entry.size);
    return true;
  }
  out->resize(entry.size ? entry.size : 1);
  DWORD produced = 0;
  return DecompressStream(out->data(), entry.size, stored.data(), entry.stored_size,
                          &produced, 0) &&
         produced == entry.size;
}

}  // namespace

bool CheckArchiveFile(const std::string &host_path,
                      std::vector<ArchiveFileMember> *members, std::string *script,
                      std::string *error,
                      const std::function<void(uint64_t, uint64_t)> &progress) {
  std::string path = ToolPath(host_path);
  ArchiveIndex *index = OpenIndex(path, error);
  if (!index) return false;
  DWORD system_error = 0;
  std::shared_ptr<FileSource> file = FileSource::Open(path, &system_error);
  bool ok = file != nullptr, have_script = false;
  if (!ok) *error = "cannot read it: " + SystemReason(system_error);
  uint64_t offset = ARCHIVE_HEADER_SIZE;
  std::vector<uint8_t> stored, decoded;
  members->clear();
  for (DWORD i = 0; ok && i < index->header.entry_count; i++) {
    const ArchiveEntry &e = index->entries[i];
    ArchiveFileMember m;
    m.name.assign(e.name, strnlen(e.name, ARCHIVE_NAME_FIELD));
    m.size = e.size;
    m.stored = e.stored_size;
    stored.resize(e.stored_size);
    if (!file->Read(offset, stored.data(), stored.size())) {
      *error = file->Error();
      ok = false;
    } else if (!DecodeMember(e, stored, &decoded)) {
      *error = "damaged archive: member " + ForTerminal(m.name) + " does not decode";
      ok = false;
    } else if (!have_script && lstrcmpiA(m.name.c_str(), ScriptName) == 0) {
      /* The updater extracts the first member of that name. */
      script->assign(decoded.begin(), decoded.begin() + e.size);
      have_script = true;
    }
    offset += ARCHIVE_PADDED((uint64_t)e.stored_size);
    members->push_back(m);
    if (progress) progress(offset, file->Size());
  }
  GlobalFree(index);
  if (ok && !have_script) {
    *error = "the archive holds no UPDATE.INI";
    ok = false;
  }
  return ok;
}
