#include "services/hash_queue.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace services {

namespace {

// How often a test's budget file is read again while it holds hashes back.
constexpr auto kBudgetPoll = std::chrono::milliseconds(5);
// The hash threads yield the cores to the workers: a flood of sign-ins then
// takes what the other requests leave, and a token call never waits for a
// hash to give up its core.
constexpr int kHashNice = 10;

}  // namespace

HashQueue::HashQueue(HashQueueSettings settings) : settings_(std::move(settings)) {
  const int slots = std::max(settings_.slots, 1);
  for (int i = 0; i < slots; ++i) threads_.emplace_back([this] { Serve(); });
}

HashQueue::~HashQueue() {
  std::vector<std::shared_ptr<HashTicket>> refused;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (auto& standing : waiting_) {
      refused.insert(refused.end(), standing.begin(), standing.end());
      standing.clear();
    }
    count_ = 0;
    perGroup_.clear();
  }
  queued_.notify_all();
  for (const auto& ticket : refused) {
    ticket->state_ = HashTicket::State::Refused;
    if (ticket->wake_) ticket->wake_();
  }
  for (std::thread& thread : threads_) thread.join();
}

std::shared_ptr<HashTicket> HashQueue::Submit(Standing standing, const std::string& group, std::function<void()> work,
                                              std::function<void()> wake) {
  auto ticket = std::make_shared<HashTicket>();
  ticket->standing_ = standing;
  ticket->group_ = group;
  ticket->work_ = std::move(work);
  ticket->wake_ = std::move(wake);
  std::shared_ptr<HashTicket> pushedOut;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int room = Room(standing, group);
    if (room < 0) return nullptr;
    if (room < kStandings) {
      pushedOut = waiting_[room].back();
      waiting_[room].pop_back();
      Leave(*pushedOut);
    }
    waiting_[static_cast<int>(standing)].push_back(ticket);
    ++count_;
    ++perGroup_[group];
  }
  queued_.notify_one();
  if (pushedOut) {
    pushedOut->state_ = HashTicket::State::Refused;
    if (pushedOut->wake_) pushedOut->wake_();
  }
  return ticket;
}

bool HashQueue::HasRoom(Standing standing, const std::string& group) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Room(standing, group) >= 0;
}

int HashQueue::Room(Standing standing, const std::string& group) const {
  if (stopping_) return -1;
  const std::size_t most = std::max<std::size_t>(settings_.waiting, 1);
  const auto held = perGroup_.find(group);
  if (count_ >= most / 2 && held != perGroup_.end() && held->second >= settings_.waitingPerGroup) return -1;
  if (count_ < most) return kStandings;
  // The newest of the worst standing below this one gives up its place.
  for (int worse = kStandings - 1; worse > static_cast<int>(standing); --worse) {
    if (!waiting_[worse].empty()) return worse;
  }
  return -1;
}

void HashQueue::Cancel(const std::shared_ptr<HashTicket>& ticket) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& standing = waiting_[static_cast<int>(ticket->standing_)];
    const auto found = std::find(standing.begin(), standing.end(), ticket);
    if (found == standing.end()) return;
    standing.erase(found);
    Leave(*ticket);
  }
  ticket->state_ = HashTicket::State::Refused;
}

// Under the lock.
void HashQueue::Leave(const HashTicket& ticket) {
  --count_;
  const auto held = perGroup_.find(ticket.group_);
  if (held != perGroup_.end() && --held->second == 0) perGroup_.erase(held);
}

// Under the lock.
bool HashQueue::MayStart() {
  if (settings_.budgetFile.empty()) return true;
  std::ifstream file(settings_.budgetFile);
  long long budget = 0;
  return !(file >> budget) || started_ < budget;
}

void HashQueue::Serve() {
  // On Linux the niceness is each thread's own.
  setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kHashNice);
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (stopping_) return;
    if (count_ == 0) {
      queued_.wait(lock);
      continue;
    }
    if (!MayStart()) {
      queued_.wait_for(lock, kBudgetPoll);
      continue;
    }
    std::shared_ptr<HashTicket> ticket;
    for (auto& standing : waiting_) {
      if (standing.empty()) continue;
      ticket = standing.front();
      standing.pop_front();
      break;
    }
    Leave(*ticket);
    ++started_;
    ticket->state_ = HashTicket::State::Running;
    lock.unlock();
    try {
      ticket->work_();
    } catch (...) {
      // What the work gives back stays unset: a check that did not pass.
    }
    ticket->state_ = HashTicket::State::Done;
    if (ticket->wake_) ticket->wake_();
    lock.lock();
  }
}

}  // namespace services
