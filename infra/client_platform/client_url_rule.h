#pragma once

// Which web addresses the client opens in the player's browser: the community
// invitation link exactly, and pages under the website and player-website
// origins. The two origins follow the client's service settings.

#include <string>
#include <string_view>

#include "infra/adapters/service_origins.h"

namespace infra::adapters {

struct ClientUrlRule {
    std::string invitationLink = "https://invite.zelmoran.gg/ar";
    std::string websiteOrigin = kBuiltInWebsiteOrigin;
    std::string playerWebsiteOrigin = kBuiltInPlayerWebsiteOrigin;
};

inline constexpr size_t kLongestOpenedUrl = 512;

// Byte-for-byte, case-sensitive: the link itself, or an origin alone or
// followed by "/"; no line break; at most 512 bytes; valid UTF-8.
bool IsAllowedClientUrl(const ClientUrlRule& rule, std::string_view url);

}  // namespace infra::adapters
