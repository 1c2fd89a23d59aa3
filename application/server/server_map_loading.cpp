/*
 * Picks the map a server starts with and swaps it when its file changes. LoadInitialMap walks a
 * list of candidates until one loads and otherwise keeps the built-in arena; PollPublishedMap
 * compares file revisions and passes a good new document to ApplyPublishedMap. Both ways end in
 * InstallMapDocument, which replaces the map and its visual and editor data but leaves the players
 * alone, so a swap under seated players also needs ResetPlayersForMap and a fresh broadcast.
 */
#include "application/server/server_map_loading.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "application/server/expressions.h"
#include "application/server/input_streams.h"
#include "application/server/join.h"
#include "application/server/managed_worker.h"
#include "application/server/server_runtime_state.h"
#include "application/server/session_commands.h"
#include "core/player_presence.h"

namespace application::server::internal {
namespace {

// The spawns' seed under a stepped clock, whose game is played again alike
// each time: the same spawns for the same joins.
constexpr uint32_t kSteppedSpawnSeed = 0x5eed1234u;

const std::filesystem::path kDefaultMapPath = std::filesystem::path("maps") / "default.zmmap";

void ClearRoundRecords(core::GameState& game) {
    game.projectiles.fill(core::ProjectileSnapshot{});
    game.explosions.fill(core::ExplosionMarker{});
}

// Loads one candidate; a file that changes while it is read is refused.
bool LoadCandidate(ServerRuntimeState& state, const std::filesystem::path& path) {
    MapDocument document;
    const std::optional<std::string> before = state.map_repository.FileRevision(path);
    if (!state.map_repository.Load(document, path)) return false;
    if (before && state.map_repository.FileRevision(path) != before) return false;
    InstallMapDocument(state, std::move(document));
    state.current_map_path = path;
    // The two revisions can part later: loaded_file_revision follows each file version that was
    // tried, published_revision only one that was installed.
    state.loaded_file_revision = before;
    state.published_revision = before;
    state.game.spawnCursor = 0;
    ClearRoundRecords(state.game);
    state.logger.Info("[Server] Loaded map: " + path.string());
    return true;
}

// The built-in arena is the map the game state already holds, so this serves as a fallback only
// while no file has been installed.
MapDocument BuiltInDocument(const ServerRuntimeState& state) {
    MapDocument document;
    document.map = state.game.map;
    return document;
}

bool WatchingAllowed(const ServerRuntimeState& state) {
    if (!state.options.watch_map || TutorialRunning(state) || state.current_map_path.empty()) return false;
    // A managed server takes a new map only between matches and with nobody seated.
    return state.options.managed == nullptr || (ManagedMatchIdle(state) && state.players_by_peer.empty());
}

}  // namespace

void InstallMapDocument(ServerRuntimeState& state, MapDocument document) {
    // A grid too large for its vector form stays a grid; every query works on both.
    static_cast<void>(document.map.ConvertToVector());
    // Has to come before the moves below, which take the document apart.
    document.SyncShapeAppearances();
    core::InstallMap(state.game, std::move(document.map));
    state.map_visual = std::move(document.visual);
    state.map_editor = std::move(document.editor);
    core::EnableRandomDuelSpawns(state.game);
    // Reset on each install, so a map reloaded during a stepped run starts from the same seed too.
    if (state.options.stepped_clock) state.game.rngState = kSteppedSpawnSeed;
}

void LoadInitialMap(ServerRuntimeState& state) {
    const std::filesystem::path candidate = !state.command_line_map_path.empty()
                                                ? state.command_line_map_path
                                                : state.map_repository.NormalizePath(state.options.map);
    if (!candidate.empty() && state.map_repository.Exists(candidate) && LoadCandidate(state, candidate)) return;
    if (state.map_repository.Exists(kDefaultMapPath) && LoadCandidate(state, kDefaultMapPath)) return;
    for (const std::filesystem::path& path : state.map_repository.ListMapFiles("maps")) {
        if (LoadCandidate(state, path)) return;
    }
    // current_map_path stays empty on this route, so PollPublishedMap does not watch the default
    // file even after it is saved below.
    InstallMapDocument(state, BuiltInDocument(state));
    if (state.options.auto_bootstrap_default_map) {
        if (state.map_repository.Save(BuiltInDocument(state), kDefaultMapPath)) {
            state.logger.Info("[Server] Bootstrapped default map at " + kDefaultMapPath.string());
        } else {
            state.logger.Error("[Server] Failed to bootstrap default map at " + kDefaultMapPath.string());
        }
    } else {
        state.logger.Info("[Server] No map found. Using built-in default map.");
    }
}

void PollPublishedMap(ServerRuntimeState& state, float dt) {
    if (!WatchingAllowed(state)) return;
    // With steps of 0.02 s, twelve calls reach 0.24 s and the thirteenth looks at the file; the
    // excess is dropped, not carried over.
    const float timer = state.map_poll_timer + dt;
    if (timer < kMapPollSeconds) {
        state.map_poll_timer = timer;
        return;
    }
    state.map_poll_timer = 0.0f;

    const std::optional<std::string> revision = state.map_repository.FileRevision(state.current_map_path);
    // Without a revision the running map stays, and a later look tries again.
    if (!revision) return;
    if (state.loaded_file_revision && *state.loaded_file_revision == *revision) return;
    // Remembered before the attempt, so a broken file is tried once per change.
    state.loaded_file_revision = revision;

    MapDocument document;
    // If the file moved on during the load, the document is discarded. The remembered revision is
    // then already out of date, so the next look sees a change and tries again.
    if (!state.map_repository.Load(document, state.current_map_path) ||
        state.map_repository.FileRevision(state.current_map_path) != revision) {
        state.logger.Error("[Server] Map update rejected; keeping the current round.");
        return;
    }
    // Everything keyed by the map revision (the spawn cache) is rebuilt.
    document.map.revision = state.game.map.revision + 1;
    ApplyPublishedMap(state, std::move(document));
    state.published_revision = revision;
    state.logger.Info("[Server] Published map loaded; round restarted for all players.");
}

void ApplyPublishedMap(ServerRuntimeState& state, MapDocument document) {
    InstallMapDocument(state, std::move(document));
    ++state.session_epoch;
    ResetPlayersForMap(state);
    state.paused = false;
    state.step_accumulator = 0.0f;
    // Frames and explosions recorded on the old map do not fit the new one.
    state.replay_frames.clear();
    state.explosion_history.clear();
    for (const auto& [peer, slot] : state.players_by_peer) SendSessionInfo(state, peer, 0, "");
    MsgMapData map;
    map.document = RunningMapDocument(state);
    state.network->Broadcast(NetworkMessage(std::move(map)), true);
    state.network->Flush();
}

void ResetPlayersForMap(ServerRuntimeState& state) {
    for (const auto& [peer, slot] : state.players_by_peer) ClearPlayerExpressions(state, slot);

    core::GameState& game = state.game;
    game.roundOver = false;
    game.winnerId = -1;
    game.roundResetTimer = 0.0f;
    game.roundClock = 0.0f;
    game.spawnCursor = 0;
    game.killCount = 0;
    game.hitCount = 0;

    // Inputs still queued belong to the old round; left in place they could steer the freshly
    // spawned players.
    for (auto& queue : state.buffered_legacy_inputs) queue.clear();
    ResetInputStreams(state);
    state.current_legacy_inputs.fill(LegacyInput{});
    state.step_input.present.fill(0);
    game.spawnPoints.clear();
    game.spawnPointsRevision = 0;

    // Names are copied out because replacing the world below destroys the components that hold
    // them. The ordered map also respawns players by ascending id, so a fixed spawn seed meets the
    // same order each time.
    std::map<int, std::array<char, core::kPlayerNameSize>> names;
    if (game.world) {
        game.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
            if (view.state != nullptr) names[view.id] = view.state->name;
        });
    }
    game.world = std::make_unique<core::GameWorld>();
    for (const auto& [id, name] : names) {
        core::SpawnPlayer(game, id);
        if (core::PlayerStateComponent* player = game.world->TryGetMutablePlayerState(id)) {
            // At most kPlayerNameSize - 1 bytes go into an array just filled with zeros, so the
            // name stays terminated even if the old one used the full size.
            const size_t length = strnlen(name.data(), core::kPlayerNameSize - 1);
            player->name.fill('\0');
            if (length == 0) {
                std::memcpy(player->name.data(), kDefaultJoinName, std::strlen(kDefaultJoinName));
            } else {
                std::memcpy(player->name.data(), name.data(), length);
            }
        }
    }
    ClearRoundRecords(game);
}

}  // namespace application::server::internal
