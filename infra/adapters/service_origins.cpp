/*
 * Builds the set of service origins from environment variables, starting from the built-in values
 * and replacing one only when its text passes the check. Take does the reading, checking and
 * logging for one variable, and the overload without arguments supplies std::getenv and stderr.
 * Both public checks rest on accounts::ValidOrigin with loopback allowed.
 */
#include "infra/adapters/service_origins.h"

#include <cstdlib>

#include "infra/adapters/accounts/http_client.h"

namespace infra::adapters {
namespace {

accounts::HttpOptions LoopbackAllowed(std::string_view origin) {
    accounts::HttpOptions options;
    options.origin = std::string(origin);
    options.allowLoopbackOrigin = true;
    return options;
}

// Printable for the log line: a refused value may hold anything.
std::string Shown(std::string_view value) {
    constexpr std::size_t kLongestShown = 120;
    std::string shown;
    for (char c : value.substr(0, kLongestShown)) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes outside 0x20 to 0x7E become '?', so a line break in the value cannot split the log
        // line.
        shown += byte >= 0x20 && byte < 0x7F ? c : '?';
    }
    if (value.size() > kLongestShown) shown += "...";
    return shown;
}

void Take(const EnvironmentReader& environment, std::FILE* log, const char* variable, bool mayBeEmpty,
          std::string& origin) {
    const char* value = environment ? environment(variable) : nullptr;
    if (value == nullptr) return;
    const std::string_view text(value);
    // Where empty is allowed, a variable set to nothing clears the built-in origin, unlike an
    // unset one, which keeps it.
    if ((mayBeEmpty && text.empty()) || IsServiceOrigin(text)) {
        origin = std::string(text);
        return;
    }
    if (log != nullptr) {
        std::fprintf(log,
                     "%s: \"%s\" is not an origin (https://host[:port], or http://127.0.0.1:port "
                     "with a port; no path); using %s\n",
                     variable, Shown(text).c_str(), origin.empty() ? "none" : origin.c_str());
    }
}

}  // namespace

bool IsLoopbackOrigin(std::string_view origin) {
    // ValidOrigin accepts https origins as well, so the scheme is tested first. A text shorter
    // than seven characters simply compares unequal.
    if (origin.substr(0, 7) != "http://") return false;
    return accounts::ValidOrigin(LoopbackAllowed(origin));
}

bool IsServiceOrigin(std::string_view origin) { return accounts::ValidOrigin(LoopbackAllowed(origin)); }

ServiceOrigins ReadServiceOrigins(const EnvironmentReader& environment, std::FILE* log) {
    ServiceOrigins origins;
    Take(environment, log, kAccountOriginVariable, false, origins.account);
    Take(environment, log, kWebsiteOriginVariable, false, origins.website);
    Take(environment, log, kPlayerWebsiteOriginVariable, true, origins.playerWebsite);
    Take(environment, log, kUpdateOriginVariable, false, origins.update);
    return origins;
}

ServiceOrigins ReadServiceOrigins() {
    return ReadServiceOrigins([](const char* name) { return static_cast<const char*>(std::getenv(name)); }, stderr);
}

}  // namespace infra::adapters
