/* Member extraction: lookup by name, the free-space check, the newer-file
 * rule and the write.  A member is written piece by piece: a compressed
 * one is decoded into one buffer of two pieces and written as each piece
 * fills (member_pieces.h), a plain one straight from the image, so
 * the memory taken does not grow with the member.  The file is replaced
 * through a temporary (replace_file.h): a damaged stream found half-way,
 * or any failed write, abandons it and leaves the old file as it was. */
#include "archive/extract.h"

#include <string.h>

#include "app/error_box.h"
#include "archive/container.h"
#include "archive/decompress.h"
#include "archive/extract_decision.h"
#include "archive/member_pieces.h"
#include "fsutil/file_view.h"
#include "fsutil/replace_file.h"

const char *ExtractError = "";
DWORD ExtractPieceSize = EXTRACT_PIECE_SIZE;

static const char MsgNoMemory[] = "Can't Allocate Memory !!";

/* Decodes a compressed member into block (entry->size bytes). */
static int DecodeMember(const ArchiveEntry *entry, const BYTE *data, BYTE *block) {
  DWORD produced = 0;
  return DecompressStream(block, entry->size, data, entry->stored_size, &produced, 0) &&
         produced == entry->size;
}

static DWORD PieceSize(void) { return ExtractPieceSize ? ExtractPieceSize : 1; }

static int FailWrite(const char *reason) {
  ExtractError = reason;
  return 0;
}

static int WritePiece(void *file, const BYTE *piece, DWORD size) {
  return WriteReplacement((ReplacementFile *)file, piece, size);
}

/* Decodes the member's stream through buffer and writes each piece as it
 * fills. */
static int WriteDecodedPieces(ReplacementFile *file, const ArchiveEntry *entry,
                              const BYTE *stream, BYTE *buffer) {
  int refused = 0;
  if (DecodeMemberPieces(stream, entry->stored_size, entry->size, buffer, PieceSize(),
                         WritePiece, file, &refused))
    return 1;
  return FailWrite(refused ? "cannot write the file" : "damaged member stream");
}

/* Writes the plain member's bytes from the image, a piece at a time. */
static int WritePlainPieces(ReplacementFile *file, const BYTE *data, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    DWORD count = size - done < PieceSize() ? size - done : PieceSize();
    if (!WriteReplacement(file, data + done, count))
      return FailWrite("cannot write the file");
    done += count;
  }
  return 1;
}

/* The write: a compressed member through buffer (null for a plain one),
 * stamped with the member's time. */
static int WriteMember(const char *destination, const ArchiveEntry *entry,
                       const BYTE *data, BYTE *buffer) {
  ReplacementFile file;
  int written;
  if (!BeginReplacement(&file, destination)) return FailWrite("cannot write the file");
  written = buffer ? WriteDecodedPieces(&file, entry, data, buffer)
                   : WritePlainPieces(&file, data, entry->size);
  if (!written) {
    AbandonReplacement(&file);
    return 0;
  }
  if (!CommitReplacement(&file, &entry->time)) return FailWrite("cannot write the file");
  return 1;
}

BYTE *LoadMember(const char *member, DWORD *size) {
  DWORD offset = 0, i;
  const ArchiveEntry *entry = FindMember(member, &offset);
  const BYTE *data;
  BYTE *block;
  if (!entry || ArchiveImageSize == 0) return 0;
  data = ArchiveImage + offset;
  if (!(entry->flags & ARCHIVE_COMPRESSED_FLAG) && entry->size > entry->stored_size)
    return 0;
  block = (BYTE *)GlobalAlloc(GMEM_FIXED, entry->size ? entry->size : 1);
  if (!block) return 0;
  if (entry->flags & ARCHIVE_COMPRESSED_FLAG) {
    if (!DecodeMember(entry, data, block)) {
      GlobalFree(block);
      return 0;
    }
  } else {
    for (i = 0; i < entry->size; i++) block[i] = data[i];
  }
  *size = entry->size;
  return block;
}

void ExpectMember(const char *member) {
  DWORD offset = 0;
  const ArchiveEntry *entry = member ? FindMember(member, &offset) : 0;
  if (entry && ArchiveImageSize && (entry->flags & ARCHIVE_COMPRESSED_FLAG))
    ExpectMemberPieces(ArchiveImage + offset, entry->stored_size, entry->size);
  else
    ExpectMemberPieces(0, 0, 0);
}

void EndMemberExtraction(void) { EndMemberPieces(); }

static int FailSilently(BYTE *block, const char *reason) {
  ExtractError = reason;
  if (block) GlobalFree(block);
  return 0;
}

/* A refusal: its box if it is told, its reason for the tools if not. */
static int Refuse(const ExtractDecision *decision, BYTE *buffer) {
  if (decision->verdict == ExtractPlainOverrun)
    return FailSilently(buffer, "plain member larger than its stored bytes");
  if (decision->verdict == ExtractIntoFolder)
    return FailSilently(buffer, "destination is a folder");
  ReportExtractVerdict(decision);
  return FailSilently(buffer, "");
}

int ExtractMember(const char *destination, const char *member, int keep_newer_file) {
  ExtractDecision decision;
  BYTE *buffer = 0;
  int written;

  ExtractError = "";
  if (!DecideMember(destination, member, &PlatformFiles, &decision))
    return Refuse(&decision, 0);
  /* Member data is read straight from the memory image. */
  if (ArchiveImageSize == 0) return FailSilently(0, "archive not in memory");
  if (decision.entry->flags & ARCHIVE_COMPRESSED_FLAG) {
    buffer = (BYTE *)GlobalAlloc(GMEM_FIXED, MEMBER_PIECES_BUFFER(PieceSize()));
    if (!buffer) {
      ShowUpdaterError(MsgNoMemory);
      return 0;
    }
  }
  if (!DecideDestination(destination, keep_newer_file, &PlatformFiles, &decision)) {
    if (decision.verdict == ExtractKeepNewer) {
      if (buffer) GlobalFree(buffer);
      return 1;
    }
    return Refuse(&decision, buffer);
  }
  written = WriteMember(destination, decision.entry, ArchiveImage + decision.data_offset,
                        buffer);
  if (buffer) GlobalFree(buffer);
  return written;
}
