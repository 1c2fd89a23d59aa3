// A stored sign-in that is there and damaged, read by the real account
// adapter with no service answering: the player is told on the sign-in card
// whatever the service answers next.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "application/client/menus/menu_view_state.h"
#include "application/client/session/client_flows.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/credential_vault.h"
#include "tests/client/client_fakes.h"
#include "tests/maps/temp_folder.h"
#include "tests/support/free_port.h"

namespace {

using application::client::AccountPhase;
using application::client::MenuActions;
using namespace application::client::internal;

constexpr char kLost[] = "The stored sign-in could not be read. Sign in again.";

// Polls the client's account step until the adapter reports `phase`; the
// limit only bounds a broken run.
bool PollUntilPhase(zm_client_test::WiredContext& w, AccountPhase phase) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (w.ctx.accountState.phase != phase && std::chrono::steady_clock::now() < limit) {
        PollClientAccounts(w.ctx);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return w.ctx.accountState.phase == phase;
}

std::string CardMessage(const zm_client_test::WiredContext& w) {
    return BuildMenuViewState(w.ctx, false).account.accountMessage;
}

TEST(StoredSignInLost, IsSaidBesideWhatTheServiceAnswersNext) {
    TempFolder folder;
    infra::adapters::accounts::CredentialVault vault;
    vault.directory = (folder / "accounts").string();
    {
        const auto lock = vault.Lock();
        vault.Save(R"({"accessToken":"a"})");
    }
    {
        std::fstream file(vault.Path(), std::ios::in | std::ios::out | std::ios::binary);
        // Flipped, not set: the sealed bytes are random and may already hold any value.
        file.seekg(20);
        const int sealed = file.get();
        file.seekp(20);
        file.put(static_cast<char>(sealed ^ 0xFF));
    }
    infra::adapters::AccountAdapterOptions options;
    // Nothing listens there: every call fails at once.
    options.accountOrigin = "http://127.0.0.1:" + std::to_string(zm_test::FreeLoopbackPort());
    options.websiteOrigin = options.accountOrigin;
    options.playerWebsiteOrigin = "";
    options.allowLoopback = true;
    options.vaultDirectory = vault.directory;
    options.clientVersion = "0.4.302";
    infra::adapters::AccountAdapter adapter(options);
    zm_client_test::WiredContext w;
    w.ctx.account = &adapter;

    ASSERT_TRUE(PollUntilPhase(w, AccountPhase::SignedOut));
    EXPECT_EQ(CardMessage(w), kLost);

    // The player signs in again; the service does not answer.
    MenuActions actions;
    actions.signIn = true;
    HandleAccountActions(w.ctx, actions);
    ASSERT_TRUE(PollUntilPhase(w, AccountPhase::DeviceStartFailed));
    EXPECT_EQ(CardMessage(w), std::string(kLost) + " Could not start sign-in. Try again.");
}

}  // namespace
