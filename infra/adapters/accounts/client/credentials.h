#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

#include "application/accounts/profile.h"

namespace infra::adapters::accounts {

// One sign-in. Both tokens empty still names the account, for local play.
struct Credentials {
  std::string accessToken;   // empty, or a service secret text
  std::string refreshToken;  // empty, or a service secret text
  std::int64_t expiresAt = 0;  // wall-clock ms (NowMs) when the access token expires; 0: none
  bool offlineAllowed = false;
  bool banned = false;
  application::accounts::Profile player;
};

// "id" (a canonical identifier) and "displayName" (a valid display name) are
// required strings; "administrator" is true only for "role" exactly "admin".
// Throws the JSON library's error for a missing member or a wrong type and
// std::runtime_error("Invalid account profile") for a bad id or name.
application::accounts::Profile ReadProfile(const nlohmann::json& value);

// A sign-in from a service reply or from the stored document: "player" is
// required, the other members are optional but strictly typed, and each token
// must be a service secret (std::runtime_error("Invalid secret")).
Credentials ReadCredentials(const nlohmann::json& value);

// The wall-clock expiry (NowMs) of a token that lives `expiresIn` seconds.
// Throws the JSON library's error when it is not a number and
// std::runtime_error("Invalid account expiry") outside 0 to 10^9 seconds.
std::int64_t ExpiresAtFrom(const nlohmann::json& expiresIn);

// The document the credential vault keeps. The administrator flag is left
// out: only the service's own answers may grant it.
nlohmann::json StoreCredentials(const Credentials& credentials, const std::string& origin);

}  // namespace infra::adapters::accounts
