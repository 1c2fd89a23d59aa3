#pragma once

#include <memory>

#include "application/client/session/client_controller.h"

namespace application::client {

// What main runs: the ports, the controller and the network port it hands over.
class ClientApplication {
public:
    ClientApplication(const ClientPorts& ports, ClientRuntimeControllerPort& controller,
                      std::unique_ptr<ClientNetworkPort> network);
    ~ClientApplication();
    ClientApplication(const ClientApplication&) = delete;
    ClientApplication& operator=(const ClientApplication&) = delete;

    // Called once; the client's exit code.
    int Run();

private:
    ClientPorts ports_;
    ClientRuntimeControllerPort& controller_;
    std::unique_ptr<ClientNetworkPort> network_;
};

}  // namespace application::client
