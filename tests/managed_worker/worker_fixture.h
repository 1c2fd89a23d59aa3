/*
 * Runs a managed worker's logic inside the test process, so that a test can feed it commands and
 * read back what it reports and sends. The free functions build allocations and commands with
 * predictable ids; Run queues a command and makes the state poll for it, Admit seats players, and
 * Step advances managed time. Results appear in two places: events on the fake managed port, and
 * messages on the recording network port, which StatesTo filters for one peer. A player is
 * normally admitted after a prepare command has named the roster, and the ids match because both
 * sides use PlayerId.
 */
#pragma once

// A managed worker's runtime state over a recording network port and a fake
// managed port, with roster players admitted through the account join.

#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "application/accounts/profile.h"
#include "application/server/join.h"
#include "application/server/managed_server_port.h"
#include "application/server/managed_worker.h"
#include "application/server/message_dispatch.h"
#include "application/server/server_map_loading.h"
#include "application/server/server_runtime_state.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "tests/server/fake_clock.h"
#include "tests/server/recording_network_port.h"
#include "tests/server/test_maps.h"

namespace managed_worker_test {

using application::server::ManagedAllocation;
using application::server::ManagedCommand;
using application::server::ManagedEvent;
using application::server::internal::ServerRuntimeState;

// Used both as the worker's own server id and as the instance id of an allocation, so a default
// allocation is addressed to this worker.
inline constexpr const char* kInstanceId = "6c1f8a52-3b7e-4d2a-9f10-2a7c5e9d4b31";
inline constexpr const char* kMatchId = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kAllocationId = "22222222-2222-4222-8222-222222222222";
// Seconds per tick: 50 steps make one second of managed time.
inline constexpr float kStep = 0.02f;

// Index 0 gives an id ending in 000000000001, as the number is padded to twelve digits. The 36
// characters and the terminator fit in the 40-byte buffer.
inline std::string PlayerId(int index) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", index + 1);
    return text;
}

// The number goes in as it is, so the same number gives the same id: that is how a test can send a
// command again.
inline std::string CommandId(int index) {
    char text[40];
    std::snprintf(text, sizeof text, "33333333-3333-4333-8333-%012d", index);
    return text;
}

inline ManagedAllocation Allocation(const std::string& mode, int players) {
    ManagedAllocation allocation;
    allocation.instanceId = kInstanceId;
    allocation.matchId = kMatchId;
    allocation.allocationId = kAllocationId;
    allocation.mode = mode;
    // Capacity follows the mode and not the roster: a duel holds 2 even when one player is listed,
    // and other modes hold 16.
    allocation.capacity = application::server::IsManagedDuel(mode) ? 2 : 16;
    for (int i = 0; i < players; ++i) allocation.roster.push_back({PlayerId(i)});
    return allocation;
}

inline ManagedCommand Command(int id, const std::string& action, const std::string& allocationId = kAllocationId) {
    ManagedCommand command;
    command.commandId = CommandId(id);
    command.action = action;
    command.allocationId = allocationId;
    return command;
}

// Takes the allocation id from the allocation itself, so the command and its body agree even after
// a test has changed that id.
inline ManagedCommand Prepare(int id, const ManagedAllocation& allocation) {
    ManagedCommand command = Command(id, "prepare", allocation.allocationId);
    command.allocation = allocation;
    return command;
}

// Takes what the test queues and records every event offered to it.
class FakeManagedPort : public application::server::ManagedServerPort {
public:
    // Counts the poll before looking at the queue, so polls that find nothing are counted too.
    // Commands leave in the order they were queued.
    std::optional<ManagedCommand> Poll() override {
        ++polls;
        if (commands.empty()) return std::nullopt;
        ManagedCommand command = commands.front();
        commands.pop_front();
        return command;
    }
    // An event goes into `offered` before the answer is decided. While `accepting` is false it
    // appears there and not in `accepted`, which lets a test see a refused event and a later
    // attempt at it.
    bool Submit(const ManagedEvent& event) override {
        offered.push_back(event);
        if (!accepting) return false;
        accepted.push_back(event);
        return true;
    }
    bool Healthy() const override { return healthy; }

    std::vector<std::string> AcceptedKinds() const {
        std::vector<std::string> kinds;
        for (const ManagedEvent& event : accepted) kinds.push_back(event.kind);
        return kinds;
    }
    // Accepted events other than heartbeats, which come on their own clock.
    std::vector<ManagedEvent> Reports() const {
        std::vector<ManagedEvent> out;
        for (const ManagedEvent& event : accepted) {
            if (event.kind != "heartbeat") out.push_back(event);
        }
        return out;
    }

    std::deque<ManagedCommand> commands;
    std::vector<ManagedEvent> offered;
    std::vector<ManagedEvent> accepted;
    bool accepting = true;
    bool healthy = true;
    int polls = 0;
};

// Refuses every send to the peers it is told of.
class PickyNetworkPort : public zm_test::RecordingNetworkPort {
public:
    // A refused message returns 0 before it reaches the recorder, so it does not show up in `sent`
    // or in StatesTo.
    uint64_t Send(uint32_t peer, const application::NetworkMessage& message, bool reliable) override {
        if (refused.count(peer) != 0) return 0;
        return RecordingNetworkPort::Send(peer, message, reliable);
    }
    std::set<uint32_t> refused;
};

class Worker {
public:
    // `port` stands in for the fake one when given.
    explicit Worker(int maxPlayers = 2, application::server::ManagedServerPort* port = nullptr) {
        application::server::ServerOptions options;
        options.managed = port != nullptr ? port : &managed;
        options.require_accounts = true;
        options.server_id = kInstanceId;
        options.max_players = maxPlayers;
        auto owned = std::make_unique<PickyNetworkPort>();
        // The raw pointer is taken before ownership moves into the state; it stays valid for as
        // long as the state lives.
        network = owned.get();
        state = std::make_unique<ServerRuntimeState>(std::move(owned), repository, clock, logger, std::move(options),
                                                     std::filesystem::path());
        application::server::internal::InstallMapDocument(*state, zm_test::SmallTileMap(true));
    }

    void Run(const ManagedCommand& command) {
        // Queues on the worker's own fake port. When another port was given to the constructor,
        // the state polls that one and this queue is not read.
        managed.commands.push_back(command);
        application::server::internal::PollManaged(*state);
    }

    // Seats roster player `index` on `peer` as an admitted account, with or
    // without managed support announced; the slot, or -1 when refused.
    int Admit(uint32_t peer, int index, bool managedSupport = true) {
        // Capabilities are marked directly on the state, ahead of the join, in place of the
        // messages a real client would send.
        state->capabilities.compact.insert(peer);
        if (managedSupport) state->capabilities.managed.insert(peer);
        application::accounts::Profile profile;
        profile.id = PlayerId(index);
        profile.displayName = "Pilot" + std::to_string(index);
        application::server::internal::AdmitAccountPlayer(*state, peer, profile);
        // The seat table tells whether the join succeeded; a peer missing from it was refused.
        const auto seat = state->players_by_peer.find(peer);
        if (seat == state->players_by_peer.end()) return -1;
        application::server::internal::PeerIdentity identity;
        identity.profile = profile;
        // Identities are indexed by slot, not by peer, so this can be filled in only once the seat
        // is known.
        state->identities[static_cast<size_t>(seat->second)] = identity;
        return seat->second;
    }

    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            application::server::internal::TickManaged(*state, kStep);
            // Clears the kill count after each tick, so kills a test puts in before Step are seen
            // by one tick and not counted again by the next.
            state->game.killCount = 0;
        }
    }

    // The match states one peer received, in order.
    std::vector<application::MsgManagedMatchState> StatesTo(uint32_t peer) const {
        std::vector<application::MsgManagedMatchState> out;
        for (const zm_test::RecordingNetworkPort::Sent& s : network->sent) {
            if (!std::holds_alternative<application::MsgManagedMatchState>(s.message)) continue;
            // One sent record can name several peers, so a broadcast is found under each of them.
            for (uint32_t p : s.peers) {
                if (p == peer) out.push_back(std::get<application::MsgManagedMatchState>(s.message));
            }
        }
        return out;
    }

    FakeManagedPort managed;
    infra::adapters::FilesystemMapRepository repository{std::filesystem::path()};
    zm_test::FakeClock clock;
    zm_test::RecordingLogger logger;
    PickyNetworkPort* network = nullptr;
    // Declared last and so destroyed first, while the port, repository, clock and logger it was
    // given still exist.
    std::unique_ptr<ServerRuntimeState> state;
};

}  // namespace managed_worker_test
