// The services' JSON request bodies on arbitrary bytes. The first byte picks
// the parser; the rest is the body. A parser either refuses or returns
// values that hold to its rules: identifiers canonical and in lower case,
// secrets decodable, texts within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "services/crypto.h"
#include "services/requests.h"

using namespace services;

namespace {

// Aborting is what the fuzzer records as a finding, and unlike assert it still stops a build that
// defines NDEBUG.
void Check(bool condition) {
  if (!condition) std::abort();
}

// The case check stands apart from the parse, so an id that parses but keeps a capital hex digit
// is still caught.
void CheckId(const std::string& id) {
  Check(ParseUuid(id).has_value());
  for (char c : id) Check(!(c >= 'A' && c <= 'F'));
}

// Encoding the decoded bytes must give the very same text, so a second spelling that decodes to
// the same secret is caught too.
void CheckSecret(const std::string& secret) {
  const auto bytes = DecodeSecretText(secret);
  Check(bytes.has_value() && SecretText(*bytes) == secret);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process, before the first parser call.
  static const bool ready = InitializeCrypto();
  Check(ready);
  // An empty input has no byte to pick a parser, and size - 1 would wrap around.
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  // The remainder lets every byte value pick a parser: 10 picks the same one as 0, and 9 or 19
  // reaches the default.
  switch (data[0] % 10) {
    case 0:
      if (const auto r = ParseDeviceStart(body)) Check(r->label.size() <= kMaxLabelBytes);
      break;
    case 1:
      if (const auto r = ParseDevicePoll(body)) CheckSecret(r->deviceCode);
      break;
    case 2:
      if (const auto r = ParsePasswordLogin(body)) {
        Check(!r->login.empty() && r->login.size() <= kMaxLoginBytes);
        Check(!r->password.empty() && r->password.size() <= kMaxPasswordBytes);
      }
      break;
    case 3:
      if (const auto r = ParseRefresh(body)) CheckSecret(r->refreshToken);
      break;
    case 4:
      if (const auto r = ParseSessionOpen(body)) {
        CheckId(r->launchId);
        Check(!r->version.empty() && r->version.size() <= kMaxVersionBytes);
      }
      break;
    case 5:
      if (const auto r = ParseSessionTouch(body)) Check(r->sequence >= 0 && r->sequence <= 0xFFFFFFFFll);
      break;
    case 6:
      if (const auto r = ParseJoinTicket(body)) CheckId(r->serverId);
      break;
    case 7:
      if (const auto r = ParseRedeem(body)) {
        CheckId(r->ticketId);
        Check(ParseHex32(r->challengeHex).has_value() && ParseHex32(r->proofHex).has_value());
      }
      break;
    case 8:
      if (const auto r = ParsePlayerCheck(body)) {
        Check(r->players.size() <= kMaxCheckedPlayers);
        std::set<std::pair<std::string, std::string>> seen;
        for (const PlayerCheckItem& item : r->players) {
          CheckId(item.playerId);
          CheckId(item.ticketId);
          // Only a repeated pair fails: one player may appear with two different tickets.
          Check(seen.emplace(item.playerId, item.ticketId).second);
        }
      }
      break;
    default:
      // Either answer is allowed, so only a crash or a sanitizer report counts here.
      IsEmptyRequest(body);
      break;
  }
  return 0;
}
