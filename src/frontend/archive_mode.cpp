#include "frontend/archive_mode.h"

#include <cerrno>
#include <exception>
#include <vector>

#include "archive/archive_kind.h"
#include "archive/entry_inflate.h"
#include "archive/jar_file.h"
#include "classfile/class_file.h"
#include "generator/library_unit.h"
#include "generator/unit_writer.h"
#include "support/codepage.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/escape.h"
#include "support/format.h"
#include "support/ordered_workers.h"
#include "support/paths.h"
#include "support/safe_save.h"
#include "support/streams.h"
#include "support/text.h"
#include "support/text_sink.h"

namespace quillon {

bool IsArchiveInput(const std::u16string& AInputPath) { return ArchiveKindOf(AInputPath) != ArchiveKind::None; }

TArchiveRun::TArchiveRun(std::u16string AOutputPath, unsigned AThreads, TextSink& AListing)
    : FOutputPath(std::move(AOutputPath)), FThreads(AThreads), FListing(AListing) {}

void TArchiveRun::Run(const std::u16string& AArchivePath) {
  // One error for the whole run, instead of one skipped entry per class.
  // Nothing is made yet: an archive without classes leaves no folder behind.
  if (const int error = FolderWriteError(FOutputPath); error != 0)
    throw MakeCreateError(ExpandFileName(FOutputPath), error);
  // Value texts in listings follow the process's decimal separator, which the
  // first unit with fields sets to "." for the rest of the run: only when it
  // is "." from the start does no entry's listing depend on earlier ones.
  if (FThreads > 1 && DecimalSeparator() == u'.') {
    RunOnThreads(AArchivePath);
    return;
  }
  TJavaJarFile jar(AArchivePath, ArchiveKindOf(AArchivePath));
  jar.SetOnProcessFile([this](TJavaJarFile* Sender, TStream& AStream, const std::u16string& AFileName) {
    ProcessJarEntry(Sender, AStream, AFileName);
  });
  jar.SetOnEntryFailure([this](const std::u16string& AEntryName, const Exception& AError) {
    ReportSkippedEntry(AEntryName, AError);
  });
  jar.Process();
}

void TArchiveRun::ProcessJarEntry(TJavaJarFile* /*Sender*/, TStream& AStream, const std::u16string& AFileName) {
  if (FLibrary != nullptr) AcceptClass(std::nullopt, DigestEntry(AStream, AFileName, FListing), std::nullopt);
  else AcceptClass(ConvertEntry(AStream, AFileName, FListing), std::nullopt, std::nullopt);
}

void TArchiveRun::AcceptClass(std::optional<TConvertedEntry> AEntry, std::optional<TClassDigest> ADigest,
                              std::optional<TPendingSave> APending) {
  ++FCounts.ClassesRead;
  if (FLibrary != nullptr) FLibrary->AddDigest(std::move(ADigest));
  else if (AEntry) CommitEntry(*AEntry, std::move(APending));
}

std::optional<TClassDigest> TArchiveRun::DigestEntry(TStream& AStream, const std::u16string& AEntryName,
                                                     TextSink& AListing) {
  AStream.SetPosition(0);
  return TLibraryUnit::Digest(TJavaFileClass(AStream, AEntryName, AListing));
}

std::optional<TConvertedEntry> TArchiveRun::ConvertEntry(TStream& AStream, const std::u16string& AEntryName,
                                                         TextSink& AListing) {
  AStream.SetPosition(0);
  const TJavaFileClass java_class(AStream, AEntryName, AListing);
  const std::optional<TUnitText> unit = BuildUnitText(java_class);
  if (!unit) return std::nullopt;  // a module or package descriptor: no unit
  return TConvertedEntry{AEntryName, unit->UnitName + u".pas", TextToAnsi(unit->Text)};
}

void TArchiveRun::MakeOutputFolder() {
  if (FOutputPath.empty()) return;
  if (!ForceDirectories(FOutputPath)) {
    const int error = errno;
    throw MakeCreateError(ExpandFileName(FOutputPath), error);
  }
  FFolderMade = true;
}

std::u16string TArchiveRun::UnitPath(const std::u16string& AUnitFileName) const {
  return FOutputPath.empty() ? AUnitFileName : CombinePath(FOutputPath, AUnitFileName);
}

void TArchiveRun::CommitEntry(const TConvertedEntry& AEntry, std::optional<TPendingSave> APending) {
  const std::u16string path = UnitPath(AEntry.UnitFileName);
  if (!FFolderMade) MakeOutputFolder();
  try {
    if (APending) APending->Commit();
    else SaveFileReplacing(path, AEntry.UnitBytes);
  } catch (const EFCreateError&) {
    // The folder may have gone away since it was made: make it once more.
    if (FOutputPath.empty() || !ForceDirectories(FOutputPath)) throw;
    SaveFileReplacing(path, AEntry.UnitBytes);
  }
  ++FCounts.UnitsWritten;
  const auto [earlier, inserted] = FUnitsWritten.try_emplace(AEntry.UnitFileName, AEntry.EntryName);
  if (!inserted) {
    ErrorLine(u"quillon: " + EscapeForReport(path) + u" replaced: " + EscapeForReport(AEntry.EntryName) + u" and " +
              EscapeForReport(earlier->second) + u" map to one unit");
    earlier->second = AEntry.EntryName;
  }
}

void TArchiveRun::ReportSkippedEntry(const std::u16string& AEntryName, const Exception& AError) {
  ++FCounts.EntriesSkipped;
  ErrorLine(u"quillon: skipped " + EscapeForReport(AEntryName) + u": " + Ascii(AError.KindName()) + u": " +
            EscapeForReport(AError.Message()));
}

namespace {

// One entry on its way through the workers: what the walker read, and what
// converting it gave, to be written out in directory order.
struct TEntryJob {
  std::u16string Name;
  TAbRawEntry Stored;  // inflated by the worker
  // The walker could not read the entry: reported in its place in the order.
  std::exception_ptr ReadError;
  bool FolderReady = false;
};

// An error taken to its place in the order, with the kind name and message
// of the one the walker reported.
class TCarriedError : public Exception {
 public:
  explicit TCarriedError(const Exception& error) : Exception(error.Message()), kind_(error.KindName()) {}
  const char* KindName() const noexcept override { return kind_.c_str(); }

 private:
  std::string kind_;
};

struct TEntryResult {
  std::u16string Name;
  std::string Listing;
  std::optional<TConvertedEntry> Converted;
  std::optional<TClassDigest> Digest;  // for a library unit
  std::optional<TPendingSave> Pending;
  std::exception_ptr Error;
};

// Entries go to the workers in batches, so that handing them over costs
// little beside converting them (most classes take some 50 microseconds): a
// batch closes at this many entries or this many declared bytes, whichever
// comes first. Batches held at once per thread bound memory (each entry holds
// its bytes, its listing and its unit) while keeping the threads fed.
constexpr std::size_t kBatchEntries = 16;
constexpr std::uint64_t kBatchBytes = 512 * 1024;
constexpr std::size_t kBatchesInFlightPerThread = 2;

}  // namespace

void TArchiveRun::RunOnThreads(const std::u16string& AArchivePath) {
  const auto convert_one = [this](TEntryJob& job) {
    TEntryResult result;
    result.Name = job.Name;
    if (job.ReadError) {
      result.Error = job.ReadError;
      return result;
    }
    StringSink listing;
    // A listing takes about four times the bytes of its class.
    listing.Reserve(static_cast<std::size_t>(job.Stored.DeclaredSize) * 4 + 4096);
    try {
      TMemoryStream stream(InflateRawEntry(job.Stored));
      job.Stored.Data = {};
      if (FLibrary != nullptr) {
        result.Digest = DigestEntry(stream, job.Name, listing);
        result.Listing = listing.TakeText();
        return result;
      }
      result.Converted = ConvertEntry(stream, job.Name, listing);
      // Writing the unit is most of a unit's cost; only the rename waits for
      // the entry's turn, so that of two units of one name the later wins.
      if (job.FolderReady && result.Converted) {
        try {
          // When the signal cleanup has few slots left, or the save fails,
          // the commit step saves the unit as one thread would.
          result.Pending = TPendingSave::TryStart(UnitPath(result.Converted->UnitFileName),
                                                  result.Converted->UnitBytes);
        } catch (const EFCreateError&) {
        }
      }
    } catch (...) {
      result.Error = std::current_exception();
    }
    result.Listing = listing.TakeText();
    return result;
  };
  const auto commit_one = [this](TEntryResult& result) {
    FListing.WriteUtf8(result.Listing);
    // The error of the entry, raised here in its turn, is reported as the
    // walker reports an entry it skips.
    TJavaJarFile::GuardEntry(
        [&] {
          if (result.Error) std::rethrow_exception(result.Error);
          AcceptClass(std::move(result.Converted), std::move(result.Digest), std::move(result.Pending));
        },
        [&](const Exception& error) { ReportSkippedEntry(result.Name, error); });
  };
  using TBatch = std::vector<TEntryJob>;
  using TBatchResult = std::vector<TEntryResult>;
  OrderedWorkers<TBatch, TBatchResult> workers(
      FThreads, FThreads * kBatchesInFlightPerThread,
      [&](TBatch& batch) {
        TBatchResult results;
        results.reserve(batch.size());
        for (TEntryJob& job : batch) results.push_back(convert_one(job));
        return results;
      },
      [&](TBatchResult& results) {
        for (TEntryResult& result : results) commit_one(result);
      });
  TBatch batch;
  std::uint64_t batch_bytes = 0;
  const auto add = [&](TEntryJob job) {
    batch_bytes += job.Stored.DeclaredSize;
    batch.push_back(std::move(job));
    if (batch.size() < kBatchEntries && batch_bytes < kBatchBytes) return;
    workers.Submit(std::move(batch));
    batch = {};
    batch_bytes = 0;
  };

  TJavaJarFile jar(AArchivePath, ArchiveKindOf(AArchivePath));
  const auto on_entry = [&](std::uint64_t, const std::u16string& AEntryName, TAbRawEntry AEntry) {
    // Workers write units straight into the folder once it is there; it is
    // made here, when the first class entry has been read, as one thread
    // would make it for its first unit.
    if (FLibrary == nullptr && !FFolderMade && !FOutputPath.empty() && ForceDirectories(FOutputPath))
      FFolderMade = true;
    TEntryJob job;
    job.Name = AEntryName;
    job.Stored = std::move(AEntry);
    job.FolderReady = FFolderMade || FOutputPath.empty();
    add(std::move(job));
  };
  // Failures of the walk take their place in the order too, so that their
  // lines stand among the listings as one thread writes them.
  const auto on_failure = [&](std::uint64_t, const std::u16string& AEntryName, const Exception& AError) {
    TEntryJob job;
    job.Name = AEntryName;
    job.ReadError = std::make_exception_ptr(TCarriedError(AError));
    add(std::move(job));
  };
  jar.Walk(on_entry, on_failure);
  if (!batch.empty()) workers.Submit(std::move(batch));
  workers.Finish();
}

TArchiveRunCounts RunArchiveMode(const std::u16string& AArchivePath, const std::u16string& AOutputPath,
                                 unsigned AThreads, TextSink& AListing) {
  TArchiveRun run(AOutputPath, AThreads, AListing);
  run.Run(AArchivePath);
  return run.Counts();
}

}  // namespace quillon
