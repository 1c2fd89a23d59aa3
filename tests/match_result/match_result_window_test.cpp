// The match result page and the managed-match strip in a real window under
// the process's private Xvfb: a four-player ranked classic result with its
// combat counts taken by the replay recorder, found at the rectangles the
// layouts give; each button by click and by keyboard; the scroll offset on
// entry and under Home and End; the strip and waiting card of a duel through
// its phases.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "infra/render/assets/main_menu_assets.h"
#include "infra/replay/native_replay.h"
#include "infra/ui/hud/managed_match_hud.h"
#include "infra/ui/menus/match_result_screen.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/toolkit/menu_style.h"
#include "tests/build_paths.h"
#include "tests/match_result/result_states.h"
#include "tests/setup_screens/setup_fixture.h"
#include "tests/ui_batch/scripted_input.h"

namespace zm_result_test {
namespace {

namespace ac = application::client;
namespace ui = infra::ui;
using ui::UiDrawRecord;

constexpr Color kFirstPlace{250, 201, 111, 255};
const std::string kOwner = zm_play_test::PlayerUuid(1);  // the local account, in slot 0
const std::string kMatch = zm_play_test::PlayerUuid(600);

// Message order: the local player, the winner, a player without a name, the third.
const std::vector<Figures> kFour = {
    {"Ana", 2, 3, 95'000}, {"Bruno", 1, 3, 125'000}, {"", 4, 0, 30'000}, {"Dario", 3, 2, 61'000}};

// Gives the page the signature that the bench's Frame, Click and Keys take for whatever they draw.
void ResultPage(ac::MenuViewState& view, ac::MenuActions& actions) { ui::DrawMatchResultScreen(view, actions); }

// The setup pages' bench with the play-modes illustration loaded and the
// replay recorder writing into the test's folder.
class MatchPagesWindow : public zm_setup_test::SetupWindow {
protected:
    void SetUp() override {
        // The bench goes first because the folder handed to the recorder below is inherited from
        // it.
        SetupWindow::SetUp();
        infra::replay::Replays().Configure(folder);
    }
    void TearDown() override {
        auto& replays = infra::replay::Replays();
        // The order matters: the match is dropped, a running save is given time to end, and only
        // then is the recorder detached from the folder and the bench taken down.
        replays.AbandonMatch();
        // Waits at most 500 × 10 ms, about five seconds, and stops as soon as no save is running,
        // so a stuck save can't hang the test run.
        for (int i = 0; i < 500 && replays.SaveRunning(); ++i) {
            replays.PollSave();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        replays.Configure({});
        SetupWindow::TearDown();
    }
    void Open(int width, int height) {
        // The window has to exist before the illustration is loaded, since raylib textures need
        // its graphics context.
        SetupWindow::Open(width, height);
        auto& menu = infra::render_internal::GetRenderState().assets.mainMenu;
        infra::render_internal::LoadMainMenuAssetsFrom(menu, ZM_SOURCE_DIR);
        // An id of 0 is raylib's sign of a texture that was not loaded. This ASSERT leaves only
        // Open; the calling test goes on.
        ASSERT_NE(menu.playModes.id, 0u);
        view.currentPage = 13;
    }
    const UiDrawRecord* TextIn(const std::string& text, Rectangle r) const {
        // The qualified name is needed: inside the class a plain TextIn would find this member and
        // not the free function.
        return zm_result_test::TextIn(recorder, text, r);
    }
};

class MatchResultWindow : public MatchPagesWindow {
protected:
    // The match recorded from its countdown to its end as the client sees it:
    // eliminations from the states, deaths from the kill events.
    void Record(const std::shared_ptr<const application::MsgManagedMatchState>& finished,
                const std::vector<application::MsgKillEvent>& kills) {
        // The opening state is the finished one with eliminations and placements set back to zero,
        // so the final state accounts for the full totals.
        application::MsgManagedMatchState start = *finished;
        start.phase = 1;
        for (auto& p : start.participants) {
            p.eliminations = 0;
            p.placement = 0;
        }
        auto& replays = infra::replay::Replays();
        replays.MatchState(start, kOwner, 0, 1.0);
        // Kill events are fed only after the opening state has started a recording, because the
        // deaths are counted from them.
        ASSERT_TRUE(replays.Recording());
        for (const auto& kill : kills) replays.Kill(kill);
        replays.MatchState(*finished, kOwner, 0, 2.0);
        // Combat counts are looked up by account and match together; the test without combat
        // records depends on that by signing in as someone else.
        ASSERT_NE(replays.ResultCombat(kOwner, kMatch), nullptr);
    }

    // Sets the usual case, the first participant as the local player with a defeat. A test that
    // needs another entry, outcome or account must set it after this call, or it is overwritten.
    void ShowResult(const std::shared_ptr<const application::MsgManagedMatchState>& state) {
        view.managedMatch.state = state;
        view.managedMatch.localEntry = 0;
        view.managedMatch.outcome = ac::MatchOutcome::Defeat;
        view.account.playerId = kOwner;
    }
    void Frame() { SetupWindow::Frame(ResultPage); }
    void Frame(const std::function<void()>& keys) {
        SetupWindow::Frame([&](ac::MenuViewState& v, ac::MenuActions& a) {
            // The taps are made inside the frame, right before the page draws, so that the page
            // reads them in that same frame.
            keys();
            ResultPage(v, a);
        });
    }
};

TEST_F(MatchResultWindow, FourPlayerRankedClassicShowsCardButtonsStripAndStandings) {
    Open(1280, 720);
    const auto state = FinishedClassic(kFour, kMatch);
    ASSERT_TRUE(state);
    // Bruno (slot 1) dies twice, Dario (slot 3) and the nameless player (slot 2) three times each.
    Record(state, {{0, 1}, {3, 1}, {1, 3}, {1, 3}, {0, 3}, {1, 2}, {0, 2}, {3, 2}});
    ShowResult(state);
    Frame();
    const Image& presented = zm_setup_test::presented;
    ASSERT_NE(presented.data, nullptr);
    // The picture is kept in the build folder for people to look at; the test doesn't compare it.
    ExportImage(presented, (std::string(ZM_BINARY_DIR) + "/match_result_1280x720.png").c_str());

    const ui::detail::MatchResultLayout l = ui::detail::ResolveMatchResultLayout(1280, 720, 4);
    const float X = l.left, L = l.width;

    // The card: its panel, the mode and outcome in the text column, place and rating columns.
    const UiDrawRecord* card = BoxAt(l.card);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(Near(card->color, Color{35, 49, 57, 255}, 0));
    // At this size 0.12 × 1080 = 129.6 is capped at 96, which puts the text column's left edge at
    // 100 + 96 + 26 = 222.
    const float E = std::min(0.12f * L, 96.0f);
    const float t = X + E + 26;
    const Rectangle textColumn{t, l.card.y, X + 0.55f * L - 12 - t, l.card.height};
    const UiDrawRecord* title = TextIn(ui::MatchmakingModeTitle("ranked_classic", nullptr), textColumn);
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->rect.x, t, 0.5f);
    const UiDrawRecord* outcome = TextIn("DÉFAITE", textColumn);
    ASSERT_NE(outcome, nullptr);
    EXPECT_NEAR(outcome->rect.x, t, 0.5f);
    EXPECT_NE(TextIn("3 éliminations", textColumn), nullptr);
    // The card's columns split the width at 0.55 and 0.77, so the place column takes 0.22 and the
    // rating column the remaining 0.23.
    const Rectangle middle{X + 0.55f * L, l.card.y, 0.22f * L, l.card.height};
    EXPECT_NE(TextIn("TA PLACE", middle), nullptr);
    EXPECT_NE(TextIn("2 / 4", middle), nullptr);
    const Rectangle rating{X + 0.77f * L, l.card.y, 0.23f * L, l.card.height};
    EXPECT_NE(TextIn("VARIATION ELO", rating), nullptr);
    EXPECT_NE(TextIn("Non confirmé", rating), nullptr) << "no profile history holds the match";

    // The three buttons, each with its label inside; the first one gold.
    const char* labels[3] = {"REJOUER", "MON PROFIL", "MENU PRINCIPAL"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NE(BoxAt(l.buttons[k]), nullptr) << labels[k];
        EXPECT_NE(TextIn(labels[k], l.buttons[k]), nullptr) << labels[k];
    }
    // Reads a point 8 units in from the bottom left corner, clear of the centred label. The bounds
    // below are loose, so they tell gold from a dark fill without fixing a shade.
    const Color gold = GetImageColor(presented, (int)(l.buttons[0].x + 8), (int)(l.buttons[0].y + l.buttons[0].height - 8));
    EXPECT_GT(gold.r, 180) << "the play-again button is the primary one";
    EXPECT_LT(gold.b, 150);

    // The summary strip's three cells, label over value.
    const float c = l.viewport.y;
    EXPECT_NE(BoxAt(Rectangle{X, c, L, 78}), nullptr);
    const char* cellLabels[3] = {"DURÉE", "MANCHES", "JOUEURS"};
    // The duration matches the longest survival in kFour, 125,000 ms, written as minutes and
    // seconds.
    const char* cellValues[3] = {"02:05", "1", "4"};
    for (int k = 0; k < 3; ++k) {
        // Each cell is a third of the width with 12 of padding on both sides, which is why the
        // text areas are L / 3 - 24 wide.
        const float x = X + 12 + k * L / 3;
        const UiDrawRecord* label = TextIn(cellLabels[k], Rectangle{x, c + 8, L / 3 - 24, 22});
        ASSERT_NE(label, nullptr) << cellLabels[k];
        EXPECT_NEAR(label->rect.x + label->rect.width / 2, x + (L / 3 - 24) / 2, 1.0f) << cellLabels[k];
        EXPECT_NE(TextIn(cellValues[k], Rectangle{x, c + 31, L / 3 - 24, 35}), nullptr) << cellLabels[k];
    }

    // Four rows in standings order, the local one highlighted.
    EXPECT_NE(recorder.FindText("CLASSEMENT FINAL"), nullptr);
    for (const char* head : {"SURVIE", "ÉLIM.", "MORTS", "K/D"}) {
        EXPECT_NE(TextIn(head, Rectangle{X, c + 94, L, 42}), nullptr) << head;
    }
    // Ratios are eliminations over deaths: 3 / 2 = 1.50 and 2 / 3 = 0.67. Ana has no deaths and
    // shows her 3 eliminations as 3.00, so nothing is divided by zero. The player without a name
    // appears as "Joueur".
    const struct {
        const char* name;
        const char* place;
        const char* kills;
        const char* deaths;
        const char* ratio;
        const char* survival;
    } rows[4] = {{"Bruno", "1", "3", "2", "1.50", "02:05"},
                 {"Ana  ·  Toi", "2", "3", "0", "3.00", "01:35"},
                 {"Dario", "3", "2", "3", "0.67", "01:01"},
                 {"Joueur", "4", "0", "3", "0.00", "00:30"}};
    // The three figure columns share what lies between 0.63 and the right edge.
    const float fw = 0.37f / 3;
    for (int i = 0; i < 4; ++i) {
        // Rows start 138 below the viewport's top and repeat every 52; each is 48 high, leaving a
        // gap of 4.
        const float y = c + 138 + 52 * i;
        const Rectangle row{X, y, L, 48};
        const UiDrawRecord* name = TextIn(rows[i].name, row);
        ASSERT_NE(name, nullptr) << rows[i].name;
        EXPECT_NEAR(name->rect.x, X + 59, 0.5f) << rows[i].name;
        EXPECT_TRUE(Near(name->color, i == 1 ? ui::menu_style::Accent : ui::hub_style::Label, 0)) << rows[i].name;
        const UiDrawRecord* place = TextIn(rows[i].place, Rectangle{X + 8, y, 40, 48});
        ASSERT_NE(place, nullptr) << rows[i].name;
        EXPECT_TRUE(Near(place->color, i == 0 ? kFirstPlace : ui::hub_style::Quiet, 0)) << rows[i].name;
        EXPECT_NE(TextIn(rows[i].survival, Rectangle{X + 0.48f * L, y, 0.15f * L, 48}), nullptr) << rows[i].name;
        EXPECT_NE(TextIn(rows[i].kills, Rectangle{X + 0.63f * L, y, fw * L, 48}), nullptr) << rows[i].name;
        EXPECT_NE(TextIn(rows[i].deaths, Rectangle{X + (0.63f + fw) * L, y, fw * L, 48}), nullptr) << rows[i].name;
        EXPECT_NE(TextIn(rows[i].ratio, Rectangle{X + (0.63f + 2 * fw) * L, y, fw * L, 48}), nullptr) << rows[i].name;
        // The row's own fill, read where no text lies.
        if (i == 1) {
            EXPECT_NE(BoxAt(row), nullptr);
            // x + 3 lies left of the place number, whose area begins at x + 8.
            EXPECT_TRUE(PixelNear(presented, X + 3, y + 24, ui::menu_style::Accent, 2)) << "the accent bar";
        } else {
            // 0.44 of the width falls between the end of the name and the survival column at 0.48.
            // Rows without the highlight alternate between two fills by their position in the
            // standings.
            EXPECT_TRUE(PixelNear(presented, X + 0.44f * L, y + 24,
                                  i % 2 == 0 ? ui::menu_style::Surface : ui::menu_style::Ink, 2))
                << rows[i].name;
        }
    }
    // A dash would stand for a missing figure, and here the recorder supplies one for each slot.
    EXPECT_EQ(recorder.FindText("—"), nullptr) << "combat counts known for every slot";
}

TEST_F(MatchResultWindow, WithoutCombatRecordsTheServersEliminationsShow) {
    Open(1280, 720);
    const auto state = FinishedClassic(kFour, kMatch);
    ShowResult(state);
    // Set after ShowResult, which would put kOwner back. The recorder is shared between tests, so
    // a different account keeps counts recorded for kOwner from being picked up.
    view.account.playerId = zm_play_test::PlayerUuid(99);  // another account recorded nothing
    Frame();
    const ui::detail::MatchResultLayout l = ui::detail::ResolveMatchResultLayout(1280, 720, 4);
    const float X = l.left, L = l.width, c = l.viewport.y;
    // Without combat counts a single figure column takes the space from 0.8 to the right edge, and
    // survival moves to 0.61.
    EXPECT_NE(TextIn("ÉLIMINATIONS", Rectangle{X + 0.8f * L, c + 94, 0.2f * L, 42}), nullptr);
    EXPECT_EQ(recorder.FindText("K/D"), nullptr);
    EXPECT_NE(TextIn("SURVIE", Rectangle{X + 0.61f * L, c + 94, 0.19f * L, 42}), nullptr);
    EXPECT_NE(TextIn("3", Rectangle{X + 0.8f * L, c + 138, 0.2f * L, 48}), nullptr) << "Bruno's eliminations";
    // The fourth row, three steps of 52 down, belongs to the player without a name, who has 0
    // eliminations.
    EXPECT_NE(TextIn("0", Rectangle{X + 0.8f * L, c + 138 + 3 * 52, 0.2f * L, 48}), nullptr);
    // The local participant is not the signed-in account: no rating is looked up.
    EXPECT_NE(recorder.FindText("Non confirmé"), nullptr);
    view.profile.loading = true;
    Frame();
    EXPECT_NE(recorder.FindText("En cours"), nullptr);
}

TEST_F(MatchResultWindow, TiedDuelShowsRoundsLocalFirstAndBothWinnersInGold) {
    Open(1280, 720);
    application::MsgManagedMatchState m = zm_play_test::RankedState(2, 5, kMatch);
    m.currentRound = 3;
    m.participants[0].roundWins = 1;
    m.participants[1].roundWins = 2;
    // With equal placements the standings keep message order, so the local player, second in the
    // message, is in the second row.
    m.participants[0].placement = m.participants[1].placement = 1;
    ShowResult(zm_play_test::Received(m));
    ASSERT_TRUE(view.managedMatch.state);
    // These settings replace the defaults that ShowResult has just written.
    view.managedMatch.localEntry = 1;  // the second in message order
    view.managedMatch.outcome = ac::MatchOutcome::Draw;
    view.account.playerId = zm_play_test::PlayerUuid(2);
    Frame();
    const ui::detail::MatchResultLayout l = ui::detail::ResolveMatchResultLayout(1280, 720, 2);
    const float X = l.left, L = l.width, c = l.viewport.y;
    const Rectangle middle{X + 0.55f * L, l.card.y, 0.22f * L, l.card.height};
    EXPECT_NE(TextIn("MANCHES", middle), nullptr);
    // The card puts the local player's wins first, giving 2 – 1, although the message lists the
    // opponent first.
    EXPECT_NE(TextIn("2 \u2013 1", middle), nullptr) << "the local wins first, though the placement is known";
    EXPECT_EQ(recorder.FindText("TA PLACE"), nullptr);
    EXPECT_NE(TextIn("ÉGALITÉ", l.card), nullptr);
    EXPECT_NE(TextIn("MANCHES", Rectangle{X + 0.61f * L, c + 94, 0.19f * L, 42}), nullptr) << "the kind column";
    for (int i = 0; i < 2; ++i) {
        const float y = c + 138 + 52 * i;
        const UiDrawRecord* place = TextIn("1", Rectangle{X + 8, y, 40, 48});
        ASSERT_NE(place, nullptr) << i;
        EXPECT_TRUE(Near(place->color, kFirstPlace, 0)) << i;
        // The rows keep message order, so their round wins read 1 and then 2, the reverse of the
        // card.
        EXPECT_NE(TextIn(i == 0 ? "1" : "2", Rectangle{X + 0.61f * L, y, 0.19f * L, 48}), nullptr) << "round wins " << i;
    }
    EXPECT_NE(TextIn("Pilote2  ·  Toi", Rectangle{X, c + 138 + 52, L, 48}), nullptr);
}

TEST_F(MatchResultWindow, AnUnplacedLocalPlayerIsStillHighlightedAndHasNoPlace) {
    Open(1280, 720);
    application::MsgManagedMatchState m = zm_play_test::RankedState(3, 4, kMatch);
    m.mode = "casual_classic";
    // The other two keep placement 0, so they follow in message order and the local player ends up
    // in the second row.
    m.participants[1].placement = 1;  // only the second is placed so far
    m.participants[0].eliminations = 1;
    ShowResult(zm_play_test::Received(m));
    ASSERT_TRUE(view.managedMatch.state);
    Frame();
    const ui::detail::MatchResultLayout l = ui::detail::ResolveMatchResultLayout(1280, 720, 3);
    const float X = l.left, L = l.width, c = l.viewport.y;
    // Pilote2 first, then the local player and Pilote3 unplaced in message order.
    const float y = c + 138 + 52;
    const Rectangle row{X, y, L, 48};
    const UiDrawRecord* name = TextIn("Pilote1  ·  Toi", row);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(Near(name->color, ui::menu_style::Accent, 0));
    // An unplaced player gets a dash in the place column instead of a number.
    EXPECT_NE(TextIn("\u2014", Rectangle{X + 8, y, 40, 48}), nullptr);
    EXPECT_NE(BoxAt(row), nullptr) << "the local row's panel";
    EXPECT_NE(TextIn("1 élimination", l.card), nullptr);
    EXPECT_EQ(recorder.FindText("TA PLACE"), nullptr) << "no place to show yet";
    EXPECT_EQ(recorder.FindText("VARIATION ELO"), nullptr) << "a casual mode";
}

TEST_F(MatchResultWindow, WithoutAResultThePageAsksForMatchmakingAndDrawsNothing) {
    Open(1280, 720);
    Frame();
    // Page 2 is also where the play-again button leads. The flag checked next tells the two apart:
    // here nobody is put back in the queue.
    EXPECT_EQ(actions.requestedPage, 2);
    EXPECT_FALSE(actions.queueAgain);
    EXPECT_TRUE(recorder.draws.empty());
    EXPECT_EQ(zm_setup_test::presented.data, nullptr) << "no frame was presented";
}

TEST_F(MatchResultWindow, EachButtonRecordsItsIntentByClickAndByKeyboard) {
    Open(1280, 720);
    ShowResult(FinishedClassic(kFour, kMatch));
    const ui::detail::MatchResultLayout l = ui::detail::ResolveMatchResultLayout(1280, 720, 4);
    // In button order: play again, which alone sets the queue flag, then the profile page, then
    // the main menu.
    const struct {
        int page;
        bool again;
    } intents[3] = {{2, true}, {10, false}, {0, false}};
    for (int k = 0; k < 3; ++k) {
        // The frame in between proves that the request of the previous click doesn't linger; -1
        // means no page was asked for.
        Frame();
        EXPECT_EQ(actions.requestedPage, -1) << "a quiet frame asks for nothing";
        Click(ResultPage, zm_setup_test::Centre(l.buttons[k]));
        EXPECT_EQ(actions.requestedPage, intents[k].page) << "click " << k;
        EXPECT_EQ(actions.queueAgain, intents[k].again) << "click " << k;
        // One press must count as one click, so a button that reacts twice fails here even if the
        // request looks right.
        EXPECT_EQ(recorder.clicks, 1) << "click " << k;
    }
    // The buttons take the focus in their order on screen.
    for (int k = 0; k < 3; ++k) {
        Keys(ResultPage, k, Input{.accept = true});
        EXPECT_EQ(actions.requestedPage, intents[k].page) << "keyboard " << k;
        EXPECT_EQ(actions.queueAgain, intents[k].again) << "keyboard " << k;
        EXPECT_EQ(recorder.clicks, 1) << "keyboard " << k;
    }
}

TEST_F(MatchResultWindow, EntryStartsAtTheTopAndHomeAndEndJumpWithEndWinning) {
    Open(1280, 720);
    std::vector<Figures> sixteen;
    static const char* names[16] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8",
                                    "P9", "P10", "P11", "P12", "P13", "P14", "P15", "P16"};
    // Placements run from 1 to 16 in message order, so the standings keep that order and P16 is
    // the bottom row.
    for (int i = 0; i < 16; ++i) sixteen.push_back({names[i], (uint8_t)(i + 1), 16 - i, 1000u * (16 - i)});
    ShowResult(FinishedClassic(sixteen, kMatch));
    const ui::detail::MatchResultLayout l = ui::detail::ResolveMatchResultLayout(1280, 720, 16);
    ASSERT_GT(l.maxOffset, 0.0f);
    zm_test::ScriptedInput keys;
    ASSERT_TRUE(keys.ok());
    // A reference into the shared menu state: the test plants a leftover value through it and
    // afterwards reads what the frame wrote.
    float& offset = ui::MenuInteractionState().scrollOffset[13];

    offset = 120.0f;  // left over from an earlier visit; another menu shows now
    // The first frame of the page counts as entering it, which drops the 120 left in the slot.
    Frame();
    EXPECT_FLOAT_EQ(offset, 0.0f);
    Frame([&] { keys.Tap(KEY_END); });
    EXPECT_FLOAT_EQ(offset, l.maxOffset);
    const UiDrawRecord* last = recorder.FindText("P16");
    ASSERT_NE(last, nullptr);
    // Row 15 begins at 138 + 52 × 15 in the content, and 26 is half a row step. Scrolled by 507
    // its centre lands at 614, inside the viewport that ends at 640.
    EXPECT_NEAR(last->rect.y + last->rect.height / 2, l.viewport.y - l.maxOffset + 138 + 52 * 15 + 26, 1.0f);
    Frame([&] { keys.Tap(KEY_HOME); });
    EXPECT_FLOAT_EQ(offset, 0.0f);
    // Both keys go down within one frame; in separate frames the later one would win anyway and
    // prove nothing.
    Frame([&] {
        keys.Tap(KEY_HOME);
        keys.Tap(KEY_END);
    });
    EXPECT_FLOAT_EQ(offset, l.maxOffset) << "End wins";

    // Four rows fit: the offset stays at the top whatever is asked.
    ShowResult(FinishedClassic(kFour, kMatch));
    // Four rows need 346 of the 463 visible units, so the largest offset is 0 and End has nowhere
    // to go.
    Frame([&] { keys.Tap(KEY_END); });
    EXPECT_FLOAT_EQ(offset, 0.0f);
}

class ManagedHudWindow : public MatchPagesWindow {
protected:
    // Draws the strip alone on black, without the bench's Frame, and returns the screen as an
    // image that the caller must unload.
    Image Hud(const ac::ManagedMatchView& match) {
        recorder = ui::UiDrawRecorder{};
        BeginDrawing();
        ClearBackground(BLACK);
        ui::DrawManagedMatchHud(match);
        // raylib queues its shapes, so the batch is flushed first; otherwise the screenshot would
        // lack what is still waiting. The picture is taken before EndDrawing swaps the buffers.
        rlDrawRenderBatchActive();
        Image shot = LoadImageFromScreen();
        EndDrawing();
        return shot;
    }
};

TEST_F(ManagedHudWindow, DuelStripAndWaitingCardThroughPhasesZeroToThree) {
    Open(1280, 720);
    const Color track{57, 65, 86, 255};
    // The bar's lit share follows the ready players, 1 of 2 giving 0.5. In phase 1 the card shows
    // the countdown instead of the ready count, and in phase 2 there is no card.
    const struct {
        uint8_t phase;
        uint8_t ready;
        const char* label;
        const char* title;
        const char* line;
        float fill;  // the bar's lit share, -1 without a card
    } cases[] = {{0, 1, "TEMPS RESTANT", "PRÉPARATION DES JOUEURS", "1 / 2 prêts", 0.5f},
                 {1, 2, "TEMPS RESTANT", "PRÊTS AU DÉPART", "3", 1.0f},
                 {2, 2, "TEMPS RESTANT", nullptr, nullptr, -1.0f},
                 {3, 1, "EN PAUSE", "RECONNEXION EN COURS", "1 / 2 prêts", 0.5f}};
    for (const auto& c : cases) {
        application::MsgManagedMatchState m = zm_play_test::RankedState(2, c.phase, kMatch);
        m.currentRound = 2;
        m.rounds = 3;
        m.readyPlayers = c.ready;
        m.participants[0].roundWins = 1;
        ac::ManagedMatchView match;
        match.state = zm_play_test::Received(m);
        ASSERT_TRUE(match.state);
        // The local player is the second participant, yet the strip is expected to read 1 : 0. It
        // therefore keeps message order, unlike the result card, which puts the local wins first.
        match.localEntry = 1;
        match.elapsedMs = 75'000;
        match.roundRemainingMs = 45'000;
        // Expected on the card as "3": the 2.4 seconds left are rounded up to whole seconds.
        match.countdownMs = 2400;
        const Image shot = Hud(match);
        const ui::detail::ManagedHudLayout l = ui::detail::ResolveManagedHudLayout(match, 1280, 720);
        const float x0 = l.strip.x, y0 = l.strip.y, S = l.strip.width;
        ASSERT_FLOAT_EQ(y0, 16);

        // The strip is split 0.36, 0.28 and 0.36; the dividers sampled below stand on the two
        // inner borders.
        const Rectangle left{x0, y0, 0.36f * S, 76}, mid{x0 + 0.36f * S, y0, 0.28f * S, 76},
            right{x0 + 0.64f * S, y0, 0.36f * S, 76};
        EXPECT_NE(TextIn("MANCHE 2 / 3", left), nullptr) << int(c.phase);
        EXPECT_NE(TextIn("01:15", left), nullptr) << int(c.phase);
        EXPECT_NE(TextIn("1 : 0", mid), nullptr) << int(c.phase);
        EXPECT_NE(TextIn(c.label, right), nullptr) << int(c.phase);
        EXPECT_NE(TextIn("00:45", right), nullptr) << int(c.phase);
        EXPECT_TRUE(PixelNear(shot, x0 + 0.36f * S + 0.5f, y0 + 40, track, 6)) << "left divider, phase " << int(c.phase);
        EXPECT_TRUE(PixelNear(shot, x0 + 0.64f * S + 0.5f, y0 + 40, track, 6)) << "right divider, phase " << int(c.phase);

        // In a 1280 by 720 window the card's corner is at (385, 288.4), and the bar is read 103
        // below its top.
        const float cy = 0.47f * 720 - 50, cx = (1280 - 510) / 2.0f, bar = cy + 103;
        if (c.title == nullptr) {
            EXPECT_FALSE(l.card);
            // This point lies on the lit part of the bar whenever a card shows, so plain black
            // there means no card was drawn.
            EXPECT_TRUE(PixelNear(shot, cx + 100, bar, BLACK, 0)) << "no card in phase " << int(c.phase);
        } else {
            const Rectangle card{cx, cy, 510, 112};
            EXPECT_NE(TextIn(c.title, card), nullptr) << int(c.phase);
            EXPECT_NE(TextIn(c.line, Rectangle{cx + 14, cy + 45, 510 - 28, 48}), nullptr) << int(c.phase);
            // The bar is inset by 18 on both sides, leaving 474 units. At half fill it is lit up
            // to 385 + 18 + 237 = 640, and the pixels 4 to either side must differ.
            const float lit = cx + 18 + (510 - 36) * c.fill;
            EXPECT_TRUE(PixelNear(shot, cx + 22, bar, ui::menu_style::Cyan, 2)) << int(c.phase);
            EXPECT_TRUE(PixelNear(shot, lit - 4, bar, ui::menu_style::Cyan, 2)) << int(c.phase);
            // A full bar has no unlit part to read to the right of its end.
            if (c.fill < 1.0f) { EXPECT_TRUE(PixelNear(shot, lit + 4, bar, track, 6)) << int(c.phase); }
        }
        UnloadImage(shot);
    }
}

}  // namespace
}  // namespace zm_result_test
