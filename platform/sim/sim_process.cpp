/* The process's identity and its clocks: the process identifier and the
 * tick count, the host's own unless a test fixed them, and the system
 * time. */
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_reset.h"
#include "platform/sim/win_api.h"

#include <time.h>
#include <unistd.h>

namespace {

// Each fixed flag chooses between its stored value and the host's; while a flag is false, its
// value is ignored.
struct ProcessWorld {
  bool tick_fixed = false;
  DWORD tick = 0;
  bool id_fixed = false;
  DWORD id = 0;
};

ProcessWorld &World() {
  static ProcessWorld world;
  return world;
}

}  // namespace

void SimSetTickCount(DWORD ticks) {
  World().tick_fixed = true;
  World().tick = ticks;
}

void SimSetProcessId(DWORD id) {
  World().id_fixed = true;
  World().id = id;
}

// A fresh ProcessWorld clears both flags, so the host's process id and clock apply again.
void SimResetProcess(void) { World() = ProcessWorld(); }

DWORD GetCurrentProcessId(void) {
  return World().id_fixed ? World().id : (DWORD)getpid();
}

DWORD GetTickCount(void) {
  if (World().tick_fixed) return World().tick;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cast to DWORD keeps the low 32 bits, so the millisecond count wraps to 0 after 2^32 ms,
  // about 49.7 days.
  return (DWORD)((ULONGLONG)ts.tv_sec * 1000u + (ULONGLONG)ts.tv_nsec / 1000000u);
}

void GetSystemTimeAsFileTime(LPFILETIME now) {
  const ULONGLONG ticks_per_second = 10000000ull, seconds_1601_to_1970 = 11644473600ull;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // FILETIME counts 100-nanosecond ticks since 1601, so tv_sec 0 (the Unix epoch) gives
  // 11644473600 * 10^7 = 116444736000000000 ticks.
  ULONGLONG ticks = ((ULONGLONG)ts.tv_sec + seconds_1601_to_1970) * ticks_per_second +
                    (ULONGLONG)ts.tv_nsec / 100;
  now->dwLowDateTime = (DWORD)ticks;
  now->dwHighDateTime = (DWORD)(ticks >> 32);
}
