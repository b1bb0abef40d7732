// Number formatting: decimal and hexadecimal fields, in bytes and in UTF-16.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/format.h"
#include "support/text.h"

namespace quillon {
namespace {

// Zero-padded decimal fields of the listing: the sign before the padding, a
// number wider than its field written in full.
TEST(Format, DecimalFields) {
  const struct {
    std::int64_t value;
    int digits;
    const char* text;
  } rows[] = {
      {0, 0, "0"},         {0, 4, "0000"},       {7, 1, "7"},         {7, 4, "0007"},
      {-2, 4, "-0002"},    {-2, 1, "-2"},        {10, 2, "10"},       {99, 1, "99"},
      {100, 2, "100"},     {12345, 4, "12345"},  {-1000, 5, "-01000"}, {65535, 4, "65535"},
      {INT32_MIN, 0, "-2147483648"},             {INT64_MAX, 24, "000009223372036854775807"},
      {INT64_MIN, 1, "-9223372036854775808"},    {INT64_MIN, 30, "-000009223372036854775808"},  // padding stops at 24 digits
      // Around the short path: below 10000 in a field of up to eight digits.
      {9999, 4, "9999"},   {9999, 8, "00009999"},  {10000, 4, "10000"},  {10000, 8, "00010000"},
      {0, 8, "00000000"},  {5, 9, "000000005"},    {42, 5, "00042"},     {123, -3, "123"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " in " + std::to_string(row.digits));
    std::string bytes = "x";
    AppendDecimal(bytes, row.value, row.digits);
    EXPECT_EQ(bytes, std::string("x") + row.text);
    EXPECT_EQ(ToUtf8(DecimalText(row.value, row.digits)), row.text);
  }
  // Every number of digits, at both ends.
  for (std::uint64_t power = 1; power <= 1000000000000000000u; power *= 10) {
    for (const std::uint64_t magnitude : {power - 1, power, power + 1}) {
      for (const std::int64_t value : {static_cast<std::int64_t>(magnitude), -static_cast<std::int64_t>(magnitude)}) {
        std::string bytes;
        AppendDecimal(bytes, value, 1);
        EXPECT_EQ(bytes, std::to_string(value));
      }
    }
  }
}

TEST(Format, HexBothForms) {
  std::string bytes;
  AppendHex(bytes, 0xCAFEBABE, 8);
  AppendHex(bytes, 0x21, 4);
  AppendHex(bytes, 0, 1);
  EXPECT_EQ(bytes, "CAFEBABE00210");
  bytes.clear();
  AppendHex(bytes, UINT64_MAX, 4);
  AppendHex(bytes, 0xF, 30);  // padding stops at 24 digits
  EXPECT_EQ(bytes, "FFFFFFFFFFFFFFFF00000000000000000000000F");
  std::u16string text;
  AppendHex(text, 0xABCDEF0123456789ull, 1);
  EXPECT_EQ(text, u"ABCDEF0123456789");
}

}  // namespace
}  // namespace quillon
