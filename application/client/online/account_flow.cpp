/*
 * Turns the queued account events into the client's account state, then keeps the play session
 * alive from that state. PollAccountFlow starts the port once, applies a limited number of events
 * in order, and afterwards asks for a play session or sends the heartbeat that is due. Replies to
 * joins and server lists are only stored here, and only when their request id matches the pending
 * one; other code takes them out. The checks at the end derive what the player may do from the
 * same phase and profile.
 */
#include "application/client/online/account_flow.h"

#include <type_traits>
#include <variant>

#include "application/client/session/client_flows.h"

namespace application::client::internal {
namespace {

bool HasPlayableProfile(const ClientAccountState& account) {
    return account.profile && !account.profile->id.empty() && !account.profile->displayName.empty();
}

bool SignedIn(const ClientAccountState& account) {
    return account.phase == AccountPhase::SignedIn && HasPlayableProfile(account);
}

// Clears the local record only and tells the service nothing; CloseAccountSession is the one that
// also closes the session there.
void ForgetPlaySession(ClientAccountState& account) {
    account.playSessionId.clear();
    account.playSessionRequested = false;
    account.heartbeatSequence = 0;
}

void ApplyStatus(ClientAccountState& account, AccountPort& port, AccountStatus status) {
    // Both ids must be read before the profile is moved out of the status below.
    const std::string previous = PlayerIdOf(account.profile);
    const std::string next = PlayerIdOf(status.profile);
    // Signing in from no account is not a change of account.
    const bool changed = !previous.empty() && previous != next;
    account.phase = status.phase;
    account.profile = std::move(status.profile);
    account.userCode = std::move(status.userCode);
    account.verificationLink = std::move(status.verificationLink);
    account.message = std::move(status.message);
    // The flag sticks: a later status without it clears it only when that status is a sign-in.
    if (status.storedSignInLost) {
        account.storedSignInLost = true;
    } else if (account.phase == AccountPhase::SignedIn) {
        account.storedSignInLost = false;
    }
    // A sign-in of the same account, or the first one from no account, keeps the play session and
    // the pending join. Any other phase, Offline included, or a switch from one id to another
    // drops them with their stored replies.
    if (account.phase == AccountPhase::SignedIn && !changed) return;
    account.lastResponseMs.reset();
    account.lastResponsePlayerId.clear();
    ForgetPlaySession(account);
    if (account.pendingJoinRequest != 0) {
        port.CancelJoin(account.pendingJoinRequest);
        account.pendingJoinRequest = 0;
    }
    account.ticketReply.reset();
    account.proofReply.reset();
    account.joinFailure.reset();
}

// Takes the event by mutable reference so that its strings can be moved into the state; the event
// is spent afterwards.
void ApplyEvent(ClientAccountState& account, AccountPort& port, double now, AccountEvent& event) {
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, AccountStatus>) {
                ApplyStatus(account, port, std::move(e));
            } else if constexpr (std::is_same_v<E, PlaySessionReady>) {
                // Dropped without clearing the request, so no second session is asked for.
                if (!SignedIn(account)) return;
                account.playSessionId = std::move(e.sessionId);
                account.playSessionRequested = false;
                account.heartbeatSequence = 0;
                account.nextHeartbeatAt = now + kHeartbeatSeconds;
            } else if constexpr (std::is_same_v<E, PlaySessionExpired>) {
                ForgetPlaySession(account);
            } else if constexpr (std::is_same_v<E, JoinTicketReady>) {
                // A cancelled or replaced join no longer has this id, so its late ticket is
                // ignored.
                if (e.requestId == account.pendingJoinRequest && SignedIn(account)) account.ticketReply = std::move(e);
            } else if constexpr (std::is_same_v<E, JoinProofReady>) {
                if (e.requestId == account.pendingJoinRequest && SignedIn(account)) account.proofReply = std::move(e);
            } else if constexpr (std::is_same_v<E, JoinFailed>) {
                // Needs no sign-in, unlike the ticket and the proof, so the failure still reaches
                // the player.
                if (e.requestId == account.pendingJoinRequest) account.joinFailure = std::move(e);
            } else if constexpr (std::is_same_v<E, HubHttpObserved>) {
                // A failed request erases the last time instead of keeping the older one, yet
                // still records whose request it was and when.
                account.lastResponseMs = e.succeeded ? std::optional<uint32_t>(e.elapsedMs) : std::nullopt;
                account.lastResponsePlayerId = std::move(e.playerId);
                account.lastResponseAt = now;
            } else if constexpr (std::is_same_v<E, DevelopmentServersReady>) {
                const uint64_t pending = account.pendingDevelopmentRequest;
                // Zero means no request is pending, so an event carrying the default id 0 must not
                // match.
                if (pending != 0 && e.requestId == pending) account.developmentReply = std::move(e);
            } else if constexpr (std::is_same_v<E, DevelopmentServersFailed>) {
                const uint64_t pending = account.pendingDevelopmentRequest;
                if (pending != 0 && e.requestId == pending) account.developmentFailure = std::move(e);
            }
        },
        event);
}

}  // namespace

void PollAccountFlow(ClientAccountState& account, AccountPort& port, ClockPort& clock) {
    if (!account.started) {
        account.started = true;
        port.Start();
    }
    const double now = clock.NowSeconds();
    // The limit bounds the work of one frame; events beyond it wait in the port for the next one.
    for (int i = 0; i < kAccountEventsPerPoll; ++i) {
        std::optional<AccountEvent> event = port.Poll();
        if (!event) break;
        ApplyEvent(account, port, now, *event);
    }
    if (account.phase != AccountPhase::SignedIn || !account.profile || account.profile->id.empty()) return;
    if (account.profile->displayName.empty()) return;
    if (account.playSessionId.empty()) {
        // The flag keeps this from asking again in every frame until the session is ready or
        // reported as expired.
        if (!account.playSessionRequested) {
            port.StartPlaySession();
            account.playSessionRequested = true;
        }
        return;
    }
    if (now >= account.nextHeartbeatAt) {
        ++account.heartbeatSequence;
        port.Heartbeat(account.heartbeatSequence);
        // Counted from now, not from the missed time, so a stall causes no burst: due at 130 but
        // reached at 200, one heartbeat goes out and the next is due at 230.
        account.nextHeartbeatAt = now + kHeartbeatSeconds;
    }
}

// Offline is enough here as long as a profile is held; public play needs the SignedIn phase.
bool CanPlayLocal(const ClientAccountState& account) {
    return (account.phase == AccountPhase::SignedIn || account.phase == AccountPhase::Offline) &&
           HasPlayableProfile(account);
}

bool CanPlayPublic(const ClientAccountState& account) { return SignedIn(account); }

bool IsAdministrator(const ClientAccountState& account) { return SignedIn(account) && account.profile->administrator; }

}  // namespace application::client::internal
