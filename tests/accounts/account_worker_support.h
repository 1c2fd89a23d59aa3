#pragma once

// A worker under the test's hand: its clock moves only when told, and it is
// held inside its first command until released, so the queue fills behind it.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infra/adapters/accounts/client/account_worker.h"

namespace zm_account_test {

namespace accounts = infra::adapters::accounts;

inline infra::adapters::AccountAdapterOptions WorkerOptions() {
  infra::adapters::AccountAdapterOptions options;
  // Never reached: the name cannot resolve and the folder cannot be made
  // (a path below a device), so no command touches the network or the disk.
  options.accountOrigin = "https://accounts.invalid";
  options.websiteOrigin = "https://www.example.com";
  options.vaultDirectory = "/dev/null/accounts";
  options.clientVersion = "1.0.0";
  return options;
}

struct SeenCommand {
  std::uint32_t kind = 0;
  std::uint64_t requestId = 0;
  std::uint32_t number = 0;
  std::string target;
  std::array<std::uint8_t, 32> challenge{};
  std::string userName;
  std::string password;
  std::string body;
  std::string selector;
};

// Asks `done` every millisecond for up to 20 s.
inline bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class HeldWorker {
public:
  // Runs on the worker thread before the command is recorded, inside the
  // worker's guard: what it throws, the worker catches.
  std::function<void(const accounts::Command&)> onCommand;

  accounts::WorkerHooks Hooks() {
    accounts::WorkerHooks hooks;
    hooks.now = [this] { return base_ + std::chrono::milliseconds(offsetMs_.load()); };
    hooks.process = [this](const accounts::Command& command) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        holding_ = !released_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
      }
      std::exception_ptr thrown;
      try {
        if (onCommand) onCommand(command);
      } catch (...) {
        thrown = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({command.kind, command.requestId, command.number, command.target, command.challenge,
                         command.userName, command.password, command.body, command.selector});
        changed_.notify_all();
      }
      if (thrown) std::rethrow_exception(thrown);
    };
    return hooks;
  }

  // Until the worker sits inside a command, held there.
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return holding_; });
  }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  bool WaitForCommands(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return seen_.size() >= count; });
  }

  std::vector<SeenCommand> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

  std::vector<std::uint32_t> Kinds() {
    std::vector<std::uint32_t> kinds;
    for (const SeenCommand& seen : Seen()) kinds.push_back(seen.kind);
    return kinds;
  }

  void AdvanceClock(std::chrono::milliseconds by) { offsetMs_ += by.count(); }
  accounts::SteadyTime ClockNow() const { return base_ + std::chrono::milliseconds(offsetMs_.load()); }

private:
  const accounts::SteadyTime base_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offsetMs_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SeenCommand> seen_;
  bool released_ = false;
  bool holding_ = false;
};

}  // namespace zm_account_test
