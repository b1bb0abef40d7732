// Real classes can be very large: an application's generated resource class
// holds tens of thousands of constants. Such a class must convert, not be
// taken for a hostile one.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "class_builder.h"
#include "classfile/class_file.h"
#include "generator/unit/unit_writer.h"
#include "support/text_sink.h"
#include "support/streams.h"

namespace quillon {
namespace {

TEST(LargeClass, ResourceClassWithTwentyFiveThousandConstants) {
  constexpr std::uint32_t kFields = 25000;
  test::ClassBuilder b("com/app/R$id", "java/lang/Object", 0x0031);  // public final
  for (std::uint32_t i = 0; i < kFields; ++i) {
    b.Field(0x0019, "view_item_" + std::to_string(i), "I")
        .ConstantValue(b.Integer(static_cast<std::int32_t>(0x7F0A0000 + i)));
  }

  std::unique_ptr<TJavaFileClass> cls;
  {
    NullSink listing;
    TMemoryStream stream(b.Bytes());
    cls = std::make_unique<TJavaFileClass>(stream, u"com/app/R$id.class", listing);
  }
  const TUnitText unit = BuildUnitText(*cls).value();
  EXPECT_EQ(unit.UnitName, u"com.app.R_id");
  EXPECT_NE(unit.Bytes.find("  TJR_idview_item_24999 = 2131386791;\r\n"), std::string::npos);
  EXPECT_NE(unit.Bytes.find("    property view_item_0 : Integer read _Getview_item_0;"), std::string::npos);
}

}  // namespace
}  // namespace quillon
