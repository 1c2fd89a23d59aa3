/*
 * Turns refresh requests and due times into reads on the port, and merges the answers back into
 * the same ClientPlayerProfileState. SendRead opens a read under a new id and Consume closes it,
 * so at most one is pending, with id 0 for none. A refresh that cannot start yet waits in
 * refreshAt, negative when nothing is scheduled, or in refreshQueued. The requestCursor of the
 * open read decides how its history is merged, so it must stay unchanged until the answer.
 */
#include "application/client/online/profile_flow.h"

#include <algorithm>

#include "application/client/session/client_flows.h"
#include "application/clock_port.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

constexpr size_t kMaxLoadedMatches = 200;
constexpr int kMaxEventsPerPoll = 64;
constexpr double kRetryAfterFailure = 15.0;
constexpr double kRetryAfterAnswer = 60.0;
constexpr double kReadTimeout = 30.0;
constexpr double kDeferredRefreshDelay = 2.0;
// The menu's profile intents.
constexpr size_t kRefreshProfileRequest = 0;
constexpr size_t kNextHistoryPageRequest = 1;

bool ProfileVisible(const ClientContext& ctx) {
    if (ctx.screen != kMenuScreen) return false;
    // The account and profile pages, the equipment, the match result and the shop.
    switch (ctx.menu.currentPage) {
        case 6:
        case 8:
        case 10:
        case 11:
        case 13:
        case 15:
            return true;
        default:
            return false;
    }
}

// The request counter survives and moves on, so an answer still under way for the previous account
// cannot match a later read. With lastRequestId 7, this leaves 8 and the next read goes out as 9.
void Reset(ClientPlayerProfileState& state, const std::string& accountId) {
    const uint64_t next = state.lastRequestId + 1;
    state = ClientPlayerProfileState{};
    state.lastRequestId = next;
    state.accountId = accountId;
}

void SendRead(ClientPlayerProfileState& state, PlayerProfilePort& port, const std::string& cursor, double now) {
    state.lastRequestId += 1;
    state.pendingRequestId = state.lastRequestId;
    state.requestStartedAt = now;
    state.requestCursor = cursor;
    state.loading = true;
    state.refreshQueued = false;
    state.error.clear();
    port.ReadPlayerProfile(state.pendingRequestId, state.accountId, cursor);
}

// The queued flag is dropped even without an account, so a refresh that cannot be sent does not
// keep `loading` set.
void SendFullRead(ClientPlayerProfileState& state, PlayerProfilePort& port, double now) {
    state.refreshQueued = false;
    if (state.accountId.empty()) return;
    SendRead(state, port, "", now);
}

bool Holds(const std::vector<PlayerHistoryMatch>& matches, const std::string& id) {
    return std::any_of(matches.begin(), matches.end(), [&](const PlayerHistoryMatch& m) { return m.id == id; });
}

// Pages overlap when new matches push older ones down: a match already held
// is not added twice.
void Append(std::vector<PlayerHistoryMatch>& matches, const std::vector<PlayerHistoryMatch>& items) {
    for (const PlayerHistoryMatch& item : items) {
        if (matches.size() >= kMaxLoadedMatches) return;
        if (!Holds(matches, item.id)) matches.push_back(item);
    }
}

void UpdateCursor(ClientPlayerProfileState& state, const PlayerHistoryPage& page) {
    // A service that hands back the cursor it was given would loop forever.
    state.nextCursor = page.nextCursor == state.requestCursor ? std::string() : page.nextCursor;
}

// A clean answer replaces the old summary whole. Ratings go by ratingsLoaded rather than by an
// empty list, since an empty list can be a real answer.
void MergeSummary(ClientPlayerProfileState& state, const PlayerProfileEvent& event) {
    if (!event.summary || event.summary->id != state.accountId) return;
    PlayerProfileSummary merged = *event.summary;
    if (!event.error.empty() && state.summary) {
        // A failed part never erases what an earlier read brought.
        if (!merged.statistics) merged.statistics = state.summary->statistics;
        if (!merged.ratingsLoaded && state.summary->ratingsLoaded) {
            merged.ratings = state.summary->ratings;
            merged.ratingsLoaded = true;
        }
    }
    state.summary = std::move(merged);
}

void MergeHistory(ClientPlayerProfileState& state, const PlayerHistoryPage& page) {
    if (!state.requestCursor.empty()) {
        state.historyExtended = true;
        Append(state.matches, page.items);
        UpdateCursor(state, page);
        state.historyLoaded = true;
        return;
    }
    // A refreshed first page is spliced onto the later pages already loaded
    // when its last match is among them, so the player keeps their place.
    std::optional<std::vector<PlayerHistoryMatch>> tail;
    // Held A B C D E and a fresh first page N A B give the tail C D E, so the list becomes N A B C
    // D E. If the page's last match is not held, there may be a gap, and the later pages are
    // dropped. A page without a next cursor ends the history and needs no tail.
    if (state.historyExtended && !page.items.empty() && !page.nextCursor.empty()) {
        const std::string& last = page.items.back().id;
        const auto found = std::find_if(state.matches.begin(), state.matches.end(),
                                        [&](const PlayerHistoryMatch& m) { return m.id == last; });
        if (found != state.matches.end()) tail.emplace(found + 1, state.matches.end());
    }
    if (!tail) state.historyExtended = false;
    state.matches.clear();
    Append(state.matches, page.items);
    // With a tail the old nextCursor stays, as it continues after the later pages; the fresh
    // page's cursor would load the middle again.
    if (tail) {
        Append(state.matches, *tail);
    } else {
        UpdateCursor(state, page);
    }
    state.historyLoaded = true;
}

const char* ErrorText(const std::string& code) {
    if (code == "native_authentication_required" || code == "account_banned" || code == "recovery_required") {
        return "Reconnecte ton compte pour actualiser le profil.";
    }
    if (code == "invalid_response") return "Le profil reçu est incomplet. Réessaie dans un instant.";
    if (code == "rate_limited") return "Trop de demandes. Réessaie dans quelques secondes.";
    return "Certaines données sont indisponibles. Les informations déjà chargées sont conservées.";
}

// Closes the pending read; an answer arriving after the time-out or an account change no longer
// matches and is dropped. An answer may carry both data and an error, so both are applied. Later
// history pages move retryAt too, which puts off the automatic refresh.
void Consume(ClientPlayerProfileState& state, const PlayerProfileEvent& event, double now) {
    if (state.pendingRequestId == 0 || event.requestId != state.pendingRequestId ||
        event.playerId != state.accountId) {
        return;
    }
    state.loading = false;
    state.pendingRequestId = 0;
    state.retryAt = now + (event.error.empty() ? kRetryAfterAnswer : kRetryAfterFailure);
    MergeSummary(state, event);
    if (event.history) MergeHistory(state, *event.history);
    if (!event.error.empty()) state.error = i18n::Translate(ErrorText(event.error));
}

bool Usable(const ClientContext& ctx) {
    return ctx.playerProfile != nullptr && ctx.clock != nullptr && CanPlayPublic(ctx.accountState);
}

}  // namespace

void PollProfileFlow(ClientPlayerProfileState& state, PlayerProfilePort& port, const std::string& accountId,
                     double now, bool visible) {
    if (accountId != state.accountId) Reset(state, accountId);
    state.started = true;
    // Answers are taken before the time-out check, so one already waiting still counts when its
    // read is older than 30 s.
    for (int i = 0; i < kMaxEventsPerPoll; ++i) {
        std::optional<PlayerProfileEvent> event = port.PollPlayerProfile();
        if (!event) break;
        Consume(state, *event, now);
    }
    // The port is not told that the read was abandoned; with the pending id at 0, Consume drops a
    // late answer.
    if (state.pendingRequestId != 0 && now - state.requestStartedAt > kReadTimeout) {
        state.loading = false;
        state.pendingRequestId = 0;
        state.retryAt = now + kRetryAfterFailure;
        state.error = i18n::Translate("Le profil met trop de temps à répondre. Tu peux réessayer.");
    }
    // Checked ahead of `visible`, so a due refresh runs with the profile closed too. While a read
    // is in flight it turns into a queued one, sent by a later step.
    if (state.refreshAt >= 0.0 && now >= state.refreshAt) {
        state.refreshQueued = true;
        state.refreshAt = -1.0;
        if (state.pendingRequestId != 0) {
            state.loading = true;
            return;
        }
        SendFullRead(state, port, now);
    } else if (visible && !state.accountId.empty()) {
        if (state.pendingRequestId != 0) {
            state.loading = true;
            return;
        }
        // A queued refresh ignores retryAt. The automatic one waits for it and also holds back
        // while a refresh is scheduled, which would otherwise read the same data again shortly
        // after.
        if (state.refreshQueued || (state.refreshAt < 0.0 && now >= state.retryAt)) SendFullRead(state, port, now);
    } else if (state.refreshQueued && state.pendingRequestId == 0) {
        SendFullRead(state, port, now);
    }
    state.loading = state.pendingRequestId != 0 || state.refreshAt >= 0.0 || state.refreshQueued;
}

// Replaces a scheduled refresh and ignores retryAt. A read in flight does not satisfy it, since
// that read may be for a later history page.
void RefreshProfileFlow(ClientPlayerProfileState& state, PlayerProfilePort& port, double now) {
    state.refreshAt = -1.0;
    if (state.pendingRequestId != 0) {
        state.refreshQueued = true;
        return;
    }
    if (!state.accountId.empty()) SendRead(state, port, "", now);
}

void InvalidateProfileFlow(ClientPlayerProfileState& state, double now) {
    state.loading = true;
    const double due = now + kDeferredRefreshDelay;
    // Called at 10 s this schedules 12 s; called again at 11 s it keeps 12 s, so repeated calls
    // cannot push the refresh away.
    if (state.refreshAt < 0.0 || state.refreshAt > due) state.refreshAt = due;
}

void NextProfilePage(ClientPlayerProfileState& state, PlayerProfilePort& port, double now) {
    if (state.refreshAt >= 0.0 || state.nextCursor.empty() || state.matches.size() >= kMaxLoadedMatches ||
        state.accountId.empty() || state.pendingRequestId != 0) {
        return;
    }
    // nextCursor itself stays until history arrives, so a page that failed can be asked for again.
    const std::string cursor = state.nextCursor;
    SendRead(state, port, cursor, now);
}

PlayerProfileView BuildPlayerProfileView(const ClientPlayerProfileState& state) {
    PlayerProfileView view;
    view.started = state.started;
    view.loading = state.loading;
    view.answered = state.historyLoaded;
    view.profileMessage = state.error;
    view.historyCursor = state.nextCursor;
    view.summary = state.summary;
    view.history = state.matches;
    return view;
}

void PollClientProfile(ClientContext& ctx) {
    if (ctx.playerProfile == nullptr || ctx.clock == nullptr) return;
    const ClientAccountState& account = ctx.accountState;
    // Losing public play gives an empty id, which makes PollProfileFlow reset the state. The
    // profile is dereferenced only after CanPlayPublic has passed.
    const std::string accountId = CanPlayPublic(account) ? account.profile->id : std::string();
    PollProfileFlow(ctx.profileState, *ctx.playerProfile, accountId, ctx.clock->NowSeconds(), ProfileVisible(ctx));
}

void HandleProfileActions(ClientContext& ctx, const MenuActions& actions) {
    if (!Usable(ctx)) return;
    const double now = ctx.clock->NowSeconds();
    // Refresh goes first: when both requests come together, the read it sends or finds in flight
    // keeps NextProfilePage from sending another.
    if (actions.profileRequests[kRefreshProfileRequest]) RefreshProfileFlow(ctx.profileState, *ctx.playerProfile, now);
    if (actions.profileRequests[kNextHistoryPageRequest]) NextProfilePage(ctx.profileState, *ctx.playerProfile, now);
}

void RefreshClientProfile(ClientContext& ctx) {
    if (!Usable(ctx)) return;
    InvalidateProfileFlow(ctx.profileState, ctx.clock->NowSeconds());
}

}  // namespace application::client::internal
