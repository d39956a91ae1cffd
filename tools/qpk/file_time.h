/* FILETIME values (100-nanosecond ticks since 1601-01-01 UTC) as the tools
 * read and print them: the one place where ticks meet civil dates. */
#ifndef TOOLS_QPK_FILE_TIME_H
#define TOOLS_QPK_FILE_TIME_H

#include "platform/platform.h"

#include <cstdint>
#include <string>

uint64_t FileTimeTicks(const FILETIME &time);
FILETIME FileTimeFromTicks(uint64_t ticks);
/* Seconds since 1970-01-01 UTC. */
FILETIME FileTimeFromUnix(uint64_t seconds);

/* The ticks of a UTC civil time (proleptic Gregorian; the caller checks
 * the fields' ranges). */
uint64_t TicksFromCivil(unsigned year, unsigned month, unsigned day, unsigned hour,
                        unsigned minute, unsigned second);

/* YYYY-MM-DDTHH:MM:SS.fffffffZ, every tick shown. */
std::string IsoTime(uint64_t ticks);

#endif
