/*
 * Holds the network port until Run moves it into the controller, whose result becomes the exit
 * code; the controller is kept by reference and must outlive this object.
 */
#include "application/client/session/client_application.h"

namespace application::client {

ClientApplication::ClientApplication(const ClientPorts& ports, ClientRuntimeControllerPort& controller,
                                     std::unique_ptr<ClientNetworkPort> network)
    : ports_(ports), controller_(controller), network_(std::move(network)) {}

ClientApplication::~ClientApplication() {
    network_.reset();
    ports_.releaseInfo.reset();
}

int ClientApplication::Run() {
    std::unique_ptr<ClientNetworkPort> network = std::move(network_);
    return controller_.Run(ports_, std::move(network));
}

}  // namespace application::client
