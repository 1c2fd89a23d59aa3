/*
 * Takes the match states a remote server sends, keeps the newest one and derives from it the HUD
 * clocks, the ready answer, the result page and the reads that follow a result.
 * ReceiveClientManagedMatch passes a state to ReceiveManagedMatch for checking and storing, and
 * the other functions work from ctx.managedMatch. PollClientManagedMatch drops a record that no
 * longer fits the account or session and publishes the projected view. Once a finished state is
 * stored, later ones are refused, so the result page can outlive the connection.
 */
#include "application/client/online/managed_match_flow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "application/client/online/managed_result_history.h"
#include "application/client/online/matchmaking_flow.h"
#include "application/client/online/profile_flow.h"
#include "application/client/online/shop_flow.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/client/tutorial/local_sessions.h"

namespace application::client::internal {
namespace {

constexpr uint8_t kPhaseStarting = 1;
constexpr uint8_t kPhasePlaying = 2;
constexpr uint8_t kPhaseBetweenRounds = 4;
// When updates stop coming, the shown clocks run on for at most this long and then stand still.
constexpr double kMaxProjectionMs = 2000.0;
constexpr double kFirstResultRefreshDelay = 5.0;
constexpr double kNextResultRefreshDelay = 6.0;
constexpr int kMaxLateResultRefreshes = 2;

// Both the id and the slot must match. The pointer leads into msg and lives no longer than it;
// participantCount must already have been checked against the array's size.
const NetManagedMatchParticipant* LocalParticipant(const MsgManagedMatchState& msg, const std::string& playerId,
                                                   int slot) {
    const NetManagedMatchParticipant* local = nullptr;
    for (size_t i = 0; i < msg.participantCount; ++i) {
        const NetManagedMatchParticipant& p = msg.participants[i];
        if (p.playerId == playerId && p.slot == slot) local = &p;
    }
    return local;
}

// A forfeit outranks the placement. Placements 1, 1, 3 make a draw for both firsts, while 1, 2, 3
// is a victory for the first alone.
MatchOutcome Outcome(const MsgManagedMatchState& msg, const NetManagedMatchParticipant& local) {
    if (local.forfeited) return MatchOutcome::Forfeit;
    if (local.placement != 1) return MatchOutcome::Defeat;
    // Only the first participantCount entries belong to the message; counting over the whole array
    // could take in unused ones.
    const auto end = msg.participants.begin() + msg.participantCount;
    const auto firsts = std::count_if(msg.participants.begin(), end,
                                      [](const NetManagedMatchParticipant& p) { return p.placement == 1; });
    return firsts >= 2 ? MatchOutcome::Draw : MatchOutcome::Victory;
}

bool LocalSessionActive(const ClientContext& ctx) {
    return ctx.localSessionRunning || ctx.localSessionStarting || ctx.connectedToOwnSession;
}

// Points into ctx.accountState, so the result must not be kept across a change of the account.
// Null means no account that may play.
const accounts::Profile* LocalProfile(const ClientContext& ctx) {
    const auto& profile = ctx.accountState.profile;
    return CanPlayLocal(ctx.accountState) && profile ? &*profile : nullptr;
}

bool ReadyToPlay(const ClientSessionState& session) {
    return !session.awaitingArena && !session.arenaPreparationRunning && !session.primingInputSent;
}

void DropManagedMatch(ClientContext& ctx) {
    ctx.managedMatch = ClientManagedMatchState{};
    // The result page has nothing left to show once the record is gone.
    if (ctx.menu.currentPage == kMatchResultPage) ctx.menu.currentPage = kProfilePage;
}

// Copies the participants from the matchmaking assignment, and only if account, allocation, match
// and mode all agree. On a mismatch the roster stays as the caller left it, which is empty.
void FillRoster(ClientContext& ctx) {
    ClientManagedMatchState& state = ctx.managedMatch;
    const accounts::Profile* profile = LocalProfile(ctx);
    if (profile == nullptr || profile->id.empty() || profile->id != state.playerId ||
        profile->id != ctx.matchmakingState.accountId || !state.view.state) {
        return;
    }
    const std::optional<MatchmakingAssignment>& assignment = ctx.matchmakingState.view.snapshot.assignment;
    const MsgManagedMatchState& match = *state.view.state;
    if (!assignment || assignment->allocationId != match.allocationId || assignment->matchId != match.matchId ||
        assignment->mode != match.mode) {
        return;
    }
    const auto& people = assignment->participants;
    // A list that does not contain the local player is not used.
    if (std::any_of(people.begin(), people.end(),
                    [&](const MatchmakingParticipant& p) { return p.playerId == profile->id; })) {
        state.view.participants = people;
    }
}

// A match's credits and its line in the history are written with its
// result: the balance in the header is read a little after `resultAt`, the
// profile at once.
void RefreshAfterResult(ClientContext& ctx, double resultAt) {
    ScheduleShopRead(ctx, resultAt + kFirstResultRefreshDelay);
    RefreshClientProfile(ctx);
}

// A ranked result's rating change reaches the history a little after the
// match ends: the profile is read again twice while the match is missing.
void RefreshUntilInHistory(ClientContext& ctx, double now) {
    ClientManagedMatchState& state = ctx.managedMatch;
    // An earlier profile read must have finished first, so a late refresh does not overlap it.
    if (ctx.menu.currentPage != kMatchResultPage || !HasManagedResult(state) || ctx.playerProfile == nullptr ||
        !CanPlayPublic(ctx.accountState) || ctx.profileState.loading) {
        return;
    }
    const MsgManagedMatchState& match = *state.view.state;
    if (match.mode.rfind("ranked_", 0) != 0) return;
    // For a result at 100 s the profile is read at once, then at 105 s and again at 111 s if the
    // match is still missing.
    if (state.profileRefreshes >= kMaxLateResultRefreshes || now < state.nextProfileRefreshAt) return;
    if (FindManagedResultHistory(match, BuildPlayerProfileView(ctx.profileState)) != nullptr) return;
    state.profileRefreshes += 1;
    state.nextProfileRefreshAt = now + kNextResultRefreshDelay;
    RefreshClientProfile(ctx);
}

}  // namespace

// Returns true only if the state was stored, and writes nothing before the last check has passed,
// so a refused message leaves the record as it was.
bool ReceiveManagedMatch(ClientManagedMatchState& state, const MsgManagedMatchState& msg,
                         const std::string& playerId, uint32_t generation, int localSlot, double now) {
    // The count is checked here because LocalParticipant and Outcome walk the array by it. Another
    // map generation means that the message belongs to a map this client is not on.
    if (playerId.empty() || msg.mapGeneration != generation || msg.revision == 0 ||
        msg.participantCount > msg.participants.size()) {
        return false;
    }
    // A stored result is final: a late or repeated message cannot replace the outcome on show.
    if (HasManagedResult(state) || msg.participantCount == 0) return false;
    const NetManagedMatchParticipant* local = LocalParticipant(msg, playerId, localSlot);
    if (local == nullptr) return false;
    // The record stays with the player it was first stored for; another account needs a fresh one.
    if (!state.playerId.empty() && state.playerId != playerId) return false;
    if (const MsgManagedMatchState* stored = state.view.state.get()) {
        // Revisions wrap: the newer one is ahead by less than half the range.
        const auto ahead = static_cast<int32_t>(msg.revision - stored->revision);
        // With revision 7 stored, 8 is one ahead and accepted, while 7 gives 0 and 6 gives -1, and
        // both are refused. A different allocation is refused too, until the record is reset.
        if (msg.allocationId != stored->allocationId || stored->mapGeneration != generation || ahead <= 0) {
            return false;
        }
    }
    state.playerId = playerId;
    state.receivedAt = now;
    // A new object is made for each state instead of overwriting the old one, so views that share
    // the previous pointer keep a consistent match.
    state.view.state = std::make_shared<const MsgManagedMatchState>(msg);
    state.view.localEntry = localSlot;
    if (msg.phase == kManagedPhaseFinished) state.view.outcome = Outcome(msg, *local);
    return true;
}

// Advances the clocks on a copy by the time since the state arrived. Each call starts again from
// the server's numbers, so no error builds up between frames.
ManagedMatchView ProjectManagedMatch(const ClientManagedMatchState& state, double now) {
    ManagedMatchView view = state.view;
    if (!view.state) return view;
    const MsgManagedMatchState& match = *view.state;
    const double seconds = now - state.receivedAt;
    const uint64_t elapsed =
        std::isfinite(seconds) ? static_cast<uint64_t>(std::clamp(seconds * 1000.0, 0.0, kMaxProjectionMs)) : 0;
    view.elapsedMs = match.matchTimeMs;
    view.roundRemainingMs = match.roundRemainingMs;
    view.countdownMs = match.countdownMs;
    if (match.phase == kPhasePlaying) {
        // Limits the addition to the room left in the type, so the match time stops at its maximum
        // instead of wrapping.
        const uint64_t room = std::numeric_limits<uint64_t>::max() - match.matchTimeMs;
        view.elapsedMs = match.matchTimeMs + std::min(elapsed, room);
        // Compared before subtracting because the values are unsigned: 300 ms left with 500 ms
        // elapsed gives 0.
        view.roundRemainingMs = match.roundRemainingMs > elapsed ? match.roundRemainingMs - elapsed : 0;
    } else if (match.phase == kPhaseStarting || match.phase == kPhaseBetweenRounds) {
        view.countdownMs = match.countdownMs > elapsed ? match.countdownMs - elapsed : 0;
    }
    return view;
}

// Yields the ready message once. While canSend is false the request stays open, so a later call
// can still deliver it.
std::optional<MsgManagedClientReady> TakeManagedReady(ClientManagedMatchState& state, bool canSend) {
    if (!state.readyRequested || !canSend || !state.view.state || state.readySent || HasManagedResult(state)) {
        return std::nullopt;
    }
    state.readySent = true;
    return MsgManagedClientReady{state.view.state->mapGeneration, state.view.state->allocationId};
}

bool HasManagedResult(const ClientManagedMatchState& state) {
    return state.view.state && state.view.state->phase == kManagedPhaseFinished;
}

// Before the first state arrives, a requested ready already blocks play; afterwards only the
// playing phase allows it.
bool ManagedGameplayBlocked(const ClientManagedMatchState& state) {
    if (state.view.state) return state.view.state->phase != kPhasePlaying;
    return state.readyRequested;
}

void ReceiveClientManagedMatch(ClientContext& ctx, const MsgManagedMatchState& msg) {
    // Managed states are only taken from remote servers, once their map is in.
    if (!ctx.session.mapReady || LocalSessionActive(ctx)) return;
    const accounts::Profile* profile = LocalProfile(ctx);
    const std::string playerId = profile != nullptr ? profile->id : std::string();
    ClientManagedMatchState& state = ctx.managedMatch;
    const double now = ClockNow(ctx);
    // Nothing below runs for a refused message, so a duplicate neither reaches the replay nor
    // reopens the result page.
    if (!ReceiveManagedMatch(state, msg, playerId, ctx.sessionGeneration, ctx.session.localPlayerSlot, now)) return;
    if (ctx.replay != nullptr) ctx.replay->MatchState(msg, state.playerId, ctx.session.localPlayerSlot, now);
    // Needs the state just stored, since the ready message carries its map generation and
    // allocation id.
    SendClientManagedReady(ctx);
    if (!HasManagedResult(state)) return;
    ctx.screen = kMenuScreen;
    ctx.menu.currentPage = kMatchResultPage;
    ctx.menuSettingsPanel = 0;
    ctx.statusMessage.clear();
    // The read started at the end of this function is the first one; this sets the time of the
    // later attempts for ranked matches.
    state.nextProfileRefreshAt = state.receivedAt + kFirstResultRefreshDelay;
    // Keeps the client from being admitted again to the match that has just finished, and lets
    // matchmaking ask for fresh news at once.
    ctx.matchmakingState.autoAdmit = false;
    ctx.matchmakingState.nextDispatchAt = 0.0;
    RefreshAfterResult(ctx, state.receivedAt);
}

// Called when a snapshot no longer assigns the match. It covers a player who left early and so
// never received the finished state.
void EndLeftManagedMatch(ClientContext& ctx, const std::string& allocationId) {
    const ClientManagedMatchState& state = ctx.managedMatch;
    // A result this client received has asked for the same reads already.
    if (HasManagedResult(state) && state.view.state->allocationId == allocationId) return;
    RefreshAfterResult(ctx, ClockNow(ctx));
}

void SendClientManagedReady(ClientContext& ctx) {
    if (!ctx.network || !ctx.session.mapReady) return;
    // The readiness is passed in rather than tested beforehand, so a client still preparing the
    // arena keeps its request open.
    const std::optional<MsgManagedClientReady> ready = TakeManagedReady(ctx.managedMatch, ReadyToPlay(ctx.session));
    if (!ready) return;
    ctx.network->SendToServer(*ready, true);
    ctx.network->Flush();
}

void PollClientManagedMatch(ClientContext& ctx) {
    ClientManagedMatchState& state = ctx.managedMatch;
    const accounts::Profile* profile = LocalProfile(ctx);
    // A record cannot outlive its account, and it is also dropped as soon as the player starts or
    // joins a session of their own.
    if (LocalSessionActive(ctx) || (!state.playerId.empty() && (profile == nullptr || profile->id != state.playerId))) {
        DropManagedMatch(ctx);
    }
    // Emptied and filled again on each poll, so names do not linger after the assignment has gone
    // or changed.
    state.view.participants.clear();
    FillRoster(ctx);
    const double now = ClockNow(ctx);
    ctx.hud.managedMatch = ProjectManagedMatch(state, now);
    RefreshUntilInHistory(ctx, now);
}

// Acts only when the player leaves the result page for another one. A replay is requested from the
// stored match before the session is reset.
void HandleManagedResultNavigation(ClientContext& ctx, const MenuActions& actions) {
    if (ctx.menu.currentPage != kMatchResultPage || actions.requestedPage < 0 ||
        actions.requestedPage == kMatchResultPage) {
        return;
    }
    ClientManagedMatchState& state = ctx.managedMatch;
    ClientMatchmakingState& matchmaking = ctx.matchmakingState;
    if (actions.requestedPage == kMatchmakingPage && HasManagedResult(state)) {
        const MsgManagedMatchState& match = *state.view.state;
        // The matchmaking page opens on the queue just played, even if the player did not ask to
        // queue again.
        matchmaking.view.selectedQueue = match.mode;
        if (actions.queueAgain && ctx.matchmaking != nullptr && CanPlayPublic(ctx.accountState)) {
            RequestMatchmakingReplay(matchmaking, match.mode, match.allocationId, ClockNow(ctx));
        }
    }
    // Tells PreserveManagedResultOnDisconnect not to bring the result page back after the player
    // has moved on.
    state.resultSeen = true;
    ResetClientSession(ctx);
    matchmaking.autoAdmit = false;
    matchmaking.nextDispatchAt = 0.0;
}

// Returns true if a result was there and the disconnect has been handled here. The connection and
// local session are closed without a message, as the match was already over.
bool PreserveManagedResultOnDisconnect(ClientContext& ctx) {
    if (!HasManagedResult(ctx.managedMatch)) return false;
    ResetClientSession(ctx);
    StopLocalSession(ctx);
    ctx.screen = kMenuScreen;
    ctx.statusMessage.clear();
    if (!ctx.managedMatch.resultSeen) ctx.menu.currentPage = kMatchResultPage;
    return true;
}

}  // namespace application::client::internal
