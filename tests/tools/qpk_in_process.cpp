/*
 * Runs qpk's QpkMain inside the test program with its output captured and dropped.
 * RunQpkWithEveryFault repeats a run with the simulated platform failing its nth call, for n = 1,
 * 2, and so on. Around each run it calls prepare and check, and compares the temporary folder,
 * live blocks and open handles with their earlier values.
 */
#include "tests/tools/qpk_in_process.h"

#include "tests/support/test_world.h"
#include "tools/qpk/qpk.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "platform/sim/sim_control.h"
#endif

int RunQpk(std::vector<std::string> args) {
  args.insert(args.begin(), "qpk");
  std::vector<char *> argv;
  // argv points into the strings of args, so args must stay unchanged until QpkMain returns.
  for (std::string &a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = QpkMain((int)argv.size(), argv.data());
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return status;
}

#ifndef _WIN32
int RunQpkWithEveryFault(const std::vector<std::string> &args,
                         const std::function<void()> &prepare,
                         const std::function<void(int n, int status)> &check,
                         int *points) {
  char temp[MAX_PATH];
  GetTempPathA(COUNTOF(temp), temp);
  std::vector<std::string> temp_before = ListDir(temp);
  int failed = 0;
  *points = 0;
  for (int n = 1;; n++) {
    prepare();
    // Counted after prepare(), so only what the run itself leaves held is compared.
    int blocks = SimLiveBlocks(), handles = SimOpenHandleCount();
    SimFaultArm(n, SimFaultAll & ~SimFaultDelete, 0);
    int status = RunQpk(args);
    int injected = SimFaultsInjected();
    SimFaultDisarm();
    if (status != QpkOk) {
      failed++;
      EXPECT_EQ(status, QpkFailed) << "fault " << n;
    }
    check(n, status);
    EXPECT_EQ(ListDir(temp), temp_before) << "fault " << n;
    EXPECT_EQ(SimLiveBlocks(), blocks) << "fault " << n;
    EXPECT_EQ(SimOpenHandleCount(), handles) << "fault " << n;
    // No fault was injected, so n went past the run's last call; that run is not counted in
    // *points.
    if (injected == 0) return failed;
    (*points)++;
  }
}
#endif
