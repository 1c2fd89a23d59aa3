#pragma once

// Where the client finds its outside services. Each origin is a setting of
// the deployment, read once at start from the environment; the built-in value
// stays whenever a variable is unset or holds no usable origin.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace infra::adapters {

inline constexpr char kAccountOriginVariable[] = "ZELMORAN_ACCOUNT_ORIGIN";
inline constexpr char kWebsiteOriginVariable[] = "ZELMORAN_WEBSITE_ORIGIN";
inline constexpr char kPlayerWebsiteOriginVariable[] = "ZELMORAN_PLAYER_WEBSITE_ORIGIN";
inline constexpr char kUpdateOriginVariable[] = "ZELMORAN_UPDATE_ORIGIN";

inline constexpr char kBuiltInAccountOrigin[] = "https://api.zelmoran.gg";
inline constexpr char kBuiltInWebsiteOrigin[] = "https://zelmoran.gg";
inline constexpr char kBuiltInPlayerWebsiteOrigin[] = "https://play.zelmoran.gg";
inline constexpr char kBuiltInUpdateOrigin[] = "https://updates.zelmoran.gg";

struct ServiceOrigins {
    std::string account = kBuiltInAccountOrigin;
    std::string website = kBuiltInWebsiteOrigin;
    std::string playerWebsite = kBuiltInPlayerWebsiteOrigin;  // may be empty
    std::string update = kBuiltInUpdateOrigin;
};

// Null when the variable is unset.
using EnvironmentReader = std::function<const char*(const char*)>;

// "http://127.0.0.1" with a port: a service on this machine, the only place
// plain http may go.
bool IsLoopbackOrigin(std::string_view origin);

// An https origin, or a loopback one; scheme and authority only.
bool IsServiceOrigin(std::string_view origin);

// The four settings from the environment. Each refused value gets one line
// on `log` naming the variable and the origin used instead.
ServiceOrigins ReadServiceOrigins(const EnvironmentReader& environment, std::FILE* log);
ServiceOrigins ReadServiceOrigins();

}  // namespace infra::adapters
