#include "services/hash_queue.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "services/crypto.h"

extern char** environ;

namespace services {

namespace {

// How often a test's budget file is read again while it holds hashes back.
constexpr auto kBudgetPoll = std::chrono::milliseconds(5);
// How often an idle hash thread looks whether its helper has ended, so that
// one killed between hashes does not stay a defunct process.
constexpr auto kReapEvery = std::chrono::seconds(1);
// Longer texts are no job of the service's.
constexpr std::uint32_t kMostJobBytes = 64 * 1024;

bool SendWhole(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A helper that is gone is an answer lost, not a signal that ends the service.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadWhole(int fd, char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void PutSized(std::string& out, const std::string& text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((size >> shift) & 0xFF));
  out += text;
}

bool GetSized(int fd, std::string* text) {
  unsigned char size[4];
  if (!ReadWhole(fd, reinterpret_cast<char*>(size), sizeof size)) return false;
  const std::uint32_t length = size[0] | (size[1] << 8) | (size[2] << 16) | (static_cast<std::uint32_t>(size[3]) << 24);
  if (length > kMostJobBytes) return false;
  text->assign(length, '\0');
  return ReadWhole(fd, text->data(), length);
}

std::string RunHashJob(const HashJob& job) {
  if (job.kind == HashJob::Kind::Verify) return VerifyPassword(job.password, job.text) ? "1" : "";
  PasswordCost cost;
  const std::size_t comma = job.text.find(',');
  if (comma == std::string::npos) return "";
  cost.opsLimit = std::strtoull(job.text.c_str(), nullptr, 10);
  cost.memLimitBytes = static_cast<std::size_t>(std::strtoull(job.text.c_str() + comma + 1, nullptr, 10));
  return HashPassword(job.password, cost);
}

// One helper process and this process's end of its socket.
class Helper {
 public:
  Helper() = default;
  ~Helper() { Stop(); }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // The answer to `job`; nothing when no helper gave one, after running it
  // again on a new helper once.
  std::optional<std::string> Run(const HashJob& job) {
    std::string request(1, static_cast<char>(job.kind));
    PutSized(request, job.password);
    PutSized(request, job.text);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0 && !Start()) continue;
      std::string answer;
      if (SendWhole(fd_, request) && GetSized(fd_, &answer)) return answer;
      Stop();
    }
    return std::nullopt;
  }

  // Lets a helper that ended while idle go; the next hash starts another.
  void Reap() {
    if (pid_ <= 0) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
    pid_ = -1;
    Stop();
  }

 private:
  bool Start() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // Nothing else of the service's: its listener, its database, the other helpers' sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    char program[] = "zelmoran_services";
    char verb[sizeof kHashHelperVerb];
    std::copy(std::begin(kHashHelperVerb), std::end(kHashHelperVerb), verb);
    char* argv[] = {program, verb, nullptr};
    const int failed = ::posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failed != 0) {
      ::close(ends[0]);
      pid_ = -1;
      return false;
    }
    fd_ = ends[0];
    return true;
  }

  // Closing its socket ends the helper.
  void Stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int fd_ = -1;
  pid_t pid_ = -1;
};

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

std::shared_ptr<HashTicket> HashQueue::Submit(Standing standing, const std::string& group, HashJob job,
                                              std::function<void()> wake) {
  auto ticket = std::make_shared<HashTicket>();
  ticket->standing_ = standing;
  ticket->group_ = group;
  ticket->job_ = std::move(job);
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

bool HashQueue::Cancel(const std::shared_ptr<HashTicket>& ticket) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& standing = waiting_[static_cast<int>(ticket->standing_)];
    const auto found = std::find(standing.begin(), standing.end(), ticket);
    if (found == standing.end()) return false;
    standing.erase(found);
    Leave(*ticket);
  }
  ticket->state_ = HashTicket::State::Refused;
  return true;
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
  Helper helper;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (stopping_) return;
    if (count_ == 0) {
      if (queued_.wait_for(lock, kReapEvery) == std::cv_status::timeout) helper.Reap();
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
    // A helper that ended while idle is let go first: it is no attempt of this hash's.
    helper.Reap();
    std::optional<std::string> result = helper.Run(ticket->job_);
    ticket->job_.password.clear();
    if (result) ticket->result_ = std::move(*result);
    ticket->state_ = result ? HashTicket::State::Done : HashTicket::State::Lost;
    if (ticket->wake_) ticket->wake_();
    lock.lock();
  }
}

int RunHashHelper() {
  // Ended by its socket closing, not by the signals of the service's terminal.
  signal(SIGINT, SIG_IGN);
  while (true) {
    char kind = 0;
    if (!ReadWhole(STDIN_FILENO, &kind, 1)) return 0;
    HashJob job;
    job.kind = static_cast<HashJob::Kind>(kind);
    if ((kind != 'V' && kind != 'H') || !GetSized(STDIN_FILENO, &job.password) || !GetSized(STDIN_FILENO, &job.text)) {
      return 1;
    }
    std::string answer;
    PutSized(answer, RunHashJob(job));
    if (!SendWhole(STDOUT_FILENO, answer)) return 1;
  }
}

}  // namespace services
