// The play hub and the matchmaking flow as whole frames in a real window
// under the process's private Xvfb: tiles, feature card and search button at
// the rectangles of the pure layout, in the presented pixels and the drawing
// record; scripted pointer, Tab, accept and back through the hub; the flow's
// states and buttons, its two forms, its notice and the pulse of its current
// step; the room a long notice takes, measured apart from the page; the
// assigned group; the header's search status; and the client's matchmaking
// flow over the account service's stand-in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <functional>
#include <string>

#include "application/client/online/matchmaking_flow.h"
#include "application/client/online/matchmaking_records.h"
#include "infra/draw/menu_text.h"
#include "infra/render/assets/main_menu_assets.h"
#include "infra/ui/menus/global_header.h"
#include "infra/ui/menus/matchmaking_flow_panel.h"
#include "infra/ui/menus/matchmaking_lobby_options.h"
#include "infra/ui/menus/matchmaking_menu_layout.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/matchmaking_screen.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/menus/menu_screen.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/menus/ranked_waiting_lobby.h"
#include "infra/ui/toolkit/menu_style.h"
#include "tests/accounts/account_service_fixture.h"
#include "tests/menu_header/menu_window.h"

namespace {

namespace ac = application::client;
namespace ui = infra::ui;

// Pixels of the last presented frame, owned here. CaptureHubFrame fills it, tests sample it with
// GetImageColor, and TearDown frees it. It stays empty until a frame has been presented with the
// hook set, so tests assert on its data before reading pixels.
Image presentedHub{};
// Runs as the present hook. The batch is flushed first because raylib queues draw calls; without
// that, the read back would miss whatever is still queued. The previous copy is freed on each
// call, so a test may present many frames while one image is held.
int CaptureHubFrame() {
    if (presentedHub.data != nullptr) UnloadImage(presentedHub);
    rlDrawRenderBatchActive();
    presentedHub = LoadImageFromScreen();
    return 0;
}

// Time as the matchmaking screen sees it. It moves only when a test adds to it, which makes easing
// and entry motion exact: 0.05 added means the next frame is 50 ms after the last one.
double fixedNow = 100.0;
double FixedClock() { return fixedNow; }

// Compares red, green and blue one by one and leaves alpha out. The channels are promoted to int
// before the subtraction, so 3 - 5 gives -2 and not a wrapped byte. A tolerance of 0 asks for the
// exact colour.
bool Close(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

Vector2 Mid(Rectangle r) { return Vector2{r.x + 0.5f * r.width, r.y + 0.5f * r.height}; }

// Builds an open queue for 2 to 8 players. Whether it is ranked follows from the id alone: rfind
// with position 0 matches only at the start, so "ranked_duel" is ranked and "casual_duel" is not.
// The label repeats the id, so a title such as "Duel 1v1" in the tests cannot have come from the
// label.
ac::MatchmakingMode MatchmakingQueueMode(const std::string& id, int queued = 0) {
    ac::MatchmakingMode m;
    m.id = id;
    m.label = id;
    m.ranked = id.rfind("ranked_", 0) == 0;
    m.enabled = true;
    m.available = true;
    m.minPlayers = 2;
    m.maxPlayers = 8;
    m.queuedPlayers = queued;
    return m;
}

// Shared fixture: opens the hub at a given size, feeds it one scripted frame at a time, and looks
// up what was drawn at rectangles worked out from the same view. The view lives through the whole
// test, while the recorder and the actions are replaced for each frame.
class HubWindow : public zm_menu_test::MenuWindow {
protected:
    // The screen keeps its state in statics that outlive a test, so they are cleared before use as
    // well as after. The clock is put back to 100 here because an earlier test, or an earlier size
    // in the same test, may have moved it.
    void SetUp() override {
        MenuWindow::SetUp();
        Statics();
        ui::detail::SetMatchmakingClock(&FixedClock);
        fixedNow = 100.0;
    }
    // Order matters. The hook goes first so no later present writes to the freed image, and the
    // textures go while the window still exists, since raylib needs its graphics context to unload
    // them. Resetting presentedHub to an empty image keeps a second call from freeing the same
    // pixels twice; tests that loop over sizes call this by hand.
    void TearDown() override {
        ZelmoranSetPresentHook(nullptr);
        if (presentedHub.data != nullptr) UnloadImage(presentedHub);
        presentedHub = Image{};
        if (IsWindowReady()) infra::render_internal::UnloadMainMenuAssets(Render().assets.mainMenu);
        ui::detail::SetMatchmakingClock(nullptr);
        Statics();
        MenuWindow::TearDown();
    }
    // Clears the state the menu code shares across frames: the screen's own, the lobby options',
    // the mode cards' highlights and the server access record. Left in place, a press, a focus or
    // a half-risen highlight from one test could change the first frame of the next.
    static void Statics() {
        ui::detail::ResetMatchmakingScreen();
        ui::detail::ResetMatchmakingLobbyOptions();
        ui::detail::ResetModeCardHighlights();
        ui::detail::ServerAccess() = ui::detail::ServerAccessState{};
    }
    static infra::render_internal::RenderState& Render() { return infra::render_internal::GetRenderState(); }

    // Opens the window, loads the artwork and fills the view with a signed-in player who has two
    // casual and two ranked queues. The window must come first, as textures need its graphics
    // context. Tests change the view after this call, because it overwrites the account, page and
    // queue fields they rely on.
    void OpenHub(int w, int h) {
        Open(w, h);
        infra::render_internal::LoadMainMenuAssetsFrom(Render().assets.mainMenu, ZM_SOURCE_DIR);
        // An id of 0 means the texture did not load. A failed ASSERT leaves only this function, so
        // the calling test still goes on, with the hook, recorder and view not set up.
        ASSERT_NE(Render().assets.mainMenu.playModes.id, 0u);
        ZelmoranSetPresentHook(&CaptureHubFrame);
        // The recorder is registered by address. Screen later assigns a new value into the same
        // member instead of making another object, so this pointer stays good for the fixture's
        // life.
        ui::SetUiDrawRecorder(&recorder);
        view.screenWidth = w;
        view.screenHeight = h;
        view.currentPage = 7;
        view.account.hasAccountService = true;
        view.account.canPlayPublic = true;
        view.account.canPlayLocal = true;
        view.account.accountState = 3;
        view.account.playerId = "me";
        view.account.displayName = "Pilote";
        ac::MatchmakingView& m = view.matchmaking;
        // Four queues that make two families, duel and classic, hence two tiles. The counts differ
        // on purpose of lookup: 1 for casual duel gives the singular "1 joueur en file" on the
        // chip of the selected queue.
        m.modes = {MatchmakingQueueMode("casual_duel", 1), MatchmakingQueueMode("ranked_duel"),
                   MatchmakingQueueMode("casual_classic", 4), MatchmakingQueueMode("ranked_classic")};
        m.selectedQueue = "casual_duel";
        m.polled = true;
        m.snapshotReceived = true;
        // Ten seconds after the 12:00:00 joining time used by the queued tests.
        m.snapshot.generatedAt = "2026-12-17T12:00:10.000Z";
    }

    // One frame of scripted input. The tests fill it by position, so the order of the fields
    // counts: x, y, down, pressed, released, accept, next, back. The default pointer at -1, -1
    // lies outside the window and hovers over nothing.
    struct HubInput {
        float x = -1.0f, y = -1.0f;
        bool down = false, pressed = false, released = false;
        bool accept = false, next = false, back = false;
    };
    // One whole frame of the screen; the actions and the record are this frame's.
    void Screen() { Screen(HubInput{}); }
    // Input, record and actions all start empty on each call, so nothing carries over from the
    // frame before: a flag left out of the HubInput is false, and an action seen afterwards was
    // asked for in this very frame. What does carry over is the view and the menu code's own
    // statics.
    void Screen(const HubInput& in) {
        PollInputEvents();
        view.pointer = core::Vec2{in.x, in.y};
        view.input = ac::MenuInput{};
        view.input.pointerDown = in.down;
        view.input.primaryPressed = in.pressed;
        view.input.primaryReleased = in.released;
        view.input.accept = in.accept;
        view.input.next = in.next;
        view.input.back = in.back;
        recorder = ui::UiDrawRecorder{};
        actions = ac::MenuActions{};
        ui::DrawMatchmakingScreen(view, actions);
    }
    // The three pointer frames differ in their flags. Press is down with the pressed edge, Drag is
    // down without an edge, and Release has the released edge with the button already up.
    void Press(Vector2 at) { Screen(HubInput{at.x, at.y, true, true, false}); }
    void Drag(Vector2 at) { Screen(HubInput{at.x, at.y, true, false, false}); }
    void Release(Vector2 at) { Screen(HubInput{at.x, at.y, false, false, true}); }
    // Two frames, so after it the actions and the record are those of the release. An action
    // recorded on the press alone would be gone by then.
    void ClickAt(Vector2 at) {
        Press(at);
        Release(at);
    }

    // Resolves the layout from the current view, with the window's size and no scroll. Index 7 is
    // the hub; another index is the flow, which has no tile families and passes its roster count,
    // where the hub passes -1. The result depends on the view's state, so call it again after
    // changing the selection, the queue or the error.
    ui::MatchmakingMenuLayout Layout() const {
        const float w = (float)GetScreenWidth(), h = (float)GetScreenHeight();
        const ac::MatchmakingView& m = view.matchmaking;
        const int index = ui::detail::MatchmakingMenuIndex(m);
        const bool flow = index != 7;
        const int families = flow ? 0 : (int)ui::detail::HubTileQueues(m).size();
        ui::MatchmakingMenuLayout l = ui::ResolveMatchmakingMenuLayout(
            w, h, 0.0f, flow, flow ? ui::detail::MatchmakingRosterCount(m) : -1,
            ui::detail::MatchmakingTitleOffset(w, h), m.snapshot.queue.has_value() && !m.error.empty(), families);
        if (flow) {
            // The flow panel grows by the room its text lacks, and the roster moves down by the
            // same amount, which keeps the gap between them. Without this step the expected
            // rectangles would be wrong only for long notices.
            const float extra = ExpectedFlowOverflow(view.matchmaking, l.flowPanel, l.scale);
            l.flowPanel.height += extra;
            l.roster.y += extra;
        }
        return l;
    }
    // What the description and notice need beyond the flow panel's room for
    // them, measured here from the panel's layout rather than by the page.
    static float ExpectedFlowOverflow(const ac::MatchmakingView& m, Rectangle r, float s) {
        // With neither a notice nor an error the panel keeps its plain height, whatever the
        // description takes.
        if (m.notice.empty() && m.error.empty()) return 0.0f;
        // The text column depends on the form. At scale 1 a panel 900 wide is in the wide form and
        // leaves 0.52 × 900 - 46 = 422 for text; one 899 wide is narrow and leaves 899 - 24 = 875.
        // The same text therefore wraps into more lines in the wide form near that limit.
        const bool wide = r.width >= 900.0f * s;
        const float cw = wide ? r.x + r.width - 10.0f * s - (r.x + 0.48f * r.width + 36.0f * s) : r.width - 24.0f * s;
        const float headingTop = wide ? r.y + 9.0f * s : r.y + 232.0f * s;
        // The step row is present while joining, or when the player is neither being queued again
        // nor looking at a known result. It pushes the text 64 units further down, from 61 to 125
        // below the heading's top.
        const bool steps = m.joining || (!m.requeueing && !m.resultKnown);
        float contentTop = headingTop + (steps ? 125.0f : 61.0f) * s;
        // The waiting figures of a queued player take another 85 units above the text.
        if (m.snapshot.queue) contentTop += 85.0f * s;
        const std::string description = ui::detail::FlowDescription(m);
        float needed = ui::MenuParagraphHeight(description.c_str(), cw, 21.0f * s);
        // An error equal to the description is not drawn a second time, so it adds no height. A
        // different one adds a gap of 8 units and its own lines at the smaller size of 19.
        if (!m.error.empty() && m.error != description) {
            needed += 8.0f * s + ui::MenuParagraphHeight(m.error.c_str(), cw, 19.0f * s);
        }
        // Room between the top of the text and a 14 unit gap over the action row. For a narrow
        // panel at y 0, 600 high at scale 1, with steps and no queue, the text starts at 232 + 125
        // = 357, leaving 600 - 69 - 357 - 14 = 160; text needing 200 then overflows by 40. The
        // clamp keeps a short panel from counting negative room.
        const float available = std::max(0.0f, r.y + r.height - 69.0f * s - contentTop - 14.0f * s);
        return std::max(0.0f, needed - available);
    }
    // Taken from the options area of the current layout, so it is the button's place at rest; the
    // pressed button is drawn lower when motion is on.
    Rectangle SearchButton() const {
        const ui::MatchmakingMenuLayout l = Layout();
        return ui::ResolveMatchmakingChoices(l.options, l.scale).action;
    }
    // The flow panel's action row, as the panel places it.
    Rectangle FlowAction() const {
        // Starts from the grown panel in Layout, so the row follows a long notice downwards. In
        // the wide form the button stops at 372 units: at 900 wide and scale 1 the column is 422
        // and the button 372. The narrow form uses the full column.
        const ui::MatchmakingMenuLayout l = Layout();
        const Rectangle r = l.flowPanel;
        const float s = l.scale;
        const bool wide = r.width >= 900.0f * s;
        const float x0 = wide ? r.x + 0.48f * r.width + 36.0f * s : r.x + 12.0f * s;
        const float cw = wide ? r.x + r.width - 10.0f * s - x0 : r.width - 24.0f * s;
        return Rectangle{x0, r.y + r.height - 69.0f * s, wide ? std::min(372.0f * s, cw) : cw, 50.0f * s};
    }

    // Returns the first box whose position and size all agree within half a pixel, or null. The
    // pointer goes into the recorder's list, so it must be used, or its values copied, before the
    // next frame replaces that list.
    const ui::UiDrawRecord* BoxAt(Rectangle r) const {
        for (const ui::UiDrawRecord& d : recorder.draws) {
            if (d.kind == ui::UiDrawKind::Box && std::fabs(d.rect.x - r.x) < 0.5f && std::fabs(d.rect.y - r.y) < 0.5f &&
                std::fabs(d.rect.width - r.width) < 0.5f && std::fabs(d.rect.height - r.height) < 0.5f) {
                return &d;
            }
        }
        return nullptr;
    }
    // A text drawn inside the rectangle.
    const ui::UiDrawRecord* TextIn(const std::string& text, Rectangle r) const {
        // The text must match in full, byte for byte, but only its centre has to lie in the
        // rectangle. The edges may stick out, so a hit does not prove that the text fits.
        for (const ui::UiDrawRecord& d : recorder.draws) {
            if (d.kind == ui::UiDrawKind::Text && d.text == text && CheckCollisionPointRec(Mid(d.rect), r)) return &d;
        }
        return nullptr;
    }
    // Makes the next frame look like an arrival from the given page with keyboard focus showing.
    // The screen notices an entry by the remembered menu id differing from its own.
    void ReturnFrom(int page) {
        ui::MenuInteractionState().menuId = page;
        ui::MenuInteractionState().focusShown = true;
    }

    // Registered with the drawing code by address in OpenHub; pointers returned by BoxAt and
    // TextIn point into it.
    ui::UiDrawRecorder recorder;
    // Not cleared by TearDown or SetUp, so flags set by a test, such as reduced motion, stay on
    // through its size loop unless OpenHub writes them.
    ac::MenuViewState view;
    ac::MenuActions actions;
};

// These add nothing to the fixture. googletest takes the suite name from the class, so the
// separate names group the tests by the part of the screen they cover.
class MatchmakingScreenWindow : public HubWindow {};
class LobbyOptionsWindow : public HubWindow {};
class FlowPanelWindow : public HubWindow {};

// All three sizes must give the showcase form, down to 900 by 550. Each size gets its own window,
// and the checks go from the drawing record to the presented pixels, so a box that was recorded
// but covered later would still be caught at the button.
TEST_F(MatchmakingScreenWindow, ShowcaseDrawsTilesFeatureCardAndSearchAtTheLayout) {
    for (const auto& size : {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{900, 550}}) {
        SCOPED_TRACE(size.first);
        OpenHub(size.first, size.second);
        view.reduceMenuMotion = true;  // no entry veil over the pixels
        Screen();
        ASSERT_NE(presentedHub.data, nullptr);
        const ui::MatchmakingMenuLayout l = Layout();
        ASSERT_TRUE(l.showcase);
        ASSERT_EQ(l.tiles.size(), 2u);
        const ui::UiDrawRecord* duel = TextIn("Duel 1v1", l.tiles[0]);
        ASSERT_NE(duel, nullptr);
        EXPECT_TRUE(Close(duel->color, ui::hub_style::Gold, 0)) << "the selected family's title is gold";
        const ui::UiDrawRecord* classic = TextIn("Chacun pour soi", l.tiles[1]);
        ASSERT_NE(classic, nullptr);
        EXPECT_TRUE(Close(classic->color, ui::hub_style::Label, 0));
        EXPECT_NE(TextIn("Entraînement", l.trainingTile), nullptr);
        EXPECT_NE(TextIn("Tutoriel", l.tutorialTile), nullptr);
        // Every tile, including training and tutorial, needs a box at exactly its layout
        // rectangle, not just a title somewhere inside it.
        for (const Rectangle& tile : {l.tiles[0], l.tiles[1], l.trainingTile, l.tutorialTile}) {
            EXPECT_NE(BoxAt(tile), nullptr) << "tile panel at " << tile.x << "," << tile.y;
        }
        EXPECT_NE(BoxAt(l.featureCard), nullptr);
        EXPECT_NE(TextIn("1 joueur en file", l.featureImage), nullptr) << "the queue chip over the feature image";

        // The search button is the gold one, at its rectangle in the pixels too.
        const Rectangle search = SearchButton();
        const ui::UiDrawRecord* button = BoxAt(search);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(Close(button->color, Color{242, 197, 127, 255}, 0));
        EXPECT_NE(TextIn("LANCER LA RECHERCHE", search), nullptr);
        // Layout coordinates serve directly as image coordinates, which holds while the captured
        // frame has the window's size. The sample lies 8 units in from the left and bottom edges,
        // and a difference of up to 8 per channel is accepted.
        const Color fill = GetImageColor(presentedHub, (int)(search.x + 8.0f * l.scale), (int)(search.y + search.height - 8.0f * l.scale));
        EXPECT_TRUE(Close(fill, Color{242, 197, 127, 255}, 8)) << (int)fill.r << "," << (int)fill.g << "," << (int)fill.b;
        // The poster shows inside the tiles: the duel tile is not the plain panel.
        const Color inTile = GetImageColor(presentedHub, (int)(l.tiles[0].x + 0.5f * l.tiles[0].width),
                                           (int)(l.tiles[0].y + 0.3f * l.tiles[0].height));
        EXPECT_FALSE(Close(inTile, ui::kHubPanelTop, 6) || Close(inTile, ui::kHubPanelBottom, 6));
        // Closes this size's window and clears the statics so that the next size starts as a first
        // entry. The SetUp after the last size pairs with the TearDown that googletest runs at the
        // end.
        TearDown();
        SetUp();
    }
}

// The page number alone does not choose between hub and flow. With no queue and no assignment in
// the view, page 2 also shows the hub and records menu index 7.
TEST_F(MatchmakingScreenWindow, TheDispatcherShowsTheHubOnPagesSevenAndTwo) {
    OpenHub(1280, 720);
    for (const int page : {7, 2}) {
        view.currentPage = page;
        // These frames go through the dispatcher and not through Screen, so the record and actions
        // have to be emptied by hand; otherwise the second page could pass on the first page's
        // texts.
        recorder = ui::UiDrawRecorder{};
        actions = ac::MenuActions{};
        ui::DrawMenuScreen(view, 0, actions);
        EXPECT_NE(TextIn("LANCER LA RECHERCHE", SearchButton()), nullptr) << page;
        EXPECT_NE(TextIn("Entraînement", Layout().trainingTile), nullptr) << page;
        EXPECT_EQ(ui::MenuInteractionState().menuId, 7) << "the hub's own menu index on page " << page;
    }
}

// At 800 by 600 the layout leaves the showcase form. The two families keep their cards, while
// training and the custom game move into the row of links.
TEST_F(MatchmakingScreenWindow, CompactHubPlacesModeCardsAndTheSearchButton) {
    OpenHub(800, 600);
    view.reduceMenuMotion = true;
    Screen();
    const ui::MatchmakingMenuLayout l = Layout();
    ASSERT_FALSE(l.showcase);
    ASSERT_EQ(l.tiles.size(), 2u);
    EXPECT_EQ(TextIn("Entraînement", l.links) != nullptr, true) << "training is a link here";
    EXPECT_NE(TextIn("Partie personnalisée", l.links), nullptr);
    EXPECT_NE(TextIn("LANCER LA RECHERCHE", SearchButton()), nullptr);
    EXPECT_NE(TextIn("MULTIJOUEUR", l.eyebrow), nullptr);
    // A click on the second card selects its queue.
    ClickAt(Mid(l.tiles[1]));
    EXPECT_EQ(actions.matchmakingQueue, "casual_classic");
}

// The choice between ranked and casual is held by the selected queue itself. Clicking a tile keeps
// that side and changes the family: from ranked_duel, the classic tile gives ranked_classic; from
// casual_classic, the duel tile gives casual_duel.
TEST_F(MatchmakingScreenWindow, ARankedSelectionTurnsEveryTileToItsRankedQueue) {
    OpenHub(1280, 720);
    Screen();
    const ui::MatchmakingMenuLayout l = Layout();
    const Rectangle ranked = ui::ResolveMatchmakingChoices(l.options, l.scale).ranked;
    ClickAt(Mid(ranked));
    EXPECT_EQ(actions.matchmakingQueue, "ranked_duel");
    view.matchmaking.selectedQueue = actions.matchmakingQueue;  // as the client applies it
    Screen();
    ClickAt(Mid(l.tiles[1]));
    EXPECT_EQ(actions.matchmakingQueue, "ranked_classic");
    // The screen only records a wish in its actions and leaves the view as it is, so the test sets
    // the selection itself before drawing again.
    view.matchmaking.selectedQueue = "casual_classic";
    Screen();
    ClickAt(Mid(l.tiles[0]));
    EXPECT_EQ(actions.matchmakingQueue, "casual_duel");
}

// No click here changes the page, since the requested page is only read back from the actions.
// That is why one layout serves for the whole sequence and each check sees just its own click.
TEST_F(MatchmakingScreenWindow, TrainingTutorialCustomGameAndBack) {
    OpenHub(1280, 720);
    Screen();
    const ui::MatchmakingMenuLayout l = Layout();
    ClickAt(Mid(l.trainingTile));
    EXPECT_EQ(actions.requestedPage, 12);
    EXPECT_EQ(actions.playModeChoice, 0);
    ClickAt(Mid(l.tutorialTile));
    EXPECT_EQ(actions.requestedPage, 4);
    const ui::PlaySecondaryLinks links = ui::ResolvePlaySecondaryLinks(l);
    ClickAt(Mid(links.customGame));
    EXPECT_EQ(actions.requestedPage, 1);
    ClickAt(Mid(l.back));
    EXPECT_EQ(actions.requestedPage, 0);
    EXPECT_TRUE(actions.backNavigation);
    // The back button goes to page 0 until the view says that its return page is known; then the
    // same click asks for page 3.
    view.returnPage = 3;
    view.returnPageKnown = true;
    ClickAt(Mid(l.back));
    EXPECT_EQ(actions.requestedPage, 3);
    // Escape is the client's own back move: the screen leaves it alone.
    Screen(HubInput{-1, -1, false, false, false, false, false, true});
    // -1 stands for no page requested, the value a fresh set of actions keeps when the screen does
    // nothing.
    EXPECT_EQ(actions.requestedPage, -1);
    EXPECT_FALSE(actions.backConsumed);
}

// Compares the title's height in the entry frame with its place one second later. The coordinates
// run downwards, so a positive difference of 5 units means that the title starts low and rises.
TEST_F(MatchmakingScreenWindow, EntryVeilAndTitleSlideOnlyWithMotion) {
    OpenHub(1280, 720);
    const ui::MatchmakingMenuLayout l = Layout();
    Screen();  // entered at fixedNow: the veil is full
    // The search area begins 40 pixels above the title and is 120 high, so the title is found both
    // while displaced and at rest. The y value is copied out at once because the next frame
    // replaces the record.
    const ui::UiDrawRecord* moving = TextIn("Jouer", Rectangle{l.title.x, l.title.y - 40, l.title.width, 120});
    ASSERT_NE(moving, nullptr);
    const float slid = moving->rect.y;
    fixedNow += 1.0;
    Screen();
    const float settled = TextIn("Jouer", Rectangle{l.title.x, l.title.y - 40, l.title.width, 120})->rect.y;
    EXPECT_NEAR(slid - settled, 5.0f * l.scale, 0.01f);

    // A remembered id other than the hub's makes the next frame an entry again. With reduced
    // motion that first frame must already have the title at its settled height.
    ui::MenuInteractionState().menuId = 0;  // entered again
    view.reduceMenuMotion = true;
    Screen();
    EXPECT_NEAR(TextIn("Jouer", Rectangle{l.title.x, l.title.y - 40, l.title.width, 120})->rect.y, settled, 0.01f);
}

// A click on the search counts only if the press began there and the selected queue is still the
// one it began with. The last step, a plain click, proves that the button was able to start a
// search all along, so the earlier refusals are not just a dead button.
TEST_F(LobbyOptionsWindow, APressThatBeganElsewhereOrOnAnotherModeStartsNothing) {
    OpenHub(1280, 720);
    Screen();
    const Vector2 search = Mid(SearchButton());
    const Vector2 tile = Mid(Layout().tiles[1]);
    // Pressed on the search, dragged over a card while the selection changes, released on the search.
    Press(search);
    Drag(tile);
    // The selection changes while the button is held, as it could when a new view arrives.
    // Returning to the button before the release must not start the newly selected queue.
    view.matchmaking.selectedQueue = "casual_classic";
    Drag(search);
    Release(search);
    EXPECT_FALSE(actions.joinMatchmaking);
    // Pressed on a card, released on the search.
    Press(tile);
    Drag(search);
    Release(search);
    EXPECT_FALSE(actions.joinMatchmaking);
    // A whole click on the search starts the selected queue.
    ClickAt(search);
    EXPECT_TRUE(actions.joinMatchmaking);
    EXPECT_EQ(actions.matchmakingQueue, "casual_classic");
}

// Arriving from page 3 puts the focus on the search button, so an accept in the following frame
// starts the queue with no pointer involved. The wish to focus is used up by the entry frame, or
// it would pull the focus back on later frames.
TEST_F(LobbyOptionsWindow, BackFromSettingsFocusesTheSearchAndAcceptStartsIt) {
    OpenHub(1280, 720);
    Screen();
    ReturnFrom(3);
    Screen();
    const ui::UiDrawRecord* button = BoxAt(SearchButton());
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(ui::detail::MatchmakingFocusSearchPending()) << "used once";
    Screen(HubInput{-1, -1, false, false, false, true});
    EXPECT_TRUE(actions.joinMatchmaking) << "keyboard accept needs no press on the button";
    EXPECT_EQ(actions.matchmakingQueue, "casual_duel");

    // From the home page nothing moves the focus; neither after Tab came first.
    for (const int page : {0, 8}) {
        ReturnFrom(page);
        // The seventh value is Tab, pressed only for page 8 and in the entry frame itself. The
        // accept comes one frame later in both cases.
        Screen(HubInput{-1, -1, false, false, false, false, page == 8});
        Screen(HubInput{-1, -1, false, false, false, true});
        EXPECT_FALSE(actions.joinMatchmaking) << page;
    }
}

// Each case alters a fresh copy of the signed-in view and then checks three things together: the
// words on the button, whether it has its disabled colour, and what a click on it records.
TEST_F(LobbyOptionsWindow, ButtonsForTheAccountAndTheQueueState) {
    OpenHub(1280, 720);
    struct Case {
        const char* label;
        std::function<void(ac::MenuViewState&)> set;
        const char* text;
        bool enabled;
    };
    const Case cases[] = {
        {"signed out", [](ac::MenuViewState& v) { v.account.canPlayPublic = false; }, "SE CONNECTER", true},
        {"no service",
         [](ac::MenuViewState& v) {
             v.account.canPlayPublic = false;
             v.account.hasAccountService = false;
         },
         "EN LIGNE INDISPONIBLE", false},
        {"ranked blocked with a casual queue",
         [](ac::MenuViewState& v) {
             v.matchmaking.selectedQueue = "ranked_duel";
             v.matchmaking.snapshot.penalty = ac::MatchmakingPenalty{};
             v.matchmaking.snapshot.penalty->permanent = true;
         },
         "PASSER EN NON CLASSÉ", true},
        {"ranked blocked without one",
         [](ac::MenuViewState& v) {
             // Removes casual_duel, the first queue in the list. casual_classic is still there,
             // yet the button stays disabled: the way out of a blocked ranked queue is the casual
             // queue of the same family.
             v.matchmaking.modes.erase(v.matchmaking.modes.begin());
             v.matchmaking.selectedQueue = "ranked_duel";
             v.matchmaking.snapshot.penalty = ac::MatchmakingPenalty{};
             v.matchmaking.snapshot.penalty->permanent = true;
         },
         "LANCER LA RECHERCHE", false},
        {"failed catalogue",
         [](ac::MenuViewState& v) {
             v.matchmaking.snapshotReceived = false;
             v.matchmaking.error = "Service injoignable.";
         },
         "RÉESSAYER", true},
        {"request in flight", [](ac::MenuViewState& v) { v.matchmaking.busy = true; }, "DEMANDE EN COURS", false},
    };
    // Restored before each case so that a penalty, an error or a signed-out account does not leak
    // into the next one.
    const ac::MenuViewState base = view;
    for (const Case& c : cases) {
        view = base;
        c.set(view);
        Screen();
        const Rectangle search = SearchButton();
        const ui::UiDrawRecord* box = BoxAt(search);
        ASSERT_NE(box, nullptr) << c.label;
        // Both sides are booleans, so this checks two directions at once: a disabled button must
        // have the surface colour and an enabled one must not.
        EXPECT_EQ(Close(box->color, ui::hub_style::Surface, 0), !c.enabled) << c.label;
        EXPECT_NE(TextIn(c.text, search), nullptr) << c.label;
        ClickAt(Mid(search));
        if (std::string(c.label) == "signed out") { EXPECT_TRUE(actions.signIn); }
        if (std::string(c.label) == "ranked blocked with a casual queue") {
            EXPECT_EQ(actions.matchmakingQueue, "casual_duel");
        }
        if (std::string(c.label) == "failed catalogue") { EXPECT_TRUE(actions.retryMatchmaking); }
        if (!c.enabled) {
            // A disabled button is clicked as well, and the click must record none of the three
            // actions.
            EXPECT_FALSE(actions.joinMatchmaking || actions.signIn || actions.retryMatchmaking) << c.label;
        }
    }
}

// A queue alone turns the page into the flow, with menu index 2. The position in this queue is 0,
// and the position figure must then be left out; the wait of 75 seconds reads 01:15.
TEST_F(FlowPanelWindow, QueuedSearchShowsItsStepFiguresAndCancel) {
    OpenHub(1280, 720);
    ac::MatchmakingView& m = view.matchmaking;
    // The values are the mode, the joining time, the end of filling, the position and the number
    // of players queued. The end of filling is empty here, and the heading stays on the search.
    m.snapshot.queue = ac::MatchmakingQueue{"casual_duel", "2026-12-17T12:00:00.000Z", "", 0, 3};
    m.searching = true;
    m.waitSeconds = 75.0;
    Screen();
    EXPECT_EQ(ui::MenuInteractionState().menuId, 2);
    const ui::MatchmakingMenuLayout l = Layout();
    EXPECT_NE(TextIn("RECHERCHE EN COURS", l.flowPanel), nullptr);
    EXPECT_NE(TextIn("ATTENTE", l.flowPanel), nullptr);
    EXPECT_NE(TextIn("01:15", l.flowPanel), nullptr);
    EXPECT_NE(TextIn("JOUEURS EN FILE", l.flowPanel), nullptr);
    EXPECT_NE(TextIn("3", l.flowPanel), nullptr);
    EXPECT_EQ(TextIn("TA POSITION", l.flowPanel), nullptr);
    const ui::UiDrawRecord* step = TextIn("Recherche", l.flowPanel);
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(Close(step->color, ui::menu_style::White, 0)) << "the current step";
    EXPECT_NE(TextIn("Suivi de la partie", l.title), nullptr);
    // Looks through the whole window and not just the panel, so a hub title left anywhere in the
    // frame would fail the test.
    EXPECT_EQ(TextIn("Duel 1v1", Rectangle{0, 0, 1280, 720}), nullptr) << "no hub tiles in the flow";
}

// The flow has one main button in the same place whose meaning follows the state: page 2 while
// connecting, leaving the queue while queued, signing in when signed out, and a retry to rejoin a
// running match.
TEST_F(FlowPanelWindow, EachButtonRecordsItsIntent) {
    OpenHub(1280, 720);
    struct Case {
        const char* label;
        std::function<void(ac::MenuViewState&)> set;
        std::function<bool(const ac::MenuActions&)> recorded;
    };
    const Case cases[] = {
        {"connecting",
         [](ac::MenuViewState& v) {
             // Joining takes precedence over the ready assignment set beside it, so the click asks
             // for page 2 and not for a retry.
             v.matchmaking.joining = true;
             v.matchmaking.snapshot.assignment = ac::MatchmakingAssignment{};
             v.matchmaking.snapshot.assignment->mode = "casual_duel";
             v.matchmaking.snapshot.assignment->state = "ready";
         },
         [](const ac::MenuActions& a) { return a.requestedPage == 2; }},
        {"queued",
         [](ac::MenuViewState& v) {
             v.matchmaking.snapshot.queue = ac::MatchmakingQueue{"casual_duel", "", "", 1, 1};
             v.matchmaking.searching = true;
         },
         [](const ac::MenuActions& a) { return a.leaveMatchmaking; }},
        {"signed out",
         [](ac::MenuViewState& v) {
             v.account.canPlayPublic = false;
             v.matchmaking.snapshot.assignment = ac::MatchmakingAssignment{};
             v.matchmaking.snapshot.assignment->mode = "casual_duel";
         },
         [](const ac::MenuActions& a) { return a.signIn; }},
        {"rejoin",
         [](ac::MenuViewState& v) {
             v.matchmaking.snapshot.assignment = ac::MatchmakingAssignment{};
             v.matchmaking.snapshot.assignment->mode = "casual_duel";
             v.matchmaking.snapshot.assignment->state = "running";
             v.matchmaking.canJoinAssignment = true;
         },
         [](const ac::MenuActions& a) { return a.retryMatchmaking; }},
    };
    const ac::MenuViewState base = view;
    for (const Case& c : cases) {
        view = base;
        c.set(view);
        Screen();
        ClickAt(Mid(FlowAction()));
        EXPECT_TRUE(c.recorded(actions)) << c.label;
    }
    // While connecting the brand takes the header's place and the eyebrow names the key.
    view = base;
    cases[0].set(view);
    // With a gamepad connected the hint names B next to Escape. The usual back label must be
    // absent during the connection.
    view.gamepadConnected = true;
    Screen();
    EXPECT_NE(recorder.FindText("Échap ou B pour interrompre"), nullptr);
    EXPECT_NE(recorder.FindText("Accès à la partie"), nullptr);
    EXPECT_EQ(recorder.FindText("Retour"), nullptr);
}

// A notice too long for the panel's room: the page grows the panel by what
// the text needs, so every line is drawn above the action row.
TEST_F(FlowPanelWindow, ALongNoticeGrowsThePanelAndEveryLineIsDrawn) {
    OpenHub(1280, 720);
    ac::MatchmakingView& m = view.matchmaking;
    // Joining is enough to open the flow, with no queue and no assignment, so the step row is
    // present but the waiting figures are not.
    m.joining = true;
    std::string notice;
    // The numbered sentences make the end recognisable: "essai 12." can only be drawn if the text
    // was not cut short.
    for (int i = 1; i <= 12; ++i) notice += "Le serveur de jeu ne répond pas encore, essai " + std::to_string(i) + ". ";
    m.error = notice;
    Screen();
    const ui::MatchmakingMenuLayout l = Layout();
    // The same page resolved without the extra height. The queue and error flag is false because
    // there is no queue here, just as Layout works it out, so the difference in height is the
    // growth alone.
    const ui::MatchmakingMenuLayout bare = ui::ResolveMatchmakingMenuLayout(
        1280.0f, 720.0f, 0.0f, true, ui::detail::MatchmakingRosterCount(m),
        ui::detail::MatchmakingTitleOffset(1280.0f, 720.0f), false, 0);
    ASSERT_GT(l.flowPanel.height, bare.flowPanel.height + 20.0f * l.scale) << "the notice needs more room";
    const Rectangle action = FlowAction();
    EXPECT_NE(TextIn("INTERROMPRE LA CONNEXION", action), nullptr) << "the action row moved down by the notice's need";
    // The notice's lines, in the notice colour, all drawn above the action row.
    std::string drawn;
    float lowest = 0.0f;
    for (const ui::UiDrawRecord& d : recorder.draws) {
        if (d.kind != ui::UiDrawKind::Text || !Close(d.color, Color{255, 183, 167, 255}, 0)) continue;
        // Puts a space between the wrapped lines, since the wrap drops it. "essai 12." is then
        // found even when the line breaks between the two words.
        drawn += (drawn.empty() ? "" : " ") + d.text;
        lowest = std::max(lowest, d.rect.y + d.rect.height);
    }
    EXPECT_NE(drawn.find("essai 12."), std::string::npos) << drawn;
    // The last line must end at least 8 units above the button, with half a pixel for rounding.
    // The expected layout leaves 14, so the check has some slack.
    EXPECT_LE(lowest, action.y - 8.0f * l.scale + 0.5f);
}

// The panel alone: its wide form from 900 units of width, a notice that only
// repeats the description drawn once, and the pulse around the current step
// left out while a notice shows or the match can be rejoined.
TEST_F(FlowPanelWindow, WideFromNineHundredUnitsAndTheNoticeOnceBesideTheDescription) {
    OpenHub(1280, 720);
    ac::MatchmakingView& m = view.matchmaking;
    m.snapshot.queue = ac::MatchmakingQueue{"casual_duel", "2026-12-17T12:00:00.000Z", "", 0, 3};
    m.searching = true;
    // One unit on either side of the limit, at scale 1 and x 10. At 899 the column starts at 22
    // and is 875 wide; at 900 it starts at 10 + 432 + 36 = 478 and is 422 wide, with the heading
    // near the panel's top and the button capped at 372.
    for (const float w : {899.0f, 900.0f}) {
        SCOPED_TRACE(w);
        const Rectangle r{10.0f, 10.0f, w, 600.0f};
        const bool wide = w >= 900.0f;
        const float x0 = wide ? r.x + 0.48f * w + 36.0f : r.x + 12.0f;
        const float cw = wide ? r.x + w - 10.0f - x0 : w - 24.0f;
        const float headingTop = wide ? r.y + 9.0f : r.y + 232.0f;
        recorder = ui::UiDrawRecorder{};
        // Frame draws the panel by itself and hands back an image that the caller must unload.
        // Only the record matters here, so the image is freed at once.
        UnloadImage(Frame(view, [&] { ui::DrawMatchmakingFlowPanel(view, actions, r, 1.0f); }));
        EXPECT_NE(TextIn("RECHERCHE EN COURS", Rectangle{x0, headingTop, cw, 50.0f}), nullptr);
        EXPECT_NE(TextIn("ANNULER LA RECHERCHE",
                         Rectangle{x0, r.y + r.height - 69.0f, wide ? std::min(372.0f, cw) : cw, 50.0f}),
                  nullptr);
    }

    // m refers to the view's own matchmaking state, so this assignment empties the queue and the
    // search there before the joining case is set up.
    m = ac::MatchmakingView{};
    m.joining = true;
    m.notice = "Transfert de la carte : 40 %";
    const Rectangle r{10.0f, 10.0f, 1200.0f, 600.0f};
    // Counts exact matches in the current record, which is why the record is emptied before each
    // frame that is counted. Each comparison adds 0 or 1.
    const auto countOf = [&](const std::string& text) {
        int n = 0;
        for (const ui::UiDrawRecord& d : recorder.draws) n += d.kind == ui::UiDrawKind::Text && d.text == text;
        return n;
    };
    // While joining, the notice serves as the description. With the error set to the same words,
    // the panel must still draw them once.
    m.error = m.notice;
    recorder = ui::UiDrawRecorder{};
    UnloadImage(Frame(view, [&] { ui::DrawMatchmakingFlowPanel(view, actions, r, 1.0f); }));
    EXPECT_EQ(countOf(m.notice), 1) << "a notice equal to the description is the description only";
    m.error = "Connexion refusée.";
    recorder = ui::UiDrawRecorder{};
    UnloadImage(Frame(view, [&] { ui::DrawMatchmakingFlowPanel(view, actions, r, 1.0f); }));
    EXPECT_EQ(countOf(m.notice), 1);
    const ui::UiDrawRecord* shown = recorder.FindText("Connexion refusée.");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(Close(shown->color, Color{255, 183, 167, 255}, 0));
    EXPECT_GT(shown->rect.y, recorder.FindText(m.notice)->rect.y) << "under the description";
}

// The drawing record is not used here; the ring is looked for in the pixels just above the dot of
// the current step. An error hides it unless the error only repeats the description, and a match
// that can be rejoined hides it too.
TEST_F(FlowPanelWindow, ThePulseRingIsLeftOutWhileANoticeShowsOrTheMatchCanBeRejoined) {
    OpenHub(1280, 720);
    view.reduceMenuMotion = true;  // the pulse at its fixed phase
    // At 1.5 the wide form would need 900 × 1.5 = 1350 pixels. The panel has 1240, so the steps
    // run across the whole width in three equal columns.
    const float s = 1.5f;
    const Rectangle r{0.0f, 0.0f, 1240.0f, 700.0f};  // the narrow form at this scale
    const float x0 = r.x + 12.0f * s, c = (r.width - 24.0f * s) / 3.0f;
    // 348 to the heading, 91.5 to the step row and 13.5 to the middle of the dot put it at y 453.
    const float dotY = r.y + 232.0f * s + 61.0f * s + 9.0f * s;
    // Must stay word for word the description shown for a queued search, because one case uses it
    // as the error to test the repeated text. The case list captures it by reference, so it has to
    // be declared before the list and outlive it.
    const std::string searching = "Tu peux parcourir les menus. Tu rejoindras la partie dès que le groupe sera prêt.";
    struct Case {
        const char* what;
        std::function<void(ac::MatchmakingView&)> set;
        int step;
        bool ring;
    };
    const Case cases[] = {
        {"searching", [](ac::MatchmakingView&) {}, 0, true},
        {"a notice", [](ac::MatchmakingView& m) { m.error = "Service injoignable."; }, 0, false},
        {"a notice that is the description", [&](ac::MatchmakingView& m) { m.error = searching; }, 0, true},
        {"rejoin available",
         [](ac::MatchmakingView& m) {
             // Every case starts with a queue set, so this one removes it first. The assignment
             // then decides the state, and the current step is the third, index 2.
             m.snapshot.queue.reset();
             m.snapshot.assignment = ac::MatchmakingAssignment{};
             m.snapshot.assignment->mode = "casual_duel";
             m.snapshot.assignment->state = "running";
             m.canJoinAssignment = true;
         },
         2, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ac::MatchmakingView& m = view.matchmaking;
        // The matchmaking state is rebuilt for each case before its own change is applied, so an
        // error from the case before cannot hide the ring.
        m = ac::MatchmakingView{};
        m.snapshot.queue = ac::MatchmakingQueue{"casual_duel", "2026-12-17T12:00:00.000Z", "", 0, 3};
        m.searching = true;
        k.set(m);
        UnloadImage(Frame(view, [&] { ui::DrawMatchmakingFlowPanel(view, actions, r, s); }));
        ASSERT_NE(presentedHub.data, nullptr);
        // With x0 at 18 and columns of about 401 pixels, the dot of step 0 lies at 28.5 and that
        // of step 2 at about 831.
        const float dotX = x0 + (float)k.step * c + 7.0f * s;
        // Straight above the dot, in the presented frame: on the ring (6.5 to
        // 7.6 units out), then clear of it.
        const Color onRing = GetImageColor(presentedHub, (int)dotX, (int)(dotY - 7.0f * s));
        // At this scale the ring spans roughly 9.75 to 11.4 pixels from the centre. The first
        // sample is 10.5 above it, the second 16.5, which shows the bare panel for comparison.
        const Color clear = GetImageColor(presentedHub, (int)dotX, (int)(dotY - 11.0f * s));
        // Two samples that differ by more than 24 in some channel mean that a ring is there.
        // Comparing them with each other avoids tying the test to the panel's own colour.
        EXPECT_EQ(!Close(onRing, clear, 24), k.ring)
            << (int)onRing.r << "," << (int)onRing.g << "," << (int)onRing.b << " against " << (int)clear.r << ","
            << (int)clear.g << "," << (int)clear.b;
    }
}

TEST_F(FlowPanelWindow, ARankedAssignmentOfTwoShowsTwoCards) {
    OpenHub(1280, 720);
    ac::MatchmakingAssignment a;
    a.mode = "ranked_duel";
    a.state = "preparing";
    // Player id, name, rating and matches played. The first entry has the account's id and an
    // empty name, so its card has to take "Pilote" from the account, while the other keeps the
    // name sent with it.
    a.participants = {{"me", "", 1650.0, 12}, {"them", "Rival", 1420.0, 30}};
    view.matchmaking.snapshot.assignment = a;
    view.matchmaking.snapshot.ratings = {{"ranked_duel", 1650.0, 12, 0}};
    Screen();
    const ui::MatchmakingMenuLayout l = Layout();
    ASSERT_GT(l.roster.height, 0.0f);
    EXPECT_NE(TextIn("Ton groupe · 2 joueurs", l.roster), nullptr);
    EXPECT_NE(TextIn("Pilote", l.roster), nullptr) << "the own card takes the account's name";
    EXPECT_NE(TextIn("Rival", l.roster), nullptr);
    EXPECT_NE(TextIn("PARTIE TROUVÉE", l.flowPanel), nullptr);
    // While the server is still preparing, the action row holds this line of text in the button's
    // place.
    EXPECT_NE(TextIn("Le serveur prépare ta connexion...", FlowAction()), nullptr);
    // The rank identity over the artwork names the player in the ranked flow.
    EXPECT_NE(TextIn("Pilote", l.flowPanel), nullptr);
}

// The header shows the running search on page 8 but not on 7 or 2, which already display the play
// screens themselves.
TEST_F(FlowPanelWindow, HeaderStatusOnOtherPagesOnly) {
    OpenHub(1280, 720);
    view.matchmaking.snapshot.queue = ac::MatchmakingQueue{"casual_duel", "", "", 1, 1};
    view.matchmaking.searching = true;
    view.matchmaking.waitSeconds = 75.0;
    for (const int page : {8, 7, 2}) {
        view.currentPage = page;
        recorder = ui::UiDrawRecorder{};
        ac::MenuActions header;
        UnloadImage(Frame(view, [&] { ui::DrawGlobalMenuHeader(view, header); }));
        EXPECT_EQ(recorder.FindText("RECHERCHE  01:15") != nullptr, page == 8) << page;
    }
    // Activating it asks for the play hub.
    view.currentPage = 8;
    // The click goes to the account box, whose width is worked out from the view, so the view must
    // already hold the search and the page.
    const ui::detail::GlobalHeaderGeometry g = ui::detail::ResolveGlobalHeaderGeometry(1280, 720, ui::detail::WideAccountBox(view));
    ac::MenuActions header;
    Click(view, g.accountBox, [&] { ui::DrawGlobalMenuHeader(view, header); });
    EXPECT_EQ(header.requestedPage, 7);
}

// The light is followed through the red channel of the button's box: 242 at rest and 254 in full
// light, a span of 12.
TEST_F(LobbyOptionsWindow, PrimaryLightEasesAndReducedMotionOnlyFreezesIt) {
    OpenHub(1280, 720);
    Screen();
    const Rectangle search = SearchButton();
    const Vector2 over = Mid(search);
    // Hovered 50 ms after the last paint: the light rises by 8 per second.
    fixedNow += 0.05;
    // 0.05 s at 8 per second gives 0.4 of the light. 242 + 4.8 is 246.8, and the stored byte is
    // 246.
    Screen(HubInput{over.x, over.y});
    ASSERT_NE(BoxAt(search), nullptr);
    EXPECT_EQ(BoxAt(search)->color.r, 246) << "242 + 12 × 0.4";
    view.reduceMenuMotion = true;
    fixedNow += 0.05;
    Screen(HubInput{over.x, over.y});
    EXPECT_EQ(BoxAt(search)->color.r, 254) << "at its target at once";

    // Held down: the pressed colour, moved down only with motion.
    const float s = Layout().scale;
    // The press begins with reduced motion on, so the box is expected at its resting rectangle and
    // only the colour changes. The next frame holds the same press with motion back on, and the
    // box then sits one unit lower.
    Screen(HubInput{over.x, over.y, true, true});
    const ui::UiDrawRecord* pressed = BoxAt(search);
    ASSERT_NE(pressed, nullptr) << "not moved with reduced motion";
    EXPECT_TRUE(Close(pressed->color, Color{220, 174, 108, 255}, 0));
    view.reduceMenuMotion = false;
    Screen(HubInput{over.x, over.y, true, false});
    const ui::UiDrawRecord* moved = BoxAt(Rectangle{search.x, search.y + s, search.width, search.height});
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(Close(moved->color, Color{220, 174, 108, 255}, 0));
}

TEST_F(FlowPanelWindow, AStartedSearchOpensTheFlowAtItsTop) {
    OpenHub(1280, 720);
    Screen();
    ASSERT_EQ(ui::MenuInteractionState().menuId, 7);
    // Acts as if an earlier visit to the flow had left its focus on item 3. Entering from the hub
    // through a new search must start at the first item.
    ui::MenuInteractionState().savedFocus[2] = 3;
    view.matchmaking.snapshot.queue = ac::MatchmakingQueue{"casual_duel", "", "", 1, 1};
    view.matchmaking.searching = true;
    Screen();
    EXPECT_EQ(ui::MenuInteractionState().menuId, 2);
    EXPECT_EQ(ui::MenuInteractionState().focusIndex, 0) << "the flow's remembered focus is reset from the hub";
    EXPECT_FALSE(ui::detail::MatchmakingFocusSearchPending());
}

// The stand-in of the account service over HTTPS with the real account
// adapter, signed in; held for its members, never run as a test itself.
class ServiceHost : public zm_account_test::AccountServiceTest {
public:
    // googletest declares TestBody as pure virtual, so the class needs a body before it can be a
    // plain member. As googletest does not run this object, it does not call its SetUp or TearDown
    // either.
    void TestBody() override {}
    zm_account_test::AccountServiceStandIn& Service() { return service_; }
    // Opened on first use and reused afterwards. The sign-in is stored before the adapter opens,
    // so that the adapter finds it; each later call returns the same adapter.
    infra::adapters::AccountAdapter& SignedIn() {
        if (!adapter_) {
            StoreSignIn();
            Open();
        }
        return *adapter_;
    }
};

// The client's matchmaking flow on the play page over that adapter, and the
// screen drawn from the view it keeps.
class MatchmakingScreenService : public HubWindow {
protected:
    // One step of the flow at the test's own time. That time is separate from fixedNow, so
    // advancing one does not move the other.
    void Poll() {
        application::client::internal::PollMatchmakingFlow(flow, host.SignedIn(), zm_account_test::kStandInPlayerId,
                                                           now, true, false);
    }
    // One request sent and its answer taken in.
    void Settle() {
        // The first poll sends the request, and the loop polls until the answer is taken in, for
        // up to 1500 × 10 ms, about 15 seconds. With no request pending it ends at once. A failed
        // ASSERT returns only from here, so the test itself goes on.
        Poll();
        for (int i = 0; i < 1500 && flow.pendingRequestId != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Poll();
        }
        ASSERT_EQ(flow.pendingRequestId, 0u) << "the stand-in never answered";
    }
    // The next periodic read of the play page.
    void Reread() {
        // Six seconds on, the flow's next read is due; the call then waits for the answer, so a
        // change made in the service just before is in flow.view afterwards.
        now += 6.0;
        Settle();
    }
    // Replaces the whole matchmaking view with the flow's, including the queues that OpenHub
    // filled in. The account must carry the service's player id so that the player's own entry in
    // a group can be recognised.
    void Show() {
        view.account.playerId = zm_account_test::kStandInPlayerId;
        view.account.displayName = zm_account_test::kStandInDisplayName;
        view.matchmaking = flow.view;
        Screen();
    }
    // One catalogue entry as the service sends it. Ranked follows from the id's prefix as in
    // MatchmakingQueueMode, and nullptr becomes a JSON null for a missing reason or limit. Every
    // entry has 2 players queued.
    static nlohmann::json ModeItem(const std::string& id, const std::string& label) {
        return {{"id", id},
                {"label", label},
                {"unavailableReason", nullptr},
                {"ranked", id.rfind("ranked_", 0) == 0},
                {"enabled", true},
                {"available", true},
                {"queuedPlayers", 2},
                {"rules",
                 {{"minPlayers", 2},
                  {"maxPlayers", 8},
                  {"fillSeconds", 30},
                  {"rounds", 3},
                  {"roundSeconds", 120},
                  {"eliminationsToWin", 10},
                  {"maxMatchSeconds", nullptr},
                  {"lateJoin", false}}}};
    }

    // Built anew for each test with the fixture, so a queue or an assignment set in one test is
    // not seen by another.
    ServiceHost host;
    ac::internal::ClientMatchmakingState flow;
    double now = 100.0;
};

// Runs the whole path: the service's answer goes through the adapter and the flow into the view,
// and from there to the screen. The same flow is carried from the hub to the queue and on to the
// assigned group.
TEST_F(MatchmakingScreenService, TheHubListsTheServicesFamiliesThenFollowsTheQueueAndTheGroup) {
    host.Service().SetModes(nlohmann::json::array({ModeItem("casual_duel", "Duel"), ModeItem("ranked_duel", "Duel classé"),
                                                   ModeItem("casual_classic", "Mêlée"),
                                                   ModeItem("ranked_classic", "Mêlée classée"),
                                                   ModeItem("casual_arena", "Arène")}));
    // The catalogue is read before any window is open. The size loop below only reopens windows,
    // so both sizes draw the same answer.
    Settle();
    ASSERT_TRUE(flow.view.snapshotReceived);
    ASSERT_EQ(flow.view.modes.size(), 5u);

    for (const auto& size : {std::pair{1920, 1080}, std::pair{800, 600}}) {
        SCOPED_TRACE(size.first);
        OpenHub(size.first, size.second);
        view.reduceMenuMotion = true;
        Show();
        const ui::MatchmakingMenuLayout l = Layout();
        ASSERT_EQ(l.tiles.size(), 3u) << "duel, classic and the arena";
        // The form changes the titles of the known families, "Duel 1v1" against "DUEL", while the
        // arena shows the service's label in both.
        const bool showcase = size.first == 1920;
        ASSERT_EQ(l.showcase, showcase);
        EXPECT_NE(TextIn(showcase ? "Duel 1v1" : "DUEL", l.tiles[0]), nullptr);
        EXPECT_NE(TextIn(showcase ? "Chacun pour soi" : "FFA", l.tiles[1]), nullptr);
        EXPECT_NE(TextIn("Arène", l.tiles[2]), nullptr);
        if (showcase) {
            EXPECT_NE(BoxAt(l.featureCard), nullptr);
            EXPECT_NE(TextIn("Chacun pour soi", l.featureCard), nullptr) << "the service's default selection";
            EXPECT_NE(TextIn("2 joueurs en file", l.featureImage), nullptr);
        }
        EXPECT_NE(TextIn("LANCER LA RECHERCHE", SearchButton()), nullptr);
        TearDown();
        SetUp();
    }

    OpenHub(1280, 720);
    // Unlike the queued test above, this queue has a position and an end of filling, and the flow
    // is expected to show the group forming instead of the search.
    host.Service().SetQueue({{"mode", "ranked_duel"},
                             {"joinedAt", zm_account_test::kStandInNow},
                             {"fillEndsAt", "2026-12-17T12:00:40.000Z"},
                             {"position", 1},
                             {"queuedPlayers", 2}});
    Reread();
    ASSERT_TRUE(flow.view.snapshot.queue);
    Show();
    EXPECT_EQ(ui::MenuInteractionState().menuId, 2);
    EXPECT_NE(TextIn("GROUPE EN FORMATION", Layout().flowPanel), nullptr);
    EXPECT_NE(TextIn("Groupe", Layout().flowPanel), nullptr);

    // Address and port are null because the server is still being prepared. The two participants
    // set the size of the group heading and the number of cards.
    host.Service().Assign({{"matchId", "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9"},
                           {"instanceId", zm_account_test::kStandInGameServerId},
                           {"allocationId", "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f"},
                           {"mode", "ranked_duel"},
                           {"state", "preparing"},
                           {"address", nullptr},
                           {"port", nullptr},
                           {"reconnectUntil", nullptr},
                           {"participants",
                            {{{"playerId", zm_account_test::kStandInPlayerId}, {"displayName", "Rin"}, {"rating", 1500},
                              {"played", 8}},
                             {{"playerId", "9c8b7a6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"}, {"displayName", "Vex"},
                              {"rating", 1720}, {"played", 20}}}}});
    Reread();
    ASSERT_TRUE(flow.view.snapshot.assignment);
    Show();
    const ui::MatchmakingMenuLayout l = Layout();
    ASSERT_GT(l.roster.height, 0.0f);
    EXPECT_NE(TextIn("Ton groupe · 2 joueurs", l.roster), nullptr);
    // The roster's inner area: 16 units in from the sides and 62 from the top for the heading. The
    // height loses 78, that is 62 + 16, which leaves the same 16 at the bottom.
    const Rectangle body{l.roster.x + 16.0f * l.scale, l.roster.y + 62.0f * l.scale, l.roster.width - 32.0f * l.scale,
                         l.roster.height - 78.0f * l.scale};
    // Resolving the grid for two players gives each card its own cell, so the names are checked in
    // their order and not merely somewhere in the roster.
    const ui::RankedPlayerGrid grid = ui::ResolveRankedPlayerGrid(body, 2, l.scale);
    ASSERT_EQ(grid.count, 2);
    EXPECT_NE(TextIn("Rin", grid.cells[0]), nullptr);
    EXPECT_NE(TextIn("Vex", grid.cells[1]), nullptr);
    EXPECT_NE(TextIn("PARTIE TROUVÉE", l.flowPanel), nullptr);
}

}  // namespace
