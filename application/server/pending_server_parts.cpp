#include "application/server/pending_server_parts.h"

#include "application/server/message_dispatch.h"
#include "application/server/server_runtime_state.h"

// Weak, so that the real handler, once it is linked beside its stand-in,
// takes its place while the stand-in waits to be deleted.
#define ZM_STAND_IN [[gnu::weak]]

namespace application::server::internal {

ZM_STAND_IN void HandleManagedClientReady(ServerRuntimeState&, uint32_t, const MsgManagedClientReady&) {}
ZM_STAND_IN bool ManagedDisconnected(ServerRuntimeState&, int) { return false; }
ZM_STAND_IN void ManagedConnected(ServerRuntimeState&, int, bool) {}
ZM_STAND_IN void ManagedLegacyInputReady(ServerRuntimeState&, int, uint32_t) {}
ZM_STAND_IN void PublishManagedMatchState(ServerRuntimeState&, bool, uint32_t) {}
ZM_STAND_IN bool ManagedMatchIdle(const ServerRuntimeState& state) { return !state.managed_match.prepared; }
ZM_STAND_IN void PollManaged(ServerRuntimeState&) {}
ZM_STAND_IN void TickManaged(ServerRuntimeState&, float) {}
ZM_STAND_IN void ManagedReady(ServerRuntimeState&) {}

}  // namespace application::server::internal
