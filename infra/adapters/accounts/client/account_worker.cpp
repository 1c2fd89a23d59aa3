/*
 * Runs account commands one at a time on a background thread. Queue appends them under the mutex;
 * Run takes each one out, and Process hands it to its handler outside the lock, so network calls
 * hold up neither queueing nor polling. Handlers answer through Status and the Emit methods, which
 * fill bounded event queues that the Poll methods empty. The mutex guards the commands and the
 * event queues, while the handlers use the phase, device code and pending ticket on the worker
 * thread without it.
 */
#include "infra/adapters/accounts/client/account_worker.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "application/i18n.h"
#include "infra/adapters/accounts/client/development_servers.h"
#include "infra/adapters/accounts/client/matchmaking_failure.h"

namespace infra::adapters {

using application::client::AccountEvent;
using application::client::AccountPhase;
using accounts::Command;

namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(100);
// Counted from the latest Offline report: an outage at 10 s sets the retry for 40 s, and another
// at 25 s moves it to 55 s.
constexpr auto kOfflineRetry = std::chrono::seconds(30);

const char* WorkerTranslated(const char* text) { return application::client::i18n::Translate(text); }

bool EndsSession(std::uint32_t kind) { return kind == accounts::kSignOut || kind == accounts::kClosePlaySession; }

// Call with the mutex held and a bound of at least 1, since a bound of 0 would pop from an empty
// queue. With a bound of 3, adding d to a, b, c leaves b, c, d.
template <typename Event>
void PushDroppingOldest(std::deque<Event>& queue, std::size_t bound, Event event) {
  if (queue.size() >= bound) queue.pop_front();
  queue.push_back(std::move(event));
}

template <typename Event>
std::optional<Event> TakeOldest(std::mutex& mutex, std::deque<Event>& queue) {
  std::lock_guard<std::mutex> lock(mutex);
  if (queue.empty()) return std::nullopt;
  std::optional<Event> event(std::move(queue.front()));
  queue.pop_front();
  return event;
}

}  // namespace

// The thread starts last: a rejected option throws while there is no thread to join, and Run finds
// the options already set.
AccountAdapter::Impl::Impl(AccountAdapterOptions moved, accounts::WorkerHooks hooks)
    : options(std::move(moved)), hooks_(std::move(hooks)) {
  httpOptions.origin = options.accountOrigin;
  httpOptions.allowDevelopmentOrigin = false;
  httpOptions.allowLoopbackOrigin = options.allowLoopback;
  httpOptions.certificateAuthorities = options.certificateAuthorities;
  vault.directory = options.vaultDirectory;
  if (!accounts::ValidOrigin(httpOptions) || options.clientVersion.empty() || options.vaultDirectory.empty()) {
    throw std::runtime_error("Invalid account configuration");
  }
  // Holds both sites to the same rule as the service by putting their origin into a copy of its
  // HTTP options.
  const auto validSite = [&](const std::string& origin) {
    accounts::HttpOptions site = httpOptions;
    site.origin = origin;
    return accounts::ValidOrigin(site);
  };
  if (!validSite(options.websiteOrigin) ||
      (!options.playerWebsiteOrigin.empty() && !validSite(options.playerWebsiteOrigin))) {
    throw std::runtime_error("Invalid account site");
  }
  worker = std::thread([this] { Run(); });
}

AccountAdapter::Impl::~Impl() {
  {
    // Setting the flag under the mutex means Queue adds nothing after the cut below, and a worker
    // about to wait cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(mutex);
    stopping.store(true);
    // Only what must reach the service before the program ends: leaving the
    // matchmaking queue, and ending the session or the sign-in.
    std::optional<Command> leave;
    std::optional<Command> end;
    for (Command& command : commands) {
      if (command.kind == accounts::kLeaveMatchmaking) leave = std::move(command);
      if (EndsSession(command.kind)) end = std::move(command);
    }
    commands.clear();
    // The leave goes first: heartbeat, leave, sign-out becomes leave, sign-out. Run returns only
    // on an empty queue, so the join below waits until both have been processed.
    if (leave) commands.push_back(std::move(*leave));
    if (end) commands.push_back(std::move(*end));
    wake.notify_all();
  }
  if (worker.joinable()) worker.join();
}

accounts::SteadyTime AccountAdapter::Impl::Now() const {
  return hooks_.now ? hooks_.now() : std::chrono::steady_clock::now();
}

void AccountAdapter::Impl::Log(const std::string& line) const {
  if (hooks_.log) {
    hooks_.log(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

void AccountAdapter::Impl::Queue(Command command) {
  std::lock_guard<std::mutex> lock(mutex);
  if (stopping.load()) return;
  if (commands.size() < accounts::kMaxQueuedCommands) {
    commands.push_back(std::move(command));
    wake.notify_all();
    return;
  }
  // A refused sign-out or session close would leave the player signed in,
  // and a refused proof or cancel would leave a join ticket behind: places
  // beyond the bound are kept for them, the last one for the session ends.
  if (EndsSession(command.kind)) {
    // Were the bound 8 with 2 reserved places, a proof would fit at a length of 8 but not 9, and a
    // sign-out at both.
    if (commands.size() < accounts::kMaxQueuedCommands + accounts::kReservedCommands) {
      commands.push_back(std::move(command));
      wake.notify_all();
      return;
    }
    // Only a session end can take the last reserved place, so the newest command in a full queue
    // is one. Overwriting it needs no wake-up, as the queue is not empty.
    for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
      if (!EndsSession(it->kind)) continue;
      // A queued sign-out is never given up for a mere close.
      if (command.kind == accounts::kSignOut || it->kind != accounts::kSignOut) *it = std::move(command);
      break;
    }
    return;
  }
  if (command.kind == accounts::kProveJoin || command.kind == accounts::kCancelJoin) {
    if (commands.size() < accounts::kMaxQueuedCommands + accounts::kReservedCommands - 1) {
      commands.push_back(std::move(command));
      wake.notify_all();
    } else if (accountEvents.size() < accounts::kMaxAccountEvents) {
      // Pushed directly, because Emit would lock the mutex this method already holds.
      accountEvents.push_back(
          application::client::JoinFailed{command.requestId, WorkerTranslated("Could not prepare the server connection.")});
    }
    return;
  }
  // A refused command never reaches the worker, so its answer is queued here. Account events are
  // added only while there is room; the other queues drop their oldest.
  switch (command.kind) {
    case accounts::kReadMatchmaking:
    case accounts::kJoinMatchmaking:
    case accounts::kLeaveMatchmaking:
      PushDroppingOldest(matchmakingEvents, accounts::kMaxMatchmakingEvents,
                         accounts::MatchmakingFailure(command.requestId, {429, R"({"code":"rate_limited"})"}));
      break;
    case accounts::kReadPlayerProfile: {
      application::client::PlayerProfileEvent event;
      event.requestId = command.requestId;
      event.playerId = command.target;
      event.error = "rate_limited";
      PushDroppingOldest(profileEvents, accounts::kMaxProfileEvents, std::move(event));
      break;
    }
    case accounts::kReadAccountPreferences:
    case accounts::kWriteAccountPreferences: {
      application::client::AccountPreferencesEvent event;
      event.requestId = command.requestId;
      event.account = command.target;
      PushDroppingOldest(preferencesEvents, accounts::kMaxPreferencesEvents, std::move(event));
      break;
    }
    case accounts::kReadDevelopmentServers:
      if (accountEvents.size() < accounts::kMaxAccountEvents) {
        accountEvents.push_back(
            application::client::DevelopmentServersFailed{command.requestId, accounts::DevelopmentServersUnavailable()});
      }
      break;
    case accounts::kReadShop:
    case accounts::kPurchaseShopOffer: {
      application::client::ShopEvent event;
      event.requestId = command.requestId;
      event.playerId = command.target;
      event.error = "rate_limited";
      PushDroppingOldest(shopEvents, accounts::kMaxShopEvents, std::move(event));
      break;
    }
    case accounts::kPrepareJoin:
      // The join fails now instead of waiting out its deadline and taking
      // the play session with it.
      if (accountEvents.size() < accounts::kMaxAccountEvents) {
        accountEvents.push_back(
            application::client::JoinFailed{command.requestId, WorkerTranslated("Could not prepare the server connection.")});
      }
      break;
    default:
      if (accountEvents.size() < accounts::kMaxAccountEvents) accountEvents.push_back(application::client::PlaySessionExpired{});
      break;
  }
}

void AccountAdapter::Impl::Run() {
  for (;;) {
    std::optional<Command> command;
    {
      std::unique_lock<std::mutex> lock(mutex);
      const auto deadline = std::chrono::steady_clock::now() + kIdleWait;
      wake.wait_until(lock, deadline, [this] { return stopping.load() || !commands.empty(); });
      // Stopping alone does not end the loop: the commands kept by the destructor run first.
      if (commands.empty() && stopping.load()) return;
      if (!commands.empty()) {
        // Moved out so that the lock ends before the handler runs; Status and Emit take the same
        // mutex and would deadlock otherwise.
        command.emplace(std::move(commands.front()));
        commands.pop_front();
      }
    }
    try {
      if (command) Process(*command);
      if (!stopping.load()) {
        const accounts::SteadyTime now = Now();
        if (!deviceCode.empty() && nextDevicePoll <= now) PollDevice();
        if (retryInitializeAt != accounts::SteadyTime{} && now >= retryInitializeAt) {
          // Cleared before the call, because Initialize may report Offline again and arm the next
          // retry, which clearing afterwards would erase.
          retryInitializeAt = {};
          Initialize();
        }
        // The counterpart of Proof's check: from the exact moment of expiry the ticket is refused
        // there and dropped here.
        if (pendingTicket && pendingTicket->expiry <= now) pendingTicket.reset();
      }
    } catch (const accounts::UnreadableVault&) {
      // A damaged stored sign-in is named as such, so the player knows why they are signed out.
      deviceCode.clear();
      pendingTicket.reset();
      // An outage or ban already has its own message, for example from Refresh just before it
      // throws, and a signed-out report must not replace it.
      if (phase != AccountPhase::Offline && phase != AccountPhase::Blocked) {
        Status(AccountPhase::SignedOut, WorkerTranslated("The stored sign-in could not be read. Sign in again."), true);
      }
    } catch (...) {
      // Nothing may escape the thread function, since an uncaught exception there ends the
      // program. The worker drops any unfinished sign-in and ticket and goes on with the next
      // command.
      deviceCode.clear();
      pendingTicket.reset();
      if (phase != AccountPhase::Offline && phase != AccountPhase::Blocked) {
        Status(AccountPhase::SignedOut, WorkerTranslated("Link Zelmoran to your account again."));
      }
    }
  }
}

// The command is passed by mutable reference so that PasswordLogin can wipe the password inside
// it.
void AccountAdapter::Impl::Process(Command& command) {
  if (hooks_.process) hooks_.process(command);
  switch (command.kind) {
    case accounts::kInitialize: Initialize(); break;
    case accounts::kDeviceLogin: Login(); break;
    case accounts::kSignOut: Logout(); break;
    case accounts::kOpenPlaySession: Session(); break;
    case accounts::kHeartbeat: Heartbeat(command.number, false); break;
    case accounts::kClosePlaySession: Heartbeat(command.number, true); break;
    case accounts::kPrepareJoin: Join(command.target, command.requestId); break;
    case accounts::kProveJoin: Proof(command); break;
    case accounts::kCancelJoin:
      // A late cancel for an earlier join leaves the ticket of a newer one alone.
      if (pendingTicket && pendingTicket->requestId == command.requestId) pendingTicket.reset();
      break;
    case accounts::kReadMatchmaking:
    case accounts::kJoinMatchmaking:
    case accounts::kLeaveMatchmaking: Matchmaking(command); break;
    case accounts::kReadPlayerProfile: PlayerProfile(command); break;
    case accounts::kPasswordLogin: PasswordLogin(command); break;
    case accounts::kReadAccountPreferences:
    case accounts::kWriteAccountPreferences: Preferences(command); break;
    case accounts::kReadDevelopmentServers: DevelopmentServers(command.requestId); break;
    case accounts::kReadShop:
    case accounts::kPurchaseShopOffer: Shop(command); break;
    default: break;
  }
}

// Call without holding the mutex, which is taken here. The profile is copied from credentials, so
// callers update or reset those first.
void AccountAdapter::Impl::Status(AccountPhase reported, const std::string& message, bool storedSignInLost) {
  phase = reported;
  application::client::AccountStatus status;
  status.phase = reported;
  if (credentials) status.profile = credentials->player;
  status.message = message;
  status.storedSignInLost = storedSignInLost;
  // Armed before the status is seen, so the retry is due 30 s after the
  // outage whenever the game reads it.
  if (reported == AccountPhase::Offline) retryInitializeAt = Now() + kOfflineRetry;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (accountEvents.size() < accounts::kMaxAccountEvents) accountEvents.push_back(std::move(status));
  }
  // Any phase but SignedIn, SigningIn included, ends the session and the ticket. Authorized can
  // therefore clear both in the middle of a handler.
  if (reported != AccountPhase::SignedIn) {
    playSessionId.clear();
    pendingTicket.reset();
  }
}

// When the queue is full the new event is dropped and the earlier ones keep their order, unlike in
// the other Emit methods.
void AccountAdapter::Impl::Emit(AccountEvent event) {
  std::lock_guard<std::mutex> lock(mutex);
  if (accountEvents.size() < accounts::kMaxAccountEvents) accountEvents.push_back(std::move(event));
}

void AccountAdapter::Impl::EmitMatchmaking(application::client::MatchmakingEvent event) {
  std::lock_guard<std::mutex> lock(mutex);
  PushDroppingOldest(matchmakingEvents, accounts::kMaxMatchmakingEvents, std::move(event));
}

void AccountAdapter::Impl::EmitProfile(application::client::PlayerProfileEvent event) {
  std::lock_guard<std::mutex> lock(mutex);
  PushDroppingOldest(profileEvents, accounts::kMaxProfileEvents, std::move(event));
}

void AccountAdapter::Impl::EmitShop(application::client::ShopEvent event) {
  std::lock_guard<std::mutex> lock(mutex);
  PushDroppingOldest(shopEvents, accounts::kMaxShopEvents, std::move(event));
}

void AccountAdapter::Impl::EmitPreferences(application::client::AccountPreferencesEvent event) {
  std::lock_guard<std::mutex> lock(mutex);
  PushDroppingOldest(preferencesEvents, accounts::kMaxPreferencesEvents, std::move(event));
}

// Returns at once, with nullopt when nothing waits, as do the other Poll methods.
std::optional<AccountEvent> AccountAdapter::Impl::PollAccount() { return TakeOldest(mutex, accountEvents); }

std::optional<application::client::MatchmakingEvent> AccountAdapter::Impl::PollMatchmaking() {
  return TakeOldest(mutex, matchmakingEvents);
}

std::optional<application::client::PlayerProfileEvent> AccountAdapter::Impl::PollProfile() {
  return TakeOldest(mutex, profileEvents);
}

std::optional<application::client::ShopEvent> AccountAdapter::Impl::PollShop() { return TakeOldest(mutex, shopEvents); }

std::optional<application::client::AccountPreferencesEvent> AccountAdapter::Impl::PollPreferences() {
  return TakeOldest(mutex, preferencesEvents);
}

}  // namespace infra::adapters
