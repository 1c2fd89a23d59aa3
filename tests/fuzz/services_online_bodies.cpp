// The bodies of online play and the modes file on arbitrary bytes. The first
// byte picks the parser; the rest is the input. A parser either refuses or
// returns values that hold to its rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/crypto.h"
#include "services/online_requests.h"

using namespace services;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Capital hex digits fail even if the parse takes them, so an accepted id has one spelling and can
// be compared as text.
void CheckId(const std::string& id) {
  Check(ParseUuid(id).has_value());
  for (char c : id) Check(!(c >= 'A' && c <= 'F'));
}

// True for empty text as well, so callers that need some text check for that separately.
bool OnlyOf(const std::string& text, const char* allowed) { return text.find_first_not_of(allowed) == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is nothing to pick a parser with, and the body's length would wrap
  // around.
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  // A first byte of 5, 11 or 17 reaches the settings parser in the default case; 6 is case 0
  // again.
  switch (data[0] % 6) {
    case 0:
      if (const auto request = ParseQueueJoin(body)) {
        Check(!request->key.empty() && request->key.size() <= 128);
        Check(OnlyOf(request->key, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"));
        Check(!request->mode.empty() && request->mode.size() <= 32);
      }
      break;
    case 1:
      if (const auto request = ParsePurchase(body)) {
        Check(!request->offerId.empty() && request->offerId.size() <= 48);
        Check(OnlyOf(request->offerId, "abcdefghijklmnopqrstuvwxyz0123456789-_"));
        Check(request->price >= 0 && request->price <= 1000000000);
      }
      break;
    case 2:
      if (const auto request = ParsePreferencesWrite(body)) {
        Check(request->baseRevision >= 0 && request->baseRevision <= 2147483647);
        Check(request->settings.size() <= 8192);
        // With exceptions turned off, malformed text gives a discarded value, which is not an
        // object, so the next check aborts instead of an exception escaping.
        const nlohmann::json settings = nlohmann::json::parse(request->settings, nullptr, false);
        Check(settings.is_object() && settings.size() <= 128);
        for (const auto& [key, value] : settings.items()) {
          Check(!key.empty() && key[0] >= 'a' && key[0] <= 'z');
          // Null, arrays and nested objects fail here, so accepted settings are one level deep.
          Check(value.is_boolean() || value.is_number() || value.is_string());
        }
      }
      break;
    case 3:
      if (const auto seat = ParseSeatRequest(body)) {
        CheckId(seat->instanceId);
        CheckId(seat->matchId);
        CheckId(seat->allocationId);
      }
      break;
    case 4:
      if (const auto envelope = ParseEventEnvelope(body)) {
        CheckId(envelope->instanceId);
        CheckId(envelope->eventId);
        // An empty allocation id is allowed and means none was given; any other must be canonical.
        if (!envelope->allocationId.empty()) CheckId(envelope->allocationId);
        // Up to 2^53 a double holds every whole number exactly, so a sequence in this range
        // survives JSON readers that use doubles.
        Check(envelope->sequence >= 1 && envelope->sequence <= (1LL << 53));
        Check(envelope->payload.is_object());
        Check(!envelope->kind.empty() && OnlyOf(envelope->kind, "abcdefghijklmnopqrstuvwxyz_"));
        // The payload's counts are read clamped.
        const std::int64_t count = CountMember(envelope->payload, "durationMs");
        // No check above asks for a durationMs, so the range must also hold for whatever
        // CountMember gives when the member is absent or not a number.
        Check(count >= 0 && count <= 1000000000);
      }
      break;
    default: {
      std::string error;
      if (const auto settings = ParseOnlineSettings(body, &error)) {
        Check(settings->instanceStaleMs >= 5000 && settings->instanceStaleMs <= 3600000);
        for (const ModeSettings& mode : settings->modes) {
          // The chain also bounds players from below: minPlayers is at least 1 and players is no
          // smaller, so players lies in 1 to 16.
          Check(mode.minPlayers >= 1 && mode.minPlayers <= mode.players && mode.players <= 16);
          Check(mode.rounds >= 1 && mode.rounds <= 3 && mode.reconnectSeconds >= 1 && mode.reconnectSeconds <= 300);
          Check(mode.winCredits >= 0 && mode.lossCredits >= 0 && mode.drawCredits >= 0);
        }
      } else {
        Check(!error.empty());
      }
      break;
    }
  }
  return 0;
}
