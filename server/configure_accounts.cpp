#include "server/configure_accounts.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "infra/adapters/account_admission_adapter.h"
#include "infra/adapters/accounts/uuid.h"

namespace app::server_internal {

std::unique_ptr<application::server::AccountAdmissionPort> ConfigureAccounts(
    application::server::ServerOptions& options, bool diagnosticLoopback) {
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
    // Compared as text with the ids the services send, which are read in
    // lower case; an id that is none stays as given for the checks to refuse.
    options.server_id = infra::adapters::accounts::CanonicalUuid(serverId).value_or(serverId);
    infra::adapters::AdmissionAdapterOptions adapterOptions;
    adapterOptions.apiOrigin = origin;
    adapterOptions.serverId = options.server_id;
    adapterOptions.secret = secret;
    adapterOptions.allowDevelopment = true;
    adapterOptions.allowLoopback = diagnosticLoopback;
    return std::make_unique<infra::adapters::AccountAdmissionAdapter>(std::move(adapterOptions));
}

}  // namespace app::server_internal
