// The command-line parser: which words are options, which are arguments, and
// the error line for a command line it cannot take.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/options.h"
#include "support/text.h"

namespace quillon {
namespace {

// Turns each UTF-8 test word into the UTF-16 word ParseOptions takes, keeping their order, so that
// the rows below can be written as plain literals.
std::vector<std::u16string> Words(const std::vector<std::string>& words) {
  std::vector<std::u16string> out;
  for (const std::string& word : words) out.push_back(FromUtf8(word));
  return out;
}

TEST(OptionsTest, OptionsComeBeforeTheInput) {
  struct Row {
    std::vector<std::string> args;
    TOptions expected;
  };
  // Starts from a default TOptions and applies only the row's change, so every field a row does
  // not name must come out of parsing at its default; `{"--"}` uses TOptions{} directly, since
  // nothing at all is set.
  const auto with = [](auto change) {
    TOptions options;
    change(options);
    return options;
  };
  const std::vector<Row> rows = {
      {{"-q", "lib.jar"}, with([](TOptions& o) { o.NoListing = true; o.Arguments = {u"lib.jar"}; })},
      {{"--no-listing", "--verbose", "lib.jar"},
       with([](TOptions& o) { o.NoListing = o.Verbose = true; o.Arguments = {u"lib.jar"}; })},
      {{"-qv", "lib.jar"}, with([](TOptions& o) { o.NoListing = o.Verbose = true; o.Arguments = {u"lib.jar"}; })},
      {{"-h"}, with([](TOptions& o) { o.Help = true; })},
      {{"--help", "--version"}, with([](TOptions& o) { o.Help = o.Version = true; })},
      // Options end at the input: later words are arguments, whatever they look like.
      {{"--", "-q.class"}, with([](TOptions& o) { o.Arguments = {u"-q.class"}; })},
      {{"-v", "--", "--", "out"}, with([](TOptions& o) { o.Verbose = true; o.Arguments = {u"--", u"out"}; })},
      {{"--", "lib.jar", "-out"}, with([](TOptions& o) { o.Arguments = {u"lib.jar", u"-out"}; })},
      {{"--"}, TOptions{}},
      {{"-", "out"}, with([](TOptions& o) { o.Arguments = {u"-", u"out"}; })},
      {{"--unit", "Lib", "--uses=Base=base.jar", "--uses", "X=dir/x=y.jar", "--unit=Other", "lib.jar"},
       with([](TOptions& o) {
         // The later `--unit=Other` replaces the earlier `--unit Lib`: for a single-valued option
         // the last one given wins, as with `-j 1 -qj2 --jobs=3` giving 3.
         o.UnitName = u"Other";
         // `--uses` values gather in command-line order, and each is split at its first '=', so
         // "X=dir/x=y.jar" keeps "dir/x=y.jar" whole as the archive.
         o.Uses = {{u"Base", u"base.jar"}, {u"X", u"dir/x=y.jar"}};
         o.Arguments = {u"lib.jar"};
       })},
      {{"-j", "1", "-qj2", "--jobs=3", "lib.jar"},
       with([](TOptions& o) { o.NoListing = true; o.Jobs = 3; o.Arguments = {u"lib.jar"}; })},
      {{"-j4", "lib.jar"}, with([](TOptions& o) { o.Jobs = 4; o.Arguments = {u"lib.jar"}; })},
      {{"--map", "android.=Androidapi.JNI.App", "--map=okio.Buffer=Okio", "--include", "okhttp3.**", "--exclude",
        "**.internal.**", "--public-only", "lib.jar"},
       with([](TOptions& o) {
         // Both the spaced form and the `=` form of `--map` add to one list in order; a prefix
         // ending in a dot is kept as written.
         o.Maps = {{u"android.", u"Androidapi.JNI.App"}, {u"okio.Buffer", u"Okio"}};
         o.Includes = {u"okhttp3.**"};
         o.Excludes = {u"**.internal.**"};
         o.PublicOnly = true;
         o.Arguments = {u"lib.jar"};
       })},
      // An option's value is taken as it is, even when it looks like an option.
      {{"--unit", "-q", "a.jar"}, with([](TOptions& o) { o.UnitName = u"-q"; o.Arguments = {u"a.jar"}; })},
  };
  // The row's words, joined with spaces, go into the trace, so a failing expectation shows which
  // command line it came from.
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& arg : row.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const TOptionsResult result = ParseOptions(Words(row.args));
    // An empty error comes first: a row that fails to parse then shows its message rather than
    // only a mismatch of fields.
    EXPECT_EQ(ToUtf8(result.Error), "");
    const TOptions& got = result.Options;
    // Fields are compared one at a time, so a failure names the field that differs; a field added
    // to TOptions is not checked here until a line for it is added.
    EXPECT_EQ(got.Help, row.expected.Help);
    EXPECT_EQ(got.Version, row.expected.Version);
    EXPECT_EQ(got.NoListing, row.expected.NoListing);
    EXPECT_EQ(got.Verbose, row.expected.Verbose);
    EXPECT_EQ(got.Jobs, row.expected.Jobs);
    EXPECT_EQ(got.UnitName, row.expected.UnitName);
    EXPECT_EQ(got.Uses, row.expected.Uses);
    EXPECT_EQ(got.Maps, row.expected.Maps);
    EXPECT_EQ(got.Includes, row.expected.Includes);
    EXPECT_EQ(got.Excludes, row.expected.Excludes);
    EXPECT_EQ(got.PublicOnly, row.expected.PublicOnly);
    EXPECT_EQ(got.Arguments, row.expected.Arguments);
  }
}

TEST(OptionsTest, ErrorsNameTheOption) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } rows[] = {
      {{"--x", "lib.jar"}, "quillon: unknown option '--x'"},
      {{"-x"}, "quillon: unknown option '-x'"},
      {{"-qx", "lib.jar"}, "quillon: unknown option '-x'"},
      {{"--help=yes"}, "quillon: option '--help' takes no value"},
      {{"--unit"}, "quillon: option '--unit' needs a value"},
      {{"-j"}, "quillon: option '-j' needs a value"},
      {{"--jobs", "0", "a.jar"}, "quillon: option '--jobs' needs a number from 1, not '0'"},
      {{"-jx", "a.jar"}, "quillon: option '--jobs' needs a number from 1, not 'x'"},
      {{"--unit="}, "quillon: option '--unit' needs a unit name"},
      {{"--uses"}, "quillon: option '--uses' needs a value"},
      {{"--uses", "Base", "lib.jar"}, "quillon: option '--uses' needs UNIT=ARCHIVE, not 'Base'"},
      {{"--uses==base.jar"}, "quillon: option '--uses' needs UNIT=ARCHIVE, not '=base.jar'"},
      {{"--uses=Base="}, "quillon: option '--uses' needs UNIT=ARCHIVE, not 'Base='"},
      {{"--map", "android."}, "quillon: option '--map' needs PREFIX=UNIT, not 'android.'"},
      {{"--include="}, "quillon: option '--include' needs a pattern"},
      // No abbreviations: a later option cannot make an old command line ambiguous.
      {{"--verb", "lib.jar"}, "quillon: unknown option '--verb'"},
      // Taken for the output path, or ignored, these would surprise.
      {{"lib.jar", "out", "-q"}, "quillon: options come before the input"},
      {{"lib.jar", "-q"}, "quillon: options come before the input"},
      {{"lib.jar", "out", "units2"}, "quillon: more than one output path: 'units2'"},
  };
  // Only the error text is checked, byte for byte: it includes the "quillon: " prefix and the
  // quoted word. In "-qx" the message names '-x', the letter after the accepted 'q', and not the
  // whole word.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(ToUtf8(ParseOptions(Words(row.args)).Error), row.error);
  }
}

TEST(OptionsTest, HelpListsEveryOptionUnderTheUsageLine) {
  const std::string help = ToUtf8(HelpText());
  // rfind with a start position of 0 can only find the text at the very start, so this holds only
  // when the help begins with the usage line.
  EXPECT_EQ(help.rfind("usage: Quillon <.class|.jar> [outputpath]\n", 0), 0u);
  for (const char* option : {"  -h, --help ", "      --version ", "  -q, --no-listing ", "  -v, --verbose ",
                             "  -j, --jobs N ", "      --unit NAME ", "      --uses UNIT=ARCHIVE ", "      -- "}) {
    // Each option is looked for right after a newline, with its indent and a trailing space. An
    // option named only inside another line's text, or followed directly by other characters, does
    // not pass.
    EXPECT_NE(help.find("\n" + std::string(option)), std::string::npos) << option;
  }
  // The help must end with a newline, so that whatever is printed after it starts on a line of its
  // own.
  EXPECT_TRUE(help.ends_with("\n"));
  // The version line is checked whole, so any change of the version number must change this test
  // too.
  EXPECT_EQ(ToUtf8(VersionLine()), "quillon 1.4.0.0");
}

}  // namespace
}  // namespace quillon
