/*
 * Runs the cosmetic handlers against a seated server with a recording port and a clock the tests
 * move by hand. A peer first negotiates a version, then sends requests carrying that same version;
 * an accepted loadout is stored under the player's slot and sent to the negotiated players, cut to
 * what each one's version carries. The tests read both ends: the stored record in the server state
 * and the messages each peer received. Peers and slots are different numbers, so peer 10 usually
 * sits in slot 0. Account items are placed in `identities` before the peer is seated.
 */
#include "application/server/cosmetics.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/server/seated_server.h"

namespace {

using application::CosmeticLoadout;
using application::MsgCosmeticCapabilities;
using application::MsgCosmeticRequest;
using application::MsgPlayerCosmetics;
using application::server::internal::ClearPlayerCosmetics;
using application::server::internal::HandleCosmeticCapabilities;
using application::server::internal::HandleCosmeticRequest;
using application::server::internal::PeerIdentity;
using zm_test::SeatedServer;

// Fixed skins let the tests compare whole loadouts with one equality. `colour` changes the
// character skin alone, which gives a valid change that needs no owned item.
CosmeticLoadout Loadout(int32_t aura, uint8_t robot = 0, uint8_t launcher = 0, uint8_t colour = 4) {
    CosmeticLoadout loadout;
    loadout.characterSkin = colour;
    loadout.launcherSkin = 2;
    loadout.grenadeSkin = 9;
    loadout.hookSkin = 15;
    loadout.aura = aura;
    loadout.robotAppearance = robot;
    loadout.launcherAppearance = launcher;
    return loadout;
}

PeerIdentity Owning(std::vector<std::string> items) {
    PeerIdentity identity;
    identity.owned_items = std::move(items);
    return identity;
}

application::server::ServerOptions LocalSessionOptions() {
    application::server::ServerOptions options;
    // This token is the only option set, and it is what separates the two fixtures: with it, a
    // player without an account keeps the items it picks.
    options.host_token = std::string(32, 'h');
    return options;
}

class CosmeticsTest : public ::testing::Test {
protected:
    explicit CosmeticsTest(application::server::ServerOptions options = {}) : server(std::move(options)) {}

    void Negotiate(uint32_t peer, uint8_t version) {
        HandleCosmeticCapabilities(*server.state, peer, MsgCosmeticCapabilities{version});
    }
    void Request(uint32_t peer, const CosmeticLoadout& loadout, uint8_t version) {
        HandleCosmeticRequest(*server.state, peer, MsgCosmeticRequest{loadout, version});
    }
    // Takes a slot, not a peer, and returns a reference into the live state, so a later request or
    // clear shows through it.
    const CosmeticLoadout& Stored(int slot) const { return server.state->cosmetic_records[slot].loadout; }

    SeatedServer server;
};

TEST_F(CosmeticsTest, TheVersionOnlyRisesAndEachRiseSendsEverySeatedLoadout) {
    server.Seat(10, 0);
    server.Seat(11, 3);
    Negotiate(10, 5);
    const auto first = server.To<MsgPlayerCosmetics>(10);
    // Two messages, one for each seated slot, the receiver's own included. Peer 11 has negotiated
    // nothing, yet its loadout is sent, with default values.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].slot, 0);
    EXPECT_EQ(first[1].slot, 3);
    EXPECT_EQ(first[1].version, 5);
    EXPECT_EQ(first[1].loadout, CosmeticLoadout{});

    // Lower, equal and too high versions are all ignored: 6 does not lift the record above 5, and
    // 0 does not reset it.
    for (uint8_t version : {3, 5, 6, 1, 0}) Negotiate(10, version);
    EXPECT_EQ(server.state->cosmetic_records[0].version, 5);
    EXPECT_EQ(server.To<MsgPlayerCosmetics>(10).size(), 2u) << "nothing more was sent";

    Negotiate(99, 5);  // not a player
    EXPECT_TRUE(server.To<MsgPlayerCosmetics>(99).empty());
}

TEST_F(CosmeticsTest, ARequestNeedsTheNegotiatedVersion) {
    server.Seat(10, 0);
    Request(10, Loadout(-1), 5);
    EXPECT_EQ(Stored(0), CosmeticLoadout{}) << "before any version";
    Negotiate(10, 4);
    // Version 5 is known to the server, but this peer settled on 4; the request must match
    // exactly, not merely be supported.
    Request(10, Loadout(-1), 5);
    EXPECT_EQ(Stored(0), CosmeticLoadout{}) << "another version than the negotiated one";
    Request(10, Loadout(-1), 4);
    EXPECT_EQ(Stored(0), Loadout(-1));
}

TEST_F(CosmeticsTest, ChangesAreSpacedAndAnUnchangedLoadoutSendsNothing) {
    server.Seat(10, 0);
    server.Seat(11, 1);
    Negotiate(10, 3);
    Negotiate(11, 5);
    // Drops the messages sent by the two negotiations, so the counts below cover the requests
    // alone.
    server.port->sent.clear();

    Request(10, Loadout(-1, 0, 0, 11), 3);
    const double next = server.state->cosmetic_records[0].next_change_time;
    // An accepted change opens a window of 0.25 s before the next one.
    EXPECT_DOUBLE_EQ(next, server.clock.now + 0.25);
    server.clock.now += 0.1;
    Request(10, Loadout(-1, 0, 0, 12), 3);
    EXPECT_EQ(Stored(0).characterSkin, 11) << "a second change 0.1 s later is ignored";
    // Now 0.3 s after the first change, so the window is over and only the equality of the
    // loadouts can explain the unchanged time.
    server.clock.now += 0.2;
    Request(10, Loadout(-1, 0, 0, 11), 3);
    EXPECT_EQ(server.state->cosmetic_records[0].next_change_time, next) << "an equal loadout uses no window";

    // Three requests, one message: the early one and the equal one send nothing.
    const auto toOther = server.To<MsgPlayerCosmetics>(11);
    ASSERT_EQ(toOther.size(), 1u);
    EXPECT_EQ(toOther[0].loadout, Loadout(-1, 0, 0, 11));
    // The message carries the receiver's version, 5, not the 3 the requester negotiated.
    EXPECT_EQ(toOther[0].version, 5);
    EXPECT_EQ(server.To<MsgPlayerCosmetics>(10).size(), 1u) << "the requester hears its own change";
}

TEST_F(CosmeticsTest, ARecipientGetsOnlyWhatItsVersionCarries) {
    server.state->identities[0] = Owning({"tison", "forge", "solar-aura"});
    server.Seat(10, 0);
    server.Seat(11, 1);
    server.Seat(12, 2);
    Negotiate(10, 5);
    Negotiate(11, 3);
    Negotiate(12, 2);
    server.port->sent.clear();
    Request(10, Loadout(0xFFB457, 10, 1), 5);
    // The record keeps the full loadout; cutting happens per recipient. From the same record,
    // version 3 gets the aura without appearances and version 2 gets neither.
    EXPECT_EQ(Stored(0), Loadout(0xFFB457, 10, 1));
    EXPECT_EQ(server.To<MsgPlayerCosmetics>(11).at(0).loadout, Loadout(0xFFB457, 0, 0));
    EXPECT_EQ(server.To<MsgPlayerCosmetics>(12).at(0).loadout, Loadout(-1, 0, 0));
}

TEST_F(CosmeticsTest, AnAccountWearsOnlyItsItems) {
    server.state->identities[0] = Owning({"mistral"});
    server.Seat(10, 0);
    Negotiate(10, 5);
    Request(10, Loadout(0xFFB457, 2, 1), 5);
    // Items not owned are taken off one by one and the rest is stored: "mistral" covers robot 2,
    // while the aura and launcher 1 fall back.
    EXPECT_EQ(Stored(0), Loadout(-1, 2, 0));
}

TEST_F(CosmeticsTest, OnAPublicServerAPlayerWithoutAnAccountOwnsNoPaidItem) {
    server.Seat(10, 0);
    Negotiate(10, 5);
    // Only the last argument, character colour 6, differs from the default skins; it needs no item
    // and so must survive.
    Request(10, Loadout(0xFFB457, 7, 1, 6), 5);
    EXPECT_EQ(Stored(0), Loadout(-1, 0, 0, 6)) << "colours stay, items go";
}

class LocalSessionCosmeticsTest : public CosmeticsTest {
protected:
    LocalSessionCosmeticsTest() : CosmeticsTest(LocalSessionOptions()) {}
};

TEST_F(LocalSessionCosmeticsTest, APlayerWithoutAnAccountWearsWhatItChooses) {
    server.Seat(10, 0);
    Negotiate(10, 5);
    Request(10, Loadout(0x123456, 7, 1), 5);
    EXPECT_EQ(Stored(0), Loadout(0x123456, 7, 1));
    // Steps past the 0.25 s window; otherwise the second request would be ignored and robot 7
    // would stay.
    server.clock.now += 1.0;
    Request(10, Loadout(0x123456, 1, 1), 5);
    EXPECT_EQ(Stored(0), Loadout(0x123456, 0, 1)) << "appearance 1 does not exist";
}

TEST_F(LocalSessionCosmeticsTest, RequestsBelowVersionFiveLoseTheNewerFields) {
    server.Seat(10, 0);
    Negotiate(10, 3);
    Request(10, Loadout(0x123456, 7, 1), 3);
    EXPECT_EQ(Stored(0), Loadout(0x123456, 0, 0));
    // With the window over, a refusal can come only from the range check. The old aura stays; it
    // is not reset to -1.
    server.clock.now += 1.0;
    Request(10, Loadout(0x1000000, 0, 0), 3);
    EXPECT_EQ(Stored(0).aura, 0x123456) << "an aura out of range is refused whole";
}

TEST_F(CosmeticsTest, ClearingASlotTellsEveryNegotiatedPlayerButItself) {
    server.state->identities[0] = Owning({"solar-aura"});
    server.Seat(10, 0);
    server.Seat(11, 1);
    server.Seat(12, 2);
    Negotiate(10, 5);
    Negotiate(11, 5);
    Request(10, Loadout(0xFFB457), 5);
    server.port->sent.clear();

    ClearPlayerCosmetics(*server.state, 0);
    // Clearing slot 16 must add no message: peer 11 still holds exactly one below.
    ClearPlayerCosmetics(*server.state, 16);
    // Back to version 0, so whoever takes the slot next must negotiate before a request counts.
    EXPECT_EQ(server.state->cosmetic_records[0].version, 0);
    EXPECT_EQ(Stored(0), CosmeticLoadout{});
    const auto toOther = server.To<MsgPlayerCosmetics>(11);
    ASSERT_EQ(toOther.size(), 1u);
    EXPECT_EQ(toOther[0].slot, 0);
    EXPECT_EQ(toOther[0].loadout.aura, -1);
    EXPECT_TRUE(server.To<MsgPlayerCosmetics>(10).empty());
    EXPECT_TRUE(server.To<MsgPlayerCosmetics>(12).empty()) << "never negotiated";
}

}  // namespace
