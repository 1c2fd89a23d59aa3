#include "server/configure_accounts.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace app::server_internal {

std::unique_ptr<application::server::AccountAdmissionPort> ConfigureAccounts(
    application::server::ServerOptions& options, bool) {
    const char* required = std::getenv("ZELMORAN_REQUIRE_ACCOUNTS");
    options.require_accounts = required != nullptr && std::strcmp(required, "1") == 0;
    const char* serverId = std::getenv("ZELMORAN_GAME_SERVER_ID");
    const char* secret = std::getenv("ZELMORAN_GAME_SERVER_SECRET");
    const char* origin = std::getenv("ZELMORAN_API_ORIGIN");
    if (serverId == nullptr || secret == nullptr || origin == nullptr) {
        if (options.require_accounts) {
            throw std::runtime_error("Required account service configuration missing");
        }
        return nullptr;
    }
    // The admission adapter does not exist yet: a server configured for
    // accounts refuses to start rather than admitting everyone.
    throw std::runtime_error("Account admission is not available in this build");
}

}  // namespace app::server_internal
