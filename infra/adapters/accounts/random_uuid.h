#pragma once

#include <string>

namespace infra::adapters::accounts {

// A version-4 UUID from the system's secure generator, lower-case canonical form.
// Throws std::runtime_error("Account cryptography failed") when the generator fails.
std::string RandomUuid();

}  // namespace infra::adapters::accounts
