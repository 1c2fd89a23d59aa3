#pragma once

#include <curl/curl.h>

#include <functional>
#include <optional>
#include <string>

// The libcurl set-up that every web call of both programs shares: one scheme
// per request, no redirects, certificate checks on, no proxy for plain http
// (which only ever goes to the loopback address), and a transfer loop that the
// caller can stop between slices.
namespace infra::adapters::http {

// Owns the handles of one request; releases them in the right order.
struct CurlRequest {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  bool added = false;

  CurlRequest() = default;
  CurlRequest(const CurlRequest&) = delete;
  CurlRequest& operator=(const CurlRequest&) = delete;
  ~CurlRequest();
};

// Creates the handles and sets the shared options for `url`. `secure` admits
// only https, otherwise only http. False when libcurl cannot be set up.
bool PrepareRequest(CurlRequest& request, const std::string& url, bool secure, const char* user_agent,
                    long connect_limit_ms);

// Adds one header line ("Name: value", or "Name:" to suppress one of libcurl's own).
bool AppendHeader(CurlRequest& request, const std::string& line);

// Installs the headers and runs the transfer. `keep_going` is asked once per
// slice of at most 10 ms; false aborts. The libcurl result, or nothing when the
// transfer was aborted or the multi interface failed.
std::optional<CURLcode> RunTransfer(CurlRequest& request, const std::function<bool()>& keep_going);

}  // namespace infra::adapters::http
