#include "frontend/class_pipeline.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "archive/entry_inflate.h"
#include "archive/jar_file.h"
#include "archive/zip_archive.h"
#include "classfile/class_file.h"
#include "frontend/run_output.h"
#include "frontend/run_plan.h"
#include "support/escape.h"
#include "support/failure.h"
#include "support/ordered_workers.h"
#include "support/streams.h"
#include "support/text.h"
#include "support/text_sink.h"

namespace quillon {

namespace {

// One entry on its way through the workers: what the walker read, or why it
// could not, to be reported in its place in the order.
struct TEntryJob {
  std::u16string Name;
  TAbRawEntry Stored;  // inflated by the worker
  std::exception_ptr ReadError;
};

struct TEntryResult {
  std::u16string Name;
  std::string Listing;  // what the worker listed; empty when it listed straight to the run's sink
  std::unique_ptr<TCommitStep> Step;
  std::exception_ptr Error;
  // A listing too long to hold: the entry is done again in its turn, listing
  // straight to the run's sink.
  std::optional<std::vector<std::uint8_t>> Redo;
  bool NotChosen = false;  // left out by --public-only: neither listed nor counted
};

// A worker holds at most this much of an entry's listing (real classes list
// to well under 1 MiB; a damaged one of a few MiB can list to hundreds), so
// that memory on any number of threads is that of one thread plus the
// entries in flight.
constexpr std::size_t kMaxHeldListing = 4 * 1024 * 1024;

// Thrown through the parser when the cap is reached; not one of the
// program's errors, so no record guard of the parser takes it.
struct TListingTooLong {};

class TCappedListing final : public TextSink {
 public:
  void WriteUtf8(std::string_view bytes) override {
    if (text_.size() + bytes.size() > kMaxHeldListing) throw TListingTooLong();
    text_.append(bytes);
  }
  void Reserve(std::size_t bytes) { text_.reserve(std::min(bytes, kMaxHeldListing)); }
  std::string TakeText() { return std::move(text_); }

 private:
  std::string text_;
};

// Entries go to the workers in batches, so that handing them over costs
// little beside converting them (most classes take some 50 microseconds): a
// batch closes at this many entries or this many declared bytes, whichever
// comes first.
constexpr std::size_t kBatchEntries = 16;
constexpr std::uint64_t kBatchBytes = 512 * 1024;
// Batches out at once per thread. Results are written out in order, so a
// slow batch holds back those after it; with room for only a few more, the
// other workers ran out of batches and waited (on two cores, a tenth of the
// run). The listings that done batches hold while they wait are bounded
// apart, as a few damaged entries can list to megabytes each.
constexpr std::size_t kBatchesInFlightPerThread = 8;
constexpr std::size_t kMaxHeldListings = 16 * 1024 * 1024;

void ReportSkippedEntry(TRunOutput& AOutput, const std::u16string& AEntryName, const Exception& AError) {
  AOutput.Note(u"quillon: skipped " + EscapeForReport(AEntryName) + u": " + Ascii(AError.KindName()) + u": " +
               EscapeForReport(AError.Message()));
}

// An archive without a single class entry is most likely not what the user
// meant to convert: an Android library renamed to ".jar" holds its classes
// in "classes.jar".
void ReportNoClasses(TRunOutput& AOutput, const TRunInput& AInput) {
  std::u16string line = u"quillon: no classes in " + EscapeForReport(AInput.Path);
  if (AInput.Kind == ArchiveKind::Jar) {
    try {
      TAbZipArchive archive(AInput.Path);
      archive.Load();
      for (std::size_t i = 0; i < archive.ItemList().Count(); ++i) {
        if (archive.ItemList()[i].FileName() == u"classes.jar") {
          line += u" (it holds classes.jar: is it an Android library?)";
          break;
        }
      }
    } catch (const Exception&) {
      // Read once already; the hint is not worth a second error.
    }
  }
  AOutput.Note(line);
}

}  // namespace

void RunClassPipeline(const TRunPlan& APlan, const TRunInput& AInput, TClassSink& ASink, TRunOutput& AOutput,
                      TArchiveRunCounts& ACounts) {
  if (!AInput.Archive()) {
    // A class file is its own one entry, read here; a failure ends the run.
    const TJavaFileClass java_class(AInput.Path, AOutput);
    AOutput.ClassConverted(!java_class.Fields().empty());
    if (std::unique_ptr<TCommitStep> step = ASink.Convert(java_class)) step->Commit();
    ++ACounts.ClassesRead;
    return;
  }
  TextSink& AListing = AOutput;
  const TClassFilter no_filter;
  const TClassFilter& filter = AInput.Filtered ? APlan.Filter : no_filter;
  const unsigned workers = APlan.Workers;
  // The per-entry step (the archive handler): inflates, parses and converts
  // one entry. Without workers it runs on this thread in its turn, so the
  // listing goes straight to the run's sink; a worker lists into a string
  // that is written out in the entry's turn.
  const auto parse_and_convert = [&](TMemoryStream& stream, const std::u16string& name, TextSink& listing) {
    const TJavaFileClass java_class(stream, name, listing);
    AOutput.ClassConverted(!java_class.Fields().empty());
    return ASink.Convert(java_class);
  };
  const auto process_jar_entry = [&](TEntryJob& job) {
    TEntryResult result;
    result.Name = job.Name;
    if (job.ReadError) {
      result.Error = job.ReadError;
      return result;
    }
    TCappedListing captured;
    NullSink dropped;
    TextSink& worker_listing = !AListing.Wanted() ? static_cast<TextSink&>(dropped) : captured;
    if (workers > 0 && AListing.Wanted()) {
      // A listing takes about four times the bytes of its class.
      captured.Reserve(static_cast<std::size_t>(job.Stored.DeclaredSize) * 4 + 4096);
    }
    TMemoryStream stream;
    try {
      stream = TMemoryStream(InflateRawEntry(job.Stored));
      job.Stored.Data = {};
      if (filter.NeedsFlags() && !filter.ChoosesClass(job.Name, stream.Bytes())) {
        result.NotChosen = true;
        return result;
      }
      result.Step = parse_and_convert(stream, job.Name, workers > 0 ? worker_listing : AListing);
    } catch (const TListingTooLong&) {
      result.Redo = stream.TakeBytes();
      return result;
    } catch (...) {
      result.Error = std::current_exception();
    }
    result.Listing = captured.TakeText();
    return result;
  };
  const auto commit = [&](TEntryResult& result) {
    if (result.NotChosen) return;
    if (result.Redo) {
      try {
        TMemoryStream stream(std::move(*result.Redo));
        result.Step = parse_and_convert(stream, result.Name, AListing);
      } catch (...) {
        result.Error = std::current_exception();
      }
    }
    AListing.WriteUtf8Owned(std::move(result.Listing));
    // The error of the entry, raised here in its turn, is reported as the
    // walker reports an entry it skips.
    TJavaJarFile::GuardEntry(
        [&] {
          if (result.Error) std::rethrow_exception(result.Error);
          ++ACounts.ClassesRead;
          if (result.Step) result.Step->Commit();
        },
        [&](const Exception& error) {
          ++ACounts.EntriesSkipped;
          ReportSkippedEntry(AOutput, result.Name, error);
        });
  };

  using TBatch = std::vector<TEntryJob>;
  using TBatchResult = std::vector<TEntryResult>;
  OrderedWorkers<TBatch, TBatchResult> pool(
      workers, std::max(workers, 1u) * kBatchesInFlightPerThread,
      [&](TBatch& batch) {
        TBatchResult results;
        results.reserve(batch.size());
        for (TEntryJob& job : batch) results.push_back(process_jar_entry(job));
        // What the steps write goes out after the whole batch is converted:
        // system calls made one after another cost the kernel less than the
        // same calls spread between conversions.
        for (TEntryResult& result : results) {
          if (!result.Step) continue;
          try {
            result.Step->Prepare();
          } catch (...) {
            // Fails the entry, as a failure of its conversion does.
            result.Error = std::current_exception();
            result.Step.reset();
          }
        }
        return results;
      },
      [&](TBatchResult& results) {
        for (TEntryResult& result : results) commit(result);
      },
      kMaxHeldListings,
      [](const TBatchResult& results) {
        std::size_t bytes = 0;
        for (const TEntryResult& result : results)
          bytes += result.Listing.size() + (result.Redo ? result.Redo->size() : 0);
        return bytes;
      });
  // Without workers each entry is done before the next is read.
  const std::size_t batch_entries = workers > 0 ? kBatchEntries : 1;
  TBatch batch;
  std::uint64_t batch_bytes = 0;
  const auto add = [&](TEntryJob job) {
    batch_bytes += job.Stored.DeclaredSize;
    batch.push_back(std::move(job));
    if (batch.size() < batch_entries && batch_bytes < kBatchBytes) return;
    pool.Submit(std::move(batch));
    batch = {};
    batch_bytes = 0;
  };

  bool first = true;  // no entry handed on or reported yet
  TJavaJarFile jar(AInput.Path, AInput.Kind);
  if (ASink.WantsClassEntryNames()) {
    std::vector<std::u16string> names;
    for (std::u16string& name : jar.ClassEntryNames())
      if (filter.ChoosesName(name)) names.push_back(std::move(name));
    ASink.ClassEntryNames(names);
  }
  bool started = false;  // a chosen class handed on
  const auto on_entry = [&](std::uint64_t, const std::u16string& AEntryName, TAbRawEntry AEntry) {
    first = false;
    if (!filter.ChoosesName(AEntryName)) return;
    if (!started) ASink.BeforeFirstClass();
    started = true;
    add({AEntryName, std::move(AEntry), nullptr});
  };
  // Failures of the walk take their place in the order too, so that their
  // lines stand among the listings as one thread writes them.
  const auto on_failure = [&](std::uint64_t, const std::u16string& AEntryName, const Exception& AError) {
    first = false;  // something was there, if not readable
    add({AEntryName, {}, std::make_exception_ptr(TCarriedError({AError.KindName(), AError.Message()}))});
  };
  jar.Walk(on_entry, on_failure);
  if (!batch.empty()) pool.Submit(std::move(batch));
  pool.Finish();
  if (first) ReportNoClasses(AOutput, AInput);
}

}  // namespace quillon
