#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "application/server/managed_event.h"

// The managed worker's files: numbered event envelopes in "outbox", the last
// sequence given out in "sequence", and files set aside in "quarantine".
namespace infra::adapters::managed {

inline constexpr char kOutboxFolder[] = "outbox";
inline constexpr char kQuarantineFolder[] = "quarantine";
inline constexpr char kSequenceFile[] = "sequence";
inline constexpr char kHealthFile[] = "health.json";

// UTC, whole seconds, "%Y-%m-%dT%H:%M:%SZ".
std::string FormatUtc(std::chrono::system_clock::time_point time);

// The sequence left-padded with zeros to 20 digits, "-", the event id and
// ".json", so that the byte order of the names is the order of the sequences.
std::string OutboxFileName(uint64_t sequence, const std::string& eventId);

bool IsOutboxFile(const std::filesystem::path& path);

nlohmann::json BuildEnvelope(const application::server::ManagedEvent& event, const std::string& eventId,
                             const std::string& instanceId, const std::string& occurredAt, nlohmann::json payload,
                             uint64_t sequence);

// Writes the whole file durably (flushed, renamed over the target, folder
// flushed); throws std::runtime_error on failure.
void AtomicWrite(const std::filesystem::path& path, const std::string& text);

// Throws std::runtime_error when the file cannot be read whole.
std::string ReadWholeFile(const std::filesystem::path& path);

// The last sequence given out: 0 when the file does not exist. A file that
// exists but does not hold one decimal number throws, because numbering again
// from 1 would reuse sequences the backend has already seen.
uint64_t ReadSequenceFile(const std::filesystem::path& path);

// Moves `file` into the quarantine folder of `stateDirectory` and returns its
// new path; throws when it cannot.
std::filesystem::path QuarantineFile(const std::filesystem::path& stateDirectory, const std::filesystem::path& file);

}  // namespace infra::adapters::managed
