/* The platform's answers to the updater's questions about its files. */
#include "fsutil/file_view.h"

static DWORD PlatformAttributes(void *context, const char *path) {
  (void)context;
  return GetFileAttributesA(path);
}

// Opening with read sharing only fails when another process holds the file for writing, so such a
// file reports 0 like a missing one; the handle is closed on both outcomes.
static int PlatformLastWriteTime(void *context, const char *path, FILETIME *time) {
  int known;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, 0);
  (void)context;
  if (file == INVALID_HANDLE_VALUE) return 0;
  known = GetFileTime(file, 0, 0, time) != 0;
  CloseHandle(file);
  return known;
}

static int PlatformFreeSpace(void *context, const char *root, ULONGLONG *available) {
  // QueryFreeSpace requires a total, so one is kept here and then dropped.
  ULONGLONG total = 0;
  (void)context;
  return QueryFreeSpace(root, available, &total, 0) != 0;
}

static UINT PlatformDriveType(void *context, const char *root) {
  (void)context;
  return GetDriveTypeA(root);
}

static void PlatformCreateFolder(void *context, const char *path) {
  (void)context;
  CreateDirectoryA(path, 0);
}

static void PlatformClearReadOnly(void *context, const char *path, DWORD attributes) {
  (void)context;
  ClearReadOnly(path, attributes);
}

// Initialised by position, so the entries must stay in FileView's member order; the context is 0
// because no platform entry reads it.
const FileView PlatformFiles = {0,
                                PlatformAttributes,
                                PlatformLastWriteTime,
                                PlatformFreeSpace,
                                PlatformDriveType,
                                PlatformCreateFolder,
                                PlatformClearReadOnly};

DWORD SpaceShortfall(const FileView *files, const char *path, DWORD required,
                     char drive[DRIVE_NAME_SIZE]) {
  ULONGLONG available = 0;
  // The drive is named before the query, so the caller has it even when 0 comes back.
  DriveNameOf(path, drive);
  // Example: with 1000 required and 600 available this returns 400; with 1000 available it returns
  // 0.
  if (!files->free_space(files->context, drive, &available) || available >= required)
    return 0;
  /* available < required < 2^32, so the difference is the whole shortfall. */
  return required - (DWORD)available;
}
