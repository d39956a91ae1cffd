/* Threads and events of the Linux stand-in, on the host's threads.
 *
 * Every object lives in one table under one lock, and one condition
 * variable wakes all waiters whenever any object becomes signalled: the
 * product waits on a handful of objects at a time, so simplicity wins over
 * a wake-up per object.  A thread object is signalled when its routine
 * returns.  The processor count is the host's unless a test sets one.
 * The calls that can fail for outside reasons (creating an event or a
 * thread) ask the fault injector first; setting and waiting never fail on
 * a valid handle.  Only these calls may be made from a thread the stand-in
 * started: the rest of the world is not locked. */
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_reset.h"
#include "platform/sim/sim_threads_internal.h"

namespace {

struct SyncObject {
  bool is_thread = false;
  bool manual_reset = false;
  bool signaled = false; /* an event set, or a thread whose routine returned */
  std::thread thread;
};

struct SyncWorld {
  std::mutex lock; /* guards objects and every object's state */
  std::condition_variable changed;
  std::map<uintptr_t, std::shared_ptr<SyncObject>> objects;
  uintptr_t next_value = 0;
  DWORD processors = 0; /* 0: the host's count */
};

/* Never destroyed: a thread whose handle was closed may still be ending
 * while the process exits. */
SyncWorld &Sync() {
  static SyncWorld *world = new SyncWorld;
  return *world;
}

/* Handle values of their own range, multiples of 4 like kernel handles,
 * so that a file handle is never taken for an event. */
constexpr uintptr_t FirstSyncHandle = 0x10000000;

HANDLE AddObject(const std::shared_ptr<SyncObject> &object) {
  SyncWorld &sync = Sync();
  std::lock_guard<std::mutex> hold(sync.lock);
  uintptr_t value = FirstSyncHandle + 4 * sync.next_value++;
  sync.objects[value] = object;
  return (HANDLE)value;
}

/* The thread object's handle closed: a finished thread is joined, a running
 * one goes on alone (as on Windows, closing the handle does not stop it). */
void Release(const std::shared_ptr<SyncObject> &object) {
  if (!object->thread.joinable()) return;
  bool finished;
  {
    std::lock_guard<std::mutex> hold(Sync().lock);
    finished = object->signaled;
  }
  if (finished)
    object->thread.join();
  else
    object->thread.detach();
}

/* The two creating calls refuse arguments the product never passes, and
 * then ask the fault injector; true (last error set) when they refuse. */
bool RefuseToCreate(bool unsupported_arguments) {
  if (unsupported_arguments) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  if (SimFaultCheck(SimFaultThread)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return true;
  }
  return false;
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initial_state,
                    LPCSTR name) {
  if (RefuseToCreate(security || name)) return nullptr;
  auto event = std::make_shared<SyncObject>();
  event->manual_reset = manual_reset != 0;
  event->signaled = initial_state != 0;
  return AddObject(event);
}

BOOL SetEvent(HANDLE event) {
  SyncWorld &sync = Sync();
  std::lock_guard<std::mutex> hold(sync.lock);
  auto it = sync.objects.find((uintptr_t)event);
  if (it == sync.objects.end() || it->second->is_thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  it->second->signaled = true;
  sync.changed.notify_all();
  return TRUE;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack_size,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD thread_id) {
  (void)stack_size; /* the host's default stack is larger than any asked for */
  if (RefuseToCreate(security || flags || !start)) return nullptr;
  auto object = std::make_shared<SyncObject>();
  object->is_thread = true;
  HANDLE handle = AddObject(object);
  /* The routine's object is held by the thread itself, so that it outlives
   * a handle closed while the thread runs. */
  object->thread = std::thread([object, start, parameter] {
    start(parameter);
    SyncWorld &sync = Sync();
    std::lock_guard<std::mutex> hold(sync.lock);
    object->signaled = true;
    sync.changed.notify_all();
  });
  if (thread_id) *thread_id = (DWORD)((uintptr_t)handle >> 2);
  return handle;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  SyncWorld &sync = Sync();
  std::unique_lock<std::mutex> hold(sync.lock);
  auto it = sync.objects.find((uintptr_t)object);
  if (it == sync.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::shared_ptr<SyncObject> waited = it->second;
  auto signaled = [&] { return waited->signaled; };
  if (milliseconds == INFINITE)
    sync.changed.wait(hold, signaled);
  else if (!sync.changed.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                  signaled))
    return WAIT_TIMEOUT;
  if (!waited->is_thread && !waited->manual_reset) waited->signaled = false;
  return WAIT_OBJECT_0;
}

void GetSystemInfo(LPSYSTEM_INFO info) {
  memset(info, 0, sizeof(*info));
  DWORD processors = Sync().processors;
  info->dwNumberOfProcessors =
      processors ? processors : std::max(1u, std::thread::hardware_concurrency());
}

void SimSetProcessorCount(DWORD count) { Sync().processors = count; }

int SimCloseSyncObject(HANDLE object) {
  std::shared_ptr<SyncObject> closed;
  {
    SyncWorld &sync = Sync();
    std::lock_guard<std::mutex> hold(sync.lock);
    auto it = sync.objects.find((uintptr_t)object);
    if (it == sync.objects.end()) return 0;
    closed = it->second;
    sync.objects.erase(it);
  }
  Release(closed);
  return 1;
}

int SimSyncObjectCount(void) {
  std::lock_guard<std::mutex> hold(Sync().lock);
  return (int)Sync().objects.size();
}

void SimResetThreads(void) {
  std::map<uintptr_t, std::shared_ptr<SyncObject>> left;
  {
    std::lock_guard<std::mutex> hold(Sync().lock);
    left.swap(Sync().objects);
    Sync().next_value = 0;
    Sync().processors = 0;
  }
  for (auto &entry : left) Release(entry.second);
}
