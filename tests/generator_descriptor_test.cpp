// The descriptor model: what a descriptor's parameters, result and classes
// read as, for well-formed descriptors and for the damaged shapes the
// generator has always read in its own way.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/types/descriptor.h"
#include "support/text.h"

namespace quillon {
namespace {

// A type as its descriptor would spell it, a malformed element as "?{text}".
std::string Spelled(const TJavaType& type) {
  std::string out(type.Dimensions, '[');
  switch (type.Kind) {
    case TJavaType::TKind::Primitive: out += static_cast<char>(type.Primitive->Letter); break;
    case TJavaType::TKind::Class: out += "L" + ToUtf8(type.Text) + ";"; break;
    case TJavaType::TKind::Void: out += "V"; break;
    case TJavaType::TKind::Malformed: out += "?{" + ToUtf8(type.Text) + "}"; break;
  }
  return out;
}

// "type@position/slot" per parameter.
std::vector<std::string> Parameters(const TDescriptor& descriptor) {
  std::vector<std::string> out;
  for (const TDescriptorParameter& p : descriptor.Parameters())
    out.push_back(Spelled(p.Type) + "@" + std::to_string(p.Position) + "/" + std::to_string(p.Slot));
  return out;
}

TEST(DescriptorTest, ParametersPositionsAndSlots) {
  const struct {
    const char* descriptor;
    std::uint32_t first_slot;
    std::vector<std::string> parameters;
  } cases[] = {
      {"(ILjava/lang/String;[B[[Landroid/os/Bundle;Z)V", 0,
       {"I@0/0", "Ljava/lang/String;@1/1", "[B@2/2", "[[Landroid/os/Bundle;@3/3", "Z@4/4"}},
      // Long and double take two slots; an instance method starts after "this".
      {"(JDI)V", 1, {"J@0/1", "D@1/3", "I@2/5"}},
      {"(JDI)V", 0, {"J@0/0", "D@1/2", "I@2/4"}},
      {"([J[DJ)J", 1, {"[J@0/1", "[D@1/2", "J@2/3"}},
      {"()V", 1, {}},
      {"I", 0, {}},  // a field
      {"Ljava/lang/String;", 0, {}},
      // Damaged lists: a skipped character counts as a position, not a slot.
      {"(XI?Z)V", 0, {"I@1/0", "Z@3/1"}},
      {"(iI)V", 0, {"I@1/0"}},
      {"(Ljava/lang/StringI)V", 0, {"?{Ljava/lang/StringI}@0/0"}},  // a class without ";" takes the rest
      {"(I[Ljava/lang/Object)V", 0, {"I@0/0", "[?{Ljava/lang/Object}@1/1"}},
      {"([)V", 0, {"[?{}@0/0"}},
      {"([X)V", 0, {"[?{X}@0/0"}},
      {"(L)V", 0, {"?{L}@0/0"}},
      {"(L;)V", 0, {"L;@0/0"}},
      {"(Ljava/lang/String;", 0, {}},  // "(" without ")"
      {"(", 0, {}},
      {"(I)(J)V", 0, {"I@0/0"}},
      {"x(J)V", 0, {"J@0/0"}},  // the first "(" anywhere
      {"La(I)b;", 0, {"I@0/0"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Parameters(TDescriptor(Ascii(c.descriptor), c.first_slot)), c.parameters) << c.descriptor;
}

TEST(DescriptorTest, ResultUsesTypeAndDamage) {
  const struct {
    const char* descriptor;
    const char* result;
    const char* uses_type;  // nullptr: none
    bool damaged;
  } cases[] = {
      {"(I)V", "V", "?{V}", false},
      {"()Ljava/lang/String;", "Ljava/lang/String;", "Ljava/lang/String;", false},
      {"([B)[[B", "[[B", "[[B", false},
      {"I", "I", "I", false},
      {"[Landroid/os/Bundle;", "[Landroid/os/Bundle;", "[Landroid/os/Bundle;", false},
      {"La(b;", "La(b;", "La(b;", true},  // a field with "(" in its name
      {"()La)b;", "La)b;", "La)b;", false},
      {"II", "I", "I", true},           // after a primitive letter nothing is read
      {"La;b;", "La;b;", "La;b;", true},  // a class name holding ";"
      {"V", "V", "?{V}", true},
      {"", "?{}", "?{}", true},
      {"(I)", "?{}", "?{}", true},
      {"(I)LfooV", "V", "?{LfooV}", true},  // anything ending in "V" is void
      {"(Ljava/lang/String;", "?{(Ljava/lang/String;}", nullptr, true},
      {"I)Lfoo;", "Lfoo;", "I", true},  // a ")" counts for the uses only at the start
      {"La(I)b;", "?{b;}", "La(I)b;", true},
      {"(XI)V", "V", "?{V}", true},
      {"(I)II", "I", "I", true},
  };
  for (const auto& c : cases) {
    const std::u16string text = Ascii(c.descriptor);  // the model holds views into it
    const TDescriptor descriptor(text);
    EXPECT_EQ(Spelled(descriptor.Result()), c.result) << c.descriptor;
    const std::optional<TJavaType> uses = descriptor.UsesType();
    EXPECT_EQ(uses ? Spelled(*uses) : "none", c.uses_type ? c.uses_type : "none") << c.descriptor;
    EXPECT_EQ(descriptor.Damaged(), c.damaged) << c.descriptor;
  }
}

TEST(DescriptorTest, FieldTypeReadsTheWholeText) {
  const struct {
    const char* text;
    const char* type;
  } cases[] = {
      {"I", "I"},         {"Ijunk;", "I"},    {"[[I", "[[I"},     {"[Ljava/lang/String;", "[Ljava/lang/String;"},
      {"L;", "L;"},       {"L", "?{L}"},      {"", "?{}"},        {"[", "[?{}"},
      {"V", "?{V}"},      {"[V", "[?{V}"},    {"Xabc;", "?{Xabc;}"},
      {"(I)Lfoo;", "?{(I)Lfoo;}"},  // a method descriptor is no field type
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Spelled(ParseFieldType(Ascii(c.text))), c.type) << c.text;
    EXPECT_EQ(Spelled(TDescriptor(Ascii(c.text)).AsFieldType()), c.type) << c.text;
  }
}

// The classes a member's line names: those of its parameters and result as
// the parameter list and the result read them, damaged or not, so that what a
// unit declares or uses for a member is what its line spells.
TEST(DescriptorTest, ClassesNamed) {
  const struct {
    const char* descriptor;
    std::vector<const char*> classes;
  } cases[] = {
      {"(ILjava/lang/String;[B[[Landroid/os/Bundle;Z)Lcom/example/Widget;",
       {"java/lang/String", "android/os/Bundle", "com/example/Widget"}},
      {"([[La/B;)[Lc;", {"a/B", "c"}},
      {"(LLL;)LL;", {"LL", "L"}},
      {"I", {}},
      {"(I)V", {}},
      {"Lfoo;Lbar;", {"foo;Lbar"}},  // one class type whose name holds a ";" (no line spells it)
      {"(XLfoo;)V", {"foo"}},        // a skipped character, then a class
      {"(Lfoo;", {}},                // no ")": no parameters, and no result
      {"(La;Lb)V", {"a"}},           // "Lb" without ";" is no class
      {"La(I)b;", {}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> expected(c.classes.begin(), c.classes.end());
    std::vector<std::string> named;
    TDescriptor(Ascii(c.descriptor)).ForEachClass([&](std::u16string_view name) { named.push_back(ToUtf8(name)); });
    EXPECT_EQ(named, expected) << c.descriptor;
    // The walk that holds no parameters names the same.
    named.clear();
    TDescriptor::ForEachClassIn(Ascii(c.descriptor), [&](std::u16string_view name) { named.push_back(ToUtf8(name)); });
    EXPECT_EQ(named, expected) << c.descriptor << " (not held)";
  }
}

TEST(DescriptorTest, EveryPrimitiveLetterIsFoundAndNoOther) {
  for (const TPrimitiveType& row : PrimitiveTypes) EXPECT_EQ(FindPrimitiveType(row.Letter), &row);
  for (char16_t c = 0; c < 256; ++c) {
    if (FindPrimitiveType(c) == nullptr) continue;
    EXPECT_NE(std::u16string_view(u"BCDFIJSZ").find(c), std::u16string_view::npos) << static_cast<int>(c);
  }
  EXPECT_EQ(FindPrimitiveType(u'V'), nullptr);
  EXPECT_EQ(FindPrimitiveType(u'L'), nullptr);
  EXPECT_EQ(FindPrimitiveType(u'i'), nullptr);
}

}  // namespace
}  // namespace quillon
