// The tools' paths between the host and the platform: on Linux the host's
// root is drive Z:, and a platform path goes back to a host path with
// slashes for its separators, never for the second byte of a double-byte
// character (ソ is 0x83 0x5C, 表 0x95 0x5C in code page 932).
#include "tools/qpk/tool_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolPaths, HostPathOfAPlatformPath) {
  const struct {
    const char *platform, *host;
  } rows[] = {
      {"Z:\\games\\hoshi\\GAME.DAT", "/games/hoshi/GAME.DAT"},
      {"Z:\\", "/"},
      {"Z:", "/"},
      {"z:\\a", "/a"},
      {"Z:\\games\\ソ\\表.DAT", "/games/ソ/表.DAT"},
      {"Z:\\表", "/表"},
      {"C:\\Game\\表.DAT", "C:\\Game\\表.DAT"},  // another drive stays as it is
  };
  for (const auto &row : rows)
    EXPECT_EQ(HostPathOf(row.platform), row.host) << row.platform;
}

}  // namespace
