// The listing of real inputs, as a user sees it on standard output, compared
// byte for byte with committed golden files: one javac class in class-file
// mode and the README's example archive. The golden files were made by the
// quillon binary; after an intended change of the listing, make them again
// with `LC_ALL=C quillon <input> <folder> > tests/fixtures/golden/<name>.listing`
// from the source folder, and review the diff.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"
#include "test_support.h"

namespace quillon {
namespace {

TEST(ListingGolden, RealInputsListByteForByte) {
  const struct {
    const char* input;  // relative to the source folder, as typed by a user
    const char* golden;
  } rows[] = {
      {"tests/fixtures/classes/fixtures/constants/Constants.class", "Constants.listing"},
      {"examples/example.jar", "example.listing"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    const std::string golden =
        test::ReadFile(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/golden/" + row.golden);
    ASSERT_FALSE(golden.empty());
    // LC_ALL=C below: the listing's doubles use the environment's decimal separator.
    // The input sits in a fresh folder under the same relative path, so the
    // listing names it as in the golden file, and the unit that class-file
    // mode writes to the working folder lands there too.
    namespace fs = std::filesystem;
    const test::TempFolder tmp("golden");
    const fs::path& work = tmp.path();
    fs::create_directories((work / row.input).parent_path());
    fs::copy_file(fs::path(QUILLON_SOURCE_DIR) / row.input, work / row.input);
    std::vector<std::string> args = {row.input};
    if (std::string_view(row.input).ends_with(".jar")) args.push_back((work / "units").string());
    const auto r = test::RunProcess(QUILLON_BINARY, args, work.string(), {}, {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == golden) << "listing differs from " << row.golden << ":\n" << r.out;
  }
}

// Float values in the listing use the decimal separator of the environment's
// numeric locale (LC_ALL, else LC_NUMERIC, else LANG); the C locales use
// ".". A locale with "," is made for the test with localedef.
TEST(ListingGolden, FloatsUseTheDecimalSeparatorOfTheEnvironment) {
  namespace fs = std::filesystem;
  const test::TempFolder tmp("locale");
  const std::string locales = (tmp.path() / "locales").string();
  fs::create_directories(locales);
  const auto made = test::RunProcess("/bin/sh", {"-c", "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8"},
                                     tmp.string());
  if (made.status != 0 || !fs::exists(locales + "/de_DE.UTF-8/LC_NUMERIC"))
    GTEST_SKIP() << "cannot make a de_DE locale: " << made.err;
  const std::string input = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/classes/fixtures/constants/Constants.class";
  // The C library keeps the list of folders that LOCPATH names for good; the
  // leak checker of the sanitizer build would count it against the program.
  const std::string locpath = "LOCPATH=" + locales;
  const std::string keep = "ASAN_OPTIONS=detect_leaks=0";
  const struct {
    std::vector<std::string> environment;
    const char* value;  // the first Float of the class as listed
  } rows[] = {
      {{"LC_ALL=C.UTF-8"}, "0.100000001490116"},
      {{"LC_ALL=POSIX"}, "0.100000001490116"},
      {{locpath, keep, "LC_ALL=", "LC_NUMERIC=", "LANG=de_DE.UTF-8"}, "0,100000001490116"},
      {{locpath, keep, "LC_ALL=", "LC_NUMERIC=C", "LANG=de_DE.UTF-8"}, "0.100000001490116"},
      {{locpath, keep, "LC_ALL=de_DE.UTF-8", "LC_NUMERIC=C"}, "0,100000001490116"},
  };
  for (const auto& row : rows) {
    std::string environment;
    for (const std::string& entry : row.environment) environment += entry + " ";
    SCOPED_TRACE(environment);
    const auto r = test::RunProcess(QUILLON_BINARY, {input}, tmp.string(), {}, row.environment);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("#0074: Float               ") + row.value + " "), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace quillon
