/* Decimal conversion of settings text. */
#include "settings/decimal_text.h"

static int IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int IsDigit(char c) { return c >= '0' && c <= '9'; }

/* Skips white space and the sign; *negative tells which sign it was. */
static const char *SkipToDigits(const char *text, int *negative) {
  while (IsWhiteSpace(*text)) text++;
  *negative = (*text == '-');
  if (*text == '-' || *text == '+') text++;
  return text;
}

void ReadDecimalInt(const char *text, DecimalReading *reading) {
  int negative, beyond = 0;
  const char *digits;
  /* The magnitude stops growing at 2^31, the largest any result needs;
   * so the digit loop never overflows, however many digits follow. */
  const ULONGLONG limit = 0x80000000ull;
  ULONGLONG magnitude = 0;
  digits = text = SkipToDigits(text, &negative);
  for (; IsDigit(*text); text++) {
    magnitude = magnitude * 10 + (ULONGLONG)(*text - '0');
    if (magnitude > limit) {
      magnitude = limit;
      beyond = 1;
    }
  }
  reading->whole = text > digits && *text == 0;
  if (negative) {
    reading->value = (int)(-(LONGLONG)magnitude);
    reading->out_of_range = beyond;
  } else {
    reading->value = magnitude >= limit ? 0x7fffffff : (int)magnitude;
    reading->out_of_range = magnitude >= limit;
  }
}

int ParseDecimalInt(const char *text) {
  DecimalReading reading;
  ReadDecimalInt(text, &reading);
  return reading.value;
}

ULONGLONG ParseDecimalU64(const char *text) {
  int negative;
  int overflow = 0;
  ULONGLONG value = 0;
  const ULONGLONG max = ~0ull;
  for (text = SkipToDigits(text, &negative); IsDigit(*text); text++) {
    ULONGLONG digit = (ULONGLONG)(*text - '0');
    if (value > (max - digit) / 10)
      overflow = 1;
    else
      value = value * 10 + digit;
  }
  if (overflow) return max;
  return negative ? (ULONGLONG)0 - value : value;
}
