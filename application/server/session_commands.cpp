/*
 * Carries out the host's session commands and the tutorial commands against the shared
 * ServerRuntimeState. A command counts only from a peer that holds a player slot and sends the
 * configured token; passing that check makes the sender the host. Changes that move the world
 * raise session_epoch and throw away buffered input before players are told, so the messages that
 * follow carry the new epoch. Refusals answer the sender alone with a text, while a carried-out
 * change is reported to every player.
 */
#include "application/server/session_commands.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "application/map_data_message.h"
#include "application/map_document.h"
#include "application/server/input_streams.h"
#include "application/server/join.h"
#include "application/server/server_map_loading.h"
#include "application/server/server_runtime_state.h"
#include "application/tutorial/runner.h"

namespace application::server::internal {
namespace {

constexpr uint8_t kQuery = 0;
constexpr uint8_t kReconfigure = 1;
constexpr uint8_t kRestart = 2;
constexpr uint8_t kPause = 3;
constexpr uint8_t kResume = 4;
constexpr uint8_t kTrainingMode = 1;
constexpr uint8_t kDuelMode = 2;
// Both the highest mode a command may ask for and the mode that needs at least kMinZCatchPlayers
// places.
constexpr uint8_t kLastMode = 3;
constexpr int kDuelPlayers = 2;
constexpr int kMinZCatchPlayers = 3;
constexpr const char* kMapsFolder = "maps";

template <size_t N>
std::string FieldText(const std::array<char, N>& field) {
    // A field filled to its last byte has no terminator; strnlen then stops at N and the whole
    // array is taken.
    return std::string(field.data(), strnlen(field.data(), N));
}

// Looks at every byte whatever the first difference, so that how long a
// refusal takes says nothing about how much of the token was right.
template <size_t N>
bool TokenMatches(const std::string& expected, const std::array<char, N>& given) {
    // Without a configured token nothing matches, not even an empty one, so host and tutorial
    // commands are all refused.
    if (expected.empty() || expected.size() >= N) return false;
    const size_t length = strnlen(given.data(), N);
    // A wrong length already counts as a difference, and the loop only adds bits, so it can't be
    // undone. Bytes past the terminator are compared as 0: with "abc" expected, "abc" followed by
    // leftovers still matches, while "ab" fails.
    unsigned difference = length == expected.size() ? 0u : 1u;
    for (size_t i = 0; i < N; ++i) {
        const unsigned char want = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        const unsigned char got = i < length ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned>(want ^ got);
    }
    return difference == 0;
}

// Empty for a peer that is connected but not a player, which callers use to ignore its commands.
std::optional<int> SlotOf(const ServerRuntimeState& state, uint32_t peer) {
    const auto found = state.players_by_peer.find(peer);
    if (found == state.players_by_peer.end()) return std::nullopt;
    return found->second;
}

void ReplyToEveryone(ServerRuntimeState& state, uint32_t sender, uint32_t requestId) {
    for (const auto& [peer, slot] : state.players_by_peer) {
        // Only the sender gets its request id back; the others get 0, so they don't take the news
        // for an answer to a request of their own.
        SendSessionInfo(state, peer, peer == sender ? requestId : 0, "");
    }
}

bool ValidSettings(const ServerRuntimeState& state, const MsgSessionCommand& m) {
    const int players = static_cast<int>(state.players_by_peer.size());
    const int maxPlayers = m.maxPlayers;
    if (m.mode < kTrainingMode || m.mode > kLastMode) return false;
    // The limit can't drop below the players already in: with four connected, a duel (exactly two
    // places) is refused here.
    if (maxPlayers < players || maxPlayers > kMaxSessionPlayers) return false;
    if (m.mode == kDuelMode && maxPlayers != kDuelPlayers) return false;
    if (m.mode == kLastMode && maxPlayers < kMinZCatchPlayers) return false;
    if (FieldText(m.serverName).empty() || FieldText(m.mapPath).empty()) return false;
    return m.timeLimitMinutes <= kMaxSessionTimeLimitMinutes && m.scoreLimit <= kMaxSessionScoreLimit;
}

bool CanTakeSixteen(const ServerRuntimeState& state) {
    const CapabilityPeers& caps = state.capabilities;
    for (const auto& [peer, slot] : state.players_by_peer) {
        // One of these capabilities is enough, but every player needs one; a single peer without
        // any blocks the larger session.
        if (!caps.compact.count(peer) && !caps.version5.count(peer) && !caps.version6.count(peer) &&
            !caps.version7.count(peer) && !caps.version8.count(peer)) {
            return false;
        }
    }
    return true;
}

// A host names maps by their place in the maps folder; anything that would
// leave it (absolute paths, "..") is not a map of this session.
bool InsideMapsFolder(const std::filesystem::path& path) {
    if (path.has_root_name() || path.has_root_directory()) return false;
    // Normalizing first folds inner steps: "maps/a/../b" becomes "maps/b" and passes, while
    // "maps/../b" becomes "b" and fails on its first part.
    const std::filesystem::path normal = path.lexically_normal();
    auto part = normal.begin();
    if (part == normal.end() || *part != kMapsFolder) return false;
    bool named = false;
    for (++part; part != normal.end(); ++part) {
        if (*part == "..") return false;
        if (!part->empty() && *part != ".") named = true;
    }
    // "maps" or "maps/" alone names the folder and no map, so it is refused.
    return named;
}

// Starts the session over on the map in place. The epoch goes up first, because the tutorial state
// published at the end is stamped with it.
void RestartSession(ServerRuntimeState& state, uint32_t sender, uint32_t requestId) {
    state.session_epoch += 1;
    state.game.map.revision += 1;
    ResetPlayersForMap(state);
    if (state.tutorial_runner) {
        if (const std::optional<int> slot = SlotOf(state, sender)) {
            // Restart comes after the players' reset, so the runner works on the fresh world. A
            // sender without a slot leaves the tutorial as it is.
            state.tutorial_runner->Apply(tutorial::Command::Restart, 0, state.game, *slot);
        }
    }
    state.paused = false;
    // Time gathered before the restart is dropped; the next step waits for a full kStepSeconds
    // again.
    state.step_accumulator = 0.0f;
    ReplyToEveryone(state, sender, requestId);
    MsgMapData map;
    map.document = RunningMapDocument(state);
    state.network->Broadcast(NetworkMessage(std::move(map)), true);
    PublishTutorialState(state, true);
}

// Every check, and the map load itself, comes before the first change to the state, so a refused
// request leaves the running session untouched. Keep new checks above InstallMapDocument.
void Reconfigure(ServerRuntimeState& state, uint32_t peer, const MsgSessionCommand& m) {
    if (state.tutorial_runner) {
        SendSessionInfo(state, peer, m.requestId, kLeaveTutorialText);
        return;
    }
    if (!ValidSettings(state, m)) {
        SendSessionInfo(state, peer, m.requestId, kInvalidSettingsText);
        return;
    }
    if (m.maxPlayers > kPlainSlotLimit && !CanTakeSixteen(state)) {
        SendSessionInfo(state, peer, m.requestId, kUpgradeForSixteenText);
        return;
    }
    const std::string mapText = FieldText(m.mapPath);
    const std::filesystem::path requested(mapText);
    if (!InsideMapsFolder(requested)) {
        SendSessionInfo(state, peer, m.requestId, kMapLoadFailedText);
        return;
    }
    const std::filesystem::path path = state.map_repository.NormalizePath(requested);
    // The revision is read before and after loading. If they differ, the file changed while it was
    // being read and the load counts as failed. When no revision could be had beforehand, the
    // comparison is skipped.
    const std::optional<std::string> before = state.map_repository.FileRevision(path);
    MapDocument document;
    if (!state.map_repository.Load(document, path) ||
        (before && state.map_repository.FileRevision(path) != before)) {
        SendSessionInfo(state, peer, m.requestId, kMapLoadFailedText);
        return;
    }

    InstallMapDocument(state, std::move(document));
    state.options.map = mapText;
    state.options.server_name = FieldText(m.serverName);
    state.options.max_players = m.maxPlayers;
    state.current_map_path = path;
    // Both revisions take the value read before the load, the one the check above found unchanged.
    state.loaded_file_revision = before;
    state.published_revision = before;
    SessionRules& rules = state.options.session_rules;
    rules.mode = m.mode;
    rules.score_limit = m.scoreLimit;
    rules.time_limit_minutes = m.timeLimitMinutes;
    rules.backend_rules = 0;
    // The game holds its own copy of the rules, so it must be brought in line with the options
    // before the restart.
    state.game.matchMode = rules.mode;
    state.game.scoreLimit = rules.score_limit;
    state.game.timeLimitMinutes = rules.time_limit_minutes;
    RestartSession(state, peer, m.requestId);
}

// Pausing doesn't stop the step loop: RunStep still advances server_tick and skips the physics and
// the tutorial. Gathered time and legacy inputs are dropped both ways, so no old input or burst of
// steps is played on resuming.
void SetPaused(ServerRuntimeState& state, uint32_t peer, uint32_t requestId, bool paused) {
    state.paused = paused;
    state.step_accumulator = 0.0f;
    for (auto& queue : state.buffered_legacy_inputs) queue.clear();
    state.current_legacy_inputs.fill(LegacyInput{});
    ReplyToEveryone(state, peer, requestId);
}

}  // namespace

void SetHostPeer(ServerRuntimeState& state, int32_t peer) {
    state.host_peer = peer;
    // The host alone may upload a map; the transport drops map data from
    // anyone else before decoding it.
    state.network->SetMapDataSender(peer);
}

void HandleSessionCommand(ServerRuntimeState& state, uint32_t peer, const MsgSessionCommand& message) {
    // Managed servers take no session commands, and a peer without a slot gets no reply at all.
    if (state.options.managed != nullptr || !SlotOf(state, peer)) return;
    if (!TokenMatches(state.options.host_token, message.token)) {
        SendSessionInfo(state, peer, message.requestId, kHostOnlyText);
        return;
    }
    // Done before the command is looked at, so even a query with the right token makes its sender
    // the host.
    SetHostPeer(state, static_cast<int32_t>(peer));
    switch (static_cast<uint8_t>(message.command)) {
        case kQuery:
            SendSessionInfo(state, peer, message.requestId, "");
            return;
        case kReconfigure:
            Reconfigure(state, peer, message);
            return;
        case kRestart:
            RestartSession(state, peer, message.requestId);
            return;
        case kPause:
            // Only a player alone in training may stop the clock.
            SetPaused(state, peer, message.requestId,
                      state.players_by_peer.size() == 1 && state.options.session_rules.mode == kTrainingMode);
            return;
        case kResume:
            SetPaused(state, peer, message.requestId, false);
            return;
        default:
            return;
    }
}

void HandleTutorialCommand(ServerRuntimeState& state, uint32_t peer, const MsgTutorialCommand& message) {
    if (!state.tutorial_runner) return;
    const std::optional<int> slot = SlotOf(state, peer);
    if (!slot || !TokenMatches(state.options.host_token, message.token)) return;
    // Unsigned: a repeated or older command is a duplicate of one already carried out.
    if (!(message.requestId > state.applied_tutorial_command_revision)) return;
    // The request id is recorded only after the runner accepts the command, so a refused one may
    // be sent again under the same id. After 7 is applied, 7 and 6 are dropped and 8 goes through.
    if (!state.tutorial_runner->Apply(message.command, message.chapter, state.game, *slot)) return;
    SetHostPeer(state, static_cast<int32_t>(peer));
    state.paused = false;
    state.applied_tutorial_command_revision = message.requestId;
    // Continue keeps the epoch and the buffered inputs. For the other commands the new epoch must
    // be set before publishing, which stamps it on the message.
    if (message.command != tutorial::Command::Continue) SynchronizeTutorialWorld(state);
    PublishTutorialState(state, true);
}

bool PublishTutorialState(ServerRuntimeState& state, bool force) {
    // With nobody connected the revision is not marked as published, so the change still goes out
    // on a call made once a player is in.
    if (!state.tutorial_runner || state.players_by_peer.empty()) return false;
    const tutorial::State& current = state.tutorial_runner->CurrentState();
    if (!force && current.revision == state.published_tutorial_revision) return false;
    state.published_tutorial_revision = current.revision;
    MsgTutorialState message;
    message.mapGeneration = state.session_epoch;
    message.serverTick = state.server_tick;
    message.state = current;
    return state.network->Broadcast(NetworkMessage(message), true) != 0;
}

void SynchronizeTutorialWorld(ServerRuntimeState& state) {
    state.session_epoch += 1;
    // Inputs queued, held or prepared for the coming step all belong to the old epoch; one left
    // behind would act on the moved player.
    for (auto& queue : state.buffered_legacy_inputs) queue.clear();
    ResetInputStreams(state);
    state.current_legacy_inputs.fill(LegacyInput{});
    state.step_input.present.fill(0);
    for (const auto& [peer, slot] : state.players_by_peer) SendSessionInfo(state, peer, 0, "");
}

bool TutorialRunning(const ServerRuntimeState& state) { return state.tutorial_runner != nullptr; }

void BeginTutorialPlayer(ServerRuntimeState& state, int slot) {
    if (state.tutorial_runner) state.tutorial_runner->Begin(state.game, slot);
}

}  // namespace application::server::internal
