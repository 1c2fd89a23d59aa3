#pragma once

// The threads that serve the connections. The server keeps a connection on
// one thread for as long as its client keeps it alive, so a fixed pool
// smaller than the number of open connections leaves the newest ones
// waiting, however idle the others are: managed instances, each holding its
// assignment poll open, would starve the players. A few threads wait ready;
// more start when every one is busy, up to a ceiling, and stay for the next
// busy moment.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace services {

class RequestThreads : public httplib::TaskQueue {
 public:
  RequestThreads(std::size_t ready, std::size_t most);
  ~RequestThreads() override;
  RequestThreads(const RequestThreads&) = delete;
  RequestThreads& operator=(const RequestThreads&) = delete;

  void enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void Work();

  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The ceiling of request threads for `ready` of them: room for every managed
// instance's held poll beside the players' connections.
std::size_t MostRequestThreads(std::size_t ready);

}  // namespace services
