#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// The signed catalog of client releases that the update service publishes.
// A catalog counts only when it is signed with the release key, names this
// product, platform and channel, lies inside its validity window and lists
// well-formed packages; everything the update driver offers comes from it.
namespace infra::adapters::updates {

inline constexpr char kProduct[] = "Zelmoran";
// This build's platform: a catalog of the Windows packages must never reach it.
inline constexpr char kPlatform[] = "linux-x64";
inline constexpr char kChannel[] = "stable";
inline constexpr std::uint64_t kMaxPackageBytes = 536'870'912;
inline constexpr std::size_t kMaxCatalogBytes = 262'144;

// Base64 of the DER SubjectPublicKeyInfo of the 3072-bit RSA release key.
extern const char kReleaseKey[];

struct CatalogCheck {
    // Base64 of a DER SubjectPublicKeyInfo holding an RSA public key.
    std::string key = kReleaseKey;
    // Seconds since 1970-01-01 UTC; read once the payload has parsed, so the
    // window is judged at the moment it is checked. Empty: the system clock.
    std::function<std::int64_t()> now;
};

// The payload of a catalog whose every check passed (always an object).
// Throws std::runtime_error with the translated reason, or the JSON reader's
// own error for a malformed text, a missing member or one of the wrong type.
nlohmann::json VerifyCatalog(const std::string& text, const CatalogCheck& check);
// With the release key and the current time.
nlohmann::json VerifyCatalog(const std::string& text);

// "Zelmoran-<1 to 100 of [A-Za-z0-9.+-]>-(full|delta).nupkg", the whole name,
// case-sensitive: a plain file name, never a path.
bool ValidPackageName(const std::string& name);

// The last accepted catalog sequence kept in "release-revision.txt": the
// leading decimal number of the file, 0 when it is missing or holds none.
std::uint64_t ReadRevision(const std::filesystem::path& path);
// Replaces the file with the number; a failure is ignored.
void WriteRevision(const std::filesystem::path& path, std::uint64_t sequence);

}  // namespace infra::adapters::updates
