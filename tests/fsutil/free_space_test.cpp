// The free-space query over the life of one process: the cached entry
// point starts empty, is looked up until found, and is used from then on.
// The steps depend on each other's cache state, so they are one test in a
// program of its own.
#include "fsutil/fsutil.h"
#include "platform/sim/sim_control.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

namespace {

constexpr ULONGLONG Cluster = 4096;
constexpr ULONGLONG Available = 1000 * Cluster + 123; /* not whole clusters */
constexpr ULONGLONG Total = 5000 * Cluster + 7;
constexpr ULONGLONG TotalFree = 2000 * Cluster + 9;
// Sentinel that no query result can equal, so an output still holding it after a call was never
// written.
constexpr ULONGLONG Untouched = 0xDEADBEEFull;

struct Figures {
  int result;
  ULONGLONG available = Untouched, total = Untouched, total_free = Untouched;
};

// With with_total_free false, the third output is passed as NULL, and total_free keeps the
// sentinel.
Figures Query(bool with_total_free = true) {
  Figures f;
  f.result = QueryFreeSpace("C:", &f.available, &f.total,
                            with_total_free ? &f.total_free : NULL);
  return f;
}

void ExpectFallback(const Figures &f) {
  EXPECT_NE(f.result, 0);
  // The fallback rounds down to whole clusters: (1000 * 4096 + 123) / 4096 * 4096 gives 4096000,
  // dropping the 123.
  EXPECT_EQ(f.available, Available / Cluster * Cluster);
  EXPECT_EQ(f.total, Total / Cluster * Cluster);
  EXPECT_EQ(f.total_free, f.available); /* the legacy query knows no other */
}

void ExpectExtended(const Figures &f) {
  EXPECT_NE(f.result, 0);
  EXPECT_EQ(f.available, Available);
  EXPECT_EQ(f.total, Total);
  EXPECT_EQ(f.total_free, TotalFree);
}

void ExpectNothing(const Figures &f) {
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.available, Untouched);
  EXPECT_EQ(f.total, Untouched);
  EXPECT_EQ(f.total_free, Untouched);
}

// The simulator's counts are cumulative over the process, so each expectation below gives running
// totals, not per-query counts.
struct Calls {
  int load, proc, free;
  bool operator==(const Calls &o) const {
    return load == o.load && proc == o.proc && free == o.free;
  }
};
// Lets gtest print both sides when a Calls comparison fails.
std::ostream &operator<<(std::ostream &os, const Calls &c) {
  return os << "load " << c.load << " proc " << c.proc << " free " << c.free;
}
Calls CallsSoFar() {
  return {SimLoadLibraryCalls(), SimGetProcAddressCalls(), SimFreeLibraryCalls()};
}

// The steps must stay in this order, since each relies on the cache state the one before left
// behind.
TEST(QueryFreeSpace, TheCachedEntryPointOverAProcessLife) {
  TestWorld world;
  SimSetDriveFreeSpace('C', Available, Total, TotalFree);

  SCOPED_TRACE("no kernel32: the legacy query, nothing to release");
  SimSetFreeSpaceMode(SimKernelMissing);
  ExpectFallback(Query());
  // The failed load is counted, but no lookup or release follows it.
  EXPECT_EQ(CallsSoFar(), (Calls{1, 0, 0}));

  SCOPED_TRACE("entry point missing: looked up, released, looked up again");
  SimSetFreeSpaceMode(SimFreeSpaceExMissing);
  ExpectFallback(Query());
  EXPECT_EQ(CallsSoFar(), (Calls{2, 1, 1}));
  Figures f = Query(false);
  EXPECT_NE(f.result, 0);
  EXPECT_EQ(f.available, Available / Cluster * Cluster);
  EXPECT_EQ(f.total_free, Untouched); /* the null third output */
  // Each query while the entry point is missing adds one load, one lookup and one release, so
  // nothing is cached yet.
  EXPECT_EQ(CallsSoFar(), (Calls{3, 2, 2}));

  SCOPED_TRACE("found: used, cached, released once");
  SimSetFreeSpaceMode(SimFreeSpaceNormal);
  ExpectExtended(Query());
  EXPECT_EQ(CallsSoFar(), (Calls{4, 3, 3}));
  f = Query(false);
  EXPECT_NE(f.result, 0);
  EXPECT_EQ(f.available, Available);
  EXPECT_EQ(f.total, Total);
  EXPECT_EQ(f.total_free, Untouched);
  // The counts are unchanged from the previous query, so the cached entry point was used without
  // loading the library.
  EXPECT_EQ(CallsSoFar(), (Calls{4, 3, 3})); /* straight to the cache */

  SCOPED_TRACE("cached entry point failing: the legacy query, no lookup");
  SimSetFreeSpaceMode(SimFreeSpaceExFails);
  ExpectFallback(Query());
  SimSetFreeSpaceMode(SimFreeSpaceAllFail);
  ExpectNothing(Query());
  SimSetFreeSpaceMode(SimKernelMissing);
  // Once cached, the entry point is used even with the kernel library missing, so the extended
  // figures come back and the counts stay at {4, 3, 3}.
  ExpectExtended(Query());
  EXPECT_EQ(CallsSoFar(), (Calls{4, 3, 3}));

  SCOPED_TRACE("an unmapped drive");
  SimSetFreeSpaceMode(SimFreeSpaceNormal);
  ULONGLONG a = Untouched, t = Untouched;
  // A failed query returns 0 and writes neither output.
  EXPECT_EQ(QueryFreeSpace("Z:", &a, &t, NULL), 0);
  EXPECT_EQ(a, Untouched);
  EXPECT_EQ(t, Untouched);
}

}  // namespace
