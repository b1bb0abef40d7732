// A run's output: the listing's decimal separator travels with the run, and
// what an archive read ahead of its turn lists and notes comes out in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/run_output.h"
#include "support/text.h"
#include "support/text_sink.h"

namespace quillon {
namespace {

// The run's own output with its notes kept for the test.
class TRecordingOutput final : public TRunOutput {
 public:
  TRecordingOutput(TextSink& listing, char16_t separator) : TRunOutput(listing, separator) {}
  void Note(std::u16string_view line) override { notes.push_back(ToUtf8(line)); }
  std::vector<std::string> notes;
};

TEST(RunOutputTest, TheSeparatorTurnsToAPointOnceForTheWholeRun) {
  StringSink listing;
  TRecordingOutput run(listing, u',');
  TQuietOutput quiet(run);
  TDeferredOutput deferred(run);
  EXPECT_EQ(run.DecimalSeparator(), u',');
  run.ClassConverted(false);  // a class without fields, methods or interfaces
  EXPECT_EQ(quiet.DecimalSeparator(), u',');
  // A class of an archive read for its names only counts as well.
  quiet.ClassConverted(true);
  for (const TextSink* sink : std::initializer_list<const TextSink*>{&run, &quiet, &deferred})
    EXPECT_EQ(sink->DecimalSeparator(), u'.');
  // Nothing of the quiet one shows.
  quiet.WriteUtf8("listed");
  quiet.Note(u"noted");
  EXPECT_EQ(listing.Text(), "");
  EXPECT_TRUE(run.notes.empty());
}

TEST(RunOutputTest, DeferredListingAndNotesReplayInTheirOrder) {
  // Past the memory the run allows, the listing goes to a scratch file and
  // comes back from it: 80 MiB in pieces, notes between them.
  StringSink listing;
  TRecordingOutput run(listing, u'.');
  std::string expected;
  std::vector<std::string> expected_notes;
  {
    TDeferredOutput deferred(run);
    EXPECT_TRUE(deferred.Wanted());
    for (int i = 0; i < 80; ++i) {
      std::string piece(1 << 20, static_cast<char>('a' + i % 26));
      piece += std::to_string(i);
      expected += piece;
      if (i % 2 == 0) deferred.WriteUtf8(piece);
      else deferred.WriteUtf8Owned(std::move(piece));
      if (i % 20 == 7) {
        deferred.Note(u"note " + Ascii(std::to_string(i)));
        expected_notes.push_back("note " + std::to_string(i));
      }
    }
    EXPECT_EQ(listing.Text(), "") << "nothing shows before its turn";
    EXPECT_TRUE(run.notes.empty());
    deferred.Replay();
  }
  EXPECT_TRUE(listing.Text() == expected) << "the listing came back changed, " << listing.Text().size() << " of "
                                          << expected.size() << " bytes";
  EXPECT_EQ(run.notes, expected_notes);
}

TEST(RunOutputTest, ADeferredOutputOfARunWithoutListingKeepsOnlyNotes) {
  NullSink none;
  TRecordingOutput run(none, u'.');
  TDeferredOutput deferred(run);
  EXPECT_FALSE(deferred.Wanted());
  deferred.WriteUtf8("dropped");
  deferred.Note(u"kept");
  deferred.Replay();
  EXPECT_EQ(run.notes, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace quillon
