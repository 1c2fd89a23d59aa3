/*
 * Fetches one blob with libcurl into the caller's vector, continuing after whatever prefix the
 * vector already holds. DownloadWithin checks its arguments, sets up the request and runs it,
 * while one Transfer on its stack carries the state that the libcurl callbacks share. The status
 * and Content-Range are judged before the first body byte is stored, because that verdict decides
 * whether the prefix is kept or dropped. From then on the body may only fill the space left in the
 * blob. A cancel, a refusal or a passed deadline ends the transfer with false, and the bytes
 * gathered so far stay in the vector.
 */
#include "infra/content/download.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "infra/http/http_core.h"

namespace infra::content {
namespace {

using Clock = std::chrono::steady_clock;
namespace http = infra::adapters::http;

constexpr char kUserAgent[] = "Zelmoran map content/1";
constexpr char kApiPath[] = "/api/map-content";
constexpr char kSecurePrefix[] = "https://";
constexpr char kLoopbackPrefix[] = "http://127.0.0.1:";
constexpr long kReadBytes = 32'768;
constexpr std::size_t kMaxContentRange = 128;

// Searching backwards from position 0 can match only there, so the rest of the text is never
// scanned.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The colon admits a port and the brackets an IPv6 literal. A percent sign is not in the set, so
// an escaped host is refused.
bool HostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '[' || c == ']';
}

bool InternalIpv4(std::uint32_t address) {
  const auto in = [address](std::uint32_t net, int bits) {
    return (address >> (32 - bits)) == (net >> (32 - bits));
  };
  return in(0x00000000, 8) || in(0x7F000000, 8) || in(0x0A000000, 8) || in(0xAC100000, 12) ||
         in(0xC0A80000, 16) || in(0xA9FE0000, 16);
}

// True when the host (with its port, as it stands in the origin) is a literal
// address that reaches this machine or its local network. inet_aton takes the
// short and numeric forms ("127.1", "2130706433", "0x7f.1") that URL parsers
// also resolve to an address.
bool InternalAddressHost(const std::string& host) {
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string::npos) return false;
    in6_addr address{};
    if (inet_pton(AF_INET6, host.substr(1, close - 1).c_str(), &address) != 1) return false;
    const std::uint8_t* b = address.s6_addr;
    static const std::uint8_t kZero[16] = {};
    // Fifteen zero bytes followed by 0 or 1 are the addresses "::" and "::1".
    const bool unspecified_or_loopback = std::memcmp(b, kZero, 15) == 0 && (b[15] == 0 || b[15] == 1);
    const bool unique_local = (b[0] & 0xFE) == 0xFC;
    // Compares the top ten bits, so the second byte may run from 0x80 to 0xBF.
    const bool link_local = b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
    const bool mapped = std::memcmp(b, kZero, 10) == 0 && b[10] == 0xFF && b[11] == 0xFF;
    if (mapped) {
      const std::uint32_t v4 = (std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) |
                               (std::uint32_t{b[14]} << 8) | b[15];
      return InternalIpv4(v4);
    }
    return unspecified_or_loopback || unique_local || link_local;
  }
  std::string name = host.substr(0, host.find(':'));
  // A final dot is legal in a host name but would make inet_aton fail, so "127.0.0.1." is tested
  // without it.
  if (!name.empty() && name.back() == '.') name.pop_back();
  in_addr address{};
  if (name.empty() || inet_aton(name.c_str(), &address) == 0) return false;
  return InternalIpv4(ntohl(address.s_addr));
}

// With 1000 bytes held of a 5000 byte blob, the value must start with "bytes 1000-" and end with
// "/5000". The last position between them is not compared; the byte counts in TakeBody and
// DownloadWithin settle the length.
bool ValidContentRange(const std::string& value, std::size_t prefix, std::uint32_t size) {
  // Built by appending: GCC 12 warns falsely about "literal" + std::string here.
  std::string start = "bytes ";
  start.append(std::to_string(prefix)).push_back('-');
  std::string end = "/";
  end.append(std::to_string(size));
  // The length test comes first: it keeps the two matches from overlapping and the subtraction
  // below from wrapping.
  return value.size() >= start.size() + end.size() && StartsWith(value, start.c_str()) &&
         value.compare(value.size() - end.size(), end.size(), end) == 0;
}

// The pointers are borrowed from DownloadWithin's arguments, so a Transfer must not outlive that
// call.
struct Transfer {
  const Blob* blob = nullptr;
  std::vector<std::uint8_t>* bytes = nullptr;
  const std::function<bool()>* cancelled = nullptr;
  const std::function<void(std::uint64_t)>* progress = nullptr;
  CURL* easy = nullptr;
  std::string content_range;
  bool content_range_too_long = false;
  bool accepted = false;
  // Kept besides the callbacks' return value, since returning 0 for an empty chunk looks like
  // success to libcurl.
  bool refused = false;
  Clock::time_point last_activity{};
  Clock::time_point accepted_at{};
};

bool AcceptAnswer(Transfer& transfer);

// Any return value other than the line's full length makes libcurl abort the transfer.
std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer->last_activity = Clock::now();
  std::string line(data, length);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.empty()) {
    // The end of a header block: the answer is judged here, so that the body
    // deadline runs from the accepted status and a refused answer is cut off
    // before its body. Without a status yet (a proxy's tunnel answer) or with
    // an interim one, the real answer is still to come.
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return length;
    // An answer is accepted once only; judging a 200 again would clear body bytes already
    // received.
    if (!transfer->accepted && !AcceptAnswer(*transfer)) {
      transfer->refused = true;
      return 0;
    }
    return length;
  }
  if (StartsWith(line, "HTTP/")) {
    // A new status line (after an interim answer) starts a new header block.
    transfer->content_range.clear();
    // Both range fields start afresh, so a value from an interim answer cannot vouch for the final
    // one.
    transfer->content_range_too_long = false;
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return length;
  std::string name = line.substr(0, colon);
  // Header names are case-insensitive, and HTTP/2 sends them in lower case.
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (name != "content-range") return length;
  std::size_t from = colon + 1;
  while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
  std::string value = line.substr(from);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  if (value.size() > kMaxContentRange) transfer->content_range_too_long = true;
  transfer->content_range = std::move(value);
  return length;
}

// Decides on the answer once its headers are complete: a whole blob discards
// the prefix, a part must continue exactly where the prefix ends.
bool AcceptAnswer(Transfer& transfer) {
  if ((*transfer.cancelled)()) return false;
  long status = 0;
  if (curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return false;
  if (status == 200) {
    // A 200 carries the blob from its first byte, so appending it to the kept prefix would corrupt
    // the result.
    transfer.bytes->clear();
  } else if (status == 206) {
    // A 206 without Content-Range leaves the value empty and is refused here, even when no prefix
    // was held.
    if (transfer.content_range_too_long ||
        !ValidContentRange(transfer.content_range, transfer.bytes->size(), transfer.blob->size)) {
      return false;
    }
  } else {
    return false;
  }
  transfer.accepted = true;
  transfer.accepted_at = Clock::now();
  return true;
}

std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer->last_activity = Clock::now();
  if (!transfer->accepted && !AcceptAnswer(*transfer)) {
    transfer->refused = true;
    return 0;
  }
  if ((*transfer->cancelled)()) {
    transfer->refused = true;
    return 0;
  }
  // Cannot wrap: the vector starts shorter than the blob and no chunk may pass its end. With 4000
  // of 5000 bytes held, a chunk of 1500 exceeds the lacking 1000 and is refused whole.
  const std::size_t lacking = transfer->blob->size - transfer->bytes->size();
  if (length > lacking) {
    transfer->refused = true;
    return 0;
  }
  transfer->bytes->insert(transfer->bytes->end(), data, data + length);
  // Reports this chunk's length, not a running total.
  if (length > 0) (*transfer->progress)(length);
  return length;
}

// libcurl also calls this while no data arrives, so a cancel is noticed during silence; a nonzero
// result aborts the transfer.
int CheckCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  return (*transfer->cancelled)() ? 1 : 0;
}

}  // namespace

bool ValidOrigin(const std::string& origin, bool allow_loopback) {
  if (origin.size() > kMaxOrigin) return false;
  // "@" would turn the text before it into user information, and "?" or "#" would pull the
  // appended blob path into a query or fragment.
  if (origin.find_first_of("\r\n\t @?#\\") != std::string::npos) return false;
  std::size_t host_start = 0;
  if (StartsWith(origin, kSecurePrefix)) {
    host_start = 8;
  } else if (allow_loopback && StartsWith(origin, kLoopbackPrefix)) {
    host_start = 7;
  } else {
    return false;
  }
  const std::size_t slash = origin.find('/', host_start);
  if (slash == std::string::npos || slash == host_start) return false;
  // The path must match to the end of the string, so even a trailing slash is refused.
  if (origin.compare(slash, std::string::npos, kApiPath) != 0) return false;
  const std::string host = origin.substr(host_start, slash - host_start);
  for (char c : host) {
    if (!HostCharacter(c)) return false;
  }
  if (!allow_loopback && host_start == 8 && InternalAddressHost(host)) return false;
  return true;
}

bool Download(const std::string& origin, const Blob& blob, std::vector<std::uint8_t>& bytes,
              const std::function<bool()>& cancelled, const std::function<void(std::uint64_t)>& progress,
              bool allow_loopback) {
  return DownloadWithin(origin, blob, bytes, cancelled, progress, allow_loopback, DownloadLimits{});
}

bool DownloadWithin(const std::string& origin, const Blob& blob, std::vector<std::uint8_t>& bytes,
                    const std::function<bool()>& cancelled, const std::function<void(std::uint64_t)>& progress,
                    bool allow_loopback, const DownloadLimits& limits) {
  if (!ValidOrigin(origin, allow_loopback) || !ValidHash(blob.sha256)) return false;
  // A prefix as long as the blob leaves nothing to request, so the caller must check a full one
  // itself. The vector is untouched on these early returns.
  if (blob.size < 1 || blob.size > kMaxBlobSize || bytes.size() >= blob.size) return false;
  if (cancelled()) return false;

  const bool secure = StartsWith(origin, kSecurePrefix);
  http::CurlRequest request;
  if (!http::PrepareRequest(request, origin + "/blobs/" + blob.sha256, secure, kUserAgent, limits.connect_ms)) {
    return false;
  }
  Transfer transfer;
  transfer.blob = &blob;
  transfer.bytes = &bytes;
  transfer.cancelled = &cancelled;
  transfer.progress = &progress;
  transfer.easy = request.easy;

  CURL* easy = request.easy;
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBytes);
  // The bytes must arrive as stored: no decoding on the way.
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_NONE);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, TakeHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, TakeBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  // Without this libcurl never calls the progress function, and CheckCancelled would not run.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, CheckCancelled);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
  // A header name with nothing after the colon removes libcurl's default Accept header.
  bool headers_ok = http::AppendHeader(request, "Accept:") &&
                    http::AppendHeader(request, "Accept-Encoding: identity");
  if (!bytes.empty()) {
    // The range is open-ended: 1000 held bytes ask for "bytes=1000-".
    headers_ok = headers_ok && http::AppendHeader(request, "Range: bytes=" + std::to_string(bytes.size()) + "-");
  }
  if (!headers_ok) return false;

  std::optional<Clock::time_point> ready_at;
  std::optional<Clock::time_point> sent_at;
  const auto keep_going = [&] {
    const auto now = Clock::now();
    if (!sent_at) {
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      // The pretransfer time stays 0 until the connection, including any TLS handshake, is ready.
      if (pretransfer > 0 && !ready_at) ready_at = now;
      // A GET has no body: the request is out once the connection is ready.
      if (ready_at) {
        sent_at = now;
        // The silence is counted from here; left at its initial value, the clock could report a
        // timeout at once.
        transfer.last_activity = now;
      }
    }
    // With the default 2000 ms, a pause of exactly 2000 ms goes on and 2001 ms stops.
    if (sent_at && now - transfer.last_activity > std::chrono::milliseconds(limits.receive_ms)) return false;
    // Bounds a body that keeps trickling in and so never trips the silence limit.
    if (transfer.accepted && now - transfer.accepted_at > std::chrono::milliseconds(limits.body_ms)) return false;
    return true;
  };
  const std::optional<CURLcode> result = http::RunTransfer(request, keep_going);
  if (!result || *result != CURLE_OK || transfer.refused) return false;
  // An answer without a body never reached the body callback.
  if (!transfer.accepted && !AcceptAnswer(transfer)) return false;
  // A transfer can end cleanly yet short; the result is then false, and the vector serves as the
  // prefix of the next call.
  return bytes.size() == blob.size;
}

}  // namespace infra::content
