// What the player may wear, the version the server agrees to, what each
// version carries, and the cosmetics the server publishes per slot.

#include <gtest/gtest.h>

#include <string>

#include "tests/shop/shop_fixture.h"

namespace zm_client_cosmetics_test {

using namespace zm_shop_test;
using application::client::internal::ClientRobotColorAvailable;
using application::client::internal::EffectiveClientCosmetics;
using application::client::internal::ReceiveCosmeticCapabilities;
using application::client::internal::ReceivePlayerCosmetics;
using application::client::internal::SendClientCosmetics;
using application::CosmeticLoadout;
using application::MsgCosmeticCapabilities;
using application::MsgCosmeticRequest;
using application::MsgPlayerCosmetics;

// Sets completed games to the same number as wins, so the record holds no more wins than games
// played; a test then moves one number to cross a threshold.
PlayerProfileSummary Wins(uint64_t wins) {
    PlayerProfileSummary summary;
    summary.id = kPlayer;
    PlayerLifetimeStatistics statistics;
    statistics.completed = wins;
    statistics.wins = wins;
    summary.statistics = statistics;
    return summary;
}

// A joined client with a shop port whose shop owns these items.
struct Wearing : ShopClient {
    // Starts from the fixture's shop, then replaces its owned list and drops its offers, so what
    // counts as owned is exactly the list passed in. The client is marked joined but no cosmetic
    // version is agreed: a test that needs one sets it or goes through
    // ReceiveCosmeticCapabilities.
    explicit Wearing(std::vector<std::string> owned) {
        ShopView view = Shop();
        view.owned = std::move(owned);
        view.offers.clear();
        Load(view);
        ctx.session.joined = true;
    }
    // Filters by message type, so the capability echoes that share the fake network's record are
    // not counted as requests.
    std::vector<MsgCosmeticRequest> Requests() const { return network->SentOf<MsgCosmeticRequest>(); }
};

// Each row sets one field of the chosen loadout and gives what should be worn; a refused field
// falls back to its default. With appearance 7 chosen and only "forge" owned, the worn loadout
// equals an empty one.
TEST(ClientCosmetics, TheWornLoadoutKeepsOnlyWhatIsInRangeUnlockedAndOwned) {
    struct Case {
        const char* name;
        CosmeticLoadout chosen;
        std::vector<std::string> owned;
        bool shopPort;
        CosmeticLoadout worn;
    };
    // Rows come in pairs around a rule. With a shop port, an aura must match an owned item, so
    // 0x00FF00 is refused even though "solar-aura" is owned. Without the port ownership is not
    // asked, and the same 0x00FF00 passes, but the range still holds: 0x1000000 is one above the
    // largest 24-bit colour and is refused either way.
    const Case cases[] = {
        {"character colourway 200", {.characterSkin = 200}, {}, true, {}},
        {"sapphire without ten wins", {.characterSkin = 12}, {}, true, {}},
        {"a free colourway", {.characterSkin = 3}, {}, true, {.characterSkin = 3}},
        {"launcher colourway 12 needs nothing", {.launcherSkin = 12}, {}, true, {.launcherSkin = 12}},
        {"calame not owned", {.robotAppearance = 7}, {"forge"}, true, {}},
        {"calame owned", {.robotAppearance = 7}, {"calame"}, true, {.robotAppearance = 7}},
        {"appearance 1 is none", {.robotAppearance = 1}, {}, true, {}},
        {"forge owned", {.launcherAppearance = 1}, {"forge"}, true, {.launcherAppearance = 1}},
        {"launcher appearance 2", {.launcherAppearance = 2}, {"forge"}, true, {}},
        {"solar aura owned", {.aura = 0xFFB457}, {"solar-aura"}, true, {.aura = 0xFFB457}},
        {"another aura with a shop", {.aura = 0x00FF00}, {"solar-aura"}, true, {}},
        {"another aura without a shop", {.aura = 0x00FF00}, {}, false, {.aura = 0x00FF00}},
        {"an aura out of range", {.aura = 0x1000000}, {}, false, {}},
        {"calame without a shop", {.robotAppearance = 7}, {}, false, {.robotAppearance = 7}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Wearing c(k.owned);
        // The view is already loaded when the port goes, so the null port alone lifts the
        // ownership check, not an empty or unread shop.
        if (!k.shopPort) c.ctx.shop = nullptr;
        c.ctx.menu.cosmetics = k.chosen;
        EXPECT_EQ(EffectiveClientCosmetics(c.ctx), k.worn);
        EXPECT_EQ(c.ctx.menu.cosmetics, k.chosen);  // the choice itself stays
    }
}

TEST(ClientCosmetics, ACharacterColourwayComesBackOnceItsAchievementIsReached) {
    // No profile summary is set yet: colourway 2 is free from the start, while 12 counts as locked
    // for as long as the wins are unknown.
    Wearing c({});
    EXPECT_TRUE(ClientRobotColorAvailable(c.ctx, 2));
    EXPECT_FALSE(ClientRobotColorAvailable(c.ctx, 12));
    EXPECT_FALSE(ClientRobotColorAvailable(c.ctx, 16));
    // Nine and ten sit on either side of the threshold for colourway 12. The summary is swapped on
    // the same client, so the answer must follow the current profile and not one worked out
    // earlier.
    c.ctx.profileState.summary = Wins(9);
    EXPECT_FALSE(ClientRobotColorAvailable(c.ctx, 12));
    c.ctx.profileState.summary = Wins(10);
    EXPECT_TRUE(ClientRobotColorAvailable(c.ctx, 12));
    EXPECT_TRUE(ClientRobotColorAvailable(c.ctx, 4));    // wins_1
    EXPECT_FALSE(ClientRobotColorAvailable(c.ctx, 14));  // wins_50
}

TEST(ClientCosmetics, EachVersionCarriesItsFieldsAndSendsTheOthersNeutral) {
    // The fields hold different values from one another except where small numbers run out, so a
    // field copied into the wrong place shows up in the sent loadout.
    const CosmeticLoadout chosen{.characterSkin = 2, .launcherSkin = 5, .grenadeSkin = 6, .hookSkin = 7,
                                 .aura = 0xFFB457, .robotAppearance = 4, .launcherAppearance = 1};
    struct Case {
        uint8_t version;
        int32_t aura;
        uint8_t launcher;
        uint8_t robot;
    };
    // Each version adds one field: 3 the aura, 4 the launcher appearance, 5 the robot appearance.
    // A field the version lacks goes out neutral, which is -1 for the aura and 0 for the
    // appearances.
    const Case cases[] = {{2, -1, 0, 0}, {3, 0xFFB457, 0, 0}, {4, 0xFFB457, 1, 0}, {5, 0xFFB457, 1, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.version));
        // Owning all three items keeps the ownership filter out of the way, so a neutral value in
        // the request can come only from the version.
        Wearing c({"solar-aura", "forge", "nacre"});
        c.ctx.menu.cosmetics = chosen;
        // Setting the version directly skips the negotiation, which would send messages of its own
        // and break the count of one request.
        c.ctx.session.cosmeticCapability = k.version;
        SendClientCosmetics(c.ctx);
        const auto sent = c.Requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].version, k.version);
        EXPECT_EQ(sent[0].loadout.characterSkin, 2);
        EXPECT_EQ(sent[0].loadout.hookSkin, 7);
        EXPECT_EQ(sent[0].loadout.aura, k.aura);
        EXPECT_EQ(sent[0].loadout.launcherAppearance, k.launcher);
        EXPECT_EQ(sent[0].loadout.robotAppearance, k.robot);
        EXPECT_TRUE(c.network->sent.back().reliable);
    }
    Wearing none({});
    SendClientCosmetics(none.ctx);  // no version agreed yet
    EXPECT_TRUE(none.Requests().empty());
}

TEST(ClientCosmetics, TheVersionOnlyRisesAndEachRiseIsEchoedThenAnswered) {
    Wearing c({});
    // A rise from nothing to 4 sends two messages in a fixed order: the echo of the version, then
    // a request written in that version.
    ReceiveCosmeticCapabilities(c.ctx, MsgCosmeticCapabilities{4});
    EXPECT_EQ(c.ctx.session.cosmeticCapability, 4);
    ASSERT_EQ(c.network->sent.size(), 2u);
    EXPECT_EQ(std::get<MsgCosmeticCapabilities>(c.network->sent[0].message).version, 4);
    EXPECT_EQ(std::get<MsgCosmeticRequest>(c.network->sent[1].message).version, 4);
    // From 4, a lower version, a repeat of the same one and the unknown 6 all leave the version as
    // it is and send nothing, so the count stays at 2. Accepting 5 afterwards adds one more echo
    // and request, making 4.
    for (const uint8_t ignored : {3, 4, 6, 1}) {
        ReceiveCosmeticCapabilities(c.ctx, MsgCosmeticCapabilities{ignored});
        EXPECT_EQ(c.ctx.session.cosmeticCapability, 4) << static_cast<int>(ignored);
    }
    EXPECT_EQ(c.network->sent.size(), 2u);
    ReceiveCosmeticCapabilities(c.ctx, MsgCosmeticCapabilities{5});
    EXPECT_EQ(c.ctx.session.cosmeticCapability, 5);
    EXPECT_EQ(c.network->sent.size(), 4u);

    Wearing unsent({});
    // The fake network reports zero bytes sent. The version is kept only once its echo has gone
    // out, so it stays 0 and a later offer of 5 would still count as a rise.
    unsent.network->sendBytes = 0;  // the echo cannot go out
    ReceiveCosmeticCapabilities(unsent.ctx, MsgCosmeticCapabilities{5});
    EXPECT_EQ(unsent.ctx.session.cosmeticCapability, 0);

    Wearing away({});
    // A client that has not joined ignores the offer entirely: no version stored, no echo, no
    // request.
    away.ctx.session.joined = false;
    ReceiveCosmeticCapabilities(away.ctx, MsgCosmeticCapabilities{5});
    EXPECT_EQ(away.ctx.session.cosmeticCapability, 0);
    EXPECT_TRUE(away.network->sent.empty());
}

TEST(ClientCosmetics, PublishedCosmeticsWithAnyFieldOutOfRangeAreDroppedWhole) {
    const CosmeticLoadout previous{.characterSkin = 3};
    // Sits on the upper limit of several fields (launcher colourway 15, aura 0xFFFFFF, robot
    // appearance 10, launcher appearance 1), so the row that passes proves the limits are included
    // and the failing rows step just past them.
    const CosmeticLoadout good{.characterSkin = 9, .launcherSkin = 15, .aura = 0xFFFFFF, .robotAppearance = 10,
                               .launcherAppearance = 1};
    struct Case {
        const char* name;
        MsgPlayerCosmetics message;
        bool stored;
    };
    // Builds a fresh valid message for slot 3 and changes one field, so each refused row has a
    // single cause.
    const auto with = [&](auto change) {
        MsgPlayerCosmetics message{.slot = 3, .loadout = good, .version = 5};
        change(message);
        return message;
    };
    const Case cases[] = {
        {"in range", with([](MsgPlayerCosmetics&) {}), true},
        {"robot appearance 11", with([](MsgPlayerCosmetics& m) { m.loadout.robotAppearance = 11; }), false},
        {"launcher appearance 2", with([](MsgPlayerCosmetics& m) { m.loadout.launcherAppearance = 2; }), false},
        {"aura 0x1000000", with([](MsgPlayerCosmetics& m) { m.loadout.aura = 0x1000000; }), false},
        {"aura -2", with([](MsgPlayerCosmetics& m) { m.loadout.aura = -2; }), false},
        {"hook colourway 16", with([](MsgPlayerCosmetics& m) { m.loadout.hookSkin = 16; }), false},
        {"slot 16", with([](MsgPlayerCosmetics& m) { m.slot = 16; }), false},
        {"slot -1", with([](MsgPlayerCosmetics& m) { m.slot = -1; }), false},
        {"version 4 while 5 was agreed", with([](MsgPlayerCosmetics& m) { m.version = 4; }), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Wearing c({});
        c.ctx.session.cosmeticCapability = 5;
        // Slot 3 starts with a loadout that differs from the good one. A message that was partly
        // applied would match neither, which is how the test tells a whole drop from a partial
        // one.
        c.ctx.hud.loadouts[3] = previous;
        ReceivePlayerCosmetics(c.ctx, k.message);
        EXPECT_EQ(c.ctx.hud.loadouts[3], k.stored ? good : previous);
    }

    Wearing c({});
    c.ctx.session.cosmeticCapability = 5;
    // Appearance 1 lies within the range but names nothing, so unlike the rows above the message
    // is kept: that field becomes 0 and the rest, such as colourway 9, is stored.
    ReceivePlayerCosmetics(c.ctx, with([](MsgPlayerCosmetics& m) { m.loadout.robotAppearance = 1; }));
    EXPECT_EQ(c.ctx.hud.loadouts[3].robotAppearance, 0);  // 1 is no appearance
    EXPECT_EQ(c.ctx.hud.loadouts[3].characterSkin, 9);
}

TEST(ClientCosmetics, AShopReadThatUnlocksAnItemResendsTheLoadout) {
    // Uses the plain fixture client, not Wearing, because the shop has to be read through Poll and
    // Answer for the change in ownership to be noticed.
    ShopClient c;
    c.ctx.session.joined = true;
    c.ctx.session.cosmeticCapability = 5;
    // The choice is made before "calame" is owned. The first Poll leaves the shop read open, the
    // answer brings the item, and the second Poll takes it in and sends the loadout once.
    c.ctx.menu.cosmetics.robotAppearance = 7;
    c.Poll();
    ShopView view = Shop();
    view.owned.push_back("calame");
    c.shop.Answer(view);
    c.Poll();
    const auto sent = c.network->SentOf<MsgCosmeticRequest>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].loadout.robotAppearance, 7);
    // Moves the clock on so that the shop is read again. The answer holds the same items, so the
    // request count must stay at 1.
    c.now() += 25;
    c.Poll();
    c.shop.Answer(view);  // the same collection: nothing to tell
    c.Poll();
    EXPECT_EQ(c.network->SentOf<MsgCosmeticRequest>().size(), 1u);
    // The earlier player's items must not carry over: with the new player's shop unread, a second
    // request goes out with appearance 0 in place of 7.
    c.SignIn(kOtherPlayer);  // the next player's shop is not read yet
    c.Poll();
    ASSERT_EQ(c.network->SentOf<MsgCosmeticRequest>().size(), 2u);
    EXPECT_EQ(c.network->SentOf<MsgCosmeticRequest>()[1].loadout.robotAppearance, 0);
}

}  // namespace zm_client_cosmetics_test
