// The managed worker's state folder on arbitrary files, read as the worker
// reads it when it starts: the input, split at NUL bytes, is the sequence
// file and then up to eight outbox files. The worker either refuses to start
// with an exception or starts and stops cleanly, and no event file is lost:
// each one stays in the outbox or is set aside in quarantine, except older
// heartbeats, which a newer one replaces.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "infra/adapters/managed/managed_outbox.h"
#include "infra/adapters/managed/managed_server_adapter.h"
#include "tests/fuzz/fuzz_files.h"

namespace fs = std::filesystem;
using namespace infra::adapters;

namespace {

constexpr char kInstance[] = "6f1e3c2a-8b4d-4e5f-9a7b-1c2d3e4f5a6b";
constexpr size_t kMaxOutboxFiles = 8;

size_t FilesIn(const fs::path& folder) {
  std::error_code error;
  size_t count = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

ManagedAdapterOptions Options(const fs::path& state) {
  ManagedAdapterOptions options;
  options.backendOrigin = "https://backend.example";
  options.instanceId = kInstance;
  options.secret = std::string(43, 'A');
  options.mode = "casual_classic";
  options.capacity = 4;
  options.stateDirectory = state;
  options.clock = [] { return std::chrono::steady_clock::now(); };
  options.longPollSeconds = 0;
  // The backend never answers, so nothing leaves the outbox.
  options.request = [](const std::string&, const std::string&, const std::string&, int,
                       const std::atomic<bool>*) { return accounts::HttpResponse{}; };
  options.log = [](const std::string&) {};
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path state = fuzz_files::Folder() / "state";
  fs::remove_all(state);
  fs::create_directories(state / managed::kOutboxFolder);

  std::vector<std::string_view> parts;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; parts.size() <= kMaxOutboxFiles;) {
    const size_t end = input.find('\0', at);
    parts.push_back(input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  // An empty first part means no sequence file at all.
  if (!parts[0].empty()) fuzz_files::Write(state / managed::kSequenceFile, parts[0].data(), parts[0].size());
  size_t heartbeats = 0;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string name = managed::OutboxFileName(i, "00000000-0000-4000-8000-00000000000" + std::to_string(i));
    fuzz_files::Write(state / managed::kOutboxFolder / name, parts[i].data(), parts[i].size());
    const nlohmann::json envelope = nlohmann::json::parse(parts[i], nullptr, false);
    if (envelope.is_object() && envelope.contains("kind") && envelope["kind"] == "heartbeat") ++heartbeats;
  }

  try {
    ManagedServerAdapter adapter(Options(state));
  } catch (const std::exception&) {
    return 0;
  }
  const size_t kept = FilesIn(state / managed::kOutboxFolder) + FilesIn(state / managed::kQuarantineFolder);
  if (kept + heartbeats < parts.size() - 1) std::abort();
  return 0;
}
