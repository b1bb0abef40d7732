// The listing of real inputs, as a user sees it on standard output, compared
// byte for byte with committed golden files: one javac class in class-file
// mode and the README's example archive. The golden files were made by the
// quillon binary; after an intended change of the listing, make them again
// with `LC_ALL=C quillon <input> <folder> > tests/fixtures/golden/<name>.listing`
// from the source folder, and review the diff.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace quillon
