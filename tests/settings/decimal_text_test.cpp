// Decimal conversion of settings text: signed 32-bit with limits, and the
// unsigned 64-bit form of the install sizes.
#include "settings/decimal_text.h"

#include <gtest/gtest.h>

namespace {

// ParseDecimalInt's value, and ReadDecimalInt's account of it: whether the
// text was the number alone, and whether the number was beyond the range.
TEST(ParseDecimalInt, Conversions) {
  constexpr int W = 1, P = 0;  // whole, or not (nothing but the number)
  struct {
    const char *text;
    int expected;
    int whole;
    int out_of_range;
  } rows[] = {
      {"7x", 7, P, 0},
      {"abc", 0, P, 0},
      {"-5", -5, W, 0},
      {"+12", 12, W, 0},
      {" \t42", 42, W, 0},
      {"", 0, P, 0},
      {"-", 0, P, 0},
      {"- 5", 0, P, 0},
      {"2147483647", 2147483647, W, 0},
      {"2147483648", 2147483647, W, 1},
      {"12345678901", 2147483647, W, 1},
      {"99999999999999999999999999", 2147483647, W, 1},
      {"-2147483648", -2147483647 - 1, W, 0},
      {"-2147483649", -2147483647 - 1, W, 1},
      {"-99999999999999999999", -2147483647 - 1, W, 1},
      {"99999999999x", 2147483647, P, 1},
      {"0x10", 0, P, 0},
      {"007", 7, W, 0},
      {"64k", 64, P, 0},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(ParseDecimalInt(r.text), r.expected);
    DecimalReading reading;
    ReadDecimalInt(r.text, &reading);
    EXPECT_EQ(reading.value, r.expected);
    EXPECT_EQ(reading.whole, r.whole);
    EXPECT_EQ(reading.out_of_range, r.out_of_range);
  }
}

TEST(ParseDecimalU64, Conversions) {
  struct {
    const char *text;
    ULONGLONG expected;
  } rows[] = {
      {"1234567890123456789", 1234567890123456789ull},
      {"  650000000", 650000000ull},
      {"4294967296x", 4294967296ull},
      {"none", 0},
      {"+3", 3},
      {"-1", ~0ull},
      {"18446744073709551615", ~0ull},
      {"18446744073709551616", ~0ull},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(ParseDecimalU64(r.text), r.expected);
  }
}

}  // namespace
