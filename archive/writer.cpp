/* The archive writer.  One routine writes every archive, to a file or to
 * memory: members in order, each streamed from its source through the
 * block encoder into the sink, then the index, then the header's fields at
 * offset 0.
 *
 * A compressed member's stream is written as it is produced, so whether it
 * beats the plain bytes is known only at its end.  The writer keeps the
 * stream's bytes in the sink strictly fewer than the member's size: the
 * moment the stream would reach the size it gives up, seeks back to the
 * member's start and copies the member plain from its source, read again
 * from the start.  The plain bytes then cover every stream byte written,
 * so nothing of the abandoned stream is left behind them. */
#include "archive/writer.h"

#include "archive/container.h"
#include "archive/encode.h"
#include "fsutil/replace_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

/* The offsets and sizes of the format are 32-bit. */
constexpr uint64_t ArchiveLimit = 0xFFFFFF00u;
constexpr uint64_t MemberLimit = 0xFFFFFFF0u;
/* Most threads the writer runs; each adds about 5 MB at the best level
 * (its parse tables and two blocks in flight), which keeps the whole
 * writer well under 256 MB. */
constexpr unsigned MaxThreads = 32;
constexpr size_t CopyChunk = EncodeBlockSize;
constexpr char TooLarge[] = "archive would reach 4 GiB";

/* A member's bytes, read in order; Restart goes back to the first. */
class MemberSource {
 public:
  virtual ~MemberSource() = default;
  /* Exactly count bytes, or false. */
  virtual bool Read(uint8_t *into, size_t count) = 0;
  virtual bool Restart() = 0;
};

/* Where the archive goes: written in order, with seeks back. */
class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  virtual bool Write(const uint8_t *bytes, size_t count) = 0;
  virtual bool Seek(uint64_t offset) = 0;
};

/* What the writer needs of each member before it starts. */
struct MemberPlan {
  std::string name;
  uint64_t size = 0;
  FILETIME time = {};
};

/* Opens member k's source, or says why not in the result.  It may update
 * plans[k] (a file's size and time as they are when it is opened again). */
using SourceOpener =
    std::function<std::unique_ptr<MemberSource>(size_t k, ArchiveWriteResult *result)>;

void PutLe32(uint8_t *at, uint32_t v) {
  at[0] = (uint8_t)v;
  at[1] = (uint8_t)(v >> 8);
  at[2] = (uint8_t)(v >> 16);
  at[3] = (uint8_t)(v >> 24);
}

bool Fail(ArchiveWriteResult *result, int member, const std::string &why,
          DWORD system_error = 0) {
  result->failed_member = member;
  result->error = why;
  result->system_error = system_error;
  return false;
}

/* The same after a failed platform call, with its error code. */
bool FailCall(ArchiveWriteResult *result, int member, const std::string &why) {
  return Fail(result, member, why, GetLastError());
}

bool CheckNames(const std::vector<MemberPlan> &plans, ArchiveWriteResult *result) {
  for (size_t i = 0; i < plans.size(); i++) {
    std::string problem = MemberNameProblem(plans[i].name);
    if (!problem.empty()) return Fail(result, int(i), problem);
    for (size_t j = 0; j < i; j++)
      if (plans[j].name == plans[i].name)
        return Fail(result, int(i), "duplicate member name " + plans[i].name);
  }
  return true;
}

class Writer {
 public:
  Writer(ArchiveSink &sink, const ArchiveWriteOptions &options,
         ArchiveWriteResult *result)
      : sink_(sink),
        options_(options),
        result_(result),
        encoder_(options.level, ArchiveWriterThreads(options.threads)),
        chunk_(CopyChunk) {}

  bool Write(const std::vector<MemberPlan> &plans, const SourceOpener &open) {
    for (const MemberPlan &p : plans) total_ += p.size;
    std::vector<uint8_t> index(plans.size() * ARCHIVE_ENTRY_SIZE);
    uint8_t header[ARCHIVE_HEADER_SIZE] = {};
    if (!Put(header, sizeof header)) return false;
    for (size_t i = 0; i < plans.size(); i++) {
      const MemberPlan &plan = plans[i];
      std::unique_ptr<MemberSource> source = open(i, result_);
      if (!source) return false;
      /* Checked on the plain size: a member may end up stored plain. */
      if (plan.size > MemberLimit || offset_ + plan.size > ArchiveLimit)
        return Fail(result_, int(i), TooLarge);
      member_ = i;
      member_reported_ = 0;
      uint64_t stored = 0;
      bool compressed = false;
      if (!WriteMember(*source, plan.size, &stored, &compressed)) return false;
      uint8_t zeros[16] = {};
      if (!Put(zeros, size_t(ARCHIVE_PADDED(stored) - stored))) return false;

      ArchiveEntry entry;
      memset(&entry, 0, sizeof entry);
      memcpy(entry.name, plan.name.data(), plan.name.size());
      entry.flags = compressed ? ARCHIVE_COMPRESSED_FLAG : ARCHIVE_PLAIN_MEMBER_FLAGS;
      entry.time = plan.time;
      entry.size = (DWORD)plan.size;
      entry.stored_size = (DWORD)stored;
      memcpy(&index[i * ARCHIVE_ENTRY_SIZE], &entry, sizeof entry);
      result_->input_bytes += plan.size;
      result_->stored_bytes += stored;
      done_base_ += plan.size;
    }

    /* The index is always one stream, even for an empty archive, where it
     * holds only the end-of-stream code. */
    uint64_t index_offset = offset_;
    std::vector<uint8_t> stream(EncodeBound(index.size()));
    size_t n = EncodeStream(index.data(), index.size(), stream.data(), stream.size(),
                            options_.level > 0 ? options_.level : EncodeLevelFast);
    if (index_offset + n > ArchiveLimit) return Fail(result_, -1, TooLarge);
    if (!Put(stream.data(), n)) return false;
    result_->archive_bytes = offset_;

    memcpy(header, "QPK", 4);
    PutLe32(header + 4, ARCHIVE_INDEX_COMPRESSED_FLAG);
    PutLe32(header + 8, (uint32_t)index_offset);
    PutLe32(header + 12, (uint32_t)plans.size());
    if (!sink_.Seek(0)) return FailCall(result_, -1, "cannot write the archive");
    return Put(header, sizeof header);
  }

 private:
  bool Put(const uint8_t *bytes, size_t count) {
    if (count && !sink_.Write(bytes, count))
      return FailCall(result_, -1, "cannot write the archive");
    offset_ += count;
    return true;
  }
  bool FailRead() {
    if (GetLastError() == ERROR_HANDLE_EOF)
      return Fail(result_, int(member_), "the file became shorter while it was read");
    return FailCall(result_, int(member_), "cannot read the file");
  }
  /* Never backwards, also when a member starts again plain. */
  void Report(uint64_t member_done) {
    if (member_done <= member_reported_ || !options_.progress) return;
    member_reported_ = member_done;
    options_.progress({member_, done_base_ + member_done, total_});
  }

  bool WriteMember(MemberSource &source, uint64_t size, uint64_t *stored,
                   bool *compressed) {
    uint64_t start = offset_;
    if (options_.level > EncodeLevelStore && size > 0) {
      switch (WriteStream(source, size, stored)) {
        case Stream::Written:
          *compressed = true;
          return true;
        case Stream::Failed:
          return false;
        case Stream::NotSmaller:
          break;
      }
      /* The same bytes again, plain, from the start. */
      offset_ = start;
      if (!sink_.Seek(start)) return FailCall(result_, -1, "cannot write the archive");
      if (!source.Restart())
        return FailCall(result_, int(member_), "cannot read the file");
    }
    for (uint64_t done = 0; done < size;) {
      size_t count = (size_t)std::min<uint64_t>(CopyChunk, size - done);
      if (!source.Read(chunk_.data(), count)) return FailRead();
      if (!Put(chunk_.data(), count)) return false;
      done += count;
      Report(done);
    }
    *stored = size;
    return true;
  }

  enum class Stream { Written, NotSmaller, Failed };

  /* The member as one stream, given up (NotSmaller, nothing reported) as
   * soon as it would reach size bytes. */
  Stream WriteStream(MemberSource &source, uint64_t size, uint64_t *stored) {
    encoder_.Begin();
    uint64_t read = 0, coded = 0, written = 0;
    for (;;) {
      while (encoder_.HasRoom() && read < size) {
        size_t count = (size_t)std::min<uint64_t>(EncodeBlockSize, size - read);
        if (!source.Read(encoder_.BlockBuffer(), count)) {
          FailRead();
          encoder_.Cancel();
          return Stream::Failed;
        }
        encoder_.Submit(count);
        read += count;
      }
      /* Every block is handed over before the stream's end. */
      bool last = encoder_.Pending() == 0;
      piece_.clear();
      if (last)
        encoder_.End(&piece_);
      else
        coded += encoder_.EmitOldest(&piece_);
      if (written + piece_.size() >= size) {
        encoder_.Cancel();
        return Stream::NotSmaller;
      }
      if (!Put(piece_.data(), piece_.size())) {
        encoder_.Cancel();
        return Stream::Failed;
      }
      written += piece_.size();
      if (last) break;
      Report(coded);
    }
    *stored = written;
    return Stream::Written;
  }

  ArchiveSink &sink_;
  const ArchiveWriteOptions &options_;
  ArchiveWriteResult *result_;
  StreamEncoder encoder_;
  std::vector<uint8_t> chunk_, piece_;
  uint64_t offset_ = 0;
  uint64_t total_ = 0, done_base_ = 0;
  size_t member_ = 0;
  uint64_t member_reported_ = 0;
};

// ---- files ---------------------------------------------------------------

class FileSource : public MemberSource {
 public:
  explicit FileSource(HANDLE file) : file_(file) {}
  ~FileSource() override { CloseHandle(file_); }
  /* A short read is the end of a file that shrank after it was opened. */
  bool Read(uint8_t *into, size_t count) override {
    DWORD got = 0;
    if (!ReadFile(file_, into, (DWORD)count, &got, 0)) return false;
    if (got != count) SetLastError(ERROR_HANDLE_EOF);
    return got == count;
  }
  bool Restart() override {
    return SetFilePointer(file_, 0, 0, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
  }

 private:
  HANDLE file_;
};

/* Opens member k's file and takes its size and, unless given, its time. */
std::unique_ptr<FileSource> OpenMemberFile(const ArchiveMemberFile &member, int k,
                                           MemberPlan *plan, ArchiveWriteResult *result) {
  HANDLE file = CreateFileA(member.path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) {
    FailCall(result, k, "cannot open the file");
    return nullptr;
  }
  std::unique_ptr<FileSource> source(new FileSource(file));
  DWORD high = 0;
  /* A low part of all ones is also a valid size: only the error code,
   * cleared first, tells a failure. */
  SetLastError(ERROR_SUCCESS);
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    FailCall(result, k, "cannot read the file's size");
    return nullptr;
  }
  plan->size = (uint64_t)high << 32 | low;
  if (member.time) {
    plan->time = *member.time;
  } else if (!GetFileTime(file, 0, 0, &plan->time)) {
    FailCall(result, k, "cannot read the file's time");
    return nullptr;
  }
  return source;
}

/* The archive file through fsutil's replacement (replace_file.h): written
 * to a temporary beside the output and moved over it when complete. */
class FileSink : public ArchiveSink {
 public:
  explicit FileSink(ReplacementFile *file) : file_(file) {}
  bool Write(const uint8_t *bytes, size_t count) override {
    return WriteReplacement(file_, bytes, (DWORD)count);
  }
  bool Seek(uint64_t offset) override {
    LONG high = (LONG)(offset >> 32);
    SetLastError(ERROR_SUCCESS);
    DWORD low = SetFilePointer(file_->file, (LONG)(DWORD)offset, &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
  }

 private:
  ReplacementFile *file_;
};

// ---- memory ----------------------------------------------------------------

class MemorySource : public MemberSource {
 public:
  explicit MemorySource(const std::vector<uint8_t> &data) : data_(data) {}
  bool Read(uint8_t *into, size_t count) override {
    if (count > data_.size() - at_) return false;
    memcpy(into, data_.data() + at_, count);
    at_ += count;
    return true;
  }
  bool Restart() override {
    at_ = 0;
    return true;
  }

 private:
  const std::vector<uint8_t> &data_;
  size_t at_ = 0;
};

class MemorySink : public ArchiveSink {
 public:
  explicit MemorySink(std::vector<uint8_t> *out) : out_(*out) { out_.clear(); }
  bool Write(const uint8_t *bytes, size_t count) override {
    if (out_.size() < at_ + count) out_.resize(at_ + count);
    memcpy(out_.data() + at_, bytes, count);
    at_ += count;
    return true;
  }
  bool Seek(uint64_t offset) override {
    at_ = (size_t)offset;
    return true;
  }

 private:
  std::vector<uint8_t> &out_;
  size_t at_ = 0;
};

}  // namespace

bool WriteArchiveFile(const std::string &output,
                      const std::vector<ArchiveMemberFile> &members,
                      const ArchiveWriteOptions &options, ArchiveWriteResult *result) {
  *result = ArchiveWriteResult();
  /* Every name and every file first, so that a missing file costs no
   * packing time. */
  std::vector<MemberPlan> plans(members.size());
  for (size_t i = 0; i < members.size(); i++) plans[i].name = members[i].name;
  if (!CheckNames(plans, result)) return false;
  for (size_t i = 0; i < members.size(); i++)
    if (!OpenMemberFile(members[i], int(i), &plans[i], result)) return false;

  ReplacementFile file;
  if (!BeginReplacement(&file, output.c_str()))
    return FailCall(result, -1, "cannot create the archive");
  FileSink sink(&file);
  bool ok = Writer(sink, options, result)
                .Write(plans, [&](size_t k, ArchiveWriteResult *result) {
                  /* Opened again: size and time as they are now. */
                  return std::unique_ptr<MemberSource>(
                      OpenMemberFile(members[k], int(k), &plans[k], result));
                });
  if (!ok) {
    AbandonReplacement(&file);
    return false;
  }
  if (!CommitReplacement(&file, 0))
    return FailCall(result, -1, "cannot replace the archive");
  return true;
}

bool BuildArchive(const std::vector<ArchiveMemberInput> &members, int level,
                  std::vector<uint8_t> *archive, std::string *error,
                  ArchiveBuildStats *stats) {
  std::vector<MemberPlan> plans(members.size());
  for (size_t i = 0; i < members.size(); i++)
    plans[i] = {members[i].name, members[i].data.size(), members[i].time};
  ArchiveWriteOptions options;
  options.level = level;
  options.threads = 1;
  ArchiveWriteResult result;
  MemorySink sink(archive);
  bool ok =
      CheckNames(plans, &result) &&
      Writer(sink, options, &result).Write(plans, [&](size_t k, ArchiveWriteResult *) {
        return std::unique_ptr<MemberSource>(new MemorySource(members[k].data));
      });
  if (!ok) {
    *error =
        (result.failed_member >= 0 ? members[result.failed_member].name + ": " : "") +
        result.error;
    return false;
  }
  if (stats) {
    stats->input_bytes = result.input_bytes;
    stats->stored_bytes = result.stored_bytes;
  }
  return true;
}

unsigned ArchiveWriterThreads(unsigned requested) {
  if (requested == 0) requested = std::thread::hardware_concurrency();
  if (requested == 0) requested = 1;
  return std::min(requested, MaxThreads);
}

std::string MemberNameProblem(const std::string &name) {
  if (name.empty()) return "empty member name";
  if (name.size() > ARCHIVE_NAME_MAX) return "member name longer than 14 bytes";
  if (name.find('\0') != std::string::npos) return "member name holds a NUL";
  return "";
}

std::string UpperCaseMemberName(const std::string &file_name) {
  std::string out = file_name;
  for (size_t i = 0; i < out.size(); i++) {
    unsigned char c = (unsigned char)out[i];
    if (IsDBCSLeadByte(c) && i + 1 < out.size()) {
      i++;
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = (char)(c - 'a' + 'A');
  }
  return out;
}
