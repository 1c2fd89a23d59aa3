#pragma once

// The client's shop flow over the real account adapter against the account
// service's stand-in, signed in as the stand-in's player: the menu view the
// shop screens draw comes from what the service answered.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "application/client/menus/menu_view_state.h"
#include "application/client/session/client_flows.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/credential_vault.h"
#include "infra/adapters/accounts/wall_clock.h"
#include "tests/accounts/account_service_stand_in.h"
#include "tests/accounts/account_worker_support.h"
#include "tests/client/client_fakes.h"
#include "tests/server/temp_dir.h"

namespace zm_shop_stand_in {

namespace ac = application::client;

// One offer of a single piece as the service lists it.
inline nlohmann::json OfferDocument(const std::string& id, const std::string& name, const std::string& kind, int price) {
    return {{"id", id},
            {"name", name},
            {"description", "Une pièce de la collection."},
            {"price", price},
            {"items", nlohmann::json::array({{{"id", id}, {"kind", kind}, {"name", name}, {"description", "Une pièce."}}})}};
}

struct StandInShop {
    zm_test::TempDir temp;
    zm_account_test::AccountServiceStandIn service{temp.path()};
    std::unique_ptr<infra::adapters::AccountAdapter> adapter;
    zm_client_test::WiredContext client;

    StandInShop(int balance, nlohmann::json offers, std::vector<std::string> owned = {}) {
        service.SetShop(balance, std::move(offers), std::move(owned));
        infra::adapters::AccountAdapterOptions options;
        options.accountOrigin = service.origin();
        options.websiteOrigin = zm_account_test::kStandInWebsite;
        options.vaultDirectory = (temp.path() / "zelmoran" / "accounts").string();
        options.clientVersion = "0.4.302";
        options.certificateAuthorities = service.authorityFile();
        infra::adapters::accounts::CredentialVault vault;
        vault.directory = options.vaultDirectory;
        vault.Save(service.StoredSignIn(infra::adapters::accounts::NowMs() + 3600 * 1000LL).dump());
        adapter = std::make_unique<infra::adapters::AccountAdapter>(options);
        adapter->Start();
        ac::internal::ClientContext& ctx = client.ctx;
        ctx.shop = adapter.get();
        ctx.accountState.phase = ac::AccountPhase::SignedIn;
        ctx.accountState.profile = application::accounts::Profile{zm_account_test::kStandInPlayerId, "Rin", false};
        ctx.screen = 0;
        ctx.menu.currentPage = 15;
    }

    // One poll of the shop flow, then the menu view of the shop page.
    ac::MenuViewState Refresh(int width, int height) {
        ac::internal::PollClientShop(client.ctx);
        ac::MenuViewState view = ac::internal::BuildMenuViewState(client.ctx, false);
        view.currentPage = 15;
        view.screenWidth = width;
        view.screenHeight = height;
        return view;
    }
    void Act(const ac::MenuActions& actions) { ac::internal::HandleShopActions(client.ctx, actions); }
};

}  // namespace zm_shop_stand_in
