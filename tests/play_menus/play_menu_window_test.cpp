// The ranked waiting lobby, the ranked cards and the mode cards in a real
// window under the process's private Xvfb: the lobby's parts at the pixels
// its layout gives, scripted wheel, page, Home, End and gamepad steps, the
// cards' clicks, accepts, clip and focus, and the reduced-motion freeze.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "application/client/online/matchmaking_records.h"
#include "infra/draw/ui_text.h"
#include "infra/render/assets/arena_poster_brazier.h"
#include "infra/render/assets/main_menu_assets.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/play_mode_card.h"
#include "infra/ui/menus/ranked_player_card.h"
#include "infra/ui/menus/ranked_waiting_lobby.h"
#include "infra/ui/toolkit/menu_illustration.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/rank_frame.h"
#include "tests/menu_header/menu_window.h"
#include "tests/play_menus/lobby_states.h"
#include "tests/ui_batch/scripted_input.h"

namespace {

namespace ac = application::client;
namespace ui = infra::ui;
using zm_play_test::PlayerUuid;

// Compares red, green and blue only, so alpha never decides a match. The tolerance is inclusive
// and applies to each channel by itself; 0 asks for the exact colour.
bool Near(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Images equal pixel for pixel.
bool SameImage(const Image& a, const Image& b) {
    // The sizes are compared first, so that memcmp never reads past the smaller image. The count
    // assumes four bytes per pixel, the RGBA layout in which raylib returns screen captures, and
    // alpha has to match too.
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, (size_t)a.width * a.height * 4) == 0;
}

// Adds to the menu window fixture what these widgets keep outside their own calls: card
// highlights, the card clock, and the lobby's scroll offset with its key. That state is shared by
// the whole process, so it is reset both before and after each test.
class PlayMenuWindow : public zm_menu_test::MenuWindow {
protected:
    void SetUp() override {
        MenuWindow::SetUp();
        ResetPlayStatics();
        ui::SetUiDrawRecorder(&recorder);
    }
    void TearDown() override {
        // Freeing textures needs the GL context, so this comes before the base TearDown. The check
        // covers a test that ends without an open window.
        if (IsWindowReady()) infra::render_internal::UnloadMainMenuAssets(Render().assets.mainMenu);
        ResetPlayStatics();
        MenuWindow::TearDown();
    }
    static void ResetPlayStatics() {
        ui::detail::ResetModeCardHighlights();
        // Tests install clocks that capture a local variable by reference, so the clock is dropped
        // here, before anything can call it after the test body has returned.
        ui::detail::SetModeCardClock(nullptr);
        // RankedMatch gives the same match id by default, so a leftover key and offset would let
        // one test's scrolling carry into the next test's lobby.
        Render().rankedLobbyKey.clear();
        Render().rankedLobbyScroll = 0.0f;
        Render().staticMenuBackground = false;
    }
    static infra::render_internal::RenderState& Render() { return infra::render_internal::GetRenderState(); }
    void LoadModes() {
        infra::render_internal::LoadMainMenuAssetsFrom(Render().assets.mainMenu, ZM_SOURCE_DIR);
        // raylib gives id 0 to a texture that failed to load, so a missing picture is reported
        // here as well as through wrong pixels later.
        ASSERT_NE(Render().assets.mainMenu.playModes.id, 0u);
    }

    // One in-game-like frame of the lobby, read back before it ends.
    Image Lobby(const ac::ManagedMatchView& match, bool acceptInput = true, int gamepadSteps = 0,
                float coveredBottom = 0.0f) {
        // The recorder keeps adding draws until it is cleared. Emptying it here means FindText and
        // OfKind answer for this frame alone.
        recorder.draws.clear();
        BeginDrawing();
        ClearBackground(zm_menu_test::kBackdrop);
        drawn = ui::DrawRankedWaitingLobby(match, acceptInput, gamepadSteps, loadouts, coveredBottom);
        // raylib batches its geometry. Without this flush the last shapes and texts might not have
        // reached the framebuffer when it is read on the next line.
        rlDrawRenderBatchActive();
        // Read before EndDrawing, because the buffer swap leaves the back buffer's contents
        // undefined. The caller owns the image and must unload it.
        Image image = LoadImageFromScreen();
        EndDrawing();
        return image;
    }
    // For tests that look only at the scroll offset, the recorded texts or `drawn`. EndDrawing
    // also polls input, so a wheel notch or key press serves one frame and is used up by the next.
    void LobbyFrame(const ac::ManagedMatchView& match, bool acceptInput = true, int gamepadSteps = 0) {
        UnloadImage(Lobby(match, acceptInput, gamepadSteps));
    }

    // The local player is entry 0 and the players have ids 1 to 16 at most. The match number picks
    // the match's own id, 1 giving PlayerUuid(501) and 2 giving PlayerUuid(502), clear of the
    // players' ids.
    ac::ManagedMatchView RankedMatch(int players, uint8_t phase, int matchNumber = 1) {
        ac::ManagedMatchView match;
        match.state = zm_play_test::Received(zm_play_test::RankedState(players, phase, PlayerUuid(500 + matchNumber)));
        EXPECT_TRUE(match.state);
        match.localEntry = 0;
        for (int i = 0; i < players; ++i) {
            match.participants.push_back({PlayerUuid(i + 1), "", 1250.0 + 100.0 * i, 3});
        }
        return match;
    }

    ui::UiDrawRecorder recorder;
    // One default loadout for each player of the largest match used here, sixteen.
    std::array<application::CosmeticLoadout, 16> loadouts{};
    // What the latest lobby frame returned; it is false when the lobby leaves the screen alone, as
    // in phase 4.
    bool drawn = false;
};

// One suite per widget, on the same window fixture.
class RankedLobbyWindow : public PlayMenuWindow {};
class RankedCardWindow : public PlayMenuWindow {};
class ModeCardWindow : public PlayMenuWindow {};
class PlayModesWindow : public PlayMenuWindow {};

TEST_F(RankedLobbyWindow, ShowsSixteenCardsAndTheReadyCounter) {
    Open(1280, 720);
    ac::ManagedMatchView match = RankedMatch(16, 1);
    // The state is copied, edited and put back into the view, so the test can set the ready count
    // without building a whole message by hand.
    auto state = std::make_shared<application::MsgManagedMatchState>(*match.state);
    state->readyPlayers = 11;
    state->countdownMs = 3000;
    match.state = state;
    // 2400 ms gives the expected \"3 s\" only when rounded up; rounding to the nearest second
    // would show 2.
    match.countdownMs = 2400;
    const Image shot = Lobby(match);
    ASSERT_TRUE(drawn);
    ExportImage(shot, (std::string(ZM_BINARY_DIR) + "/ranked_lobby_1280x720.png").c_str());
    const ui::RankedLobbyLayout l = ui::ResolveRankedLobbyLayout(1280, 720, 16, 0);

    // Sixteen card panels: the fill just inside each cell's bottom right, clear of every text.
    for (int k = 0; k < 16; ++k) {
        const Rectangle c = l.grid.cells[(size_t)k];
        // The two fills differ by one step per channel, which is within the tolerance of 4. It is
        // the border check below that tells the local card from the others.
        const Color expected = k == 0 ? Color{7, 20, 34, 255} : Color{7, 19, 33, 255};
        const Color got = GetImageColor(shot, (int)(c.x + c.width - 6), (int)(c.y + c.height - 5));
        EXPECT_TRUE(Near(got, expected, 4)) << "card " << k << " " << (int)got.r << "," << (int)got.g << "," << (int)got.b;
    }
    // The local card's border is the cyan one, the others the frame colour.
    EXPECT_TRUE(Near(GetImageColor(shot, (int)(l.grid.cells[0].x + 40), (int)l.grid.cells[0].y), ui::menu_style::Cyan, 40));
    EXPECT_FALSE(Near(GetImageColor(shot, (int)(l.grid.cells[1].x + 40), (int)l.grid.cells[1].y), ui::menu_style::Cyan, 40));

    // Repeats the lobby's rule for the counter column at the title's right end: 29% of the title's
    // width, capped at 196, a cap reached once the title is about 676 pixels wide. A change to the
    // lobby's rule has to be made here too.
    const float side = std::min(196.0f, 0.29f * l.title.width);
    const float x2 = l.title.x + l.title.width - side;
    const ui::UiDrawRecord* label = recorder.FindText("JOUEURS PRÊTS");
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->rect.x, x2, 0.5f);
    const ui::UiDrawRecord* counter = recorder.FindText("11 / 16");
    ASSERT_NE(counter, nullptr);
    EXPECT_NEAR(counter->rect.x, x2, 0.5f);
    EXPECT_EQ(counter->color.r, ui::menu_style::Accent.r) << "the count runs in the accent colour";
    EXPECT_NE(recorder.FindText("Départ dans 3 s"), nullptr);
    EXPECT_NE(recorder.FindText("DUEL CLASSÉ"), nullptr);
    EXPECT_NE(recorder.FindText("Le départ est automatique quand tous les joueurs sont prêts."), nullptr);
    // Sixteen segments: eleven lit, five not, each read at its own centre.
    const float sw = (side - 15 * 2.0f) / 16.0f;
    // With a side of 196, a segment is (196 - 30) / 16 = 10.375 pixels wide and the next one
    // starts 12.375 further on. Segment 10, the last one lit, then has its centre about 129 pixels
    // right of x2.
    for (int k = 0; k < 16; ++k) {
        const Color got = GetImageColor(shot, (int)(x2 + k * (sw + 2.0f) + sw / 2), (int)(l.title.y + 62.0f));
        EXPECT_TRUE(Near(got, k < 11 ? ui::menu_style::Cyan : Color{57, 65, 86, 255}, 12)) << "segment " << k;
    }
    UnloadImage(shot);
}

// A replay's bar covers the window's bottom: the lobby, footer included,
// keeps above it, and leaves the covered pixels as they were.
TEST_F(RankedLobbyWindow, KeepsAboveTheBottomAReplaysBarCovers) {
    Open(960, 540);
    const float covered = 86.0f;
    // 540 - 86 = 454, the first row that belongs to the bar.
    const float line = 540.0f - covered;
    Image whole = Lobby(RankedMatch(2, 1));
    ASSERT_TRUE(drawn);
    bool below = false;
    // Some text has to cross the line when nothing is covered. Otherwise the second half of the
    // test would pass even if the covered height were ignored.
    for (const ui::UiDrawRecord& d : recorder.OfKind(ui::UiDrawKind::Text)) below = below || d.rect.y + d.rect.height > line;
    EXPECT_TRUE(below) << "the footer lies where the bar goes";
    UnloadImage(whole);

    Image kept = Lobby(RankedMatch(2, 1), true, 0, covered);
    ASSERT_TRUE(drawn);
    for (const ui::UiDrawRecord& d : recorder.OfKind(ui::UiDrawKind::Text)) {
        // Half a pixel is allowed for layouts that land on fractions.
        EXPECT_LE(d.rect.y + d.rect.height, line + 0.5f) << d.text;
    }
    // Samples a sparse grid from row 455 down, with tolerance 0, so even a faint panel or shadow
    // over the backdrop counts. The assertion stops at the first bad pixel instead of reporting
    // hundreds.
    for (int y = (int)line + 1; y < 540; y += 7) {
        for (int x = 0; x < 960; x += 13) {
            ASSERT_TRUE(zm_test::ColorNear(GetImageColor(kept, x, y), zm_menu_test::kBackdrop, 0)) << x << ", " << y;
        }
    }
    UnloadImage(kept);
}

TEST_F(RankedLobbyWindow, CountsOnlinePlayersWhilePaused) {
    Open(1280, 720);
    ac::ManagedMatchView match = RankedMatch(2, 3);
    auto state = std::make_shared<application::MsgManagedMatchState>(*match.state);
    // Of the two players one stays connected, so \"1 / 2\" has to come from the connections; in
    // this phase the counter no longer shows who is ready.
    state->participants[1].connected = false;
    match.state = state;
    const Image shot = Lobby(match);
    EXPECT_NE(recorder.FindText("EN LIGNE"), nullptr);
    EXPECT_NE(recorder.FindText("1 / 2"), nullptr);
    EXPECT_NE(recorder.FindText("Reconnexion en cours"), nullptr);
    EXPECT_NE(recorder.FindText("En attente du retour des joueurs déconnectés."), nullptr);
    EXPECT_NE(recorder.FindText("Reconnexion"), nullptr);
    UnloadImage(shot);
    // Between rounds the lobby leaves the screen to the HUD.
    state->phase = 4;
    // `match.state` points to the same object as `state`, so the new phase reaches the lobby
    // without another assignment. The frame clears the recorder first, so an empty list proves
    // that nothing was drawn.
    LobbyFrame(match);
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(recorder.draws.empty());
}

TEST_F(RankedLobbyWindow, ScrollsByWheelPagesHomeEndAndGamepad) {
    Open(800, 600);
    zm_test::ScriptedInput keys;
    ASSERT_TRUE(keys.ok());
    GLFWwindow* window = (GLFWwindow*)GetWindowHandle();
    // GLFW hands back the installed callback only when another replaces it. It is swapped out,
    // kept and put back at once, so the test can call raylib's own handler to turn the wheel.
    const GLFWscrollfun wheel = glfwSetScrollCallback(window, nullptr);
    glfwSetScrollCallback(window, wheel);
    ASSERT_NE(wheel, nullptr);

    const ac::ManagedMatchView match = RankedMatch(16, 0);
    const ui::RankedLobbyLayout l = ui::ResolveRankedLobbyLayout(800, 600, 16, 0);
    // Sixteen cards must overflow the roster at this size; with no room to scroll, each expected
    // offset would be 0 and the steps below would prove nothing.
    ASSERT_GT(l.maxScroll, 0.0f);
    const float step = 88.0f * l.scale;
    // A page moves by 80% of the visible height, so a fifth of the old view stays on screen.
    const float page = 0.8f * l.roster.height;
    // A reference to the live offset, so each check below reads what the latest frame left there.
    auto& scroll = Render().rankedLobbyScroll;
    LobbyFrame(match);
    EXPECT_FLOAT_EQ(scroll, 0.0f);
    EXPECT_NE(recorder.FindText("Parcourir le groupe · Molette, Page haut/bas ou croix directionnelle"), nullptr);

    wheel(window, 0.0, -1.0);  // one notch toward the user
    LobbyFrame(match);
    EXPECT_NEAR(scroll, step, 1e-3f);
    // From one step down, three notches up would lead to minus two steps; the offset has to stop
    // at 0.
    wheel(window, 0.0, 3.0);  // past the top
    LobbyFrame(match);
    EXPECT_FLOAT_EQ(scroll, 0.0f);
    keys.Tap(KEY_PAGE_DOWN);
    LobbyFrame(match);
    // A page may be longer than the distance left, so the expected value is capped at the end of
    // the list.
    EXPECT_NEAR(scroll, std::min(page, l.maxScroll), 1e-3f);
    keys.Tap(KEY_PAGE_UP);
    LobbyFrame(match);
    EXPECT_FLOAT_EQ(scroll, 0.0f);
    LobbyFrame(match, true, +1);
    EXPECT_NEAR(scroll, step, 1e-3f);
    LobbyFrame(match, true, -1);
    EXPECT_FLOAT_EQ(scroll, 0.0f);
    keys.Tap(KEY_HOME);
    keys.Tap(KEY_END);  // End wins in the same frame
    LobbyFrame(match);
    EXPECT_FLOAT_EQ(scroll, l.maxScroll);
    // Already at the end, so another step must not push the offset beyond maxScroll.
    LobbyFrame(match, true, +1);
    EXPECT_FLOAT_EQ(scroll, l.maxScroll);
    keys.Tap(KEY_HOME);
    // Home is tried from the bottom of the list, where obeying it would show at once as a jump to
    // 0.
    LobbyFrame(match, false, 0);  // the chat owns the input
    EXPECT_FLOAT_EQ(scroll, l.maxScroll);
    PollInputEvents();  // the release of the first tap, so the next one is a new press
    keys.Tap(KEY_HOME);
    LobbyFrame(match);
    EXPECT_FLOAT_EQ(scroll, 0.0f);

    // The scrollbar's thumb sits at the offset; cards outside the roster are skipped.
    LobbyFrame(match, true, +1);
    // The frame before took the step; this one gets no input and shows the thumb at the settled
    // offset.
    const Image shot = Lobby(match);
    // The thumb takes the same share of the roster as the roster does of the content, but at least
    // 24 pixels. A roster of 400 over content of 1000 gives a thumb of 160, which leaves 240 for
    // it to travel; at maxScroll it touches the bottom.
    const float th = std::max(l.roster.height * l.roster.height / l.grid.contentHeight, 24.0f);
    const float thumbTop = l.roster.y + (l.roster.height - th) * scroll / l.maxScroll;
    EXPECT_TRUE(Near(GetImageColor(shot, (int)(l.roster.x + l.roster.width - 5), (int)(thumbTop + th / 2)),
                     Color{77, 159, 181, 255}, 3));
    // Just above the thumb its colour must be gone, so a bar that filled the whole track would
    // fail.
    EXPECT_FALSE(Near(GetImageColor(shot, (int)(l.roster.x + l.roster.width - 5), (int)(thumbTop - 6)),
                      Color{77, 159, 181, 255}, 3));
    UnloadImage(shot);
}

TEST_F(RankedLobbyWindow, ANewMatchStartsAtTheTop) {
    Open(800, 600);
    const ac::ManagedMatchView first = RankedMatch(16, 0, 1);
    LobbyFrame(first, true, +1);
    ASSERT_GT(Render().rankedLobbyScroll, 0.0f);
    LobbyFrame(first);
    EXPECT_GT(Render().rankedLobbyScroll, 0.0f) << "the same match keeps its offset";
    // The two matches differ only in their id, so nothing else can explain the return to the top.
    const ac::ManagedMatchView second = RankedMatch(16, 0, 2);
    LobbyFrame(second);
    EXPECT_FLOAT_EQ(Render().rankedLobbyScroll, 0.0f);
}

TEST_F(RankedLobbyWindow, WithoutParticipantsShowsTheRefreshNotice) {
    Open(1280, 720);
    ac::ManagedMatchView match;
    // The state is built by hand and the participant list stays empty. The lobby still has to draw
    // and return true, with a notice in place of the cards.
    auto state = std::make_shared<application::MsgManagedMatchState>();
    state->mode = "ranked_classic";
    state->phase = 0;
    match.state = state;
    LobbyFrame(match);
    EXPECT_TRUE(drawn);
    EXPECT_NE(recorder.FindText("Les identités du groupe seront actualisées."), nullptr);
    EXPECT_NE(recorder.FindText("FFA CLASSÉ"), nullptr);
    EXPECT_NE(recorder.FindText("Préparation des joueurs"), nullptr);
}

TEST_F(RankedCardWindow, ShortensNamesByWholeCharacters) {
    Open(640, 360);
    // Six one-byte letters followed by eight É of two bytes each, 22 bytes in all, so a cut made
    // by bytes could fall inside a character.
    const std::string name = "Pilote\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89";
    for (float width : {40.0f, 80.0f, 120.0f, 160.0f}) {
        const std::string cut = ui::detail::ShortenRankedName(name, width, 24.0f);
        ASSERT_GE(cut.size(), 3u);
        // The ellipsis takes three bytes in UTF-8, which is why the size is checked first and
        // three bytes are taken off to get the kept part.
        EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6") << width;
        const std::string kept = cut.substr(0, cut.size() - 3);
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << "a prefix of the name";
        // 0xC3 is the first byte of É; a kept part that ended with it would hold half a character.
        if (!kept.empty()) { EXPECT_NE((unsigned char)kept.back(), 0xC3) << "É is never split"; }
        // The limit applies to the finished text, ellipsis included.
        EXPECT_LE(ui::MeasureMenuText(cut.c_str(), 24.0f, true, 0.025f).x, width);
    }
    // A name that fits comes back unchanged, with no ellipsis.
    EXPECT_EQ(ui::detail::ShortenRankedName("Ana", 400.0f, 24.0f), "Ana");
    // Not even the ellipsis fits into one pixel, yet it is returned rather than an empty name.
    EXPECT_EQ(ui::detail::ShortenRankedName("Anastasia", 1.0f, 24.0f), "\xE2\x80\xA6");
}

TEST_F(RankedCardWindow, CompactPlacesItsColumnAfterThePortrait) {
    Open(640, 360);
    ac::MenuViewState view;
    ui::RankedPlayerCardData card;
    card.displayName = "Ana";
    // 1650 is Mars with 150 to go, which puts Jupiter at 1800. A bar one quarter full means that
    // the tier starts at 1600: 50 of 200 points.
    card.rating = 1650.0;
    card.rankedPlayed = 12;
    card.compact = true;
    card.showProgress = true;
    const Rectangle area{40, 40, 400, 90};
    const Image shot = Frame(view, [&] { ui::DrawRankedPlayerCard(area, card, 1.0f); });
    const ui::UiDrawRecord* name = recorder.FindText("Ana");
    ASSERT_NE(name, nullptr);
    EXPECT_FLOAT_EQ(name->rect.x, area.x + 98.0f);
    EXPECT_FLOAT_EQ(name->rect.y, area.y);
    EXPECT_NE(recorder.FindText("Mars  ·  1650 ELO"), nullptr);
    EXPECT_NE(recorder.FindText("150 ELO avant Jupiter"), nullptr);
    // A quarter of the 230-pixel bar in Mars's accent, the rest in the frame colour.
    const float barY = area.y + 59.0f + 2.0f;
    // A quarter of 230 is 57.5 pixels, so the sample at 30 lies in the filled part and the one at
    // 100 beyond it.
    EXPECT_TRUE(Near(GetImageColor(shot, (int)(area.x + 98 + 30), (int)barY), ui::RankedTierAccent(3), 3));
    EXPECT_FALSE(Near(GetImageColor(shot, (int)(area.x + 98 + 100), (int)barY), ui::RankedTierAccent(3), 20));
    UnloadImage(shot);
}

// A mode that is open for queueing. Tests then change single fields, such as `available` or
// `maxPlayers`, to get the other card texts.
ac::MatchmakingMode PlayHubMode(const char* id, bool ranked, int queued) {
    ac::MatchmakingMode m;
    m.id = id;
    m.ranked = ranked;
    m.enabled = true;
    m.available = true;
    m.queuedPlayers = queued;
    m.maxPlayers = ranked ? 2 : 8;
    return m;
}

TEST_F(ModeCardWindow, SelectsOnClickAndAcceptOnlyWhenInteractive) {
    Open(1280, 720);
    LoadModes();
    ac::MenuViewState view;
    view.currentPage = 2;
    ac::MatchmakingView& mm = view.matchmaking;
    mm.modes = {PlayHubMode("ranked_duel", true, 1), PlayHubMode("casual_classic", false, 0)};
    mm.snapshotReceived = true;
    mm.snapshot.ratings = {{"ranked_duel", 1512.4, 7, 0}};
    const Rectangle card{100, 100, 520, 260};
    bool chosen = false;
    // The result is latched, so a click answered in one frame survives later frames that return
    // false. The card stands left of `||` because it must be drawn each time; the other way round
    // it would be skipped once `chosen` is true.
    auto draw = [&] { chosen = ui::MatchmakingModeCard(card, "ranked_duel", mm, 1.0f, false) || chosen; };
    Click(view, card, draw);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(recorder.clicks, 1);
    // The rating of 1512.4 is shown without decimals.
    EXPECT_NE(recorder.FindText("1512 Elo"), nullptr);
    EXPECT_NE(recorder.FindText("1 joueur en file"), nullptr);
    EXPECT_NE(recorder.FindText("1 CONTRE 1"), nullptr);
    EXPECT_NE(recorder.FindText("Gagne les manches."), nullptr);
    chosen = false;
    Accept(view, 0, draw);
    EXPECT_TRUE(chosen);

    // While a request is in flight the card is drawn but takes no click.
    mm.busy = true;
    chosen = false;
    Click(view, card, draw);
    Accept(view, 0, draw);
    EXPECT_FALSE(chosen);
    // The click count runs through the whole test: one from the mouse and one from the accept
    // above, and none added while busy.
    EXPECT_EQ(recorder.clicks, 2);
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 0) << "registered disabled";

    // Before the catalogue arrives: offered-looking texts, no rating, no click.
    mm.busy = false;
    // The modes and ratings are still in the view. The card has to go by this flag and not by
    // finding data there.
    mm.snapshotReceived = false;
    // Cleared by hand, because the checks for missing texts would otherwise find those of the
    // earlier frames.
    recorder.draws.clear();
    Click(view, card, draw);
    EXPECT_FALSE(chosen);
    EXPECT_NE(recorder.FindText("Partie classée"), nullptr);
    EXPECT_EQ(recorder.FindText("1512 Elo"), nullptr);
    EXPECT_EQ(recorder.FindText("Cote à établir"), nullptr);
}

TEST_F(ModeCardWindow, TextsForQueueStatesAndRatings) {
    Open(1280, 720);
    LoadModes();
    ac::MenuViewState view;
    ac::MatchmakingView& mm = view.matchmaking;
    mm.snapshotReceived = true;
    ac::MatchmakingMode closed = PlayHubMode("ranked_classic", true, 0);
    // The mode stays enabled and only its queue is closed, which must read differently from a
    // disabled mode.
    closed.available = false;
    ac::MatchmakingMode open = PlayHubMode("ranked_arena", true, 5);
    open.maxPlayers = 6;
    mm.modes = {PlayHubMode("casual_classic", false, 0), closed, open};
    // A rating of 1300 with no match played: the card must not show the number yet.
    mm.snapshot.ratings = {{"ranked_arena", 1300.0, 0, 0}};
    const Rectangle a{20, 20, 400, 200}, b{440, 20, 400, 200}, c{20, 240, 400, 200}, d{440, 240, 400, 200};
    UnloadImage(Frame(view, [&] {
        ui::MatchmakingModeCard(a, "casual_classic", mm, 1.0f, false);
        ui::MatchmakingModeCard(b, "ranked_classic", mm, 1.0f, false);
        ui::MatchmakingModeCard(c, "ranked_arena", mm, 1.0f, false);
        // No record in `modes` has this id, so this card covers the case of a mode missing from a
        // known catalogue.
        ui::MatchmakingModeCard(d, "ranked_duel", mm, 1.0f, false);
    }));
    EXPECT_NE(recorder.FindText("Personne en file"), nullptr);
    EXPECT_NE(recorder.FindText("File indisponible"), nullptr);
    EXPECT_NE(recorder.FindText("5 joueurs en file"), nullptr);
    EXPECT_NE(recorder.FindText("Cote à établir"), nullptr) << "no ranked match played yet";
    EXPECT_NE(recorder.FindText("Mode désactivé"), nullptr) << "no record once the catalogue is known";
    EXPECT_NE(recorder.FindText("JUSQU'À 6 JOUEURS"), nullptr);
    EXPECT_NE(recorder.FindText("Arena"), nullptr);
    EXPECT_NE(recorder.FindText("Reste le dernier libre."), nullptr);

    // The rating format is taken only when it reads the same arguments.
    static const auto faulty = [](const char* key) -> const char* {
        // Only the rating format is swapped; all other keys come back as they are, so the rest of
        // the card keeps its texts.
        return std::strcmp(key, "%.0f Elo") == 0 ? "%s Elo" : key;
    };
    ac::i18n::detail::resolver = +faulty;
    // Four matches played, because with none the card would show no number and the format would
    // never be used.
    mm.snapshot.ratings = {{"ranked_arena", 1300.0, 4, 0}};
    recorder.draws.clear();
    UnloadImage(Frame(view, [&] { ui::MatchmakingModeCard(c, "ranked_arena", mm, 1.0f, false); }));
    // Using \"%s\" would make printf read a double as a pointer. The card has to reject that
    // translation and use its own format.
    EXPECT_NE(recorder.FindText("1300 Elo"), nullptr);
}

TEST_F(ModeCardWindow, OutsideTheClipDrawsNothingButKeepsItsFocusTarget) {
    Open(640, 360);
    LoadModes();
    ac::MenuViewState view;
    view.matchmaking.modes = {PlayHubMode("casual_duel", false, 2)};
    view.matchmaking.snapshotReceived = true;
    const Rectangle card{40, 200, 300, 120};
    const Image shot = Frame(view, [&] {
        auto& frame = ui::GetFrameContext();
        // The clip belongs to the frame's context, so it is set inside the draw callback and
        // switched off again after the card. It ends at y 150 and the card starts at 200, wholly
        // outside.
        frame.clipActive = true;
        frame.clip = Rectangle{0, 0, 640, 150};
        ui::MatchmakingModeCard(card, "casual_duel", view.matchmaking, 1.0f, false);
        frame.clipActive = false;
    });
    // The card still registers as a control, so focus can move to one that is scrolled out of
    // view.
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 1);
    EXPECT_EQ(zm_menu_test::PaintedPixels(shot, card), 0);
    UnloadImage(shot);
}

TEST_F(ModeCardWindow, ParticlesFreezeWithReducedMotion) {
    Open(640, 360);
    LoadModes();
    ac::MenuViewState view;
    view.matchmaking.modes = {PlayHubMode("casual_duel", false, 2), PlayHubMode("casual_classic", false, 2)};
    view.matchmaking.snapshotReceived = true;
    double now = 10.0;
    ui::detail::SetModeCardClock([&] { return now; });
    const Rectangle duel{10, 10, 620, 160}, classic{10, 190, 620, 160};
    // Sets the time the clock reads, then draws both cards in one frame, so a single comparison
    // covers the effects of both artworks.
    auto shotAt = [&](double t, bool reduced) {
        now = t;
        return Frame(view, [&] {
            ui::MatchmakingModeCard(duel, "casual_duel", view.matchmaking, 1.0f, reduced);
            ui::MatchmakingModeCard(classic, "casual_classic", view.matchmaking, 1.0f, reduced);
        });
    };
    Image moving1 = shotAt(10.0, false), moving2 = shotAt(11.3, false);
    EXPECT_FALSE(SameImage(moving1, moving2)) << "sparks and embers move with time";
    Image still1 = shotAt(10.0, true), still2 = shotAt(11.3, true);
    EXPECT_TRUE(SameImage(still1, still2));
    // The second way to freeze the cards: the static background setting has to stop the motion
    // even when the card is not told to reduce it.
    Render().staticMenuBackground = true;
    Image static1 = shotAt(10.0, false), static2 = shotAt(11.3, false);
    EXPECT_TRUE(SameImage(static1, static2));
    ExportImage(moving1, (std::string(ZM_BINARY_DIR) + "/mode_cards_640x360.png").c_str());
    for (Image* i : {&moving1, &moving2, &still1, &still2, &static1, &static2}) UnloadImage(*i);
}

// The classic artwork's poster fire: the fire bed glows inside its own
// rectangle and the menu brazier burns on the painted bowl above it; the
// duel picture has no fire.
TEST_F(ModeCardWindow, TheClassicArtworkBurnsItsBrazierOnTheBowl) {
    namespace ri = infra::render_internal;
    Open(640, 360);
    LoadModes();
    // The mask is loaded apart from the menu pictures, so the test also unloads it itself at the
    // end.
    ri::LoadArenaPosterBrazierMaskFrom(ZM_SOURCE_DIR);
    ASSERT_TRUE(ri::ArenaPosterBrazierReady());
    ac::MenuViewState view;
    double now = 3.0;
    ui::detail::SetModeCardClock([&] { return now; });
    const Texture2D poster = Render().assets.mainMenu.playModes;
    const Rectangle art{20, 20, 600, 320};
    const Rectangle quarter = ui::PlayIllustrationRegion(poster, 2);
    const Rectangle source = ui::detail::ArtworkCoverSource(quarter, art, 0.34f);
    const auto bed = ri::PlaceArenaPosterFireBed(poster, source, art);
    // The placement is optional and is dereferenced on the next line, so the test has to stop here
    // when there is none.
    ASSERT_TRUE(bed.has_value());
    const Rectangle b = bed->destination;
    // The brazier stands on the fire bed.
    const ui::detail::PosterBrazier brazier = ui::detail::PlacePosterBrazier(quarter, source, art);
    EXPECT_GE(brazier.origin.x, b.x);
    EXPECT_LE(brazier.origin.x, b.x + b.width);
    EXPECT_GE(brazier.origin.y, b.y);
    EXPECT_LE(brazier.origin.y, b.y + b.height);

    auto shot = [&](const char* mode, bool still) {
        Render().staticMenuBackground = still;
        return Frame(view, [&] { ui::DrawMatchmakingArtwork(art, mode, 1.0f, false); });
    };
    Image burning = shot("casual_classic", false);
    // The reference frame: the same crop of the picture with the fire bed but no brazier. The
    // clock stands at 3.0 throughout, so what differs from the full artwork is the brazier.
    Image bedOnly = Frame(view, [&] {
        ui::DrawMenuIllustration(poster, source, art, 7.0f, WHITE);
        ri::DrawArenaPosterFireBed(poster, source, art);
    });
    int flames = 0, outsideArt = 0;
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            // With tolerance 0, any change of colour counts as flame, however weak.
            if (Near(GetImageColor(burning, x, y), GetImageColor(bedOnly, x, y), 0)) continue;
            const bool inArt = x >= art.x && x < art.x + art.width && y >= art.y && y < art.y + art.height;
            // The conditional picks one of the two counters and the increment goes to that one.
            ++(inArt ? flames : outsideArt);
        }
    }
    EXPECT_GT(flames, 20) << "the brazier burns over the fire bed";
    EXPECT_EQ(outsideArt, 0);
    // The still setting has nothing to stop in the duel picture, so both frames must be identical.
    Image duel = shot("casual_duel", false), duelQuiet = shot("casual_duel", true);
    EXPECT_TRUE(SameImage(duel, duelQuiet));
    ri::UnloadArenaPosterBrazierMask();
    for (Image* i : {&burning, &bedOnly, &duel, &duelQuiet}) UnloadImage(*i);
}

TEST_F(PlayModesWindow, CardAnswersAClickWithoutTakingFocus) {
    Open(1280, 720);
    LoadModes();
    ac::MenuViewState view;
    const Rectangle card{100, 100, 360, 520};
    bool clicked = false;
    // Latched as in the mode card test, so a later frame cannot undo the click.
    Click(view, card, [&] { clicked = ui::PlayModeCard(card, 3, 1.0f, false, false) || clicked; });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(recorder.clicks, 1);
    // Unlike the matchmaking cards, this one answers the mouse without registering as a control.
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 0);
    EXPECT_NE(recorder.FindText("TUTORIEL"), nullptr);
    EXPECT_NE(recorder.FindText("SOLO"), nullptr);
    // Starts a fresh list, so the texts found next belong to the second card alone.
    recorder.draws.clear();
    UnloadImage(Frame(view, [&] { ui::PlayModeCard(card, 0, 1.0f, true, false); }));
    EXPECT_NE(recorder.FindText("PARTIE PERSONNALISÉE"), nullptr);
    EXPECT_NE(recorder.FindText("SERVEUR LOCAL"), nullptr);
}

}  // namespace
