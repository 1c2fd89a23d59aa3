// The pause overlay and the tutorial's pause panel: the focus scopes and the
// line breaking as tables, then whole overlay frames in a real window, played
// through scripted pointer and navigation frames and checked at the
// rectangles their layouts give.

#include <memory>
#include <string>
#include <vector>

#include "application/managed_match_messages.h"
#include "core/game_map.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/pause_backdrop.h"
#include "infra/ui/menus/pause_screen.h"
#include "infra/ui/setup/hub_setup.h"
#include "infra/ui/setup/session_setup.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/ui_batch/setup_frame.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace hs = infra::ui::hub_setup;
namespace ac = application::client;

// Fill colours read back from the captured frame and from the recorded boxes: buttons that are not
// selected must show this one, and the chapter being played shows the second.
constexpr Color kIdleSurface{23, 33, 40, 255};
constexpr Color kSelectedSurface{71, 65, 49, 255};

// The rows pin an order of precedence. A trial above 0 gives 120 on whatever page; then a tab
// awaiting reset gives 122, but on page 1 only, since page 0 with reset 2 falls through to 103;
// then the leave confirmation gives 103, the host panel 102, and last the page itself, 101 for
// page 1 and 100 otherwise.
TEST(PauseOverlayScope, FirstMatchOfTheTable) {
    struct Case {
        int page;
        int trial;
        int reset;
        bool confirm, panel;
        int scope;
    };
    // Several flags are set at once in most of these rows, because a row with a single flag would
    // pass whatever the order of the tests. {1, 0, 2, true, true} has reset, confirmation and
    // panel all competing, and the reset must win with 122.
    const Case cases[] = {
        {0, 3, -1, true, true, 120}, {1, 1, 2, true, false, 120}, {0, 0, 2, true, true, 103},
        {0, 0, -1, false, true, 102}, {0, 0, -1, false, false, 100}, {-1, 0, -1, false, false, 100},
        {1, 0, 2, true, true, 122},  {1, 0, -1, true, true, 103},  {1, 0, -1, false, false, 101},
        {2, 0, -1, false, true, 102},
    };
    for (const Case& c : cases) {
        ac::MenuViewState view;
        view.resolutionConfirmSeconds = c.trial;
        view.tabAwaitingReset = c.reset;
        view.leaveConfirmationPending = c.confirm;
        view.sessionSetup.hostPanelOpen = c.panel;
        EXPECT_EQ(ui::detail::PauseOverlayScope(view, c.page), c.scope)
            << "page " << c.page << " trial " << c.trial << " reset " << c.reset;
    }
}

TEST(PauseOverlayLayout, MainColumnAndLeaveDialogAtScaleOne) {
    const ui::detail::PauseMainLayout m = ui::detail::ResolvePauseMainLayout(1280.0f, 720.0f, 1.0f);
    // The column is 540 wide and centred: (1280 - 540) / 2 = 370. Going down, resume ends at 249 +
    // 70 = 319, settings starts 16 lower at 335, leave 16 below that at 411, and the host's button
    // 20 below leave at 491.
    EXPECT_TRUE(SameRect(m.resume, Rectangle{370, 249, 540, 70}));
    EXPECT_TRUE(SameRect(m.settings, Rectangle{370, 335, 540, 60}));
    EXPECT_TRUE(SameRect(m.leave, Rectangle{370, 411, 540, 60}));
    EXPECT_TRUE(SameRect(m.manage, Rectangle{370, 491, 540, 45}));
    // A panel of this width that starts at 25, as the tutorial fixture's Area() places it, ends at
    // 340, 30 short of the column at 370.
    EXPECT_FLOAT_EQ(m.side, 315.0f);
    EXPECT_FLOAT_EQ(m.buttonScale, 1.15f);
    EXPECT_FALSE(m.compactTutorial);
    // A small window: the column keeps 24 on each side and the tutorial goes compact.
    const ui::detail::PauseMainLayout small = ui::detail::ResolvePauseMainLayout(400.0f, 300.0f, 0.5f);
    // 540 at scale 0.5 is 270, which still fits within 400 - 48 = 352, so the side margins do not
    // shrink the column here.
    EXPECT_FLOAT_EQ(small.column, 270.0f);
    EXPECT_FLOAT_EQ(small.margin, 12.0f);
    // The button scale does not follow the window scale straight down: half of 1.15 would be
    // 0.575, but 0.8 is expected.
    EXPECT_FLOAT_EQ(small.buttonScale, 0.8f);
    EXPECT_TRUE(small.compactTutorial);

    // Two lines of 26 at 1.3 each under a 60-high title band, one 52-high button row.
    const ui::detail::PauseLeaveLayout l = ui::detail::ResolvePauseLeaveLayout(1280.0f, 720.0f, 1.0f, 2);
    EXPECT_TRUE(SameRect(l.dialog, Rectangle{315, (720.0f - 236.0f) / 2.0f, 650, 236}));
    // Inside the 650-wide dialog, 24 of padding on each side and a gap of 12 leave (650 - 48 - 12)
    // / 2 = 295 per button. The first starts at 315 + 24 = 339 and the second at 339 + 295 + 12 =
    // 646. Vertically, 160 + 52 + 24 gives the dialog's 236.
    EXPECT_TRUE(SameRect(l.resume, Rectangle{339, l.dialog.y + 160, 295, 52}));
    EXPECT_TRUE(SameRect(l.leave, Rectangle{646, l.dialog.y + 160, 295, 52}));
    // The width leaves 16 on each side of a narrow window.
    EXPECT_FLOAT_EQ(ui::detail::ResolvePauseLeaveLayout(500.0f, 400.0f, 1.0f, 1).dialog.width, 468.0f);
}

// Pixels inside a rectangle, away from its border and its centred content.
Vector2 InsideLeft(Rectangle r) { return Vector2{r.x + 6.0f, r.y + r.height * 0.5f}; }

// Fixture that draws the overlay through body, the function run for every frame. Tests change view
// and page, play input, then read actions, which hold the intents of the last drawn frame and
// nothing older.
class PauseOverlayTest : public SetupFrameTest {
protected:
    void SetUp() override {
        SetupFrameTest::SetUp();
        Size(1280, 720);
        // The body below calls BeginDrawing and EndDrawing itself.
        ownsFrame = true;
        body = [this] {
            // Cleared on every frame, so an intent does not linger: after a click on leave, a
            // resume reported by an earlier click must read false again. Tests rely on this for
            // their negative checks.
            actions = ac::PauseOverlayActions{};
            BeginDrawing();
            ClearBackground(BLACK);
            ui::DrawPauseOverlay(view, page, actions);
            // The capture is taken after the overlay is drawn but before EndDrawing, which swaps
            // the buffers and would leave the pixels just drawn out of reach.
            if (shoot) {
                // An image owns its pixel memory, so the former one is released before a second
                // Shoot() in the same test overwrites it.
                if (shot.data != nullptr) UnloadImage(shot);
                shot = Capture();
            }
            EndDrawing();
        };
    }
    void TearDown() override {
        // A test that never calls Shoot() still has the null data of an empty image and skips
        // this.
        if (shot.data != nullptr) UnloadImage(shot);
        SetupFrameTest::TearDown();
    }
    // Fixed to the 1280 × 720 window of SetUp. A test that calls Size() with other dimensions has
    // to resolve its own scale and layouts, and must not use Main() either.
    float Scale() const { return ui::ResolvePageLayout(1280.0f, 720.0f, false).scale; }
    ui::detail::PauseMainLayout Main() const { return ui::detail::ResolvePauseMainLayout(1280.0f, 720.0f, Scale()); }
    // Captures exactly one frame. The flag is dropped afterwards so that the frames of later
    // clicks neither pay for a capture nor replace the picture being checked.
    void Shoot() {
        shoot = true;
        Frame();
        shoot = false;
    }

    // 0 draws the main page and 1 the settings form.
    int page = 0;
    bool shoot = false;
    Image shot{};
    ac::PauseOverlayActions actions;
};

TEST_F(PauseOverlayTest, MainPageButtonsSitAtTheirRectanglesAndAnswerClicks) {
    Shoot();
    const ui::detail::PauseMainLayout l = Main();
    // Sampled 6 pixels in from the left edge, at mid-height, to hit the fill and not the border or
    // the centred label. The bounds on the channels are loose because the gold is not compared
    // with one exact colour.
    const Color resume = PixelAt(shot, (int)InsideLeft(l.resume).x, (int)InsideLeft(l.resume).y);
    EXPECT_GT(resume.r, 220) << "the primary button's gold";
    EXPECT_GT(resume.g, 170);
    EXPECT_LT(resume.b, 190);
    for (const Rectangle& r : {l.settings, l.leave}) {
        EXPECT_TRUE(ColorNear(PixelAt(shot, (int)InsideLeft(r).x, (int)InsideLeft(r).y), kIdleSurface, 3));
    }
    EXPECT_NE(Text("MENU DE PARTIE"), nullptr);
    EXPECT_EQ(Text("GÉRER LA PARTIE"), nullptr) << "a guest has no host panel";

    // A press on a button released elsewhere does nothing.
    Press(CentreOf(l.resume));
    Release(CentreOf(l.settings));
    EXPECT_FALSE(actions.resume);
    // settingsPanel is an index and not a flag: -1 means no request and 0 is a real one, so a
    // plain truth test would read it the wrong way round.
    EXPECT_EQ(actions.settingsPanel, -1);

    Click(CentreOf(l.resume));
    EXPECT_TRUE(actions.resume);
    Click(CentreOf(l.settings));
    EXPECT_EQ(actions.settingsPanel, 0);
    Click(CentreOf(l.leave));
    EXPECT_TRUE(actions.leave);
    EXPECT_FALSE(actions.resume);
    EXPECT_EQ(recorder.clicks, 1);
}

TEST_F(PauseOverlayTest, KeyboardReachesResumeSettingsAndLeaveInOrder) {
    Key(Accept);  // entering the scope focuses the first control
    EXPECT_TRUE(actions.resume);
    // The focus survives from frame to frame while actions do not, so each Next moves on from the
    // control that was just accepted. The view is a guest's, which leaves three controls to walk
    // through.
    Key(Next);
    Key(Accept);
    EXPECT_EQ(actions.settingsPanel, 0);
    EXPECT_FALSE(actions.resume);
    Key(Next);
    Key(Accept);
    EXPECT_TRUE(actions.leave);
}

TEST_F(PauseOverlayTest, TitleAndSubtitleFollowTheSession) {
    struct Case {
        bool paused, host;
        int managedPhase;  // -1: no managed match
        const char* title;
        const char* subtitle;
    };
    // A paused simulation decides both texts first, then being the host gives the local subtitle.
    // For a guest, managed phases 0 and 1 read as a lobby, while phase 2 and having no managed
    // match at all share the text of a running match.
    const Case cases[] = {
        {true, true, 0, "PAUSE", "Simulation en pause"},
        {false, true, 0, "MENU DE PARTIE", "La partie locale continue."},
        {false, false, 0, "MENU DE PARTIE", "Salon en ligne"},
        {false, false, 1, "MENU DE PARTIE", "Salon en ligne"},
        {false, false, 2, "MENU DE PARTIE", "Le match continue en ligne."},
        {false, false, -1, "MENU DE PARTIE", "Le match continue en ligne."},
    };
    for (const Case& c : cases) {
        view.sessionSetup.simulationPaused = c.paused;
        view.sessionSetup.isHost = c.host;
        // Dropped before each case, or the phase 2 state of the fifth row would still be there in
        // the sixth, which tests the absence of a state.
        view.managedMatch.state = nullptr;
        if (c.managedPhase >= 0) {
            auto state = std::make_shared<application::MsgManagedMatchState>();
            state->phase = (uint8_t)c.managedPhase;
            view.managedMatch.state = state;
        }
        Frame();
        EXPECT_NE(Text(c.title), nullptr) << c.subtitle;
        EXPECT_NE(Text(c.subtitle), nullptr) << c.subtitle;
        // The host's button depends on the role alone here: it must be present in the first two
        // rows and absent in the others, whatever the pause or the phase.
        EXPECT_EQ(Text("GÉRER LA PARTIE") != nullptr, c.host) << c.subtitle;
    }
}

TEST_F(PauseOverlayTest, TheHostManagesTheGameOutsideTheTutorialOnly) {
    view.sessionSetup.isHost = true;
    Click(CentreOf(Main().manage));
    EXPECT_TRUE(actions.manageGame);

    view.tutorial.active = true;
    // Text() looks at what has been drawn, so a frame has to run after the flag changes before the
    // button's absence means anything.
    Frame();
    EXPECT_EQ(Text("GÉRER LA PARTIE"), nullptr);
    // Clicks where the button stood a moment ago: hiding the label is not enough, the area must
    // stop answering too.
    Click(CentreOf(Main().manage));
    EXPECT_FALSE(actions.manageGame);
}

TEST_F(PauseOverlayTest, HostPanelReplacesTheMainPageAndItsIntentsReachTheOverlay) {
    view.sessionSetup.isHost = true;
    view.sessionSetup.hostPanelOpen = true;
    // One map in the list, index 0 and a loaded map make a consistent selection for the panel to
    // work with.
    view.sessionSetup.localMaps = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"maps/a.zmmap"});
    view.sessionSetup.selectedMapIndex = 0;
    view.sessionSetup.selectedMap = std::make_shared<const core::GameMap>();
    // Starts from an offset that is not zero, otherwise the check for 0 after the frame would
    // prove nothing.
    ui::MenuInteractionState().scrollOffset[15] = 300.0f;
    const ui::PageLayout layout = ui::ResolvePageLayout(1280.0f, 720.0f, false);
    const Rectangle C = layout.content;
    // Precondition of the scroll check and of the clicks below: only a panel no taller than the
    // content area is forced to offset 0, with its rows at the places the layout gives.
    ASSERT_LE(ui::SessionSetupHeight(view.sessionSetup, C.width, C.height, layout.scale), C.height);
    Frame();
    EXPECT_NE(Text("GESTION DE PARTIE"), nullptr);
    EXPECT_NE(Text("GESTION DU SERVEUR"), nullptr);
    EXPECT_EQ(Text("MENU DE PARTIE"), nullptr);
    EXPECT_EQ(ui::MenuInteractionState().scrollOffset[15], 0.0f) << "a panel that fits does not scroll";
    // The panel in the page's content rectangle: "Relancer" and the launch where its layout puts them.
    const ui::detail::SessionSetupLayout panel =
        ui::detail::ResolveSessionSetupLayout(C, layout.scale, false, false);
    EXPECT_NE(BoxAt(panel.buttonRow, kIdleSurface), nullptr);
    EXPECT_NE(BoxAt(layout.back, kIdleSurface), nullptr);
    Click(CentreOf(panel.buttonRow));
    EXPECT_TRUE(actions.restart);
    Click(CentreOf(panel.launchRow));
    EXPECT_TRUE(actions.applyAndRestart);
    EXPECT_FALSE(actions.restart);
    Click(CentreOf(layout.back));
    // The back button reports the same manageGame intent as the host's button on the main page,
    // and it must not be taken for a resume.
    EXPECT_TRUE(actions.manageGame);
    EXPECT_FALSE(actions.resume);

    // A guest's open panel flag shows the main page.
    view.sessionSetup.isHost = false;
    Frame();
    EXPECT_NE(Text("MENU DE PARTIE"), nullptr);
}

TEST_F(PauseOverlayTest, LeaveConfirmationReplacesEvenTheHostPanelAndItsResumeResumes) {
    struct Case {
        bool tutorial, host;
        const char* message;
    };
    // The tutorial's message wins over the host's, as the first row sets both. The guest's message
    // is left for when neither applies.
    const Case cases[] = {
        {true, true, "Tu reprendras le tutoriel au début du dernier exercice atteint."},
        {false, true, "Le serveur local fermera et les joueurs seront déconnectés."},
        {false, false, "Tu vas te déconnecter de cette partie."},
    };
    view.leaveConfirmationPending = true;
    // Left open through all the cases, so that the dialog has a panel to replace whenever the view
    // is a host's.
    view.sessionSetup.hostPanelOpen = true;
    for (const Case& c : cases) {
        view.tutorial.active = c.tutorial;
        view.sessionSetup.isHost = c.host;
        Frame();
        EXPECT_NE(Text("QUITTER LA PARTIE ?"), nullptr);
        EXPECT_EQ(Text("GESTION DE PARTIE"), nullptr);
        // The message broken as the dialog breaks it: its first line drawn.
        const float s = Scale();
        // Repeats the dialog's own arithmetic, since a different width could break the message
        // elsewhere and the lookup of its first line would fail. At scale 1 this is min(650, 1248)
        // - 2 × 24 = 602.
        const float width = std::min(650.0f * s, 1280.0f - 32.0f) - 2.0f * std::max(24.0f * s, 14.0f);
        const std::vector<std::string> lines =
            ui::detail::TutorialLines(c.message, width, std::max(20.0f * s, 16.0f), false, false);
        // Stops the test before lines[0], which must not be read on an empty list.
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(Text(lines[0]), nullptr) << c.message;
    }
    const float s = Scale();
    const float width = std::min(650.0f * s, 1280.0f - 32.0f) - 2.0f * std::max(24.0f * s, 14.0f);
    // The number of lines sets the dialog's height, and through it the place of both buttons.
    // cases[2] is used because the loop leaves the view in that last state, which is the one drawn
    // next.
    const int n = (int)ui::detail::TutorialLines(cases[2].message, width, std::max(20.0f * s, 16.0f), false, false)
                      .size();
    const ui::detail::PauseLeaveLayout l = ui::detail::ResolvePauseLeaveLayout(1280.0f, 720.0f, s, n);
    Shoot();
    const Color resume = PixelAt(shot, (int)InsideLeft(l.resume).x, (int)InsideLeft(l.resume).y);
    EXPECT_GT(resume.r, 220);
    EXPECT_GT(resume.g, 170);
    EXPECT_TRUE(ColorNear(PixelAt(shot, (int)InsideLeft(l.leave).x, (int)InsideLeft(l.leave).y), kIdleSurface, 3));

    Click(CentreOf(l.resume));
    EXPECT_TRUE(actions.resume);
    EXPECT_FALSE(actions.manageGame);
    Click(CentreOf(l.leave));
    EXPECT_TRUE(actions.leave);
    // Also on the settings page.
    page = 1;
    Frame();
    EXPECT_NE(Text("QUITTER LA PARTIE ?"), nullptr);
}

TEST_F(PauseOverlayTest, SettingsPageDrawsTheFormInGame) {
    page = 1;
    Frame();
    EXPECT_NE(Text("PARAMÈTRES"), nullptr);
    EXPECT_NE(Text("Retour"), nullptr) << "the in-game form's own way back";
    EXPECT_EQ(Text("MENU DE PARTIE"), nullptr);
}

TEST_F(PauseOverlayTest, ABlurredCaptureLiesUnderTheVeilOnlyWhileReady) {
    // A captured frame of pure white stands in for the blurred world.
    infra::render_internal::PauseBackdrop& b = infra::render_internal::GetPauseBackdrop();
    // The picture is put in the last of the steps, the one the overlay is expected to draw. It is
    // a single flat colour, so stretching 64 × 36 over the window cannot change the sampled
    // values.
    RenderTexture& picture = b.steps.back();
    picture = LoadRenderTexture(64, 36);
    BeginTextureMode(picture);
    ClearBackground(WHITE);
    EndTextureMode();
    b.targetsValid = true;
    b.ready = true;
    Shoot();
    // White under the veil's left alpha (165) and its right alpha (223).
    const Color left = PixelAt(shot, 2, 360), right = PixelAt(shot, 1277, 360);
    EXPECT_TRUE(ColorNear(left, Color{95, 100, 103, 255}, 4)) << (int)left.r;
    EXPECT_TRUE(ColorNear(right, Color{39, 45, 49, 255}, 4)) << (int)right.r;

    // Only ready is cleared, the white picture and targetsValid stay as they were: this shows that
    // the flag alone decides whether the picture is drawn.
    b.ready = false;
    Shoot();
    EXPECT_TRUE(ColorNear(PixelAt(shot, 2, 360), Color{5, 10, 12, 255}, 3)) << "the veil over black";
    // The backdrop is shared state reached by reference, so the texture is released and the whole
    // struct reset before another test draws with it. The checks above are EXPECT and not ASSERT,
    // which lets a failing test still get here.
    UnloadRenderTexture(picture);
    b = infra::render_internal::PauseBackdrop{};
}

TEST_F(PauseOverlayTest, PauseScreenCondensesTheMainPage) {
    ac::PauseActions condensed;
    // Replaces the fixture's body, so Shoot() would capture nothing in this test. The lambda keeps
    // a reference to the local condensed, so its frames must all run before the test returns.
    body = [this, &condensed] {
        condensed = ac::PauseActions{};
        ui::DrawPauseScreen(view, condensed);
    };
    const ui::detail::PauseMainLayout l = Main();
    Click(CentreOf(l.settings));
    // The full overlay reports a panel index for this button; the condensed form reduces it to a
    // yes or no.
    EXPECT_TRUE(condensed.openSettings);
    EXPECT_FALSE(condensed.resume);
    Click(CentreOf(l.resume));
    EXPECT_TRUE(condensed.resume);
    EXPECT_FALSE(condensed.openSettings);
    Click(CentreOf(l.leave));
    EXPECT_TRUE(condensed.leave);
}

// The tutorial's panel beside the buttons of a 1280 × 720 window.
class TutorialPauseTest : public PauseOverlayTest {
protected:
    void SetUp() override {
        PauseOverlayTest::SetUp();
        ac::TutorialView& t = view.tutorial;
        t.active = true;
        t.title = "Le grappin";
        t.instruction = "Vise un mur avec [clic droit] puis balance-toi jusqu'à la sortie.";
        t.chapterTitles = {"Premier saut", "Double saut", "Le grappin", "Saut roquette", "Boostnade"};
        // Counted from zero: 2 is the third title, shown as "3. Le grappin" on its button and as
        // "3 / 5" in the narrow form.
        t.state.chapter = 2;
    }
    // The strip to the left of the button column that holds the panel. At scale 1 it is 315 × 620
    // at (25, 55), so it ends 45 above the bottom of the window.
    Rectangle Area() const {
        const float s = Scale();
        return Rectangle{25.0f * s, 55.0f * s, Main().side, 720.0f - 100.0f * s};
    }
    // Resolved again on each call from the current view, so the rectangles below follow a change
    // to the tutorial's texts or chapters.
    ui::detail::TutorialPanelLayout Panel() const {
        return ui::detail::ResolveTutorialPanelLayout(view.tutorial, Area().width, Scale());
    }
    // The panel layout counts its heights from the top of the panel; adding the area's origin
    // gives window coordinates. No scroll offset is applied, so this holds for an unscrolled panel
    // only.
    Rectangle Row(float y, float h) const { return Rectangle{Area().x, Area().y + y, Panel().cardWidth, h}; }
    Rectangle Restart() const { return Row(Panel().restartY, Panel().restartHeight); }
    Rectangle Skip() const { return Row(Panel().skipY, Panel().skipHeight); }
    Rectangle Chapter(int j) const { return Row(Panel().chapterY[j], Panel().chapterHeight[j]); }
};

TEST_F(TutorialPauseTest, LinesJoinShortWordsAndCutLongOnesBetweenCharacters) {
    Frame();  // a frame first: the fonts are those of a drawn window
    EXPECT_EQ(ui::detail::TutorialLines("Saute  haut", 500.0f, 20.0f, true, false),
              std::vector<std::string>{"Saute haut"});
    // Line breaks and tabs count as plain spaces, and a run of them as one.
    EXPECT_EQ(ui::detail::TutorialLines("Saute\n\n\thaut", 500.0f, 20.0f, false, false),
              std::vector<std::string>{"Saute haut"});
    EXPECT_TRUE(ui::detail::TutorialLines("", 100.0f, 20.0f, true, false).empty());
    EXPECT_TRUE(ui::detail::TutorialLines(" \n\t  ", 100.0f, 20.0f, true, true).empty());

    const std::string word = "ééééééééééééééééééééééé";
    // Room for four of these characters plus 1 of slack, measured with the same size and spacing
    // as the check on each piece below.
    const float width = ui::MeasureMenuText("éééé", 20.0f, true, 0.025f).x + 1.0f;
    const std::vector<std::string> pieces = ui::detail::TutorialLines(word, width, 20.0f, true, true);
    ASSERT_GE(pieces.size(), 3u);
    std::string joined;
    for (const std::string& piece : pieces) {
        // An "é" takes two bytes in UTF-8, so a piece with an odd number of bytes was cut in the
        // middle of one.
        EXPECT_EQ(piece.size() % 2, 0u) << "cut inside a character: " << piece;
        EXPECT_LE(ui::MeasureMenuText(piece.c_str(), 20.0f, true, 0.025f).x, width);
        joined += piece;
    }
    // Put end to end, the pieces give back the word: a cut drops nothing and adds no hyphen.
    EXPECT_EQ(joined, word);
    // The last piece stays open for the next word.
    EXPECT_EQ(ui::detail::TutorialLines("ééééé a", width, 20.0f, true, true),
              (std::vector<std::string>{"éééé", "é a"}));

    // One character wider than the width stays whole.
    EXPECT_EQ(ui::detail::TutorialLines("éé", 1.0f, 20.0f, false, false), (std::vector<std::string>{"é", "é"}));
}

TEST_F(TutorialPauseTest, OneLineButtonIsFortyFivePointTwoHighAtScaleOne) {
    Frame();
    EXPECT_FLOAT_EQ(ui::detail::TutorialButtonHeight("PASSER CET EXERCICE", 600.0f, 1.0f), 45.2f);
    // Scaling alone would give 45.2 × 0.5 = 22.6; the button keeps a minimum height of 40.
    EXPECT_FLOAT_EQ(ui::detail::TutorialButtonHeight("PASSER", 600.0f, 0.5f), 40.0f);
    const float two = ui::detail::TutorialButtonHeight("RECOMMENCER CET EXERCICE", 150.0f, 1.0f);
    EXPECT_GT(two, 45.2f) << "a wrapped label grows the button";
}

TEST_F(TutorialPauseTest, PanelButtonsRestartSkipAndPickAChapterEvenTheOneBeingPlayed) {
    // The full panel with its chapter buttons needs a side strip of at least 260 at scale 1. Below
    // that the narrow form is drawn and none of these rectangles would apply.
    ASSERT_GE(Main().side, 260.0f * Scale());
    Shoot();
    // The chapter being played is drawn selected.
    EXPECT_NE(BoxAt(Chapter(2), kSelectedSurface), nullptr);
    EXPECT_NE(BoxAt(Chapter(0), kIdleSurface), nullptr);
    EXPECT_NE(Text("3. Le grappin"), nullptr);
    EXPECT_NE(Text("Le grappin"), nullptr);
    EXPECT_EQ(Text("MENU DE PARTIE"), nullptr) << "no card or subtitle during the tutorial";

    Click(CentreOf(Restart()));
    EXPECT_TRUE(actions.restartExercise);
    Click(CentreOf(Skip()));
    EXPECT_TRUE(actions.skipExercise);
    // The chapter already being played must still report its index, so that it can be picked
    // again.
    Click(CentreOf(Chapter(2)));
    EXPECT_EQ(actions.tutorialChapter, 2);
    Click(CentreOf(Chapter(4)));
    EXPECT_EQ(actions.tutorialChapter, 4);
    EXPECT_FALSE(actions.restartExercise);
}

TEST_F(TutorialPauseTest, PreparingDisablesEveryButtonAndAFinishedTutorialOnlySkip) {
    view.tutorial.busy = true;
    Frame();
    // While busy, the box of the played chapter loses its selected fill and looks like the other
    // four.
    for (int j = 0; j < 5; j++) EXPECT_NE(BoxAt(Chapter(j), kIdleSurface), nullptr) << j;
    ASSERT_NE(Text("3. Le grappin"), nullptr);
    EXPECT_TRUE(ColorNear(Text("3. Le grappin")->color, hs::Disabled, 0)) << "selected yet disabled";
    for (Rectangle r : {Restart(), Skip(), Chapter(2)}) Click(CentreOf(r));
    EXPECT_FALSE(actions.restartExercise || actions.skipExercise || actions.tutorialChapter >= 0);

    view.tutorial.busy = false;
    view.tutorial.state.phase = 2;
    // The click draws frames of its own, so the label's colour can be read afterwards without a
    // separate Frame().
    Click(CentreOf(Skip()));
    EXPECT_FALSE(actions.skipExercise);
    ASSERT_NE(Text("PASSER CET EXERCICE"), nullptr);
    EXPECT_TRUE(ColorNear(Text("PASSER CET EXERCICE")->color, hs::Disabled, 0));
    Click(CentreOf(Restart()));
    EXPECT_TRUE(actions.restartExercise);
}

TEST_F(TutorialPauseTest, AShortPanelForcesItsScrollOffsetToZero) {
    // Makes sure there is nothing to scroll; with taller content an offset above 0 could be
    // legitimate. Slot 14 belongs to this panel, while the host panel uses 15.
    ASSERT_LT(Panel().contentHeight, Area().height);
    ui::MenuInteractionState().scrollOffset[14] = 250.0f;
    Frame();
    EXPECT_EQ(ui::MenuInteractionState().scrollOffset[14], 0.0f);
    Click(CentreOf(Restart()));
    EXPECT_TRUE(actions.restartExercise) << "the buttons where an unscrolled panel puts them";
}

TEST_F(TutorialPauseTest, SmallWindowsUseTheCompactRowOrTheNarrowCard) {
    // Compact: one row of three short buttons over the panel.
    Size(640, 360);
    const float s = ui::ResolvePageLayout(640.0f, 360.0f, false).scale;
    ASSERT_TRUE(ui::detail::ResolvePauseMainLayout(640.0f, 360.0f, s).compactTutorial);
    Frame();
    const ui::UiDrawRecord* pause = Text("PAUSE");
    ASSERT_NE(pause, nullptr);
    const float m = std::max(20.0f * s, 12.0f);
    EXPECT_NEAR(pause->rect.x, m, 0.5f);
    EXPECT_NE(Text("QUITTER"), nullptr);
    EXPECT_EQ(Text("QUITTER LA PARTIE"), nullptr);
    // Two gaps of 8 separate the three buttons. With m at 12, bw is (640 - 24 - 16) / 3 = 200.
    const float bw = (640.0f - 2.0f * m - 16.0f) / 3.0f;
    // Centre of the third button: with m at 12 and bw at 200, x is 12 + 2 × 208 + 100 = 528. The
    // row starts 34 below the margin and 21 more reaches its middle.
    Click(Vector2{m + 2.0f * (bw + 8.0f) + bw * 0.5f, m + 34.0f + 21.0f});
    EXPECT_TRUE(actions.leave);
    Click(Vector2{m + bw * 1.5f + 8.0f, m + 34.0f + 21.0f});
    EXPECT_EQ(actions.settingsPanel, 0);

    // Narrow: the chapter's text scrolls in a card above, the controls sit below the buttons.
    Size(680, 760);
    const float n = ui::ResolvePageLayout(680.0f, 760.0f, false).scale;
    const ui::detail::PauseMainLayout l = ui::detail::ResolvePauseMainLayout(680.0f, 760.0f, n);
    ASSERT_FALSE(l.compactTutorial);
    // Together with the check above it, this selects the narrow form: the window is large enough
    // for the full buttons, but the strip beside them is too thin for the panel.
    ASSERT_LT(l.side, 260.0f * n);
    Frame();
    EXPECT_NE(Text("QUITTER LA PARTIE"), nullptr);
    EXPECT_NE(Text("CHOISIR UN EXERCICE"), nullptr);
    EXPECT_NE(Text("3 / 5"), nullptr);
    EXPECT_EQ(Text("3. Le grappin"), nullptr) << "no chapter buttons in the narrow form";
    // 222 is the height of the button column at scale 1, 70 + 16 + 60 + 16 + 60, and the controls
    // start 18 below it.
    const float mm = l.margin, y = l.y0 + 222.0f * n + 18.0f;
    const float tw = (680.0f - 2.0f * mm - 10.0f) * 0.5f;
    const float b = std::max(n, 0.75f);
    // Both buttons share one row, so the taller label sets its height. The choice row underneath
    // moves down with it.
    const float th = std::max(ui::detail::TutorialButtonHeight("RECOMMENCER CET EXERCICE", tw, b),
                              ui::detail::TutorialButtonHeight("PASSER CET EXERCICE", tw, b));
    Click(Vector2{mm + tw + 10.0f + tw * 0.5f, y + th * 0.5f});
    EXPECT_TRUE(actions.skipExercise);
    const Rectangle choice{mm, y + th + 12.0f, 680.0f - 2.0f * mm, 40.0f};
    const Rectangle box = hs::detail::SplitValueColumn(choice, "CHOISIR UN EXERCICE", b).box;
    // The right arrow steps from chapter 2 to the next one, so the index reported is 3, counted
    // from zero like those of the chapter buttons.
    Click(CentreOf(hs::detail::ChoiceArrowZones(box, b).right));
    EXPECT_EQ(actions.tutorialChapter, 3);
}

}  // namespace
}  // namespace zm_test
