#pragma once

#include <filesystem>
#include <memory>

#include "application/clock_port.h"
#include "application/map_repository_port.h"
#include "application/server/logger_port.h"
#include "application/server/server_options.h"
#include "application/server_network_port.h"

namespace application::server {

namespace internal {
struct ServerRuntimeState;
}

// The dedicated server: binds the network, loads the map and runs the
// fixed-step loop until the options' stop predicate asks to stop. The three
// referenced adapters must outlive it.
class ServerApplication {
public:
    ServerApplication(std::unique_ptr<ServerNetworkPort> network, MapRepositoryPort& repository, ClockPort& clock,
                      LoggerPort& logger, ServerOptions options, std::filesystem::path commandLineMap);
    ~ServerApplication();
    ServerApplication(const ServerApplication&) = delete;
    ServerApplication& operator=(const ServerApplication&) = delete;

    // 0 after a requested stop, 1 after a start-up failure. Called once.
    int Run();

    // The running state, for tests that drive a server turn by turn.
    internal::ServerRuntimeState& State() { return *state_; }

private:
    std::unique_ptr<internal::ServerRuntimeState> state_;
};

}  // namespace application::server
