// The client's account adapter against the real zelmoran_services on
// loopback: sign-ins by device code (approved on the website in a headless
// browser, or by the operator's command) and by password, refresh after the
// access token expired, sign-out, a banned account, and a restart of the
// service that keeps every account and session.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/server/temp_dir.h"
#include "tests/services_client/local_services.h"
#include "tests/services_client/signed_in_client.h"
#include "tests/services_client/website.h"
#include "tests/support/test_postgres.h"

namespace zm_services_test {
namespace {

// Each test on SQLite in the service's state folder, and on a database of a
// PostgreSQL cluster of the test process's own.
class AccountServices : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string database;
        if (GetParam() == "postgresql") {
            zm_test::TestPostgres& cluster = zm_test::TestPostgres::Shared();
            if (!cluster.available()) GTEST_SKIP() << "no PostgreSQL for this test: " << cluster.reason();
            database = cluster.NewDatabase();
            ASSERT_FALSE(database.empty()) << "could not create a test database";
        }
        services = std::make_unique<LocalServices>(temp.path() / "services", database);
        ASSERT_TRUE(services->Start()) << services->Errors();
        client.Open(services->origin);
    }

    // A direct request to the service, as another program would make it.
    httplib::Result Post(const std::string& path, const nlohmann::json& body, const std::string& token = {}) {
        httplib::Client http(services->origin);
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        return http.Post(path.c_str(), headers, body.dump(), "application/json");
    }
    // The status of "/v1/game/me" with `token`; 0 without an answer.
    int MeStatus(const std::string& token) {
        httplib::Client http(services->origin);
        const httplib::Result me = http.Get("/v1/game/me", httplib::Headers{{"Authorization", "Bearer " + token}});
        return me ? me->status : 0;
    }

    // A player made by the operator's command, then signed in by password.
    AccountStatus SignInByPassword(const std::string& name, const std::string& password) {
        EXPECT_EQ(services->Admin({"--add-player", name}, password + "\n"), 0) << services->Errors();
        client.adapter().BeginPasswordLogin(name, password);
        return client.StatusOf({AccountPhase::SignedIn, AccountPhase::SignedOut, AccountPhase::Blocked});
    }

    zm_test::TempDir temp;
    std::unique_ptr<LocalServices> services;
    SignedInClient client{temp.path() / "client" / "accounts"};
};

TEST_P(AccountServices, ANewPlayerSignsUpOnTheWebsiteAndTheDeviceIsSignedIn) {
    client.adapter().BeginLogin();
    const AccountStatus waiting = client.StatusOf(AccountPhase::AwaitingDevice);
    ASSERT_FALSE(waiting.userCode.empty());
    ASSERT_EQ(waiting.verificationLink.rfind(services->origin + "/game/link?code=", 0), 0u) << waiting.verificationLink;
    // Without a browser the terminal has the page and the code, and no
    // command that would miss the service's state folder.
    const std::vector<std::string> logged = client.Logged();
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "Account: approve this device at " + waiting.verificationLink + " (code " + waiting.userCode +
                            ")."),
              logged.end());
    for (const std::string& line : logged) EXPECT_EQ(line.find("--approve"), std::string::npos) << line;

    Website website(temp.path() / "browser");
    ASSERT_TRUE(website.ok()) << website.failure();
    website.SignUpAndApprove(waiting.verificationLink, "Maelle", "correct horse battery");
    ASSERT_FALSE(HasFailure());
    const AccountStatus signedIn = client.AwaitDeviceOutcome();
    ASSERT_EQ(signedIn.phase, AccountPhase::SignedIn) << signedIn.message;
    ASSERT_TRUE(signedIn.profile);
    EXPECT_EQ(signedIn.profile->displayName, "Maelle");
    const std::optional<nlohmann::json> stored = client.Stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["origin"], services->origin);
    EXPECT_EQ((*stored)["player"]["id"], signedIn.profile->id);

    // The next start of the client opens the same account with what it stored.
    client.Open(services->origin).Start();
    const AccountStatus again = client.StatusOf({AccountPhase::SignedIn, AccountPhase::SignedOut});
    ASSERT_EQ(again.phase, AccountPhase::SignedIn) << again.message;
    EXPECT_EQ(again.profile->id, signedIn.profile->id);

    // The website account signs in by password as well.
    client.adapter().SignOut();
    client.StatusOf(AccountPhase::SignedOut);
    client.adapter().BeginPasswordLogin("Maelle", "correct horse battery");
    const AccountStatus byPassword = client.StatusOf({AccountPhase::SignedIn, AccountPhase::SignedOut});
    ASSERT_EQ(byPassword.phase, AccountPhase::SignedIn) << byPassword.message;
    EXPECT_EQ(byPassword.profile->id, signedIn.profile->id);
}

TEST_P(AccountServices, ADeviceDeniedOnTheWebsiteStaysSignedOut) {
    ASSERT_EQ(services->Admin({"--add-player", "Brune"}, "granite ledge 42\n"), 0) << services->Errors();
    client.adapter().BeginLogin();
    const AccountStatus waiting = client.StatusOf(AccountPhase::AwaitingDevice);
    Website website(temp.path() / "browser");
    ASSERT_TRUE(website.ok()) << website.failure();
    website.SignInAndDecide(waiting.verificationLink, "Brune", "granite ledge 42", "deny");
    ASSERT_FALSE(HasFailure());
    const AccountStatus outcome = client.AwaitDeviceOutcome();
    EXPECT_EQ(outcome.phase, AccountPhase::SignedOut);
    EXPECT_EQ(outcome.message, "Sign-in was declined or expired.");
    EXPECT_FALSE(client.Stored());
}

// The code the terminal shows, approved by the operator's command on the
// service's state, as the scripts print it.
TEST_P(AccountServices, TheTerminalsCodeApprovedByTheOperatorSignsTheDeviceIn) {
    ASSERT_EQ(services->Admin({"--add-player", "Brune"}, "granite ledge 42\n"), 0) << services->Errors();
    client.adapter().BeginLogin();
    const AccountStatus waiting = client.StatusOf(AccountPhase::AwaitingDevice);
    const std::string prefix = "Account: approve this device at " + waiting.verificationLink + " (code ";
    std::string code;
    for (const std::string& line : client.Logged()) {
        if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + 2) {
            code = line.substr(prefix.size(), line.size() - prefix.size() - 2);
        }
    }
    ASSERT_EQ(code, waiting.userCode);
    ASSERT_EQ(services->Admin({"--approve", code, "--player", "Brune"}), 0) << services->Errors();
    const AccountStatus signedIn = client.AwaitDeviceOutcome();
    ASSERT_EQ(signedIn.phase, AccountPhase::SignedIn) << signedIn.message;
    EXPECT_EQ(signedIn.profile->displayName, "Brune");
}

TEST_P(AccountServices, PasswordSignInAnswersBecomeTheClientsMessages) {
    ASSERT_EQ(services->Admin({"--add-player", "Brune"}, "granite ledge 42\n"), 0) << services->Errors();
    const struct {
        const char* login;
        const char* password;
        AccountPhase phase;
        const char* message;
    } cases[] = {
        {"Brune", "granite ledge 41", AccountPhase::SignedOut, "Incorrect username or password."},
        {"Nobody", "granite ledge 42", AccountPhase::SignedOut, "Incorrect username or password."},
        {"Brune", "granite ledge 42", AccountPhase::SignedIn, ""},
    };
    for (const auto& c : cases) {
        client.adapter().BeginPasswordLogin(c.login, c.password);
        const AccountStatus status = client.StatusOf({AccountPhase::SignedIn, AccountPhase::SignedOut});
        EXPECT_EQ(status.phase, c.phase) << c.login << " / " << c.password;
        EXPECT_EQ(status.message, c.message) << c.login << " / " << c.password;
    }
    EXPECT_EQ(client.seen.back().profile->displayName, "Brune");
}

TEST_P(AccountServices, AnExpiredAccessTokenIsRefreshedOnceAndTheOldRefreshTokenIsSpent) {
    ASSERT_EQ(SignInByPassword("Brune", "granite ledge 42").phase, AccountPhase::SignedIn);
    const nlohmann::json before = client.Stored().value();
    // The service's clock passes the access token's lifetime; the client's
    // own clock still holds it valid, so the service's 401 starts the refresh.
    services->AdvanceClock(16 * 60);
    ASSERT_EQ(MeStatus(before["accessToken"]), 401);

    client.Open(services->origin).Start();
    const AccountStatus restored = client.StatusOf({AccountPhase::SignedIn, AccountPhase::SignedOut,
                                                    AccountPhase::Offline});
    ASSERT_EQ(restored.phase, AccountPhase::SignedIn) << restored.message;
    EXPECT_EQ(restored.profile->displayName, "Brune");
    const nlohmann::json after = client.Stored().value();
    EXPECT_NE(after["accessToken"], before["accessToken"]);
    EXPECT_NE(after["refreshToken"], before["refreshToken"]);
    EXPECT_EQ(MeStatus(after["accessToken"]), 200);
    // A refresh token works once: the spent one is refused.
    const httplib::Result replayed = Post("/v1/game/refresh", {{"refreshToken", before["refreshToken"]}});
    ASSERT_TRUE(replayed);
    EXPECT_GE(replayed->status, 400);
    EXPECT_LT(replayed->status, 500);
}

TEST_P(AccountServices, ABannedAccountIsBlockedUntilTheOperatorRestoresIt) {
    ASSERT_EQ(SignInByPassword("Brune", "granite ledge 42").phase, AccountPhase::SignedIn);
    ASSERT_EQ(services->Admin({"--ban", "Brune"}), 0) << services->Errors();

    // The stored sign-in meets the ban at the next start and keeps no token.
    client.Open(services->origin).Start();
    const AccountStatus blocked = client.StatusOf({AccountPhase::SignedIn, AccountPhase::Blocked});
    EXPECT_EQ(blocked.phase, AccountPhase::Blocked);
    EXPECT_EQ(blocked.message, "This account has been banned.");
    const nlohmann::json stored = client.Stored().value();
    EXPECT_EQ(stored["banned"], true);
    EXPECT_EQ(stored["accessToken"], "");
    EXPECT_EQ(stored["refreshToken"], "");

    client.adapter().BeginPasswordLogin("Brune", "granite ledge 42");
    const AccountStatus refused = client.StatusOf({AccountPhase::SignedIn, AccountPhase::Blocked, AccountPhase::SignedOut});
    EXPECT_EQ(refused.phase, AccountPhase::Blocked);
    EXPECT_EQ(refused.message, "This account has been suspended.");

    ASSERT_EQ(services->Admin({"--unban", "Brune"}), 0) << services->Errors();
    client.adapter().BeginPasswordLogin("Brune", "granite ledge 42");
    const AccountStatus restored = client.StatusOf({AccountPhase::SignedIn, AccountPhase::Blocked, AccountPhase::SignedOut});
    EXPECT_EQ(restored.phase, AccountPhase::SignedIn) << restored.message;
}

TEST_P(AccountServices, SigningOutEndsTheTokensAtTheService) {
    ASSERT_EQ(SignInByPassword("Brune", "granite ledge 42").phase, AccountPhase::SignedIn);
    const nlohmann::json stored = client.Stored().value();
    const std::string access = stored["accessToken"], refresh = stored["refreshToken"];
    ASSERT_EQ(MeStatus(access), 200);

    client.adapter().SignOut();
    EXPECT_EQ(client.StatusOf(AccountPhase::SignedOut).message, "Signed out.");
    EXPECT_FALSE(client.Stored()) << "the vault is erased";
    EXPECT_EQ(MeStatus(access), 401) << "the access token ended with the sign-out";
    const httplib::Result refreshed = Post("/v1/game/refresh", {{"refreshToken", refresh}});
    ASSERT_TRUE(refreshed);
    EXPECT_GE(refreshed->status, 400);
    EXPECT_LT(refreshed->status, 500);
}

TEST_P(AccountServices, ARestartedServiceKeepsAccountsAndSignIns) {
    ASSERT_EQ(SignInByPassword("Brune", "granite ledge 42").phase, AccountPhase::SignedIn);
    const std::string playerId = client.seen.back().profile->id;
    client.Close();
    ASSERT_EQ(services->Stop(), 0) << services->Errors();
    ASSERT_TRUE(services->Start()) << services->Errors();

    // The stored sign-in still opens the account...
    client.Open(services->origin).Start();
    const AccountStatus restored = client.StatusOf({AccountPhase::SignedIn, AccountPhase::SignedOut});
    ASSERT_EQ(restored.phase, AccountPhase::SignedIn) << restored.message;
    EXPECT_EQ(restored.profile->id, playerId);
    // ...and the password still signs in.
    client.adapter().BeginPasswordLogin("Brune", "granite ledge 42");
    const AccountStatus again = client.StatusOf({AccountPhase::SignedIn, AccountPhase::SignedOut});
    ASSERT_EQ(again.phase, AccountPhase::SignedIn) << again.message;
    EXPECT_EQ(again.profile->id, playerId);
}

INSTANTIATE_TEST_SUITE_P(Engines, AccountServices, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace zm_services_test
