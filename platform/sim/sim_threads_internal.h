/* What the thread and event part of the stand-in (sim_threads.cpp) offers
 * the rest of it: CloseHandle and the handle count see its objects. */
#ifndef PLATFORM_SIM_SIM_THREADS_INTERNAL_H
#define PLATFORM_SIM_SIM_THREADS_INTERNAL_H

#include "platform/sim/win_types.h"

/* Closes an event or thread handle: 1, or 0 when it is neither. */
int SimCloseSyncObject(HANDLE object);
/* Event and thread handles open right now. */
int SimSyncObjectCount(void);

#endif
