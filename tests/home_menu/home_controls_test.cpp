// The home controls drawn one by one in a real window: the launch button's
// label and bar, the footer's shortcut row by window size, the tool group's
// focus and intents, and the quit dialog's answers.

#include "infra/ui/menus/home_controls.h"
#include "tests/home_menu/home_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ac = application::client;
namespace home = infra::ui::home;

const Color kInk{41, 36, 28, 255};

class HomeControls : public HomeWindow {
protected:
    void SetUp() override {
        HomeWindow::SetUp();
        // The registered pointer refers to a fixture member, so it must be withdrawn before the
        // fixture goes; HomeWindow::TearDown does that first.
        ui::SetUiDrawRecorder(&recorder);
    }
    // One UI frame around `draw`, the screen read back before it ends.
    template <typename Draw>
    Image Frame(const Input& in, Draw draw) {
        // Emptied in place, so the pointer registered in SetUp stays valid and the texts, marks
        // and clicks a test reads belong to its latest frame.
        recorder = ui::UiDrawRecorder{};
        Apply(view, in);
        BeginDrawing();
        ClearBackground(BLACK);
        ui::BeginFrame(Vector2{view.pointer.x, view.pointer.y}, in.down, in.pressed, in.released);
        ui::BeginModernMenu(view, 0);
        draw();
        ui::EndModernMenu();
        // Read before EndDrawing, because the back buffer's content is not guaranteed after the
        // swap. The caller owns the image and has to unload it.
        Image shot = Screen();
        EndDrawing();
        return shot;
    }
    ac::MenuViewState view;
    ac::MenuActions actions;
    ui::UiDrawRecorder recorder;
};

TEST_F(HomeControls, ThePlayLabelIsUpperCasedAndTheBarFollowsTheProgress) {
    Open(640, 360);
    const Rectangle r{40.0f, 40.0f, 240.0f, 52.0f};
    Image shot = Frame(Input{}, [&] { home::LaunchButton(r, "jouer élan", home::Action::Play, true, true, -1); });
    // The é stays lower-case in the expected label: upper-casing covers the ASCII letters and
    // leaves the accented one as it is.
    EXPECT_NE(recorder.FindText("JOUER éLAN"), nullptr);
    // Samples (268, 86), a point on the line where a progress bar runs. With progress -1 there
    // must be no ink there.
    const Color face = PixelAt(shot, (int)(r.x + r.width - 12.0f), (int)(r.y + r.height - 6.0f));
    UnloadImage(shot);
    EXPECT_FALSE(ColorNear(face, kInk, 10));

    struct Case {
        int progress;
        float fraction;  // of the track that is filled
    };
    // 150 must look just like 100, so progress above the range is capped at a full track.
    for (const Case c : {Case{150, 1.0f}, Case{100, 1.0f}, Case{40, 0.4f}, Case{0, 0.0f}}) {
        shot = Frame(Input{}, [&] { home::LaunchButton(r, "maj", home::Action::Update, true, true, c.progress); });
        // The track starts 6 pixels inside the button and is 240 - 15 = 225 wide. At 40 percent
        // the fill ends at 46 + 90 = 136, so x = 134 must be ink and x = 139 must not.
        const float track = r.width - 15.0f;
        const int y = (int)(r.y + r.height - 6.0f);
        // An empty track has no filled side to sample and a full one no unfilled side, hence the
        // two guards.
        if (c.fraction > 0.0f) {
            EXPECT_TRUE(ColorNear(PixelAt(shot, (int)(r.x + 6.0f + track * c.fraction - 2.0f), y), kInk, 3)) << c.progress;
        }
        if (c.fraction < 1.0f) {
            EXPECT_FALSE(ColorNear(PixelAt(shot, (int)(r.x + 6.0f + track * c.fraction + 3.0f), y), kInk, 10))
                << c.progress;
        }
        EXPECT_NE(recorder.FindText("maj"), nullptr);  // not upper-cased
        UnloadImage(shot);
    }
    // A disabled button takes no focus and cannot be clicked.
    Input click{r.x + 20.0f, r.y + 20.0f, false, true, true};
    // Starts as true so that the false checked below can only come from the call.
    bool activated = true;
    shot = Frame(click, [&] { activated = home::LaunchButton(r, "maj", home::Action::Update, false, true, 37); });
    UnloadImage(shot);
    EXPECT_FALSE(activated);
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 0);
    EXPECT_EQ(recorder.clicks, 0);
    // The same click on an enabled button succeeds, so the refusal above came from the disabled
    // state and not from a missed position.
    shot = Frame(click, [&] { activated = home::LaunchButton(r, "x", home::Action::Quit, true, true, -1); });
    UnloadImage(shot);
    EXPECT_TRUE(activated);
    EXPECT_EQ(recorder.clicks, 1);
}

TEST_F(HomeControls, TheShortcutRowIsLabelledBesideTheVersionOrMovesAboveTheFooter) {
    Open(400, 300);
    view.account.hasAccountService = true;
    auto release = std::make_shared<ac::ReleaseInfo>();
    release->currentVersion = "1.4.2-preview.18+build.4411";
    view.releaseInfo = release;

    // The layout is an argument, so placement can be checked for sizes other than the open
    // window's; only the 400 × 300 layout is drawn.
    const ui::MainMenuLayout wide = ui::ResolveMainMenuLayout(1280.0f, 720.0f);
    const home::detail::ShortcutRow a = home::detail::PlaceShortcuts(wide, view);
    EXPECT_TRUE(a.labelled);
    EXPECT_EQ(a.top, wide.footer.y);
    EXPECT_LT(a.items[3].x + a.items[3].width, wide.tools.x);
    const ui::MainMenuLayout middle = ui::ResolveMainMenuLayout(640.0f, 480.0f);
    const home::detail::ShortcutRow b = home::detail::PlaceShortcuts(middle, view);
    EXPECT_EQ(b.top, middle.footer.y);  // 640 × 480 leaves more than 155 pixels beside the version
    // The labels are given up before the row leaves the footer line.
    EXPECT_FALSE(b.labelled);
    EXPECT_EQ(b.items[0].width, 35.0f);

    // 400 × 300: the row on a line of its own above the footer, marks with tooltips.
    const ui::MainMenuLayout small = ui::ResolveMainMenuLayout(400.0f, 300.0f);
    const home::detail::ShortcutRow c = home::detail::PlaceShortcuts(small, view);
    EXPECT_EQ(c.top, small.footer.y - small.footer.height - 3.0f);
    Input over{c.items[1].x + 5.0f, c.items[1].y + 5.0f};
    // The five flags are, in order: draw the shortcut row, an update is offered, the tools are
    // interactive, the film's sound is on, and replay is available.
    Image shot = Frame(over, [&] { home::Chrome(small, view, actions, true, false, true, false, true); });
    UnloadImage(shot);
    const std::vector<ui::UiDrawRecord> marks = recorder.OfKind(ui::UiDrawKind::Mark);
    ASSERT_EQ(marks.size(), 4u);
    for (const ui::UiDrawRecord& m : marks) EXPECT_LT(m.rect.y + m.rect.height, small.footer.y);
    const ui::UiDrawRecord* tip = recorder.FindText("Boutique");
    ASSERT_NE(tip, nullptr);
    EXPECT_LT(tip->rect.y, c.top);
    // Clicking a mark requests its page.
    Input click = over;
    click.pressed = click.released = true;
    shot = Frame(click, [&] { home::Chrome(small, view, actions, true, false, true, false, true); });
    UnloadImage(shot);
    EXPECT_EQ(actions.requestedPage, 15);
}

TEST_F(HomeControls, ToolsAnswerOnlyWhenInteractiveAndToggleTheWindowMode) {
    Open(640, 360);
    const ui::MainMenuLayout layout = ui::ResolveMainMenuLayout(640.0f, 360.0f);
    const Rectangle R = layout.tools;
    // With 3 pixels of padding at each end, four equal cells share the rest of the group.
    // toolAt(i) points at the middle of cell i: 0 is replay, 1 sound, 2 the request for page 3, 3
    // the window mode.
    const float s = (R.width - 6.0f) / 4.0f;
    auto toolAt = [&](int i) {
        Input in{R.x + 3.0f + ((float)i + 0.5f) * s, R.y + R.height * 0.5f};
        return in;
    };
    int32_t result = -1;
    Image shot = Frame(toolAt(1), [&] { result = home::Chrome(layout, view, actions, true, false, false, false, true); });
    UnloadImage(shot);
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 0);
    EXPECT_TRUE(recorder.OfKind(ui::UiDrawKind::Text).empty());  // no tooltip
    EXPECT_EQ(recorder.OfKind(ui::UiDrawKind::Mark).size(), 4u);  // the row is still drawn

    // Without motion the replay button is drawn but takes no focus or click.
    Input click = toolAt(0);
    click.pressed = click.released = true;
    shot = Frame(click, [&] { result = home::Chrome(layout, view, actions, false, false, true, false, false); });
    UnloadImage(shot);
    EXPECT_EQ(result, home::kChromeNothing);
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 3);
    click = toolAt(0);
    click.pressed = click.released = true;
    shot = Frame(click, [&] { result = home::Chrome(layout, view, actions, false, false, true, false, true); });
    UnloadImage(shot);
    EXPECT_EQ(result, home::kChromeReplay);
    EXPECT_NE(recorder.FindText("Revoir la cinématique"), nullptr);
    click = toolAt(1);
    click.pressed = click.released = true;
    shot = Frame(click, [&] { result = home::Chrome(layout, view, actions, false, false, true, true, true); });
    UnloadImage(shot);
    EXPECT_EQ(result, home::kChromeToggleSound);
    EXPECT_NE(recorder.FindText("Couper le son de la cinématique"), nullptr);

    for (const int mode : {0, 1, 2}) {
        view.windowMode = mode;
        // Cleared for each mode, otherwise a request left by the mode before could satisfy the
        // check.
        actions = ac::MenuActions{};
        click = toolAt(3);
        click.pressed = click.released = true;
        shot = Frame(click, [&] { home::Chrome(layout, view, actions, false, false, true, false, true); });
        UnloadImage(shot);
        // Mode 0 asks for 1, while 1 and 2 both ask for 0.
        EXPECT_EQ(actions.settings.windowModeRequest, mode == 0 ? 1 : 0) << mode;
    }
    actions = ac::MenuActions{};
    click = toolAt(2);
    click.pressed = click.released = true;
    shot = Frame(click, [&] { home::Chrome(layout, view, actions, false, false, true, false, true); });
    UnloadImage(shot);
    EXPECT_EQ(actions.requestedPage, 3);
    // While an update is offered there is no tool group.
    shot = Frame(click, [&] { home::Chrome(layout, view, actions, false, true, true, false, true); });
    UnloadImage(shot);
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 0);
}

TEST_F(HomeControls, TheQuitDialogAnswersAndBackClosesItAsHandled) {
    Open(640, 360);
    const float d = 394.0f;
    // The dialog is 394 × 145, centred, and its buttons start 78 below its top. Two 23-pixel
    // margins and a 10-pixel gap make up the 56 taken off, leaving 169 per button: Annuler is
    // clicked at x = 230.5 and Quitter at x = 409.5.
    const float x = (640.0f - d) * 0.5f, y = (360.0f - 145.0f) * 0.5f + 78.0f, m = (d - 56.0f) * 0.5f;
    struct Case {
        const char* what;
        Input input;
        bool close;
        bool quit;
        bool backConsumed;
    };
    Input cancel{x + 23.0f + m * 0.5f, y + 20.0f, false, true, true};
    Input quit{x + 23.0f + m + 10.0f + m * 0.5f, y + 20.0f, false, true, true};
    Input back;
    // The pointer stays at its default outside the window, so the key alone has to close the
    // dialog.
    back.back = true;
    const Case cases[] = {
        {"nothing", Input{}, false, false, false},
        {"Annuler", cancel, true, false, false},
        {"Quitter", quit, true, true, false},
        {"back", back, true, false, true},
    };
    for (const Case& c : cases) {
        actions = ac::MenuActions{};
        bool close = false;
        Image shot = Frame(c.input, [&] { close = home::ConfirmQuit(view, actions); });
        UnloadImage(shot);
        EXPECT_EQ(close, c.close) << c.what;
        EXPECT_EQ(actions.quit, c.quit) << c.what;
        EXPECT_EQ(actions.backConsumed, c.backConsumed) << c.what;
        // The dialog is still drawn in the frame whose answer closes it.
        EXPECT_NE(recorder.FindText("Quitter Zelmoran ?"), nullptr) << c.what;
    }
}

}  // namespace
}  // namespace zm_test
