/*
 * Turns the reproducible-build settings into FILETIME values for archive members.
 * ReadSourceDateEpoch reads SOURCE_DATE_EPOCH into an optional count of seconds, and
 * ParseMemberTime turns a --time text into a FILETIME. MemberTime then picks a member's time,
 * either the given one or the file's last-write time, and clamps it to the epoch. Two
 * digit-checking helpers serve both parsers.
 */
#include "tools/qpk/build_time.h"

#include "tools/qpk/file_time.h"
#include "tools/qpk/tool_paths.h"

#include <cstdlib>

namespace {

bool AllDigits(const std::string &s) {
  // At most 19 digits keeps the value below 10^19, so strtoull cannot overflow its 64-bit range
  // before the caller compares the result with 4294967295.
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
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
  // *out is written even when the value is out of range, and false is returned then; for example,
  // "13" read as a month (range 1 to 12) fails.
  return v >= low && v <= high;
}

}  // namespace

bool ReadSourceDateEpoch(std::optional<uint32_t> *seconds, std::string *error) {
  seconds->reset();
  const char *value = getenv("SOURCE_DATE_EPOCH");
  if (!value || !*value) return true;
  std::string text = value;
  // The same digits are read twice: once to test the upper bound in 64 bits, then again to store
  // them once they are known to fit.
  if (!AllDigits(text) || strtoull(value, 0, 10) > 0xFFFFFFFFull) {
    *error = "SOURCE_DATE_EPOCH is not a number of seconds up to 4294967295: " + text;
    return false;
  }
  *seconds = (uint32_t)strtoull(value, 0, 10);
  return true;
}

bool MemberTime(const std::string &host_path, const std::optional<FILETIME> &given,
                const std::optional<uint32_t> &epoch, FILETIME *time) {
  if (given) {
    *time = *given;
  } else {
    HANDLE h = CreateFileA(ToolPath(host_path).c_str(), GENERIC_READ, FILE_SHARE_READ, 0,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    // GetFileTime's last argument receives the last-write time. The handle is closed whether or
    // not the read worked.
    bool ok = h != INVALID_HANDLE_VALUE && GetFileTime(h, 0, 0, time);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) return false;
  }
  // The comparison is made in ticks, so only a time later than the epoch is replaced and earlier
  // file times are kept.
  if (epoch && FileTimeTicks(*time) > FileTimeTicks(FileTimeFromUnix(*epoch)))
    *time = FileTimeFromUnix(*epoch);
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
  // The size check comes after the year is read and before text[4] and text[7] are indexed.
  if (!Number(text, 0, 4, 1601, 9999, &year) || text.size() < 10 || text[4] != '-' ||
      !Number(text, 5, 2, 1, 12, &month) || text[7] != '-' ||
      !Number(text, 8, 2, 1, 31, &day))
    return false;
  // February is given 29 days here; a 29th in a non-leap year is rejected separately on the next
  // line.
  static constexpr unsigned MonthDays[12] = {31, 29, 31, 30, 31, 30,
                                             31, 31, 30, 31, 30, 31};
  // Gregorian rule: a year divisible by 100 but not by 400 is not a leap year.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > MonthDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  size_t at = 10;
  // Positions after the date: HH at 11–12, ':' at 13 and MM at 14–15, so at becomes 16; optional
  // seconds take 17–18, and at becomes 19.
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    // The at + 3 test guards the read of text[at + 3]; Number checks its own bounds.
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
  // Only one optional 'Z' may follow the time; anything else left over, such as an offset, fails.
  if (at != text.size()) return false;
  *time = FileTimeFromTicks(TicksFromCivil(year, month, day, hour, minute, second));
  return true;
}
