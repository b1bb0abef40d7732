// The listing of real inputs, as a user sees it on standard output, compared
// byte for byte with committed golden files: one javac class in class-file
// mode and the README's example archive. The golden files were made by the
// quillon binary; after an intended change of the listing, make them again
// with `quillon <input> <folder> > tests/fixtures/golden/<name>.listing` from
// the source folder, and review the diff.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "process_runner.h"

namespace quillon {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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
        ReadText(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/golden/" + row.golden);
    ASSERT_FALSE(golden.empty());
    const std::string out = test::MakeTempDir("golden");
    // The C locale: the listing's doubles use the environment's decimal separator.
    const auto r = test::RunProcess(QUILLON_BINARY, {row.input, out}, QUILLON_SOURCE_DIR, {},
                                    {"LC_ALL=C"});
    std::filesystem::remove_all(out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == golden) << "listing differs from " << row.golden << ":\n" << r.out;
  }
}

}  // namespace
}  // namespace quillon
