#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "generator/naming/java_classes.h"
#include "generator/types/reserved_words.h"
#include "generator/types/type_mapping.h"
#include "support/text.h"

namespace quillon {
namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

TEST(TypeMappingTest, JavaTypeToPascal) {
  const TextCase cases[] = {
      {"B", "Byte"},
      {"C", "Char"},
      {"D", "Double"},
      {"F", "Single"},
      {"I", "Integer"},
      {"J", "Int64"},  // long, never a class
      {"S", "SmallInt"},
      {"Z", "boolean"},
      {"II", "Integer"},  // nothing after a primitive letter is read
      {"Ijunk;", "Integer"},
      {"[I", "TJavaArray<Integer>"},
      {"[[I", "TJavaArray<TJavaArray<Integer>>"},
      {"[Ljava/lang/String;", "TJavaArray<JString>"},
      {"[[Landroid/os/Bundle;", "TJavaArray<TJavaArray<JBundle>>"},
      {"Ljava/lang/String;", "JString"},
      {"Landroid/view/View$OnClickListener;", "JView_OnClickListener"},
      {"La/B$C$D;", "JB_C_D"},
      {"LWidget;", "JWidget"},              // default package
      {"LOuter$Inner;", "JOuter_Inner"},
      {"", ""},                             // nothing left after the "J" is dropped
      {"L", ""},
      {"L;", "J"},
      {"Ljava/lang/String", "JStrin"},      // no ";": the last character still goes
      {"Lcom/example/;", "J"},
      {"X", ""},                            // unknown letter: class rule
      {"Xabc;", "Jabc"},
      {"V", ""},
      {"[", "TJavaArray<>"},
      {"[[", "TJavaArray<TJavaArray<>>"},
      {"[V", "TJavaArray<>"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(ToUtf8(JavaTypeToPascal(Ascii(c.input))), c.expected) << "descriptor " << c.input;
}

TEST(TypeMappingTest, DeepArrayNestsWithoutLimit) {
  // A damaged descriptor may hold far more dimensions than the format allows.
  const std::u16string descriptor = std::u16string(100000, u'[') + u"I";
  const std::u16string type = JavaTypeToPascal(descriptor);
  EXPECT_EQ(type.size(), 100000 * (sizeof("TJavaArray<>") - 1) + 7);
  EXPECT_TRUE(StartsWith(type, u"TJavaArray<TJavaArray<"));
  EXPECT_TRUE(EndsWith(type, u"<Integer" + std::u16string(100000, u'>')));
}

TEST(TypeMappingTest, JavaReturnType) {
  const TextCase cases[] = {
      {"(I)V", "void"},
      {"()V", "void"},
      {"V", "void"},
      {"()Ljava/lang/String;", "JString"},
      {"([B)[B", "TJavaArray<Byte>"},
      {"(Ljava/lang/String;)[[J", "TJavaArray<TJavaArray<Int64>>"},
      {"I", "Integer"},                     // a field descriptor
      {"Ljava/util/List;", "JList"},
      {"[Z", "TJavaArray<boolean>"},
      {"", ""},
      {"()", ""},
      {"(II)Z", "boolean"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(ToUtf8(JavaReturnType(Ascii(c.input))), c.expected) << "descriptor " << c.input;
  // A text without ")" is taken whole: "(" is no primitive letter, so the
  // class rule applies.
  EXPECT_EQ(JavaReturnType(u"(Ljunk/Pascal;"), u"JPascal");
}

TEST(TypeMappingTest, JavaTypeToUnit) {
  struct Case {
    const char* descriptor;
    std::optional<const char*> unit;
  };
  const Case cases[] = {
      {"Ljava/util/List;", "Androidapi.JNI.JavaTypes"},
      {"(I)Landroid/os/Bundle;", "Androidapi.JNI.os"},
      {"[Landroid/view/View;", "Androidapi.JNI.GraphicsContentViewText"},
      {"Landroid/app/Activity;", "android.app.Activity"},
      {"Lcom/example/Outer$Inner;", "com.example.Outer_Inner"},
      {"LWidget;", "Widget"},
      {"(Landroid/os/Bundle;)V", std::nullopt},  // parameters are not looked at
      {"I", std::nullopt},
      {"[I", std::nullopt},
      {"[[Landroid/os/Bundle;", std::nullopt},   // only one "[" is dropped
      {"()[[Ljava/lang/String;", std::nullopt},
      {"()[Ljava/lang/String;", "Androidapi.JNI.JavaTypes"},
      {"", std::nullopt},
      {"(Ljava/lang/String;", std::nullopt},     // "(" without ")"
      {"Landroid/view/ViewGroup;", "Androidapi.JNI.GraphicsContentViewText"},  // row 5 by prefix
      {"Ljavax/net/SocketFactory;", "javax.net.SocketFactory"},                // "java." needs its dot
      {"Landroid/os/storage/StorageManager;", "Androidapi.JNI.os"},
      {"Landroid/util/AttributeSet;", "Androidapi.JNI.Util"},
      {"Landroid/util/PropertyX;", "Androidapi.JNI.Util"},
      {"Landroid/util/Log;", "android.util.Log"},
      {"Landroid/view/KeyEvent$Callback;", "Androidapi.JNI.GraphicsContentViewText"},
      {"Landroid/content/Context;", "Androidapi.JNI.GraphicsContentViewText"},
      {"Landroid/content/ContextWrapper;", "Androidapi.JNI.GraphicsContentViewText"},
      {"Landroid/content/pm/PackageManager$NameNotFoundException;", "Androidapi.JNI.GraphicsContentViewText"},
      {"Landroid/content/pm/PackageInfo;", "android.content.pm.PackageInfo"},
      {"Landroid/content/res/Resources$Theme;", "Androidapi.JNI.GraphicsContentViewText"},
      {"Landroid/location/Criteria;", "Androidapi.JNI.Location"},
      {"Landroid/location/Location;", "android.location.Location"},
      {"Ljava/lang/Object;", "Androidapi.JNI.JavaTypes"},
      {"LJava/lang/Object;", "Java.lang.Object"},  // the prefixes are case-sensitive
      {"L;", ""},                                  // an empty dotted name stays a name
      {"Landroid/os;", "android.os"},              // "android.os." needs its dot
  };
  for (const Case& c : cases) {
    const std::optional<std::u16string> unit = JavaTypeToUnit(Ascii(c.descriptor));
    if (c.unit) {
      ASSERT_TRUE(unit.has_value()) << "descriptor " << c.descriptor;
      EXPECT_EQ(ToUtf8(*unit), *c.unit) << "descriptor " << c.descriptor;
    } else {
      EXPECT_FALSE(unit.has_value()) << "descriptor " << c.descriptor << " gave " << ToUtf8(*unit);
    }
  }
}

TEST(TypeMappingTest, EveryPackageRowFindsItsUnit) {
  // Each row's own prefix finds that row's unit: no earlier row hides it.
  // A row left out of the fixed-size table leaves an empty one at the end,
  // whose empty prefix would take every class no other row takes.
  EXPECT_EQ(PackageUnits.front().Prefix, u"android.os.");
  EXPECT_EQ(PackageUnits.back().Prefix, u"java.");
  for (const TPackageUnit& row : PackageUnits) {
    EXPECT_FALSE(row.Prefix.empty() || row.Unit.empty());
    std::u16string descriptor = u"L" + std::u16string(row.Prefix) + u"X;";
    ReplaceAll(descriptor, u'.', u'/');
    EXPECT_EQ(JavaTypeToUnit(descriptor), std::u16string(row.Unit)) << ToUtf8(row.Prefix);
  }
}

TEST(TypeMappingTest, IsReservedWord) {
  struct Case {
    const char* name;
    bool reserved;
  };
  const Case cases[] = {
      {"String", true}, {"LABEL", true}, {"Index", true}, {"Type", true}, {"END", true},
      {"label", true},  {"read", true},  {"write", true}, {"index", true}, {"name", true},
      {"message", true}, {"default", true}, {"string", true}, {"and", true}, {"writeonly", true},
      {"resourcestring", true}, {"absolute", true}, {"as", true}, {"cdecl", true},
      {"init", false},  {"Value", false}, {"_Getindex", false}, {"types", false},
      {"getName", false}, {"", false}, {"a", false}, {"&end", false}, {"ends", false},
      {"resourcestrings", false}, {"Result", false}, {"Self", false}, {"create", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsReservedWord(Ascii(c.name)), c.reserved) << c.name;
}

// Every word of the table is reserved in any letter case; the 65 reserved
// words proper, and not the directives after them, are also keywords (which
// a unit-name segment may not be). A word left out of the fixed-size table
// leaves an empty one at the end, which would make "" reserved.
TEST(TypeMappingTest, EveryTableWordIsReservedInAnyCase) {
  EXPECT_EQ(ReservedWords.front(), u"and");
  EXPECT_EQ(ReservedWords[65], u"absolute");
  EXPECT_EQ(ReservedWords.back(), u"writeonly");
  for (std::size_t i = 0; i < ReservedWords.size(); ++i) {
    const std::u16string_view word = ReservedWords[i];
    std::u16string upper(word);
    for (char16_t& c : upper) c = static_cast<char16_t>(c - (c >= u'a' && c <= u'z' ? 32 : 0));
    EXPECT_FALSE(word.empty()) << i;
    EXPECT_TRUE(IsReservedWord(word)) << ToUtf8(word);
    EXPECT_TRUE(IsReservedWord(upper)) << ToUtf8(upper);
    EXPECT_FALSE(IsReservedWord(std::u16string(word) + u"_")) << ToUtf8(word);
    EXPECT_EQ(IsReservedKeyword(upper), i < 65) << ToUtf8(word);
  }
}

TEST(TypeMappingTest, ClassNameForms) {
  const struct {
    const char* internal;
    const char* simple;
    const char* dotted;
  } cases[] = {
      {"android/widget/Toast$Callback", "Toast_Callback", "android.widget.Toast_Callback"},
      {"com/example/Widget", "Widget", "com.example.Widget"},
      {"Widget", "Widget", "Widget"},
      {"Outer$Inner$Deeper", "Outer_Inner_Deeper", "Outer_Inner_Deeper"},
      {"", "", ""},
      {"a/b/", "", "a.b."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(SimpleClassName(Ascii(c.internal))), c.simple) << c.internal;
    EXPECT_EQ(ToUtf8(DottedClassName(Ascii(c.internal))), c.dotted) << c.internal;
  }
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// What the java unit's names stand for, asked twice over and in other
// letter cases: a thread keeps the answers it found, and a kept answer must
// be the one a first lookup gives.
TEST(JavaUnitNameTest, AnswersStayTheSameWhenAskedAgain) {
  const struct {
    std::u16string_view base;
    TJavaUnitName kind;
    std::u16string_view internal;
  } cases[] = {
      {u"String", TJavaUnitName::Declared, u"java/lang/String"},
      {u"STRING", TJavaUnitName::Declared, u"java/lang/String"},
      {u"StringClass", TJavaUnitName::Declared, u"java/lang/String"},
      {u"Array", TJavaUnitName::Ambiguous, u""},  // java/lang/reflect/Array and java/sql/Array
      {u"NoClassOfThisName", TJavaUnitName::Unknown, u""},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(ToUtf8(c.base));
      std::u16string_view internal = u"untouched";
      EXPECT_EQ(JavaUnitName(c.base, &internal), c.kind);
      EXPECT_EQ(internal, c.kind == TJavaUnitName::Declared ? c.internal : u"untouched");
      EXPECT_EQ(JavaUnitName(c.base), c.kind);
    }
  }
}

}  // namespace
}  // namespace quillon
