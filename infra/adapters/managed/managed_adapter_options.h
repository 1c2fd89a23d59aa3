#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "infra/adapters/accounts/http_client.h"

namespace infra::adapters {

using ManagedClock = std::function<std::chrono::steady_clock::time_point()>;
// Stands in for the HTTPS call of both backend requests (path, method, body,
// time limit in ms, stop flag or null).
using ManagedRequest = std::function<accounts::HttpResponse(const std::string& path, const std::string& method,
                                                            const std::string& body, int timeoutMs,
                                                            const std::atomic<bool>* stop)>;
// One line of the worker's log; the secret never reaches it.
using ManagedLog = std::function<void(const std::string& line)>;

struct ManagedAdapterOptions {
  std::string backendOrigin;  // https, or loopback plain http when allowLoopback
  std::string instanceId;     // canonical UUID text
  std::string secret;         // bearer token of every backend request
  std::string mode;           // "ranked_duel", "casual_duel", "ranked_classic" or "casual_classic"
  std::filesystem::path stateDirectory;
  uint32_t capacity = 0;
  bool allowLoopback = false;
  uint64_t maxOutboxFiles = 4096;
  uint64_t maxOutboxBytes = 33554432;
  ManagedClock clock;
  uint32_t longPollSeconds = 25;  // 0 turns long polling off
  int32_t retrySeconds = 60;
  uint64_t rhythmMs = 500;
  ManagedRequest request;  // empty: the real HTTPS call
  ManagedLog log;          // empty: standard error
};

}  // namespace infra::adapters
