#pragma once

// Which web addresses the client opens in the player's browser: the community
// invitation link exactly, and pages under the website and player-website
// origins. The three values are deployment settings.

#include <string>
#include <string_view>

namespace infra::adapters {

struct ClientUrlRule {
    std::string invitationLink = "https://invite.zelmoran.gg/ar";
    std::string websiteOrigin = "https://zelmoran.gg";
    std::string playerWebsiteOrigin = "https://play.zelmoran.gg";
};

inline constexpr size_t kLongestOpenedUrl = 512;

// Byte-for-byte, case-sensitive: the link itself, or an origin alone or
// followed by "/"; no line break; at most 512 bytes; valid UTF-8.
bool IsAllowedClientUrl(const ClientUrlRule& rule, std::string_view url);

}  // namespace infra::adapters
