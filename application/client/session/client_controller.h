#pragma once

// The client's frame loop over its single state record.

#include <memory>

#include "application/client/session/client_context.h"
#include "application/network_callbacks.h"

namespace application::client {

class ClientRuntimeControllerPort {
public:
    virtual ~ClientRuntimeControllerPort() = default;
    // Runs the client until the player quits; the process exit code.
    virtual int Run(const ClientPorts& ports, std::unique_ptr<ClientNetworkPort> network) = 0;
};

// The player slot whose collectables the renderer shows, while it draws a
// game frame of a local session; -1 otherwise.
extern int localCollectionPlayer;

}  // namespace application::client

namespace application::client::internal {

class ClientController final : public ClientRuntimeControllerPort {
public:
    // Both may be null.
    ClientController(ReplayPort* replay, void (*matchFound)());
    ~ClientController() override;
    ClientController(const ClientController&) = delete;
    ClientController& operator=(const ClientController&) = delete;

    int Run(const ClientPorts& ports, std::unique_ptr<ClientNetworkPort> network) override;

    ClientContext& Context() { return ctx_; }
    const ClientContext& Context() const { return ctx_; }

private:
    ClientContext ctx_;
    NetworkCallbacks callbacks_;
};

// One frame of the in-game screen.
void UpdateIngame(ClientContext& ctx, float dt);

}  // namespace application::client::internal
