/* The comma-list splitter.  It scans byte by byte: none of the bytes it
 * tests (NUL, LF, CR, blank, comma, colon) can be the second byte of a
 * Shift-JIS double-byte character, so no character is ever split. */
#include "settings/ini_access.h"

static int IsListTerminator(char c) {
  return c == '\0' || c == '\n' || c == '\r' || c == ',';
}

int ScanListItem(const char **cursor, ListItemExtent *extent) {
  const char *at = *cursor;

  while (*at == ' ') at++;
  *cursor = at;
  if (IsListTerminator(*at)) return 0;
  extent->text = at;
  /* at[0] is no NUL, so at[1] is still inside the value. */
  if (at[1] == ':') at += 2;
  extent->item = at;
  while (!IsListTerminator(*at)) at++;
  extent->end = at;
  /* Step over a comma, CR or LF; stay on the NUL, so that a value that
   * fills its buffer ends the list without a look past it. */
  if (*at != '\0') at++;
  *cursor = at;
  return 1;
}

int NextListItem(char item[PATH_BUFFER_SIZE], const char **cursor) {
  ListItemExtent extent;
  const char *at;
  int length = 0;

  if (!ScanListItem(cursor, &extent)) return 0;
  if (extent.item != extent.text)
    ListItemDisk =
        (extent.text[0] >= '0' && extent.text[0] <= '9') ? extent.text[0] - '0' : 0;
  /* Past the slot's 259 bytes the rest is left out; the cursor is already
   * on the next item. */
  for (at = extent.item; at < extent.end && length < PATH_BUFFER_SIZE - 1; at++)
    item[length++] = *at;
  item[length] = '\0';
  return 1;
}
