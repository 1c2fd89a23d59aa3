/*
 * Drives the client's HUD state through its own functions and checks the state, texts and messages
 * that come out. The tests of the kill feed, identities and scoreboard work on a bare HudState or
 * IdentityState. Those of presence, chat and frame updates use a whole client context, joined as
 * slot 0, whose network, clock, focus and keys are fakes set by hand. Time moves in those contexts
 * when a test advances the fake clock or passes a frame length, so limits and expiries are met
 * exactly. Names reach the HUD along three paths, the published identities, the snapshot and the
 * world, and several tests fix which one wins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/client/view/hud_updates.h"
#include "application/client/view/scoreboard.h"
#include "application/client/view/translated_format.h"
#include "application/i18n.h"
#include "application/managed_match_messages.h"
#include "core/game_world.h"
#include "tests/client/client_fakes.h"
#include "tests/client/screen_fakes.h"
#include "tests/client/snapshot_fixture.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;
using application::MsgSnapshot;
using application::accounts::Profile;

// The count goes back to 0 so that the player SnapshotWithPlayer put in is overwritten. Entries
// are filled in the order given, so an entry's index is not its slot: in {{0, "me"}, {5, "e"}, {2,
// ""}} slot 2 sits at index 2 by chance, slot 5 at index 1.
MsgSnapshot SnapshotOf(uint32_t tick, std::initializer_list<std::pair<int, const char*>> players) {
    MsgSnapshot snapshot = SnapshotWithPlayer(tick, 0);
    snapshot.playerCount = 0;
    for (const auto& [slot, name] : players) {
        application::SnapshotPlayer& player = snapshot.players[snapshot.playerCount++];
        player = application::SnapshotPlayer{};
        player.id = slot;
        // strncpy writes no terminator when the name fills the whole length it is given. Copying
        // one byte less leaves the last byte as the reset entry above had it.
        std::strncpy(player.name.data(), name, player.name.size() - 1);
    }
    return snapshot;
}

// Reads the first eventCount entries alone, because the array keeps its full size whatever number
// of lines is shown.
std::vector<float> SecondsLeft(const HudState& hud) {
    std::vector<float> left;
    for (int i = 0; i < hud.eventCount; ++i) left.push_back(hud.events[static_cast<size_t>(i)].secondsLeft);
    return left;
}

TEST(ClientHudState, DefaultsShowNothingYetWithTheFullExpressionLevel) {
    HudState hud;
    EXPECT_EQ(hud.eventCount, 0);
    EXPECT_TRUE(hud.chat.entries.empty());
    EXPECT_EQ(hud.identities, nullptr);
    EXPECT_EQ(hud.expressions.capability, 2);
    EXPECT_TRUE(hud.showFps);
    EXPECT_EQ(hud.spectatedSlot, -1);
    EXPECT_EQ(ResolvePlayerName(hud, 3, "Ann"), "Ann");
}

// Six kills go into a feed of five, so killer 0 is pushed out and actors 1 to 5 move up to indexes
// 0 to 4. The presence line then pushes out actor 1 as well: both kinds of line share the same
// five places. A presence line has no second player, hence target -1.
TEST(ClientHudKillfeed, AFullFeedDropsItsOldestLine) {
    HudState hud;
    for (int killer = 0; killer < 6; ++killer) AddKillfeedEntry(hud, killer, 9);
    ASSERT_EQ(hud.eventCount, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(hud.events[static_cast<size_t>(i)].actor, i + 1);
    AddPresenceEntry(hud, 4, HudEventKind::Left, "Bo");
    EXPECT_EQ(hud.events[0].actor, 2);
    EXPECT_EQ(hud.events[4].kind, HudEventKind::Left);
    EXPECT_EQ(hud.events[4].target, -1);
    EXPECT_EQ(hud.events[4].text, "Bo");
}

// After one second the lines hold -0.5, 2 and 4 seconds. The first goes and the others close the
// gap, so index 0 now belongs to actor 1.
TEST(ClientHudKillfeed, AgingRemovesLinesThatRunOutAndKeepsTheOrder) {
    HudState hud;
    for (int i = 0; i < 3; ++i) AddKillfeedEntry(hud, i, 9);
    hud.events[0].secondsLeft = 0.5f;
    hud.events[1].secondsLeft = 3.0f;
    hud.events[2].secondsLeft = 5.0f;
    UpdateKillfeed(hud, 1.0f);
    EXPECT_EQ(SecondsLeft(hud), (std::vector<float>{2.0f, 4.0f}));
    EXPECT_EQ(hud.events[0].actor, 1);
    UpdateKillfeed(hud, 2.0f);  // exactly its time left: 0 is not above 0
    EXPECT_EQ(SecondsLeft(hud), (std::vector<float>{2.0f}));
}

// The first argument is the killer, the second the victim. Slot 3 dies three times, by its own
// hand, by the world (-1) and by slot 5, but its own kill earns nothing. Its single kill comes
// from the call with victim 16, which is outside the table and so gets no death counted. Pruning
// then zeroes slot 5, which the snapshot no longer lists.
TEST(ClientHudKillfeed, CombatCountsSkipSelfAndWorldKillsAndFollowTheSnapshot) {
    HudState hud;
    CountCombatEvent(hud, 3, 3);
    CountCombatEvent(hud, -1, 3);
    CountCombatEvent(hud, 3, 16);
    CountCombatEvent(hud, 5, 3);
    EXPECT_EQ(hud.combat[3].deaths, 3u);
    EXPECT_EQ(hud.combat[3].kills, 1u);
    EXPECT_EQ(hud.combat[5].kills, 1u);
    PruneCombat(hud, SnapshotOf(10, {{3, "c"}}));
    EXPECT_EQ(hud.combat[3].deaths, 3u);
    EXPECT_EQ(hud.combat[5].kills, 0u);
}

// 5/8 is exactly 0.625 and must become 0.63, where printing a double with two decimals would
// normally round to the even 0.62. Zero deaths divide as one death would, so 1/0 gives 1.00. The
// largest 32-bit kill count times 100 does not fit in 32 bits, so this row needs wider arithmetic.
TEST(ClientHudKillfeed, CombatRatioIsInHundredthsRoundedHalfUp) {
    const struct {
        uint32_t kills, deaths;
        const char* text;
    } cases[] = {{3, 2, "1.50"}, {1, 3, "0.33"}, {2, 3, "0.67"}, {5, 8, "0.63"},
                 {1, 0, "1.00"}, {0, 0, "0.00"}, {4294967295u, 1, "4294967295.00"}};
    for (const auto& c : cases) EXPECT_EQ(CombatRatio(c.kills, c.deaths), c.text) << c.kills << "/" << c.deaths;
}

// A translation whose conversions differ from its key's is never used as a format.
const char* TestTranslations(const char* key) {
    // Used as a format, this would make printf read an integer argument as a pointer to text. The
    // translation below keeps the single %.1f of its key and may be used.
    if (std::strcmp(key, "%llu.%02llu") == 0) return "%s";
    if (std::strcmp(key, "%.1f Kio/s") == 0) return "%.1f KiB/s";
    return key;
}

TEST(ClientHudKillfeed, ATranslatedFormatWithOtherConversionsFallsBackToItsKey) {
    const auto saved = application::client::i18n::detail::resolver;
    // The resolver is global to the process, so it is put back at the end or later tests would
    // read these translations. The checks in between are EXPECT and not ASSERT, so a failed one
    // still reaches that last line.
    application::client::i18n::detail::resolver = TestTranslations;
    EXPECT_STREQ(TranslatedFormat("%.1f Kio/s"), "%.1f KiB/s");
    EXPECT_STREQ(TranslatedFormat("%llu.%02llu"), "%llu.%02llu");
    EXPECT_EQ(CombatRatio(3, 2), "1.50");
    application::client::i18n::detail::resolver = saved;
}

Profile Named(const char* id, const char* name, bool administrator = false) { return Profile{id, name, administrator}; }

// A null table stands for no identities at all, and clearing a slot in it gives null again.
// Callers can tell a change by comparing pointers: the same id and name, or a slot outside 0 to
// 15, return the very table passed in. A rename builds a new table, so whoever still holds the
// first one goes on reading "Ann".
TEST(ClientHudIdentities, TablesChangeOnlyByCopyAndKeepThePointerWhenNothingChanged) {
    const IdentityTable none;
    EXPECT_EQ(WithPlayerIdentity(none, 2, std::nullopt), nullptr);
    const IdentityTable first = WithPlayerIdentity(none, 2, Named("id-a", "Ann"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(WithPlayerIdentity(first, 2, Named("id-a", "Ann", true)), first);  // other fields are not compared
    EXPECT_EQ(WithPlayerIdentity(first, 16, Named("id-b", "Bob")), first);
    EXPECT_EQ(WithPlayerIdentity(first, -1, std::nullopt), first);
    const IdentityTable renamed = WithPlayerIdentity(first, 2, Named("id-a", "Annie"));
    EXPECT_NE(renamed, first);
    EXPECT_EQ((*first)[2]->displayName, "Ann");
    EXPECT_EQ((*renamed)[2]->displayName, "Annie");
}

// A snapshot that lacks a player removes the identity unless the identity was published at a later
// tick. Slot 4's, from tick 500, outlives snapshot 499, which may have been built before the
// player joined, and goes with snapshot 500. Slot 1's, from tick 0, goes at once.
TEST(ClientHudIdentities, AnIdentityPublishedAtATickSurvivesEarlierSnapshots) {
    IdentityState state;
    ReceiveIdentity(state, 1, Named("id-a", "Ann"), 0);
    ReceiveIdentity(state, 4, Named("id-d", "Dan"), 500);
    PruneIdentities(state, SnapshotOf(499, {}));
    EXPECT_FALSE((*state.table)[1].has_value());
    EXPECT_TRUE((*state.table)[4].has_value());
    PruneIdentities(state, SnapshotOf(500, {}));
    EXPECT_FALSE((*state.table)[4].has_value());
}

// An empty id, an empty name and a slot past the last are refused before anything is stored. The
// receipt tick must stay 0 too: had it become 7, the old identity would outlive snapshots that
// should prune it.
TEST(ClientHudIdentities, InvalidIdentitiesChangeNothing) {
    IdentityState state;
    ReceiveIdentity(state, 1, Named("id-a", "Ann"), 0);
    const IdentityTable before = state.table;
    ReceiveIdentity(state, 1, Named("", "Bob"), 7);
    ReceiveIdentity(state, 1, Named("id-b", ""), 7);
    ReceiveIdentity(state, 16, Named("id-b", "Bob"), 7);
    EXPECT_EQ(state.table, before);
    EXPECT_EQ(state.receivedAt[1], 0u);
}

// The name passed in is the last resort. The tutorial's "Target" replaces it for slot 7 alone and
// only while the tutorial is active, and a published identity beats both.
TEST(ClientHudIdentities, NamesPreferThePublishedIdentityThenTheTutorialTarget) {
    HudState hud;
    EXPECT_EQ(ResolvePlayerName(hud, 7, "Cible"), "Cible");
    hud.tutorial.active = true;
    EXPECT_EQ(ResolvePlayerName(hud, 7, "Cible"), "Target");
    EXPECT_EQ(ResolvePlayerName(hud, 6, "Cible"), "Cible");
    hud.identities = WithPlayerIdentity(nullptr, 7, Named("id-t", "Tess"));
    EXPECT_EQ(ResolvePlayerName(hud, 7, "Cible"), "Tess");

    core::GameState state = core::CreateGameState();
    EXPECT_EQ(LookupPlayerName(state, 2), "UNKNOWN");
    state.world->SpawnPlayerEntity(2, "Zed", {});
    // An entity whose name is blank reads "Player", which differs from the "UNKNOWN" given above
    // for a slot without an entity.
    state.world->TryGetMutablePlayerState(2)->name.fill('\0');
    EXPECT_EQ(LookupPlayerName(state, 2), "Player");
}

struct JoinedContext : WiredContext {
    JoinedContext() {
        ctx.session.joined = true;
        ctx.session.localPlayerSlot = 0;
        ctx.screen = 4;
    }
};

// The world is still empty here, so without this baseline each player already in the match would
// be announced as having just joined.
TEST(ClientHudPresence, TheFirstSnapshotAfterAWelcomeOnlySetsTheBaseline) {
    JoinedContext w;
    UpdatePlayerPresence(w.ctx, SnapshotOf(1, {{0, "me"}, {3, "c"}}));
    EXPECT_EQ(w.ctx.hud.eventCount, 0);
    EXPECT_TRUE(w.ctx.session.presencePrimed);
}

// Arrivals and departures come from comparing the authoritative world (slots 0 and 9) with the new
// snapshot (0, 5 and 2), so the call must come before that world takes the snapshot in. The
// snapshot lists 5 before 2, yet the lines follow the slots. The leaver's name has to come from
// the world, since the snapshot no longer carries it.
TEST(ClientHudPresence, JoinsAndDeparturesAddLinesInSlotOrderUnderPublishedNames) {
    JoinedContext w;
    w.ctx.session.presencePrimed = true;
    w.ctx.session.authoritative.world->SpawnPlayerEntity(0, "me", {});
    w.ctx.session.authoritative.world->SpawnPlayerEntity(9, "Gone", {});
    ReceiveIdentity(w.ctx.session.identities, 5, Named("id-e", "Eve"), 0);
    UpdatePlayerPresence(w.ctx, SnapshotOf(2, {{0, "me"}, {5, "e"}, {2, ""}}));
    ASSERT_EQ(w.ctx.hud.eventCount, 3);
    const HudEvent* lines = w.ctx.hud.events.data();
    EXPECT_EQ(lines[0].actor, 2);
    EXPECT_EQ(lines[0].text, "Joueur");
    EXPECT_EQ(lines[1].actor, 5);
    EXPECT_EQ(lines[1].text, "Eve");
    EXPECT_EQ(lines[2].kind, HudEventKind::Left);
    EXPECT_EQ(lines[2].text, "Gone");
}

// The first argument of the count is the page, the second the capability. Sectors start straight
// up, where y is negative, and run clockwise. Emote 2 among six sectors lies at 60 degrees: 78 *
// sin 60 = 67.55 and -78 * cos 60 = -39. Emote 10 is the second of four on page 1, so it lies at
// 90 degrees. An emote or capability without a sector gives the centre.
TEST(ClientHudEmoteWheel, SectorsPointersAndSelection) {
    EXPECT_EQ(EmoteWheelCount(1, 1), 0);
    EXPECT_EQ(EmoteWheelCount(1, 2), 4);
    EXPECT_EQ(EmoteWheelCount(0, 1), 6);
    EXPECT_EQ(EmoteWheelCount(0, 2), 8);
    EXPECT_EQ(EmoteWheelEntry(1, 0), 9);
    EXPECT_EQ(EmoteWheelEntry(0, 7), 8);
    const struct {
        application::Emote emote;
        uint16_t capability;
        float x, y;
    } pointers[] = {{1, 2, 0.0f, -78.0f}, {3, 2, 78.0f, 0.0f}, {2, 1, 67.55f, -39.0f}, {10, 2, 78.0f, 0.0f},
                    {7, 1, 0.0f, 0.0f},   {3, 3, 0.0f, 0.0f}};
    for (const auto& c : pointers) {
        const core::Vec2 p = EmoteWheelPointer(c.emote, c.capability);
        EXPECT_NEAR(p.x, c.x, 0.01f) << int(c.emote);
        EXPECT_NEAR(p.y, c.y, 0.01f) << int(c.emote);
    }
    // A pointer closer than 24 to the centre selects nothing, and 24 itself already selects.
    // Straight down is emote 5 among eight sectors but 4 among six. A pointer slightly left of
    // straight up still gives emote 1, because sectors are centred on their direction and the
    // angle wraps round instead of falling into the last one.
    EXPECT_EQ(SelectWheelEmote({0.0f, -23.9f}, 0, 2), 0);
    EXPECT_EQ(SelectWheelEmote({0.0f, -24.0f}, 0, 2), 1);
    EXPECT_EQ(SelectWheelEmote({0.0f, 50.0f}, 0, 2), 5);
    EXPECT_EQ(SelectWheelEmote({0.0f, 50.0f}, 0, 1), 4);
    EXPECT_EQ(SelectWheelEmote({50.0f, 0.0f}, 1, 1), 0);
    EXPECT_EQ(SelectWheelEmote({-0.5f, -50.0f}, 0, 2), 1);
    EXPECT_EQ(SelectWheelEmote({NAN, -50.0f}, 0, 2), 0);
    // Drawing and selection must agree: the pointer drawn for an emote selects that same emote.
    // Page 0 holds emotes 1 to 8, page 1 the rest.
    for (application::Emote e = 1; e <= 12; ++e) {
        EXPECT_EQ(SelectWheelEmote(EmoteWheelPointer(e, 2), e >= 9 ? 1 : 0, 2), e);
    }
}

// {30, 40} has length 50, so a limit of 10 scales it by 0.2 to {6, 8}. A length equal to the limit
// is left as it is.
TEST(ClientHudEmoteWheel, AimOffsetsAreClampedToTheirLength) {
    const struct {
        core::Vec2 offset;
        float max;
        core::Vec2 expected;
    } cases[] = {{{30, 40}, 10, {6, 8}}, {{3, 4}, 10, {3, 4}}, {{3, 4}, 5, {3, 4}}, {{NAN, 1}, 5, {NAN, 1}}};
    for (const auto& c : cases) {
        const core::Vec2 clamped = ClampAimOffset(c.offset, c.max);
        // NaN is unequal to itself, so a plain comparison with the expected value would fail even
        // when the result is right.
        if (std::isnan(c.expected.x)) {
            EXPECT_TRUE(std::isnan(clamped.x));
            continue;
        }
        EXPECT_FLOAT_EQ(clamped.x, c.expected.x);
        EXPECT_FLOAT_EQ(clamped.y, c.expected.y);
    }
}

// A world of players given as (slot, name, score); all alive.
core::GameState World(uint8_t mode, std::initializer_list<std::tuple<int, const char*, int>> players) {
    core::GameState state = core::CreateGameState();
    state.matchMode = mode;
    state.matchModeFixed = true;
    for (const auto& [slot, name, score] : players) {
        state.world->SpawnPlayerEntity(slot, name, {});
        state.world->TryGetMutablePlayerState(slot)->score = score;
    }
    return state;
}

std::vector<int> Slots(const Scoreboard& board) {
    std::vector<int> slots;
    for (const auto& row : board.rows) slots.push_back(row.slot);
    return slots;
}

// All three have score 3. Slots 2 and 4 have no deaths and come before slot 1 with two, and
// between them the lower slot goes first, although slot 4 was spawned first.
TEST(ClientHudScoreboard, ADuelTieIsOrderedByDeathsThenSlot) {
    core::GameState state = World(2, {{4, "d", 3}, {1, "a", 3}, {2, "b", 3}});
    state.scoreLimit = 5;
    HudState hud;
    hud.combat[4] = {1, 0};
    hud.combat[1] = {1, 2};
    hud.combat[2] = {1, 0};
    const Scoreboard board = BuildScoreboard(state, hud, 2, true);
    EXPECT_EQ(board.title, "DUEL / 1v1   ·   manche en 5");
    EXPECT_EQ(board.columns, (std::vector<ScoreColumn>{ScoreColumn::Score, ScoreColumn::Kills, ScoreColumn::Deaths,
                                                        ScoreColumn::Ratio}));
    EXPECT_EQ(Slots(board), (std::vector<int>{2, 4, 1}));
    EXPECT_TRUE(board.rows[0].local);
    EXPECT_EQ(board.rows[0].status, "En jeu");
    EXPECT_TRUE(board.rows[0].inGame);
    EXPECT_NE(board.help.find("\nScore : "), std::string::npos);
}

// Slot 2 leads with 7 kills in spite of its 9 deaths, then slot 1 beats slot 0 on deaths, 1
// against 5. A row's score is unsigned, so -4 has to be raised to 0 before it is stored or it
// would wrap to a huge number.
TEST(ClientHudScoreboard, TrainingOrdersByKillsThenDeathsAndANegativeScoreIsZero) {
    core::GameState state = World(1, {{0, "a", -4}, {1, "b", 0}, {2, "c", 0}});
    HudState hud;
    hud.combat[0] = {2, 5};
    hud.combat[1] = {2, 1};
    hud.combat[2] = {7, 9};
    const Scoreboard board = BuildScoreboard(state, hud, -1, false);
    EXPECT_EQ(board.title, "ENTRAÎNEMENT");
    EXPECT_EQ(board.columns, (std::vector<ScoreColumn>{ScoreColumn::Kills, ScoreColumn::Deaths}));
    EXPECT_EQ(Slots(board), (std::vector<int>{2, 1, 0}));
    for (const auto& row : board.rows) EXPECT_EQ(row.score, 0u);
    EXPECT_EQ(board.help, "Éliminations et morts comptées depuis ton arrivée.");

    core::GameState worldless = core::CreateGameState();
    // Without a world there are no rows, but the title still follows from the match mode.
    worldless.world.reset();
    worldless.matchMode = 1;
    const Scoreboard empty = BuildScoreboard(worldless, hud, -1, false);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.title, "ENTRAÎNEMENT");
}

// Slot 0's kills are its score of 4, not the 9 counted in the HUD. Slot 1 names its captor through
// the published identity, while slot 2, marked as captured by itself, gets the plain text. Slot 3
// is the local player, dead and spectating.
TEST(ClientHudScoreboard, CaptureModeCountsScoresAsKillsAndNamesTheCaptor) {
    core::GameState state = World(3, {{0, "a", 4}, {1, "b", -1}, {2, "c", 0}, {3, "d", 0}});
    auto* captured = state.world->TryGetMutablePlayerCapture(1);
    captured->isCaptured = true;
    captured->capturedBy = 0;
    state.world->TryGetMutablePlayerCapture(2)->isCaptured = true;
    state.world->TryGetMutablePlayerCapture(2)->capturedBy = 2;
    state.world->TryGetMutablePlayerCapture(0)->capturedCount = 1;
    state.world->TryGetMutablePlayerHealth(3)->alive = false;
    HudState hud;
    hud.combat[0] = {9, 0};
    hud.spectating = true;
    hud.identities = WithPlayerIdentity(nullptr, 0, Named("id-a", "Alba"));
    const Scoreboard board = BuildScoreboard(state, hud, 3, false);
    EXPECT_EQ(board.title, "ZCATCH");
    ASSERT_EQ(board.rows.size(), 4u);
    EXPECT_EQ(board.rows[0].slot, 0);
    EXPECT_EQ(board.rows[0].kills, 4u);
    EXPECT_EQ(board.rows[0].captives, 1u);
    EXPECT_EQ(board.rows[0].name, "Alba");
    std::map<int, std::string> status;
    for (const auto& row : board.rows) status[row.slot] = row.status;
    EXPECT_EQ(status[1], "Capturé par Alba");
    EXPECT_EQ(status[2], "Capturé");
    EXPECT_EQ(status[3], "Spectateur");
    EXPECT_EQ(board.help, "Morts : éliminations subies, comptées depuis ton arrivée.");
}

// With placements 3, 1, 2 the order is slots 1, 2, 0. Once slot 1 has placement 0 they are all set
// aside and round wins 3, 1, 2 give 0, 2, 1. The HUD holds a pointer to the same match object, so
// the edits below reach the next board without being assigned again.
TEST(ClientHudScoreboard, PlacementsLeadOnlyWhenEveryPlayerHasOne) {
    core::GameState state = World(1, {{0, "a", 0}, {1, "b", 0}, {2, "c", 0}});
    auto match = std::make_shared<application::MsgManagedMatchState>();
    match->participantCount = 3;
    const int wins[] = {3, 1, 2};
    const int placements[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        match->participants[static_cast<size_t>(i)].slot = i;
        match->participants[static_cast<size_t>(i)].roundWins = wins[i];
        match->participants[static_cast<size_t>(i)].placement = static_cast<uint8_t>(placements[i]);
    }
    HudState hud;
    hud.managedMatch.state = match;
    EXPECT_EQ(Slots(BuildScoreboard(state, hud, -1, false)), (std::vector<int>{1, 2, 0}));
    match->participants[1].placement = 0;
    EXPECT_EQ(Slots(BuildScoreboard(state, hud, -1, false)), (std::vector<int>{0, 2, 1}));
    match->participantCount = 2;  // slot 2 is not a participant: no rounds, no eliminations
    const Scoreboard board = BuildScoreboard(state, hud, -1, false);
    EXPECT_EQ(Slots(board), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(board.columns.front(), ScoreColumn::Rounds);
    EXPECT_EQ(board.rows[2].rounds, 0u);
}

// The context points at its own input member. Presses and typed text are given afresh for each
// Frame, whereas keys put into input.down stay held until the test takes them out.
struct ChatContext : JoinedContext {
    ScreenInput input;
    ChatContext() { ctx.input = &input; }
    // One frame with the given presses.
    bool Frame(std::initializer_list<UiKey> keys, std::string typed = {}) {
        input.NextFrame();
        for (UiKey key : keys) input.Press(key);
        input.typed = std::move(typed);
        return UpdateChat(ctx);
    }
    // A failed ASSERT returns from this helper alone, and the calling test carries on.
    void Open() {
        Frame({UiKey::Enter});
        ASSERT_TRUE(ctx.hud.chat.open);
    }
};

// The line holds 240 bytes. With 200 in it, a paste of 41 is refused outright instead of being cut
// to fit, and one of 40 fills it exactly. Text typed while control is held is ignored, so the
// shortcut's letter does not land in the line.
TEST(ClientHudChat, TypedAndPastedTextIsTakenWholeOrNotAtAll) {
    ChatContext w;
    w.Open();
    w.Frame({}, std::string(200, 'a'));
    w.input.down.insert(UiKey::LeftControl);
    w.input.clipboard = std::string(41, 'b');
    w.Frame({UiKey::V});
    EXPECT_EQ(w.ctx.hud.chat.inputText.size(), 200u);
    w.input.clipboard = std::string(40, 'b');
    w.Frame({UiKey::V}, "typed while control is held");
    EXPECT_EQ(w.ctx.hud.chat.inputText.size(), 240u);
    w.input.down.clear();
    w.Frame({}, "\x01");
    EXPECT_EQ(w.ctx.hud.chat.inputText.size(), 240u);
}

// The euro sign takes three bytes in UTF-8. Removing one byte would leave a broken sequence, so a
// single press takes all three and "a" remains.
TEST(ClientHudChat, BackspaceRemovesAWholeCharacterAndControlEmptiesTheLine) {
    ChatContext w;
    w.Open();
    w.Frame({}, "a\xE2\x82\xAC");  // "a€"
    w.Frame({UiKey::Backspace});
    EXPECT_EQ(w.ctx.hud.chat.inputText, "a");
    w.Frame({}, "bcd");
    w.input.down.insert(UiKey::RightControl);
    w.Frame({UiKey::Backspace});
    EXPECT_EQ(w.ctx.hud.chat.inputText, "");
}

// Sent text is kept in pendingChat until the server answers, so a refusal can bring it back. A
// line of spaces closes the chat without a message.
TEST(ClientHudChat, EnterSendsTheTrimmedLineAndOnlySpacesSendNothing) {
    ChatContext w;
    w.Open();
    w.Frame({}, "   ");
    EXPECT_TRUE(w.Frame({UiKey::Enter}));
    EXPECT_FALSE(w.ctx.hud.chat.open);
    EXPECT_TRUE(w.network->sent.empty());
    w.Open();
    w.Frame({}, "  hi ");
    w.Frame({UiKey::Enter});
    ASSERT_EQ(w.network->SentOf<application::MsgChatSend>().size(), 1u);
    EXPECT_EQ(w.network->SentOf<application::MsgChatSend>()[0].text, "hi");
    EXPECT_TRUE(w.network->sent.back().reliable);
    EXPECT_EQ(w.ctx.session.pendingChat, "hi");
    EXPECT_EQ(w.ctx.session.stats.packetsSent, 1u);
    EXPECT_FALSE(w.ctx.hud.chat.open);
}

// The nine tries fall within 0.4 seconds, so the ninth meets the limit of eight a second. It is
// stopped in the client before it reaches the network, and its text stays in the open line.
TEST(ClientHudChat, TheNinthMessageWithinASecondIsRefusedAndTheClientStaysConnected) {
    ChatContext w;
    for (int i = 0; i < 9; ++i) {
        w.Open();
        w.Frame({}, "m" + std::to_string(i));
        w.Frame({UiKey::Enter});
        w.ports.clock.now += 0.05;
    }
    EXPECT_EQ(w.network->SentOf<application::MsgChatSend>().size(), 8u);
    EXPECT_TRUE(w.ctx.session.joined);
    EXPECT_EQ(w.ctx.screen, 4);
    EXPECT_EQ(w.network->shutdowns, 0);
    EXPECT_TRUE(w.ctx.hud.chat.open);
    EXPECT_EQ(w.ctx.hud.chat.inputText, "m8");
    EXPECT_EQ(w.ctx.hud.chat.notice, "Tu envoies trop vite. Patiente un instant.");
    // The eighth message was sent 0.35 s after the first and the clock now stands at 1.45 s, so
    // all eight are over a second old. The line is still open with "m8" in it, and Enter alone
    // sends it.
    w.ports.clock.now += 1.0;
    w.Frame({UiKey::Enter});
    EXPECT_EQ(w.network->SentOf<application::MsgChatSend>().size(), 9u);
}

TEST(ClientHudChat, AMessageThatCouldNotBeEncodedStaysInTheLine) {
    ChatContext w;
    // The fake network now reports zero bytes for a send, which the chat takes as a failure:
    // nothing is counted as sent and nothing waits for an echo.
    w.network->sendBytes = 0;
    w.Open();
    w.Frame({}, "hello");
    w.Frame({UiKey::Enter});
    EXPECT_TRUE(w.ctx.hud.chat.open);
    EXPECT_EQ(w.ctx.hud.chat.inputText, "hello");
    EXPECT_EQ(w.ctx.hud.chat.notice, "Message non envoye. Reessaie.");
    EXPECT_EQ(w.ctx.session.stats.packetsSent, 0u);
    EXPECT_TRUE(w.ctx.session.pendingChat.empty());
}

TEST(ClientHudChat, ReceivedLinesKeepTheViewInPlaceAndInvalidOnesAreDropped) {
    ChatContext w;
    for (int i = 0; i < 32; ++i) ReceiveChat(w.ctx, {1, "ann", "line " + std::to_string(i)});
    w.ctx.hud.chat.scroll = 5;
    ReceiveChat(w.ctx, {1, "ann", "newest"});
    EXPECT_EQ(w.ctx.hud.chat.entries.size(), 32u);
    EXPECT_EQ(w.ctx.hud.chat.entries.front().text, "line 1");
    EXPECT_EQ(w.ctx.hud.chat.scroll, 6u);

    const application::MsgChatMessage bad[] = {
        {16, "ann", "x"}, {-1, "ann", "x"}, {1, std::string(16, 'n'), "x"}, {1, "ann", ""}, {1, "a\x01", "x"}};
    for (const auto& m : bad) ReceiveChat(w.ctx, m);
    EXPECT_EQ(w.ctx.hud.chat.entries.back().text, "newest");
    EXPECT_EQ(w.ctx.hud.chat.scroll, 6u);
}

// The pending text is cleared by a line from the local slot with the same text, not by just any
// line from that slot.
TEST(ClientHudChat, TheEchoClearsThePendingTextAndNamesComeFromTheSessionIdentities) {
    ChatContext w;
    w.ctx.session.pendingChat = "mine";
    ReceiveIdentity(w.ctx.session.identities, 0, Named("id-me", "Moi"), 0);
    ReceiveChat(w.ctx, {0, "me", "other"});
    EXPECT_EQ(w.ctx.session.pendingChat, "mine");
    ReceiveChat(w.ctx, {0, "me", "mine"});
    EXPECT_TRUE(w.ctx.session.pendingChat.empty());
    EXPECT_EQ(w.ctx.hud.chat.entries.back().name, "Moi");
}

TEST(ClientHudChat, ScrollingStopsAtTheOldestLine) {
    ChatContext w;
    for (int i = 0; i < 10; ++i) ReceiveChat(w.ctx, {1, "ann", "l"});
    w.Open();
    w.ctx.hud.chat.scroll = 8;
    // The test calls UpdateChat itself instead of Frame, so the wheel can be set after NextFrame.
    // Ten lines allow a scroll of 9 at most: 8 plus the wheel's 2.5 stops there, and the second
    // call with the same wheel changes nothing.
    w.input.NextFrame();
    w.input.wheel = 2.5f;
    UpdateChat(w.ctx);
    EXPECT_EQ(w.ctx.hud.chat.scroll, 9u);
    UpdateChat(w.ctx);
    EXPECT_EQ(w.ctx.hud.chat.scroll, 9u);
    w.Frame({UiKey::PageDown});
    EXPECT_EQ(w.ctx.hud.chat.scroll, 6u);
}

// A notice puts the pending text back into an empty line and opens it. If the player has typed
// something since, that text wins and the pending one is dropped.
TEST(ClientHudChat, NoticesBringTheRefusedTextBackUnlessNewTextWasTyped) {
    ChatContext w;
    w.ctx.session.pendingChat = "sent";
    ReceiveChatNotice(w.ctx, {application::ChatNoticeKind::TooFast});
    EXPECT_EQ(w.ctx.hud.chat.inputText, "sent");
    EXPECT_TRUE(w.ctx.hud.chat.open);
    EXPECT_EQ(w.ctx.hud.chat.notice, "Tu envoies trop vite. Patiente un instant.");

    w.ctx.session.pendingChat = "older";
    w.ctx.hud.chat.inputText = "new";
    ReceiveChatNotice(w.ctx, {application::ChatNoticeKind::Invalid});
    EXPECT_EQ(w.ctx.hud.chat.inputText, "new");
    EXPECT_TRUE(w.ctx.session.pendingChat.empty());
    EXPECT_EQ(w.ctx.hud.chat.notice, "Message invalide.");

    ReceiveChatNotice(w.ctx, {application::ChatNoticeKind::Disconnected});
    EXPECT_EQ(w.ctx.screen, 0);
    EXPECT_EQ(w.ctx.statusMessage, "Déconnecté : limite de 8 messages par seconde dépassée (anti-spam).");
}

// Losing focus closes the line in that frame, which still counts as handled by the chat. Enter
// pressed while unfocused is not taken.
TEST(ClientHudChat, TheLineClosesWithoutFocusAndKeepsItsText) {
    ChatContext w;
    w.Open();
    w.Frame({}, "draft");
    w.ports.runtime.focused = false;
    EXPECT_TRUE(w.Frame({}));
    EXPECT_FALSE(w.ctx.hud.chat.open);
    EXPECT_EQ(w.ctx.hud.chat.inputText, "draft");
    EXPECT_FALSE(w.Frame({UiKey::Enter}));
}

// Calls every 0.1 s over 2.5 s send three requests, about one a second. The player's own typing
// mark is renewed in every call, sent or not, so it ends 3 s after the last call and not after the
// last request. Stopping sends value 0 once and clears the mark at once.
TEST(ClientHudChat, TypingIsRepeatedAtMostOnceASecondAndItsEndSentOnce) {
    ChatContext w;
    w.ctx.session.expressionsEnabled = true;
    for (double t = 0.0; t < 2.5; t += 0.1) {
        w.ports.clock.now = 100.0 + t;
        UpdateTyping(w.ctx, true);
    }
    auto requests = w.network->SentOf<application::MsgExpressionRequest>();
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_DOUBLE_EQ(w.ctx.hud.expressions.slots[0].typingUntil, w.ports.clock.now + 3.0);
    UpdateTyping(w.ctx, false);
    UpdateTyping(w.ctx, false);
    requests = w.network->SentOf<application::MsgExpressionRequest>();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests.back().kind, 2);
    EXPECT_EQ(requests.back().value, 0);
    EXPECT_EQ(w.ctx.hud.expressions.slots[0].typingUntil, 0.0);
}

// 0.1 s less a frame of 0.25 s stops at 0 and the text goes with it. Once the round is over, the
// banner takes its time from the reset timer instead and stays.
TEST(ClientHudFrame, TheBannerEndsAtZeroUnlessTheRoundIsOver) {
    JoinedContext w;
    w.ctx.hud.bannerText = "LIBÉRÉ !";
    w.ctx.hud.bannerSeconds = 0.1f;
    UpdateHudForIngameFrame(w.ctx, {}, 0.25f);
    EXPECT_EQ(w.ctx.hud.bannerSeconds, 0.0f);
    EXPECT_TRUE(w.ctx.hud.bannerText.empty());

    w.ctx.hud.bannerText = "ÉGALITÉ";
    w.ctx.hud.bannerSeconds = 0.1f;
    w.ctx.session.rendered.roundOver = true;
    w.ctx.session.rendered.roundResetTimer = 3.5f;
    UpdateHudForIngameFrame(w.ctx, {}, 0.25f);
    EXPECT_EQ(w.ctx.hud.bannerText, "ÉGALITÉ");
    EXPECT_EQ(w.ctx.hud.bannerSeconds, 3.5f);
}

TEST(ClientHudFrame, PercentilesReadTheSortedRing) {
    SampleHistory history;
    float value = -1.0f;
    EXPECT_FALSE(SampleP95(history, value));
    AddHistorySample(history, 7.0f);
    ASSERT_TRUE(SampleP95(history, value));
    EXPECT_EQ(value, 7.0f);
    // 37 is odd, so i * 37 modulo 128 goes through all of 0 to 127 in every 128 steps, out of
    // order. The newest samples are therefore unsorted, and reading a fixed place in them without
    // sorting would give another value.
    for (int i = 0; i < 200; ++i) AddHistorySample(history, static_cast<float>((i * 37) % 128));
    ASSERT_TRUE(SampleP95(history, value));
    std::vector<float> sorted(history.samples.begin(), history.samples.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(value, sorted[120]);
}

// A rate needs two packets: 50 ticks in 1 s give 50 Hz. After 2.5 s without a new one the rate
// goes back to unknown and 0, while the last player counts and tick stay on show.
TEST(ClientHudFrame, TheServerTickRateShowsOnlyWhileTheTelemetryIsFresh) {
    JoinedContext w;
    application::MsgServerTelemetry telemetry;
    telemetry.players = 3;
    telemetry.alivePlayers = 2;
    telemetry.serverTick = 100;
    HandleServerTelemetryPacket(w.ctx, telemetry);
    w.ports.clock.now += 1.0;
    telemetry.serverTick = 150;
    HandleServerTelemetryPacket(w.ctx, telemetry);
    UpdateHudForIngameFrame(w.ctx, {}, 0.0f);
    EXPECT_TRUE(w.ctx.hud.network.serverTickHzKnown);
    EXPECT_FLOAT_EQ(w.ctx.hud.network.serverTickHz, 50.0f);
    w.ports.clock.now += 2.5;
    UpdateHudForIngameFrame(w.ctx, {}, 0.0f);
    EXPECT_TRUE(w.ctx.hud.network.serverTelemetryKnown);
    EXPECT_EQ(w.ctx.hud.network.serverAlive, 2);
    EXPECT_EQ(w.ctx.hud.network.serverTick, 150u);
    EXPECT_FALSE(w.ctx.hud.network.serverTickHzKnown);
    EXPECT_EQ(w.ctx.hud.network.serverTickHz, 0.0f);
}

// Nineteen frames of 0.25 s make 4.75 s and the line is still there; the twentieth reaches 5 s and
// removes it. A quarter is exact in binary, so no rounding shifts that frame. The scoreboard
// follows the input of the current frame, so an empty input hides it.
TEST(ClientHudFrame, KillLinesAgeWithTheFramesAndTheInputSetsTheScoreboard) {
    JoinedContext w;
    AddKillfeedEntry(w.ctx.hud, 1, 2);
    GameplayInput input;
    input.scoreboard = 1;
    for (int frame = 0; frame < 19; ++frame) UpdateHudForIngameFrame(w.ctx, input, 0.25f);
    EXPECT_EQ(w.ctx.hud.eventCount, 1);
    EXPECT_TRUE(w.ctx.hud.scoreboardVisible);
    UpdateHudForIngameFrame(w.ctx, {}, 0.25f);
    EXPECT_EQ(w.ctx.hud.eventCount, 0);
    EXPECT_FALSE(w.ctx.hud.scoreboardVisible);
}

}  // namespace
