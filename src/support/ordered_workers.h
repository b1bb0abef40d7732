#pragma once
// Runs jobs on worker threads and hands the results back in the order the jobs
// were submitted. Whatever a job produces (listing text, a unit, an error line)
// can therefore be written out exactly as one thread would have written it.
//
// One thread submits and takes results; the workers only run `work`. At most
// `max_in_flight` jobs are submitted and not yet taken, which bounds memory:
// Submit hands back results that are ready, and waits for the oldest when the
// window is full. With zero workers every job runs inside Submit, on the
// submitting thread, in order: the program behaves as it does without threads.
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
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace quillon {

template <typename Job, typename Result>
class OrderedWorkers {
 public:
  using Work = std::function<Result(Job&)>;
  using Take = std::function<void(Result&)>;

  // `take` receives every result, in submission order, on the submitting thread.
  OrderedWorkers(unsigned workers, std::size_t max_in_flight, Work work, Take take)
      : work_(std::move(work)), take_(std::move(take)),
        max_in_flight_(max_in_flight == 0 ? 1 : max_in_flight), max_workers_(workers) {}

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
    TakeReady(window_.size() >= max_in_flight_ ? 1 : 0);
  }

  // Worker threads started so far.
  std::size_t Workers() const { return threads_.size(); }

  // Takes every remaining result, waiting for each.
  void Finish() {
    while (!window_.empty()) TakeReady(1);
  }

 private:
  struct Slot {
    Job job;
    std::optional<Result> result;
    std::exception_ptr error;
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
      threads_.emplace_back([this] { WorkerLoop(); });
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

  // Takes the results at the front of the window that are done, waiting for
  // at least `at_least` of them.
  void TakeReady(std::size_t at_least) {
    for (std::size_t taken = 0;; ++taken) {
      std::shared_ptr<Slot> front;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (window_.empty()) return;
        if (taken < at_least) {
          done_.wait(lock, [&] { return window_.front()->done; });
        } else if (!window_.front()->done) {
          return;
        }
        front = window_.front();
        window_.pop_front();
      }
      Deliver(*front);
    }
  }

  void WorkerLoop() {
    for (;;) {
      std::shared_ptr<Slot> slot;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++idle_;
        work_ready_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        --idle_;
        // Stopping early (a result failed to be taken): what is left is dropped.
        if (stopping_) return;
        slot = pending_.front();
        pending_.pop_front();
      }
      Run(*slot);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->done = true;
      }
      done_.notify_all();
    }
  }

  Work work_;
  Take take_;
  std::size_t max_in_flight_;
  unsigned max_workers_;
  bool start_failed_ = false;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Slot>> window_;   // submitted, not yet taken; in order
  std::deque<std::shared_ptr<Slot>> pending_;  // submitted, not yet started
  std::size_t idle_ = 0;  // workers waiting for a job
  bool stopping_ = false;
};

}  // namespace quillon
