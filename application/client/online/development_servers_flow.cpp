// The administrators' development server page: the list asked of the account
// service, refreshed in the background, each server probed for a round trip,
// and a join of the chosen one.

#include <algorithm>

#include "application/client/online/online_steps.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/network_stats.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

constexpr double kAnswerTimeoutSeconds = 30.0;
constexpr double kRefreshAfterListSeconds = 30.0;
constexpr double kRefreshAfterFailureSeconds = 10.0;
constexpr double kProbeLimitSeconds = 10.0;
// Bounds the work of one frame; results beyond it wait for the next poll.
constexpr int kProbeResultsPerFrame = 64;
constexpr const char* kListTimedOut = "La liste met trop de temps à répondre. Tu peux réessayer.";

// The page's requests in MenuActions::developmentServerRequests.
constexpr size_t kOpenRequest = 0;
constexpr size_t kRefreshRequest = 1;
constexpr size_t kJoinRequest = 2;

// New entries are made as ServerAvailability{} and then tested against this value, so the default
// state has to equal it.
constexpr int kPending = 0;
constexpr int kReachable = 1;
constexpr int kUnreachable = 2;

// Replaces the list and starts a new probe round. The selection follows the server's id and not
// its row: if the chosen server moves from row 0 to row 2, selectedIndex becomes 2; if it is gone,
// row 0 is chosen.
void ShowList(ClientContext& ctx, std::vector<DevelopmentServer> servers, double now) {
    DevelopmentServerList& list = ctx.developmentServers;
    DevelopmentServersView& view = list.view;
    list.nextRefreshAt = now + kRefreshAfterListSeconds;
    view.state = false;
    view.message.clear();
    view.selectedIndex = -1;
    view.availability.clear();
    view.servers = std::move(servers);
    // With an empty list the remembered id is kept, so the choice returns if that server is listed
    // again. A probe round still open is ended by TakeProbeResults, which then finds no entry
    // waiting.
    if (view.servers.empty()) return;
    const auto kept = std::find_if(view.servers.begin(), view.servers.end(),
                                   [&](const DevelopmentServer& s) { return s.id == list.selectedServerId; });
    view.selectedIndex = kept == view.servers.end() ? 0 : static_cast<int>(kept - view.servers.begin());
    list.selectedServerId = view.servers[static_cast<size_t>(view.selectedIndex)].id;
    if (ctx.serverProbe == nullptr) return;
    // Each round gets its own number, so late results of an earlier list are told apart and
    // dropped.
    list.probeCounter += 1;
    list.pendingProbe = list.probeCounter;
    // One entry per server in the same order as the addresses handed to the probe; a result finds
    // its entry by that index.
    view.availability.assign(view.servers.size(), ServerAvailability{});
    list.probeStartedAt = now;
    std::vector<std::string> addresses;
    addresses.reserve(view.servers.size());
    for (const DevelopmentServer& server : view.servers) addresses.push_back(server.address);
    ctx.serverProbe->Begin(list.pendingProbe, addresses);
}

// Handles one outcome per call: a reply first, then a failure, then the timeout. Each of them
// clears the pending id, without which no further refresh would be sent.
void TakeAnswers(ClientContext& ctx, double now) {
    ClientAccountState& account = ctx.accountState;
    DevelopmentServerList& list = ctx.developmentServers;
    if (account.developmentReply) {
        // Moved out before the reset on the next line destroys the reply that holds it.
        std::vector<DevelopmentServer> servers = std::move(account.developmentReply->servers);
        account.developmentReply.reset();
        account.pendingDevelopmentRequest = 0;
        ShowList(ctx, std::move(servers), now);
    } else if (account.developmentFailure) {
        list.nextRefreshAt = now + kRefreshAfterFailureSeconds;
        list.view.state = false;
        list.view.message = account.developmentFailure->message;
        account.developmentFailure.reset();
        account.pendingDevelopmentRequest = 0;
    } else if (account.pendingDevelopmentRequest != 0 && now - list.requestedAt > kAnswerTimeoutSeconds) {
        // The servers already listed stay on the page; only the message and the time of the next
        // attempt change.
        list.view.message = i18n::Translate(kListTimedOut);
        list.nextRefreshAt = now + kRefreshAfterFailureSeconds;
        list.view.state = false;
        account.pendingDevelopmentRequest = 0;
    }
}

void TakeProbeResults(ClientContext& ctx, double now) {
    DevelopmentServerList& list = ctx.developmentServers;
    if (list.pendingProbe == 0 || ctx.serverProbe == nullptr) return;
    std::vector<ServerAvailability>& availability = list.view.availability;
    for (int i = 0; i < kProbeResultsPerFrame; ++i) {
        const std::optional<ServerProbeResult> result = ctx.serverProbe->Poll();
        if (!result) break;
        // Skips the result but goes on reading, so leftovers of an old round do not hold up the
        // current ones.
        if (result->requestId != list.pendingProbe || result->index >= availability.size()) continue;
        ServerAvailability& entry = availability[result->index];
        // The first result for a server stands; a duplicate or later one cannot change it.
        if (entry.state != kPending) continue;
        entry.state = result->reachable ? kReachable : kUnreachable;
        entry.roundTripMs = result->reachable ? result->roundTripMs : std::nullopt;
    }
    const bool waiting = std::any_of(availability.begin(), availability.end(),
                                     [](const ServerAvailability& a) { return a.state == kPending; });
    if (!waiting) {
        // Zero marks that no round is running and makes the function return early until the next
        // list.
        list.pendingProbe = 0;
    } else if (now - list.probeStartedAt > kProbeLimitSeconds) {
        // Servers still silent past the limit are shown as unreachable, and the probe is cancelled
        // since nothing waits for it any more.
        for (ServerAvailability& entry : availability) {
            if (entry.state == kPending) entry.state = kUnreachable;
        }
        list.pendingProbe = 0;
        ctx.serverProbe->Cancel();
    }
}

void Open(ClientContext& ctx) {
    DevelopmentServerList& list = ctx.developmentServers;
    list.open = true;
    // Remembered so that the poll notices when another account takes over while the page stays
    // open.
    list.openedFor = ctx.accountState.profile ? ctx.accountState.profile->id : std::string();
    Request(ctx, false);
}

}  // namespace

// Keeps the page in step with the account and the screen before it touches the list: it closes
// when the page is left, and an account without administrator rights is sent back to the play hub.
void PollClientDevelopmentServers(ClientContext& ctx) {
    if (ctx.account == nullptr || ctx.clock == nullptr) return;
    DevelopmentServerList& list = ctx.developmentServers;
    const bool onPage = ctx.menu.currentPage == kDevelopmentServersPage;
    const bool administrator = IsAdministrator(ctx.accountState);
    if (!onPage || !administrator || ctx.screen != 0) {
        if (onPage && !administrator) ctx.menu.currentPage = kPlayHubPage;
        if (list.open) Close(ctx);
        return;
    }
    // Relies on IsAdministrator being true only when a profile is present.
    const std::string& accountId = ctx.accountState.profile->id;
    if (!list.open) {
        Open(ctx);
    } else if (list.openedFor != accountId) {
        // Closed and opened again, so that the list is requested for the new account.
        Close(ctx);
        Open(ctx);
    }
    const double now = ClockNow(ctx);
    // Answers come before probe results, so a new list and its probe round are in place when
    // results are matched. They also come before the refresh test, which needs the pending id
    // cleared.
    TakeAnswers(ctx, now);
    TakeProbeResults(ctx, now);
    // Only this timed refresh passes true; opening the page and the player's own refresh pass
    // false.
    if (ctx.accountState.pendingDevelopmentRequest == 0 && now >= list.nextRefreshAt) Request(ctx, true);
}

void HandleDevelopmentServerActions(ClientContext& ctx, const MenuActions& actions) {
    if (actions.developmentServerRequests[kOpenRequest] && ctx.menu.currentPage == kPlayHubPage &&
        IsAdministrator(ctx.accountState)) {
        // Opened past the menu's page change, so its clearing of the notice is done here.
        ctx.menu.currentPage = kDevelopmentServersPage;
        ctx.statusMessage.clear();
    }
    DevelopmentServerList& list = ctx.developmentServers;
    // After an open request the page has changed but the list may not be open yet; the poll does
    // that, and other requests are ignored until then.
    if (ctx.menu.currentPage != kDevelopmentServersPage || !list.open) return;
    if (actions.developmentServerRequests[kRefreshRequest] && ctx.accountState.pendingDevelopmentRequest == 0) {
        Request(ctx, false);
    }
    const int chosen = actions.developmentServerIndex;
    // The index comes from the menu and may refer to a longer, earlier list, so it is checked
    // against the current one.
    if (chosen >= 0 && static_cast<size_t>(chosen) < list.view.servers.size()) {
        list.view.selectedIndex = chosen;
        list.selectedServerId = list.view.servers[static_cast<size_t>(chosen)].id;
    }
    // Read after the choice above, so choosing and joining in the same frame joins the newly
    // chosen server.
    const int selected = list.view.selectedIndex;
    if (actions.developmentServerRequests[kJoinRequest] && selected >= 0 &&
        static_cast<size_t>(selected) < list.view.servers.size()) {
        // The join reads the address field; the player's own address is put back after it.
        const std::string typed = ctx.menu.serverAddress;
        ctx.menu.serverAddress = list.view.servers[static_cast<size_t>(selected)].address;
        JoinRemoteSession(ctx);
        ctx.menu.serverAddress = typed;
    }
}

void CloseClientDevelopmentServers(ClientContext& ctx) {
    if (ctx.developmentServers.open) Close(ctx);
}

}  // namespace application::client::internal
