#pragma once

// Choosing, loading and installing the running map, and replacing it while
// the server runs when a newer version of its file appears.

#include "application/map_document.h"

namespace application::server::internal {

struct ServerRuntimeState;

inline constexpr float kMapPollSeconds = 0.25f;

// The start-up map of a public server: the given map, "maps/default.zmmap",
// any map of "maps", else the built-in arena. Never fails.
void LoadInitialMap(ServerRuntimeState& state);
// Looks at the map file every 0.25 s of tick time and applies a newer revision.
void PollPublishedMap(ServerRuntimeState& state, float dt);
// Makes the document the running map for everybody: a new session epoch,
// every player respawned on it, the map sent again.
void ApplyPublishedMap(ServerRuntimeState& state, MapDocument document);
// Makes the document the running map without touching the players.
void InstallMapDocument(ServerRuntimeState& state, MapDocument document);
// Rebuilds the world and respawns every player on the running map.
void ResetPlayersForMap(ServerRuntimeState& state);

}  // namespace application::server::internal
