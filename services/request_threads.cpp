#include "services/request_threads.h"

#include <algorithm>

namespace services {

namespace {

constexpr std::size_t kExtraThreads = 512;

}  // namespace

std::size_t MostRequestThreads(std::size_t ready) { return std::max(ready, std::size_t{1}) + kExtraThreads; }

RequestThreads::RequestThreads(std::size_t ready, std::size_t most) : most_(std::max({most, ready, std::size_t{1}})) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < std::max(ready, std::size_t{1}); ++i) threads_.emplace_back([this] { Work(); });
}

RequestThreads::~RequestThreads() { shutdown(); }

void RequestThreads::enqueue(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    // Every thread busy: one more, so the job does not wait for a
    // connection that may stay open for minutes.
    if (idle_ < jobs_.size() && threads_.size() < most_) threads_.emplace_back([this] { Work(); });
  }
  wake_.notify_one();
}

void RequestThreads::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

void RequestThreads::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      // Jobs already taken in are served before the thread ends.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace services
