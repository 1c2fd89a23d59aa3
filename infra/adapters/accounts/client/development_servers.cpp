/*
 * Reads the service's development server list from a JSON body and refuses the whole list at the
 * first bad entry. ReadDevelopmentServers limits the body and item count, then passes each name
 * and description through Line and each address through IsAddress, which splits it into a host and
 * a port. Checks written here fail through Require and so share one error text.
 */
#include "infra/adapters/accounts/client/development_servers.h"

#include <set>
#include <stdexcept>

#include "application/i18n.h"
#include "application/utf8.h"
#include "infra/adapters/accounts/uuid.h"

namespace infra::adapters::accounts {
namespace {

constexpr std::size_t kMaxBodyBytes = 65536;
constexpr std::size_t kMaxServers = 32;
// This limit covers host, colon and port together, so it can bite before the host limit does: with
// a five-digit port the host has at most 249 bytes.
constexpr std::size_t kMaxAddressBytes = 255;
constexpr std::size_t kMaxHostBytes = 253;
constexpr std::size_t kMaxLabelBytes = 63;

bool Refused(uint32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsHost(const std::string& host) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::size_t end = dot == std::string::npos ? host.size() : dot;
    const std::size_t length = end - start;
    // The empty label must be refused before its first and last bytes are read below. This also
    // turns away "a..b", a leading dot and a trailing dot.
    if (length < 1 || length > kMaxLabelBytes) return false;
    if (!IsAlphanumeric(host[start]) || !IsAlphanumeric(host[end - 1])) return false;
    for (std::size_t i = start; i < end; ++i) {
      if (!IsAlphanumeric(host[i]) && host[i] != '-') return false;
    }
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

bool IsPort(const std::string& port) {
  // Refusing a leading zero rules out port 0 as well as forms such as "080". Five digits reach at
  // most 99999, so the sum below cannot overflow.
  if (port.empty() || port.size() > 5 || port[0] == '0') return false;
  unsigned value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

bool IsAddress(const std::string& address) {
  if (address.size() > kMaxAddressBytes) return false;
  // Splits at the last colon. A bare IPv6 text is still refused, because the colons left in the
  // host part fail IsHost.
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon < 1 || colon > kMaxHostBytes) return false;
  return IsHost(address.substr(0, colon)) && IsPort(address.substr(colon + 1));
}

}  // namespace

const char* DevelopmentServersUnavailable() {
  return application::client::i18n::Translate("The development server list is unavailable.");
}

void Require(bool condition) {
  if (!condition) throw std::runtime_error("Invalid development servers response");
}

std::string Line(const nlohmann::json& value, std::size_t min, std::size_t max) {
  Require(value.is_string());
  std::string text = value.get<std::string>();
  // A code point takes at most four UTF-8 bytes, so a longer text is over the limit whatever it
  // holds and need not be scanned. For a 48-character name that is 192 bytes.
  Require(text.size() <= 4 * max);
  std::size_t count = 0;
  Require(application::ForEachCodePoint(text, [&](uint32_t c) {
    ++count;
    return !Refused(c);
  }));
  Require(count >= min && count <= max);
  return text;
}

std::vector<application::client::DevelopmentServer> ReadDevelopmentServers(const std::string& body) {
  Require(!body.empty() && body.size() <= kMaxBodyBytes);
  const nlohmann::json document = nlohmann::json::parse(body);
  Require(document.is_object());
  const nlohmann::json& items = document.at("items");
  Require(items.is_array() && items.size() <= kMaxServers);
  std::vector<application::client::DevelopmentServer> servers;
  std::set<UuidBytes> seen;
  for (const nlohmann::json& item : items) {
    Require(item.is_object());
    const nlohmann::json& id = item.at("serverId");
    Require(id.is_string());
    const std::optional<UuidBytes> bytes = ParseUuid(id.get<std::string>());
    Require(bytes.has_value());
    // Duplicates are found on the parsed bytes, not on the text, so the spelling of an id cannot
    // hide a repeat.
    Require(seen.insert(*bytes).second);
    application::client::DevelopmentServer server;
    server.id = FormatUuid(*bytes);
    server.name = Line(item.at("name"), 1, 48);
    server.description = Line(item.at("description"), 0, 160);
    const nlohmann::json& address = item.at("address");
    Require(address.is_string() && IsAddress(address.get<std::string>()));
    server.address = address.get<std::string>();
    servers.push_back(std::move(server));
  }
  return servers;
}

}  // namespace infra::adapters::accounts
