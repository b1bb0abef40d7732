// The run's output folder: made when needed, held open for the saves into
// it, and made (and opened) again when it goes away during the run.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend/output_folder.h"
#include "support/safe_save.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

TEST(OutputFolderTest, AFolderThatGoesAwayDuringTheRunIsMadeAgain) {
  test::TempFolder tmp;
  const fs::path out = tmp.path() / "out" / "deep";
  TOutputFolder folder(FromUtf8(out.string()));
  folder.Check();
  folder.Save(u"A.pas", "a", std::nullopt);
  EXPECT_EQ(tmp.Entries(out), std::vector<std::string>{"A.pas"});

  // Gone before a save, and before the commit of a unit written ahead: both
  // land in the folder made anew, and so does every save after them.
  fs::remove_all(tmp.path() / "out");
  folder.Save(u"B.pas", "b", std::nullopt);
  std::optional<TPendingSave> pending = TPendingSave::TryStart(folder.UnitPath(u"C.pas"), "c");
  ASSERT_TRUE(pending);
  fs::remove_all(tmp.path() / "out");
  folder.Save(u"C.pas", "c", std::move(pending));
  folder.Save(u"D.pas", "d", std::nullopt);
  pending = TPendingSave::TryStart(folder.UnitPath(u"E.pas"), "e");
  ASSERT_TRUE(pending);
  folder.Save(u"E.pas", "e", std::move(pending));

  EXPECT_EQ(tmp.Entries(out), (std::vector<std::string>{"C.pas", "D.pas", "E.pas"}));
  EXPECT_EQ(test::ReadFile(out / "C.pas"), "c");
  EXPECT_EQ(test::ReadFile(out / "E.pas"), "e");
}

}  // namespace
}  // namespace quillon
