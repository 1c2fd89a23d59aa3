/*
 * Holds the file formats and disk steps of the event outbox: names and envelopes for events,
 * durable writes, whole reads, the sequence counter and the quarantine move. The functions share
 * no state and take no locks, so the caller must keep two threads from working on the same files.
 * Failures are thrown as exceptions, never returned.
 */
#include "infra/adapters/managed/managed_outbox.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "infra/files/atomic_file.h"

namespace infra::adapters::managed {

namespace fs = std::filesystem;
using nlohmann::json;

std::string FormatUtc(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string OutboxFileName(uint64_t sequence, const std::string& eventId) {
  char digits[32] = {};
  // The largest uint64_t has exactly 20 digits, so no sequence makes a longer name and breaks the
  // sort order.
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(sequence));
  return std::string(digits) + "-" + eventId + ".json";
}

bool IsOutboxFile(const fs::path& path) {
  return path.extension() == ".json";
}

json BuildEnvelope(const application::server::ManagedEvent& event, const std::string& eventId,
                   const std::string& instanceId, const std::string& occurredAt, json payload, uint64_t sequence) {
  json envelope = json::object();
  // An empty id is sent as null; the key itself is present in each envelope.
  envelope["allocationId"] = event.allocationId.empty() ? json(nullptr) : json(event.allocationId);
  envelope["eventId"] = eventId;
  envelope["instanceId"] = instanceId;
  envelope["kind"] = event.kind;
  envelope["matchId"] = event.matchId.empty() ? json(nullptr) : json(event.matchId);
  envelope["occurredAt"] = occurredAt;
  envelope["payload"] = std::move(payload);
  envelope["schemaVersion"] = 1;
  envelope["sequence"] = sequence;
  return envelope;
}

void AtomicWrite(const fs::path& path, const std::string& text) {
  std::string error;
  if (!infra::WriteFileAtomically(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), {}, &error)) {
    throw std::runtime_error("Cannot write " + path.string() + ": " + error);
  }
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("Cannot read " + path.string());
  return text.str();
}

uint64_t ReadSequenceFile(const fs::path& path) {
  std::error_code error;
  const bool exists = fs::exists(path, error);
  // A failed check is not taken for a missing file, as that would return 0 and restart the
  // numbering.
  if (error) throw std::runtime_error("Outbox sequence file unreadable: " + path.string());
  if (!exists) return 0;
  std::string text;
  try {
    text = ReadWholeFile(path);
  } catch (const std::exception&) {
    throw std::runtime_error("Outbox sequence file unreadable: " + path.string());
  }
  bool digitsOnly = !text.empty() && text.size() <= 20;
  uint64_t value = 0;
  for (char c : text) {
    // Even a trailing newline is refused; the file holds bare digits.
    if (c < '0' || c > '9') {
      digitsOnly = false;
      break;
    }
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so the value cannot wrap: after 1844674407370955161 a 5 still
    // fits and a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      digitsOnly = false;
      break;
    }
    value = value * 10 + digit;
  }
  if (!digitsOnly) throw std::runtime_error("Outbox sequence file unreadable: " + path.string());
  return value;
}

fs::path QuarantineFile(const fs::path& stateDirectory, const fs::path& file) {
  const fs::path folder = stateDirectory / kQuarantineFolder;
  fs::create_directories(folder);
  const fs::path target = folder / file.filename();
  // The file keeps its name, and on POSIX a file of that name already in the folder is replaced. A
  // rename works only within one file system.
  fs::rename(file, target);
  return target;
}

}  // namespace infra::adapters::managed
