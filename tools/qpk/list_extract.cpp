/* qpk list and qpk extract, over the updater's own reader: the archive (a
 * file, or an updater's resource UPDATE 102) is loaded into memory whole
 * and opened as the updater opens its resource, and every member is
 * written through ExtractMember. */
#include "archive/container.h"
#include "archive/extract.h"
#include "fsutil/fsutil.h"
#include "fsutil/replace_file.h"
#include "tools/qpk/build_time.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/updater_file.h"

#include <CLI/CLI.hpp>

#include <cinttypes>
#include <cstring>
#include <memory>
#include <cstdio>

namespace {

BYTE *Image;

/* FILETIME as YYYY-MM-DDTHH:MM:SS.fffffffZ (proleptic Gregorian, UTC). */
std::string IsoTime(uint64_t ticks) {
  uint64_t seconds = ticks / 10000000u;
  unsigned fraction = (unsigned)(ticks % 10000000u);
  uint64_t days = seconds / 86400u;
  unsigned rest = (unsigned)(seconds % 86400u);
  /* Days since 1601-01-01 to a civil date, in 400-year eras from 1601. */
  int64_t z = (int64_t)days;
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t year = 1601 + era * 400 + yoe;
  static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int month = 0;
  while (month < 12) {
    int length = month_days[month] + (month == 1 && leap ? 1 : 0);
    if (doy < length) break;
    doy -= length;
    month++;
  }
  char text[64];
  snprintf(text, sizeof text, "%04" PRId64 "-%02d-%02dT%02u:%02u:%02u.%07uZ", year,
           month + 1, (int)doy + 1, rest / 3600, rest / 60 % 60, rest % 60, fraction);
  return text;
}

/* A member name must stay inside the target folder. */
bool SafeFileName(const std::string &name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); i++) {
    unsigned char c = (unsigned char)name[i];
    if (IsDBCSLeadByte(c) && i + 1 < name.size()) {
      i++;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':' || c < 0x20) return false;
  }
  return true;
}

}  // namespace

bool LoadArchiveFile(const std::string &host_path) {
  SetCurrentArchive(host_path);
  DWORD size = 0, system_error = 0;
  std::string why;
  if (!ReadArchiveImage(host_path, &Image, &size, &why, &system_error)) {
    QpkError(host_path, system_error ? why + ": " + SystemReason(system_error) : why);
    return false;
  }
  ArchiveImage = Image;
  ArchiveImageSize = size;
  LoadedIndex = OpenArchive();
  if (!LoadedIndex) {
    QpkError(host_path, std::string("damaged archive: ") + ArchiveError);
    UnloadArchive();
    return false;
  }
  return true;
}

void UnloadArchive() {
  if (LoadedIndex) GlobalFree(LoadedIndex);
  if (Image) GlobalFree(Image);
  LoadedIndex = 0;
  Image = 0;
  ArchiveImage = 0;
  ArchiveImageSize = 0;
}

namespace {

int QpkList(const std::string &archive) {
  if (!LoadArchiveFile(archive)) return QpkFailed;
  for (DWORD i = 0; i < LoadedIndex->header.entry_count; i++) {
    const ArchiveEntry &e = LoadedIndex->entries[i];
    uint64_t ticks = FileTimeTicks(e.time);
    printf("%s\t%u\t%u\t%s\t%" PRIu64 "\t%s\n", ForTerminal(ArchiveEntryName(e)).c_str(),
           (unsigned)e.size, (unsigned)e.stored_size,
           (e.flags & CompressedFlag) ? "compressed" : "plain", ticks,
           IsoTime(ticks).c_str());
  }
  UnloadArchive();
  return QpkOk;
}

struct ExtractOptions {
  std::string archive;
  std::string folder;
  std::vector<std::string> members;
};

int QpkExtract(const ExtractOptions &options) {
  const std::string &archive = options.archive;
  if (!LoadArchiveFile(archive)) return QpkFailed;
  std::string folder = ToolPath(options.folder);
  DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    CreateDirectoryA(folder.c_str(), 0);
    attributes = GetFileAttributesA(folder.c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    QpkSystemError(options.folder, "cannot make the folder");
    UnloadArchive();
    return QpkFailed;
  }

  std::vector<std::string> names;
  if (!options.members.empty()) {
    for (const std::string &asked : options.members) {
      /* The file is named as the member is stored, whatever the spelling
       * asked for. */
      std::string wanted = FromTerminal(asked);
      std::string stored;
      for (DWORD k = 0; k < LoadedIndex->header.entry_count && stored.empty(); k++)
        if (lstrcmpiA(ArchiveEntryName(LoadedIndex->entries[k]).c_str(),
                      wanted.c_str()) == 0)
          stored = ArchiveEntryName(LoadedIndex->entries[k]);
      if (stored.empty()) {
        QpkError(archive, asked + ": no such member");
        UnloadArchive();
        return QpkFailed;
      }
      names.push_back(stored);
    }
  } else {
    for (DWORD k = 0; k < LoadedIndex->header.entry_count; k++)
      names.push_back(ArchiveEntryName(LoadedIndex->entries[k]));
  }

  int status = QpkOk;
  BeginReplacementBatch();  // one sweep of the folder, not one per member
  for (size_t i = 0; i < names.size(); i++) {
    const std::string &name = names[i];
    if (!SafeFileName(name)) {
      QpkError(archive, ForTerminal(name) + ": member name is not a plain file name");
      status = QpkFailed;
      continue;
    }
    char destination[1024];
    if (folder.size() + 1 + name.size() > PATH_BUFFER_SIZE - 1) {
      QpkError(archive, ForTerminal(name) + ": path too long");
      status = QpkFailed;
      continue;
    }
    lstrcpyA(destination, folder.c_str());
    AppendPath(destination, name.c_str());
    // The next member's start is decoded while this one is written.
    ExpectMember(i + 1 < names.size() ? names[i + 1].c_str() : nullptr);
    if (!ExtractMember(destination, name.c_str(), 0)) {
      if (*ExtractError) QpkError(archive, ForTerminal(name) + ": " + ExtractError);
      status = QpkFailed;
    }
  }
  EndMemberExtraction();
  EndReplacementBatch();
  UnloadArchive();
  return status;
}

}  // namespace

void AddListCommand(CLI::App &qpk) {
  auto archive = std::make_shared<std::string>();
  CLI::App *list = qpk.add_subcommand("list", "list the members of an archive");
  list->footer(
      "One line per member, tab-separated: name, size, stored size, compressed or\n"
      "plain, time stamp as FILETIME and as UTC time.");
  list->add_option("ARCHIVE", *archive, "the archive to list")->type_name("")->required();
  list->callback([archive] { SetVerbStatus(QpkList(*archive)); });
}

void AddExtractCommand(CLI::App &qpk) {
  auto options = std::make_shared<ExtractOptions>();
  CLI::App *extract =
      qpk.add_subcommand("extract", "write members of an archive into a folder");
  extract->footer(
      "Write every member, or the members named, into DIR (made when missing), each\n"
      "with its stored time stamp.");
  extract->add_option("ARCHIVE", options->archive, "the archive to read")
      ->type_name("")
      ->required();
  extract->add_option("DIR", options->folder, "the folder to write into")
      ->type_name("")
      ->required();
  extract->add_option("MEMBER", options->members, "members to extract (any case)")
      ->type_name("");
  extract->callback([options] { SetVerbStatus(QpkExtract(*options)); });
}

std::string ArchiveEntryName(const ArchiveEntry &entry) {
  size_t n = 0;
  while (n < ARCHIVE_NAME_FIELD && entry.name[n]) n++;
  return std::string(entry.name, n);
}
