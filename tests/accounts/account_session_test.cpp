#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/accounts/account_service_fixture.h"

namespace {

using namespace zm_account_test;

using AccountSession = AccountServiceTest;

TEST_F(AccountSession, APasswordSignInIsStoredAndRestoredByTheNextStart) {
  Open().BeginPasswordLogin(kStandInLogin, kStandInPassword);
  const AccountStatus signingIn = NextStatus();
  EXPECT_EQ(signingIn.phase, AccountPhase::SigningIn);
  EXPECT_EQ(signingIn.message, "Signing in...");
  const AccountStatus signedIn = NextStatus();
  ASSERT_EQ(signedIn.phase, AccountPhase::SignedIn);
  ASSERT_TRUE(signedIn.profile);
  EXPECT_EQ(signedIn.profile->id, kStandInPlayerId);
  EXPECT_TRUE(signedIn.message.empty());
  const std::optional<nlohmann::json> stored = Stored();
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["origin"], service_.origin());
  EXPECT_EQ((*stored)["player"]["id"], kStandInPlayerId);
  EXPECT_FALSE((*stored)["accessToken"].get<std::string>().empty());
  Close();

  Open().Start();
  const AccountStatus restored = NextStatus();
  EXPECT_EQ(restored.phase, AccountPhase::SignedIn);
  ASSERT_TRUE(restored.profile);
  EXPECT_EQ(restored.profile->displayName, kStandInDisplayName);
  // Two calls cover both runs: the login is calls[0], and the second start goes straight to the
  // profile. No refresh comes between them because the login issued its access token for 3600 s.
  const std::vector<StandInCall> calls = service_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].path, "/v1/game/me");
  EXPECT_EQ(calls[1].authorization, "Bearer " + (*stored)["accessToken"].get<std::string>());
}

TEST_F(AccountSession, AStartWithoutAUsableStoredSignInAsksToLinkAgain) {
  // store prepares the vault for one case. The default message is for a sign-in that is absent or
  // not usable here, and kUnreadable for one that is present but damaged.
  struct Case {
    const char* what;
    std::function<void()> store;
    const char* message = "Link Zelmoran to your account again.";
  };
  constexpr char kUnreadable[] = "The stored sign-in could not be read. Sign in again.";
  const Case cases[] = {
      {"no vault", [] {}},
      {"another service's sign-in",
       [&] {
         // The expiry is an hour ahead and the tokens are real, so the origin is the one thing
         // that can rule this sign-in out.
         nlohmann::json signIn = service_.StoredSignIn(accounts::NowMs() + 3600000);
         signIn["origin"] = "https://accounts.elsewhere.example";
         Store(signIn);
       }},
      // The origin is read first: a sign-in of another service is not this
      // service's damaged one, whatever else it holds.
      {"another service's sign-in with a damaged player",
       [&] {
         nlohmann::json signIn = service_.StoredSignIn(accounts::NowMs() + 3600000);
         signIn["origin"] = "https://accounts.elsewhere.example";
         signIn["player"] = 5;
         Store(signIn);
       }},
      {"no token and no offline use",
       [&] {
         // StoredSignIn already sets offlineAllowed to false, so blanking both tokens leaves
         // neither a way online nor a local profile to fall back on.
         nlohmann::json signIn = service_.StoredSignIn(0);
         signIn["accessToken"] = "";
         signIn["refreshToken"] = "";
         Store(signIn);
       }},
      // A stored sign-in that is there and damaged says so.
      {"a vault that is not a sign-in", [&] { Vault().Save("{not json"); }, kUnreadable},
      {"a damaged vault",
       [&] {
         StoreSignIn();
         std::fstream file(Vault().Path(), std::ios::in | std::ios::out | std::ios::binary);
         // Flipped, not set: the sealed bytes are random and may already hold any value.
         file.seekg(20);
         // get() moves the shared file position on to 21, so the seek back to 20 makes put()
         // overwrite the byte just read. It is also the repositioning a file stream needs between
         // a read and a write. XOR with 0xFF changes any value, for example 0x3C to 0xC3.
         const int sealed = file.get();
         file.seekp(20);
         file.put(static_cast<char>(sealed ^ 0xFF));
       },
       kUnreadable},
      {"a vault without its key",
       [&] {
         StoreSignIn();
         std::filesystem::remove(Vault().KeyPath());
       },
       kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one vault. Without the erase, a case would start from what the one before it
    // left, and "no vault" stores nothing of its own.
    Vault().Erase();
    c.store();
    // Counted after store() so that the comparison below covers the start alone.
    const std::size_t before = service_.Calls().size();
    Open().Start();
    const AccountStatus status = NextStatus();
    EXPECT_EQ(status.phase, AccountPhase::SignedOut);
    EXPECT_EQ(status.message, c.message);
    EXPECT_EQ(service_.Calls().size(), before) << "nothing to send";
    Close();
  }
}

TEST_F(AccountSession, TheAccessTokenIsRefreshedThirtySecondsBeforeItExpires) {
  // 29 and 31 sit one second on either side of the 30 s margin, and -5 is a token that has already
  // expired.
  const struct {
    int secondsLeft;
    std::size_t refreshes;
  } cases[] = {{29, 1}, {31, 0}, {-5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secondsLeft);
    const nlohmann::json stored = StoreSignIn(c.secondsLeft);
    const std::size_t before = service_.CallsTo("/v1/game/refresh");
    Open().Start();
    EXPECT_EQ(NextStatus().phase, AccountPhase::SignedIn);
    EXPECT_EQ(service_.CallsTo("/v1/game/refresh") - before, c.refreshes);
    const nlohmann::json now = Stored().value();
    EXPECT_EQ(now["refreshToken"] != stored["refreshToken"], c.refreshes == 1);
    Close();
  }
}

TEST_F(AccountSession, ARefreshTheServiceNeverTookKeepsTheSignIn) {
  // No answer at all: nothing listens at the service's address.
  infra::adapters::AccountAdapterOptions down = Options();
  down.accountOrigin = "https://127.0.0.1:" + std::to_string(ClosedPort());
  nlohmann::json signIn = service_.StoredSignIn(accounts::NowMs() - 1000);
  // The stored origin has to match the address the client is given. Otherwise the start would
  // dismiss the sign-in as another service's and never attempt the refresh.
  signIn["origin"] = down.accountOrigin;
  Store(signIn);
  Open(down).Start();
  AccountStatus status = NextStatus();
  EXPECT_EQ(status.phase, AccountPhase::Offline);
  EXPECT_EQ(Stored().value()["refreshToken"], signIn["refreshToken"]);
  Close();

  // A server error: kept too, and the retry 30 s later signs in.
  signIn = StoreSignIn(-1);
  service_.Script("POST /v1/game/refresh", {{503, R"({"code":"maintenance"})"}});
  Open().Start();
  status = NextStatus();
  EXPECT_EQ(status.phase, AccountPhase::Offline);
  EXPECT_EQ(status.message, "The service is unavailable. You can still play locally.");
  EXPECT_EQ(Stored().value()["refreshToken"], signIn["refreshToken"]);
  Advance(std::chrono::seconds(30));
  // value_or turns a missing profile into an empty id, which fails the comparison instead of
  // reading an empty optional.
  EXPECT_EQ(StatusOf(AccountPhase::SignedIn).profile.value_or(application::accounts::Profile{}).id, kStandInPlayerId);
}

TEST_F(AccountSession, ARefusedRefreshEndsTheSignIn) {
  const struct {
    int status;
    const char* code;
    AccountPhase phase;
    bool banned;
  } cases[] = {
      {400, "invalid_refresh", AccountPhase::SignedOut, false},
      {401, "invalid_refresh", AccountPhase::SignedOut, false},
      {403, "account_banned", AccountPhase::Blocked, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    StoreSignIn(-1);
    service_.Script("POST /v1/game/refresh", {{c.status, nlohmann::json{{"code", c.code}}.dump()}});
    Open().Start();
    const AccountStatus status = NextStatus();
    EXPECT_EQ(status.phase, c.phase);
    EXPECT_EQ(status.message, "Sign back in to play online.");
    // The record stays in the vault with blank tokens instead of being erased, which is what lets
    // the ban outlast this run.
    const nlohmann::json stored = Stored().value();
    EXPECT_EQ(stored["accessToken"], "");
    EXPECT_EQ(stored["refreshToken"], "");
    EXPECT_EQ(stored["banned"], c.banned);
    EXPECT_EQ(stored["offlineAllowed"], false);
    Close();
  }
}

// The service took the refresh token and answered something unreadable: the
// token is spent, but the local profile stays usable until the next sign-in.
TEST_F(AccountSession, AnUnreadableRefreshAnswerLeavesTheLocalProfile) {
  // Set beforehand so that the false expected below shows the flag was rewritten and not merely
  // left at its default.
  nlohmann::json signIn = StoreSignIn(-1);
  signIn["banned"] = true;
  Store(signIn);
  service_.Script("POST /v1/game/refresh", {{200, R"({"accessToken":"a","refreshToken":"r"})"}});
  Open().Start();
  EXPECT_EQ(NextStatus().message, "Link Zelmoran to your account again.");
  const nlohmann::json stored = Stored().value();
  EXPECT_EQ(stored["accessToken"], "");
  EXPECT_EQ(stored["refreshToken"], "");
  EXPECT_EQ(stored["offlineAllowed"], true);
  EXPECT_EQ(stored["banned"], false);
  Close();

  // With no tokens but offlineAllowed now true, the next start reports Offline from the vault
  // alone and sends nothing.
  const std::size_t before = service_.Calls().size();
  Open().Start();
  const AccountStatus status = NextStatus();
  EXPECT_EQ(status.phase, AccountPhase::Offline);
  EXPECT_EQ(status.message, "Your local profile is available. Sign back in to play online.");
  EXPECT_EQ(service_.Calls().size(), before);
}

// Two instances of one player share the stored sign-in, and the service
// rotates refresh tokens. While the first trades the token in, the second
// waits for the vault and then uses the new tokens: spending the old token as
// well would be refused and sign it out.
TEST_F(AccountSession, TwoInstancesRefreshingAtOnceBothStaySignedIn) {
  StoreSignIn(-1);
  service_.HoldRefreshes();
  Open().Start();
  // The second instance may start only once the first has its refresh under way, or the two could
  // swap roles.
  ASSERT_TRUE(service_.AwaitRefreshes(1, std::chrono::seconds(20)));
  infra::adapters::AccountAdapter second(Options());
  second.Start();
  // With the first refresh still unanswered, the second instance sends none.
  EXPECT_FALSE(service_.AwaitRefreshes(2, std::chrono::seconds(2))) << "the second instance spent the same token";
  service_.ReleaseRefreshes();

  EXPECT_EQ(StatusOf(AccountPhase::SignedIn).phase, AccountPhase::SignedIn);
  std::vector<AccountStatus> secondStatuses;
  // Every status is kept, not just the last, so a passing SignedOut is caught by the loop below.
  EXPECT_TRUE(Eventually([&] {
    while (auto event = second.Poll()) {
      if (const auto* status = std::get_if<AccountStatus>(&*event)) secondStatuses.push_back(*status);
    }
    return !secondStatuses.empty() && secondStatuses.back().phase != AccountPhase::SigningIn;
  }));
  for (const AccountStatus& status : secondStatuses) {
    EXPECT_NE(status.phase, AccountPhase::SignedOut) << status.message;
  }
  // Stops the test here if nothing arrived, since back() on an empty vector is undefined.
  ASSERT_FALSE(secondStatuses.empty());
  EXPECT_EQ(secondStatuses.back().phase, AccountPhase::SignedIn);
  for (const AccountEvent& event : events_) {
    if (const auto* status = std::get_if<AccountStatus>(&event)) { EXPECT_NE(status->phase, AccountPhase::SignedOut); }
  }
  EXPECT_EQ(service_.CallsTo("/v1/game/refresh"), 1u);
  EXPECT_FALSE(Stored().value()["refreshToken"].get<std::string>().empty());
}

TEST_F(AccountSession, TwoUnauthorizedAnswersInARowRefreshOnceAndStand) {
  StoreSignIn();
  // One reply is taken per request, so both profile reads get a 401 while the refresh between them
  // is answered normally. A third read would have succeeded, so the client must have stopped by
  // itself.
  service_.Script("GET /v1/game/me", {{401, R"({"code":"unauthorized"})"}, {401, R"({"code":"unauthorized"})"}});
  Open().Start();
  const AccountStatus status = NextStatus();
  EXPECT_EQ(status.phase, AccountPhase::SignedOut);
  EXPECT_EQ(status.message, "Link Zelmoran to your account.");
  std::vector<std::string> paths;
  for (const StandInCall& call : service_.Calls()) paths.push_back(call.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/v1/game/me", "/v1/game/refresh", "/v1/game/me"}));
  // Each attempt reported its failure.
  std::size_t failures = 0;
  for (const AccountEvent& event : events_) {
    if (const auto* seen = std::get_if<application::client::HubHttpObserved>(&event)) failures += seen->succeeded ? 0 : 1;
  }
  // The two profile reads failed; the refresh between them succeeded and adds nothing.
  EXPECT_EQ(failures, 2u);
}

TEST_F(AccountSession, ABannedAccountIsAnsweredWithoutTheService) {
  StoreSignIn();
  service_.Script("GET /v1/game/me", {{403, R"({"code":"account_banned"})"}});
  Open().Start();
  EXPECT_EQ(NextStatus().phase, AccountPhase::Blocked);
  const nlohmann::json stored = Stored().value();
  EXPECT_EQ(stored["accessToken"], "");
  EXPECT_EQ(stored["refreshToken"], "");
  EXPECT_EQ(stored["banned"], true);
  Close();

  // The stored banned flag alone decides this start.
  const std::size_t before = service_.Calls().size();
  Open().Start();
  const AccountStatus status = NextStatus();
  EXPECT_EQ(status.phase, AccountPhase::Blocked);
  EXPECT_EQ(status.message, "This account has been banned.");
  EXPECT_EQ(service_.Calls().size(), before);
}

TEST_F(AccountSession, AnOutageOnTheProfileReportsOfflineOnlyOutsideMultiplayer) {
  StoreSignIn();
  service_.Script("GET /v1/game/me", {{503, "{}"}});
  Open().Start();
  const AccountStatus status = NextStatus();
  EXPECT_EQ(status.phase, AccountPhase::Offline);
  EXPECT_EQ(status.message, "The service is unavailable. You can still play locally.");
  Close();

  // Same 503 as above; only the code in the body differs, and it alone keeps the client from
  // reporting Offline.
  service_.Script("GET /v1/game/me", {{503, R"({"code":"multiplayer_unavailable"})"}});
  Open().Start();
  Settle();
  EXPECT_EQ(StatusCount(), 0u) << "a multiplayer outage leaves the sign-in as it was";
  // One read per start, which shows that the second start did reach the service and stayed silent
  // because of the answer.
  EXPECT_EQ(service_.CallsTo("/v1/game/me"), 2u);
}

TEST_F(AccountSession, SigningOutErasesTheVaultEvenWhenTheServiceIsDown) {
  StoreSignIn();
  service_.Script("POST /v1/game/logout", {{503, "{}"}});
  Open().SignOut();
  const AccountStatus status = StatusOf(AccountPhase::SignedOut);
  EXPECT_EQ(status.message, "Signed out.");
  EXPECT_FALSE(status.profile);
  EXPECT_FALSE(Stored());
  // The logout was attempted once, and its failure neither kept the vault nor caused another try.
  EXPECT_EQ(service_.CallsTo("/v1/game/logout"), 1u);
}

}  // namespace
