#pragma once
// The one path of every run, whatever its mode: each input (a class file, or
// every class entry of an archive in directory order) is read, parsed with
// its listing, converted by the run's class sink and committed in order;
// for an archive workers inflate, parse and convert the entries, and the
// calling thread writes each entry's listing and commits what it gave, in
// directory order, so the output is the same on any number of threads. What
// a converted class becomes (a unit file of its own, a part of one library
// unit, the names of a used unit) is the business of the sink.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_kind.h"

namespace quillon {

class TJavaFileClass;
class TRunOutput;
struct TRunPlan;

// What is left to do for a converted class in its turn.
class TCommitStep {
 public:
  virtual ~TCommitStep() = default;
  // Work that need not wait for the entry's turn, done by the worker once
  // its whole batch is converted (so that the batch's system calls come
  // together); a step that was never prepared does it in Commit.
  virtual void Prepare() {}
  virtual void Commit() = 0;
};

class TClassSink {
 public:
  virtual ~TClassSink() = default;
  // Called once on the calling thread, when the walk has found the first
  // class entry and before any is converted.
  virtual void BeforeFirstClass() {}
  // Whether the sink wants the names of every class entry the run will
  // convert before the first is read (ClassEntryNames), which costs an
  // Android library a second read of its nested jars.
  virtual bool WantsClassEntryNames() const { return false; }
  virtual void ClassEntryNames(const std::vector<std::u16string>& /*AEntryNames*/) {}
  // Converts a parsed class; runs on any thread, for different classes at
  // once. Nothing when the class gives nothing (a module or package
  // descriptor). Raises what the generator raises.
  virtual std::unique_ptr<TCommitStep> Convert(const TJavaFileClass& AClass) = 0;
};

struct TArchiveRunCounts {
  std::int64_t ClassesRead = 0;
  std::int64_t UnitsWritten = 0;
  std::int64_t EntriesSkipped = 0;
  // One-unit mode: classes declared without members, from outside the input.
  std::int64_t OutsideClasses = 0;
  // Each-archive mode: archives of the set that could not be read.
  std::int64_t ArchivesSkipped = 0;
  // A unit per class: units the written ones use that the run did not write.
  std::int64_t UnitsNotWritten = 0;
};

// One input of a run.
struct TRunInput {
  std::u16string Path;
  ArchiveKind Kind = ArchiveKind::None;  // None: a class file
  // Whether the run's --include, --exclude and --public-only choose the
  // classes of an archive; an archive read only for the names of its
  // classes (--uses) gives them all.
  bool Filtered = true;

  bool Archive() const { return Kind != ArchiveKind::None; }
};

// Reads the input: every class is parsed (its listing going to `AOutput`),
// converted by `ASink` and committed. In an archive, an entry that fails
// anywhere on the way is skipped with one note, "quillon: skipped <entry>:
// <kind>: <message>", and counted; what fails for a class file ends the run.
// The plan gives the threads. Raises what opening the input raises (the
// walker's errors for an archive that cannot be opened or is not a zip
// archive). Counts classes read and entries skipped into `ACounts`.
void RunClassPipeline(const TRunPlan& APlan, const TRunInput& AInput, TClassSink& ASink, TRunOutput& AOutput,
                      TArchiveRunCounts& ACounts);

}  // namespace quillon
