// The game client's account adapter and the game server's admission adapter,
// unchanged, against the real service: what they send is what it reads, and
// what it answers is what they accept.

#include <atomic>
#include <functional>
#include <thread>
#include <variant>

#include "infra/adapters/account_admission_adapter.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/account_worker.h"
#include "infra/crypto/crypto.h"
#include "tests/services/services_fixture.h"
#include "tests/support/test_certificate_authority.h"

namespace zm_services_test {
namespace {

using application::client::AccountEvent;
using application::client::AccountPhase;
using application::client::AccountStatus;

// Drives the client's account adapter and the server's admission adapter against a running
// service, with the test passing between them what a game connection would carry. Calls on the
// adapters return no result; answers come out of Poll(), and the Await helpers wait for the one a
// test needs. The service must be started before a client is opened, because its origin is copied
// into the client's options. The client reads a clock that the test moves by hand, and keeps its
// sign-in in a folder that a second client can reopen.
class ClientAdaptersTest : public ServicesTest {
 protected:
  // Both adapters are destroyed before the base class tears down, so neither outlives what the
  // fixture provides.
  void TearDown() override {
    client_.reset();
    admission_.reset();
    ServicesTest::TearDown();
  }

  // The returned reference is valid until client_ is reset or replaced. Every call uses the same
  // vault directory, which is how a reopened client finds the earlier sign-in.
  infra::adapters::AccountAdapter& OpenClient(const std::string& authorities = "") {
    infra::adapters::AccountAdapterOptions options;
    options.certificateAuthorities = authorities;
    options.accountOrigin = origin_;
    options.websiteOrigin = origin_;
    options.playerWebsiteOrigin = "";
    options.vaultDirectory = (temp_.path() / "client" / "accounts").string();
    options.clientVersion = "0.4.302";
    options.allowLoopback = true;
    // The clock stands still at base_ until a test adds to the offset, so adding 6000 makes six
    // seconds pass at once.
    infra::adapters::accounts::WorkerHooks hooks;
    // The device poll waits on this clock, not on real seconds.
    hooks.now = [this] { return base_ + std::chrono::milliseconds(steadyOffsetMs_.load()); };
    // The new adapter is built before the assignment destroys an old one, so a test that reopens
    // the vault resets client_ first to avoid having two on one folder.
    client_ = std::make_unique<infra::adapters::AccountAdapter>(options, std::move(hooks));
    return *client_;
  }

  // Returns the first event of the wanted type that also matches, within 30 seconds. Events passed
  // over on the way are dropped, even those of the wanted type, so waits must be written in the
  // order the events arrive.
  template <typename Event>
  std::optional<Event> Await(const std::function<bool(const Event&)>& match = [](const Event&) { return true; }) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      while (std::optional<AccountEvent> event = client_->Poll()) {
        // Returns in the middle of the queue; later events stay there for the next wait.
        if (const Event* wanted = std::get_if<Event>(&*event); wanted && match(*wanted)) return *wanted;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Marks the test failed without ending it, so callers must check the optional before they
    // dereference it.
    ADD_FAILURE() << "no such account event";
    return std::nullopt;
  }

  // Waits for a status event still in the queue or yet to come; it does not ask for the current
  // phase, so a phase already consumed will not be seen again.
  std::optional<AccountStatus> AwaitPhase(AccountPhase phase) {
    return Await<AccountStatus>([phase](const AccountStatus& status) { return status.phase == phase; });
  }

  // Hands back whichever result comes first, without matching it to a request. The tests therefore
  // await each answer before they send the next request.
  std::optional<application::server::AdmissionResult> AwaitAdmission() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto result = admission_->Poll()) return result;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no admission result";
    return std::nullopt;
  }

  std::unique_ptr<infra::adapters::AccountAdapter> client_;
  std::unique_ptr<infra::adapters::AccountAdmissionAdapter> admission_;
  std::chrono::steady_clock::time_point base_ = std::chrono::steady_clock::now();
  // Atomic because the test may move it while the client is reading the clock.
  std::atomic<long long> steadyOffsetMs_{0};
};

TEST_P(ClientAdaptersTest, SignInPlayAndJoinAServerThatAdmitsThePlayer) {
  const std::string alice = AddPlayer("Alice");
  const std::string secret = AddServer(kServerId, kServerAddress);
  Start();
  infra::adapters::AccountAdapter& client = OpenClient();
  client.BeginPasswordLogin("Alice", kPassword);
  const std::optional<AccountStatus> signedIn = AwaitPhase(AccountPhase::SignedIn);
  ASSERT_TRUE(signedIn && signedIn->profile);
  EXPECT_EQ(signedIn->profile->id, alice);
  EXPECT_EQ(signedIn->profile->displayName, "Alice");

  client.StartPlaySession();
  const auto session = Await<application::client::PlaySessionReady>();
  ASSERT_TRUE(session);
  client.Heartbeat(1);
  EXPECT_TRUE(AwaitPhase(AccountPhase::SignedIn)) << "a heartbeat brings the profile back";

  client.PrepareJoin(kServerAddress, 7);
  const auto ticket = Await<application::client::JoinTicketReady>();
  ASSERT_TRUE(ticket);
  EXPECT_EQ(ticket->serverId, kServerId);
  // The test stands in for the game server here: the same challenge goes to the client to be
  // proved and to Redeem to be verified, and a different one would not fit the proof.
  const infra::adapters::accounts::Digest256 challenge = infra::adapters::accounts::RandomBytes();
  client.ProveJoin(7, kServerId, challenge);
  const auto proof = Await<application::client::JoinProofReady>();
  ASSERT_TRUE(proof);

  infra::adapters::AdmissionAdapterOptions serverOptions;
  serverOptions.apiOrigin = origin_;
  serverOptions.serverId = kServerId;
  serverOptions.secret = secret;
  serverOptions.allowLoopback = true;
  admission_ = std::make_unique<infra::adapters::AccountAdmissionAdapter>(serverOptions);
  application::MsgAccountProof message;
  message.ticketId = proof->ticketId;
  message.proof = proof->proof;
  admission_->Redeem(1, message, challenge);
  const auto redeemed = AwaitAdmission();
  ASSERT_TRUE(redeemed);
  // The result can hold another kind of reply, in which case get_if gives null and the test stops
  // before using it.
  const auto* reply = std::get_if<application::server::AdmissionReply>(&*redeemed);
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(reply->allowed) << reply->error;
  EXPECT_EQ(reply->profile.id, alice);
  EXPECT_EQ(reply->profile.displayName, "Alice");
  // The very same message again: the proof is still correct, but the ticket was spent by the first
  // redemption.
  admission_->Redeem(2, message, challenge);
  const auto replayed = AwaitAdmission();
  ASSERT_TRUE(replayed);
  EXPECT_EQ(std::get<application::server::AdmissionReply>(*replayed).error, application::server::kInvalidTicket);

  // A spent ticket can no longer be redeemed, yet it still identifies the admitted player in later
  // checks.
  admission_->CheckPlayers(3, {{alice, proof->ticketId}});
  const auto checked = AwaitAdmission();
  ASSERT_TRUE(checked);
  const auto& status = std::get<application::server::StatusReply>(*checked);
  ASSERT_TRUE(status.success);
  ASSERT_EQ(status.players.size(), 1u);
  EXPECT_TRUE(status.players[0].allowed);

  // The ban is made while the service runs, and the same pair that was just allowed must now be
  // refused.
  ASSERT_EQ(Verb({"--ban", "Alice"}).code, 0);
  admission_->CheckPlayers(4, {{alice, proof->ticketId}});
  const auto refused = AwaitAdmission();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(std::get<application::server::StatusReply>(*refused).players.at(0).allowed);
  client.Heartbeat(2);
  EXPECT_TRUE(AwaitPhase(AccountPhase::Blocked)) << "a banned player's client learns it at the next call";
}

TEST_P(ClientAdaptersTest, DeviceSignInRefreshAfterExpiryAndSignOut) {
  AddPlayer("Alice");
  Start();
  infra::adapters::AccountAdapter& client = OpenClient();
  client.BeginLogin();
  const std::optional<AccountStatus> waiting = AwaitPhase(AccountPhase::AwaitingDevice);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->verificationLink, origin_ + "/game/link?code=" + waiting->userCode);
  // Approved before the clock moves, so the first poll already finds the approval.
  ASSERT_EQ(Verb({"--approve", waiting->userCode, "--player", "Alice"}).code, 0);
  steadyOffsetMs_ += 6000;  // past the first poll
  const std::optional<AccountStatus> signedIn = AwaitPhase(AccountPhase::SignedIn);
  ASSERT_TRUE(signedIn && signedIn->profile);
  EXPECT_EQ(signedIn->profile->displayName, "Alice");

  // The service's clock passes the access token's life; the client learns it
  // from a refusal, refreshes, and carries on.
  SetClock(16 * 60);
  // The clock was set 960 seconds on, so this call carries an expired access token and succeeds
  // only if the client refreshes and tries again.
  client.StartPlaySession();
  EXPECT_TRUE(Await<application::client::PlaySessionReady>());
  // Exactly one refresh token was used: the client did not refresh twice for one expiry.
  EXPECT_EQ(Rows()["refresh_used"], 1);

  // A restart of the client keeps the sign-in.
  client_.reset();
  // No login call is made on the new client, so the sign-in can only come from the vault folder.
  OpenClient().Start();
  EXPECT_TRUE(AwaitPhase(AccountPhase::SignedIn));
  client_->SignOut();
  EXPECT_TRUE(AwaitPhase(AccountPhase::SignedOut));
  EXPECT_EQ(Rows()["sign_ins_ended"], 1) << "signing out ended the sign-in on the service";
}

// With a certificate the service speaks only TLS, which is what lets it
// listen beyond the loopback address; the client trusts it through the
// certificate's authority.
TEST_P(ClientAdaptersTest, ServedOverTlsWithACertificate) {
  AddPlayer("Alice");
  const zm_test::TestCertificates certificates = zm_test::MakeTestCertificates(temp_.path());
  Start({"--tls-cert", certificates.certificateFile, "--tls-key", certificates.keyFile});
  // rfind from position 0 matches only at the start, so this checks the scheme and the loopback
  // address while leaving the port open.
  ASSERT_EQ(origin_.rfind("https://127.0.0.1:", 0), 0u) << origin_;
  OpenClient(certificates.authorityFile).BeginPasswordLogin("Alice", kPassword);
  const std::optional<AccountStatus> signedIn = AwaitPhase(AccountPhase::SignedIn);
  ASSERT_TRUE(signedIn && signedIn->profile);
  EXPECT_EQ(signedIn->profile->displayName, "Alice");
  const std::string plain = "http://" + origin_.substr(8);
  EXPECT_EQ(Send(plain, "GET", "/v1/game/me", "").status, 0) << "no plain answers on the TLS port";
}

// Both engines again, as the adapters must not notice which database is behind the service.
INSTANTIATE_TEST_SUITE_P(Engines, ClientAdaptersTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
