#pragma once

#include <cstdint>

#include "application/client/session/client_context.h"
#include "application/game_messages.h"

namespace application::client::internal {

void RecordClientPacketSent(ClientSessionState& session, uint64_t bytes, double now);
void RecordClientPacketReceived(ClientSessionState& session, uint64_t bytes, double now);
void RecordClientInvalidPacket(ClientSessionState& session);
// Closes the rate window once it is at least a second old.
void UpdateClientNetworkDiagnostics(ClientSessionState& session, double now);
void HandleServerTelemetryPacket(ClientContext& ctx, const MsgServerTelemetry& telemetry);
// Counts a send when something left; the port reports 0 when nothing did.
void CountSentPacket(ClientContext& ctx, uint64_t bytes);
double ClockNow(const ClientContext& ctx);

}  // namespace application::client::internal
