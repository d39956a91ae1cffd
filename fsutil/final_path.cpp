/* The final path of a file, through GetFinalPathNameByHandleA where this
 * Windows has it. */
#include "fsutil/final_path.h"

typedef DWORD(WINAPI *FinalPathFunction)(HANDLE, LPSTR, DWORD, DWORD);

/* FILE_NAME_NORMALIZED | VOLUME_NAME_DOS: long names, a drive letter. */
#define FINAL_PATH_NORMALIZED_WITH_DRIVE 0u

static const char LongPathPrefix[] = "\\\\?\\";
static const char LongUncPrefix[] = "\\\\?\\UNC\\";

/* Looked up at each use, as cheap as the open beside it: Windows XP has
 * no such call.  kernel32.dll stays loaded in every process, so the
 * address stays valid after the extra reference is dropped. */
static FinalPathFunction FindFinalPathQuery(void) {
  FinalPathFunction query = 0;
  HMODULE kernel = LoadLibraryA("kernel32.dll");
  if (kernel) {
    query = (FinalPathFunction)(void (*)(void))GetProcAddress(
        kernel, "GetFinalPathNameByHandleA");
    FreeLibrary(kernel);
  }
  return query;
}

static int StartsWith(const char *text, const char *prefix) {
  while (*prefix)
    if (*text++ != *prefix++) return 0;
  return 1;
}

int FinalPathOf(const char *path, char *target) {
  /* Room for the longest path with the longest prefix. */
  char answer[PATH_BUFFER_SIZE + sizeof LongUncPrefix];
  const char *plain = answer;
  FinalPathFunction query = FindFinalPathQuery();
  if (!query) return 0;
  /* No access asked and every sharing granted: the open conflicts with no
   * other holder of the file. */
  HANDLE file =
      CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD length = query(file, answer, COUNTOF(answer), FINAL_PATH_NORMALIZED_WITH_DRIVE);
  CloseHandle(file);
  /* A length within the buffer is the path; a larger one is the size it
   * needs (Windows counts the NUL there, Wine does not). */
  if (length == 0 || length >= COUNTOF(answer)) return 0;
  if (StartsWith(answer, LongUncPrefix)) {
    /* "\\?\UNC\server\share" is "\\server\share": keep two backslashes. */
    plain = answer + lstrlenA(LongUncPrefix) - 2;
    answer[lstrlenA(LongUncPrefix) - 2] = '\\';
  } else if (StartsWith(answer, LongPathPrefix)) {
    plain = answer + lstrlenA(LongPathPrefix);
  }
  if (lstrlenA(plain) >= (int)PATH_BUFFER_SIZE) return 0;
  lstrcpyA(target, plain);
  return 1;
}
