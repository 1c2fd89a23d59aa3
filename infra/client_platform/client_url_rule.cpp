/*
 * Decides whether an address may be opened: it must equal the invitation link or lie under one of
 * two origins, and then pass the line-break, length and UTF-8 checks.
 */
#include "infra/client_platform/client_url_rule.h"

#include "infra/client_platform/shell_target.h"

namespace infra::adapters {
namespace {

bool IsUnderOrigin(std::string_view url, std::string_view origin) {
    // An empty origin is a prefix of every address, so it has to match nothing; without this test
    // "/x" would pass.
    if (origin.empty() || url.substr(0, origin.size()) != origin) return false;
    // "https://site.example.org" must not pass for "https://site.example".
    return url.size() == origin.size() || url[origin.size()] == '/';
}

}  // namespace

bool IsAllowedClientUrl(const ClientUrlRule& rule, std::string_view url) {
    const bool allowed = (!rule.invitationLink.empty() && url == rule.invitationLink) ||
                         IsUnderOrigin(url, rule.websiteOrigin) || IsUnderOrigin(url, rule.playerWebsiteOrigin);
    if (!allowed) return false;
    if (url.find('\r') != std::string_view::npos || url.find('\n') != std::string_view::npos) return false;
    if (url.size() > kLongestOpenedUrl) return false;
    std::u16string wide;
    return Utf8ToUtf16(url, wide);
}

}  // namespace infra::adapters
