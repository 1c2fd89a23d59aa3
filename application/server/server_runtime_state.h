#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "application/chat_messages.h"
#include "application/chat_rate_limiter.h"
#include "application/clock_port.h"
#include "application/map_editor_data.h"
#include "application/map_repository_port.h"
#include "application/map_visual.h"
#include "application/netcode/input_timeline.h"
#include "application/network_callbacks.h"
#include "application/server/admission_records.h"
#include "application/server/cosmetic_record.h"
#include "application/server/expression_record.h"
#include "application/server/logger_port.h"
#include "application/server/managed_event.h"
#include "application/server/managed_match.h"
#include "application/server/managed_worker_state.h"
#include "application/server/server_options.h"
#include "application/server_network_port.h"
#include "application/tutorial/runner.h"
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

// The newest frames, oldest first, in slots allocated once for the capacity:
// a frame is several kilobytes and one is kept every tick.
class ReplayRing {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return slots_.size(); }
    const ReplayFrame& front() const { return slots_[first_]; }
    const ReplayFrame& back() const { return slots_[(first_ + size_ - 1) % slots_.size()]; }
    void clear() {
        first_ = 0;
        size_ = 0;
    }
    // Holds `capacity` frames from now on (at least one), keeping the newest.
    void Reserve(size_t capacity) {
        capacity = std::max<size_t>(capacity, 1);
        if (capacity == slots_.size()) return;
        std::vector<ReplayFrame> slots(capacity);
        const size_t kept = std::min(size_, capacity);
        for (size_t i = 0; i < kept; ++i) slots[i] = slots_[(first_ + size_ - kept + i) % slots_.size()];
        slots_ = std::move(slots);
        first_ = 0;
        size_ = kept;
    }
    // The slot of a new newest frame, the oldest one once the ring is full;
    // it still holds what it held before.
    ReplayFrame& Push() {
        if (slots_.empty()) Reserve(1);
        if (size_ < slots_.size()) return slots_[(first_ + size_++) % slots_.size()];
        ReplayFrame& slot = slots_[first_];
        first_ = (first_ + 1) % slots_.size();
        return slot;
    }

private:
    std::vector<ReplayFrame> slots_;
    size_t first_ = 0;
    size_t size_ = 0;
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

// A run of identical legacy inputs with the sequences first to last.
struct BufferedInputEntry {
    core::InputState input;
    core::Vec2 aim;
    uint32_t first_sequence = 0;
    uint32_t last_sequence = 0;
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

    std::array<ExpressionRecord, kSlots> expression_records{};
    std::array<CosmeticRecord, kSlots> cosmetic_records{};
    std::array<ChatRateLimiter, kSlots> chat_limiters{};
    std::set<uint32_t> closing;  // peers being dropped; their messages are ignored
    std::deque<MsgChatMessage> chat_history;

    std::unique_ptr<ServerNetworkPort> network;
    MapRepositoryPort& map_repository;
    ClockPort& clock;
    LoggerPort& logger;
    ServerOptions options;
    std::filesystem::path command_line_map_path;

    core::GameState game = core::CreateGameState();
    MapVisual map_visual;
    MapEditorData map_editor;  // the rest of the running map document
    uint32_t server_tick = 0;
    uint32_t session_epoch = 1;
    int32_t host_peer = -1;
    bool paused = false;
    std::filesystem::path current_map_path;
    std::optional<std::string> loaded_file_revision;
    std::optional<std::string> published_revision;
    float map_poll_timer = 0.0f;
    float step_accumulator = 0.0f;
    std::unique_ptr<tutorial::Runner> tutorial_runner;  // only in a tutorial session
    uint32_t published_tutorial_revision = 0;
    uint32_t applied_tutorial_command_revision = 0;

    std::map<uint32_t, int> players_by_peer;  // its size is the player count
    std::map<int, uint32_t> peers_by_slot;
    core::InputTable step_input{};
    std::array<uint32_t, kSlots> applied_sequences{};
    std::array<AimRecord, kSlots> aim_records{};
    std::array<std::deque<BufferedInputEntry>, kSlots> buffered_legacy_inputs;
    std::array<LegacyInput, kSlots> current_legacy_inputs{};
    std::array<uint32_t, kSlots> last_legacy_sequences{};
    std::array<netcode::InputTimeline, kSlots> input_timelines{};
    std::array<bool, kSlots> input_stream{};
    std::array<bool, kSlots> primed{};
    // The stepped clock's wait for a due input (see AwaitingSteppedInput).
    std::array<bool, kSlots> stepped_overdue{};
    bool stepped_wait_started = false;
    std::chrono::steady_clock::time_point stepped_wait_since{};
    CapabilityPeers capabilities;
    std::array<MsgInput, kSlots> last_consumed_stream_inputs{};

    ReplayRing replay_frames;
    std::deque<ExplosionHistoryEntry> explosion_history;
    uint32_t replay_capacity = 1;
    uint32_t explosion_history_capacity = 16;
    uint32_t explosions_recorded = 0;
    uint32_t kill_events_sent = 0;
    float telemetry_timer = 0.0f;

    NetworkCallbacks callbacks;
    AccountAdmissionPort* admission = nullptr;  // not owned
    std::map<uint32_t, PendingAdmission> pending_admissions;
    std::array<std::optional<PeerIdentity>, kSlots> identities{};
    uint64_t request_sequence = 0;  // admissions and check batches share it; the first id is 1
    uint64_t check_batch = 0;       // the player-check batch in flight, 0 for none
    double check_batch_sent_at = 0.0;
    double next_check_time = 0.0;
    std::array<uint64_t, kSlots> check_snapshot{};  // each slot's identity request id when the batch went out

    ManagedMatch managed_match;
    // Events the managed port has not taken yet; they are submitted again later.
    std::deque<ManagedEvent> retained_managed_events;
    ManagedWorkerState managed_worker;
    int32_t joining_seat = -1;  // the managed seat of the account join in progress
    std::array<std::string, kSlots> seat_names{};
};

}  // namespace application::server::internal
