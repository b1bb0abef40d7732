// Choosing classes: the globs on dotted names, the name an entry is chosen
// by, the flags read ahead of the parse, and the program run on real archives.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "classfile/class_file.h"
#include "classfile/class_peek.h"
#include "frontend/class_filter.h"
#include "glob_reference.h"
#include "process_runner.h"
#include "support/streams.h"
#include "support/text.h"
#include "support/text_sink.h"
#include "test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

TEST(ClassFilter, GlobsOnDottedNames) {
  const struct {
    const char* glob;
    const char* name;
    bool matches;
  } rows[] = {
      {"okhttp3.*", "okhttp3.OkHttpClient", true},
      {"okhttp3.*", "okhttp3.internal.Util", false},  // "*" stays within a part
      {"okhttp3.**", "okhttp3.internal.Util", true},
      {"okhttp3.**", "okhttp3", false},
      {"**.internal.**", "okhttp3.internal.Util", true},
      {"**.internal.**", "internal.Util", true},  // "**." also stands for no part
      {"**.internal.**", "okhttp3.internals.Util", false},
      {"**.internal.**", "okhttp3.Internal", false},
      {"*.Foo", "p.Foo", true},
      {"*.Foo", "p.q.Foo", false},
      {"p.Foo$*", "p.Foo$Builder", true},
      {"p.Foo$?", "p.Foo$1", true},
      {"p.Foo$?", "p.Foo$12", false},
      {"p.?", "p..", false},  // "?" is no "."
      {"**", "anything.at.all", true},
      {"p.Foo", "p.Foo", true},
      {"p.Foo", "p.FooBar", false},
      {"", "", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.glob) + " ~ " + row.name);
    EXPECT_EQ(GlobMatches(Ascii(row.glob), Ascii(row.name)), row.matches);
  }
  // Characters beyond ASCII: literals match themselves only, "?" takes one.
  EXPECT_TRUE(GlobMatches(u"com.\u00fc*.\u03a9?", u"com.\u00fcber.\u03a9x"));
  EXPECT_FALSE(GlobMatches(u"com.\u00fc*.\u03a9?", u"com.uber.\u03a9x"));
  EXPECT_FALSE(GlobMatches(u"com.\u00fc*.\u03a9?", u"com.\u00fcber.\u03c9x"));
  EXPECT_TRUE(GlobMatches(u"p.?", u"p.\u00df"));
  // A NUL is a character like another (the fuzzer's first find).
  EXPECT_FALSE(GlobMatches(std::u16string(1, u'\0'), u""));
  EXPECT_TRUE(GlobMatches(std::u16string(1, u'\0'), std::u16string(1, u'\0')));
}

// Every word of up to `max_length` characters from `alphabet`, the empty one
// first.
std::vector<std::u16string> AllWords(std::u16string_view alphabet, std::size_t max_length) {
  std::vector<std::u16string> words{u""};
  for (std::size_t from = 0; from < words.size() && words[from].size() < max_length; ++from)
    for (const char16_t c : alphabet) words.push_back(words[from] + c);
  return words;
}

// Each glob compiled once against each name: the same answer as plain
// backtracking, the first mismatches shown.
void ExpectBacktrackingAnswers(const std::vector<std::u16string>& globs, const std::vector<std::u16string>& names) {
  std::size_t matched = 0;
  std::size_t mismatches = 0;
  for (const std::u16string& glob : globs) {
    const TNameGlob compiled(glob);
    for (const std::u16string& name : names) {
      const bool expected = test::ReferenceGlobMatches(glob, name);
      matched += expected ? 1 : 0;
      if (compiled.Matches(name) != expected && ++mismatches <= 20)
        ADD_FAILURE() << ToUtf8(glob) << " ~ " << ToUtf8(name) << ": expected " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  // Both answers are common, so the agreement is not a vacuous one.
  EXPECT_GT(matched, globs.size());
  EXPECT_LT(matched, globs.size() * names.size() / 2);
}

// Every glob of up to 6 characters from {a, b, ., *, ?} against every name of
// up to 6 characters from {a, b, .}: runs of stars, "**." anywhere, "?" and
// "." side by side and empty parts are all among them.
TEST(ClassFilter, GlobsAnswerAsBacktrackingDoes) {
  ExpectBacktrackingAnswers(AllWords(u"ab.*?", 6), AllWords(u"ab.", 6));
}

// The same for globs whose last steps straddle the 64th, where the set of
// live states goes on in a second word, with a literal beyond ASCII among
// the characters: a long part first, then every short glob; names the same
// part (or one character short of it) then every short name.
TEST(ClassFilter, GlobsAnswerAsBacktrackingDoesPastSixtyFourSteps) {
  const std::vector<std::u16string> tails = AllWords(u"a\u00e9.*?", 4);
  const std::vector<std::u16string> name_tails = AllWords(u"a\u00e9.", 3);
  for (const std::size_t length : {60, 61, 62, 63, 64, 127}) {
    SCOPED_TRACE("a part of " + std::to_string(length) + " characters first");
    const std::u16string part(length, u'p');
    std::vector<std::u16string> globs;
    for (const std::u16string& tail : tails) globs.push_back(part + tail);
    std::vector<std::u16string> names;
    for (const std::u16string& tail : name_tails) {
      names.push_back(part + tail);
      names.push_back(part.substr(1) + tail);
    }
    ExpectBacktrackingAnswers(globs, names);
  }
}

// Globs on which backtracking takes minutes or longer (stars that can each
// take any share of a long run), on names of 200 and 60,000 characters; each
// answers as soon as the name is read.
TEST(ClassFilter, GlobsStayLinearOnHostileNames) {
  const auto repeat = [](std::u16string_view text, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
  };
  const struct {
    std::u16string glob;
    std::u16string name;
    bool matches;
  } rows[] = {
      {u"a.*a*a*a*a*a*a*b", u"a." + repeat(u"a", 198), false},
      {u"a.*a*a*a*a*a*a*b", u"a." + repeat(u"a", 197) + u"b", true},
      {u"a.*a*a*a*a*a*a*b", u"a." + repeat(u"a", 59998), false},
      {u"**a**a**a**a**b", repeat(u"a", 200), false},
      {u"**a**a**a**a**b", repeat(u"a.", 100), false},
      {u"**a**a**a**a**b", repeat(u"a.", 30000) + u"b", true},
      {u"com.**.*Impl*Test", u"com." + repeat(u"Impl", 14999), false},
      {u"com.**.*Impl*Test", u"com." + repeat(u"Impl", 14998) + u"Test", true},
      {u"com.**.*Impl*Test", u"com." + repeat(u"x.Impl", 9999) + u"Test", true},
      {u"com.**.*Impl*Test", u"com." + repeat(u"x.Impl", 9999) + u".Test", false},
      {u"**.internal.**", repeat(u"a.", 30000) + u"internal.X", true},
      {u"**.internal.**", repeat(u"internal", 7500), false},
      // Each "**." may stand for no part: 30 of them, each way, at every dot.
      {repeat(u"**.", 30) + u"b", repeat(u"a.", 30000), false},
      {repeat(u"**.", 30) + u"b", repeat(u"a.", 30000) + u"b", true},
      {repeat(u"**.", 150) + u"b", repeat(u"a.", 30000) + u"b", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(ToUtf8(row.glob) + " ~ " + std::to_string(row.name.size()) + " characters");
    EXPECT_EQ(GlobMatches(row.glob, row.name), row.matches);
    EXPECT_EQ(TNameGlob(row.glob).Matches(row.name), row.matches);
  }
}

TEST(ClassFilter, EntriesAreChosenByTheirDottedName) {
  const struct {
    const char* entry;
    const char* dotted;
  } rows[] = {
      {"okhttp3/OkHttpClient.class", "okhttp3.OkHttpClient"},
      {"classes.jar!/com/x/Foo$Bar.class", "com.x.Foo$Bar"},
      {"classes/java/lang/String.class", "java.lang.String"},
      {"Top.class", "Top"},
  };
  for (const auto& row : rows) EXPECT_EQ(ToUtf8(TClassFilter::DottedEntryName(Ascii(row.entry))), row.dotted);

  const TClassFilter filter({u"okhttp3.**", u"okio.*"}, {u"**.internal.**"}, false);
  EXPECT_TRUE(filter.ChoosesName(u"okhttp3/Call.class"));
  EXPECT_TRUE(filter.ChoosesName(u"okio/Buffer.class"));
  EXPECT_FALSE(filter.ChoosesName(u"okhttp3/internal/Util.class"));
  EXPECT_FALSE(filter.ChoosesName(u"kotlin/Unit.class"));
  EXPECT_TRUE(TClassFilter().ChoosesName(u"kotlin/Unit.class"));
}

// The flags read ahead are those the parser reads, for every fixture class;
// a class cut anywhere in its pool gives none rather than a wrong value.
TEST(ClassFilter, FlagsReadAheadAreTheParsersFlags) {
  for (const fs::path& file : test::FixtureClassFiles()) {
    SCOPED_TRACE(file.string());
    const std::string text = test::ReadFile(file.string());
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    NullSink listing;
    TMemoryStream stream(bytes);
    const TJavaFileClass parsed(stream, u"x.class", listing);
    EXPECT_EQ(PeekClassAccessFlags(bytes), parsed.AccessFlags());
  }
  const std::string text = test::ReadFile(test::FixtureClassFiles().front().string());
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const std::optional<std::uint16_t> whole = PeekClassAccessFlags(bytes);
  std::size_t answered = 0;
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    const std::optional<std::uint16_t> flags = PeekClassAccessFlags(std::span(bytes).first(cut));
    if (flags) {
      EXPECT_EQ(flags, whole) << cut;
    }
    answered += flags ? 1 : 0;
  }
  EXPECT_LT(answered, bytes.size() / 2);  // only cuts behind the flags answer
  EXPECT_EQ(PeekClassAccessFlags(std::vector<std::uint8_t>{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}), std::nullopt);
}

// The options on real archives: okhttp without its internals, and the JDK's
// java.base module with public classes only.
TEST(ClassFilter, RealArchives) {
  const std::string okhttp = "/usr/share/java/okhttp.jar";
  const std::string jmod = "/usr/lib/jvm/java-17-openjdk-amd64/jmods/java.base.jmod";
  if (!fs::exists(okhttp) || !fs::exists(jmod)) GTEST_SKIP() << "okhttp.jar or java.base.jmod not installed";
  const test::TempFolder tmp("filter");
  const auto units = [&](const std::vector<std::string>& args) {
    const test::ProcessResult r = test::RunProcess(QUILLON_BINARY, args, tmp.string());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp.path() / args.back())) names.push_back(entry.path().stem().string());
    return names;
  };
  const std::vector<std::string> chosen =
      units({"-q", "--include", "okhttp3.**", "--exclude", "**.internal.**", okhttp, "okhttp"});
  EXPECT_GT(chosen.size(), 50u);
  for (const std::string& unit : chosen) {
    EXPECT_TRUE(unit.starts_with("okhttp3.")) << unit;
    EXPECT_EQ(unit.find(".internal."), std::string::npos) << unit;
  }
  // Anonymous and local classes (Foo$1, Foo$1Local) have units named Foo_1...
  const std::regex anonymous(".*_[0-9].*");
  const auto count_anonymous = [&](const std::vector<std::string>& names) {
    return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return std::regex_match(n, anonymous); });
  };
  const std::vector<std::string> all = units({"-q", "--include", "java.**", jmod, "all"});
  EXPECT_GT(count_anonymous(all), 100);
  const std::vector<std::string> base = units({"-q", "--public-only", "--exclude", "sun.**", "--exclude", "jdk.**",
                                               "--exclude", "com.sun.**", jmod, "base"});
  EXPECT_GT(base.size(), 1000u);
  EXPECT_EQ(count_anonymous(base), 0);
  for (const std::string& unit : base) {
    EXPECT_FALSE(unit.starts_with("sun.") || unit.starts_with("jdk.") || unit.starts_with("com.sun.")) << unit;
  }
  EXPECT_TRUE(std::find(base.begin(), base.end(), "java.lang.String") != base.end());
  // java.lang.StringCoding is not public.
  EXPECT_TRUE(std::find(base.begin(), base.end(), "java.lang.StringCoding") == base.end());
}

}  // namespace
}  // namespace quillon
