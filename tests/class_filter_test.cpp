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
