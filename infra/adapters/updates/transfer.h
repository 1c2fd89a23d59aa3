#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// GET requests to the update service: the signed catalog and the release
// packages. Bodies are streamed under a size cap, time-outs and a deadline,
// and a package is hashed while it is written. Every failure throws
// std::runtime_error with a translated text.
namespace infra::adapters::updates {

struct TransferOptions {
    // PEM file of the certificate authorities to trust; empty: the system's.
    std::string caFile;
    // Also admits plain http to 127.0.0.1 with a port (not the names localhost
    // or [::1]): an update service on this machine.
    bool allowLoopback = false;
    // Name resolution and connection, 3,000 ms each; libcurl bounds both together.
    long connectMs = 6000;
    // Longest silence of the service before its status line, and within the body.
    int receiveMs = 10000;
    // The whole body, counted from the status line.
    std::chrono::milliseconds bodyDeadline = std::chrono::seconds(300);
    // The steady clock; tests step it.
    std::function<std::chrono::steady_clock::time_point()> now;
    // Bytes available to the user on the volume holding the folder; nothing
    // when it cannot be asked. Empty: the file system's own answer.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeSpace;
};

enum class TransferResult {
    Ok,       // 200, the whole body went to the sink
    Missing,  // 404, no body read
};

using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

TransferResult Get(const std::string& url, std::uint64_t maxBytes, const std::atomic<bool>& cancel, const Sink& sink,
                   const TransferOptions& options = {});

// The catalog text from "<origin>/api/v1/updates/linux-x64/stable"; empty when
// none is published (404, or an empty body).
std::string Catalog(const std::string& origin, const std::atomic<bool>& cancel, const TransferOptions& options = {});

// Writes the package of a catalog entry to `target`, checking its size and
// SHA-256 as it arrives. True when it is all there and verified; false, with
// nothing written, when the entry's size is out of range. On any error the
// target is deleted (or left empty when the hash could not be prepared).
bool Download(const std::string& origin, const nlohmann::json& entry, const std::filesystem::path& target,
              const std::atomic<bool>& cancel, const std::function<void(int)>& progress,
              const TransferOptions& options = {});

}  // namespace infra::adapters::updates
