#include "tools/qpk/try_update.h"

#include "archive/extract.h"
#include "archive/member_pieces.h"
#include "archive/writer.h"
#include "fsutil/fsutil.h"
#include "tools/qpk/archive_state.h"
#include "tools/qpk/build_time.h"
#include "tools/qpk/file_io.h"
#include "tools/qpk/mapped_file.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/updater_file.h"

#include <cstring>
#include <vector>

TryUpdate::~TryUpdate() = default;

namespace {

/* The pieces a comparison reads and decodes in: the extractor's. */
DWORD ComparePiece() {
  return ExtractPieceSize < DECODER_LONGEST_CODE ? DECODER_LONGEST_CODE
                                                 : ExtractPieceSize;
}

/* A file read from the front in pieces, through the platform. */
class PieceReader {
 public:
  bool Open(const std::string &path) {
    DWORD error = 0;
    file_ = FileSource::Open(path, &error);
    return file_ != nullptr;
  }
  uint64_t Size() const { return file_->Size(); }
  /* The next count bytes into out; false when they cannot all be read. */
  bool Next(BYTE *out, DWORD count) {
    if (!file_->Read(at_, out, count)) return false;
    at_ += count;
    return true;
  }

 private:
  std::shared_ptr<FileSource> file_;
  uint64_t at_ = 0;
};

/* An installed file to be compared with a member of size bytes: open and
 * of that size, or not worth comparing. */
bool OpenForComparison(PieceReader *reader, const std::string *installed, uint64_t size) {
  return installed && reader->Open(*installed) && reader->Size() == size;
}

/* Compares the pieces handed to it with the installed file's next bytes,
 * and lets the mapping drop the stream's pages it has passed. */
struct ComparingSink {
  PieceReader *installed = nullptr; /* null: nothing to compare with */
  bool same = true;
  std::vector<BYTE> chunk;
  uint64_t produced = 0;
  /* The member's stream in the mapping, to release behind the decoder. */
  const MappedFile *map = nullptr;
  uint64_t stream_offset = 0, stored_size = 0, size = 0, released = 0;
};

/* How far behind the decoded output the stream's pages are released: the
 * decoder reads ahead of what it has handed over by a piece and a window,
 * and a stream's rate varies; a page released too early is only read
 * again. */
constexpr uint64_t ReleaseLag = 16u << 20;

int TakeComparedPiece(void *context, const BYTE *piece, DWORD size) {
  ComparingSink *sink = (ComparingSink *)context;
  if (sink->installed && sink->same) {
    if (sink->chunk.size() < size) sink->chunk.resize(size);
    sink->same = sink->installed->Next(sink->chunk.data(), size) &&
                 memcmp(sink->chunk.data(), piece, size) == 0;
  }
  sink->produced += size;
  if (sink->map && sink->produced > ReleaseLag) {
    /* The stream read so far, at the member's average rate. */
    uint64_t passed = (uint64_t)((double)(sink->produced - ReleaseLag) *
                                 (double)sink->stored_size / (double)sink->size);
    if (passed > sink->released + ReleaseLag) {
      sink->map->Release(sink->stream_offset + sink->released, passed - sink->released);
      sink->released = passed;
    }
  }
  return 1;
}

/* An updater's or an archive's image, mapped. */
class ArchiveUpdate : public TryUpdate {
 public:
  ~ArchiveUpdate() override {
    if (index) GlobalFree(index);
  }
  MappedFile map;

  MemberMatch Match(const ArchiveEntry *entry, DWORD data_offset,
                    const std::string *installed) override {
    PieceReader reader;
    ComparingSink sink;
    sink.installed =
        OpenForComparison(&reader, installed, entry->size) ? &reader : nullptr;
    sink.map = &map;
    sink.stream_offset = data_offset;
    sink.stored_size = entry->stored_size;
    sink.size = entry->size;
    const BYTE *data = image + data_offset;
    if (entry->flags & ARCHIVE_COMPRESSED_FLAG) {
      BYTE *buffer =
          (BYTE *)GlobalAlloc(GMEM_FIXED, MEMBER_PIECES_BUFFER(ComparePiece()));
      if (!buffer) return MemberMatch::Differs;
      int refused = 0;
      int whole = DecodeMemberPieces(data, entry->stored_size, entry->size, buffer,
                                     ComparePiece(), TakeComparedPiece, &sink, &refused);
      GlobalFree(buffer);
      map.Release(data_offset, entry->stored_size);
      if (!whole) return MemberMatch::Damaged;
    } else {
      if (entry->size > entry->stored_size) return MemberMatch::Damaged;
      for (DWORD done = 0; done < entry->size && sink.installed && sink.same;) {
        DWORD count =
            entry->size - done < ComparePiece() ? entry->size - done : ComparePiece();
        TakeComparedPiece(&sink, data + done, count);
        done += count;
      }
      map.Release(data_offset, entry->size);
    }
    return sink.installed && sink.same ? MemberMatch::Same : MemberMatch::Differs;
  }
};

/* One member of an index made for an update that is no archive yet. */
struct IndexMember {
  std::string name;
  uint64_t size = 0;
  FILETIME time = {};
  std::string host; /* its file, "" when its bytes are not known */
};

/* The index qpk build would write for members: plain members, in order.
 * A name over 14 bytes or a size of 4 GiB or more cannot be in an archive
 * and is left out, as the updater would miss it. */
ArchiveIndex *BuildIndex(const std::vector<IndexMember> &members,
                         std::vector<std::string> *hosts) {
  std::vector<const IndexMember *> kept;
  for (const IndexMember &m : members)
    if (!m.name.empty() && m.name.size() <= ARCHIVE_NAME_MAX && m.size <= 0xFFFFFFFFull)
      kept.push_back(&m);
  ArchiveIndex *index = (ArchiveIndex *)GlobalAlloc(
      GMEM_FIXED, ARCHIVE_HEADER_SIZE + ARCHIVE_ENTRY_SIZE * (kept.size() + 1));
  if (!index) return nullptr;
  memset(index, 0, ARCHIVE_HEADER_SIZE + ARCHIVE_ENTRY_SIZE * (kept.size() + 1));
  memcpy(index->header.magic, "QPK", 4);
  index->header.flags = ARCHIVE_INDEX_COMPRESSED_FLAG;
  index->header.entry_count = (DWORD)kept.size();
  for (size_t i = 0; i < kept.size(); i++) {
    ArchiveEntry &e = index->entries[i];
    std::string name = UpperCaseMemberName(kept[i]->name);
    memcpy(e.name, name.data(), name.size());
    e.flags = ARCHIVE_PLAIN_MEMBER_FLAGS;
    e.time = kept[i]->time;
    e.size = e.stored_size = (DWORD)kept[i]->size;
    hosts->push_back(kept[i]->host);
  }
  return index;
}

/* An update known by its members' files, or by their names only. */
class MemberFilesUpdate : public TryUpdate {
 public:
  ~MemberFilesUpdate() override {
    if (index) GlobalFree(index);
  }
  std::vector<std::string> hosts; /* by index entry */

  MemberMatch Match(const ArchiveEntry *entry, DWORD,
                    const std::string *installed) override {
    size_t i = (size_t)(entry - index->entries);
    PieceReader source, reader;
    if (i >= hosts.size() || hosts[i].empty() || !source.Open(ToolPath(hosts[i])) ||
        !OpenForComparison(&reader, installed, entry->size))
      return MemberMatch::Differs;
    std::vector<BYTE> a(ComparePiece()), b(ComparePiece());
    for (uint64_t done = 0; done < entry->size;) {
      DWORD count = (DWORD)std::min<uint64_t>(entry->size - done, a.size());
      if (!source.Next(a.data(), count) || !reader.Next(b.data(), count) ||
          memcmp(a.data(), b.data(), count) != 0)
        return MemberMatch::Differs;
      done += count;
    }
    return MemberMatch::Same;
  }
};

/* What a check's input carries, as build would pack it. */
std::vector<IndexMember> CarriedMembers(const CheckInput &input,
                                        const CheckResult &result,
                                        const std::optional<FILETIME> &given,
                                        const std::optional<uint32_t> &epoch) {
  std::vector<IndexMember> members;
  auto member_of = [&](const CheckMember &m, const std::string &name) {
    IndexMember out;
    out.name = name;
    out.size = m.size;
    if (m.time) {
      out.time = *m.time;
    } else {
      out.host = m.origin;
      if (!MemberTime(m.origin, given, epoch, &out.time)) out.time = {};
    }
    return out;
  };
  switch (input.view) {
    case CheckMemberView::Archive:
    case CheckMemberView::Files:
      for (const CheckMember &m : input.members) members.push_back(member_of(m, m.name));
      break;
    case CheckMemberView::Folder:
      /* Build packs the files the entries name, under their entries'
       * member names, each once, in script order. */
      for (int index : result.carried)
        for (const CheckedUpdate &u : result.updates)
          if (u.member_index == index) {
            members.push_back(member_of(input.members[index], u.member));
            break;
          }
      break;
    case CheckMemberView::None:
      for (const CheckedUpdate &u : result.updates) {
        IndexMember m;
        m.name = u.member;
        m.time.dwLowDateTime = m.time.dwHighDateTime = 0xFFFFFFFF;
        members.push_back(m);
      }
      break;
  }
  return members;
}

std::unique_ptr<TryUpdate> FromMembers(const std::string &script,
                                       const std::vector<IndexMember> &members,
                                       std::string *error) {
  std::unique_ptr<MemberFilesUpdate> update(new MemberFilesUpdate);
  update->has_script = true;
  update->script = script;
  update->index = BuildIndex(members, &update->hosts);
  if (!update->index) {
    *error = "not enough memory";
    return nullptr;
  }
  return update;
}

std::unique_ptr<TryUpdate> OpenFolder(const std::string &host_folder,
                                      std::string *error) {
  CheckInput input;
  if (!ReadFolderForCheck(host_folder, &input, error)) return nullptr;
  CheckResult result = CheckUpdate(input);
  if (!result.failure.empty()) {
    *error = "cannot read the script: " + result.failure;
    return nullptr;
  }
  std::optional<uint32_t> epoch;
  if (!ReadSourceDateEpoch(&epoch, error)) return nullptr;
  return FromMembers(input.script, CarriedMembers(input, result, std::nullopt, epoch),
                     error);
}

std::unique_ptr<TryUpdate> OpenArchiveFile(const std::string &host_path,
                                           std::string *error) {
  std::unique_ptr<ArchiveUpdate> update(new ArchiveUpdate);
  ArchiveMapFailure failure;
  if (!MapArchiveFile(host_path, 0xFFFFFFFFull, &update->map, &failure)) {
    switch (failure.kind) {
      case ArchiveMapFailure::Unreadable:
        *error = "cannot read the update: " + SystemReason(failure.system_error);
        break;
      case ArchiveMapFailure::OtherFile:
        *error = "not an updater, an archive or an update folder";
        break;
      case ArchiveMapFailure::TooLarge:
        *error = "damaged archive: larger than 4 GB";
        break;
      default:
        *error = failure.reason;
        break;
    }
    return nullptr;
  }
  update->image = update->map.Data();
  update->image_size = (DWORD)update->map.Size();
  ArchiveStateScope scope(update->image, update->image_size, nullptr);
  update->index = OpenArchive();
  if (!update->index) {
    *error = std::string("damaged archive: ") + ArchiveError;
    return nullptr;
  }
  LoadedIndex = update->index;
  DWORD size = 0;
  BYTE *script = LoadMember(ScriptMemberName, &size);
  if (script) {
    update->has_script = true;
    update->script.assign((const char *)script, size);
    GlobalFree(script);
  }
  return update;
}

}  // namespace

std::unique_ptr<TryUpdate> OpenTryUpdate(const std::string &host_path,
                                         std::string *error) {
  DWORD attributes = GetFileAttributesA(ToolPath(host_path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *error = "cannot read the update: " + SystemReason(GetLastError());
    return nullptr;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OpenFolder(host_path, error);
  return OpenArchiveFile(host_path, error);
}

std::unique_ptr<TryUpdate> TryUpdateOfCheck(const CheckInput &input,
                                            const CheckResult &result,
                                            const std::optional<FILETIME> &given,
                                            const std::optional<uint32_t> &epoch) {
  std::string error;
  return FromMembers(input.script, CarriedMembers(input, result, given, epoch), &error);
}
