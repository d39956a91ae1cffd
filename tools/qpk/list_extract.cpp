/* qpk list and qpk extract, over the updater's own reader: the archive (a
 * file, or an updater's resource UPDATE 102) is mapped read-only and opened
 * as the updater opens its resource, and every member is written through
 * ExtractMember.  The mapping's pages are the file's: list touches the
 * header and the index only, and extract gives each member's pages back
 * once the member is written, so memory follows the largest member's
 * stored bytes, not the archive. */
#include "archive/container.h"
#include "archive/extract.h"
#include "archive/extract_decision.h"
#include "fsutil/fsutil.h"
#include "fsutil/replace_file.h"
#include "tools/qpk/file_time.h"
#include "tools/qpk/json_output.h"
#include "tools/qpk/mapped_file.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/updater_file.h"

#include <CLI/CLI.hpp>

#include <cinttypes>
#include <cstring>
#include <memory>
#include <cstdio>

namespace {

/* The loaded archive's mapping; ArchiveImage points into it. */
std::unique_ptr<MappedFile> Mapping;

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
  Mapping.reset(new MappedFile);
  std::string why;
  if (!MapCarriedArchive(host_path, Mapping.get(), &why)) {
    QpkError(host_path, why);
    Mapping.reset();
    return false;
  }
  ArchiveImage = Mapping->Data();
  ArchiveImageSize = (DWORD)Mapping->Size();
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
  LoadedIndex = 0;
  ArchiveImage = 0;
  ArchiveImageSize = 0;
  Mapping.reset();
}

namespace {

/* The listing's columns: the header line names them, and --json uses the
 * same names for each member's fields. */
enum ListColumn { ColName, ColSize, ColStored, ColKind, ColTime, ColTimeUtc, ColCount };
const char *const ListColumns[ColCount] = {"name", "size", "stored",
                                           "kind", "time", "time_utc"};

const char *MemberKind(const ArchiveEntry &e) {
  return (e.flags & ARCHIVE_COMPRESSED_FLAG) ? "compressed" : "plain";
}

struct ListOptions {
  std::string archive;
  bool json = false;
};

int QpkList(const ListOptions &options) {
  if (!LoadArchiveFile(options.archive)) return QpkFailed;
  nlohmann::ordered_json members = nlohmann::ordered_json::array();
  if (!options.json)
    for (int c = 0; c < ColCount; c++)
      printf("%s%c", ListColumns[c], c + 1 < ColCount ? '\t' : '\n');
  for (DWORD i = 0; i < LoadedIndex->header.entry_count; i++) {
    const ArchiveEntry &e = LoadedIndex->entries[i];
    uint64_t ticks = FileTimeTicks(e.time);
    if (options.json)
      members.push_back({{ListColumns[ColName], JsonText(ArchiveEntryName(e))},
                         {ListColumns[ColSize], e.size},
                         {ListColumns[ColStored], e.stored_size},
                         {ListColumns[ColKind], MemberKind(e)},
                         {ListColumns[ColTime], ticks},
                         {ListColumns[ColTimeUtc], IsoTime(ticks)}});
    else
      printf("%s\t%u\t%u\t%s\t%" PRIu64 "\t%s\n",
             ForTerminal(ArchiveEntryName(e)).c_str(), (unsigned)e.size,
             (unsigned)e.stored_size, MemberKind(e), ticks, IsoTime(ticks).c_str());
  }
  UnloadArchive();
  if (options.json)
    PrintJson({{"archive", JsonHostText(options.archive)}, {"members", members}});
  return QpkOk;
}

/* Gives back the mapped pages of the member just written: it is read
 * once, and the pages would otherwise stay with the process until the
 * archive is unloaded. */
void ReleaseMemberPages(const std::string &name) {
  DWORD offset = 0;
  const ArchiveEntry *entry = FindMember(name.c_str(), &offset);
  if (entry) Mapping->Release(offset, entry->stored_size);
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
    ReleaseMemberPages(name);
  }
  EndMemberExtraction();
  UnloadArchive();
  return status;
}

}  // namespace

void AddListCommand(CLI::App &qpk) {
  auto options = std::make_shared<ListOptions>();
  CLI::App *list =
      qpk.add_subcommand("list", "list the members of an archive or updater");
  list->footer(
      "A header line, then one line per member, tab-separated, in archive order:\n"
      "  name      the member name\n"
      "  size      its size in bytes\n"
      "  stored    the bytes it takes in the archive\n"
      "  kind      compressed or plain\n"
      "  time      its time stamp as FILETIME (100 ns ticks since 1601, UTC)\n"
      "  time_utc  the same as YYYY-MM-DDTHH:MM:SS.fffffffZ\n"
      "Scripts skip the header with tail -n +2, or read --json.");
  list->add_option("ARCHIVE", options->archive, "the archive or updater to list")
      ->type_name("")
      ->required();
  list->add_flag("--json", options->json,
                 "print one JSON document instead (the same fields per member)");
  list->callback([options] { SetVerbStatus(QpkList(*options)); });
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
