/* Decimal numbers in settings text, converted the way the C library's
 * readers do: leading white space skipped, an optional sign, then digits
 * up to the first other character.  Text that does not begin with a
 * number gives 0. */
#ifndef SETTINGS_DECIMAL_TEXT_H
#define SETTINGS_DECIMAL_TEXT_H

#include "platform/platform.h"

/* Signed 32-bit; a number beyond the range gives the nearest limit
 * (2147483647 or -2147483648). */
int ParseDecimalInt(const char *text);

/* ParseDecimalInt's reading of text, and how it went, for the tools that
 * tell an author what the updater makes of a number. */
typedef struct DecimalReading {
  int value;        /* what ParseDecimalInt gives */
  int whole;        /* 1: digits, and nothing after them (white space and
                       a sign before them allowed) */
  int out_of_range; /* 1: the number was beyond the range, value a limit */
} DecimalReading;
void ReadDecimalInt(const char *text, DecimalReading *reading);
/* Unsigned 64-bit; a minus sign negates modulo 2^64, and a number beyond
 * the range gives 18446744073709551615. */
ULONGLONG ParseDecimalU64(const char *text);

#endif
