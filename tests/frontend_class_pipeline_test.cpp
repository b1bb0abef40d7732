// The class pipeline on worker threads: what a step does ahead of its turn
// on a worker, and what fails there, keeps the entries' order and counts.

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive_fixtures.h"
#include "class_builder.h"
#include "classfile/class_file.h"
#include "frontend/class_pipeline.h"
#include "frontend/run_output.h"
#include "frontend/run_plan.h"
#include "support/errors.h"
#include "support/text.h"
#include "support/text_sink.h"

namespace quillon {
namespace {

using test::ClassBuilder;
using test::TempFolder;

// Records where each class's step was prepared and committed; the step of a
// class named in `fail_prepare` or `fail_commit` raises there.
class TRecordingSink final : public TClassSink {
 public:
  std::string fail_prepare, fail_commit;
  std::vector<std::string> committed;
  std::atomic<int> prepared{0};
  std::atomic<int> prepared_on_this_thread{0};
  std::thread::id main_thread = std::this_thread::get_id();

  std::unique_ptr<TCommitStep> Convert(const TJavaFileClass& AClass) override {
    return std::make_unique<TStep>(*this, ToUtf8(AClass.FileName()));
  }

 private:
  class TStep final : public TCommitStep {
   public:
    TStep(TRecordingSink& sink, std::string name) : sink_(sink), name_(std::move(name)) {}
    void Prepare() override {
      ++sink_.prepared;
      if (std::this_thread::get_id() == sink_.main_thread) ++sink_.prepared_on_this_thread;
      if (name_ == sink_.fail_prepare) throw Exception(u"cannot prepare");
    }
    void Commit() override {
      if (name_ == sink_.fail_commit) throw Exception(u"cannot commit");
      sink_.committed.push_back(name_);
    }

   private:
    TRecordingSink& sink_;
    std::string name_;
  };
};

TEST(ClassPipelineTest, StepsPreparedOnWorkersKeepTheOrderAndFailInTheirTurn) {
  TempFolder tmp;
  std::vector<test::Entry> entries;
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    entries.push_back(test::ClassEntry(ClassBuilder("p/C" + std::to_string(i))));
    names.push_back(entries.back().name);
  }
  test::MakeZip(tmp / "lib.jar", entries);

  for (const unsigned workers : {0u, 2u}) {
    SCOPED_TRACE(workers);
    TRunPlan plan;
    plan.Input = FromUtf8(tmp / "lib.jar");
    plan.Kind = ArchiveKind::Jar;
    plan.Threads = workers == 0 ? 1 : workers;
    plan.Workers = workers;
    TRecordingSink sink;
    sink.fail_prepare = "p/C17.class";
    sink.fail_commit = "p/C40.class";
    NullSink listing;
    TRunOutput output(listing, u'.');
    TArchiveRunCounts counts;
    RunClassPipeline(plan, {plan.Input, plan.Kind}, sink, output, counts);

    std::vector<std::string> expected;
    for (const std::string& name : names)
      if (name != sink.fail_prepare && name != sink.fail_commit) expected.push_back(name);
    EXPECT_EQ(sink.committed, expected);
    // Every step is prepared, on a worker when there are workers; the one
    // that failed there is skipped in its turn like the one that fails to
    // commit.
    EXPECT_EQ(sink.prepared, 60);
    EXPECT_EQ(sink.prepared_on_this_thread, workers == 0 ? 60 : 0);
    EXPECT_EQ(counts.EntriesSkipped, 2);
  }
}

}  // namespace
}  // namespace quillon
