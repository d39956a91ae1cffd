/* File and disk helpers.  Each releases what it acquires (handle, block,
 * library reference) on every path, shows nothing and keeps no error code:
 * its caller decides what the user is told. */
#include "fsutil/fsutil.h"

#include "fsutil/replace_file.h"

/* ---- Whole files ---------------------------------------------------------- */

DWORD KeptAttributes(DWORD attributes) {
  DWORD kept = attributes & KEPT_ATTRIBUTES;
  return kept ? kept : FILE_ATTRIBUTE_NORMAL;
}

int ClearReadOnly(const char *path, DWORD attributes) {
  return SetFileAttributesA(path, KeptAttributes(attributes)) != 0;
}

BYTE *ReadWholeFile(const char *path, DWORD *size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  DWORD file_size = GetFileSize(file, NULL);
  if (file_size == INVALID_FILE_SIZE) {
    CloseHandle(file);
    return NULL;
  }
  BYTE *block = (BYTE *)GlobalAlloc(GMEM_FIXED, file_size);
  if (!block) {
    CloseHandle(file);
    return NULL;
  }
  DWORD read_count = 0;
  /* The call's own verdict decides; the count read is not compared. */
  if (!ReadFile(file, block, file_size, &read_count, NULL)) {
    GlobalFree(block);
    CloseHandle(file);
    return NULL;
  }
  if (size) *size = file_size;
  CloseHandle(file);
  return block;
}

/* One replacement with a single piece (replace_file.h). */
int WriteWholeFile(const char *path, const void *data, DWORD count,
                   const FILETIME *time) {
  ReplacementFile file;
  if (!BeginReplacement(&file, path)) return 0;
  if (!WriteReplacement(&file, data, count)) {
    AbandonReplacement(&file);
    return 0;
  }
  return CommitReplacement(&file, time);
}

int TouchFile(const char *path) {
  FILETIME now;
  /* Shared with no one, as a write would be: a file another program holds
   * is left alone. */
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  GetSystemTimeAsFileTime(&now);
  int touched = SetFileTime(file, NULL, NULL, &now) != 0;
  if (!CloseHandle(file)) touched = 0;
  return touched;
}

/* ---- Files left behind --------------------------------------------------- */

static int IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

static char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

int NameFitsPattern(const char *name, const char *pattern) {
  for (; *pattern; name++, pattern++) {
    if (!*name) return 0;
    if (*pattern == '?') {
      if (!IsHexDigit(*name)) return 0;
    } else if (*pattern == '#') {
      if (*name < '0' || *name > '9') return 0;
    } else if (AsciiUpper(*name) != AsciiUpper(*pattern)) {
      return 0;
    }
  }
  return *name == 0;
}

int DeleteFilesFitting(const char *folder, const char *pattern, const char *spare) {
  PathBuffer wildcard, stale;
  WIN32_FIND_DATAA found;
  int folder_length = lstrlenA(folder);
  /* A fitting name is exactly as long as the pattern. */
  if (folder_length + lstrlenA(pattern) >= (int)PATH_BUFFER_SIZE) return 0;
  lstrcpyA(wildcard, folder);
  lstrcatA(wildcard, pattern);
  for (char *p = wildcard + folder_length; *p; p++)
    if (*p == '#') *p = '?';
  HANDLE search = FindFirstFileA(wildcard, &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !NameFitsPattern(found.cFileName, pattern) ||
        (spare && lstrcmpiA(found.cFileName, spare) == 0))
      continue;
    lstrcpyA(stale, folder);
    lstrcatA(stale, found.cFileName);
    DeleteFileA(stale);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return 1;
}

/* ---- Paths ----------------------------------------------------------------- */

int PathNeedsSeparator(const char *path) {
  int length = lstrlenA(path);
  return length > 0 && path[length - 1] != '\\' && path[length - 1] != '/';
}

void AppendPath(char *path, const char *component) {
  int length = lstrlenA(path);
  if (PathNeedsSeparator(path)) {
    path[length++] = '\\';
    path[length] = '\0';
  }
  lstrcatA(path + length, component);
  length += lstrlenA(component);
  path[length + 1] = '\0';
}

/* ---- Free space -------------------------------------------------------------- */

void DriveNameOf(const char *path, char drive[DRIVE_NAME_SIZE]) {
  drive[0] = path[0];
  drive[1] = path[0] ? path[1] : 0;
  drive[2] = 0;
}

typedef BOOL(WINAPI *FreeSpaceExFunction)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                          PULARGE_INTEGER);

/* Filled by the first call that finds the extended query; kernel32.dll
 * stays loaded in every process, so the address stays valid after the
 * extra reference is dropped. */
static FreeSpaceExFunction CachedFreeSpaceEx;

static int QueryFreeSpaceByClusters(const char *root, ULONGLONG *available,
                                    ULONGLONG *total, ULONGLONG *total_free) {
  DWORD sectors_per_cluster, bytes_per_sector, free_clusters, total_clusters;
  BOOL result = GetDiskFreeSpaceA(root, &sectors_per_cluster, &bytes_per_sector,
                                  &free_clusters, &total_clusters);
  if (!result) return 0;
  DWORD bytes_per_cluster = sectors_per_cluster * bytes_per_sector;
  *available = (ULONGLONG)free_clusters * bytes_per_cluster;
  *total = (ULONGLONG)total_clusters * bytes_per_cluster;
  if (total_free) *total_free = *available;
  return result;
}

int QueryFreeSpace(const char *root, ULONGLONG *available, ULONGLONG *total,
                   ULONGLONG *total_free) {
  HMODULE loaded_here = NULL;
  if (!CachedFreeSpaceEx) {
    loaded_here = LoadLibraryA("kernel32.dll");
    if (loaded_here) {
      /* Through the generic function type, which the compiler accepts as
       * a stand-in for any other. */
      CachedFreeSpaceEx = (FreeSpaceExFunction)(void (*)(void))GetProcAddress(
          loaded_here, "GetDiskFreeSpaceExA");
    }
  }

  int result = 0;
  if (CachedFreeSpaceEx) {
    ULARGE_INTEGER free_to_caller, size, free_on_drive;
    result = CachedFreeSpaceEx(root, &free_to_caller, &size,
                               total_free ? &free_on_drive : NULL);
    if (result) {
      *available = free_to_caller.QuadPart;
      *total = size.QuadPart;
      if (total_free) *total_free = free_on_drive.QuadPart;
    }
  }
  if (!result) result = QueryFreeSpaceByClusters(root, available, total, total_free);

  if (loaded_here) FreeLibrary(loaded_here);
  return result;
}
