// Events and threads as the product relies on them (the member decoder's
// worker and its hand-over), written against the platform alone so that
// the same expectations hold for the stand-in and, under Wine, for the
// real API.
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

TEST(Events, AnAutoResetEventLetsOneWaitThroughPerSet) {
  HANDLE event = CreateEventA(NULL, FALSE, TRUE, NULL);  // created set
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the wait reset it
  EXPECT_TRUE(SetEvent(event));
  EXPECT_TRUE(SetEvent(event));  // sets do not add up
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(event));
}

TEST(Events, AManualResetEventStaysSet) {
  HANDLE event = CreateEventA(NULL, TRUE, FALSE, NULL);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(event));
}

// Two threads passing a turn back and forth through two auto-reset
// events, as the decoder's worker and the writer pass pieces: each sees
// the other's writes after its wait, and the thread's handle is signalled
// once its routine has returned.
struct PingPong {
  HANDLE ping, pong;
  int rounds;
  int seen[100];
  int shared;
};

DWORD WINAPI Ponger(LPVOID parameter) {
  PingPong *p = (PingPong *)parameter;
  for (int i = 0; i < p->rounds; i++) {
    if (WaitForSingleObject(p->ping, INFINITE) != WAIT_OBJECT_0) return 1;
    p->seen[i] = p->shared;
    p->shared = -p->shared;
    SetEvent(p->pong);
  }
  return 0;
}

TEST(Threads, TwoThreadsTakeTurnsThroughEvents) {
  PingPong p = {};
  p.ping = CreateEventA(NULL, FALSE, FALSE, NULL);
  p.pong = CreateEventA(NULL, FALSE, FALSE, NULL);
  p.rounds = 100;
  ASSERT_TRUE(p.ping && p.pong);
  HANDLE thread = CreateThread(NULL, 64 * 1024, Ponger, &p, 0, NULL);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);  // waits for the first ping
  for (int i = 0; i < p.rounds; i++) {
    p.shared = i + 1;
    SetEvent(p.ping);
    ASSERT_EQ(WaitForSingleObject(p.pong, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(p.shared, -(i + 1));
  }
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  for (int i = 0; i < p.rounds; i++) EXPECT_EQ(p.seen[i], i + 1);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(p.ping));
  EXPECT_TRUE(CloseHandle(p.pong));
}

// Closing a running thread's handle does not stop it: the routine still
// runs to its end.
DWORD WINAPI SetWhenTold(LPVOID parameter) {
  HANDLE *events = (HANDLE *)parameter;
  WaitForSingleObject(events[0], INFINITE);
  SetEvent(events[1]);
  return 0;
}

TEST(Threads, ClosingARunningThreadsHandleLetsItFinish) {
  HANDLE events[2] = {CreateEventA(NULL, FALSE, FALSE, NULL),
                      CreateEventA(NULL, FALSE, FALSE, NULL)};
  ASSERT_TRUE(events[0] && events[1]);
  HANDLE thread = CreateThread(NULL, 64 * 1024, SetWhenTold, events, 0, NULL);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  SetEvent(events[0]);
  EXPECT_EQ(WaitForSingleObject(events[1], INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(events[0]));
  EXPECT_TRUE(CloseHandle(events[1]));
}

}  // namespace
