/* Extraction's decisions, in the order extraction meets them. */
#include "archive/extract_decision.h"

#include "app/error_box.h"

const char MsgNoMember[] = "Can't Find File in Resource !!";
const char MsgNoSpace[] =
    "ディスク容量が足りません。%s ドライブに %i バイトの空き容量が必要です";

/* The entry's name as a string: the field need not hold a NUL, and the
 * comparison must not read past it. */
static void EntryName(const ArchiveEntry *entry, char *name) {
  int i;
  for (i = 0; i < ARCHIVE_NAME_FIELD; i++) name[i] = entry->name[i];
  name[ARCHIVE_NAME_FIELD] = 0;
}

const ArchiveEntry *FindMember(const char *member, DWORD *data_offset) {
  char name[ARCHIVE_NAME_FIELD + 1];
  // Member data starts just after the header, and each entry passed over adds its padded stored
  // size, so a match returns where its own stored bytes begin.
  DWORD offset = ARCHIVE_HEADER_SIZE;
  DWORD i;
  // With no index loaded, every name is reported as missing.
  if (!LoadedIndex) return 0;
  for (i = 0; i < LoadedIndex->header.entry_count; i++) {
    const ArchiveEntry *entry = &LoadedIndex->entries[i];
    EntryName(entry, name);
    if (lstrcmpiA(name, member) == 0) {
      *data_offset = offset;
      return entry;
    }
    // Only entries that do not match advance the offset, so it never includes the matched entry's
    // own size.
    offset += ARCHIVE_PADDED(entry->stored_size);
  }
  return 0;
}

static int Refuse(ExtractDecision *decision, ExtractVerdict verdict) {
  decision->verdict = verdict;
  return 0;
}

int DecideMember(const char *destination, const char *member, const FileView *files,
                 ExtractDecision *decision) {
  const ArchiveEntry *entry;
  // Every field except destination_time is reset first, so a caller reading the decision after any
  // early refusal finds defined values.
  decision->verdict = ExtractWrite;
  decision->data_offset = 0;
  decision->drive[0] = 0;
  decision->shortfall = 0;
  decision->read_only_cleared = 0;
  decision->entry = entry = FindMember(member, &decision->data_offset);
  if (!entry) return Refuse(decision, ExtractNoMember);
  // A nonzero result is the count of bytes the drive lacks, with the drive's name written into
  // decision->drive for the message.
  decision->shortfall = SpaceShortfall(files, destination, entry->size, decision->drive);
  if (decision->shortfall) return Refuse(decision, ExtractNoSpace);
  /* A plain member is written as it stands; more bytes than it stores
   * would come from the next member or the index. */
  if (!(entry->flags & ARCHIVE_COMPRESSED_FLAG) && entry->size > entry->stored_size)
    return Refuse(decision, ExtractPlainOverrun);
  return 1;
}

static ULONGLONG TicksOf(const FILETIME *time) {
  // The two halves joined into one 64-bit count, so that a plain comparison orders the times.
  return ((ULONGLONG)time->dwHighDateTime << 32) | time->dwLowDateTime;
}

int DecideDestination(const char *destination, int keep_newer_file, const FileView *files,
                      ExtractDecision *decision) {
  DWORD attributes = files->attributes(files->context, destination);
  // No destination yet: there is nothing to refuse, clear or keep, so the member is written.
  if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Refuse(decision, ExtractIntoFolder);
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    files->clear_read_only(files->context, destination, attributes);
    decision->read_only_cleared = 1;
  }
  // The comparison is strict, so a destination with exactly the member's time is still
  // overwritten.
  if (keep_newer_file &&
      files->last_write_time(files->context, destination, &decision->destination_time) &&
      TicksOf(&decision->destination_time) > TicksOf(&decision->entry->time))
    return Refuse(decision, ExtractKeepNewer);
  return 1;
}

void ReportExtractVerdict(const ExtractDecision *decision) {
  char message[1024];
  // Verdicts other than these two show no box.
  if (decision->verdict == ExtractNoMember) ShowUpdaterError(MsgNoMember);
  if (decision->verdict == ExtractNoSpace) {
    wsprintfA(message, MsgNoSpace, decision->drive, (int)decision->shortfall);
    ShowUpdaterError(message);
  }
}
