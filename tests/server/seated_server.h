#pragma once

// A server runtime state over a recording port and a fake clock, with players
// seated by hand, for tests of the message handlers.

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "application/server/server_runtime_state.h"
#include "core/player_presence.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "tests/server/fake_clock.h"
#include "tests/server/recording_network_port.h"

namespace zm_test {

class SeatedServer {
public:
    explicit SeatedServer(application::server::ServerOptions options = {}) {
        auto owned = std::make_unique<RecordingNetworkPort>();
        port = owned.get();
        state = std::make_unique<application::server::internal::ServerRuntimeState>(
            std::move(owned), repository, clock, logger, std::move(options), std::filesystem::path());
    }

    // Seats the peer in the slot with a robot named `name` (16 bytes at most).
    void Seat(uint32_t peer, int slot, const std::string& name = "Robot") {
        state->players_by_peer[peer] = slot;
        state->peers_by_slot[slot] = peer;
        core::SpawnPlayer(state->game, slot);
        core::PlayerStateComponent* player = state->game.world->TryGetMutablePlayerState(slot);
        player->name.fill('\0');
        std::memcpy(player->name.data(), name.data(), std::min(name.size(), player->name.size()));
    }

    // What one peer was sent of one kind, in order.
    template <typename T>
    std::vector<T> To(uint32_t peer) const {
        std::vector<T> out;
        for (const RecordingNetworkPort::Sent& s : port->sent) {
            if (!std::holds_alternative<T>(s.message)) continue;
            for (uint32_t p : s.peers) {
                if (p == peer) out.push_back(std::get<T>(s.message));
            }
        }
        return out;
    }

    infra::adapters::FilesystemMapRepository repository{std::filesystem::path()};
    FakeClock clock;
    RecordingLogger logger;
    RecordingNetworkPort* port = nullptr;
    std::unique_ptr<application::server::internal::ServerRuntimeState> state;
};

}  // namespace zm_test
