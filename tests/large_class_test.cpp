// Real classes can be very large: an application's generated resource class
// holds tens of thousands of constants. Such a class must convert, not be
// taken for a hostile one.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "class_bytes.h"
#include "classfile/class_file.h"
#include "generator/unit_writer.h"
#include "support/console.h"
#include "support/streams.h"

namespace quillon {
namespace {

TEST(LargeClass, ResourceClassWithTwentyFiveThousandConstants) {
  constexpr std::uint32_t kFields = 25000;
  // Pool: 1 Class, 2 its name, 3 "I", 4 "ConstantValue", then per field a
  // name and an Integer.
  test::ClassBytes b;
  b.header(5 + 2 * kFields).klass(2).utf8("com/app/R$id").utf8("I").utf8("ConstantValue");
  for (std::uint32_t i = 0; i < kFields; ++i)
    b.utf8("view_item_" + std::to_string(i)).integer(static_cast<std::int32_t>(0x7F0A0000 + i));
  b.class_header(0x31, 1, 0).u2(0).u2(kFields);
  for (std::uint32_t i = 0; i < kFields; ++i)
    b.member(0x19, 5 + 2 * i, 3, 1).attribute(4, 2).u2(6 + 2 * i);
  b.u2(0).u2(0);

  std::unique_ptr<TJavaFileClass> cls;
  {
    ScopedConsoleCapture capture;
    TMemoryStream stream(b.bytes());
    cls = std::make_unique<TJavaFileClass>(stream, u"com/app/R$id.class");
  }
  const TUnitText unit = BuildUnitText(*cls).value();
  EXPECT_EQ(unit.UnitName, u"com.app.R_id");
  EXPECT_NE(unit.Text.find(u"  TJR_idview_item_24999 = 2131386791;\r\n"), std::u16string::npos);
  EXPECT_NE(unit.Text.find(u"    property view_item_0 : Integer read _Getview_item_0;"), std::u16string::npos);
}

}  // namespace
}  // namespace quillon
