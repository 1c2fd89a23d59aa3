#include "infra/http/http_core.h"

#include <mutex>

namespace infra::adapters::http {
namespace {

constexpr int kPollSliceMs = 10;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlRequest::~CurlRequest() {
  // Removing the handle may report progress a last time, after the data the
  // callback reads is gone: callers keep it on the stack beside the request.
  if (easy) curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
  if (added) curl_multi_remove_handle(multi, easy);
  if (easy) curl_easy_cleanup(easy);
  if (multi) curl_multi_cleanup(multi);
  if (headers) curl_slist_free_all(headers);
}

bool PrepareRequest(CurlRequest& request, const std::string& url, bool secure, const char* user_agent,
                    long connect_limit_ms) {
  InitCurlOnce();
  request.easy = curl_easy_init();
  request.multi = curl_multi_init();
  if (!request.easy || !request.multi) return false;
  CURL* easy = request.easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent);
  // libcurl bounds name resolution, connection and the TLS handshake under one limit.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_limit_ms);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Plain http goes only to the loopback address; a proxy there would carry
  // the request off the machine in the clear.
  if (!secure) curl_easy_setopt(easy, CURLOPT_PROXY, "");
  return true;
}

bool AppendHeader(CurlRequest& request, const std::string& line) {
  curl_slist* grown = curl_slist_append(request.headers, line.c_str());
  if (!grown) return false;
  request.headers = grown;
  return true;
}

std::optional<CURLcode> RunTransfer(CurlRequest& request, const std::function<bool()>& keep_going) {
  if (request.headers) curl_easy_setopt(request.easy, CURLOPT_HTTPHEADER, request.headers);
  if (curl_multi_add_handle(request.multi, request.easy) != CURLM_OK) return std::nullopt;
  request.added = true;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(request.multi, &running) != CURLM_OK) return std::nullopt;
    if (running == 0) break;
    if (keep_going && !keep_going()) return std::nullopt;
    if (curl_multi_poll(request.multi, nullptr, 0, kPollSliceMs, nullptr) != CURLM_OK) return std::nullopt;
  }
  int pending = 0;
  while (CURLMsg* message = curl_multi_info_read(request.multi, &pending)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == request.easy) return message->data.result;
  }
  return std::nullopt;
}

}  // namespace infra::adapters::http
