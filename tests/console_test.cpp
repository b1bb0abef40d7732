// The console: its encoders must give what plain escaping followed by UTF-8
// encoding gives, and a standard output that cannot be written is reported
// once and remembered.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/escape.h"
#include "process_runner.h"
#include "support/codepage.h"
#include "support/console.h"
#include "support/text.h"

namespace quillon {
namespace {

TEST(ConsoleEncoding, EveryMixOfSpecialCharactersAndBlocks) {
  const std::u16string specials[] = {u"\t", u"\x1F", u"\x7F", u"\u00E9", u"\u20AC",
                                     u"\U0001F600", u"\xD800", u"\xDC00", u"\x0081"};
  for (const std::u16string& special : specials) {
    for (std::size_t length = 0; length <= 20; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::u16string text(length, u'a');
        text.insert(at, special);
        text.append(u"tail text of 17 ch");
        std::string out(text.size() * 3, '\0');
        out.resize(static_cast<std::size_t>(EncodeUtf8(out.data(), text, true) - out.data()));
        EXPECT_EQ(out, ToUtf8(EscapeControlChars(text))) << "special at " << at << " of " << length;
      }
    }
  }
}

// The listing's straight path from class-file bytes must match decoding them
// in the code page, escaping and encoding: every byte, alone and in a run.
TEST(ConsoleEncoding, FileBytesStraightToUtf8MatchTheDecodedPath) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const std::uint8_t byte = static_cast<std::uint8_t>(b);
    all.push_back(static_cast<char>(byte));
    std::string out;
    AppendAnsiAsEscapedUtf8(out, std::string_view(reinterpret_cast<const char*>(&byte), 1));
    EXPECT_EQ(out, ToUtf8(EscapeControlChars(AnsiToText(&byte, 1)))) << "byte " << b;
  }
  // Special bytes at every place around and inside runs of plain ASCII of
  // every length up to a few blocks, word and block paths alike.
  for (const char special : {'\t', '\x7F', '\x80', '\xE9', '\x81', '\x1F', ' '}) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string run(length, 'a');
        run.insert(at, 1, special);
        std::string out;
        AppendAnsiAsEscapedUtf8(out, run);
        EXPECT_EQ(out, ToUtf8(EscapeControlChars(AnsiToText(
                           reinterpret_cast<const std::uint8_t*>(run.data()), run.size()))))
            << "at " << at << " of " << length;
      }
    }
  }
  std::string out = "kept ";
  AppendAnsiAsEscapedUtf8(out, all);
  EXPECT_EQ(out, "kept " + ToUtf8(EscapeControlChars(AnsiToText(
                                reinterpret_cast<const std::uint8_t*>(all.data()), all.size()))));
}

// UTF-8 to UTF-16, with every byte that is no part of a valid sequence kept
// as U+DC00 + byte (so that the native bytes come back), wherever it stands.
TEST(Utf8Decoding, ValidAndInvalidBytesAnywhere) {
  const struct {
    const char* bytes;
    std::u16string text;
  } rows[] = {
      {"", u""},
      {"plain/ascii.class", u"plain/ascii.class"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC" "5", u"\u20AC5"},
      {"a\xF0\x9F\x98\x80" "b", u"a\U0001F600b"},
      {"ab\xFF" "cd", u"ab\xDCFF" u"cd"},
      {"\xC3", u"\xDCC3"},                  // cut short
      {"x\xC0\x80y", u"x\xDCC0\xDC80y"},  // overlong
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},  // a surrogate
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(FromUtf8(row.bytes), row.text);
    EXPECT_EQ(ToNativeBytes(FromUtf8(row.bytes)), row.bytes);
  }
}

// Decoding a run of bytes (eight at a time where they are ASCII) gives what
// decoding each byte alone gives, with a special byte at every place of a
// run long enough for several blocks.
TEST(CodePageDecoding, RunsDecodeAsTheirBytesAlone) {
  EXPECT_EQ(AnsiToText(reinterpret_cast<const std::uint8_t*>("\x80\x81\xE9\x9F\x7F"), 5),
            u"\u20AC\u0081\u00E9\u0178\u007F");
  for (const char special : {'\0', '\x7F', '\x80', '\x81', '\x9F', '\xA0', '\xE9', '\xFF'}) {
    for (std::size_t at = 0; at <= 24; ++at) {
      std::string run = "0123456789abcdefghijklmn";
      run.insert(at, 1, special);
      std::u16string alone;
      for (const char c : run) {
        const auto byte = static_cast<std::uint8_t>(c);
        alone += AnsiToText(&byte, 1);
      }
      std::u16string decoded(run.size(), u'?');
      AnsiToUtf16(decoded.data(), reinterpret_cast<const std::uint8_t*>(run.data()), run.size());
      EXPECT_EQ(decoded, alone) << "byte " << int(static_cast<std::uint8_t>(special)) << " at " << at;
    }
  }
}

// Encoding text in the code page (sixteen ASCII characters at a time where
// it can) gives what encoding each character alone gives, wherever in a
// block the others stand; what the code page lacks becomes "?".
TEST(CodePageEncoding, RunsEncodeAsTheirCharactersAlone) {
  EXPECT_EQ(TextToAnsi(u"\u00E9\u20AC\u0141\u2014\u0081\uFFFD"), "\xE9\x80?\x97\x81?");
  for (const char16_t special : {u'\u0080', u'\u00E9', u'\u00FF', u'\u0141', u'\u20AC', u'\u2014', u'\uFFFD'}) {
    for (std::size_t at = 0; at <= 40; ++at) {
      std::u16string text = u"0123456789abcdefghijklmnopqrstuvwxyzABCD";
      text.insert(at, 1, special);
      std::string alone;
      for (const char16_t c : text) alone += TextToAnsi(std::u16string_view(&c, 1));
      EXPECT_EQ(TextToAnsi(text), alone) << "U+" << std::hex << int(special) << " at " << std::dec << at;
    }
  }
}

// In a child process whose standard output fails in the given way: writes more
// than the buffer holds, a line to standard error, more output, the final
// flush; exits 3 when the failure is remembered. Standard error goes to a file.
test::ProcessResult RunWithFailingOutput(void (*break_output)()) {
  char err_name[] = "/tmp/quillon-console-err-XXXXXX";
  const int err_fd = ::mkstemp(err_name);
  test::ProcessResult result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err_fd, 2);
    break_output();
    const std::string line(99, 'x');
    for (int i = 0; i < 4000; ++i) Console().WriteUtf8(line + "\n");
    Console().WriteUtf8Owned(std::string(100000, 'y'));
    ErrorLine(u"after");
    Console().WriteUtf8("more\n");
    Console().Flush();
    ::_exit(Console().Failed() ? 3 : 4);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  ::lseek(err_fd, 0, SEEK_SET);
  result.err = test::ReadAll(err_fd);
  ::close(err_fd);
  ::unlink(err_name);
  return result;
}

// Texts handed over whole (kept and written with what is buffered around
// them) and texts copied into the buffer come out in the order written,
// whatever their sizes, across flushes and a line on standard error.
TEST(ConsoleOutputOrder, OwnedAndCopiedTextsKeepTheirOrder) {
  char out_name[] = "/tmp/quillon-console-out-XXXXXX";
  const int out_fd = ::mkstemp(out_name);
  std::string expected;
  const std::size_t sizes[] = {10, 4095, 4096, 5000, 70000, 1, 64 * 1024, 200000, 3, 8000};
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      const std::string text(sizes[i], static_cast<char>('a' + (i + round) % 26));
      expected += text;
      expected += "|";
    }
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_fd, 1);
    ::dup2(::open("/dev/null", O_WRONLY), 2);
    for (int round = 0; round < 3; ++round) {
      for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string text(sizes[i], static_cast<char>('a' + (i + round) % 26));
        if ((i + round) % 3 == 0) {
          Console().WriteUtf8(text);
        } else {
          Console().WriteUtf8Owned(std::move(text));
        }
        Console().WriteUtf8("|");
        if (i == 4) ErrorLine(u"flushes standard output first");
      }
    }
    Console().Flush();
    ::_exit(Console().Failed() ? 3 : 0);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ::lseek(out_fd, 0, SEEK_SET);
  const std::string written = test::ReadAll(out_fd);
  ::close(out_fd);
  ::unlink(out_name);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

TEST(ConsoleFailure, ReportedOnceAndRemembered) {
  const struct {
    const char* name;
    void (*break_output)();
    const char* reason;
  } rows[] = {
      {"full device",
       [] { ::dup2(::open("/dev/full", O_WRONLY), 1); },
       "No space left on device"},
      {"closed descriptor", [] { ::close(1); }, "Bad file descriptor"},
      {"pipe without reader, SIGPIPE ignored",
       [] {
         ::signal(SIGPIPE, SIG_IGN);
         int ends[2];
         if (::pipe(ends) != 0) ::_exit(5);
         ::close(ends[0]);
         ::dup2(ends[1], 1);
       },
       "Broken pipe"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const test::ProcessResult r = RunWithFailingOutput(row.break_output);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, std::string("quillon: standard output: ") + row.reason + "\nafter\n");
  }
}

}  // namespace
}  // namespace quillon
