/*
 * Joins assigned matches, sends messages to the server, and starts or drops requests for the
 * development server list. Admit takes an assignment out of the matchmaking state and begins the
 * join with its address. Request and Close work on the same request id, reply and list view in the
 * context, where an id of 0 means that nothing is awaited.
 */
#include "application/client/online/online_steps.h"

#include "application/client/online/managed_match_flow.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/network_stats.h"

namespace application::client::internal {
namespace {

void CancelProbe(ClientContext& ctx) {
    // Zero means no probe is pending, so repeated calls do not cancel twice.
    if (ctx.developmentServers.pendingProbe == 0) return;
    ctx.developmentServers.pendingProbe = 0;
    if (ctx.serverProbe != nullptr) ctx.serverProbe->Cancel();
}

void ClearDevelopmentView(DevelopmentServersView& view) {
    view.state = false;
    view.message.clear();
    view.servers.clear();
    view.availability.clear();
    view.selectedIndex = -1;
}

}  // namespace

void Admit(ClientContext& ctx, bool manual) {
    const std::optional<MatchmakingAssignment>& shown = ctx.matchmakingState.view.snapshot.assignment;
    const ClientManagedMatchState& managed = ctx.managedMatch;
    const auto& profile = ctx.accountState.profile;
    // The result must match both the player and the allocation, so one left from an earlier match
    // does not block a new join. The test comes before TakeMatchmakingAdmission, so returning here
    // leaves the admission untaken.
    if (shown && HasManagedResult(managed) && profile && managed.playerId == profile->id &&
        managed.view.state->allocationId == shown->allocationId) {
        return;
    }
    const std::optional<MatchmakingAssignment> assignment = TakeMatchmakingAdmission(ctx.matchmakingState, manual);
    if (!assignment) return;
    ctx.menu.currentPage = kMatchmakingPage;
    if (!manual && ctx.matchFound != nullptr) ctx.matchFound();
    BeginAccountJoin(ctx, assignment->address, static_cast<uint16_t>(assignment->port));
    ctx.matchmakingState.view.joining = true;
}

bool Send(ClientContext& ctx, const NetworkMessage& message) {
    if (!ctx.session.joined || !ctx.network) return false;
    const uint64_t bytes = ctx.network->SendToServer(message, true);
    // The port reports 0 when nothing left; that is no packet.
    if (bytes == 0) return false;
    RecordClientPacketSent(ctx.session, bytes, ClockNow(ctx));
    ctx.network->Flush();
    return true;
}

void Request(ClientContext& ctx, bool keepList) {
    CancelProbe(ctx);
    ClientAccountState& account = ctx.accountState;
    // A new id for each request, with the previous reply and failure dropped so that neither
    // passes for this request's answer.
    account.developmentRequestCounter += 1;
    account.pendingDevelopmentRequest = account.developmentRequestCounter;
    account.developmentReply.reset();
    account.developmentFailure.reset();
    DevelopmentServerList& list = ctx.developmentServers;
    list.requestedAt = ClockNow(ctx);
    if (!keepList) ClearDevelopmentView(list.view);
    list.view.message.clear();
    // True while there is no row to show: with three servers kept it is false, after a clear it is
    // true.
    list.view.state = list.view.servers.empty();
    if (ctx.account != nullptr) ctx.account->ReadDevelopmentServers(account.pendingDevelopmentRequest);
}

void Close(ClientContext& ctx) {
    ClientAccountState& account = ctx.accountState;
    // The counter itself stays: closing after request 4 still makes the next one 5.
    account.pendingDevelopmentRequest = 0;
    account.developmentReply.reset();
    account.developmentFailure.reset();
    CancelProbe(ctx);
    DevelopmentServerList& list = ctx.developmentServers;
    ClearDevelopmentView(list.view);
    list.open = false;
    list.openedFor.clear();
}

}  // namespace application::client::internal
