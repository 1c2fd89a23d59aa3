#pragma once

#include <memory>

#include "application/server/account_admission_port.h"
#include "application/server/server_options.h"

namespace app::server_internal {

// Reads the account service settings into the options and returns the
// admission adapter, or none when accounts are not configured. Throws
// std::runtime_error when accounts are required but cannot be provided.
std::unique_ptr<application::server::AccountAdmissionPort> ConfigureAccounts(
    application::server::ServerOptions& options, bool diagnosticLoopback);

}  // namespace app::server_internal
