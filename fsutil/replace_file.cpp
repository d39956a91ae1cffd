/* Replacing a file through a temporary beside it (see replace_file.h):
 * the temporary's name, the sweep of stale temporaries, and the four steps
 * of a replacement. */
#include "fsutil/replace_file.h"

#include "fsutil/final_path.h"

/* ~QPK1A2B.~: prefix, four hex digits, extension.  Ten characters, an
 * 8.3 name, so no short alias is made for it. */
static const char TempPrefix[] = "~QPK";
static const char TempExtension[] = ".~";
/* The names FormatTempName makes, for DeleteFilesFitting. */
static const char TempPattern[] = "~QPK????.~";
#define TEMP_DIGITS 4
#define TEMP_NAME_LENGTH (4 + TEMP_DIGITS + 2)
#define TEMP_CANDIDATES (1 << (4 * TEMP_DIGITS))

static const char HexDigits[] = "0123456789ABCDEF";

/* Length of the folder part of path, the separator included: everything
 * up to the last backslash or slash that is not the second byte of a
 * double-byte character, or the drive prefix "X:" when there is none. */
static int FolderPartLength(const char *path) {
  int folder = 0;
  if (path[0] && path[1] == ':') folder = 2;
  for (const char *p = path; *p; p = CharNextA(p)) {
    if (*p == '\\' || *p == '/') folder = (int)(p - path) + 1;
  }
  return folder;
}

static void FormatTempName(char *name, DWORD number) {
  lstrcpyA(name, TempPrefix);
  for (int i = 0; i < TEMP_DIGITS; i++)
    name[4 + i] = HexDigits[(number >> (4 * (TEMP_DIGITS - 1 - i))) & 0xF];
  lstrcpyA(name + 4 + TEMP_DIGITS, TempExtension);
}

/* The batch: whether one is open, and the folders swept in it (their
 * paths with the separator, a ring of the last ones). */
static struct {
  int open;
  int count;
  int next;
  PathBuffer folders[REPLACEMENT_BATCH_FOLDERS];
} Batch;

void BeginReplacementBatch(void) {
  Batch.open = 1;
  Batch.count = 0;
  Batch.next = 0;
}

void EndReplacementBatch(void) {
  Batch.open = 0;
  Batch.count = 0;
}

/* Deletes the temporaries in the folder that is the first folder
 * characters of destination, unless the open batch has swept it.  A
 * listing that fails sweeps nothing and is tried again next time.  The
 * listing is filtered by the pattern, but the system still reads every
 * name in the folder. */
int ReplacementSweeps = 1;

static void SweepFolderOf(const char *destination, int folder) {
  PathBuffer folder_path;
  if (!ReplacementSweeps) return;
  lstrcpynA(folder_path, destination, folder + 1);
  if (Batch.open) {
    for (int i = 0; i < Batch.count; i++)
      if (lstrcmpiA(Batch.folders[i], folder_path) == 0) return;
  }
  /* The destination's own name is spared: it may fit the pattern. */
  if (!DeleteFilesFitting(folder_path, TempPattern, destination + folder) || !Batch.open)
    return;
  lstrcpyA(Batch.folders[Batch.next], folder_path);
  Batch.next = (Batch.next + 1) % REPLACEMENT_BATCH_FOLDERS;
  if (Batch.count < REPLACEMENT_BATCH_FOLDERS) Batch.count++;
}

/* The file to replace for path, and the attributes its replacement keeps:
 * an existing file is replaced where its bytes are, so that a symbolic
 * link stays a link and the file it names gets the new bytes.  Where the
 * system cannot tell that place, or it leaves no room for a temporary
 * beside it, path itself is replaced, a link with it. */
static const char *PlaceToReplace(const char *path, char *target, DWORD *kept) {
  DWORD attributes = GetFileAttributesA(path);
  *kept = FILE_ATTRIBUTE_NORMAL;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return path;
  if (FinalPathOf(path, target) && lstrcmpiA(target, path) != 0 &&
      FolderPartLength(target) + TEMP_NAME_LENGTH < (int)PATH_BUFFER_SIZE) {
    DWORD target_attributes = GetFileAttributesA(target);
    if (target_attributes != INVALID_FILE_ATTRIBUTES) {
      *kept = KeptAttributes(target_attributes);
      return target;
    }
  }
  *kept = KeptAttributes(attributes);
  return path;
}

int BeginReplacement(ReplacementFile *replacement, const char *path) {
  static DWORD sequence;
  PathBuffer target;
  DWORD kept;
  replacement->file = INVALID_HANDLE_VALUE;
  if (lstrlenA(path) >= (int)PATH_BUFFER_SIZE) return 0;
  path = PlaceToReplace(path, target, &kept);
  int folder = FolderPartLength(path);
  if (folder + TEMP_NAME_LENGTH >= (int)PATH_BUFFER_SIZE) return 0;
  lstrcpyA(replacement->destination, path);
  SweepFolderOf(path, folder);

  /* Every one of the names is tried, from a start that differs between
   * processes and calls, so a free one is always found unless all are
   * taken.  The destination's own name is never one of them.  The call's
   * number is added to the tick count before the mixing, so the start
   * depends on their sum: a later call made one tick earlier (a test world
   * can set the tick count) starts where the one before it did, which is
   * how the stepping over a taken name is shown. */
  DWORD start =
      (GetTickCount() + ++sequence) * 0x9E3779B9u ^ GetCurrentProcessId() * 0x85EBCA6Bu;
  char *name = replacement->temp_path + folder;
  lstrcpynA(replacement->temp_path, path, folder + 1);
  for (DWORD i = 0; i < TEMP_CANDIDATES; i++) {
    FormatTempName(name, (start >> 16) + i);
    if (lstrcmpiA(name, path + folder) == 0) continue;
    /* Made with the attributes the replaced file keeps, so that they
     * travel with it through the move. */
    HANDLE file = CreateFileA(replacement->temp_path, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                              kept, NULL);
    if (file != INVALID_HANDLE_VALUE) {
      replacement->file = file;
      return 1;
    }
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    /* A folder of that name, or a file that is being deleted, answers with
     * denied access; only a name that is taken is worth stepping over (a
     * folder we may not write to denies every name). */
    if (error == ERROR_ACCESS_DENIED &&
        GetFileAttributesA(replacement->temp_path) != INVALID_FILE_ATTRIBUTES)
      continue;
    break;
  }
  return 0;
}

int WriteReplacement(ReplacementFile *replacement, const void *data, DWORD count) {
  DWORD written = 0;
  if (count == 0) return 1;
  return WriteFile(replacement->file, data, count, &written, NULL) && written == count;
}

int CommitReplacement(ReplacementFile *replacement, const FILETIME *time) {
  int ok = 1;
  /* The times are set on the open handle after the last write, so that no
   * later write moves the last-write time away from the given one. */
  if (time && !SetFileTime(replacement->file, time, time, time)) ok = 0;
  if (!CloseHandle(replacement->file)) ok = 0;
  replacement->file = INVALID_HANDLE_VALUE;
  if (ok && !MoveFileExA(replacement->temp_path, replacement->destination,
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ok = 0;
  if (!ok) DeleteFileA(replacement->temp_path);
  /* The times travel with the temporary through the rename.  (NTFS name
   * tunnelling could hand a replacing file the creation time of the file
   * it replaces; stamping the destination again would need a second open
   * after the replacement, one that could fail with the new contents
   * already in place, so it is not done: a result of 0 always means the
   * destination was left as it was.) */
  return ok;
}

void AbandonReplacement(ReplacementFile *replacement) {
  if (replacement->file != INVALID_HANDLE_VALUE) CloseHandle(replacement->file);
  replacement->file = INVALID_HANDLE_VALUE;
  DeleteFileA(replacement->temp_path);
}
