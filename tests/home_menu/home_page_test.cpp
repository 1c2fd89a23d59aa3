// The home page: its layout as a pure table, then whole home frames in a real
// window driven by scripted view input, with what was drawn read from the UI
// draw recorder.

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>

#include "application/i18n.h"
#include "tests/home_menu/home_fixture.h"
#include "tests/raylib/x11_inject.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ac = application::client;
namespace home = infra::ui::home;

// Checks each side to within 0.01, so the two-decimal figures below are exact enough. `what` names
// the case, because a failure otherwise reports only a line inside this helper.
void ExpectRect(Rectangle r, float x, float y, float w, float h, const char* what) {
    EXPECT_NEAR(r.x, x, 0.01f) << what;
    EXPECT_NEAR(r.y, y, 0.01f) << what;
    EXPECT_NEAR(r.width, w, 0.01f) << what;
    EXPECT_NEAR(r.height, h, 0.01f) << what;
}

TEST(HomePageLayout, RectanglesForCommonWindowSizes) {
    const ui::MainMenuLayout a = ui::ResolveMainMenuLayout(1280.0f, 720.0f);
    EXPECT_FALSE(a.compact);
    EXPECT_FALSE(a.tall);
    // The side margin is 5.4 % of the width: 1280 gives 69.12. The footer spans what is left, 1280
    // - 2 x 69.12 = 1141.76, and the tools and the skip button both end at the right margin:
    // 1048.88 + 162 = 1094.88 + 116 = 1210.88.
    ExpectRect(a.primary, 69.12f, 449.18f, 222.72f, 51.0f, "primary 1280");
    ExpectRect(a.quit, 69.12f, 510.40f, 136.0f, 44.0f, "quit 1280");
    ExpectRect(a.footer, 69.12f, 653.52f, 1141.76f, 42.0f, "footer 1280");
    ExpectRect(a.tools, 1048.88f, 653.52f, 162.0f, 42.0f, "tools 1280");
    ExpectRect(a.skip, 1094.88f, 24.0f, 116.0f, 38.0f, "skip 1280");
    ExpectRect(a.logo, 63.52f, 313.67f, 433.60f, 144.93f, "logo 1280");

    const ui::MainMenuLayout b = ui::ResolveMainMenuLayout(1920.0f, 1080.0f);
    // The margin and the primary button grow with the window, from 222.72 x 51 to 268 x 70, while
    // the quit button keeps its 136 x 44.
    ExpectRect(b.primary, 103.68f, 702.26f, 268.0f, 70.0f, "primary 1920");
    ExpectRect(b.quit, 103.68f, 787.60f, 136.0f, 44.0f, "quit 1920");
    ExpectRect(b.logo, 95.86f, 510.16f, 605.64f, 202.44f, "logo 1920");

    // Zero and negative sizes must both end as a 1 x 1 layout, so no rectangle is computed from a
    // negative window.
    for (float size : {0.0f, -5.0f}) {
        const ui::MainMenuLayout c = ui::ResolveMainMenuLayout(size, size);
        EXPECT_TRUE(c.compact);
        EXPECT_EQ(c.width, 1.0f);
        EXPECT_EQ(c.height, 1.0f);
        // Rectangles may lie outside so small a window, but a width may not turn negative: with
        // margins of 18 the footer would be 1 - 36 = -35 wide and is held at 1.
        ExpectRect(c.footer, 18.0f, -43.0f, 1.0f, 32.0f, "footer 0 x 0");
        ExpectRect(c.tools, 1.0f - 18.0f - 134.0f, -43.0f, 134.0f, 32.0f, "tools 0 x 0");
    }
    // NaN compares false with every number, so a size check written the wrong way round would let
    // it through into all the rectangles.
    const ui::MainMenuLayout nan = ui::ResolveMainMenuLayout(NAN, NAN);
    EXPECT_TRUE(nan.compact);
    EXPECT_EQ(nan.width, 1.0f);

    // A tall window: the quit button beside the primary one.
    const ui::MainMenuLayout t = ui::ResolveMainMenuLayout(600.0f, 1000.0f);
    EXPECT_TRUE(t.tall);
    EXPECT_FALSE(t.compact);
    // The quit button starts 232 to the right, which is the primary's width of 220 plus a gap of
    // 12. The offset of 4 centres its 44 pixels on the primary's 52.
    ExpectRect(t.primary, 31.2f, 830.0f - 52.0f, 220.0f, 52.0f, "primary tall");
    ExpectRect(t.quit, 31.2f + 232.0f, 778.0f + 4.0f, 136.0f, 44.0f, "quit tall");
    // Compact: a low wide window.
    const ui::MainMenuLayout k = ui::ResolveMainMenuLayout(800.0f, 400.0f);
    EXPECT_TRUE(k.compact);
    // The primary button ends at 234 + 39 = 273 and the quit button starts at 276, so the compact
    // stack leaves 3 pixels between them and ends at 308.
    ExpectRect(k.primary, 43.2f, 308.0f - 74.0f, 148.0f, 39.0f, "primary compact");
    ExpectRect(k.quit, 43.2f, 234.0f + 42.0f, 136.0f, 32.0f, "quit compact");
    ExpectRect(k.skip, 800.0f - 43.2f - 116.0f, 12.0f, 116.0f, 30.0f, "skip compact");
}

// Fixture for whole home frames. `view` lasts for the whole test, so update fields set in one step
// still hold in later frames, while the recorder and the actions start anew in each frame.
class HomePage : public HomeWindow {
protected:
    void SetUp() override {
        HomeWindow::SetUp();
        Open(640, 360);
        WritePoster();
        // Must be resolved for the same 640 x 360 the window was opened with, because the tests
        // click at the rectangles of this layout.
        layout = ui::ResolveMainMenuLayout(640.0f, 360.0f);
        ui::SetUiDrawRecorder(&recorder);
    }
    // Draws one home frame with the given input and returns what the page asked for. Nothing
    // carries the actions out: a requested page 7 leaves the next frame on the home page.
    ac::MenuActions Frame(const Input& in = Input{}) {
        // Assigns into the registered object, so the pointer handed over in SetUp stays good and
        // Shows() and Texts() speak of the latest frame only.
        recorder = ui::UiDrawRecorder{};
        view.currentPage = 0;
        Apply(view, in);
        ac::MenuActions actions;
        ui::DrawMenuScreen(view, 0, actions);
        return actions;
    }
    // Keeps the order of the records, so a comparison with a whole list also fails on any extra
    // text.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const ui::UiDrawRecord& r : recorder.OfKind(ui::UiDrawKind::Text)) texts.push_back(r.text);
        return texts;
    }
    bool Shows(const char* text) const { return recorder.FindText(text) != nullptr; }
    ac::MenuViewState view;
    ui::MainMenuLayout layout;
    ui::UiDrawRecorder recorder;
};

TEST_F(HomePage, TheFirstIntroductionFrameShowsOnlyTheFilmAndTheSkipButton) {
    home::Cinema().introPending = true;
    Input rest;
    rest.x = rest.y = 300.0f;
    Frame(rest);
    EXPECT_EQ(home::Cinema().mode, home::kCinemaIntro);
    // Compares the full list instead of asking for single labels: any other text drawn in this
    // frame fails the test.
    EXPECT_EQ(Texts(), std::vector<std::string>{"Passer"});
    EXPECT_TRUE(recorder.OfKind(ui::UiDrawKind::Mark).empty());
    ASSERT_FALSE(films.opened.empty());
    EXPECT_TRUE(ScriptedFilms::EndsWith(films.opened[0].path, "cinematic-intro.mp4"));

    // Moving the pointer shows the controls for 3.2 s; the first position
    // after the start was no move.
    Frame(rest);
    EXPECT_FALSE(Shows("JOUER"));
    rest.x = 310.0f;
    Frame(rest);
    EXPECT_TRUE(Shows("JOUER"));
    EXPECT_TRUE(Shows("Quitter"));
    // The clock is the fixture's, so no real time passes. 3.0 s after the move lies within the 3.2
    // s; the further 0.5 s makes 3.5 s and hides the controls.
    FakeNow() += 3.0;
    Frame(rest);
    EXPECT_TRUE(Shows("JOUER"));
    FakeNow() += 0.5;
    Frame(rest);
    EXPECT_FALSE(Shows("JOUER"));
}

TEST_F(HomePage, EnterOnHiddenControlsRevealsThemWithoutPlaying) {
    home::Cinema().introPending = true;
    Frame(Input{});
    Input enter;
    enter.accept = true;
    const ac::MenuActions actions = Frame(enter);
    // -1 means that no page was requested: this Enter was spent on showing the controls.
    EXPECT_EQ(actions.requestedPage, -1);
    EXPECT_TRUE(Shows("JOUER"));
    // Far beyond the 3.2 s that a pointer move would give.
    FakeNow() += 10.0;
    Frame(Input{});
    EXPECT_TRUE(Shows("JOUER"));  // for good after navigation
    // Now Enter plays.
    EXPECT_EQ(Frame(enter).requestedPage, 7);
}

// Follows one key through three meanings: skip the film, open the dialog, close the dialog. The
// client must not quit on any of them, and backConsumed is set each time.
TEST_F(HomePage, EscapeSkipsTheIntroductionThenOpensAndClosesTheQuitDialog) {
    home::Cinema().introPending = true;
    Frame(Input{});
    Input escape;
    escape.back = true;
    ac::MenuActions actions = Frame(escape);
    EXPECT_TRUE(actions.backConsumed);
    EXPECT_EQ(home::Cinema().mode, home::kCinemaIdle);
    EXPECT_FALSE(Shows("Quitter Zelmoran ?"));

    actions = Frame(escape);  // on the idle film
    EXPECT_TRUE(actions.backConsumed);
    EXPECT_FALSE(actions.quit);
    Frame(Input{});
    EXPECT_TRUE(Shows("Quitter Zelmoran ?"));
    EXPECT_TRUE(Shows("Annuler"));
    // The dialog takes over the menu interaction state under its own id while it is open, and the
    // id is 0 again once it has closed.
    EXPECT_EQ(ui::MenuInteractionState().menuId, -641);

    actions = Frame(escape);  // in the dialog
    EXPECT_TRUE(actions.backConsumed);
    EXPECT_FALSE(actions.quit);
    Frame(Input{});
    EXPECT_FALSE(Shows("Quitter Zelmoran ?"));
    EXPECT_EQ(ui::MenuInteractionState().menuId, 0);

    // The dialog's own "Quitter" ends the client.
    Frame(ClickAt(layout.quit));
    Input click = ClickAt(layout.quit);
    // Press and release in the same frame make a complete click. The frame before it only brought
    // the pointer onto the button.
    click.pressed = click.released = true;
    Frame(click);
    Frame(Input{});
    ASSERT_TRUE(Shows("Quitter Zelmoran ?"));
    // Width of the dialog. Its two choices share 394 - 56 = 338, so each is 169 wide; the 56 are
    // two side margins of 23 and a gap of 10. The right choice starts at 123 + 23 + 169 + 10 =
    // 325, and its top is at 107.5 + 78 = 185.5. A change to the dialog's geometry has to be
    // repeated here.
    const float d = 394.0f;
    const Rectangle quitChoice{(640.0f - d) * 0.5f + 23.0f + (d - 56.0f) * 0.5f + 10.0f, (360.0f - 145.0f) * 0.5f + 78.0f,
                               (d - 56.0f) * 0.5f, 43.0f};
    click = ClickAt(quitChoice);
    click.pressed = click.released = true;
    actions = Frame(click);
    EXPECT_TRUE(actions.quit);
}

TEST_F(HomePage, TheUpdateTakesThePrimaryButtonByStatus) {
    struct Case {
        int status;
        int percent;
        const char* label;
        bool enabled;
    };
    // Only statuses 3 and 6 leave the button clickable. The percentage appears in the label of
    // status 4 alone; status 5 ignores its 100.
    const Case cases[] = {
        {3, 0, "Mettre à jour", true},          {4, 37, "Téléchargement… 37 %", false},
        {5, 100, "Installation…", false},        {6, 0, "Réessayer la mise à jour", true},
        {1, 0, "Vérification…", false},
    };
    for (const Case& c : cases) {
        view.updateState = c.status;
        view.updatePercent = c.percent;
        view.updateVersion = "2.0.0";
        // The label is read from this frame, before the click, since the next Frame() clears the
        // recorder.
        Frame(Input{});
        EXPECT_TRUE(Shows(c.label)) << c.status;
        Input click = ClickAt(layout.primary);
        click.pressed = click.released = true;
        const ac::MenuActions actions = Frame(click);
        EXPECT_EQ(actions.downloadUpdate, c.enabled) << c.status;
        // Holds for the disabled cases too: a click on the primary button must not fall through to
        // playing while an update has taken its place.
        EXPECT_EQ(actions.requestedPage, -1) << c.status;
    }
}

// A translation that expects a string where the caller passes an integer; formatting with it would
// be undefined behaviour. Other keys come back unchanged, so the rest of the page stays French.
const char* BadDownloadFormat(const char* key) {
    return std::string(key) == "Téléchargement… %d %%" ? "Downloading %s" : key;
}
// Keeps the one integer conversion and the literal percent sign of the French key, so it may be
// used as the format.
const char* GoodDownloadFormat(const char* key) {
    return std::string(key) == "Téléchargement… %d %%" ? "Downloading… %d %%" : key;
}

TEST_F(HomePage, ADownloadFormatWhoseConversionsDifferFallsBackToFrench) {
    view.updateState = 4;
    view.updatePercent = 37;
    view.updateVersion = "2.0.0";
    // The resolver is process-wide state, so it is set back to null straight after each frame and
    // no other test draws with it.
    auto& resolver = application::client::i18n::detail::resolver;
    resolver = &BadDownloadFormat;
    Frame(Input{});
    resolver = nullptr;
    EXPECT_TRUE(Shows("Téléchargement… 37 %"));
    resolver = &GoodDownloadFormat;
    Frame(Input{});
    resolver = nullptr;
    EXPECT_TRUE(Shows("Downloading… 37 %"));
}

// A click belongs to the button that was pressed, not to the rectangle it ends on. Otherwise a
// player who pressed Play would start a download when the label changed under the pointer.
TEST_F(HomePage, APressOnPlayReleasedAfterItBecameTheUpdateButtonDoesNothing) {
    Frame(Input{});
    Input press = ClickAt(layout.primary);
    press.down = press.pressed = true;
    Frame(press);
    view.updateState = 3;
    view.updateVersion = "2.0.0";
    // The button is still down when the update label appears, so the change happens between press
    // and release.
    Input held = ClickAt(layout.primary);
    held.down = true;
    Frame(held);
    EXPECT_TRUE(Shows("Mettre à jour"));
    Input release = ClickAt(layout.primary);
    release.released = true;
    const ac::MenuActions actions = Frame(release);
    EXPECT_FALSE(actions.downloadUpdate);
    EXPECT_EQ(actions.requestedPage, -1);
    // A fresh click works.
    Input click = ClickAt(layout.primary);
    click.pressed = click.released = true;
    // Shows that the abandoned press left nothing behind that would block the new button.
    EXPECT_TRUE(Frame(click).downloadUpdate);
}

TEST_F(HomePage, EnterInTheFirstHomeFramePlays) {
    Input enter;
    enter.accept = true;
    // No frame is drawn beforehand, so accept must work on controls that are being laid out for
    // the first time. During the introduction the same key would only reveal them.
    EXPECT_EQ(Frame(enter).requestedPage, 7);
}

TEST_F(HomePage, TheFocusStaysOnQuitWhenThePrimaryButtonTurnsDisabled) {
    Frame(Input{});
    Input down;
    down.next = true;
    Frame(down);  // shows the focus on the primary button
    Frame(down);  // then on "Quitter"
    // With the primary button enabled, it has index 0 and the quit button index 1.
    ASSERT_EQ(ui::MenuInteractionState().focusIndex, 1);
    view.updateState = 4;
    view.updateVersion = "2.0.0";
    view.updatePercent = 10;
    Frame(Input{});
    EXPECT_EQ(ui::MenuInteractionState().focusIndex, 0);  // the quit button's new index
    Input enter;
    enter.accept = true;
    // Index 0 alone would also fit a focus that had jumped back to the primary button. Enter
    // opening the quit dialog proves which button holds it.
    Frame(enter);
    Frame(Input{});
    EXPECT_TRUE(Shows("Quitter Zelmoran ?"));
}

TEST_F(HomePage, AnUpdateOfferedDuringTheIntroductionHandsOverToTheIdleFilm) {
    home::Cinema().introPending = true;
    Frame(Input{});
    ASSERT_EQ(home::Cinema().mode, home::kCinemaIntro);
    view.updateState = 3;
    view.updateVersion = "2.0.0";
    Frame(Input{});
    EXPECT_EQ(home::Cinema().mode, home::kCinemaIdle);
    EXPECT_TRUE(Shows("Mettre à jour"));
    // Under the static menu background no film plays at all.
    infra::render_internal::GetRenderState().staticMenuBackground = true;
    Frame(Input{});
    EXPECT_EQ(home::Cinema().mode, home::kCinemaPoster);
}

// The replay tool restarts the introduction; its skip button appears from
// the next frame, not in the frame whose tools asked for the replay.
TEST_F(HomePage, ReplayingTheIntroductionBringsTheSkipButtonNextFrame) {
    Frame(Input{});
    ASSERT_EQ(home::Cinema().mode, home::kCinemaIdle);
    const Rectangle R = layout.tools;
    // The strip holds four equal slots inside a border of 3 on each side: a width of 162 would
    // give (162 - 6) / 4 = 39. The replay tool is the first slot.
    const float s = (R.width - 6.0f) / 4.0f;
    const Rectangle replay{R.x + 3.0f, R.y + 2.0f, s, R.height - 4.0f};
    Frame(ClickAt(replay));
    Input click = ClickAt(replay);
    click.pressed = click.released = true;
    Frame(click);
    ASSERT_EQ(home::Cinema().mode, home::kCinemaIntro);
    EXPECT_FALSE(Shows("Passer"));
    Frame(Input{});
    EXPECT_TRUE(Shows("Passer"));
}

// The Space key, pressed through the X server, skips the introduction like
// Escape. Without a window manager the keyboard focus follows the pointer.
TEST_F(HomePage, SpaceSkipsTheIntroduction) {
    X11Injector x11;
    ASSERT_TRUE(x11.ok());
    const Vector2 window = GetWindowPosition();
    x11.MovePointer((int)window.x + 320, (int)window.y + 180);
    // Key and focus changes reach the window asynchronously, so this polls until the condition
    // holds, for at least 4000 x 5 ms = 20 s before giving up. It returns on the very poll that
    // met the condition.
    auto until = [&](auto condition) {
        for (int i = 0; i < 4000; i++) {
            x11.Sync();
            PollInputEvents();
            if (condition()) return true;
            usleep(5000);
        }
        return false;
    };
    ASSERT_TRUE(until([] { return IsWindowFocused(); }));
    home::Cinema().introPending = true;
    Frame(Input{});
    ASSERT_EQ(home::Cinema().mode, home::kCinemaIntro);
    x11.Key(' ', true);
    // No further poll follows the one that saw the key go down. Another one would turn the new
    // press into a held key before the frame is drawn.
    ASSERT_TRUE(until([] { return IsKeyDown(KEY_SPACE); }));
    // The scripted input is empty, so the skip can only come from the real keyboard state.
    const ac::MenuActions actions = Frame(Input{});  // the frame in which Space went down
    EXPECT_TRUE(actions.backConsumed);
    EXPECT_EQ(home::Cinema().mode, home::kCinemaIdle);
    // The X server keeps a key down until it is released, so the release is sent and awaited
    // before the test ends.
    x11.Key(' ', false);
    EXPECT_TRUE(until([] { return !IsKeyDown(KEY_SPACE); }));
}

}  // namespace
}  // namespace zm_test
