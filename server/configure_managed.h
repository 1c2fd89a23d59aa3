#pragma once

#include <memory>

#include "application/server/managed_server_port.h"
#include "application/server/server_options.h"

namespace app::server_internal {

// Reads the managed worker's settings into the options (capacity, port) and
// returns its adapter. The options must already carry the account settings:
// a worker seats only admitted accounts. Throws std::runtime_error when the
// settings are missing or invalid, or the adapter refuses them.
std::unique_ptr<application::server::ManagedServerPort> ConfigureManaged(
    application::server::ServerOptions& options, bool haveAdmission, bool diagnosticLoopback);

}  // namespace app::server_internal
