#pragma once
// Runs jobs on worker threads and hands the results back in the order the jobs
// were submitted. Whatever a job produces (listing text, a unit, an error line)
// can therefore be written out exactly as one thread would have written it.
//
// One thread submits and takes results; the workers only run `work`. At most
// `max_in_flight` jobs are submitted and not yet taken, and past `max_held`
// of results waiting for an earlier one (weighed by `weigh`) workers start
// only the oldest job, which bounds memory: Submit hands back results that
// are ready, and waits for the oldest while the window is full. With zero
// workers every job runs inside Submit, on the submitting thread, in order:
// the program behaves as it does without threads.
//
// Workers are started as jobs come and find none idle, up to the number
// asked for, so a few jobs never start many threads. A thread that cannot be
// started (the process's limits) leaves the pool with those it has; with
// none, jobs run inside Submit as with zero workers.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/out_of_memory.h"

namespace quillon {

template <typename Job, typename Result>
class OrderedWorkers {
 public:
  using Work = std::function<Result(Job&)>;
  using Take = std::function<void(Result&)>;
  using Weigh = std::function<std::size_t(const Result&)>;

  // `take` receives every result, in submission order, on the submitting thread.
  OrderedWorkers(unsigned workers, std::size_t max_in_flight, Work work, Take take,
                 std::size_t max_held = std::numeric_limits<std::size_t>::max(), Weigh weigh = {})
      : work_(std::move(work)), take_(std::move(take)), weigh_(std::move(weigh)),
        max_in_flight_(max_in_flight == 0 ? 1 : max_in_flight), max_held_(max_held), max_workers_(workers) {}

  ~OrderedWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  // Queues a job. Results that are ready by then are taken first; when the
  // window is full, waits for the oldest job and takes its result.
  void Submit(Job job) {
    auto slot = std::make_shared<Slot>();
    slot->job = std::move(job);
    StartWorkerIfNeeded();
    if (threads_.empty()) {
      Run(*slot);
      Deliver(*slot);
      return;
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      window_.push_back(slot);
      pending_.push_back(slot);
    }
    work_ready_.notify_one();
    TakeReady(false);
  }

  // Worker threads started so far.
  std::size_t Workers() const { return threads_.size(); }

  // Takes every remaining result, waiting for each.
  void Finish() { TakeReady(true); }

 private:
  struct Slot {
    Job job;
    std::optional<Result> result;
    std::exception_ptr error;
    std::size_t weight = 0;  // of the result, while it waits to be taken
    bool done = false;
  };

  // One more worker when every started one is busy with a job already.
  void StartWorkerIfNeeded() {
    if (start_failed_ || threads_.size() >= max_workers_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (idle_ > pending_.size()) return;
    }
    try {
      threads_.emplace_back([this] {
        // Before anything else: the allocator may fail as it starts on a
        // new thread, where no exception can report it.
        platform::StartThreadAllocator();
        WorkerLoop();
      });
    } catch (const std::system_error&) {
      start_failed_ = true;
    }
  }

  void Run(Slot& slot) {
    try {
      slot.result.emplace(work_(slot.job));
    } catch (...) {
      slot.error = std::current_exception();
    }
  }

  void Deliver(Slot& slot) {
    if (slot.error) std::rethrow_exception(slot.error);
    take_(*slot.result);
  }

  // Takes the results at the front of the window that are done, and waits
  // for the oldest while the window is full (or, with `all`, until every
  // result is taken).
  void TakeReady(bool all) {
    for (;;) {
      std::shared_ptr<Slot> front;
      bool wake_workers = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (window_.empty()) return;
        if (!window_.front()->done) {
          if (!all && window_.size() < max_in_flight_ && held_ <= max_held_) return;
          done_.wait(lock, [&] { return window_.front()->done; });
        }
        front = window_.front();
        window_.pop_front();
        // Workers held back by the weight may go on, or take the oldest.
        wake_workers = held_ > max_held_;
        held_ -= front->weight;
      }
      if (wake_workers) work_ready_.notify_all();
      Deliver(*front);
    }
  }

  void WorkerLoop() {
    for (;;) {
      std::shared_ptr<Slot> slot;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++idle_;
        // Past the weight, only the oldest job is started: results made now
        // would wait for it.
        work_ready_.wait(lock, [&] {
          return stopping_ ||
                 (!pending_.empty() && (held_ <= max_held_ || pending_.front() == window_.front()));
        });
        --idle_;
        // Stopping early (a result failed to be taken): what is left is dropped.
        if (stopping_) return;
        slot = pending_.front();
        pending_.pop_front();
      }
      Run(*slot);
      const std::size_t weight = slot->result && weigh_ ? weigh_(*slot->result) : 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->done = true;
        slot->weight = weight;
        held_ += weight;
      }
      done_.notify_all();
    }
  }

  Work work_;
  Take take_;
  Weigh weigh_;
  std::size_t max_in_flight_;
  std::size_t max_held_;
  unsigned max_workers_;
  bool start_failed_ = false;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Slot>> window_;   // submitted, not yet taken; in order
  std::deque<std::shared_ptr<Slot>> pending_;  // submitted, not yet started
  std::size_t idle_ = 0;  // workers waiting for a job
  std::size_t held_ = 0;  // weight of the results done and not yet taken
  bool stopping_ = false;
};

}  // namespace quillon
