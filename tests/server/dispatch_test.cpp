/*
 * Drives the server through the callbacks that `SetupCallbacks` installs, the way a network port
 * would: connect, message, disconnect. The tests then read the runtime state, the messages kept by
 * the recording port and the lines kept by the logger. Joining gives a peer the lowest free slot,
 * and from then on per-player data is indexed by slot while capability sets are keyed by peer.
 * Input takes one of two paths: legacy inputs are buffered as runs, and batches from streaming
 * peers go into a timeline. In both cases receiving only stores the input; a separate prepare call
 * applies it for a step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "application/server/input_streams.h"
#include "application/server/join.h"
#include "application/server/message_dispatch.h"
#include "application/server/server_runtime_state.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "tests/server/fake_clock.h"
#include "tests/server/recording_network_port.h"

namespace {

using application::NetworkMessage;
using application::server::internal::ServerRuntimeState;
namespace internal = application::server::internal;

// Copies at most the size of the field. A name of 16 bytes or more fills it and leaves no NUL,
// which is why the name test writes one itself.
application::MsgJoin Named(const std::string& name) {
    application::MsgJoin join;
    std::copy_n(name.begin(), std::min(name.size(), join.name.size()), join.name.begin());
    return join;
}

// Builds a server state with no map folder and default options. Peers are plain numbers chosen by
// each test, and nothing happens between calls, so a test controls the order of every event.
struct DispatchFixture : ::testing::Test {
    DispatchFixture() {
        auto owned = std::make_unique<zm_test::RecordingNetworkPort>();
        // The raw pointer is taken before ownership moves into the state; it may be used only
        // while `state` lives.
        port = owned.get();
        state = std::make_unique<ServerRuntimeState>(std::move(owned), repository, clock, logger,
                                                     application::server::ServerOptions{}, std::filesystem::path());
        // Must come before any `Connect` or `Receive`, since both call through `state->callbacks`.
        internal::SetupCallbacks(*state);
    }

    void Connect(uint32_t peer) { state->callbacks.connected(peer); }
    void Receive(uint32_t peer, const NetworkMessage& message) { state->callbacks.message(peer, message, 1); }
    // Connects first, as a real peer would, then sends the join. Tests that announce capabilities
    // before joining do the two steps themselves.
    void Join(uint32_t peer, const std::string& name = "Robot") {
        Connect(peer);
        Receive(peer, NetworkMessage(Named(name)));
    }
    bool Logged(const std::string& text) const {
        return std::any_of(logger.info.begin(), logger.info.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    infra::adapters::FilesystemMapRepository repository{std::filesystem::path()};
    zm_test::FakeClock clock;
    zm_test::RecordingLogger logger;
    zm_test::RecordingNetworkPort* port = nullptr;
    // Declared last, so it is destroyed first, before the repository, clock and logger it was
    // built with.
    std::unique_ptr<ServerRuntimeState> state;
};

TEST(JoinNames, ANameThatBreaksTheRulesOrTakesTheServersNameBecomesTheDefault) {
    struct Case {
        std::string sent;
        std::string shown;
    };
    // A name is replaced whole, not repaired: one control character or a broken UTF-8 sequence
    // gives "Player". The server's own name is matched without regard to case.
    const Case cases[] = {
        {"", "Player"},
        {"Robot", "Robot"},
        {"fifteen-letters", "fifteen-letters"},
        {"sixteen-letters!", "sixteen-letters"},  // the field keeps 15 bytes and a NUL
        {"Serveur", "Player"},
        {"SERVEUR", "Player"},
        {"bad\x01name", "Player"},
        {"\xff\xfe", "Player"},
        {"abcdefghijklm\xc3\xa9", "abcdefghijklm\xc3\xa9"},  // a two-byte letter ending at byte 15
        {"abcdefghijklmn\xc3\xa9", "Player"},  // the same letter cut in two by the field
    };
    for (const Case& c : cases) {
        application::MsgJoin join = Named(c.sent);
        // Ends the field at byte 15. For the last row, 14 letters plus a two-byte letter make 16
        // bytes, so the NUL overwrites the second byte and leaves half a letter, which is invalid.
        join.name.back() = '\0';
        EXPECT_EQ(internal::PlayerNameFromJoin(join), c.shown) << c.sent;
    }
}

TEST_F(DispatchFixture, AConnectingPeerIsOfferedSevenAndEightFirst) {
    Connect(3);
    // At least two, because only the first two messages are fixed here; others may follow them.
    ASSERT_GE(port->sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto* caps = std::get_if<application::MsgNetworkCapabilities>(&port->sent[i].message);
        ASSERT_NE(caps, nullptr);
        // Index 0 must be version 7 and index 1 version 8, so the order matters as well as the
        // content.
        EXPECT_EQ(caps->version, 7 + i);
        EXPECT_TRUE(port->sent[i].reliable);
    }
    EXPECT_TRUE(Logged("[Server] Peer 3 connected."));
}

TEST_F(DispatchFixture, MessagesThatMustChangeNothingChangeNothing) {
    Join(1);
    ASSERT_EQ(state->players_by_peer.size(), 1u);
    // Taken after the join, so any reply to the three messages below would change the count.
    const size_t sent = port->sent.size();

    Receive(1, NetworkMessage(Named("Again")));          // a second join from a player
    Receive(1, NetworkMessage(application::MsgSnapshot{}));  // the server's own kind
    Receive(1, NetworkMessage(application::MsgWelcome{}));
    EXPECT_EQ(port->sent.size(), sent);
    EXPECT_EQ(state->players_by_peer.size(), 1u);
    EXPECT_STREQ(state->game.world->TryGetPlayerState(0)->name.data(), "Robot");

    Connect(2);
    // Marks the peer as closing by hand, after the connect, so the join is the first message to
    // meet the mark.
    state->closing.insert(2);
    Receive(2, NetworkMessage(Named("Closing")));
    EXPECT_EQ(state->players_by_peer.count(2), 0u) << "a closing peer reaches no handler";
}

TEST_F(DispatchFixture, DisconnectingClearsTheSlotAndIsHarmlessWhenRepeated) {
    Join(1);
    Join(2);
    // Peer 1 holds slot 0. The host, pause, chat and compact entries are planted so that the
    // disconnect has something to clear in each place.
    state->host_peer = 1;
    state->paused = true;
    state->chat_limiters[0].count = 3;
    state->capabilities.compact.insert(1);

    state->callbacks.disconnected(1);
    EXPECT_EQ(state->host_peer, -1);
    EXPECT_FALSE(state->paused);
    EXPECT_EQ(state->players_by_peer.count(1), 0u);
    EXPECT_EQ(state->peers_by_slot.count(0), 0u);
    EXPECT_FALSE(state->game.world->HasPlayer(0));
    EXPECT_EQ(state->chat_limiters[0].count, 0u);
    EXPECT_EQ(state->capabilities.compact.count(1), 0u);
    EXPECT_TRUE(Logged("[Server] Player 0 disconnected (peer 1)."));

    // Line counts show which calls log. The repeated disconnect adds none, connecting peer 9 adds
    // one, and dropping it before a join adds none, which gives `lines + 1`.
    const size_t lines = logger.info.size();
    state->callbacks.disconnected(1);  // the port reports a peer the server dropped itself
    Connect(9);
    const size_t afterConnect = logger.info.size();
    state->callbacks.disconnected(9);  // never joined
    EXPECT_EQ(logger.info.size(), afterConnect);
    EXPECT_EQ(afterConnect, lines + 1);
    // Peer 2 in slot 1 must outlive all three disconnects.
    EXPECT_EQ(state->players_by_peer.size(), 1u);
    EXPECT_TRUE(state->game.world->HasPlayer(1));
}

TEST_F(DispatchFixture, TheLowestFreeSlotIsTakenAndASecondPlayerEndsAPause) {
    state->options.max_players = 4;
    Join(10);
    Join(11);
    Join(12);
    // Slots 0, 1 and 2 went to peers 10, 11 and 12. Freeing slot 1 leaves 1 and 3 open, so peer 13
    // must get 1.
    state->callbacks.disconnected(11);
    // Host and pause are set only after the earlier joins, since a join ends a pause and would
    // undo the setup.
    state->host_peer = 10;
    state->paused = true;
    port->sent.clear();
    Join(13);
    EXPECT_EQ(state->players_by_peer.at(13), 1);
    EXPECT_FALSE(state->paused);
    bool hostTold = false;
    for (const auto& s : port->SentOf<application::MsgSessionInfo>()) {
        // Looks only at messages addressed to the host alone. If several match, the last one
        // decides.
        if (s.peers == std::vector<uint32_t>{10}) {
            hostTold = std::get<application::MsgSessionInfo>(s.message).accepted;
        }
    }
    EXPECT_TRUE(hostTold);
}

TEST_F(DispatchFixture, AMapFromAPlayerWhoIsNotTheHostIsIgnored) {
    Join(1);
    const int width = state->game.map.width;
    application::MsgMapData upload;
    // A width that differs from the current one, so an accepted upload could not go unnoticed.
    upload.document.map.width = width + 7;
    const size_t sent = port->sent.size();
    Receive(1, NetworkMessage(upload));
    EXPECT_EQ(state->game.map.width, width);
    EXPECT_EQ(port->sent.size(), sent);
}

// The sequence number travels in the `tick` field; `right` is the only control set, so two inputs
// with equal `right` hold the same controls.
application::MsgInput Legacy(uint32_t sequence, signed char right) {
    application::MsgInput input;
    input.tick = sequence;
    input.input.right = right;
    return input;
}

TEST_F(DispatchFixture, IdenticalLegacyInputsFormOneRunAppliedOncePerSequence) {
    Join(1);
    for (uint32_t s = 1; s <= 9; ++s) Receive(1, NetworkMessage(Legacy(s, 1)));
    // Nine inputs with equal controls share one buffer entry, yet each sequence is still applied
    // in its own step below, so the acknowledged sequence rises by one at a time.
    ASSERT_EQ(state->buffered_legacy_inputs[0].size(), 1u);
    for (uint32_t step = 1; step <= 9; ++step) {
        internal::PrepareLegacyInput(*state, 0, step);
        EXPECT_EQ(state->applied_sequences[0], step);
        EXPECT_EQ(state->step_input.slots[0].right, 1);
    }
    EXPECT_TRUE(state->buffered_legacy_inputs[0].empty());
    // Nothing newer: the current input repeats.
    internal::PrepareLegacyInput(*state, 0, 10);
    // An empty buffer does not count as a missing player: the slot stays present and keeps moving
    // right.
    EXPECT_EQ(state->step_input.present[0], 1);
    EXPECT_EQ(state->step_input.slots[0].right, 1);

    // Alternating controls prevent merging, so the ten inputs make ten runs. The buffer holds
    // eight and drops the oldest: 20 and 21 go, and 22 is at the front.
    for (uint32_t s = 20; s < 30; ++s) Receive(1, NetworkMessage(Legacy(s, static_cast<signed char>(s % 2))));
    ASSERT_EQ(state->buffered_legacy_inputs[0].size(), 8u);
    EXPECT_EQ(state->buffered_legacy_inputs[0].front().first_sequence, 22u);
    Receive(1, NetworkMessage(Legacy(29, 0)));  // not above the last sequence
    EXPECT_EQ(state->buffered_legacy_inputs[0].size(), 8u);
}

TEST_F(DispatchFixture, InputBatchesNeedTheStreamFlagTheEpochAndACountOfOneToSix) {
    Connect(1);
    // Announced before the join, so the slot is already on the stream path when the player is
    // seated.
    Receive(1, NetworkMessage(application::MsgNetworkCapabilities{3}));
    Receive(1, NetworkMessage(Named("Streamer")));
    ASSERT_TRUE(state->input_stream[0]);
    application::MsgInputBatch batch;
    batch.version = 2;
    batch.mapGeneration = state->session_epoch;
    batch.count = 1;
    batch.inputs[0] = Legacy(5, 1);
    struct Case {
        const char* name;
        uint32_t epoch;
        uint8_t count;
        uint16_t version;
        bool primes;
    };
    // The good batch must stay last: once primed, the slot would remain so and the refused rows
    // could not show `false`. Each refused row differs from it in one value.
    const Case cases[] = {{"old epoch", state->session_epoch - 1, 1, 2, false},
                          {"count 0", state->session_epoch, 0, 2, false},
                          {"count 7", state->session_epoch, 7, 2, false},
                          {"version 8 unannounced", state->session_epoch, 1, 8, false},
                          {"good", state->session_epoch, 1, 2, true}};
    for (const Case& c : cases) {
        batch.mapGeneration = c.epoch;
        batch.count = c.count;
        batch.version = c.version;
        Receive(1, NetworkMessage(batch));
        EXPECT_EQ(state->primed[0], c.primes) << c.name;
    }
    // Depth 1 shows that the four refused batches left nothing in the timeline.
    EXPECT_EQ(state->input_timelines[0].Depth(), 1u);
    // Legacy inputs from a streaming slot are ignored.
    Receive(1, NetworkMessage(Legacy(50, 1)));
    EXPECT_TRUE(state->buffered_legacy_inputs[0].empty());
    // The input is prepared for the step after the current tick. Sequence 5 then appears both as
    // the applied sequence and in the player's state.
    ASSERT_TRUE(internal::PrepareStreamInput(*state, 0, state->server_tick + 1));
    EXPECT_EQ(state->applied_sequences[0], 5u);
    EXPECT_EQ(state->game.world->TryGetPlayerState(0)->inputSequence, 5);
}

// Each announced version puts the peer in every set up to it, and always in
// the compact set and on the stream path; a version past 8 changes nothing.
TEST_F(DispatchFixture, CapabilitiesFiveToEightFillTheirSetsUpToTheVersion) {
    struct Case {
        uint16_t version;
        bool v5, v6, v7, v8;
    };
    const Case cases[] = {{5, true, false, false, false},
                          {6, true, true, false, false},
                          {7, true, true, true, false},
                          {8, true, true, true, true},
                          {9, false, false, false, false}};
    // Every row uses a new peer, because the sets keep what was added and an earlier version would
    // hide a missing entry.
    uint32_t peer = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ++peer;
        Join(peer);
        // Looked up rather than assumed: the sets are checked by peer, but the stream flag is
        // stored by slot.
        const int slot = state->players_by_peer.at(peer);
        Receive(peer, NetworkMessage(application::MsgNetworkCapabilities{c.version}));
        const internal::CapabilityPeers& caps = state->capabilities;
        EXPECT_EQ(caps.version5.count(peer), c.v5 ? 1u : 0u);
        EXPECT_EQ(caps.version6.count(peer), c.v6 ? 1u : 0u);
        EXPECT_EQ(caps.version7.count(peer), c.v7 ? 1u : 0u);
        EXPECT_EQ(caps.version8.count(peer), c.v8 ? 1u : 0u);
        // The `v5` column serves again here, as all versions from 5 to 8 also mean compact and
        // stream; version 9 sets neither.
        EXPECT_EQ(caps.compact.count(peer), c.v5 ? 1u : 0u);
        EXPECT_EQ(state->input_stream[slot], c.v5);
    }
}

// A press counter that rose clears what the simulation marks while a button
// stays held, so the press acts though the button was held the step before;
// a counter that stayed leaves every mark.
TEST_F(DispatchFixture, ANewPressClearsItsHeldMarkAndAHookPressResetsTheHook) {
    Connect(1);
    Receive(1, NetworkMessage(application::MsgNetworkCapabilities{3}));
    Receive(1, NetworkMessage(Named("Streamer")));
    ASSERT_TRUE(state->input_stream[0]);
    core::GameWorld& world = *state->game.world;
    // Kept across calls of `next`, so the press counters add up. Each call raises at most one, and
    // the counters raised before must count as unchanged.
    application::MsgInput input = Legacy(5, 0);
    const uint32_t base = state->server_tick;
    uint32_t step = 0;
    // One input a step, each consumed at the step after it came.
    const auto next = [&](const std::function<void(application::MsgInput&)>& press) {
        core::PlayerStateComponent& player = *world.TryGetMutablePlayerState(0);
        // All marks are set again on each call, so every press is tested alone. `portalButtons` 3
        // holds both portal bits.
        player.jumpHeld = true;
        player.portalButtons = 3;
        core::HookComponent& hook = *world.TryGetMutablePlayerHook(0);
        hook.state = 2;
        hook.hookedPlayer = 4;
        // A point far from the robot, so the reset of the hook shows in its tip as well.
        hook.tip = core::Vec2{900.0f, 900.0f};
        // The sequence must rise with each call; the first one sends 6.
        ++input.tick;
        press(input);
        application::MsgInputBatch batch;
        batch.version = 2;
        batch.mapGeneration = state->session_epoch;
        batch.count = 1;
        batch.inputs[0] = input;
        // Advances the tick by hand, one per call: the first call uses `base`, the second `base +
        // 1`. The input is then prepared for the following step.
        state->server_tick = base + step++;
        Receive(1, NetworkMessage(batch));
        ASSERT_TRUE(internal::PrepareStreamInput(*state, 0, state->server_tick + 1));
        ASSERT_EQ(state->applied_sequences[0], input.tick);
    };
    const auto marks = [&] {
        const core::PlayerStateComponent& player = *world.TryGetPlayerState(0);
        const core::HookComponent& hook = *world.TryGetPlayerHook(0);
        // The portal bits are cast to int so that the tuple compares with the plain numbers below
        // and prints them as numbers.
        return std::make_tuple(player.jumpHeld, static_cast<int>(player.portalButtons), hook.state, hook.hookedPlayer);
    };
    // The baseline: with no counter raised, all four marks must survive, so later changes come
    // from the presses.
    next([](application::MsgInput&) {});
    EXPECT_EQ(marks(), std::make_tuple(true, 3, 2, 4)) << "no counter rose";
    next([](application::MsgInput& in) { ++in.jumpPresses; });
    EXPECT_EQ(marks(), std::make_tuple(false, 3, 2, 4)) << "jump";
    next([](application::MsgInput& in) { ++in.portalAPresses; });
    // Portal A clears the low bit, 3 to 2, and portal B below clears the other, 3 to 1. `jumpHeld`
    // is true again because the marks were restored and the jump counter did not move.
    EXPECT_EQ(marks(), std::make_tuple(true, 2, 2, 4)) << "portal A";
    next([](application::MsgInput& in) { ++in.portalBPresses; });
    EXPECT_EQ(marks(), std::make_tuple(true, 1, 2, 4)) << "portal B";
    // A counter may rise by more than one in a single input; even so, fire leaves the marks alone.
    next([](application::MsgInput& in) { in.firePresses += 3; });
    EXPECT_EQ(marks(), std::make_tuple(true, 3, 2, 4)) << "fire has no mark";
    next([](application::MsgInput& in) { ++in.hookPresses; });
    const core::HookComponent& hook = *world.TryGetPlayerHook(0);
    EXPECT_EQ(hook.state, 0) << "the hook is idle again";
    EXPECT_EQ(hook.hookedPlayer, -1);
    // The tip is compared with the robot's current position, so it must have left the planted
    // point at 900, 900.
    const core::Vec2 at = world.TryGetPlayerPosition(0)->value;
    EXPECT_EQ(hook.tip.x, at.x) << "resting at the robot";
    EXPECT_EQ(hook.tip.y, at.y);
}

}  // namespace
