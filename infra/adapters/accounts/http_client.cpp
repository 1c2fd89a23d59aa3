/*
 * Performs one blocking HTTP request through libcurl. RequestWithin checks the arguments, sets up
 * the handle, runs it through RunTimedTransfer and returns status and body; Request does the same
 * with default limits. AppendBody gathers the answer in a sink local to RequestWithin and fails
 * the transfer when it grows too large. A refused argument and a failed transfer both give the
 * default HttpResponse, so the caller sees status 0 but not which step failed.
 */
#include "infra/adapters/accounts/http_client.h"

#include <chrono>
#include <optional>
#include <regex>

#include "infra/http/http_core.h"

namespace infra::adapters::accounts {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kUserAgent[] = "Zelmoran accounts/1";
// Name resolution and connection are bounded at 2000 ms each; libcurl bounds
// both (and the TLS handshake) under one connect limit.
constexpr long kConnectLimitMs = 4000;
// Also part of the total limit: with the default 5000 ms for the answer, that is 4000 + 5000 +
// 5000 + 1000 = 15000 ms.
constexpr int kSendLimitMs = 5000;
constexpr int kMinTimeoutMs = 1;
constexpr int kMaxTimeoutMs = 60000;
constexpr long kReadChunkBytes = 4096;
constexpr char kApiPrefix[] = "/v1/";
constexpr char kInstancePrefix[] = "/internal/v1/instances/";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// Decodes each sequence and tests the code point, not only the bit patterns. E2 82 AC gives 0x20AC
// and passes; C0 AF gives 0x2F, below the 0x80 a two-byte form must reach, and is refused as
// overlong. Surrogates and values above 0x10FFFF are refused too.
bool ValidUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, minimum = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, minimum = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, minimum = 0x10000, value = lead & 0x07;
    } else {
      return false;
    }
    // Catches a sequence cut off by the end of the text before its missing bytes are read.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Methods are fixed words of the callers; anything else could smuggle text
// into the request line.
bool ValidMethod(const std::string& method) {
  if (method.empty() || method.size() > 16) return false;
  for (char c : method) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

struct BodySink {
  std::string body;
  bool overflow = false;
};

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  // Tested before appending, so the body never grows past the limit; exactly 65536 bytes still
  // pass.
  if (sink->body.size() + bytes > kMaxHttpBodyBytes) {
    sink->overflow = true;
    return 0;  // makes libcurl fail the transfer
  }
  sink->body.append(data, bytes);
  return bytes;
}

// Enforces the send limit from the moment the connection is ready and the
// answer limit from the moment the request is out.
std::optional<CURLcode> RunTimedTransfer(http::CurlRequest& request, std::size_t bodyBytes, int timeoutMs) {
  // Each moment is stamped once, at the first callback that sees it, and then stays fixed, so an
  // answer that trickles in gains no extra time.
  std::optional<Clock::time_point> readyAt;
  std::optional<Clock::time_point> sentAt;
  return http::RunTransfer(request, [&] {
    const auto now = Clock::now();
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(request.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer > 0 && !readyAt) readyAt = now;
    if (readyAt && !sentAt) {
      curl_off_t uploaded = 0;
      curl_easy_getinfo(request.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
      // Without a body this is 0 >= 0, so the answer limit starts as soon as the connection is
      // ready.
      if (uploaded >= static_cast<curl_off_t>(bodyBytes)) sentAt = now;
      else if (now - *readyAt > std::chrono::milliseconds(kSendLimitMs)) return false;
    }
    return !(sentAt && now - *sentAt > std::chrono::milliseconds(timeoutMs));
  });
}

}  // namespace

// regex_match needs the whole text to fit, so an origin with a path, a trailing slash or user
// details fails. The https form needs no flag; each plain http form needs its own.
bool ValidOrigin(const HttpOptions& options) {
  static const std::regex secure("https://[A-Za-z0-9.-]+(:[0-9]{1,5})?", std::regex::ECMAScript);
  static const std::regex development("http://zelmoran-dev-[a-z0-9-]+(:[0-9]{1,5})?", std::regex::ECMAScript);
  static const std::regex loopback("http://127\\.0\\.0\\.1:[0-9]{1,5}", std::regex::ECMAScript);
  if (std::regex_match(options.origin, secure)) return true;
  if (options.allowDevelopmentOrigin && std::regex_match(options.origin, development)) return true;
  return options.allowLoopbackOrigin && std::regex_match(options.origin, loopback);
}

HttpResponse RequestWithin(const HttpOptions& options, const std::string& path, const std::string& method,
                           const std::string& body, const std::string& token, const RequestLimits& limits) {
  // Every check runs before anything touches the network.
  if (!ValidOrigin(options)) return {};
  const bool apiPath = StartsWith(path, kApiPrefix);
  const bool instancePath = options.allowInstancePath && StartsWith(path, kInstancePrefix);
  if (!apiPath && !instancePath) return {};
  // A line break in the path or the token could start a header line of its own.
  if (HasLineBreak(path) || HasLineBreak(token)) return {};
  if (body.size() > kMaxHttpBodyBytes) return {};
  if (limits.timeoutMs < kMinTimeoutMs || limits.timeoutMs > kMaxTimeoutMs) return {};
  // Read once, here: a flag set later does not end a transfer under way.
  if (limits.cancel && limits.cancel->load()) return {};
  if (!ValidUtf8(path) || !ValidMethod(method)) return {};

  const bool secure = StartsWith(options.origin, "https://");
  const std::string url = options.origin + path;
  http::CurlRequest handles;
  if (!http::PrepareRequest(handles, url, secure, kUserAgent, kConnectLimitMs)) return {};
  CURL* easy = handles.easy;
  if (secure && !options.certificateAuthorities.empty()) {
    // Replaces the default authority file; clearing CAPATH keeps a default directory from being
    // consulted beside it.
    curl_easy_setopt(easy, CURLOPT_CAINFO, options.certificateAuthorities.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  // Backstop only; the phase limits are enforced in RunTimedTransfer.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kConnectLimitMs + kSendLimitMs + static_cast<long>(limits.timeoutMs) + 1000L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadChunkBytes);

  // libcurl adds "Accept", "Expect" and a form Content-Type of its own; the
  // services get exactly the two headers they expect.
  bool headersOk = http::AppendHeader(handles, "Accept:") && http::AppendHeader(handles, "Expect:");
  // A header name with nothing after the colon tells libcurl to leave that header out.
  headersOk = headersOk && http::AppendHeader(handles, body.empty() ? std::string("Content-Type:")
                                                                    : std::string("Content-Type: application/json"));
  if (!token.empty()) headersOk = headersOk && http::AppendHeader(handles, "Authorization: Bearer " + token);
  if (!headersOk) return {};

  // A GET with a body takes the last branch, which can attach the body and still send the word
  // GET.
  if (method == "GET" && body.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    // POST and PUT set a size even for an empty body, so that a length of 0 is announced.
    if (!body.empty() || method == "POST" || method == "PUT") {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      // libcurl does not copy these bytes, so body must stay alive and unchanged until the
      // transfer has ended; the call blocks until then.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    }
  }

  BodySink sink;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);

  const std::optional<CURLcode> result = RunTimedTransfer(handles, body.size(), limits.timeoutMs);
  // Whatever part of the body arrived before a failure is dropped with the sink.
  if (!result || *result != CURLE_OK || sink.overflow) return {};
  long status = 0;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0) return {};
  HttpResponse response;
  response.status = static_cast<int>(status);
  response.body = std::move(sink.body);
  return response;
}

HttpResponse Request(const HttpOptions& options, const std::string& path, const std::string& method,
                     const std::string& body, const std::string& token) {
  return RequestWithin(options, path, method, body, token, RequestLimits{});
}

}  // namespace infra::adapters::accounts
