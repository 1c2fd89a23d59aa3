#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "infra/content/manifest.h"

// Fetching one blob from a map content service over HTTPS, resuming a kept
// prefix with a byte range. The bytes are not hashed here; the caller checks
// them before it stores or uses them.
namespace infra::content {

// "https://<host>/api/map-content", or "http://127.0.0.1:<port>/api/map-content"
// when loopback is allowed. Literal loopback, private and link-local addresses
// are refused as https hosts too unless loopback is allowed: an origin comes
// from whichever server the player joined and must not aim the client at its
// own network.
bool ValidOrigin(const std::string& origin, bool allow_loopback);

struct DownloadLimits {
  // Name resolution and connection, 1,500 ms each.
  long connect_ms = 3000;
  // Longest silence once the request is out (a GET is sent in one write, so
  // this also bounds sending): waiting for the answer or for more body.
  int receive_ms = 2000;
  // The whole body, counted from the accepted status line.
  int body_ms = 60000;
};

// True when `bytes` now holds exactly `blob.size` bytes received from the
// service. On entry `bytes` is the prefix already held; on return it holds
// everything received, whatever the result, so a later call can resume.
// `cancelled` and `progress` must both be callable.
bool Download(const std::string& origin, const Blob& blob, std::vector<std::uint8_t>& bytes,
              const std::function<bool()>& cancelled, const std::function<void(std::uint64_t)>& progress,
              bool allow_loopback);
bool DownloadWithin(const std::string& origin, const Blob& blob, std::vector<std::uint8_t>& bytes,
                    const std::function<bool()>& cancelled, const std::function<void(std::uint64_t)>& progress,
                    bool allow_loopback, const DownloadLimits& limits);

}  // namespace infra::content
