/*
 * Turns JSON from a service reply or the stored document into checked sign-in records, and a
 * record back into the document to store. ReadCredentials delegates the required "player" object
 * to ReadProfile, reads the optional members with a default for each missing one, and validates
 * the tokens last. ExpiresAtFrom converts a relative lifetime into the absolute wall-clock
 * milliseconds that the record keeps. The functions share no state and report bad input by
 * throwing, so a caller gets a whole record or none.
 */
#include "infra/adapters/accounts/client/credentials.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>

#include "application/accounts/display_name.h"
#include "infra/adapters/accounts/service_secret.h"
#include "infra/adapters/accounts/uuid.h"
#include "infra/adapters/accounts/wall_clock.h"

namespace infra::adapters::accounts {
namespace {

// A missing member throws out_of_range from at(); a present one of another
// type throws type_error from get().
std::string OptionalText(const nlohmann::json& value, const char* key) {
  const auto found = value.find(key);
  return found == value.end() ? std::string() : found->get<std::string>();
}

bool OptionalFlag(const nlohmann::json& value, const char* key) {
  const auto found = value.find(key);
  return found == value.end() ? false : found->get<bool>();
}

// A missing member reads as 0, which means no expiry, while one that is present but null fails the
// number check and throws. Fractions are cut toward zero: 1500.9 gives 1500.
std::int64_t OptionalMilliseconds(const nlohmann::json& value, const char* key) {
  const auto found = value.find(key);
  if (found == value.end()) return 0;
  if (!found->is_number()) {
    throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + found->type_name(),
                                             &*found);
  }
  if (found->is_number_float()) {
    // The range test must come before the cast, because converting a double outside the 64-bit
    // range is undefined behaviour. Its negated form also refuses NaN, which fails both
    // comparisons.
    const double milliseconds = found->get<double>();
    // Out of range for a 64-bit count: no expiry can be read from it.
    if (!(milliseconds > -9.2e18 && milliseconds < 9.2e18)) throw std::runtime_error("Invalid account expiry");
    return static_cast<std::int64_t>(milliseconds);
  }
  // Past the signed range the count would wrap to a time long gone.
  if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    throw std::runtime_error("Invalid account expiry");
  }
  return found->get<std::int64_t>();
}

// Decodes only for the exception a malformed token raises; the decoded bytes are dropped. An empty
// token passes, since a record without tokens still names an account.
void RequireSecret(const std::string& token) {
  if (!token.empty()) DecodeSecret(token);
}

}  // namespace

application::accounts::Profile ReadProfile(const nlohmann::json& value) {
  if (!value.is_object()) {
    throw nlohmann::json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(),
                                             &value);
  }
  application::accounts::Profile profile;
  profile.id = value.at("id").get<std::string>();
  profile.displayName = value.at("displayName").get<std::string>();
  if (!ParseUuid(profile.id) || !application::accounts::IsValidDisplayName(profile.displayName)) {
    throw std::runtime_error("Invalid account profile");
  }
  // Unlike the other members, a missing or non-string role does not throw: it just leaves the flag
  // false. The match is exact, so "Admin" gives false too.
  const auto role = value.find("role");
  profile.administrator = role != value.end() && role->is_string() && role->get_ref<const std::string&>() == "admin";
  return profile;
}

Credentials ReadCredentials(const nlohmann::json& value) {
  if (!value.is_object()) {
    throw nlohmann::json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(),
                                             &value);
  }
  Credentials credentials;
  credentials.player = ReadProfile(value.at("player"));
  credentials.accessToken = OptionalText(value, "accessToken");
  credentials.refreshToken = OptionalText(value, "refreshToken");
  credentials.expiresAt = OptionalMilliseconds(value, "expiresAt");
  credentials.offlineAllowed = OptionalFlag(value, "offlineAllowed");
  credentials.banned = OptionalFlag(value, "banned");
  RequireSecret(credentials.accessToken);
  RequireSecret(credentials.refreshToken);
  return credentials;
}

std::int64_t ExpiresAtFrom(const nlohmann::json& expiresIn) {
  if (!expiresIn.is_number()) {
    throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + expiresIn.type_name(),
                                             &expiresIn);
  }
  // A negative, NaN or huge lifetime would overflow the milliseconds: refused, not wrapped.
  constexpr double kLongestLifetimeSeconds = 1e9;
  // Fractional seconds count: 1.5 adds 1500 ms to the present time. The upper limit of 10^9
  // seconds is 10^12 ms, far inside the 64-bit range.
  const double seconds = expiresIn.get<double>();
  if (!(seconds >= 0 && seconds <= kLongestLifetimeSeconds)) throw std::runtime_error("Invalid account expiry");
  return NowMs() + static_cast<std::int64_t>(seconds * 1000.0);
}

// The member names must match those ReadCredentials and ReadProfile look up, or a stored sign-in
// could not be read back. "origin" is extra: ReadCredentials ignores it.
nlohmann::json StoreCredentials(const Credentials& credentials, const std::string& origin) {
  // nlohmann's object keeps its members in byte order of the keys, which is
  // the order of the written text.
  return nlohmann::json{{"origin", origin},
                        {"accessToken", credentials.accessToken},
                        {"refreshToken", credentials.refreshToken},
                        {"expiresAt", credentials.expiresAt},
                        {"offlineAllowed", credentials.offlineAllowed},
                        {"banned", credentials.banned},
                        {"player", {{"id", credentials.player.id}, {"displayName", credentials.player.displayName}}}};
}

}  // namespace infra::adapters::accounts
