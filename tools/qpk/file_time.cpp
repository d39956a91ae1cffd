/*
 * Converts FILETIME values, plain tick counts, Unix seconds and UTC civil dates into one another.
 * The two calendar helpers count days from 1970-01-01. UnixEpochDays moves those counts to the
 * 1601 epoch of ticks. IsoTime splits ticks into a day, the seconds within it and a seven-digit
 * fraction.
 */
#include "tools/qpk/file_time.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr uint64_t TicksPerSecond = 10000000ull;
/* Days between 1601-01-01 and 1970-01-01. */
const int64_t UnixEpochDays = 134774;

/* Days from 1970-01-01 to a civil date, and back: the proleptic Gregorian
 * calendar in eras of 400 years, each 146097 days, counted from March so
 * that the leap day ends the year. */
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February are counted at the end of the previous year, so the leap day falls last.
  y -= m <= 2;
  // Floor division, so negative years still land in the right era.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = (unsigned)(y - era * 400);
  // March maps to day 0. For 1 February, m + 9 = 11 gives (1683 + 2) / 5 = 337.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01: y = 1969, era 4, yoe 369, doy 306 and doe 135080. This gives 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + (int64_t)doe - 719468;
}

void CivilFromDays(int64_t z, int64_t *y, unsigned *m, unsigned *d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = (unsigned)(z - era * 146097);
  // Removes the leap days inside the era before dividing by 365.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = (int64_t)yoe + era * 400 + (*m <= 2);
}

}  // namespace

uint64_t FileTimeTicks(const FILETIME &time) {
  return (uint64_t)time.dwHighDateTime << 32 | time.dwLowDateTime;
}

FILETIME FileTimeFromTicks(uint64_t ticks) {
  FILETIME t;
  t.dwLowDateTime = (DWORD)ticks;
  t.dwHighDateTime = (DWORD)(ticks >> 32);
  return t;
}

FILETIME FileTimeFromUnix(uint64_t seconds) {
  // 134774 days of 86400 seconds are added to shift the Unix epoch to 1601.
  return FileTimeFromTicks((uint64_t)UnixEpochDays * 86400u * TicksPerSecond +
                           seconds * TicksPerSecond);
}

uint64_t TicksFromCivil(unsigned year, unsigned month, unsigned day, unsigned hour,
                        unsigned minute, unsigned second) {
  int64_t days = DaysFromCivil(year, month, day) + UnixEpochDays;
  return ((uint64_t)days * 86400u + hour * 3600u + minute * 60u + second) *
         TicksPerSecond;
}

std::string IsoTime(uint64_t ticks) {
  uint64_t seconds = ticks / TicksPerSecond;
  unsigned fraction = (unsigned)(ticks % TicksPerSecond);
  // The seconds within the day, which give the hour, minute and second fields.
  unsigned rest = (unsigned)(seconds % 86400u);
  int64_t year;
  unsigned month, day;
  CivilFromDays((int64_t)(seconds / 86400u) - UnixEpochDays, &year, &month, &day);
  char text[64];
  snprintf(text, sizeof text, "%04" PRId64 "-%02u-%02uT%02u:%02u:%02u.%07uZ", year, month,
           day, rest / 3600, rest / 60 % 60, rest % 60, fraction);
  return text;
}
