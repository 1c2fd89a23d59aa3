/*
 * Runs the client's shop code against an in-memory port, so that tests decide when and how each
 * request is answered. Polling or acting on the context makes it call the port, which appends to a
 * request list; a test then queues a reply built from the last request, and the next poll takes it
 * into the shop view. The context and the test share the same port object and clock, so both see
 * each change at once. A reply can be queued only after a request exists, which is why loading is
 * poll, answer, poll.
 */
#pragma once

// A signed-in client state wired to a shop port that records every request
// and answers only when the test says, on a hand-moved clock.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "application/client/online/shop_flow.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/service_ports.h"
#include "tests/client/client_fakes.h"

namespace zm_shop_test {

using namespace application::client;
using application::client::internal::ClientContext;

inline constexpr char kPlayer[] = "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d";
// A second identity, used to check that one player's shop and answers don't reach another.
inline constexpr char kOtherPlayer[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";

class RecordingShop final : public ShopPort {
public:
    // Reads and purchases share one list, so tests can check their order and number together.
    struct Request {
        uint64_t id = 0;
        std::string player;
        std::string offer;  // empty for a read
        int price = 0;
    };
    std::vector<Request> requests;
    // Replies leave in the order they were queued. Pushing onto a deque keeps references to its
    // elements valid, so a queued event can still be edited until it is polled.
    std::deque<ShopEvent> answers;

    void ReadShop(uint64_t requestId, const std::string& playerId) override {
        requests.push_back({requestId, playerId, "", 0});
    }
    void PurchaseShopOffer(uint64_t requestId, const std::string& playerId, const std::string& offerId,
                           int price) override {
        requests.push_back({requestId, playerId, offerId, price});
    }
    // Hands over one event per call and nothing when the queue is empty, so the caller can loop
    // until it gets nullopt.
    std::optional<ShopEvent> PollShop() override {
        if (answers.empty()) return std::nullopt;
        ShopEvent event = std::move(answers.front());
        answers.pop_front();
        return event;
    }

    // Includes the read made by Load, so a loaded client starts at 1.
    size_t Reads() const {
        size_t count = 0;
        for (const Request& r : requests) count += r.offer.empty() ? 1 : 0;
        return count;
    }
    // Queues the answer to the last request.
    ShopEvent& Answer(std::optional<ShopView> shop, const std::string& error = "") {
        ShopEvent event;
        // Copies the id and player of the latest request so that the client accepts the reply.
        // `requests` must not be empty here.
        event.requestId = requests.back().id;
        event.playerId = requests.back().player;
        // An error and a shop may travel together, as when a price refusal brings the current
        // shop.
        event.error = error;
        event.shop = std::move(shop);
        answers.push_back(std::move(event));
        // Lets a test alter the queued event, for example to give it a foreign request id.
        return answers.back();
    }
};

// The second field is "robot" for each id, "forge" included, so tests tell pieces apart by id.
inline ShopItemView Item(const std::string& id) { return {id, "robot", id, "Une pièce."}; }

inline ShopOfferView Offer(const std::string& id, std::vector<std::string> items, int price, bool owned = false) {
    ShopOfferView offer;
    offer.id = id;
    offer.name = "Offre " + id;
    offer.description = "Une offre.";
    offer.price = price;
    offer.owned = owned;
    for (const std::string& item : items) offer.items.push_back(Item(item));
    return offer;
}

// A read shop: 1000 credits, "calame" on sale, "forge" owned.
inline ShopView Shop() {
    ShopView view;
    view.enabled = true;
    view.loaded = true;
    view.currency = "Éclats";
    view.balance = 1000;
    // Tests index these: 0 is "calame", 1 is "forge". Ownership is stated twice, on the offer and
    // in the `owned` list, and the two must agree.
    view.offers = {Offer("calame", {"calame"}, 300), Offer("forge", {"forge"}, 0, true)};
    view.offers[0].name = "Calame";
    view.owned = {"forge"};
    return view;
}

// The shop after "calame" was bought.
inline ShopView ShopAfterPurchase() {
    ShopView view = Shop();
    // 1000 less the price of 300.
    view.balance = 700;
    view.offers[0].owned = true;
    view.offers[0].price = 0;
    view.owned.push_back("calame");
    return view;
}

struct ShopClient : zm_client_test::WiredContext {
    RecordingShop shop;

    explicit ShopClient(const std::string& player = kPlayer) {
        // The context keeps the address of this member, so the object must not be copied or moved
        // once built.
        ctx.shop = &shop;
        SignIn(player);
        ctx.screen = 0;
        // The shop page, where purchases are accepted and reads repeat; tests that need another
        // page change it afterwards.
        ctx.menu.currentPage = 15;
    }
    // Changes the account alone. The shop state notices a new player at the next Poll.
    void SignIn(const std::string& player) {
        ctx.accountState.phase = AccountPhase::SignedIn;
        ctx.accountState.profile = application::accounts::Profile{player, "Rin", false};
    }
    // Returned by reference so that tests can write `c.now() += 25`, in seconds.
    double& now() { return ports.clock.now; }
    void Poll() { application::client::internal::PollClientShop(ctx); }
    void Act(const MenuActions& actions) { application::client::internal::HandleShopActions(ctx, actions); }
    const ShopView& view() const { return ctx.shopState.view; }
    // The first read of the signed-in player answered with `view`.
    void Load(ShopView view = Shop()) {
        // This poll must send a read, otherwise Answer would have no request to reply to. The
        // second poll takes the reply, leaving one recorded request and none pending.
        Poll();
        shop.Answer(std::move(view));
        Poll();
    }
};

}  // namespace zm_shop_test
