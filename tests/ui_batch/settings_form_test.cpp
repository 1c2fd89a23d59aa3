// The settings form in a real window: in the menu's page shell and in the
// pause overlay's layout, driven by scripted pointer frames, the view's
// keyboard and gamepad navigation flags and characters typed through the
// window library's callbacks. Rectangles are computed here from the page
// layout and checked against what was drawn and where the pixels land.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "application/client/menus/menu_view.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/menu_screen.h"
#include "infra/ui/setup/settings_form.h"
#include "infra/ui/setup/settings_screen.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_layout.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/text_field.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/ui_batch/scripted_input.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ac = application::client;

constexpr int kPauseScope = 100;
// The form reads time through Clock, so a test moves an animation by assigning this value. The
// fixture does not set it back between tests; a test that depends on the time assigns it first.
double clockNow = 50.0;
double Clock() { return clockNow; }

Vector2 SettingsCentre(Rectangle r) { return Vector2{r.x + r.width * 0.5f, r.y + r.height * 0.5f}; }

// The tolerance of 0.01 pixel absorbs float differences between the sums made here and those of
// the form, while a part that is off by a visible amount still fails.
bool Near(Rectangle a, Rectangle b) {
    return std::abs(a.x - b.x) < 0.01f && std::abs(a.y - b.y) < 0.01f && std::abs(a.width - b.width) < 0.01f &&
           std::abs(a.height - b.height) < 0.01f;
}

// Where the form's parts sit for a layout, as its geometry rules place them.
struct Expected {
    float s = 0.0f;
    ui::detail::SettingsTabStrip strip;
    Rectangle formCard{};
    Rectangle viewport{};
    Rectangle inner{};  // the scroll area's content: the viewport less its gutter
    float X1 = 0.0f, W1 = 0.0f, Y0 = 0.0f;
    Rectangle reset{};
};

// The values depend on the window width, the layout, inGame and whether a notice is shown, so they
// must be computed again when one of these changes. The order matters too: the top edge Y0 and the
// footer height fix the form's height, which decides the header depth D, which places the
// viewport.
Expected Place(const ui::PageLayout& layout, bool inGame, bool status, float windowWidth) {
    Expected e;
    // The menu holds its scale between 0.70 and 0.76, so a layout scale of 1 becomes 0.76 there,
    // while the pause layout uses the scale as it is.
    const float s = e.s = inGame ? layout.scale : std::clamp(layout.scale, 0.70f, 0.76f);
    e.strip = ui::detail::SettingsTabGeometry(layout, s);
    const Rectangle c = layout.content;
    // In a 1280-wide window the gap is 0.019 * 1280 = 24.32; at 1600 the product is 30.4 and the
    // upper limit of 30 applies.
    const float G = std::clamp(0.019f * windowWidth, 12.0f, 30.0f);
    const float W = layout.stacked ? c.width : 0.6885245f * (c.width - G);
    // With three columns the six tabs take two rows above the form, so the form starts at least
    // 103 scaled units below the top of the strip. Otherwise it starts level with the content.
    e.Y0 = layout.stacked && e.strip.columns == 3 ? std::max(c.y, layout.sidebar.y + 103.0f * s) : c.y;
    e.formCard = Rectangle{c.x, e.Y0, W, c.y + c.height - e.Y0};
    // The footer is deeper in game and when a notice is shown, which leaves the rows less height.
    // The height below is kept at 1 or more, so a very low window gives no negative rectangle.
    const float R = inGame || status ? 105.0f * s : 70.0f * s;
    const float H = std::max(c.y + c.height - e.Y0 - R, 1.0f);
    const float G2 = std::clamp(0.02f * windowWidth, 16.0f, 29.0f), E = std::clamp(0.03f * windowWidth, 30.0f, 44.0f);
    const float helpTop = std::max(55.0f * s, G2 + 1.151f * E + 4.0f + 2.0f * s);
    const float stackedHelpBottom = std::max(116.0f * s, helpTop + 61.0f * s);
    // A stacked page has no help card, so its header grows to hold the description, provided 98
    // scaled units remain for the rows. At 900 wide with s = 0.76 the deep header ends at 104.4
    // and needs H above 178.9; a lower form gets 18 + 30 + 14 = 62.
    const float D = layout.stacked && H > stackedHelpBottom + 98.0f * s ? stackedHelpBottom : G2 + E + 14.0f;
    e.viewport = Rectangle{c.x + 5.0f * s, e.Y0 + D, W - 10.0f * s, std::max(H - D - 6.0f * s, 1.0f)};
    // The 14 pixels for the gutter are not scaled, unlike the margins around the viewport.
    e.inner = Rectangle{e.viewport.x, e.viewport.y, e.viewport.width - 14.0f, e.viewport.height};
    // When stacked, W is the full content width, so W1 comes out as -G and X1 lies right of the
    // content. These two describe a real column only in the wide layout.
    e.X1 = c.x + W + G;
    e.W1 = c.width - W - G;
    // Two equal buttons share the footer: 22 on the left, 12 between them and 22 on the right make
    // the 56 taken off here. The reset button is the right one, so its x skips one button width.
    const float Lw = (W - 56.0f * s) * 0.5f;
    e.reset = Rectangle{c.x + 22.0f * s + Lw + 12.0f * s, c.y + c.height - 64.0f * s, Lw, 55.0f * s};
    return e;
}

class SettingsFormTest : public UiTest {
protected:
    // The window gets its size before the shared UI state is cleared, and the recorder and clock
    // are installed last, so the frames drawn by Size are not recorded.
    void SetUp() override {
        UiTest::SetUp();
        Size(1280, 720);
        Reset();
        input = std::make_unique<ScriptedInput>();
        ASSERT_TRUE(input->ok());
        ui::SetUiDrawRecorder(&recorder);
        ui::detail::SetSettingsFormClock(Clock);
        view.currentPage = 3;
    }
    // The recorder is a member of the fixture, so the global pointer to it has to be cleared
    // before the fixture is destroyed. The clock hook goes back to its default for the same
    // reason: later code must not read this file's fixed time.
    void TearDown() override {
        ui::detail::SetSettingsFormClock(nullptr);
        ui::SetUiDrawRecorder(nullptr);
        input.reset();
        Reset();
        UiTest::TearDown();
    }
    // Focus, control count, pointer state and the text being edited are globals that outlive a
    // test. Clearing them before and after keeps one test's focus or open field out of the next.
    static void Reset() {
        ui::GetFrameContext() = ui::FrameContext{};
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::detail::BoundTextEdit() = ui::detail::TextEditState{};
    }
    // The window system may apply the new size late, so events are polled up to 20 times until
    // both dimensions match. The assertions then stop the helper if the size was refused, since
    // the expected rectangles would mean nothing.
    void Size(int w, int h) {
        SetWindowSize(w, h);
        for (int i = 0; i < 20 && (GetScreenWidth() != w || GetScreenHeight() != h); i++) PollInputEvents();
        ASSERT_EQ(GetScreenWidth(), w);
        ASSERT_EQ(GetScreenHeight(), h);
        // The frame after a resize still draws into the old framebuffer.
        for (int i = 0; i < 2; i++) {
            BeginDrawing();
            ClearBackground(BLACK);
            EndDrawing();
        }
    }
    ui::PageLayout Layout() const {
        const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
        return inGame ? ui::ResolvePageLayout(W, H, false) : ui::ResolveHubPageLayout(W, H);
    }
    // Reads the view as it is now. Call it again after changing inGame, the notice or the window
    // size; an older result keeps the old scale and footer.
    Expected Where() const {
        const bool status = !view.settingsNotice.empty();
        return Place(Layout(), inGame, status, (float)GetScreenWidth());
    }

    // One frame: the menu page's shell around the form, or the pause
    // overlay's frame in its own focus scope; a picture when asked for.
    Image Frame(const std::string& typed = "", bool shot = false) {
        PollInputEvents();
        input->Focus(true);
        input->Type(typed);
        // Records and actions are dropped before drawing, so a test sees what this one frame
        // produced. Pointers into recorder.draws do not survive the next call. The count in
        // recorder.clicks is not cleared here.
        recorder.draws.clear();
        actions = ac::SettingsActions{};
        Image picture{};
        if (!inGame) {
            ac::MenuActions page;
            const ui::PageLayout layout = ui::BeginPageShell(view, "Paramètres", 4, page, true, 0, true);
            // Read between the shell and the form, so it is the index of the form's first control.
            // The tabs then sit at base + 0 to base + 5 and the first row at base + 6.
            base = ui::MenuInteractionState().controlCount;
            ui::DrawNativeSettings(view, page.settings, layout, false);
            if (shot) picture = Capture();
            ui::EndPageShell(nullptr);
            // The form writes into the page's actions here, so they are copied out before page
            // goes out of scope. The pause branch hands the fixture's own actions to the form
            // directly.
            actions = page.settings;
        } else {
            BeginDrawing();
            ClearBackground(BLACK);
            ui::BeginFrame(Vector2{view.pointer.x, view.pointer.y}, view.input.pointerDown, view.input.primaryPressed,
                           view.input.primaryReleased);
            ui::BeginModernMenu(view, kPauseScope);
            base = 0;
            ui::DrawNativeSettings(view, actions, Layout(), true);
            if (shot) picture = Capture();
            ui::EndModernMenu();
            ui::EndFrame();
            EndDrawing();
        }
        controls = ui::MenuInteractionState().controlCount;
        // Flags such as accept or primaryPressed last for one frame, so they are cleared after it.
        // The button state is then restored from held, which lets a press carry on through later
        // frames until Release.
        view.input = ac::MenuInput{};
        view.input.pointerDown = held;
        return picture;
    }
    // Sets held as well as the flags for this frame, so a following Move counts as a drag.
    void Press(Vector2 at) {
        view.pointer = core::Vec2{at.x, at.y};
        view.input.pointerDown = view.input.primaryPressed = held = true;
        Frame();
    }
    void Move(Vector2 at) {
        view.pointer = core::Vec2{at.x, at.y};
        Frame();
    }
    // The previous frame left pointerDown set from held, so both are cleared before drawing.
    // Otherwise the button would be released and down in the same frame.
    void Release(Vector2 at) {
        view.pointer = core::Vec2{at.x, at.y};
        held = false;
        view.input.pointerDown = false;
        view.input.primaryReleased = true;
        Frame();
    }
    // Takes two frames, and the actions left to read are those of the second. A control that
    // answered on the press would therefore show up as missing here.
    void Click(Vector2 at) {
        Press(at);
        Release(at);
    }
    // Takes a plain function pointer, so the lambdas passed in cannot capture. The flag they set
    // is gone after the frame, which makes this one key stroke and not a held key.
    void Key(void (*set)(ac::MenuInput&)) {
        set(view.input);
        Frame();
    }
    // The text records equal to text whose box starts within [x0, x1).
    std::vector<ui::UiDrawRecord> TextsAt(const std::string& text, float x0, float x1) const {
        std::vector<ui::UiDrawRecord> found;
        for (const ui::UiDrawRecord& r : recorder.draws) {
            if (r.kind == ui::UiDrawKind::Text && r.text == text && r.rect.x >= x0 && r.rect.x < x1) found.push_back(r);
        }
        return found;
    }
    // Matches the exact card colour as well as the rectangle, so another box of the same size does
    // not pass. The pointer refers to recorder.draws and holds until the next frame; null means no
    // such card was drawn.
    const ui::UiDrawRecord* Card(Rectangle rect) const {
        for (const ui::UiDrawRecord& r : recorder.draws) {
            if (r.kind == ui::UiDrawKind::Box && Near(r.rect, rect) && ColorNear(r.color, Color{36, 50, 58, 255}, 0)) {
                return &r;
            }
        }
        return nullptr;
    }

    std::unique_ptr<ScriptedInput> input;
    ui::UiDrawRecorder recorder;
    ac::MenuViewState view;
    ac::SettingsActions actions;
    bool inGame = false;
    bool held = false;
    int controls = 0;  // registered in the frame
    int base = 0;      // registered by the page before the form
};

using SettingsForm = SettingsFormTest;

// The shipped catalog in one language while it lives; the hook as it was after.
class SettingsInLanguage {
public:
    // The hook is saved in the initializer list, before the catalog is installed, so whatever the
    // installation does to it is undone by the destructor.
    explicit SettingsInLanguage(const char* language) : saved_(ac::i18n::detail::resolver) {
        ac::i18n::InstallCatalog();
        ac::i18n::detail::resolver = &ac::i18n::detail::Resolve;
        ac::i18n::SetLanguage(language);
    }
    // The previous language is not remembered: it is set to English, and after that the saved hook
    // is put back.
    ~SettingsInLanguage() {
        ac::i18n::SetLanguage("en");
        ac::i18n::detail::resolver = saved_;
    }

private:
    ac::i18n::detail::Resolver saved_;
};

TEST_F(SettingsForm, ClickingATabWritesOnlyTheSectionWithoutASoundAndTheBodyWaitsForTheClient) {
    Frame();
    const Expected e = Where();
    Click(SettingsCentre(e.strip.tabs[3]));
    ac::SettingsActions expected;
    expected.tab = 3;
    // Comparing the whole struct also catches a stray write to another field, which a check of tab
    // alone would miss.
    EXPECT_TRUE(actions == expected) << "only the section is written";
    EXPECT_EQ(recorder.clicks, 0);
    EXPECT_NE(recorder.FindText("Language"), nullptr) << "Général stays until the client takes the tab";
    EXPECT_EQ(recorder.FindText("CLAVIER ET SOURIS"), nullptr);

    // The shown tab clicked again is written too, so the client scrolls back up.
    Click(SettingsCentre(e.strip.tabs[0]));
    EXPECT_EQ(actions.tab, 0);
    // A press that starts on one tab and ends on another selects nothing.
    Press(SettingsCentre(e.strip.tabs[1]));
    Release(SettingsCentre(e.strip.tabs[2]));
    EXPECT_EQ(actions.tab, -1);
}

TEST_F(SettingsForm, AcceptOnTheFocusedAudioTabSelectsItAndTheFocusStaysThere) {
    Frame();
    // Tab moves the focus in order, past the page's own back control.
    for (int i = 0; i < 12 && ui::MenuInteractionState().focusIndex != base + 2; i++) {
        Key([](ac::MenuInput& in) { in.next = true; });
    }
    ASSERT_EQ(ui::MenuInteractionState().focusIndex, base + 2);
    Key([](ac::MenuInput& in) { in.accept = true; });
    EXPECT_EQ(actions.tab, 2);
    EXPECT_EQ(recorder.clicks, 0);
    view.settingsTab = 2;  // the client took it
    Frame();
    EXPECT_EQ(ui::MenuInteractionState().focusIndex, base + 2);
    EXPECT_TRUE(ui::MenuInteractionState().focusShown);
    EXPECT_NE(recorder.FindText("VOLUME GÉNÉRAL"), nullptr);
}

TEST_F(SettingsForm, ResetOnVideoAsksForTheTabAndRetourExistsOnlyInGame) {
    view.settingsTab = 1;
    Frame();
    Expected e = Where();
    // The left footer button would start here, and the range checked ends where the reset button
    // begins, so a Retour drawn elsewhere on the page does not count.
    const float L = e.formCard.x + 22.0f * e.s;
    EXPECT_TRUE(TextsAt("Retour", L, e.reset.x).empty()) << "no Retour in the menu's strip";
    Click(SettingsCentre(e.reset));
    EXPECT_EQ(actions.sectionResetRequest, 1);
    EXPECT_FALSE(actions.requestReturn);

    inGame = true;
    Frame();
    // The pause layout has its own scale and a deeper footer, so the menu's rectangles no longer
    // fit and are computed again.
    e = Where();
    const Rectangle back{e.formCard.x + 22.0f * e.s, e.reset.y, e.reset.width, e.reset.height};
    EXPECT_EQ(TextsAt("Retour", back.x, back.x + back.width).size(), 1u);
    Click(SettingsCentre(back));
    EXPECT_TRUE(actions.requestReturn);
    EXPECT_EQ(actions.sectionResetRequest, -1);
}

// The answers are 0 for none, 1 to keep the resolution and 2 to go back. The form does not end the
// trial itself: after Escape the dialog is still drawn, because the test leaves
// resolutionConfirmSeconds at 12, and so the second button can be clicked next.
TEST_F(SettingsForm, ATrialDrawsOnlyItsDialogAndEscapeAnswersRevert) {
    view.resolutionConfirmSeconds = 12;
    view.screenWidth = 1280;
    view.screenHeight = 720;
    Frame();
    EXPECT_EQ(controls, 2) << "only the two dialog buttons";
    EXPECT_EQ(recorder.FindText("Général"), nullptr);
    EXPECT_NE(recorder.FindText("CONSERVER CETTE RÉSOLUTION ?"), nullptr);
    EXPECT_NE(recorder.FindText("1280 \u00d7 720"), nullptr);
    EXPECT_NE(recorder.FindText("Retour automatique dans 12 s."), nullptr);
    EXPECT_EQ(actions.previewAnswer, 0) << "no answer yet, written every frame";

    Key([](ac::MenuInput& in) { in.back = true; });
    EXPECT_EQ(actions.previewAnswer, 2);
    const float s = Where().s;
    const Rectangle dialog = ui::detail::SettingsDialogRect(1280, 720, s);
    // Margins of 22 on both sides and 14 between the buttons make the 58. The second button starts
    // after the left margin, one button and the gap; its 48 height within the last 70 leaves 22
    // below it.
    const float bw = (dialog.width - 58.0f * s) * 0.5f, by = dialog.y + dialog.height - 70.0f * s;
    Click(SettingsCentre(Rectangle{dialog.x + 22.0f * s + bw + 14.0f * s, by, bw, 48.0f * s}));
    EXPECT_EQ(actions.previewAnswer, 1) << "Conserver";
}

TEST_F(SettingsForm, TheResetDialogCancelsOnEscapeAndConfirmsItsTab) {
    view.tabAwaitingReset = 3;
    Frame();
    EXPECT_EQ(controls, 2);
    EXPECT_NE(recorder.FindText("CONTRÔLES"), nullptr);
    EXPECT_NE(recorder.FindText("RÉINITIALISER CETTE RUBRIQUE ?"), nullptr);
    // Cancelling is reported as requestReturn, with confirmedSectionReset left at -1. The view
    // keeps tabAwaitingReset, so the dialog is still there for the confirming click below.
    Key([](ac::MenuInput& in) { in.back = true; });
    EXPECT_TRUE(actions.requestReturn);
    EXPECT_EQ(actions.confirmedSectionReset, -1);

    const float s = Where().s;
    const Rectangle dialog = ui::detail::SettingsDialogRect(1280, 720, s);
    const float bw = (dialog.width - 58.0f * s) * 0.5f, by = dialog.y + dialog.height - 70.0f * s;
    Click(SettingsCentre(Rectangle{dialog.x + 22.0f * s + bw + 14.0f * s, by, bw, 48.0f * s}));
    EXPECT_EQ(actions.confirmedSectionReset, 3);
    EXPECT_FALSE(actions.requestReturn);
}

TEST_F(SettingsForm, DraggingAnAudioSliderWritesTheVolumeAndShowsItsHelp) {
    view.settingsTab = 2;
    Frame();
    const Expected e = Where();
    const float s = e.s;
    // Three headings and nine rows above "Explosions adverses"; scrolled
    // just enough to bring it into view.
    const float unscrolled = e.inner.y + 3.0f * 54.0f * s + 9.0f * 60.0f * s;
    // The row needs its bottom edge inside the viewport, so the excess is scrolled away; if it
    // already fits, the offset is 0.
    const float scroll = std::max(0.0f, unscrolled + 61.0f * s - (e.viewport.y + e.viewport.height));
    view.settingsScroll = scroll;
    Frame();
    ASSERT_FLOAT_EQ(view.settingsScroll, scroll) << "the offset is within the content";
    const Rectangle row{e.inner.x + 28.0f * s, unscrolled - scroll, e.inner.width - 56.0f * s, 51.0f * s};
    ASSERT_LT(row.y + row.height, e.viewport.y + e.viewport.height);
    ASSERT_GT(row.y, e.viewport.y);
    // The track starts at the row's middle and is 0.29 of the row wide, with volume 0 at its left
    // end and 1 at its right. A point 0.4 along it therefore means a volume of 0.4.
    const float u = row.x + 0.5f * row.width, t = 0.29f * row.width, mid = row.y + row.height * 0.5f;
    // The press lands at 0.8 and the move at 0.4, so the final value proves that the slider
    // follows the drag and does not keep the pressed position.
    Press(Vector2{u + 0.8f * t, mid});
    Move(Vector2{u + 0.4f * t, mid});
    EXPECT_NEAR(view.volumes.enemy_explosion, 0.4f, 1e-4f);
    EXPECT_TRUE(actions.volumesChanged);
    // The row's own label has the same text, but it lies left of X1 and is not counted.
    EXPECT_EQ(TextsAt("Explosions adverses", e.X1, e.X1 + e.W1).size(), 1u) << "the help title";
    // The help paragraph's first line, in the help card.
    bool helpText = false;
    for (const ui::UiDrawRecord& r : recorder.draws) {
        helpText |= r.kind == ui::UiDrawKind::Text && r.text.rfind("Règle ce son", 0) == 0 && r.rect.x >= e.X1;
    }
    EXPECT_TRUE(helpText);
    Release(Vector2{u + 0.4f * t, mid});
    EXPECT_NEAR(view.volumes.enemy_explosion, 0.4f, 1e-4f);
    // The read-out's mix lines: the enemy shots at 0.5 × 1, a bar half filled.
    view.volumes.enemy_shoot = 1.0f;
    Frame();
    // The bars have a margin of 20 scaled units on both sides of the card, so a fill's width
    // divided by this is the volume it shows. The second of the three fills belongs to the enemy
    // shots.
    const float lw = e.W1 - 40.0f * s;
    std::vector<float> fills;
    for (const ui::UiDrawRecord& r : recorder.draws) {
        if (r.kind == ui::UiDrawKind::Box && ColorNear(r.color, Color{255, 173, 77, 255}, 0) &&
            std::abs(r.rect.x - (e.X1 + 20.0f * s)) < 0.01f) {
            fills.push_back(r.rect.width / lw);
        }
    }
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_NEAR(fills[1], 0.5f, 1e-4f);
    EXPECT_NE(TextsAt("50 %", e.X1, e.X1 + e.W1).size(), 0u);
}

TEST_F(SettingsForm, TypedSensitivityIsKeptWithTwoDecimalsAndAGamepadAcceptDoesNotType) {
    view.mouseSensitivity = 8.0f;
    view.mouseSensitivityText = "8.00";
    Frame();
    ui::MenuInteraction& m = ui::MenuInteractionState();
    // Six tabs, the language row, then "Sensibilité".
    m.focusIndex = base + 7;
    m.focusShown = true;
    view.input.accept = true;
    // The flag marks the accept as coming from a gamepad. It is cleared with the rest of the input
    // after the frame, so the same accept below counts as a keyboard one and opens field 3.
    view.input.gamepadNavigated = true;
    Frame();
    EXPECT_EQ(view.focusedTextField, 0) << "a gamepad accept does not open typing";

    view.input.accept = true;
    Frame();
    ASSERT_EQ(view.focusedTextField, 3);
    // The typed digits replace the old text: appended to 8.00 they could not give 1500. The value
    // is already written while typing, and the two decimals are added when the field is left.
    Frame("1500");
    EXPECT_FLOAT_EQ(view.mouseSensitivity, 1500.0f);
    Key([](ac::MenuInput& in) { in.next = true; });
    EXPECT_EQ(view.focusedTextField, 0) << "leaving the field";
    EXPECT_FLOAT_EQ(view.mouseSensitivity, 1500.0f);
    EXPECT_EQ(view.mouseSensitivityText, "1500.00");

    // The server address field's typing flag is left alone by the aim block.
    view.focusedTextField = 2;
    Frame();
    EXPECT_EQ(view.focusedTextField, 2);
}

TEST_F(SettingsForm, TheHelpFollowsTheKeyboardFocusWhereverThePointerIs) {
    Frame();
    const Expected e = Where();
    // Counts within the help column alone, because the form's rows show the same labels on the
    // left.
    auto helpTitle = [&](const char* text) { return TextsAt(text, e.X1, e.X1 + e.W1).size(); };
    EXPECT_EQ(helpTitle("Ajuster la visée"), 1u) << "the tab's default";
    ui::MenuInteraction& m = ui::MenuInteractionState();
    // The focus is placed directly on the row after the language row, and focusShown marks it as
    // keyboard focus. The Tab key then moves it on by one, to base + 8.
    m.focusIndex = base + 7;
    m.focusShown = true;
    Frame();
    EXPECT_EQ(helpTitle("Sensibilité"), 1u);
    Key([](ac::MenuInput& in) { in.next = true; });
    EXPECT_EQ(m.focusIndex, base + 8);
    EXPECT_EQ(helpTitle("Distance de visée"), 1u);
    EXPECT_EQ(helpTitle("Sensibilité"), 0u);
    // Focus on a tab (outside the rows' viewport): the default help.
    m.focusIndex = base + 1;
    Frame();
    EXPECT_EQ(helpTitle("Ajuster la visée"), 1u);
}

TEST_F(SettingsForm, TheTitleFadesInAfterATabChangeAndIsOpaqueWithReducedMotion) {
    // The title is the last text of its name: the tab label comes first.
    auto title = [&](const char* text) -> ui::UiDrawRecord {
        ui::UiDrawRecord found;
        for (const ui::UiDrawRecord& r : recorder.draws) {
            if (r.kind == ui::UiDrawKind::Text && r.text == text) found = r;
        }
        return found;
    };
    // Another tab is drawn first, so that going to tab 0 is a real change and starts the fade at
    // the clock's current 50.0.
    view.settingsTab = 1;
    Frame();
    view.settingsTab = 0;
    clockNow = 50.0;
    Frame();
    const ui::UiDrawRecord first = title("Général");
    // The title starts 55 below full opacity and 4 pixels below its place. After 0.08 s a quarter
    // of both remains: 255 - 13.75 is cut to 241, and the title has risen 3 of its 4 pixels. At
    // 0.2 s the fade is over.
    EXPECT_EQ(first.color.a, 200);
    clockNow = 50.08;
    Frame();
    EXPECT_EQ(title("Général").color.a, (unsigned char)(255.0f - 55.0f * 0.25f));
    EXPECT_NEAR(title("Général").rect.y, first.rect.y - 3.0f, 0.01f);
    clockNow = 50.2;
    Frame();
    EXPECT_EQ(title("Général").color.a, 255);
    EXPECT_NEAR(title("Général").rect.y, first.rect.y - 4.0f, 0.01f);

    view.settingsTab = 4;
    view.reduceMenuMotion = true;
    Frame();
    EXPECT_EQ(title("Réseau").color.a, 255);
    // With reduced motion the first frame after the change already has the final position, the
    // same height that tab 0 reached after its fade.
    EXPECT_NEAR(title("Réseau").rect.y, first.rect.y - 4.0f, 0.01f);
}

// Every tab in the menu's shell and the pause layout, at 1600 × 900 and
// 900 × 700 and 800 × 600: the strip, the selected tab, the form card, and in wide windows
// the help and read-out cards where the geometry puts them.
TEST_F(SettingsForm, EveryTabDrawsItsPartsAtTheComputedRectangles) {
    const std::pair<int, int> sizes[] = {{1600, 900}, {900, 700}, {800, 600}};
    for (const auto& [w, h] : sizes) {
        Size(w, h);
        for (const bool game : {false, true}) {
            inGame = game;
            for (int tab = 0; tab < 6; tab++) {
                SCOPED_TRACE(::testing::Message() << w << "x" << h << (game ? " in game" : " menu") << " tab " << tab);
                view.settingsTab = tab;
                // The tabs share one scroll offset, so it is set back to the top for each picture.
                view.settingsScroll = 0.0f;
                Image shot = Frame("", true);
                const ui::PageLayout layout = Layout();
                const Expected e = Where();
                EXPECT_NE(Card(Rectangle{layout.sidebar.x, layout.sidebar.y, layout.sidebar.width, e.strip.height}),
                          nullptr) << "strip card";
                EXPECT_NE(Card(e.formCard), nullptr) << "form card";
                const Rectangle selected = e.strip.tabs[tab];
                bool tabBox = false;
                for (const ui::UiDrawRecord& r : recorder.draws) {
                    tabBox |= r.kind == ui::UiDrawKind::Box && Near(r.rect, selected) &&
                              ColorNear(r.color, Color{48, 47, 38, 255}, 0);
                }
                EXPECT_TRUE(tabBox) << "the selected tab's box";
                // The gold bar at the selected tab's left edge.
                EXPECT_TRUE(ColorNear(PixelAt(shot, (int)selected.x + 1, (int)SettingsCentre(selected).y),
                                      Color{255, 213, 144, 255}, 3));
                const char* names[6] = {"Général", "Vidéo", "Audio", "Contrôles", "Réseau", "Interface"};
                for (int i = 0; i < 6; i++) {
                    const Rectangle t = e.strip.tabs[i];
                    EXPECT_FALSE(TextsAt(names[i], t.x, t.x + t.width).empty()) << names[i];
                }
                // Collected in drawing order, help card first and read-out second, and found by
                // the right column's x and width so that the form card and the strip are left out.
                std::vector<ui::UiDrawRecord> cards;
                for (const ui::UiDrawRecord& r : recorder.draws) {
                    if (r.kind == ui::UiDrawKind::Box && ColorNear(r.color, Color{36, 50, 58, 255}, 0) &&
                        std::abs(r.rect.x - e.X1) < 0.01f && std::abs(r.rect.width - e.W1) < 0.01f) {
                        cards.push_back(r);
                    }
                }
                if (layout.stacked) {
                    EXPECT_TRUE(cards.empty()) << "no help or read-out card when compact";
                    // The tab's title, its description under it and the rows
                    // under both never run into each other.
                    const ui::UiDrawRecord* title = nullptr;
                    for (const ui::UiDrawRecord& r : recorder.draws) {
                        // The last match is kept, and texts above Y0 are skipped, so that the tab
                        // label of the same name is not taken for the title. The pointer stays
                        // valid because no frame is drawn before the loop below ends.
                        if (r.kind == ui::UiDrawKind::Text && r.text == names[tab] && r.rect.y >= e.Y0) title = &r;
                    }
                    ASSERT_NE(title, nullptr);
                    for (const ui::UiDrawRecord& r : recorder.draws) {
                        // Looks only at texts between the form's top and the first row, and skips
                        // the title itself by address.
                        if (r.kind != ui::UiDrawKind::Text || &r == title || r.rect.y < e.Y0 ||
                            r.rect.y >= e.viewport.y) {
                            continue;
                        }
                        EXPECT_GE(r.rect.y, title->rect.y + title->rect.height) << r.text;
                        EXPECT_LE(r.rect.y + r.rect.height, e.viewport.y) << r.text;
                    }
                } else {
                    ASSERT_EQ(cards.size(), 2u);
                    EXPECT_FLOAT_EQ(cards[0].rect.y, e.Y0);
                    // The help card may grow with its text, so only its minimum of 167 is checked,
                    // and the read-out card is placed 15 below whatever height it got. On the
                    // Audio tab the read-out is 224 high instead of 171.
                    EXPECT_GE(cards[0].rect.height, 167.0f * e.s - 0.01f);
                    EXPECT_NEAR(cards[1].rect.y, cards[0].rect.y + cards[0].rect.height + 15.0f * e.s, 0.01f);
                    EXPECT_NEAR(cards[1].rect.height, (tab == 2 ? 224.0f : 171.0f) * e.s, 0.01f);
                    // Card pixels: the fill inside the form card's left margin.
                    const Color fill = PixelAt(shot, (int)(e.formCard.x + 3.0f), (int)(e.formCard.y + e.formCard.height - 4.0f));
                    EXPECT_TRUE(ColorNear(fill, Color{26, 37, 44, 255}, 12) || ColorNear(fill, Color{36, 50, 58, 255}, 12))
                        << (int)fill.r << "," << (int)fill.g << "," << (int)fill.b;
                }
                UnloadImage(shot);
            }
        }
    }
}

// The help card and the long sentences of the form in German: every line
// drawn in the help card's column or the form's, joined in drawing order.
TEST_F(SettingsForm, TheHelpCardAndTheLongSentencesReadInTheChosenLanguage) {
    Size(1600, 900);
    // Stays alive until the end of the test, so all the frames below are drawn in German and the
    // hook is restored even if an assertion returns early.
    const SettingsInLanguage german("de");
    // These three values bring up the sentences looked for below: the account text, the number 5
    // in the replay text, and the quarter of the pixels, which is 50 % of the width times 50 % of
    // the height.
    view.account.hasAccountService = true;
    view.replayKeep = 5;
    view.renderScalePercent = 50;
    // Wrapped text is recorded line by line, so the lines are joined with one space. A sentence
    // can then be found whole, wherever the breaks fall.
    const auto column = [this](float x0, float x1) {
        std::string joined;
        for (const ui::UiDrawRecord& r : recorder.draws) {
            if (r.kind != ui::UiDrawKind::Text || r.rect.x < x0 || r.rect.x >= x1) continue;
            joined += r.text + " ";
        }
        return joined;
    };
    const struct {
        int tab;
        const char* helpTitle;
        const char* helpText;
        std::vector<std::string> sentences;
    } tabs[] = {
        {0, "Zielen anpassen",
         "Klicke auf den Wert für Empfindlichkeit oder Distanz, um einen genauen Wert einzutippen.",
         {"Deine Sprache, deine Empfindlichkeit, deine Steuerung, deine Lautstärken, deine Anzeigeoptionen und "
          "deine Ausrüstung folgen dir auf jeden PC, auf dem du dich mit deinem Konto anmeldest. Das Fenster, die "
          "Grafik-API, das Bildlimit und die Wiederholungen bleiben an diesen PC gebunden.",
          "Dieser PC behält deine 5 neuesten Wiederholungen (eine pro Partie oder pro Runde in einer Lobby). "
          "Darüber hinaus wird bei jeder neuen Aufnahme die älteste gelöscht."}},
        {1, "Anzeige testen", nullptr,
         {"Die Welt wird mit einem Viertel der Pixel gezeichnet und dann vergrößert: unscharf, aber am "
          "leichtesten. Für PCs ohne eigene Grafikkarte."}},
        {3, nullptr, nullptr,
         {"Linker Stick: Bewegung. Rechter Stick: Zielen. In den Menüs: Steuerkreuz, A / Kreuz zum Bestätigen, "
          "B / Kreis zum Zurückgehen.",
          "Emote-Rad gedrückt halten: rechter Stick zum Auswählen, hoch / runter zum Blättern. Loslassen zum "
          "Senden."}},
    };
    for (const auto& t : tabs) {
        SCOPED_TRACE(::testing::Message() << "tab " << t.tab);
        view.settingsTab = t.tab;
        view.settingsScroll = 0.0f;
        Frame();
        const Expected e = Where();
        // A null title or text in the table means that the tab has no such check.
        if (t.helpTitle != nullptr) { EXPECT_EQ(TextsAt(t.helpTitle, e.X1, e.X1 + e.W1).size(), 1u); }
        const std::string help = column(e.X1, e.X1 + e.W1);
        if (t.helpText != nullptr) { EXPECT_NE(help.find(t.helpText), std::string::npos) << help; }
        const std::string form = column(e.formCard.x, e.formCard.x + e.formCard.width);
        for (const std::string& sentence : t.sentences) EXPECT_NE(form.find(sentence), std::string::npos) << form;
        // Beginnings of the French sentences: finding one would mean that a text reached the
        // screen without being translated.
        for (const char* french : {"Ta langue", " (un par partie", "Le monde est", "Stick gauche :", "Roue d'"}) {
            EXPECT_EQ((help + form).find(french), std::string::npos) << french;
        }
    }
}

TEST_F(SettingsForm, TheMenusSettingsPageDrawsTheFormIntoItsSettingsActions) {
    Frame();
    const Expected e = Where();
    // Goes through the whole menu screen instead of the fixture's Frame, so it has to poll, clear
    // the records and reset the input itself. The returned settings are a copy, since menu is
    // local to the call.
    auto page = [&] {
        PollInputEvents();
        recorder.draws.clear();
        ac::MenuActions menu;
        ui::DrawMenuScreen(view, 0, menu);
        view.input = ac::MenuInput{};
        return menu.settings;
    };
    page();
    EXPECT_NE(recorder.FindText("CONFORT DE JEU"), nullptr);
    EXPECT_NE(recorder.FindText("Enregistrement automatique"), nullptr);
    // The tab rectangles come from the Frame above, which uses the same hub layout, so they hold
    // for this page too. The press and the release are two calls, and the tab is written by the
    // second.
    view.pointer = core::Vec2{SettingsCentre(e.strip.tabs[5]).x, SettingsCentre(e.strip.tabs[5]).y};
    view.input.pointerDown = view.input.primaryPressed = true;
    page();
    view.input.primaryReleased = true;
    EXPECT_EQ(page().tab, 5);
    ui::ClearHomeDeparture();
}

TEST_F(SettingsForm, TheStandalonePageClosesOnItsBackControl) {
    ui::MenuInteraction& m = ui::MenuInteractionState();
    PollInputEvents();
    ac::SettingsActions got;
    ui::DrawSettingsScreen(view, got);
    EXPECT_FALSE(got.requestReturn);
    // Six tabs and the back control make 7, so a larger count shows that rows were registered as
    // well.
    EXPECT_GT(m.controlCount, 7);
    // The page's back control is the first target of its scope: accept it.
    m.focusIndex = 0;
    view.input.accept = true;
    ui::DrawSettingsScreen(view, got);
    // The same actions object goes through both draws. It was still false after the first, so the
    // request comes from the accept.
    EXPECT_TRUE(got.requestReturn);
    EXPECT_EQ(got.tab, -1) << "the first tab is not the one accepted";
}

// What the Video tab's choice rows write when their arrows are clicked: the
// API the next start uses, the window size of the next entry of the list, and
// the frame-rate limit's index with its change flag. Each row is found by its
// value box beside its label.
TEST_F(SettingsForm, TheVideoTabWritesTheChosenApiSizeAndFrameRateLimit) {
    // A reference to the shared render state, changed in place. The old list is copied first and
    // put back on the last line, because other tests read the same state.
    auto& options = infra::render_internal::GetRenderState().fpsLimitOptions;
    const std::vector<int32_t> saved = options;
    options = {-1, 30, 60, 120, 144, 165, 240, 0};
    view.settingsTab = 1;
    view.windowMode = 0;
    view.screenWidth = 1280;
    view.screenHeight = 720;
    view.graphicsApi = view.activeGraphicsApi = 0;
    view.openGlSelectable = view.vulkanSelectable = true;
    view.frameRateLimitIndex = 2;
    Frame();
    const float s = Where().s;
    // The value box of the row whose label is `label`, and its two arrows.
    const auto arrows = [&](const char* label) {
        const ui::UiDrawRecord* text = recorder.FindText(label);
        EXPECT_NE(text, nullptr) << label;
        Rectangle box{};
        if (text == nullptr) return std::make_pair(Vector2{}, Vector2{});
        const float middle = text->rect.y + text->rect.height * 0.5f;
        for (const ui::UiDrawRecord& r : recorder.draws) {
            if (r.kind == ui::UiDrawKind::Box && ColorNear(r.color, Color{21, 32, 39, 255}, 0) && r.rect.y <= middle &&
                middle <= r.rect.y + r.rect.height && r.rect.x > text->rect.x) {
                box = r.rect;
            }
        }
        EXPECT_GT(box.width, 0.0f) << label;
        const float arrow = 30.0f * s, y = box.y + box.height * 0.5f;
        return std::make_pair(Vector2{box.x + arrow * 0.5f, y}, Vector2{box.x + box.width - arrow * 0.5f, y});
    };

    const auto fps = arrows("Limite des FPS");
    Frame();
    EXPECT_FALSE(actions.presentationChanged) << "a frame without a click changed the limit";
    // Index 2 is 60 in the list above, so one step right gives 3 and two steps left give 1. The
    // form writes the index into the view, so successive clicks build on each other.
    Click(fps.second);
    EXPECT_TRUE(actions.presentationChanged);
    EXPECT_EQ(view.frameRateLimitIndex, 3);
    Click(fps.first);
    Click(fps.first);
    EXPECT_TRUE(actions.presentationChanged);
    EXPECT_EQ(view.frameRateLimitIndex, 1);

    Frame();
    const auto size = arrows("Résolution");
    Click(size.second);
    // The window size is only requested and the view keeps 1280 x 720, so both clicks start from
    // there: right asks for 1600 x 900 and left for 960 x 540.
    EXPECT_EQ(actions.requestedWindowWidth, 1600);
    EXPECT_EQ(actions.requestedWindowHeight, 900);
    Click(size.first);
    EXPECT_EQ(actions.requestedWindowWidth, 960);
    EXPECT_EQ(actions.requestedWindowHeight, 540);

    Frame();
    const auto api = arrows("API graphique");
    Click(api.second);
    EXPECT_EQ(actions.graphicsApiChoice, 2) << "Vulkan, next after OpenGL when Direct3D 11 is not offered";
    options = saved;
}

}  // namespace
}  // namespace zm_test
