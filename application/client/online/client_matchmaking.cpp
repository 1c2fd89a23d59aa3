// The matchmaking flow inside the client: fed each frame with the account,
// the screen and the page; the menu's matchmaking intents; and the texts the
// menu and the HUD show of it.

#include <cmath>
#include <utility>

#include "application/client/i18n/translate.h"
#include "application/client/online/managed_match_flow.h"
#include "application/client/online/match_history.h"
#include "application/client/online/matchmaking_flow.h"
#include "application/client/online/online_steps.h"
#include "application/client/online/profile_frame_history.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/network_stats.h"

namespace application::client::internal {
namespace {

// Compared with state.pendingKind, so it has to equal the number stored there for a join.
constexpr uint32_t kJoinKind = 2;
constexpr uint32_t kLeaveKind = 3;

bool OnMatchmakingPage(const ClientContext& ctx) {
    return ctx.menu.currentPage == kMatchmakingPage || ctx.menu.currentPage == kPlayHubPage;
}

// An empty string stands for "no account that may play public matches", and the callers test for
// it. The profile is tested before it is read.
std::string AccountOf(const ClientContext& ctx) {
    const auto& profile = ctx.accountState.profile;
    return CanPlayPublic(ctx.accountState) && profile ? profile->id : std::string();
}

// Tier 0 below 1200, then one more every 200 up to 9 from 2800.
int RankedTier(double rating) {
    constexpr double kFirstBound = 1200.0;
    constexpr double kStep = 200.0;
    constexpr int kHighestTier = 9;
    if (rating < kFirstBound) return 0;
    // 1200 and 1399 give tier 1, 1400 gives tier 2, and 2800 gives 1 + 8 = 9. At 3500 the sum is
    // 12, which the minimum holds at 9.
    return std::min(kHighestTier, 1 + static_cast<int>(std::floor((rating - kFirstBound) / kStep)));
}

void RecordHighestTier(const std::string& account, const MatchmakingSnapshot& snapshot) {
    // Tier 0 is a real result, so -1 marks that no rating qualified and nothing is recorded.
    int best = -1;
    for (const MatchmakingRating& rating : snapshot.ratings) {
        // A ranked mode without a played match is skipped, so a rating nobody has earned yet
        // records no tier. A rating that is not finite would make the cast in RankedTier
        // undefined.
        if (rating.played <= 0 || (rating.mode != "ranked_duel" && rating.mode != "ranked_classic") ||
            !std::isfinite(rating.rating)) {
            continue;
        }
        best = std::max(best, RankedTier(rating.rating));
    }
    if (best >= 0) RecordProfileTier(account, best);
}

// The selected queue is copied out first because the reset acts on the same state that holds it.
void KeepSelectionAndReset(ClientMatchmakingState& state) {
    const std::string selected = state.view.selectedQueue;
    ResetMatchmakingFlow(state);
    state.view.selectedQueue = selected;
}

}  // namespace

// Copies the values it will compare before it runs the flow, since PollMatchmakingFlow works on
// the same state. What follows reacts to the difference: a new snapshot, an assignment that went
// away, a join that fell back to the menu.
void PollClientMatchmaking(ClientContext& ctx) {
    if (ctx.matchmaking == nullptr) return;
    ClientMatchmakingState& state = ctx.matchmakingState;
    MatchmakingView& view = state.view;
    const std::string account = AccountOf(ctx);
    const uint64_t snapshotBefore = state.lastSnapshotRequestId;
    const bool joiningBefore = view.joining;
    const std::string accountBefore = state.accountId;
    const std::string assignedBefore = view.snapshot.assignment ? view.snapshot.assignment->allocationId : std::string();

    bool onPlayPage = false;
    bool inMatch = false;
    if (ctx.screen == kConnectingScreen) {
        // While connecting, neither onPlayPage nor inMatch is set; the attempt counts as a
        // matchmaking join only if it runs from the matchmaking page.
        view.joining = ctx.menu.currentPage == kMatchmakingPage;
    } else {
        view.joining = false;
        // A paused match still counts as being in one, but only after the map is ready.
        if (ctx.session.mapReady && (ctx.screen == kPausedScreen || ctx.screen == kInGameScreen)) {
            inMatch = true;
        } else if (ctx.screen == kMenuScreen) {
            onPlayPage = OnMatchmakingPage(ctx);
        }
    }

    PollMatchmakingFlow(state, *ctx.matchmaking, account, ClockNow(ctx), onPlayPage, inMatch);

    // A changed request id shows that a snapshot came in during this call. The account checks keep
    // one player's ratings from being recorded under another.
    if (state.lastSnapshotRequestId != snapshotBefore && !account.empty() && account == state.accountId &&
        view.snapshotReceived) {
        RecordHighestTier(account, view.snapshot);
        // A match the player left asks, once the service stops assigning it, for the reads a finished one asks for.
        const bool stillAssigned = view.snapshot.assignment && view.snapshot.assignment->allocationId == assignedBefore;
        // Comparing with the account from before the poll keeps an account switch from looking
        // like a match that was left. An assignment replaced by one with another allocation id
        // also counts as ended.
        if (!assignedBefore.empty() && account == accountBefore && !stillAssigned) EndLeftManagedMatch(ctx, assignedBefore);
    }

    // view.joining has already been recomputed for this frame, so the earlier value is what shows
    // that a join has just fallen back to the menu. The status message then holds the reason and
    // becomes the page's error.
    if (joiningBefore && ctx.screen == kMenuScreen && !ctx.statusMessage.empty()) {
        view.error = ctx.statusMessage;
        state.errorSticky = true;
    }
    view.notice = ctx.statusMessage;

    const ClientManagedMatchState& managed = ctx.managedMatch;
    const auto& profile = ctx.accountState.profile;
    // The result must belong to the signed-in player and to the very allocation still assigned; a
    // result kept from an earlier match leaves the new assignment joinable.
    view.resultKnown = view.snapshot.assignment && HasManagedResult(managed) && profile &&
                       managed.playerId == profile->id &&
                       managed.view.state->allocationId == view.snapshot.assignment->allocationId;
    if (view.resultKnown) {
        // The service may still list a match that is over here, and without these two lines the
        // client could be offered or sent back into it.
        state.autoAdmit = false;
        view.canJoinAssignment = false;
        view.notice = i18n::Translate("La partie est terminée. Actualisation de ta prochaine recherche...");
    }

    // Comes last, so that the flags cleared for a known result are already in place.
    if (ctx.screen == kMenuScreen && CanPlayPublic(ctx.accountState)) Admit(ctx, false);
}

// The order matters when several intents arrive in one frame: a sign-out resets the flow first,
// and a queue choice is stored before a join reads it.
void HandleMatchmakingActions(ClientContext& ctx, const MenuActions& actions) {
    if (ctx.matchmaking == nullptr) return;
    const double now = ClockNow(ctx);
    ClientMatchmakingState& state = ctx.matchmakingState;
    MatchmakingView& view = state.view;
    if (actions.signOut) CloseClientMatchmaking(ctx);
    const bool onPages = OnMatchmakingPage(ctx);

    // The choice is frozen while a request is busy, a search runs or a match is assigned, so the
    // page keeps showing the queue in use.
    if (onPages && !actions.matchmakingQueue.empty() && view.snapshotReceived && !view.busy &&
        !view.snapshot.queue && !view.snapshot.assignment) {
        const MatchmakingMode* mode = FindPublicQueue(view, actions.matchmakingQueue);
        // An unknown or disabled queue leaves the previous selection untouched.
        if (mode != nullptr && mode->enabled) view.selectedQueue = mode->id;
    }

    // A leave first goes to a pending replay. If CancelMatchmakingReplay takes it, nothing is sent
    // to the service.
    if (actions.leaveMatchmaking && !CancelMatchmakingReplay(state)) {
        // A join still in flight can be left too, although no queue shows in the snapshot yet. The
        // last two tests keep a repeated click from asking twice.
        if ((view.snapshot.queue || state.joinInFlight) && state.pendingKind != kLeaveKind && !state.leaveWanted) {
            LeaveMatchmakingFlow(state, *ctx.matchmaking, now);
        }
    }

    if (actions.joinMatchmaking && onPages && CanPlayPublic(ctx.accountState)) {
        // A queue named by the action wins over the stored selection, which serves only when the
        // action names none.
        const std::string& queue = actions.matchmakingQueue.empty() ? view.selectedQueue : actions.matchmakingQueue;
        JoinMatchmakingFlow(state, *ctx.matchmaking, queue, "", now);
    }

    // Retry has two meanings: with an open assignment it tries to enter that match again,
    // otherwise it clears the error and makes the next dispatch due at once.
    if (actions.retryMatchmaking && !view.busy) {
        if (view.snapshot.assignment && !view.resultKnown) {
            Admit(ctx, true);
        } else {
            state.nextDispatchAt = 0.0;
            view.error.clear();
            state.errorSticky = false;
        }
    }
}

// Sends a leave if there is any sign that the service may hold a search for this player, including
// a first snapshot that was asked for but has not arrived. The local state is reset in either
// case.
void CloseClientMatchmaking(ClientContext& ctx) {
    if (ctx.matchmaking == nullptr) return;
    ClientMatchmakingState& state = ctx.matchmakingState;
    // Left unrecorded: its answer is dropped like any other of the old flow.
    if (state.view.snapshot.queue || state.pendingKind == kJoinKind || !state.joinQueue.empty() ||
        state.joinInFlight || state.leaveInFlight || (!state.view.snapshotReceived && state.pendingRequestId != 0)) {
        state.lastRequestId += 1;
        ctx.matchmaking->LeaveMatchmaking(state.lastRequestId);
    }
    KeepSelectionAndReset(state);
}

// Returns an empty string for a queue outside the table, which MatchmakingHudLabel takes as its
// cue to use the label from the service.
std::string QueueHudLabel(std::string_view queueId) {
    static const std::pair<const char*, const char*> kLabels[] = {{"ranked_duel", "DUEL / CLASSÉ"},
                                                                  {"casual_duel", "DUEL / NON CLASSÉ"},
                                                                  {"ranked_classic", "FFA / CLASSÉ"},
                                                                  {"casual_classic", "FFA / NON CLASSÉ"}};
    for (const auto& [queue, label] : kLabels) {
        if (queueId == queue) return i18n::Translate(label);
    }
    return {};
}

std::string MatchmakingHudLabel(const MatchmakingView& view, const std::string& serverId) {
    const std::optional<MatchmakingAssignment>& assignment = view.snapshot.assignment;
    // The label appears only on the assigned server; on another server, or with no server id, the
    // HUD gets an empty text.
    if (!assignment || serverId.empty() || serverId != assignment->instanceId) return {};
    std::string label = QueueHudLabel(assignment->mode);
    if (!label.empty()) return label;
    const MatchmakingMode* mode = FindPublicQueue(view, assignment->mode);
    return mode != nullptr ? mode->label : std::string();
}

// A code outside the table gets the general text at the end, so the raw code never reaches the
// player.
std::string MatchmakingErrorMessage(const std::string& code) {
    static const std::pair<const char*, const char*> kTexts[] = {
        {"native_authentication_required", "Reconnecte ton compte pour jouer en ligne."},
        {"account_banned", "Ce compte est banni."},
        {"onboarding_required", "Choisis un pseudo sur ton compte avant de jouer."},
        {"competitive_penalty", "L'accès classé est suspendu. Tu peux jouer en non classé."},
        {"already_assigned", "Une partie vient de t'être attribuée. Tu peux la rejoindre."},
        {"already_queued", "Une recherche est déjà active. Vérification en cours…"},
        {"mode_disabled", "Ce mode est temporairement désactivé."},
        {"infrastructure_unavailable", "Aucun serveur disponible pour le moment. Réessaie dans quelques instants."},
        {"multiplayer_unavailable", "Le service multijoueur est indisponible. Nouvelle vérification en cours…"},
        {"queue_full", "La file d'attente est pleine. Réessaie dans quelques instants."},
        {"rate_limited", "Trop de demandes. Patiente quelques instants."},
        {"admission_rejected", "Cette affectation n'est plus valide. Vérification de ta partie…"},
        {"request_timeout", "Le serveur met trop de temps à répondre. Vérification de la recherche…"},
        {"invalid_response", "Réponse du service invalide. Nouvelle vérification en cours…"},
    };
    for (const auto& [known, text] : kTexts) {
        if (code == known) return i18n::Translate(text);
    }
    return i18n::Translate("La demande n'a pas pu aboutir. Vérification de ta recherche en cours…");
}

// Seconds until the queue's fill time ends. No value means the time is unknown, while 0.0 means it
// has run out. With joined at 1000 ms, generated at 11000, ends at 61000 and a wait of 12 s,
// elapsed is max(12, 10) = 12 and the answer is 60 - 12 = 48.
std::optional<double> MatchmakingFillRemaining(const MatchmakingView& view) {
    const std::optional<MatchmakingQueue>& queue = view.snapshot.queue;
    if (!queue || queue->fillEndsAt.empty()) return std::nullopt;
    const uint64_t joined = UtcMilliseconds(queue->joinedAt);
    const uint64_t generated = UtcMilliseconds(view.snapshot.generatedAt);
    const uint64_t ends = UtcMilliseconds(queue->fillEndsAt);
    // Zero counts as an unusable time. Refusing a join later than the snapshot also keeps the
    // unsigned subtraction below from wrapping.
    if (joined < 1 || joined > generated || ends == 0 || !std::isfinite(view.waitSeconds)) return std::nullopt;
    const double elapsed = std::max(view.waitSeconds, static_cast<double>(generated - joined) / 1000.0);
    // Tested before ends - joined is computed, which would wrap for an end that lies before the
    // join.
    if (std::max(joined, generated) >= ends) return 0.0;
    return std::max(0.0, static_cast<double>(ends - joined) / 1000.0 - elapsed);
}

}  // namespace application::client::internal
