#pragma once

#include <atomic>
#include <string>

// The one blocking HTTPS JSON request that every web call of both programs
// goes through. It never throws for network or protocol failures: each of them
// gives status 0 with an empty body.
namespace infra::adapters::accounts {

struct HttpOptions {
  // Scheme and authority only ("https://host[:port]"), no path, no trailing slash.
  std::string origin;
  // Admits plain http to a development host, "http://zelmoran-dev-<name>[:port]"
  // (lower-case letters, digits and hyphens); the client never sets it.
  bool allowDevelopmentOrigin = false;
  // Admits "http://127.0.0.1:<port>" (plain http, loopback only, port
  // required).
  bool allowLoopbackOrigin = false;
  // Admits paths under "/internal/v1/instances/" besides "/v1/".
  bool allowInstancePath = false;
  // A PEM file of the certificate authorities https answers must chain to;
  // empty: the system's store. Checks are never relaxed either way. The
  // programs leave it empty; tests name the authority of their own https
  // services, so that the certificate checks stay on there too.
  std::string certificateAuthorities;
};

struct RequestLimits {
  // Time allowed for the answer once the request is sent, 1 to 60000 ms.
  int timeoutMs = 5000;
  // Caller-owned; a set flag refuses the request before any network activity.
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
  int status = 0;    // 0: no HTTP answer obtained, or the request was refused
  std::string body;  // as received, at most 65536 bytes; empty when status is 0
};

inline constexpr std::size_t kMaxHttpBodyBytes = 65536;

bool ValidOrigin(const HttpOptions& options);

HttpResponse RequestWithin(const HttpOptions& options, const std::string& path, const std::string& method,
                           const std::string& body, const std::string& token, const RequestLimits& limits);

// RequestWithin with 5000 ms for the answer and no cancel flag.
HttpResponse Request(const HttpOptions& options, const std::string& path, const std::string& method,
                     const std::string& body, const std::string& token);

}  // namespace infra::adapters::accounts
