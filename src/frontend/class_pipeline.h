#pragma once
// The one path of every archive run: the walker reads each class entry in
// directory order, workers inflate, parse and convert it, and the calling
// thread writes each entry's listing and commits what it gave, in directory
// order, so the output is the same on any number of threads. What a
// converted class becomes (a unit file of its own, or a part of one library
// unit) is the business of the run's class sink.

#include <cstdint>
#include <memory>
#include <string>

namespace quillon {

class TextSink;
class TJavaFileClass;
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
};

// Walks the plan's input archive: every class entry is inflated, parsed (its
// listing going to `AListing`), converted by `ASink` and committed. An entry
// that fails anywhere on the way is skipped with one line on standard error,
// "quillon: skipped <entry>: <kind>: <message>", and counted. Raises what the
// walker raises when the archive cannot be opened or is not a zip archive.
// Counts classes read and entries skipped into `ACounts`.
void RunClassPipeline(const TRunPlan& APlan, TClassSink& ASink, TextSink& AListing, TArchiveRunCounts& ACounts);

}  // namespace quillon
