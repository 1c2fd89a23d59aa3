#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "application/server/managed_event.h"
#include "infra/adapters/managed/managed_adapter_options.h"
#include "infra/adapters/managed/managed_server_adapter.h"
#include "tests/maps/temp_folder.h"
#include "tests/support/read_text.h"
#include "tests/support/stand_in_game_backend.h"

namespace zm_test {

inline constexpr char kInstanceId[] = "6f1c2a40-1b2c-4d3e-8f90-0123456789ab";
inline constexpr char kOtherInstanceId[] = "0a1b2c3d-4e5f-4a6b-9c8d-7e6f5a4b3c2d";
inline const std::string kSecret = "Zk3_-" + std::string(38, 'q');  // 43 characters

// A clock the test moves by hand. The adapter's delivery turns and
// assignment requests come one rhythm of this clock apart, so while it
// stands still no new turn and no new request can begin.
class ManualClock {
 public:
  infra::adapters::ManagedClock Function() const {
    return [now = now_] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now->load())); };
  }
  void Advance(std::chrono::milliseconds step) const {
    now_->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(step).count());
  }

 private:
  std::shared_ptr<std::atomic<int64_t>> now_ =
      std::make_shared<std::atomic<int64_t>>(std::chrono::nanoseconds(std::chrono::hours(1)).count());
};

// The rhythm of ManagedOptions: one step of a ManualClock that makes the next
// turn and the next request due.
inline constexpr std::chrono::milliseconds kRhythm{20};

// Moves the clock on one rhythm at a time until `done` holds. A turn reads
// the clock as it ends, so steps taken while one runs do not make the next
// one due; once `done` holds and the stepping stops, no later turn begins.
inline bool AdvanceUntil(const ManualClock& clock, const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  return WaitUntil(
      [&] {
        if (done()) return true;
        clock.Advance(kRhythm);
        return false;
      },
      limit);
}

inline infra::adapters::ManagedAdapterOptions ManagedOptions(const std::string& origin,
                                                             const std::filesystem::path& stateDirectory) {
  infra::adapters::ManagedAdapterOptions options;
  options.backendOrigin = origin;
  options.instanceId = kInstanceId;
  options.secret = kSecret;
  options.mode = "casual_classic";
  options.stateDirectory = stateDirectory;
  options.capacity = 4;
  options.allowLoopback = true;
  options.clock = [] { return std::chrono::steady_clock::now(); };
  options.longPollSeconds = 0;
  options.retrySeconds = 60;
  options.rhythmMs = static_cast<uint64_t>(kRhythm.count());
  options.log = [](const std::string&) {};
  return options;
}

inline application::server::ManagedEvent CommandApplied(const std::string& commandId) {
  application::server::ManagedEvent event;
  event.kind = "command_applied";
  event.commandId = commandId;
  event.action = "start";
  return event;
}

inline application::server::ManagedEvent Heartbeat(int playerCount = 0) {
  application::server::ManagedEvent event;
  event.kind = "heartbeat";
  event.playerCount = playerCount;
  event.capacity = 4;
  return event;
}

// The number in the sequence file: every event written counts in it.
inline uint64_t WrittenSequence(const std::filesystem::path& stateDirectory) {
  std::ifstream in(stateDirectory / "sequence");
  uint64_t sequence = 0;
  in >> sequence;
  return sequence;
}

// Submits the event until the port takes it, then waits until it is on disk.
inline bool SubmitUntilWritten(application::server::ManagedServerPort& port,
                               const application::server::ManagedEvent& event,
                               const std::filesystem::path& stateDirectory,
                               std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const uint64_t before = WrittenSequence(stateDirectory);
  return WaitUntil([&] { return port.Submit(event); }, limit) &&
         WaitUntil([&] { return WrittenSequence(stateDirectory) > before; }, limit);
}

inline std::vector<std::filesystem::path> OutboxFiles(const std::filesystem::path& stateDirectory) {
  std::vector<std::filesystem::path> files;
  const auto folder = stateDirectory / "outbox";
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// An empty object while the file is missing or not JSON.
inline nlohmann::json ReadJson(const std::filesystem::path& file) {
  nlohmann::json value = nlohmann::json::parse(ReadText(file), nullptr, false);
  return value.is_discarded() ? nlohmann::json::object() : value;
}

}  // namespace zm_test
