// The archive writer under fault injection: whichever open, read, write,
// seek or rename fails, the writer says so with the system's error code,
// the old archive stays as it was, no temporary file is left and no handle
// stays open; with no fault the archive is written.  One open is the
// exception: the one that asks where the old archive's bytes are (it may
// be a link), whose failure is passed over, the archive then being
// replaced where it is named.
#include "archive/writer.h"

#include <gtest/gtest.h>

#include <random>

#include "archive/encode.h"
#include "platform/sim/sim_control.h"
#include "tests/support/test_world.h"

namespace {

TEST(ArchiveWriterFaults, AnyFailureLeavesTheOldArchiveAndNoTemporary) {
  TestWorld world;
  std::mt19937 rng(3);
  std::string noise(2 * EncodeBlockSize + 3000, '\0'), text;
  for (char &c : noise) c = char(rng());
  while (text.size() < 2 * EncodeBlockSize)
    text += "line " + std::to_string(text.size() % 977) + "\r\n";
  ASSERT_TRUE(WriteFileBytes(world.Path("TEXT.DAT"), text));
  ASSERT_TRUE(WriteFileBytes(world.Path("NOISE.BIN"), noise));
  ASSERT_TRUE(WriteFileBytes(world.Path("update.qpk"), "old archive"));
  std::vector<ArchiveMemberFile> files = {{"TEXT.DAT", world.Path("TEXT.DAT"), {}},
                                          {"NOISE.BIN", world.Path("NOISE.BIN"), {}}};
  const std::vector<std::string> before = ListDir(world.Root());
  const unsigned kinds =
      SimFaultOpen | SimFaultRead | SimFaultWrite | SimFaultSeek | SimFaultRename;

  for (unsigned threads : {1u, 3u}) {
    ArchiveWriteOptions options;
    options.level = EncodeLevelFast;
    options.threads = threads;
    int failures = 0, passed_over = 0;
    for (int n = 1;; n++) {
      SimFaultArm(n, kinds, 0);
      ArchiveWriteResult result;
      bool ok = WriteArchiveFile(world.Path("update.qpk"), files, options, &result);
      int injected = SimFaultsInjected();
      SimFaultDisarm();
      EXPECT_EQ(SimOpenHandleCount(), 0) << n;
      if (!injected || ok) {
        ASSERT_TRUE(ok) << result.error;
        EXPECT_NE(ReadFileBytes(world.Path("update.qpk")), "old archive");
        EXPECT_EQ(ListDir(world.Root()), before) << n;
        if (!injected) break;
        passed_over++;
        ASSERT_TRUE(WriteFileBytes(world.Path("update.qpk"), "old archive"));
        continue;
      }
      failures++;
      EXPECT_FALSE(ok) << "fault at operation " << n;
      EXPECT_FALSE(result.error.empty()) << n;
      EXPECT_NE(result.system_error, 0u) << result.error << " at operation " << n;
      EXPECT_EQ(ReadFileBytes(world.Path("update.qpk")), "old archive") << n;
      EXPECT_EQ(ListDir(world.Root()), before) << n;
    }
    // Opens and times first, then reads and writes block by block, the
    // plain copy's seeks, the index, the header, the rename.
    EXPECT_GT(failures, 10) << threads;
    EXPECT_EQ(passed_over, 1) << threads;
    ASSERT_TRUE(WriteFileBytes(world.Path("update.qpk"), "old archive"));
  }
}

}  // namespace
