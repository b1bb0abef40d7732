// Number formatting: the listing's byte path must give what the UTF-16 path
// gives, for every width and sign.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/format.h"
#include "support/text.h"

namespace quillon {
namespace {

TEST(Format, DecimalBytesMatchTheTextForm) {
  const std::int64_t values[] = {0,     7,      -2,        9,         10,        99,
                                 100,   12345,  -1000,     65535,     INT32_MIN, INT64_MAX,
                                 INT64_MIN};
  for (std::int64_t value : values) {
    for (int digits : {0, 1, 2, 4, 5, 24, 30}) {
      SCOPED_TRACE(std::to_string(value) + " in " + std::to_string(digits));
      std::string bytes = "x";
      AppendDecimal(bytes, value, digits);
      EXPECT_EQ(bytes, "x" + ToUtf8(DecimalText(value, digits)));
    }
  }
  EXPECT_EQ(ToUtf8(DecimalText(-2, 4)), "-0002");
  EXPECT_EQ(ToUtf8(DecimalText(INT64_MIN)), "-9223372036854775808");
}

TEST(Format, HexBothForms) {
  std::string bytes;
  AppendHex(bytes, 0xCAFEBABE, 8);
  AppendHex(bytes, 0x21, 4);
  AppendHex(bytes, 0, 1);
  EXPECT_EQ(bytes, "CAFEBABE00210");
  std::u16string text;
  AppendHex(text, 0xABCDEF0123456789ull, 1);
  EXPECT_EQ(text, u"ABCDEF0123456789");
}

}  // namespace
}  // namespace quillon
