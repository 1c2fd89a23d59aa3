// The development server list through the real account adapter and the
// HTTPS account stand-in, up to the client's page.

#include <gtest/gtest.h>

#include "application/client/session/client_flows.h"
#include "application/i18n.h"
#include "tests/accounts/account_service_fixture.h"
#include "tests/client/client_fakes.h"

namespace {

using namespace zm_account_test;
using namespace application::client::internal;

constexpr const char* kListPath = "/v1/game/development-servers";

// The first id is in upper case on purpose, to show that it reaches the view in lower case. The
// second entry has an empty description, which must not get the list refused.
const nlohmann::json kTwoServers = nlohmann::json::array(
    {{{"serverId", "0B8E7D6C-5A4B-4C3D-9E2F-1A0B9C8D7E6F"},
      {"name", "Essais nocturnes"},
      {"description", "Carte en cours"},
      {"address", "dev1.zelmoran.test:8303"}},
     {{"serverId", "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f"},
      {"name", "Bots"},
      {"description", ""},
      {"address", "127.0.0.1:8304"}}});

class DevelopmentServersService : public AccountServiceTest {
protected:
    // An administrator signed in through the real adapter, on the list's page.
    void SignInAdministrator() {
        // The role has to be in place before the adapter starts, because the wait below ends only
        // once the account state shows an administrator.
        service_.SetRole("admin");
        StoreSignIn();
        // The client's account step starts the adapter.
        wired_.ctx.account = &Open();
        ASSERT_TRUE(Frames([&] { return IsAdministrator(wired_.ctx.accountState); }));
        // The page is opened only after the sign-in has settled, and no frame runs here
        // afterwards. Each test can therefore still change the role or script a reply before the
        // list is first read.
        wired_.ctx.menu.currentPage = 14;
    }
    // Runs both client steps on every try and only then asks `done`, so the condition sees the
    // result of a full frame. Returns what Eventually reports, so callers assert on it.
    bool Frames(const std::function<bool()>& done) {
        return Eventually([&] {
            PollClientAccounts(wired_.ctx);
            PollClientDevelopmentServers(wired_.ctx);
            return done();
        });
    }
    const application::client::DevelopmentServersView& View() const { return wired_.ctx.developmentServers.view; }

    zm_client_test::WiredContext wired_;
};

TEST_F(DevelopmentServersService, AnAdministratorGetsTheListWithTheAccountsToken) {
    service_.SetDevelopmentServers(kTwoServers);
    SignInAdministrator();
    ASSERT_TRUE(Frames([&] { return !View().servers.empty(); })) << View().message;
    ASSERT_EQ(View().servers.size(), 2u);
    EXPECT_EQ(View().servers[0].id, "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f");
    EXPECT_EQ(View().servers[0].name, "Essais nocturnes");
    EXPECT_EQ(View().servers[1].address, "127.0.0.1:8304");
    EXPECT_EQ(View().selectedIndex, 0);
    // The last call the service saw must be the list read, so nothing else may be requested
    // between that read and this line.
    const StandInCall call = service_.Calls().back();
    EXPECT_EQ(call.method, "GET");
    EXPECT_EQ(call.path, kListPath);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(call.authorization.rfind("Bearer ", 0), 0u);
}

TEST_F(DevelopmentServersService, AdminRequiredDropsTheFlagAndSendsTheMenuToThePlayPage) {
    SignInAdministrator();
    service_.SetRole("");  // the service withdrew the rights since the sign-in
    ASSERT_TRUE(Frames([&] { return wired_.ctx.menu.currentPage == 7; }));
    // Losing the rights is not a sign-out: the profile stays and only its flag falls. The single
    // call counted at the end shows that the refused read is not repeated.
    EXPECT_EQ(wired_.ctx.accountState.phase, AccountPhase::SignedIn);
    ASSERT_TRUE(wired_.ctx.accountState.profile.has_value());
    EXPECT_FALSE(wired_.ctx.accountState.profile->administrator);
    EXPECT_FALSE(wired_.ctx.developmentServers.open);
    EXPECT_EQ(service_.CallsTo(kListPath), 1u);
}

TEST_F(DevelopmentServersService, OtherFailuresShowTheUnavailableTextAndKeepTheFlag) {
    SignInAdministrator();
    const std::string unavailable = application::client::i18n::Translate("The development server list is unavailable.");
    // A 403 alone does not take the rights away: with the code "forbidden" the flag and the page
    // both stay. A 200 whose item lacks a name and an address is handled as a failure too.
    const struct {
        const char* what;
        StandInReply reply;
    } cases[] = {
        {"server error", {500, "{}"}},
        {"another refusal", {403, R"({"code":"forbidden"})"}},
        {"a broken document", {200, R"({"items":[{"serverId":"x"}]})"}},
    };
    // The first case is read as soon as the page is polled. Each later one needs the page's clock
    // moved on by ten seconds before the list is read again.
    double refreshAfter = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service_.Script(std::string("GET ") + kListPath, {c.reply});
        wired_.ports.clock.now += refreshAfter;
        // From the second case on, the message of the previous case may still be showing. Asking
        // for a higher call count as well keeps that old text alone from ending the wait.
        const std::size_t before = service_.CallsTo(kListPath);
        ASSERT_TRUE(Frames([&] { return service_.CallsTo(kListPath) > before && !View().message.empty(); }));
        EXPECT_EQ(View().message, unavailable);
        EXPECT_TRUE(IsAdministrator(wired_.ctx.accountState));
        EXPECT_EQ(wired_.ctx.menu.currentPage, 14);
        refreshAfter = 10.0;
    }
}

}  // namespace
