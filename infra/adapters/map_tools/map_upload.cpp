#include "infra/adapters/map_tools/map_upload.h"

#include "infra/http/http_core.h"

namespace infra::adapters::publication {
namespace {

// Name resolution and connection are bounded at 2000 ms each; libcurl bounds
// both (and the TLS handshake) under one limit.
constexpr long kConnectLimitMs = 4000;
// A fixed send time cannot carry 16 MiB on a slow line: the upload is given up
// only when it stalls, below this rate for this long (the wait for the answer
// included).
constexpr long kLowSpeedBytesPerSecond = 4096;
constexpr long kLowSpeedSeconds = 5;

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

std::string EscapeMapName(const std::string& name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_';
    if (plain) {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kDigits[byte >> 4];
      escaped += kDigits[byte & 15];
    }
  }
  return escaped;
}

int Upload(const MapPublicationTarget& target, const std::filesystem::path& path, const std::string& bytes,
           const UploadOptions& options, bool* untrustedCertificate) {
  if (untrustedCertificate != nullptr) *untrustedCertificate = false;
  if (!ValidUrl(target.url) || (!target.token.empty() && !ValidToken(target.token))) return 0;
  if (bytes.empty() || bytes.size() > kMaxMapUploadBytes) return 0;
  const std::string name = path.filename().string();
  // No name, "." or ".." would address the maps folder itself or its parent; a backslash separates folders elsewhere.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return 0;

  http::CurlRequest request;
  if (!http::PrepareRequest(request, target.url + "/api/maps/" + EscapeMapName(name), true,
                            "Zelmoran map publisher", kConnectLimitMs)) {
    return 0;
  }
  CURL* easy = request.easy;
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, DiscardBody);
  if (!options.certificateAuthorities.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, options.certificateAuthorities.c_str());
  }
  if (!target.token.empty() && !http::AppendHeader(request, "Authorization: Bearer " + target.token)) return 0;
  // The map goes with its type and authorization only: no accepted types, no wait for a go-ahead.
  if (!http::AppendHeader(request, "Content-Type: application/octet-stream") ||
      !http::AppendHeader(request, "Expect:") || !http::AppendHeader(request, "Accept:")) {
    return 0;
  }
  const std::optional<CURLcode> result = http::RunTransfer(request, {});
  if (untrustedCertificate != nullptr) *untrustedCertificate = result == CURLE_PEER_FAILED_VERIFICATION;
  // A server may answer (a 413, say) before it has read the whole map and
  // close the connection: its status still stands.
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<int>(status);
}

}  // namespace infra::adapters::publication
