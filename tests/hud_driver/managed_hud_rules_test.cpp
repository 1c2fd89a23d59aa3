// The managed-match strip and waiting card laid out without a window, from
// states that came through the game codec.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "infra/ui/hud/managed_match_hud.h"
#include "infra/ui/toolkit/menu_style.h"
#include "tests/play_menus/lobby_states.h"

namespace {

namespace ui = infra::ui;
using application::client::ManagedMatchView;
using application::MsgManagedMatchState;
using ui::detail::ManagedHudLayout;
using ui::detail::ManagedHudText;

// A valid state of `count` participants in `mode`, all expected and ready.
MsgManagedMatchState State(const std::string& mode, int count, uint8_t phase) {
    // The shared fixture builds a ranked state, and only the mode is replaced afterwards. The
    // participants stay the same whichever mode a test asks for.
    MsgManagedMatchState m = zm_play_test::RankedState(count, phase, zm_play_test::PlayerUuid(700));
    m.mode = mode;
    return m;
}

// Times are in milliseconds and default to 0, so a test names only the clock it is about.
ManagedMatchView View(const MsgManagedMatchState& m, uint64_t elapsed = 0, uint64_t remaining = 0,
                      uint64_t countdown = 0) {
    ManagedMatchView view;
    view.state = zm_play_test::Received(m);
    // A function that returns a value can't use the fatal ASSERT form. A refused state is
    // therefore recorded as a failure here, and the view goes on without a state.
    EXPECT_TRUE(view.state) << "the codec refused the fixture";
    view.localEntry = 0;
    view.elapsedMs = elapsed;
    view.roundRemainingMs = remaining;
    view.countdownMs = countdown;
    return view;
}

// The default size is above the 1100-pixel limit, so tests that don't set one get the strip at its
// upper position.
ManagedHudLayout Layout(const ManagedMatchView& view, float w = 1280.0f, float h = 720.0f) {
    return ui::detail::ResolveManagedHudLayout(view, w, h);
}

// The result points into the vector passed in, so the layout has to outlive it. Callers that read
// the result keep their layout in a named variable. The first exact match wins, and null means no
// such text.
const ManagedHudText* Find(const std::vector<ManagedHudText>& texts, const std::string& text) {
    for (const ManagedHudText& t : texts) {
        if (t.text == text) return &t;
    }
    return nullptr;
}

// Joins the texts in brackets for failure messages, so a missing label shows what was laid out
// instead.
std::string Texts(const std::vector<ManagedHudText>& texts) {
    std::string all;
    for (const ManagedHudText& t : texts) all += "[" + t.text + "]";
    return all;
}

TEST(ManagedHudLayout, NothingWithoutAMatchState) {
    EXPECT_FALSE(Layout(ManagedMatchView{}).shown);
}

TEST(ManagedHudLayout, StripSitsLowerBelow1100PixelsAndNarrowsOnSmallScreens) {
    // The strip is 470 wide unless the window less 32 is narrower: 502 - 32 still gives 470, while
    // 500 gives 468. The pair 1099 and 1100 pins the switch between the two heights.
    const struct {
        float width;
        float top;
        float stripWidth;
    } cases[] = {{1099, 72, 470}, {1100, 16, 470}, {2560, 16, 470}, {502, 72, 470}, {500, 72, 468}};
    const ManagedMatchView view = View(State("ranked_duel", 2, 2));
    for (const auto& c : cases) {
        const ManagedHudLayout l = Layout(view, c.width, 720);
        ASSERT_TRUE(l.shown);
        EXPECT_FLOAT_EQ(l.strip.y, c.top) << c.width;
        EXPECT_FLOAT_EQ(l.strip.width, c.stripWidth) << c.width;
        EXPECT_FLOAT_EQ(l.strip.x, (c.width - c.stripWidth) / 2) << c.width;
        EXPECT_FLOAT_EQ(l.strip.height, 76);
        // The dividers follow the actual strip width. At 470 they lie 169.2 and 300.8 from its
        // left edge.
        EXPECT_FLOAT_EQ(l.dividers[0].x, l.strip.x + 0.36f * c.stripWidth) << c.width;
        EXPECT_FLOAT_EQ(l.dividers[1].x, l.strip.x + 0.64f * c.stripWidth) << c.width;
    }
}

TEST(ManagedHudLayout, LeftCellReadsTheRoundWithItsLimitAndThePlayClock) {
    MsgManagedMatchState open = State("casual_classic", 3, 2);
    open.currentRound = 4;
    // Zero rounds means no limit, so the label leaves out the "/ n" part that the limited match
    // below shows.
    open.rounds = 0;
    const ManagedHudLayout l = Layout(View(open, 65'000));
    const ManagedHudText* round = Find(l.stripTexts, "MANCHE 4");
    ASSERT_NE(round, nullptr) << Texts(l.stripTexts);
    EXPECT_FLOAT_EQ(round->size, 17);
    EXPECT_FLOAT_EQ(round->rect.x, l.strip.x + 8);
    // Each cell keeps 8 units of padding on both sides, which leaves 0.36 * 470 - 16 = 153.2 for
    // the text.
    EXPECT_FLOAT_EQ(round->rect.width, 0.36f * l.strip.width - 16);
    const ManagedHudText* clock = Find(l.stripTexts, "01:05");
    ASSERT_NE(clock, nullptr) << Texts(l.stripTexts);
    EXPECT_FLOAT_EQ(clock->rect.y, l.strip.y + 30);

    MsgManagedMatchState limited = State("ranked_duel", 2, 2);
    limited.currentRound = 2;
    limited.rounds = 3;
    const ManagedHudLayout two = Layout(View(limited));
    EXPECT_NE(Find(two.stripTexts, "MANCHE 2 / 3"), nullptr) << Texts(two.stripTexts);
}

TEST(ManagedHudLayout, MiddleCellShowsTheDuelScoreInMessageOrderElseThePlayerCount) {
    MsgManagedMatchState duel = State("ranked_duel", 2, 2);
    duel.currentRound = 3;
    duel.participants[0].roundWins = 2;
    duel.participants[1].roundWins = 1;
    // The score keeps the order of the message's participants. Seen from entry 1 it still reads "2
    // : 1" and is not turned round to put the local player first.
    for (int local : {0, 1}) {
        ManagedMatchView view = View(duel);
        view.localEntry = local;
        const ManagedHudLayout l = Layout(view);
        const ManagedHudText* score = Find(l.stripTexts, "2 : 1");
        ASSERT_NE(score, nullptr) << "local " << local;
        EXPECT_FLOAT_EQ(score->size, 34);
        EXPECT_EQ(score->color.b, ui::menu_style::Cyan.b);
    }
    // A duel without exactly two participants has no score to show and falls back to the count,
    // but keeps the large size of 34. The classic modes show the count even with two players, at
    // size 18.
    const struct {
        const char* mode;
        int count;
        const char* text;
        float size;
    } cases[] = {{"ranked_duel", 1, "1 JOUEURS", 34},
                 {"casual_duel", 3, "3 JOUEURS", 34},
                 {"ranked_classic", 6, "6 JOUEURS", 18},
                 {"casual_classic", 2, "2 JOUEURS", 18}};
    for (const auto& c : cases) {
        const ManagedHudLayout l = Layout(View(State(c.mode, c.count, 2)));
        const ManagedHudText* middle = Find(l.stripTexts, c.text);
        ASSERT_NE(middle, nullptr) << c.mode << " " << Texts(l.stripTexts);
        EXPECT_FLOAT_EQ(middle->size, c.size) << c.mode;
        EXPECT_FLOAT_EQ(middle->rect.x, l.strip.x + 0.36f * l.strip.width + 8) << c.mode;
    }
}

TEST(ManagedHudLayout, RightCellShowsTheTimeLeftExceptInTheOpenEndedFormat) {
    const struct {
        const char* mode;
        uint8_t phase;
        const char* label;
        const char* value;
        float size;
    } cases[] = {{"ranked_classic", 2, "TEMPS RESTANT", "02:05", 29}, {"ranked_duel", 3, "EN PAUSE", "02:05", 29},
                 {"casual_duel", 0, "TEMPS RESTANT", "02:05", 29},   {"casual_classic", 2, "FORMAT LIBRE", "SANS LIMITE", 19},
                 {"casual_classic", 3, "EN PAUSE", "SANS LIMITE", 19}, {"casual_classic", 5, "FORMAT LIBRE", "SANS LIMITE", 19}};
    for (const auto& c : cases) {
        MsgManagedMatchState m = State(c.mode, 2, c.phase);
        for (int i = 0; i < 2; ++i) m.participants[(size_t)i].placement = 1;
        // 125'000 ms is 2 minutes 5 seconds. The casual classic cases get the same time left and
        // still read "SANS LIMITE", so the mode decides and not the value.
        const ManagedHudLayout l = Layout(View(m, 0, 125'000));
        // The strip has a fixed order of five texts, and the last two are the right cell's label
        // and value. The checks below index them directly, so a wrong count must end the test
        // here.
        ASSERT_EQ(l.stripTexts.size(), 5u);
        EXPECT_EQ(l.stripTexts[3].text, c.label) << c.mode << " " << int(c.phase);
        EXPECT_FLOAT_EQ(l.stripTexts[3].rect.x, l.strip.x + 0.64f * l.strip.width + 8);
        EXPECT_EQ(l.stripTexts[4].text, c.value) << c.mode << " " << int(c.phase);
        EXPECT_FLOAT_EQ(l.stripTexts[4].size, c.size) << c.mode;
    }
}

TEST(ManagedHudLayout, WaitingCardOnlyWhileGatheringCountingDownOrPaused) {
    // A null title stands for a phase without a card. Phases 0, 1 and 3 show one, each with its
    // own title.
    const struct {
        uint8_t phase;
        const char* title;
    } cases[] = {{0, "PRÉPARATION DES JOUEURS"}, {1, "PRÊTS AU DÉPART"}, {2, nullptr},
                 {3, "RECONNEXION EN COURS"},    {4, nullptr},           {5, nullptr}};
    for (const auto& c : cases) {
        MsgManagedMatchState m = State("ranked_duel", 2, c.phase);
        for (int i = 0; i < 2; ++i) m.participants[(size_t)i].placement = 1;
        const ManagedHudLayout l = Layout(View(m));
        EXPECT_EQ(l.card, c.title != nullptr) << int(c.phase);
        // Without a card there are no texts or measures to check, and reading the first text would
        // go out of bounds.
        if (c.title == nullptr) continue;
        ASSERT_FALSE(l.cardTexts.empty());
        EXPECT_EQ(l.cardTexts[0].text, c.title);
        EXPECT_FLOAT_EQ(l.cardRect.width, 510);
        EXPECT_FLOAT_EQ(l.cardRect.height, 112);
        // On a 720-high screen this is 288.4. At a height of 300 the same formula gives 91, inside
        // the strip that spans 72 to 148, which is why the last check expects 72 + 94 = 166.
        EXPECT_FLOAT_EQ(l.cardRect.y, 0.47f * 720 - 50);
    }
    // On a short screen the card stays clear of the strip.
    EXPECT_FLOAT_EQ(Layout(View(State("ranked_duel", 2, 0)), 800, 300).cardRect.y, 72 + 94);
}

TEST(ManagedHudLayout, CountdownShowsWholeSecondsRoundedUp) {
    // Any started second counts as a whole one: 2001 ms shows 3, as does 3000, and 1 ms still
    // shows 1. Zero appears only when the time is really up.
    const struct {
        uint64_t ms;
        const char* shown;
    } cases[] = {{2001, "3"}, {3000, "3"}, {1000, "1"}, {1, "1"}, {0, "0"}};
    for (const auto& c : cases) {
        const ManagedHudLayout l = Layout(View(State("ranked_duel", 2, 1), 0, 0, c.ms));
        ASSERT_EQ(l.cardTexts.size(), 2u);
        EXPECT_EQ(l.cardTexts[1].text, c.shown) << c.ms;
        EXPECT_FLOAT_EQ(l.cardTexts[1].size, 47);
    }
}

TEST(ManagedHudLayout, ReadyLineAndBarFollowTheExpectedPlayers) {
    MsgManagedMatchState half = State("ranked_duel", 2, 0);
    // One of two expected players is ready, so the bar fills half of its 474 units, which is 237.
    half.readyPlayers = 1;
    const ManagedHudLayout l = Layout(View(half));
    ASSERT_EQ(l.cardTexts.size(), 2u);
    EXPECT_EQ(l.cardTexts[1].text, "1 / 2 prêts");
    EXPECT_FLOAT_EQ(l.cardTexts[1].size, 27);
    EXPECT_FLOAT_EQ(l.barTrack.width, 510 - 36);
    EXPECT_FLOAT_EQ(l.barFill.width, l.barTrack.width / 2);
    EXPECT_FLOAT_EQ(l.barFill.y, l.cardRect.y + 102);

    MsgManagedMatchState nobody = State("casual_classic", 3, 3);
    nobody.readyPlayers = 0;
    // With nobody expected the ready share would be 0 / 0. The fill must come out as 0 and not as
    // NaN, while the empty track is still drawn.
    nobody.expectedPlayers = 0;
    const ManagedHudLayout empty = Layout(View(nobody));
    ASSERT_EQ(empty.cardTexts.size(), 2u);
    EXPECT_EQ(empty.cardTexts[1].text, "0 / 0 prêts");
    EXPECT_FLOAT_EQ(empty.barFill.width, 0);
    EXPECT_GT(empty.barTrack.width, 0);
}

}  // namespace
