// Which file names the platform refuses or takes for one: the device-name
// rule of Windows (the same function on every system), and this system's
// answers.

#include <gtest/gtest.h>

#include <string>

#include "platform/file_names.h"

namespace quillon {
namespace {

TEST(FileNamesTest, ReservedDeviceNames) {
  const struct {
    const char16_t* name;
    const char16_t* device;
  } rows[] = {
      // The name's first dotted part, in any letter case.
      {u"aux.Foo.pas", u"AUX"}, {u"AUX", u"AUX"},         {u"Con.pas", u"CON"},       {u"nul", u"NUL"},
      {u"prn.x.y.pas", u"PRN"}, {u"com1.pas", u"COM1"},   {u"LPT9", u"LPT9"},         {u"Com7.a", u"COM7"},
      // Superscript digits count as digits.
      {u"com\u00B9.pas", u"COM\u00B9"}, {u"LPT\u00B2", u"LPT\u00B2"}, {u"lpt\u00B3.x", u"LPT\u00B3"},
      // Spaces before the dot are dropped by the system.
      {u"nul .txt", u"NUL"},    {u"aux  ", u"AUX"},
      // Not devices: another first part, a longer or shorter one, a zero, a
      // digit that is no superscript one, two, three.
      {u"p.aux.pas", u""},      {u"auxiliary.pas", u""},  {u"con1.pas", u""},         {u"co.pas", u""},
      {u"com0.pas", u""},       {u"lpt10.pas", u""},      {u"com\u2074.pas", u""},    {u"comx.pas", u""},
      {u"", u""},               {u".aux", u""},           {u"Lib.aux.pas", u""},      {u" aux.pas", u""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(platform::ReservedDeviceName(row.name), std::u16string(row.device))
        << std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name));
}

// Here (a POSIX system) letter case tells names apart and every name a
// unit can have is taken as it is.
TEST(FileNamesTest, ThisSystemTakesNamesAsTheyAre) {
  EXPECT_FALSE(platform::FileNamesIgnoreCase());
  EXPECT_NE(platform::FileNameKey(u"p.a.pas"), platform::FileNameKey(u"p.A.pas"));
  EXPECT_EQ(platform::FileNameKey(u"p.A.pas"), u"p.A.pas");
  for (const char16_t* name : {u"aux.Foo.pas", u"con.pas", u"x.", u"x "})
    EXPECT_EQ(platform::FileNameProblem(name), u"");
}

}  // namespace
}  // namespace quillon
