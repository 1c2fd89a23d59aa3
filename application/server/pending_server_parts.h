#pragma once

// Stand-ins for server parts that come with later work: message dispatch and
// joining, input streams, map loading and watching, expressions, snapshot
// building, and the managed match and account
// admission. Each keeps the server running unmanaged and without accounts;
// each moves to its own file, with its real behaviour, when it is built.

#include <cstdint>

#include <filesystem>

#include "application/map_document.h"
#include "application/network_message.h"
#include "core/game_state.h"

namespace application::server::internal {

struct ServerRuntimeState;

// Installs the network callbacks: peers connect and leave; messages are not
// handled yet.
void SetupCallbacks(ServerRuntimeState& state);
// The start-up map of a public server: the configured map, "maps/default.zmmap",
// any map of "maps", else the built-in arena (saved as the default map when
// the bootstrap setting asks for it).
void LoadInitialMap(ServerRuntimeState& state);
// Makes the document the running map without touching players.
void InstallMapDocument(ServerRuntimeState& state, MapDocument document);
void PollPublishedMap(ServerRuntimeState& state, float dt);
// Fills the slot's entry of the step input.
void PrepareSlotInput(ServerRuntimeState& state, int slot, uint32_t stepTick);
void RefreshPlayerExpressions(ServerRuntimeState& state);

void PollManaged(ServerRuntimeState& state);
void PollAdmissions(ServerRuntimeState& state);
void TickManaged(ServerRuntimeState& state, float dt);
void ManagedReady(ServerRuntimeState& state);

}  // namespace application::server::internal

namespace application {

// The match as clients see it after `tick`; until snapshot building exists it
// carries the round state and the tick only.
MsgSnapshot BuildSnapshot(const core::GameState& state, uint32_t tick);

}  // namespace application
