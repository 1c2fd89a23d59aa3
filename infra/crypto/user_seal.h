#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Secrets kept on disk for this user only: AES-256-GCM under a per-user key,
// each blob bound to its purpose, so a blob sealed for one file never opens
// as another's.
namespace infra::adapters::accounts {

using SealKey = std::array<std::uint8_t, 32>;

// A fresh 12-byte nonce, the sealed bytes and the 16-byte tag. Throws
// std::runtime_error("Account protection failed") when the provider fails.
std::vector<std::uint8_t> SealBytes(const SealKey& key, std::string_view text, std::string_view purpose);

// The text, or nothing when the blob is damaged, too short, or sealed under
// another key or for another purpose.
std::optional<std::string> OpenSealed(const SealKey& key, const std::vector<std::uint8_t>& blob,
                                      std::string_view purpose);

// Overwrites the bytes before their memory is given back.
void Wipe(void* data, std::size_t size);

}  // namespace infra::adapters::accounts
