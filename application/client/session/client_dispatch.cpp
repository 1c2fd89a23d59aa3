/*
 * Turns network events into changes of the client's single state record. SetupCallbacks installs
 * the lambdas that the frame loop's network poll calls, and a decoded message goes from there
 * through HandleNetworkMessage to the handler for its type. Capability offers are settled here
 * instead: an accepted number is sent back to the server, and some also leave a mark in the
 * session or managed-match state. Batch input depends on order, since its offer is taken only
 * after the welcome has marked the session as joined.
 */
#include "application/client/session/client_dispatch.h"

#include <type_traits>
#include <variant>

#include "application/client/session/arena_sync.h"
#include "application/client/session/client_connection.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "application/client/session/client_snapshots.h"
#include "application/client/session/network_stats.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/client/view/expressions.h"
#include "application/client/view/hud_updates.h"

namespace application::client::internal {
namespace {

// These values share one number space with kCompactSnapshotsCapability (3): all travel in the
// version field of MsgNetworkCapabilities, so a new one must not reuse a number.
constexpr uint16_t kInputBatchesCapability = 2;
constexpr uint16_t kManagedMatchCapability = 4;
constexpr uint16_t kBatchVersionLow = 7;
constexpr uint16_t kBatchVersionHigh = 8;

// The answer carries the offered number unchanged; the flush pushes it out now instead of leaving
// it queued.
void Echo(ClientContext& ctx, uint16_t version) {
    if (!ctx.network) return;
    ctx.network->SendToServer(MsgNetworkCapabilities{version}, true);
    ctx.network->Flush();
}

}  // namespace

void HandleNetworkCapabilities(ClientContext& ctx, const MsgNetworkCapabilities& message) {
    ClientSessionState& session = ctx.session;
    const uint16_t version = message.version;
    switch (version) {
        case kInputBatchesCapability: {
            // Batches name a player slot, so they wait for the welcome.
            if (!session.joined || session.inputBatchLevel == kInputBatchesCapability || !ctx.network) return;
            // Recorded before sending, so a repeated offer returns early and gets no second
            // answer. An offer refused above leaves no trace, so the same offer can still be
            // accepted after the welcome.
            session.inputBatchLevel = kInputBatchesCapability;
            const uint64_t bytes = ctx.network->SendToServer(MsgNetworkCapabilities{version}, true);
            CountSentPacket(ctx, bytes);
            ctx.network->Flush();
            return;
        }
        case kManagedMatchCapability:
            // Set even when there is no network to echo on. The echo precedes the ready step, so
            // the capability answer goes out first.
            ctx.managedMatch.readyRequested = true;
            Echo(ctx, version);
            SendClientManagedReady(ctx);
            return;
        case 3:
        case 5:
        case 6:
            Echo(ctx, version);
            return;
        case kBatchVersionLow:
        case kBatchVersionHigh:
            // Keeps the highest version offered, whatever the order: 7 then 8 gives 8, and 8 then
            // 7 stays at 8. Both offers are echoed.
            if (version > session.batchNetcodeVersion) session.batchNetcodeVersion = version;
            Echo(ctx, version);
            return;
        // An unknown number gets no answer and is not counted as an invalid packet.
        default:
            return;
    }
}

void HandleNetworkMessage(ClientContext& ctx, const NetworkMessage& message, uint64_t bytes) {
    // Counted before any check, so invalid packets are part of the received traffic too.
    RecordClientPacketReceived(ctx.session, bytes, ClockNow(ctx));
    // std::visit throws on a variant without a value, so this case must leave first.
    if (message.valueless_by_exception()) {
        RecordClientInvalidPacket(ctx.session);
        return;
    }
    // The branch is chosen at compile time for each message type. A type added to the variant
    // without a branch here still compiles, and its packets count as invalid.
    std::visit(
        [&ctx](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, MsgWelcome>) {
                HandleWelcomePacket(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgJoinDenied>) {
                HandleJoinDeniedPacket(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgSnapshot>) {
                HandleSnapshotPacket(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgKillEvent>) {
                HandleKillEventPacket(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgMapData>) {
                HandleMapMessage(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgServerTelemetry>) {
                HandleServerTelemetryPacket(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgSessionInfo>) {
                HandleSessionInfo(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgTutorialState>) {
                HandleTutorialState(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgChatMessage>) {
                ReceiveChat(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgChatNotice>) {
                ReceiveChatNotice(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgAccountChallenge>) {
                HandleAccountChallenge(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgPlayerIdentity>) {
                ReceiveIdentity(ctx.session.identities, m.slot, m.profile, m.validFromTick);
            } else if constexpr (std::is_same_v<M, MsgNetworkCapabilities>) {
                HandleNetworkCapabilities(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgExpressionCapabilities>) {
                ReceiveExpressionCapabilities(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgPlayerExpression>) {
                ReceivePlayerExpression(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgManagedMatchState>) {
                ReceiveClientManagedMatch(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgCosmeticCapabilities>) {
                ReceiveCosmeticCapabilities(ctx, m);
            } else if constexpr (std::is_same_v<M, MsgPlayerCosmetics>) {
                ReceivePlayerCosmetics(ctx, m);
            } else {
                // Only a client sends these; a server that does is not obeyed.
                RecordClientInvalidPacket(ctx.session);
            }
        },
        message);
}

void SetupCallbacks(ClientContext& ctx, NetworkCallbacks& callbacks) {
    // The lambdas keep this raw pointer, so the context must stay at its address for as long as
    // the callbacks can be called.
    ClientContext* context = &ctx;
    callbacks.connected = [context](uint32_t peer) { HandleNetworkConnected(*context, peer); };
    callbacks.disconnected = [context](uint32_t) { HandleNetworkDisconnected(*context); };
    callbacks.message = [context](uint32_t, const NetworkMessage& message, uint64_t bytes) {
        HandleNetworkMessage(*context, message, bytes);
    };
    // No message exists to route here, so the packet goes straight to the statistics, once as
    // received and once as invalid.
    callbacks.invalidPacket = [context](uint32_t, uint64_t bytes) {
        RecordClientPacketReceived(context->session, bytes, ClockNow(*context));
        RecordClientInvalidPacket(context->session);
    };
}

}  // namespace application::client::internal
