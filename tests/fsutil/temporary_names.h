// The pattern of the writer's temporary files, as the tests recognise it:
// "~QPK", four hex digits, ".~".
#pragma once

#include <ctype.h>

#include <string>

inline bool IsTemporaryName(const std::string &name) {
  if (name.size() != 10 || name.compare(0, 4, "~QPK") != 0 ||
      name.compare(8, 2, ".~") != 0)
    return false;
  for (size_t i = 4; i < 8; i++)
    if (!isxdigit((unsigned char)name[i])) return false;
  return true;
}
