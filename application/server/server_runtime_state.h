#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "application/clock_port.h"
#include "application/map_repository_port.h"
#include "application/map_visual.h"
#include "application/network_callbacks.h"
#include "application/server/logger_port.h"
#include "application/server/managed_event.h"
#include "application/server/managed_match.h"
#include "application/server/server_options.h"
#include "application/server_network_port.h"
#include "core/game_state.h"
#include "core/input.h"
#include "core/match_records.h"
#include "core/vec2.h"

namespace application::server::internal {

inline constexpr int kSlots = core::kMaxPlayers;

// One snapshot kept for late joiners and diagnostics.
struct ReplayFrame {
    uint32_t tick = 0;
    MsgSnapshot snapshot;  // as built, before any per-recipient stamping
    uint8_t explosion_count = 0;
    uint8_t kill_count = 0;
};

// One explosion with the server tick of the step that produced it.
struct ExplosionHistoryEntry {
    uint32_t tick = 0;
    core::HitRecord explosion;
};

struct AimRecord {
    core::Vec2 aim;
    bool valid = false;
};

struct LegacyInput {
    core::InputState input;
    core::Vec2 aim;
    bool valid = false;
};

// The peers that announced each snapshot encoding and the managed capability.
struct CapabilityPeers {
    std::set<uint32_t> compact;
    std::set<uint32_t> version5;
    std::set<uint32_t> version6;
    std::set<uint32_t> version7;
    std::set<uint32_t> version8;
    std::set<uint32_t> managed;
};

// The single record of the running server; every server operation is a free
// function over it, on the main thread.
struct ServerRuntimeState {
    ServerRuntimeState(std::unique_ptr<ServerNetworkPort> networkPort, MapRepositoryPort& repository,
                       ClockPort& clockPort, LoggerPort& loggerPort, ServerOptions serverOptions,
                       std::filesystem::path commandLineMap)
        : network(std::move(networkPort)),
          map_repository(repository),
          clock(clockPort),
          logger(loggerPort),
          options(std::move(serverOptions)),
          command_line_map_path(std::move(commandLineMap)),
          admission(options.admission) {}

    std::set<uint32_t> closing;  // peers being dropped; their messages are ignored

    std::unique_ptr<ServerNetworkPort> network;
    MapRepositoryPort& map_repository;
    ClockPort& clock;
    LoggerPort& logger;
    ServerOptions options;
    std::filesystem::path command_line_map_path;

    core::GameState game = core::CreateGameState();
    MapVisual map_visual;
    uint32_t server_tick = 0;
    uint32_t session_epoch = 1;
    int32_t host_peer = -1;
    bool paused = false;
    std::filesystem::path current_map_path;
    std::optional<std::string> loaded_file_revision;
    std::optional<std::string> published_revision;
    float map_poll_timer = 0.0f;
    float step_accumulator = 0.0f;

    std::map<uint32_t, int> players_by_peer;  // its size is the player count
    std::map<int, uint32_t> peers_by_slot;
    core::InputTable step_input{};
    std::array<uint32_t, kSlots> applied_sequences{};
    std::array<AimRecord, kSlots> aim_records{};
    std::array<std::deque<MsgInput>, kSlots> buffered_legacy_inputs;
    std::array<LegacyInput, kSlots> current_legacy_inputs{};
    std::array<uint32_t, kSlots> last_legacy_sequences{};
    std::array<bool, kSlots> input_stream{};
    std::array<bool, kSlots> primed{};
    CapabilityPeers capabilities;

    std::deque<ReplayFrame> replay_frames;
    std::deque<ExplosionHistoryEntry> explosion_history;
    uint32_t replay_capacity = 1;
    uint32_t explosion_history_capacity = 16;
    uint32_t explosions_recorded = 0;
    uint32_t kill_events_sent = 0;
    float telemetry_timer = 0.0f;

    NetworkCallbacks callbacks;
    AccountAdmissionPort* admission = nullptr;  // not owned

    ManagedMatch managed_match;
    // Events the managed port has not taken yet; they are submitted again later.
    std::deque<ManagedEvent> retained_managed_events;
};

}  // namespace application::server::internal
