/* Joining path components without ever cutting a path to fit. */
#include "app/path_join.h"

#include "fsutil/fsutil.h"

int AppendPathWithin(char *path, DWORD size, const char *component) {
  int separator = PathNeedsSeparator(path);
  DWORD joined = (DWORD)lstrlenA(path) + (DWORD)separator + (DWORD)lstrlenA(component);

  if (joined > PATH_LIMIT || joined + 1 > size) return 0;
  if (joined + 2 <= size) {
    AppendPath(path, component);
    return 1;
  }
  /* A path of 259 characters fills a PathBuffer with its one NUL; the
   * second NUL matters only to the shell's lists, whose buffers always
   * have room for it. */
  if (separator) lstrcatA(path, "\\");
  lstrcatA(path, component);
  return 1;
}
