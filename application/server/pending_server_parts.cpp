#include "application/server/pending_server_parts.h"

#include "application/server/server_runtime_state.h"

namespace application::server::internal {

void SetupCallbacks(ServerRuntimeState& state) {
    state.callbacks = {};
    state.callbacks.connected = [&state](uint32_t peer) { state.network->SetPeerAdmitted(peer, false); };
    state.callbacks.disconnected = [&state](uint32_t peer) {
        state.network->SetPeerAdmitted(peer, false);
        state.closing.erase(peer);
    };
}

namespace {

const std::filesystem::path kDefaultMapPath = std::filesystem::path("maps") / "default.zmmap";

// Loads one candidate; a file that changes while it is read is refused.
bool LoadCandidate(ServerRuntimeState& state, const std::filesystem::path& path) {
    MapDocument document;
    const std::optional<std::string> before = state.map_repository.FileRevision(path);
    if (!state.map_repository.Load(document, path)) return false;
    if (before && state.map_repository.FileRevision(path) != before) return false;
    InstallMapDocument(state, std::move(document));
    state.current_map_path = path;
    state.loaded_file_revision = before;
    state.published_revision = before;
    state.game.spawnCursor = 0;
    state.game.projectiles = {};
    state.game.explosions = {};
    state.logger.Info("[Server] Loaded map: " + path.string());
    return true;
}

}  // namespace

void InstallMapDocument(ServerRuntimeState& state, MapDocument document) {
    if (!document.map.ConvertToVector()) {
        // Too large for vector form: keep the grid; every query still works on it.
    }
    document.SyncShapeAppearances();
    core::InstallMap(state.game, std::move(document.map));
    state.map_visual = std::move(document.visual);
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
    MapDocument builtIn;
    builtIn.map = state.game.map;
    if (state.options.auto_bootstrap_default_map) {
        if (state.map_repository.Save(builtIn, kDefaultMapPath)) {
            state.logger.Info("[Server] Bootstrapped default map at " + kDefaultMapPath.string());
        } else {
            state.logger.Error("[Server] Failed to bootstrap default map at " + kDefaultMapPath.string());
        }
    } else {
        state.logger.Info("[Server] No map found. Using built-in default map.");
    }
    InstallMapDocument(state, std::move(builtIn));
}

void PollPublishedMap(ServerRuntimeState&, float) {}

void PrepareSlotInput(ServerRuntimeState&, int, uint32_t) {}

void RefreshPlayerExpressions(ServerRuntimeState&) {}

void PollManaged(ServerRuntimeState&) {}

void PollAdmissions(ServerRuntimeState&) {}

void TickManaged(ServerRuntimeState&, float) {}

void ManagedReady(ServerRuntimeState&) {}

}  // namespace application::server::internal

namespace application {

MsgSnapshot BuildSnapshot(const core::GameState& state, uint32_t tick) {
    MsgSnapshot snapshot;
    snapshot.portalsEnabled = state.portalsEnabled;
    snapshot.roundOver = state.roundOver;
    snapshot.tick = tick;
    snapshot.winnerId = state.winnerId;
    snapshot.roundResetTimer = state.roundResetTimer;
    return snapshot;
}

}  // namespace application
