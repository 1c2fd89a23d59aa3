#include "infra/adapters/accounts/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <regex>

namespace infra::adapters::accounts {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kUserAgent[] = "Zelmoran accounts/1";
// Name resolution and connection are bounded at 2000 ms each; libcurl bounds
// both (and the TLS handshake) under one connect limit.
constexpr long kConnectLimitMs = 4000;
constexpr int kSendLimitMs = 5000;
constexpr int kMinTimeoutMs = 1;
constexpr int kMaxTimeoutMs = 60000;
constexpr int kPollSliceMs = 10;
constexpr long kReadChunkBytes = 4096;
constexpr char kApiPrefix[] = "/v1/";
constexpr char kInstancePrefix[] = "/internal/v1/instances/";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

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

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct BodySink {
  std::string body;
  bool overflow = false;
};

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  if (sink->body.size() + bytes > kMaxHttpBodyBytes) {
    sink->overflow = true;
    return 0;  // makes libcurl fail the transfer
  }
  sink->body.append(data, bytes);
  return bytes;
}

struct CurlHandles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  bool added = false;
  ~CurlHandles() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headers) curl_slist_free_all(headers);
  }
};

bool AppendHeader(curl_slist*& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list, line.c_str());
  if (!grown) return false;
  list = grown;
  return true;
}

// Runs the transfer, enforcing the send limit from the moment the connection is
// ready and the answer limit from the moment the request is out.
std::optional<CURLcode> RunTransfer(CurlHandles& handles, std::size_t bodyBytes, int timeoutMs) {
  std::optional<Clock::time_point> readyAt;
  std::optional<Clock::time_point> sentAt;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(handles.multi, &running) != CURLM_OK) return std::nullopt;
    if (running == 0) break;
    const auto now = Clock::now();
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(handles.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer > 0 && !readyAt) readyAt = now;
    if (readyAt && !sentAt) {
      curl_off_t uploaded = 0;
      curl_easy_getinfo(handles.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
      if (uploaded >= static_cast<curl_off_t>(bodyBytes)) sentAt = now;
      else if (now - *readyAt > std::chrono::milliseconds(kSendLimitMs)) return std::nullopt;
    }
    if (sentAt && now - *sentAt > std::chrono::milliseconds(timeoutMs)) return std::nullopt;
    if (curl_multi_poll(handles.multi, nullptr, 0, kPollSliceMs, nullptr) != CURLM_OK) return std::nullopt;
  }
  int pending = 0;
  while (CURLMsg* message = curl_multi_info_read(handles.multi, &pending)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == handles.easy) return message->data.result;
  }
  return std::nullopt;
}

}  // namespace

bool ValidOrigin(const HttpOptions& options) {
  static const std::regex secure("https://[A-Za-z0-9.-]+(:[0-9]{1,5})?", std::regex::ECMAScript);
  static const std::regex loopback("http://127\\.0\\.0\\.1:[0-9]{1,5}", std::regex::ECMAScript);
  if (std::regex_match(options.origin, secure)) return true;
  return options.allowLoopbackOrigin && std::regex_match(options.origin, loopback);
}

HttpResponse RequestWithin(const HttpOptions& options, const std::string& path, const std::string& method,
                           const std::string& body, const std::string& token, const RequestLimits& limits) {
  // Every check runs before anything touches the network.
  if (!ValidOrigin(options)) return {};
  const bool apiPath = StartsWith(path, kApiPrefix);
  const bool instancePath = options.allowInstancePath && StartsWith(path, kInstancePrefix);
  if (!apiPath && !instancePath) return {};
  if (HasLineBreak(path) || HasLineBreak(token)) return {};
  if (body.size() > kMaxHttpBodyBytes) return {};
  if (limits.timeoutMs < kMinTimeoutMs || limits.timeoutMs > kMaxTimeoutMs) return {};
  if (limits.cancel && limits.cancel->load()) return {};
  if (!ValidUtf8(path) || !ValidMethod(method)) return {};

  InitCurlOnce();
  CurlHandles handles;
  handles.easy = curl_easy_init();
  handles.multi = curl_multi_init();
  if (!handles.easy || !handles.multi) return {};

  const bool secure = StartsWith(options.origin, "https://");
  const std::string url = options.origin + path;
  CURL* easy = handles.easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectLimitMs);
  // Backstop only; the phase limits are enforced in RunTransfer.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kConnectLimitMs + kSendLimitMs + static_cast<long>(limits.timeoutMs) + 1000L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadChunkBytes);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Plain http goes only to the loopback address; a proxy there would carry the
  // bearer token off the machine in the clear.
  if (!secure) curl_easy_setopt(easy, CURLOPT_PROXY, "");

  // libcurl adds "Accept", "Expect" and a form Content-Type of its own; the
  // services get exactly the two headers they expect.
  bool headersOk = AppendHeader(handles.headers, "Accept:") && AppendHeader(handles.headers, "Expect:");
  headersOk = headersOk && AppendHeader(handles.headers, body.empty() ? std::string("Content-Type:")
                                                                      : std::string("Content-Type: application/json"));
  if (!token.empty()) headersOk = headersOk && AppendHeader(handles.headers, "Authorization: Bearer " + token);
  if (!headersOk) return {};
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handles.headers);

  if (method == "GET" && body.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!body.empty() || method == "POST" || method == "PUT") {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    }
  }

  BodySink sink;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);

  if (curl_multi_add_handle(handles.multi, easy) != CURLM_OK) return {};
  handles.added = true;
  const std::optional<CURLcode> result = RunTransfer(handles, body.size(), limits.timeoutMs);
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
