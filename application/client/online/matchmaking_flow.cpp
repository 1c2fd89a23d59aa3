/*
 * Runs the client's matchmaking conversation with the service through a port, one request at a
 * time, and derives what the screens show from the answers. Joining and leaving only record a wish
 * in the shared ClientMatchmakingState when a request is pending; PollMatchmakingFlow, called
 * regularly, takes answers, handles timeouts, advances a queue-again request and sends what is
 * due. Consume turns an answer into state, and Dispatch picks the next request: a leave first,
 * then a join, then a read. An answer counts only if it carries the pending request id.
 */
#include "application/client/online/matchmaking_flow.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "application/client/i18n/translate.h"
#include "application/client/online/match_history.h"
#include "application/client/online/online_steps.h"

namespace application::client {
namespace {

constexpr std::size_t kPrefixBytes = 7;  // "casual_" or "ranked_"

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Strips the prefix only when something follows it: "ranked_duel" gives "duel", while "ranked_"
// alone stays whole.
std::string FamilyOf(const std::string& id) {
    if (id.size() > kPrefixBytes && (StartsWith(id, "ranked_") || StartsWith(id, "casual_"))) {
        return id.substr(kPrefixBytes);
    }
    return id;
}

int FamilyOrder(const std::string& key) {
    if (key == "duel") return 0;
    if (key == "classic") return 1;
    return 2;
}

}  // namespace

// Groups the enabled modes into families with one casual and one ranked queue each; either may
// stay empty.
std::vector<MatchmakingFamily> BuildMatchmakingCatalog(const MatchmakingView& view) {
    if (view.modes.empty()) {
        // The built-in families stand in only until the service has answered or an error is shown;
        // after that, no modes means an empty catalog.
        if (view.snapshotReceived || !view.error.empty()) return {};
        return {{"duel", "casual_duel", "ranked_duel"}, {"classic", "casual_classic", "ranked_classic"}};
    }
    std::vector<MatchmakingFamily> families;
    for (const MatchmakingMode& mode : view.modes) {
        if (mode.id.empty() || !mode.enabled) continue;
        const std::string key = FamilyOf(mode.id);
        auto slot = [&mode](MatchmakingFamily& family) -> std::string& {
            return mode.ranked ? family.rankedQueue : family.casualQueue;
        };
        // A slot already held by another id is not overwritten. With unranked "duel" and
        // "casual_duel", both of family "duel", the second gets a family entry of its own.
        auto found = std::find_if(families.begin(), families.end(), [&](MatchmakingFamily& family) {
            return family.key == key && (slot(family).empty() || slot(family) == mode.id);
        });
        if (found == families.end()) {
            families.push_back({key, "", ""});
            found = families.end() - 1;
        }
        slot(*found) = mode.id;
    }
    // Duel and classic lead; stability leaves the other families in the order the service listed
    // them.
    std::stable_sort(families.begin(), families.end(), [](const MatchmakingFamily& a, const MatchmakingFamily& b) {
        return FamilyOrder(a.key) < FamilyOrder(b.key);
    });
    return families;
}

// The pointer refers into view.modes and does not survive a replacement of that list.
const MatchmakingMode* FindPublicQueue(const MatchmakingView& view, const std::string& queueId) {
    for (const MatchmakingMode& mode : view.modes) {
        if (mode.id == queueId) return &mode;
    }
    return nullptr;
}

}  // namespace application::client

namespace application::client::internal {
namespace {

constexpr double kReadInterval = 5.0;
constexpr double kReplayReadInterval = 2.5;
constexpr double kRequestTimeout = 30.0;
constexpr double kReadAfterTimeout = 3.0;
constexpr double kReplayWindow = 20.0;
constexpr double kLongestBackOff = 60.0;
constexpr int32_t kMostFailures = 5;
// Bounds the work of one poll; answers beyond this wait for the next one.
constexpr int kMostAnswersPerFrame = 64;

constexpr uint32_t kNone = 0;
constexpr uint32_t kRead = 1;
constexpr uint32_t kJoin = 2;
constexpr uint32_t kLeave = 3;

const char* const kElsewhere = "Ton compte a déjà une recherche ou une autre partie en cours.";

bool IsJoinableState(const std::string& state) {
    return state == "ready" || state == "running" || state == "reconnecting";
}

// A ranked queue is barred by a permanent penalty, or one whose expiry (as
// text) is after the moment the snapshot was made.
bool CanJoinMode(const MatchmakingMode& mode, const MatchmakingSnapshot& snapshot) {
    if (!mode.ranked || !snapshot.penalty) return true;
    if (snapshot.penalty->permanent) return false;
    // The texts are compared character by character, so both must share one layout. An expiry
    // equal to the snapshot time no longer bars.
    return snapshot.penalty->expiresAt.empty() || snapshot.penalty->expiresAt <= snapshot.generatedAt;
}

bool Joinable(const MatchmakingMode& mode, const MatchmakingSnapshot& snapshot) {
    return mode.enabled && mode.available && CanJoinMode(mode, snapshot);
}

// A queue can be joined only on a current snapshot that shows neither a queue nor an assignment.
bool CanJoinQueue(const MatchmakingView& view, const std::string& queueId) {
    if (!view.snapshotReceived || view.snapshot.queue || view.snapshot.assignment) return false;
    const MatchmakingMode* mode = FindPublicQueue(view, queueId);
    return mode != nullptr && Joinable(*mode, view.snapshot);
}

const MatchmakingMode* FirstMode(const MatchmakingView& view, const std::function<bool(const MatchmakingMode&)>& test) {
    for (const MatchmakingMode& mode : view.modes) {
        if (test(mode)) return &mode;
    }
    return nullptr;
}

// Keeps the selected queue when it is enabled, on a first load only if it can also be joined.
// Otherwise it tries a joinable mode of the same family, then any joinable one, then the current
// one, then the first enabled. If a penalty bars "ranked_duel" on first load, an open
// "casual_duel" is chosen.
void ReconcileModeSelection(MatchmakingView& view, bool firstLoad) {
    if (view.snapshot.queue || view.snapshot.assignment) return;
    const MatchmakingMode* current = FirstMode(
        view, [&](const MatchmakingMode& mode) { return mode.id == view.selectedQueue && mode.enabled; });
    if (current != nullptr && (!firstLoad || Joinable(*current, view.snapshot))) return;
    const std::string family = FamilyOf(view.selectedQueue);
    const MatchmakingMode* chosen = FirstMode(view, [&](const MatchmakingMode& mode) {
        return Joinable(mode, view.snapshot) && FamilyOf(mode.id) == family;
    });
    if (chosen == nullptr) {
        chosen = FirstMode(view, [&](const MatchmakingMode& mode) { return Joinable(mode, view.snapshot); });
    }
    if (chosen == nullptr && current != nullptr) return;
    if (chosen == nullptr) chosen = FirstMode(view, [](const MatchmakingMode& mode) { return mode.enabled; });
    if (chosen != nullptr) view.selectedQueue = chosen->id;
}

// The in-flight flags outlast pendingKind: after a failed join or leave the view stays busy until
// a snapshot shows where the account really stands.
void UpdateBusy(ClientMatchmakingState& state) {
    state.view.busy = state.pendingKind == kJoin || state.pendingKind == kLeave || state.leaveWanted ||
                      !state.joinQueue.empty() || state.joinInFlight || state.leaveInFlight;
}

// Overwrites the pending request, so callers must make sure that none is outstanding.
uint64_t NextRequestId(ClientMatchmakingState& state, uint32_t kind, double now) {
    state.lastRequestId += 1;
    state.pendingRequestId = state.lastRequestId;
    state.pendingKind = kind;
    state.requestSentAt = now;
    return state.pendingRequestId;
}

void SendLeave(ClientMatchmakingState& state, MatchmakingPort& port, double now) {
    state.leaveWanted = false;
    state.leaveInFlight = true;
    port.LeaveMatchmaking(NextRequestId(state, kLeave, now));
}

void Dispatch(ClientMatchmakingState& state, MatchmakingPort& port, double now) {
    if (state.leaveWanted) {
        SendLeave(state, port, now);
    } else if (state.joinQueue.empty()) {
        port.ReadMatchmaking(NextRequestId(state, kRead, now));
    } else if (CanJoinQueue(state.view, state.joinQueue)) {
        state.joinInFlight = true;
        const uint64_t id = NextRequestId(state, kJoin, now);
        port.JoinMatchmaking(state.joinQueue, state.joinKey, id);
        state.joinQueue.clear();
        state.joinKey.clear();
    } else {
        state.joinQueue.clear();
        state.joinKey.clear();
        // If the account turns out to be queued or assigned already, the join is dropped without
        // an error.
        if (!state.view.snapshot.queue && !state.view.snapshot.assignment) {
            state.view.error = i18n::Translate("Cette file a changé et ne peut plus être rejointe.");
            state.errorSticky = true;
        }
    }
    UpdateBusy(state);
}

// Applies one answer, or the timeout made up by the poll. The snapshot part runs before the error
// part, so an event with both ends as a failure.
void Consume(ClientMatchmakingState& state, const MatchmakingEvent& event, double now) {
    MatchmakingView& view = state.view;
    const uint32_t kind = state.pendingKind;
    const bool wasLoaded = view.snapshotReceived;
    state.pendingRequestId = 0;
    state.pendingKind = kNone;
    state.nextDispatchAt = now + kReadInterval;
    if (event.modes) view.modes = *event.modes;
    if (event.snapshot) {
        const MatchmakingSnapshot& snapshot = *event.snapshot;
        state.lastSnapshotRequestId = event.requestId;
        if (state.replay) {
            // A snapshot requested before the replay was armed cannot settle it, so the next read
            // goes out at once.
            state.nextDispatchAt = event.requestId > state.replay->requestIdAtArm ? now + kReplayReadInterval : now;
        }
        if (snapshot.queue) {
            const std::optional<MatchmakingQueue>& shown = view.snapshot.queue;
            // Compares with the snapshot still on show, so this has to run before view.snapshot is
            // replaced below.
            if (!shown || shown->mode != snapshot.queue->mode || shown->joinedAt != snapshot.queue->joinedAt) {
                state.queueStartedAt = now;
            }
            const uint64_t joined = UtcMilliseconds(snapshot.queue->joinedAt);
            const uint64_t generated = UtcMilliseconds(snapshot.generatedAt);
            // Both times come from the service, so the PC's clock does not matter: joined 42 s
            // before the snapshot, at now = 100, puts the start at 58. Taking the minimum keeps a
            // slow answer from shortening the shown wait.
            if (joined != 0 && joined <= generated) {
                state.queueStartedAt =
                    std::min(state.queueStartedAt, now - static_cast<double>(generated - joined) / 1000.0);
            }
        }
        view.snapshot = snapshot;
        view.snapshotReceived = true;
        state.failureStreak = 0;
        state.joinInFlight = false;
        state.leaveInFlight = false;
        // Once the assignment is gone, its allocation is forgotten and could be admitted anew.
        if (!view.snapshot.assignment) state.admittedAllocation.clear();
        // An error from a join or leave survives later reads; an error from a read disappears with
        // the next good snapshot.
        if (!state.errorSticky) view.error.clear();
    }
    if (!event.error.empty()) {
        view.error = MatchmakingErrorMessage(event.error);
        state.errorSticky = kind != kRead;
        // After a failed join or leave the old snapshot may no longer hold, so joining is barred
        // until a new one arrives.
        if (kind != kRead) view.snapshotReceived = false;
        state.failureStreak = std::min(state.failureStreak + 1, kMostFailures);
        const double base = event.error == "rate_limited" || event.error == "queue_full" ? 10.0 : 3.0;
        // Doubles with each failure in a row: 3, 6, 12, 24, 48 s, or 10, 20, 40, 60, 60 s for the
        // two load errors.
        state.nextDispatchAt = now + std::min(base * std::ldexp(1.0, state.failureStreak - 1), kLongestBackOff);
    }
    // Left out during a replay, so that the queue it selected stays selected.
    if (event.modes && view.snapshotReceived && !state.replay) ReconcileModeSelection(view, !wasLoaded);
    UpdateBusy(state);
}

void EndReplay(ClientMatchmakingState& state, const char* text) {
    state.replay.reset();
    state.view.requeueing = false;
    state.view.searching = false;
    state.view.error = i18n::Translate(text);
    state.errorSticky = true;
}

// Waits for the finished match's assignment to disappear, then joins the wanted queue. The same
// allocation still being there means waiting on, until the deadline.
void PollReplay(ClientMatchmakingState& state, MatchmakingPort& port, double now, bool inMatch) {
    if (now >= state.replay->deadline) {
        EndReplay(state, "Le serveur n’a pas confirmé la fin de la partie à temps. Réessaie depuis Jouer.");
        return;
    }
    const MatchmakingSnapshot& snapshot = state.view.snapshot;
    // Only a snapshot requested after arming counts; an older one may describe the account before
    // the match ended.
    if (inMatch || state.pendingRequestId != 0 || !state.view.snapshotReceived ||
        state.replay->requestIdAtArm >= state.lastSnapshotRequestId) {
        return;
    }
    if (snapshot.queue) {
        EndReplay(state, kElsewhere);
    } else if (!snapshot.assignment) {
        // The name is copied and the replay cleared first, because JoinMatchmakingFlow refuses
        // while a replay is set.
        const std::string queue = state.replay->queue;
        state.replay.reset();
        if (!JoinMatchmakingFlow(state, port, queue, "", now)) {
            EndReplay(state, "Impossible de relancer cette file. Vérifie sa disponibilité dans Jouer.");
        }
    } else if (snapshot.assignment->allocationId != state.replay->allocationId) {
        EndReplay(state, kElsewhere);
    }
}

// Takes a known prefix followed by lowercase letters, digits and single inner underscores:
// "casual_duel" passes, "casual_duel_" and "casual_a__b" do not. The minimum of 8 makes the
// character after the prefix exist.
bool ValidReplayQueue(const std::string& id) {
    if (id.size() < 8 || id.size() > 20) return false;
    if (!StartsWith(id, "casual_") && !StartsWith(id, "ranked_")) return false;
    for (std::size_t i = kPrefixBytes; i < id.size(); ++i) {
        const char c = id[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return id[kPrefixBytes] != '_' && id.back() != '_' && id.find("__") == std::string::npos;
}

}  // namespace

// Returns true once the join is sent or stored; the service's answer comes later through the poll.
bool JoinMatchmakingFlow(ClientMatchmakingState& state, MatchmakingPort& port, const std::string& queueId,
                         const std::string& joinKey, double now) {
    if (state.accountId.empty() || state.replay || state.pendingKind == kJoin || state.pendingKind == kLeave ||
        state.leaveWanted || !state.joinQueue.empty() || state.joinInFlight || state.leaveInFlight) {
        return false;
    }
    if (!CanJoinQueue(state.view, queueId)) return false;
    state.view.selectedQueue = queueId;
    state.joinQueue = queueId;
    state.joinKey = joinKey;
    state.view.error.clear();
    state.autoAdmit = true;
    state.errorSticky = false;
    UpdateBusy(state);
    // Only a read can be pending here; the stored join then goes out in the poll that consumes its
    // answer or times it out.
    if (state.pendingRequestId == 0) Dispatch(state, port, now);
    return true;
}

// Drops a join not yet sent. One already sent cannot be recalled, so the leave waits for its
// answer and follows it.
void LeaveMatchmakingFlow(ClientMatchmakingState& state, MatchmakingPort& port, double now) {
    if (state.accountId.empty()) return;
    state.autoAdmit = false;
    state.joinQueue.clear();
    state.joinKey.clear();
    state.errorSticky = false;
    state.view.error.clear();
    state.leaveWanted = true;
    UpdateBusy(state);
    if (state.pendingRequestId == 0) {
        SendLeave(state, port, now);
        UpdateBusy(state);
    }
}

void ResetMatchmakingFlow(ClientMatchmakingState& state) {
    // Request numbers go on across the reset, so a late answer to an earlier request cannot match
    // a new one.
    const uint64_t counter = state.lastRequestId + 1;
    state = ClientMatchmakingState{};
    state.lastRequestId = counter;
}

void PollMatchmakingFlow(ClientMatchmakingState& state, MatchmakingPort& port, const std::string& accountId,
                         double now, bool onPlayPage, bool inMatch) {
    if (accountId != state.accountId) {
        // The selected queue is the one choice that survives a change of account.
        const std::string selected = state.view.selectedQueue;
        ResetMatchmakingFlow(state);
        state.accountId = accountId;
        state.view.selectedQueue = selected;
    }
    MatchmakingView& view = state.view;
    view.polled = true;

    for (int taken = 0; taken < kMostAnswersPerFrame; ++taken) {
        std::optional<MatchmakingEvent> event = port.PollMatchmaking();
        if (!event) break;
        // Answers to other requests are taken from the port and dropped.
        if (state.pendingRequestId != 0 && event->requestId == state.pendingRequestId) Consume(state, *event, now);
    }

    if (state.pendingRequestId != 0 && now - state.requestSentAt > kRequestTimeout) {
        MatchmakingEvent late;
        late.requestId = state.pendingRequestId;
        late.error = "request_timeout";
        Consume(state, late, now);
        // A lost answer says nothing of the service's load: check again soon instead of backing off.
        state.nextDispatchAt = now + kReadAfterTimeout;
    }

    // Runs after the answers are consumed, so it judges the newest snapshot, and before sending,
    // so a read it still needs can go out in this poll.
    if (state.replay) PollReplay(state, port, now, inMatch);

    if (state.pendingRequestId == 0 && !state.accountId.empty()) {
        // A leave or join ignores nextDispatchAt and goes out even during a match; reads keep to
        // the schedule and need a reason, such as the play page or an open queue.
        if (state.leaveWanted || !state.joinQueue.empty()) {
            Dispatch(state, port, now);
        } else if (!inMatch && (onPlayPage || view.snapshot.queue || view.snapshot.assignment || state.replay ||
                                state.joinInFlight || state.leaveInFlight)) {
            if (now >= state.nextDispatchAt) Dispatch(state, port, now);
        }
    }

    // The flags below depend on busy, so it is brought up to date first.
    UpdateBusy(state);
    view.waitSeconds = view.snapshot.queue ? std::max(0.0, now - state.queueStartedAt) : 0.0;
    view.requeueing = state.replay.has_value();
    if (state.replay) {
        view.searching = true;
    } else if (view.snapshot.assignment) {
        view.searching = false;
    } else {
        view.searching = !state.leaveWanted && state.pendingKind != kLeave &&
                         (view.snapshot.queue.has_value() || state.joinInFlight);
    }
    view.canJoinAssignment = view.snapshot.assignment && IsJoinableState(view.snapshot.assignment->state) &&
                             !view.busy && !view.joining;
}

// Only clears local state. Once the replay has turned into a join it returns false, and leaving
// takes LeaveMatchmakingFlow.
bool CancelMatchmakingReplay(ClientMatchmakingState& state) {
    if (!state.replay) return false;
    state.replay.reset();
    state.view.searching = false;
    state.view.requeueing = false;
    return true;
}

void RequestMatchmakingReplay(ClientMatchmakingState& state, const std::string& queueId,
                              const std::string& allocationId, double now) {
    if (state.accountId.empty() || allocationId.empty() || !ValidReplayQueue(queueId)) return;
    if (state.pendingKind == kJoin || state.pendingKind == kLeave || state.leaveWanted || !state.joinQueue.empty() ||
        state.joinInFlight || state.leaveInFlight || state.replay) {
        return;
    }
    // Stores the last id used: armed at 12, a pending answer 12 is too old and 13 is the first
    // that counts.
    state.replay = MatchmakingReplay{queueId, allocationId, state.lastRequestId, now + kReplayWindow};
    state.view.selectedQueue = queueId;
    // Keeps the finished match's assignment from being entered again; the later join turns
    // automatic admission back on.
    state.autoAdmit = false;
    state.nextDispatchAt = 0.0;
    state.view.error.clear();
    state.errorSticky = false;
    state.view.searching = true;
    state.view.requeueing = true;
}

// Hands out an assignment to connect to, automatically once per allocation. With force, the
// autoAdmit and repeat checks are skipped, but the busy, state and address checks still apply.
std::optional<MatchmakingAssignment> TakeMatchmakingAdmission(ClientMatchmakingState& state, bool force) {
    const std::optional<MatchmakingAssignment>& assignment = state.view.snapshot.assignment;
    if (!assignment || state.view.busy || state.leaveWanted || state.view.joining) return std::nullopt;
    if (!force && (!state.autoAdmit || assignment->allocationId == state.admittedAllocation)) return std::nullopt;
    if (!IsJoinableState(assignment->state)) return std::nullopt;
    if (assignment->address.empty() || assignment->port < 1 || assignment->port > 65535 ||
        assignment->allocationId.empty()) {
        return std::nullopt;
    }
    // Recorded only after every check has passed, so an assignment without an address yet can
    // still be admitted later.
    state.admittedAllocation = assignment->allocationId;
    state.view.error.clear();
    state.errorSticky = false;
    return *assignment;
}

}  // namespace application::client::internal
