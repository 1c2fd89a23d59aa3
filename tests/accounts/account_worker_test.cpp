/*
 * Tests the account worker's queues, join tickets, shutdown and sign-out by driving
 * AccountAdapter::Impl through the hooks of a HeldWorker. Commands go in through Queue(), the hook
 * records the ones the worker takes, and the answers come back through the Poll methods.
 * FullWorker keeps the worker stuck in one command, so that refusals and overflow can be seen
 * without a race. TicketWorker lets it run and uses the hook to plant a ticket or throw on the
 * worker's own thread. A held worker must be released before its Impl can finish being destroyed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>

#include "application/i18n.h"
#include "infra/adapters/accounts/join_proof.h"
#include "tests/accounts/account_worker_support.h"
#include "tests/server/temp_dir.h"

namespace {

using namespace zm_account_test;
using application::client::AccountEvent;
using application::client::AccountPhase;
using infra::adapters::AccountAdapter;

// HoldTicket() puts these ids in the ticket and the expected proof is computed from them again, so
// both sides must use the same pair.
constexpr char kWorkerServerId[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";
constexpr char kWorkerTicketId[] = "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9";

accounts::Command Kind(std::uint32_t kind, std::uint64_t requestId = 0) {
  accounts::Command command;
  command.kind = kind;
  command.requestId = requestId;
  return command;
}

// A worker held in a first command, with 32 commands queued behind it.
struct FullWorker {
  // Declared before impl so that it is destroyed after it: the worker's hooks point into this
  // object.
  HeldWorker held;
  std::unique_ptr<AccountAdapter::Impl> impl;

  FullWorker() {
    impl = std::make_unique<AccountAdapter::Impl>(WorkerOptions(), held.Hooks());
    // This command must be inside the hook before the others are queued. Still in the queue, it
    // would take one of the 32 places and the last of them would find no room. Its id, 1000,
    // stands apart from theirs, 0 to 31.
    impl->Queue(Kind(accounts::kCancelJoin, 1000));
    EXPECT_TRUE(held.WaitHeld());
    for (std::uint64_t i = 0; i < accounts::kMaxQueuedCommands; ++i) impl->Queue(Kind(accounts::kCancelJoin, i));
  }
  // Released first, because the hook waits without a time limit and destroying impl waits for the
  // worker to leave it.
  ~FullWorker() {
    held.Release();
    impl.reset();
  }
};

std::string AccountEventName(const AccountEvent& event) {
  // Indexed by the position of the alternative in the AccountEvent variant, so the names must stay
  // in the order of its types.
  static const char* const kNames[] = {"status", "ready", "expired", "ticket", "proof", "join failed",
                                       "observed", "servers", "servers failed"};
  return kNames[event.index()];
}

TEST(AccountWorker, ConstructionChecksTheOriginsVersionAndVault) {
  using Options = infra::adapters::AccountAdapterOptions;
  // Changes one thing in options that are otherwise accepted, so a refusal can come only from that
  // change.
  const auto with = [](const std::function<void(Options&)>& change) {
    Options options = WorkerOptions();
    change(options);
    return options;
  };
  const struct {
    const char* name;
    Options options;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {"as configured", WorkerOptions(), ""},
      {"empty player site", with([](Options& o) { o.playerWebsiteOrigin = ""; }), ""},
      {"player site", with([](Options& o) { o.playerWebsiteOrigin = "https://players.example.com"; }), ""},
      {"player site with a path",
       with([](Options& o) { o.playerWebsiteOrigin = "https://players.example.com/me"; }), "Invalid account site"},
      {"website with a trailing slash", with([](Options& o) { o.websiteOrigin = "https://www.example.com/"; }),
       "Invalid account site"},
      {"empty website", with([](Options& o) { o.websiteOrigin = ""; }), "Invalid account site"},
      {"empty client version", with([](Options& o) { o.clientVersion = ""; }), "Invalid account configuration"},
      {"empty vault directory", with([](Options& o) { o.vaultDirectory = ""; }), "Invalid account configuration"},
      {"plain http service", with([](Options& o) { o.accountOrigin = "http://127.0.0.1:8080"; }),
       "Invalid account configuration"},
      {"loopback service when allowed", with([](Options& o) {
         // The same address as in the case before, which was refused; only allowLoopback differs.
         o.accountOrigin = "http://127.0.0.1:8080";
         o.allowLoopback = true;
       }),
       ""},
  };
  for (const auto& c : cases) {
    std::string refusal;
    try {
      // Built and destroyed within the try. An accepted configuration throws nothing and leaves
      // refusal empty, which is what the table expects for it.
      AccountAdapter adapter(c.options);
    } catch (const std::runtime_error& error) {
      refusal = error.what();
    }
    EXPECT_EQ(refusal, c.refusal) << c.name;
  }
}

// The worker stays held during the whole loop, so an answer found straight after Queue() can only
// have been made by Queue() itself. Which poll method delivers it, and in what shape, depends on
// the kind of command.
TEST(AccountWorker, AFullQueueAnswersEachKindAtOnce) {
  const struct {
    std::uint32_t kind;
    const char* answer;
  } cases[] = {
      {accounts::kInitialize, "expired"},         {accounts::kDeviceLogin, "expired"},
      {accounts::kOpenPlaySession, "expired"},    {accounts::kHeartbeat, "expired"},
      {accounts::kPasswordLogin, "expired"},
      {19, "expired"},                            {accounts::kPrepareJoin, "join failed"},
      {accounts::kReadDevelopmentServers, "servers failed"},
      {accounts::kReadMatchmaking, "matchmaking"}, {accounts::kJoinMatchmaking, "matchmaking"},
      {accounts::kLeaveMatchmaking, "matchmaking"}, {accounts::kReadPlayerProfile, "profile"},
      {accounts::kReadAccountPreferences, "preferences"}, {accounts::kWriteAccountPreferences, "preferences"},
      {accounts::kReadShop, "shop"},              {accounts::kPurchaseShopOffer, "shop"},
  };
  FullWorker full;
  AccountAdapter::Impl& impl = *full.impl;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Adding the kind gives each case its own id, for example 59 for kind 19, so an answer cannot
    // be taken for that of another case.
    accounts::Command command = Kind(c.kind, 40 + c.kind);
    // Comes back in the refusal, as playerId for a profile and as account for preferences, so the
    // receiver can tell whose request failed.
    command.target = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
    impl.Queue(std::move(command));
    const std::string answer = c.answer;
    if (answer == "matchmaking") {
      const auto event = impl.PollMatchmaking();
      ASSERT_TRUE(event);
      EXPECT_EQ(event->requestId, 40 + c.kind);
      EXPECT_EQ(event->error, "rate_limited");
      EXPECT_TRUE(event->transient);
    } else if (answer == "profile") {
      const auto event = impl.PollProfile();
      ASSERT_TRUE(event);
      EXPECT_EQ(event->requestId, 40 + c.kind);
      EXPECT_EQ(event->playerId, "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f");
      EXPECT_EQ(event->error, "rate_limited");
    } else if (answer == "preferences") {
      const auto event = impl.PollPreferences();
      ASSERT_TRUE(event);
      EXPECT_EQ(event->requestId, 40 + c.kind);
      EXPECT_EQ(event->account, "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f");
      EXPECT_EQ(event->result, application::client::kPreferencesFailed);
      // A refused read or write of preferences still carries a document, an empty one at revision
      // 0 with schema version 1.
      EXPECT_EQ(event->document.revision, 0);
      EXPECT_EQ(event->document.schemaVersion, 1);
      EXPECT_TRUE(event->document.settings.empty());
    } else if (answer == "shop") {
      const auto event = impl.PollShop();
      ASSERT_TRUE(event);
      EXPECT_EQ(event->requestId, 40 + c.kind);
      EXPECT_EQ(event->error, "rate_limited");
    } else {
      const auto event = impl.PollAccount();
      ASSERT_TRUE(event);
      EXPECT_EQ(AccountEventName(*event), answer);
      if (const auto* failed = std::get_if<application::client::JoinFailed>(&*event)) {
        EXPECT_EQ(failed->requestId, 40 + c.kind);
        EXPECT_EQ(failed->message, "Could not prepare the server connection.");
      }
      if (const auto* failed = std::get_if<application::client::DevelopmentServersFailed>(&*event)) {
        EXPECT_EQ(failed->requestId, 40 + c.kind);
        EXPECT_EQ(failed->message, "The development server list is unavailable.");
      }
    }
    // One refusal gives one answer. For the kinds with a queue of their own, this also shows that
    // nothing went to the account queue.
    EXPECT_FALSE(impl.PollAccount());
  }
  full.held.Release();
  ASSERT_TRUE(full.held.WaitForCommands(1 + accounts::kMaxQueuedCommands));
  // Only the 32 queued behind the held one ran: nothing refused slipped in.
  const std::vector<SeenCommand> seen = full.held.Seen();
  // seen[0] is the held command, so seen[1] has id 0 and seen[32] has id 31. A refused command
  // would show an id above 40.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].requestId, i - 1);
  // With the worker gone nothing more can be recorded, so the count that follows is final.
  full.impl.reset();
  EXPECT_EQ(full.held.Seen().size(), 1 + accounts::kMaxQueuedCommands);
}

// Beyond the 32 ordinary places, 71 and 72 take two spare ones and 73 is refused. The close takes
// the last place, the sign-out replaces it, and the second close is dropped without an answer.
TEST(AccountWorker, SessionEndsAndJoinAnswersTakeTheSparePlacesOfAFullQueue) {
  FullWorker full;
  AccountAdapter::Impl& impl = *full.impl;
  impl.Queue(Kind(accounts::kProveJoin, 71));
  impl.Queue(Kind(accounts::kCancelJoin, 72));
  impl.Queue(Kind(accounts::kProveJoin, 73));  // the last place is kept for a session end
  accounts::Command close = Kind(accounts::kClosePlaySession);
  close.number = 9;
  impl.Queue(std::move(close));
  impl.Queue(Kind(accounts::kSignOut, 74));  // takes the close's place
  accounts::Command later = Kind(accounts::kClosePlaySession);
  later.number = 10;
  impl.Queue(std::move(later));  // never pushes the sign-out out
  // Only the refused proof answered, at once, as a failed join.
  const auto failed = impl.PollAccount();
  ASSERT_TRUE(failed);
  ASSERT_TRUE(std::holds_alternative<application::client::JoinFailed>(*failed));
  EXPECT_EQ(std::get<application::client::JoinFailed>(*failed).requestId, 73u);
  EXPECT_FALSE(impl.PollAccount());
  full.held.Release();
  // The held command, the 32 queued ones, 71, 72 and the sign-out: 36 in all.
  ASSERT_TRUE(full.held.WaitForCommands(4 + accounts::kMaxQueuedCommands));
  const std::vector<SeenCommand> seen = full.held.Seen();
  ASSERT_EQ(seen.size(), 4 + accounts::kMaxQueuedCommands);
  EXPECT_EQ(seen[seen.size() - 3].requestId, 71u);
  EXPECT_EQ(seen[seen.size() - 2].requestId, 72u);
  EXPECT_EQ(seen.back().kind, accounts::kSignOut);
  EXPECT_EQ(seen.back().requestId, 74u);
}

TEST(AccountWorker, DestructionRunsOnlyTheLastLeaveThenTheLastSessionEnd) {
  HeldWorker held;
  // A plain pointer, because another thread deletes the object while this one still looks at its
  // stopping flag. The destructor cannot finish before the held worker is released, so the flag is
  // still there to read.
  auto* impl = new AccountAdapter::Impl(WorkerOptions(), held.Hooks());
  impl->Queue(Kind(accounts::kInitialize));
  ASSERT_TRUE(held.WaitHeld());
  accounts::Command close = Kind(accounts::kClosePlaySession);
  close.number = 4;
  // Of the two leaves, 3 is the later; of the two session ends, the close comes after the
  // sign-out. Those two run, and the rest, reads and joins included, are dropped.
  accounts::Command queued[] = {Kind(accounts::kLeaveMatchmaking, 1),
                                Kind(accounts::kSignOut),
                                Kind(accounts::kReadMatchmaking, 2),
                                Kind(accounts::kLeaveMatchmaking, 3),
                                Kind(accounts::kHeartbeat),
                                std::move(close),
                                Kind(accounts::kReadDevelopmentServers, 6),
                                Kind(accounts::kPrepareJoin, 7),
                                Kind(accounts::kCancelJoin, 8),
                                Kind(accounts::kReadMatchmaking, 9)};
  for (accounts::Command& command : queued) impl->Queue(std::move(command));

  std::thread destroyer([impl] { delete impl; });
  // Released only once stopping is set; earlier, the worker could take queued commands in the
  // ordinary way and the test would prove nothing.
  ASSERT_TRUE(Eventually([&] { return impl->stopping.load(); }));
  held.Release();
  destroyer.join();

  const std::vector<SeenCommand> seen = held.Seen();
  // The first is the kInitialize that was already inside the hook when destruction began.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].kind, accounts::kLeaveMatchmaking);
  EXPECT_EQ(seen[1].requestId, 3u);
  EXPECT_EQ(seen[2].kind, accounts::kClosePlaySession);
  EXPECT_EQ(seen[2].number, 4u);
}

TEST(AccountWorker, TheMatchmakingQueueKeepsTheNewest64AndTheAccountQueueTheOldest) {
  FullWorker full;
  AccountAdapter::Impl& impl = *full.impl;
  for (std::uint64_t id = 1; id <= accounts::kMaxMatchmakingEvents; ++id) {
    application::client::MatchmakingEvent event;
    event.requestId = id;
    impl.EmitMatchmaking(std::move(event));
  }
  // The queue is full of events 1 to 64. Refusing this command adds one with id 100, which pushes
  // out the oldest, so 2 is now at the front.
  impl.Queue(Kind(accounts::kReadMatchmaking, 100));
  // Each refused heartbeat reports an expired play session, one more than the account queue holds.
  // The server list refused after them would report a different event, so finding only expired
  // sessions below shows that the newcomers were the ones dropped.
  for (std::uint64_t id = 1; id <= accounts::kMaxAccountEvents + 1; ++id) impl.Queue(Kind(accounts::kHeartbeat, id));
  impl.Queue(Kind(accounts::kReadDevelopmentServers, 200));

  std::vector<std::uint64_t> matchmaking;
  while (const auto event = impl.PollMatchmaking()) matchmaking.push_back(event->requestId);
  ASSERT_EQ(matchmaking.size(), accounts::kMaxMatchmakingEvents);
  EXPECT_EQ(matchmaking.front(), 2u);
  EXPECT_EQ(matchmaking.back(), 100u);

  std::size_t expired = 0;
  while (const auto event = impl.PollAccount()) {
    EXPECT_TRUE(std::holds_alternative<application::client::PlaySessionExpired>(*event));
    ++expired;
  }
  EXPECT_EQ(expired, accounts::kMaxAccountEvents);
}

TEST(AccountWorker, TheShopQueueKeepsTheNewest16) {
  FullWorker full;
  // One more than fits: event 1 is pushed out, and 2 to 17 remain.
  for (std::uint64_t id = 1; id <= accounts::kMaxShopEvents + 1; ++id) {
    application::client::ShopEvent event;
    event.requestId = id;
    full.impl->EmitShop(std::move(event));
  }
  std::vector<std::uint64_t> shop;
  while (const auto event = full.impl->PollShop()) shop.push_back(event->requestId);
  ASSERT_EQ(shop.size(), accounts::kMaxShopEvents);
  EXPECT_EQ(shop.front(), 2u);
  EXPECT_EQ(shop.back(), accounts::kMaxShopEvents + 1);
}

// The command on which the test's hook hands the worker a join ticket, as
// the join handler would leave it: request 5, kWorkerServerId, 30 s.
constexpr std::uint64_t kMakeTicket = 500;

// Called from the worker's hook, so the ticket is written on the thread that later uses it. The
// expiry is counted on the test's clock and moves only with AdvanceClock().
void HoldTicket(AccountAdapter::Impl& impl) {
  accounts::PendingTicket ticket;
  ticket.requestId = 5;
  ticket.serverId = kWorkerServerId;
  ticket.ticketId = kWorkerTicketId;
  ticket.secret.fill(5);
  ticket.expiry = impl.Now() + std::chrono::seconds(30);
  impl.pendingTicket = ticket;
}

struct TicketWorker {
  HeldWorker held;
  std::unique_ptr<AccountAdapter::Impl> impl;
  // Commands queued so far. The recorded list is never emptied, so Run() must wait for the running
  // total, and whatever queues a command has to count it here.
  std::size_t processed = 0;
  std::vector<application::client::AccountStatus> statuses;

  // `more` runs on the worker for every command after the ticket hook.
  explicit TicketWorker(std::function<void(const accounts::Command&)> more = {}) {
    // Released before the worker exists, so no command is ever held in these tests.
    held.Release();
    held.onCommand = [this, more](const accounts::Command& command) {
      // Reads impl when the command runs, not when the hook is made: the constructor sets impl
      // below, and commands are queued only after that.
      if (command.kind == accounts::kCancelJoin && command.requestId == kMakeTicket) HoldTicket(*impl);
      if (more) more(command);
    };
    impl = std::make_unique<AccountAdapter::Impl>(WorkerOptions(), held.Hooks());
  }

  void Run(std::uint32_t kind, std::uint64_t requestId) {
    impl->Queue(Kind(kind, requestId));
    // The hook records a command before it returns to the worker, so this wait shows that the
    // command was taken, not that the worker has finished with it.
    ASSERT_TRUE(held.WaitForCommands(++processed));
  }

  // Drains the account events until `done` holds, keeping the statuses.
  std::optional<AccountEvent> Next(const std::function<bool(const AccountEvent&)>& done) {
    std::optional<AccountEvent> found;
    EXPECT_TRUE(Eventually([&] {
      while (auto event = impl->PollAccount()) {
        // Copied before the event may be moved out below, so a status that is itself the match is
        // kept too. Events passed over on the way are consumed; those after the match stay queued.
        if (auto* status = std::get_if<application::client::AccountStatus>(&*event)) statuses.push_back(*status);
        if (done(*event)) {
          found = std::move(event);
          return true;
        }
      }
      return false;
    }));
    return found;
  }

  // The answer to a proof for request 5 on kWorkerServerId.
  AccountEvent Prove() {
    accounts::Command prove = Kind(accounts::kProveJoin, 5);
    prove.target = kWorkerServerId;
    prove.challenge.fill(3);
    impl->Queue(std::move(prove));
    // Counted but not waited for: the proof or the failure that follows shows that the command
    // ran.
    ++processed;
    const std::optional<AccountEvent> answer = Next([](const AccountEvent& event) {
      return std::holds_alternative<application::client::JoinProofReady>(event) ||
             std::holds_alternative<application::client::JoinFailed>(event);
    });
    // On a timeout this returns an event that is neither a proof nor a failed join, so no caller
    // can take silence for the answer it expects.
    return answer.value_or(application::client::PlaySessionExpired{});
  }
};

// Both the id and the text must match, so a join that failed for another reason does not count.
bool ProofFailed(const AccountEvent& event) {
  const auto* failed = std::get_if<application::client::JoinFailed>(&event);
  // Found inside the text, which a translation hook may dress.
  return failed && failed->requestId == 5 &&
         failed->message.find("The server or ticket does not match this connection.") != std::string::npos;
}

TEST(AccountWorker, APendingTicketIsProvedOnceAndCancelledOnlyByItsRequest) {
  TicketWorker w;
  w.Run(accounts::kCancelJoin, kMakeTicket);
  // Request 6 is not the ticket's request, 5, so the ticket stays and the next proof succeeds.
  // Cancelling 5 further down removes it.
  w.Run(accounts::kCancelJoin, 6);
  const AccountEvent proved = w.Prove();
  const auto* ready = std::get_if<application::client::JoinProofReady>(&proved);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->requestId, 5u);
  EXPECT_EQ(ready->ticketId, kWorkerTicketId);
  // The same fill values as in HoldTicket() and Prove(), so the proof can be computed here
  // independently and compared.
  accounts::Digest256 secret;
  secret.fill(5);
  accounts::Digest256 challenge;
  challenge.fill(3);
  EXPECT_EQ(ready->proof, accounts::CreateJoinProof(kWorkerTicketId, kWorkerServerId, secret, challenge));
  EXPECT_TRUE(ProofFailed(w.Prove())) << "a ticket proves one connection";

  w.Run(accounts::kCancelJoin, kMakeTicket);
  w.Run(accounts::kCancelJoin, 5);
  EXPECT_TRUE(ProofFailed(w.Prove()));
}

TEST(AccountWorker, ATicketLeftUnusedExpiresOnTheWorkersClock) {
  TicketWorker w;
  w.Run(accounts::kCancelJoin, kMakeTicket);
  // Lands exactly on the expiry, so a ticket of 30 s is already dead at 30 s. Commands 6 and 7 do
  // not match request 5, so neither of them cancels it.
  w.held.AdvanceClock(std::chrono::seconds(30));
  // The pass of the first command finds the ticket expired and drops it; the
  // second is taken only after that pass. The clock then goes back, so only
  // that drop can fail the proof.
  w.Run(accounts::kCancelJoin, 6);
  w.Run(accounts::kCancelJoin, 7);
  w.held.AdvanceClock(-std::chrono::seconds(30));
  EXPECT_TRUE(ProofFailed(w.Prove()));

  // Unexpired, the same ticket proves.
  w.Run(accounts::kCancelJoin, kMakeTicket);
  // One second short of the expiry; the command that follows gives the worker a pass in which it
  // must leave the ticket alone.
  w.held.AdvanceClock(std::chrono::seconds(29));
  w.Run(accounts::kCancelJoin, 6);
  EXPECT_TRUE(std::holds_alternative<application::client::JoinProofReady>(w.Prove()));
}

const char* BracketText(const char* text) {
  // Keeps the text alive after the return, until the next call on the same thread. Being per
  // thread, it cannot be overwritten by a call on another one.
  static thread_local std::string shown;
  shown = std::string("[") + text + "]";
  return shown.c_str();
}

TEST(AccountWorker, AnEscapedErrorSignsOutUnlessOfflineOrBlockedAndDropsTheTicket) {
  application::client::i18n::detail::resolver = &BracketText;
  {
    // Declared before the worker and filled in after it is built. The hook holds a reference to it
    // and reads it only for commands 90 and 91, which are queued later.
    AccountAdapter::Impl* impl = nullptr;
    TicketWorker w([&impl](const accounts::Command& command) {
      if (command.kind != accounts::kCancelJoin) return;
      if (command.requestId == 90) {
        impl->phase = AccountPhase::Offline;
        throw std::runtime_error("escaped");
      }
      if (command.requestId == 91) {
        impl->phase = AccountPhase::SignedIn;
        // Not a std::exception, so the worker must catch whatever is thrown, not just the standard
        // types.
        throw 7;
      }
    });
    impl = w.impl.get();
    w.Run(accounts::kCancelJoin, kMakeTicket);
    w.Run(accounts::kCancelJoin, 90);
    EXPECT_TRUE(ProofFailed(w.Prove()));
    // Prove() keeps each status it passes while looking for its answer, so one sent after the
    // error would be here.
    EXPECT_TRUE(w.statuses.empty()) << "offline stays silent";

    w.Run(accounts::kCancelJoin, 91);
    w.Next([](const AccountEvent& event) { return std::holds_alternative<application::client::AccountStatus>(event); });
    ASSERT_EQ(w.statuses.size(), 1u);
    EXPECT_EQ(w.statuses[0].phase, AccountPhase::SignedOut);
    // The brackets show that the message went through the translation hook.
    EXPECT_EQ(w.statuses[0].message, "[Link Zelmoran to your account again.]");
    EXPECT_FALSE(w.statuses[0].profile);
    w.impl.reset();
  }
  // Cleared only after the block has ended the worker, which could otherwise still be calling it.
  application::client::i18n::detail::resolver = nullptr;
}

TEST(AccountWorker, AStatusNobodyDrainsStillChangesThePhaseAndDropsTheTicket) {
  // -1 until the hook has run, then 1 if both checks held and 0 if not. They are made on the
  // worker's thread, where the state is changed, and only the result crosses over.
  std::atomic<int> outcome{-1};
  AccountAdapter::Impl* impl = nullptr;
  TicketWorker w([&](const accounts::Command& command) {
    if (command.kind != accounts::kCancelJoin || command.requestId != 60) return;
    // Fills the account queue, so neither status below can be delivered; what they do to the
    // worker's own state must happen all the same.
    for (std::size_t i = 0; i < accounts::kMaxAccountEvents; ++i) impl->Emit(application::client::PlaySessionExpired{});
    HoldTicket(*impl);
    impl->playSessionId = "session";
    // Signing in keeps the ticket and the play session. Signing out, next, must clear both.
    impl->Status(AccountPhase::SignedIn, "");
    const bool kept = impl->pendingTicket.has_value() && !impl->playSessionId.empty();
    impl->Status(AccountPhase::SignedOut, "Signed out.");
    const bool dropped = !impl->pendingTicket && impl->playSessionId.empty() && impl->phase == AccountPhase::SignedOut;
    outcome = kept && dropped ? 1 : 0;
  });
  impl = w.impl.get();
  w.Run(accounts::kCancelJoin, 60);
  ASSERT_TRUE(Eventually([&] { return outcome.load() >= 0; }));
  EXPECT_EQ(outcome.load(), 1);
  std::size_t delivered = 0;
  // Only the events that filled the queue come out, so both statuses were lost, as intended.
  while (const auto event = w.impl->PollAccount()) {
    EXPECT_TRUE(std::holds_alternative<application::client::PlaySessionExpired>(*event));
    ++delivered;
  }
  EXPECT_EQ(delivered, accounts::kMaxAccountEvents);
}

TEST(AccountWorker, APasswordIsWipedFromItsBufferNotOnlyForgotten) {
  accounts::Command command;
  accounts::AssignPassword(command, "hunter2");
  const char* buffer = command.password.data();
  command.WipePassword();
  EXPECT_TRUE(command.password.empty());
  // The same buffer as before, so the bytes read next are those that held the password.
  EXPECT_EQ(command.password.data(), buffer);
  // Emptying a string puts a null in the first place only, so the other six bytes tell a wiped
  // password from a forgotten one.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(buffer[i], '\0') << i;
}

// Another client of this user waiting for the vault reads it only once this
// one has told its player they are signed out. The test holds the event
// queue, so the sign-out's report cannot be queued: the vault must then be
// erased and still locked, never erased and free.
TEST(AccountWorker, SigningOutKeepsTheVaultLockedUntilItsReportIsQueued) {
  zm_test::TempDir folder;
  infra::adapters::AccountAdapterOptions options = WorkerOptions();
  options.vaultDirectory = (folder.path() / "accounts").string();
  accounts::CredentialVault vault;
  vault.directory = options.vaultDirectory;
  // Another service's sign-in: the sign-out's call never reaches a service,
  // and the file stands until the sign-out erases it.
  vault.Save(R"({"origin":"https://accounts.elsewhere.example"})");
  HeldWorker held;
  AccountAdapter::Impl impl(options, held.Hooks());
  // Declared last and so destroyed first: when an assertion leaves the test early, the worker is
  // released before impl's destructor waits for it.
  struct ReleaseOnExit {
    HeldWorker& held;
    ~ReleaseOnExit() { held.Release(); }
  } release{held};
  impl.Queue(Kind(accounts::kSignOut));
  // Held before the sign-out does its work, which leaves time to take the event mutex first.
  ASSERT_TRUE(held.WaitHeld());

  bool lockedOnceErased = false;
  {
    const std::lock_guard<std::mutex> events(impl.mutex);
    held.Release();
    ASSERT_TRUE(Eventually([&] {
      // Looked at before the lock is tried. A lock found taken after that was still held with the
      // file already gone; in the other order, the erasing could have come after the probe.
      const bool erased = !std::filesystem::exists(vault.Path());
      try {
        // Waits no time at all, and frees the lock at the end of the try, so the probe hardly
        // stands in the worker's way.
        const accounts::VaultLock probe(vault.directory, std::chrono::milliseconds(0));
      } catch (const std::runtime_error& error) {
        // A timeout means that someone holds the lock. Another error says nothing about it and
        // must fail the test.
        if (std::string(error.what()) != "Account lock timeout") throw;
        lockedOnceErased = erased;
        // Locked with the file still there means the sign-out has not got that far, so the probe
        // is tried again.
        return erased;
      }
      return erased;  // erased and free: the lock went before the report
    }));
  }
  EXPECT_TRUE(lockedOnceErased) << "the vault lock was released before \"Signed out.\" was queued";
  std::optional<AccountEvent> report;
  // The event mutex was freed at the end of the block above, so the worker can now queue its
  // report.
  ASSERT_TRUE(Eventually([&] { return (report = impl.PollAccount()).has_value(); }));
  const auto* status = std::get_if<application::client::AccountStatus>(&*report);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->phase, AccountPhase::SignedOut);
  EXPECT_EQ(status->message, "Signed out.");
}

}  // namespace
