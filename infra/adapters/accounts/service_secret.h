#pragma once

#include <string>

#include "infra/crypto/crypto.h"

namespace infra::adapters::accounts {

// The 32 bytes of a service secret: 43 characters of the URL-safe Base64
// alphabet, no padding, the two bits left over by the last character zero.
// Sign-in tokens, device codes and join-ticket secrets all take this form.
// Throws std::runtime_error("Invalid secret") for anything else.
Digest256 DecodeSecret(const std::string& text);

// Whether a game server's credential for the services has their form: 43 to
// 128 characters of the same alphabet, with no rule on the bits it carries.
bool ValidServiceCredential(const std::string& text);

}  // namespace infra::adapters::accounts
