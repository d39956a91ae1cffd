#include "tools/qpk/build_time.h"

#include <cstdlib>

namespace {

/* 100-nanosecond ticks between 1601-01-01 and 1970-01-01. */
const uint64_t UnixEpochTicks = 116444736000000000ull;

bool AllDigits(const std::string &s) {
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

/* Days from 1970-01-01 to the civil date (proleptic Gregorian). */
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = (unsigned)(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (int64_t)doe - 719468;
}

bool Number(const std::string &s, size_t at, size_t digits, unsigned low, unsigned high,
            unsigned *out) {
  if (at + digits > s.size()) return false;
  unsigned v = 0;
  for (size_t i = at; i < at + digits; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (unsigned)(s[i] - '0');
  }
  *out = v;
  return v >= low && v <= high;
}

}  // namespace

FILETIME FileTimeFromUnix(uint64_t seconds) {
  uint64_t ticks = UnixEpochTicks + seconds * 10000000ull;
  FILETIME t;
  t.dwLowDateTime = (DWORD)ticks;
  t.dwHighDateTime = (DWORD)(ticks >> 32);
  return t;
}

uint64_t FileTimeTicks(const FILETIME &time) {
  return (uint64_t)time.dwHighDateTime << 32 | time.dwLowDateTime;
}

bool ReadSourceDateEpoch(std::optional<uint32_t> *seconds, std::string *error) {
  seconds->reset();
  const char *value = getenv("SOURCE_DATE_EPOCH");
  if (!value || !*value) return true;
  std::string text = value;
  if (!AllDigits(text) || strtoull(value, 0, 10) > 0xFFFFFFFFull) {
    *error = "SOURCE_DATE_EPOCH is not a number of seconds up to 4294967295: " + text;
    return false;
  }
  *seconds = (uint32_t)strtoull(value, 0, 10);
  return true;
}

bool ParseMemberTime(const std::string &text, FILETIME *time, std::string *error) {
  *error = "not a time: '" + text + "' (use @SECONDS or YYYY-MM-DDTHH:MM:SSZ, UTC)";
  if (!text.empty() && text[0] == '@') {
    if (!AllDigits(text.substr(1))) return false;
    *time = FileTimeFromUnix(strtoull(text.c_str() + 1, 0, 10));
    return true;
  }
  unsigned year, month, day, hour = 0, minute = 0, second = 0;
  if (!Number(text, 0, 4, 1601, 9999, &year) || text.size() < 10 || text[4] != '-' ||
      !Number(text, 5, 2, 1, 12, &month) || text[7] != '-' ||
      !Number(text, 8, 2, 1, 31, &day))
    return false;
  static const unsigned MonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > MonthDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  size_t at = 10;
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    if (!Number(text, at + 1, 2, 0, 23, &hour) || at + 3 >= text.size() ||
        text[at + 3] != ':' || !Number(text, at + 4, 2, 0, 59, &minute))
      return false;
    at += 6;
    if (at < text.size() && text[at] == ':') {
      if (!Number(text, at + 1, 2, 0, 59, &second)) return false;
      at += 3;
    }
  }
  if (at < text.size() && text[at] == 'Z') at++;
  if (at != text.size()) return false;
  int64_t days = DaysFromCivil(year, month, day);
  int64_t unix_seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  int64_t ticks = (int64_t)UnixEpochTicks + unix_seconds * 10000000;
  time->dwLowDateTime = (DWORD)(uint64_t)ticks;
  time->dwHighDateTime = (DWORD)((uint64_t)ticks >> 32);
  return true;
}
