#include "tools/qpk/archive_file_check.h"

#include "archive/container.h"
#include "archive/decompress.h"
#include "archive/member_pieces.h"
#include "tools/qpk/archive_state.h"
#include "tools/qpk/file_io.h"
#include "tools/qpk/qpk.h"

#include <cstring>

namespace {

/* The updater's index reader, from the file: it reads the header and the
 * index alone.  The process-wide archive state is given back as it was. */
ArchiveIndex *OpenIndex(const std::string &platform_path, std::string *error) {
  /* An image size of 0 makes the reader take the image as a file's name. */
  ArchiveStateScope state((const BYTE *)platform_path.c_str(), 0, LoadedIndex);
  ArchiveIndex *index = OpenArchive();
  if (!index) *error = std::string("damaged archive: ") + ArchiveError;
  return index;
}

/* Adds a piece to the decoded bytes kept, when they are. */
int KeepPiece(void *context, const BYTE *piece, DWORD size) {
  auto *keep = static_cast<std::vector<uint8_t> *>(context);
  if (keep) keep->insert(keep->end(), piece, piece + size);
  return 1;
}

/* Decodes one member's stored bytes as ExtractMember does, a piece at a
 * time behind the format's window, so that a member of any size needs no
 * block of its size.  keep, when given, receives the decoded bytes (the
 * script's). */
bool DecodeMember(const ArchiveEntry &entry, const std::vector<uint8_t> &stored,
                  std::vector<uint8_t> *keep) {
  if (!(entry.flags & ARCHIVE_COMPRESSED_FLAG)) {
    if (entry.size > entry.stored_size) return false;
    if (keep) keep->assign(stored.begin(), stored.begin() + entry.size);
    return true;
  }
  constexpr DWORD Piece = 1 << 20;
  std::vector<BYTE> buffer(MEMBER_PIECES_BUFFER(Piece));
  if (keep) keep->clear();
  int refused = 0;
  return DecodeMemberPieces(stored.data(), entry.stored_size, entry.size, buffer.data(),
                            Piece, KeepPiece, keep, &refused);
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
    m.name = ArchiveEntryName(e);
    m.size = e.size;
    m.stored = e.stored_size;
    m.time = e.time;
    stored.resize(e.stored_size);
    if (!file->Read(offset, stored.data(), stored.size())) {
      *error = file->Error();
      ok = false;
    } else {
      /* The updater extracts the first member of that name. */
      bool is_script = !have_script && lstrcmpiA(m.name.c_str(), ScriptMemberName) == 0;
      if (!DecodeMember(e, stored, is_script ? &decoded : nullptr)) {
        *error = "damaged archive: member " + ForTerminal(m.name) + " does not decode";
        ok = false;
      } else if (is_script) {
        script->assign(decoded.begin(), decoded.end());
        have_script = true;
      }
    }
    offset += ARCHIVE_PADDED((uint64_t)e.stored_size);
    members->push_back(m);
    if (progress) progress(offset, file->Size());
  }
  EndMemberPieces();  // the decoding worker the members made
  GlobalFree(index);
  if (ok && !have_script) {
    *error = "the archive holds no UPDATE.INI";
    ok = false;
  }
  return ok;
}
