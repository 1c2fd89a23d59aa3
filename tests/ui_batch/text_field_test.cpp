// Text fields, the address field and the number field in a real window: the
// pointer goes in as scripted frames, keys and characters through the window
// library's callbacks, and the caret's clock is the test's.

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "infra/draw/ui_draw_recorder.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/number_field.h"
#include "infra/ui/toolkit/text_field.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/ui_batch/scripted_input.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;

// Seconds on the caret's clock. It stands still unless a test moves it, so double-click gaps and
// the blink depend on the written numbers, not on how fast the machine draws. It lives outside the
// fixture because the toolkit is handed a plain function, which can't reach a member.
double now = 100.0;
double Now() { return now; }

// Drives the widgets one scripted frame at a time: Step feeds pointer and keys, runs the widgets,
// and the test then reads its own variables, the recorder's draws and the edit state. The frame
// context, menu interaction and edit state belong to the toolkit and outlive a fixture, hence the
// Reset on both sides of each test.
class TextFieldTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Reset();
        input = std::make_unique<ScriptedInput>();
        ASSERT_TRUE(input->ok());
        // An earlier test has moved the clock on; each one starts again at 100.
        now = 100.0;
        ui::detail::SetTextEditClock(Now);
        ui::SetUiDrawRecorder(&recorder);
    }
    void TearDown() override {
        // The recorder is a member of this fixture, so the toolkit must let go of its address
        // before the fixture is destroyed.
        ui::SetUiDrawRecorder(nullptr);
        ui::detail::SetTextEditClock(nullptr);
        input.reset();
        Reset();
        UiTest::TearDown();
    }
    // The edit state holds a pointer to the string being edited, a local of the test body.
    // Clearing it keeps that pointer from reaching the next test.
    static void Reset() {
        ui::GetFrameContext() = ui::FrameContext{};
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::detail::BoundTextEdit() = ui::detail::TextEditState{};
    }
    static ui::detail::TextEditState& State() { return ui::detail::BoundTextEdit(); }

    // One frame: this frame's keys, the UI frame with this pointer, the
    // widgets drawn; the picture when asked for.
    template <class Keys, class Widgets>
    Image Step(Vector2 pointer, bool down, bool pressed, bool released, Keys keys, Widgets widgets, bool shot = false) {
        // Polling comes before the scripted keys: it starts a new input frame in raylib, clearing
        // the queued characters and ageing the key states, so keys sent earlier would be lost to
        // the widgets.
        PollInputEvents();
        // Repeated each frame and after the poll, so a real focus event delivered there does not
        // override the scripted one.
        input->Focus(focused);
        keys();
        // Lookups after a Step thus see that frame's draws alone. The click count is not cleared
        // here and adds up over frames.
        recorder.draws.clear();
        ui::BeginFrame(pointer, down, pressed, released);
        ui::MenuInteraction& m = ui::MenuInteractionState();
        // Widgets register themselves anew each frame. Counting from zero gives the first control
        // drawn index 0, which is what the tests put in focusIndex. The focus fields and the
        // accepted and navigated flags are left alone, so a test sets and clears them itself.
        m.controlCount = 0;
        m.targets.clear();
        BeginDrawing();
        ClearBackground(BLACK);
        widgets();
        Image picture{};
        // Taken before EndDrawing swaps the buffers. The caller unloads the picture; without shot
        // it stays empty.
        if (shot) picture = Capture();
        EndDrawing();
        return picture;
    }
    template <class Widgets>
    void Idle(Widgets widgets) {
        Step(kAway, false, false, false, [] {}, widgets);
    }
    template <class Widgets>
    void Keys(Widgets widgets, std::function<void()> keys) {
        Step(kAway, false, false, false, keys, widgets);
    }
    // A press and a release at one point, in two frames.
    template <class Widgets>
    void Click(Vector2 at, Widgets widgets) {
        // The press frame has both down and pressed set, the release frame only released. The
        // clock does not move between them, so a test adds the time between clicks itself.
        Step(at, true, true, false, [] {}, widgets);
        Step(at, false, false, true, [] {}, widgets);
    }

    // Below every field and row in these tests, so a frame with the pointer here hovers none of
    // them.
    static constexpr Vector2 kAway{300, 230};
    std::unique_ptr<ScriptedInput> input;
    ui::UiDrawRecorder recorder;
    // Window focus as the widgets will see it, applied by the next Step.
    bool focused = true;
};

// A plain field in the UI font: the box is the text area.
struct Field {
    Rectangle box;
    ui::UiTextFieldLayout layout;
    bool editing = false;

    explicit Field(Rectangle r, bool masked = false) : box(r) {
        layout.box = r;
        layout.size = 20.0f;
        layout.masked = masked;
    }
    bool Edit(std::string& text, int maxBytes = 64) {
        // Claims this field's id for the frame. Ids follow drawing order, 1 for the first field
        // and 2 for the second, and they tell apart two fields that edit the same string; drawing
        // them in another order would swap their identities.
        ui::GetFrameContext().nextWidgetId();
        // Editing runs before drawing, so the content drawn already shows this frame's keys.
        const bool changed = ui::EditUiTextField(text, editing, box, layout, maxBytes, ui::TextFilter::Text, true);
        ui::DrawUiTextFieldContent(text, nullptr, editing, layout, WHITE, GRAY);
        return changed;
    }
    // The pointer over the boundary before byte n.
    Vector2 At(const std::string& text, size_t n, float dy = 0.0f) const {
        // The half pixel puts the pointer just right of the boundary, clear of rounding at the
        // edge itself. Scroll is not subtracted, so the point is right only while the field is
        // unscrolled. dy moves the press down without changing the byte it hits.
        return Vector2{box.x + ui::detail::TextFieldWidth(text, n, layout) + 0.5f, box.y + 10.0f + dy};
    }
};

using TextField = TextFieldTest;

TEST_F(TextField, TwoFieldsOnOneStringKeepTheirOwnCaretsAndShiftExtendsFromTheAnchor) {
    std::string text = "hello world";
    Field a(Rectangle{20, 40, 250, 30});
    Field b(Rectangle{20, 120, 250, 30});
    auto both = [&] {
        a.Edit(text);
        b.Edit(text);
    };
    Click(a.At(text, 2), both);
    EXPECT_TRUE(a.editing);
    EXPECT_EQ(State().widgetId, 1);
    EXPECT_EQ(State().selection.caret, 2u);

    Click(b.At(text, 5), both);
    EXPECT_FALSE(a.editing) << "a press outside ends editing";
    EXPECT_TRUE(b.editing);
    EXPECT_EQ(State().widgetId, 2);
    EXPECT_EQ(State().selection.anchor, 5u);
    EXPECT_EQ(State().selection.caret, 5u);

    // Back in the first field the state starts over, caret at the end: a
    // Shift+press extends from there, not from the other field's caret.
    now += 1.0;
    Step(a.At(text, 1), true, true, false, [&] { input->Down(KEY_LEFT_SHIFT); }, both);
    Step(a.At(text, 1), false, false, true, [&] { input->Up(KEY_LEFT_SHIFT); }, both);
    EXPECT_EQ(State().widgetId, 1);
    // 11 is the length of "hello world". Had the second field's caret been carried over, the
    // anchor would be 5. The caret lies before the anchor because the selection runs backwards.
    EXPECT_EQ(State().selection.anchor, 11u);
    EXPECT_EQ(State().selection.caret, 1u);
}

TEST_F(TextField, AStringReplacedFromOutsideCollapsesToItsEndAndTheScrollFollows) {
    std::string text = "short";
    Field f(Rectangle{20, 40, 100, 30});
    auto draw = [&] { f.Edit(text); };
    Click(f.At(text, 1), draw);
    Keys(draw, [&] {
        // Control goes down before A within one frame and comes up in the next, so A is handled as
        // the shortcut.
        input->Down(KEY_LEFT_CONTROL);
        input->Tap(KEY_A);
    });
    Keys(draw, [&] { input->Up(KEY_LEFT_CONTROL); });
    EXPECT_EQ(State().selection.Begin(), 0u);
    EXPECT_EQ(State().selection.End(), 5u);

    text = "a replacement much wider than the box";
    // One frame without input is enough for the field to notice that its string changed.
    Idle(draw);
    EXPECT_EQ(State().selection.anchor, text.size());
    EXPECT_EQ(State().selection.caret, text.size());
    // The width open to the caret: 100 - 3 = 97. A text 300 pixels wide would thus scroll by 203.
    const float v = f.layout.box.width - 3.0f;
    EXPECT_NEAR(State().scroll, ui::detail::TextFieldWidth(text, text.size(), f.layout) - v, 0.01f);
}

TEST_F(TextField, ThePressesOfAMultipleClickSelectAWordThenAllThenStartOver) {
    std::string text = "foo bar baz";
    Field f(Rectangle{20, 40, 250, 30});
    auto draw = [&] { f.Edit(text); };
    // Byte 5 lies between the b and the a of "bar", whose bytes run from 4 to 7.
    const Vector2 inBar = f.At(text, 5);
    auto selection = [] { return std::pair{State().selection.Begin(), State().selection.End()}; };

    Click(inBar, draw);
    EXPECT_EQ(selection(), (std::pair<uint64_t, uint64_t>{5, 5}));
    now += 0.1;
    Click(inBar, draw);
    EXPECT_EQ(selection(), (std::pair<uint64_t, uint64_t>{4, 7})) << "the word";
    now += 0.1;
    Click(inBar, draw);
    EXPECT_EQ(selection(), (std::pair<uint64_t, uint64_t>{0, 11})) << "everything";
    now += 0.1;
    Click(inBar, draw);
    EXPECT_EQ(selection(), (std::pair<uint64_t, uint64_t>{5, 5})) << "the fourth is a single press";

    // Within the time but 6 pixels away, or in time but 0.35 s late: single presses.
    now += 1.0;
    Click(inBar, draw);
    now += 0.1;
    // The same x, so only the distance differs: counted as a double click, this would select {4,
    // 7}.
    Click(f.At(text, 5, 6.0f), draw);
    EXPECT_EQ(selection(), (std::pair<uint64_t, uint64_t>{5, 5}));
    now += 1.0;
    Click(inBar, draw);
    now += 0.36;
    Click(inBar, draw);
    EXPECT_EQ(selection(), (std::pair<uint64_t, uint64_t>{5, 5}));

    // A drag after a double click extends by whole words and keeps the first.
    now += 1.0;
    Click(inBar, draw);
    now += 0.1;
    // A second press without a release: the button stays down, and the next two frames drag.
    Step(inBar, true, true, false, [] {}, draw);
    Step(f.At(text, 9), true, false, false, [] {}, draw);
    // Dragging right into "baz" anchors at the start of "bar" (4) and takes the caret to 11.
    // Dragging left into "foo" moves the anchor to the end of "bar" (7) and the caret to 0. Either
    // way "bar" stays selected.
    EXPECT_EQ(State().selection.anchor, 4u);
    EXPECT_EQ(State().selection.caret, 11u);
    Step(f.At(text, 1), true, false, false, [] {}, draw);
    EXPECT_EQ(State().selection.anchor, 7u);
    EXPECT_EQ(State().selection.caret, 0u);
    Step(f.At(text, 1), false, false, true, [] {}, draw);
    EXPECT_FALSE(State().dragging);
}

TEST_F(TextField, AMaskedFieldCopiesNothingAndCutsByErasing) {
    std::string plain = "plain";
    Field open(Rectangle{20, 40, 250, 30});
    auto drawOpen = [&] { open.Edit(plain); };
    Click(open.At(plain, 0), drawOpen);
    Keys(drawOpen, [&] {
        input->Down(KEY_LEFT_CONTROL);
        input->Tap(KEY_A);
    });
    Keys(drawOpen, [&] { input->Tap(KEY_C); });
    Keys(drawOpen, [&] { input->Up(KEY_LEFT_CONTROL); });
    ASSERT_NE(GetClipboardText(), nullptr);
    EXPECT_STREQ(GetClipboardText(), "plain") << "the window system's clipboard holds the copy";
    // Pasted at the end; the tab in the clipboard's text is skipped.
    SetClipboardText("x\ty");
    // Everything is still selected from Ctrl+A. End drops the selection first; otherwise the paste
    // would replace "plain" and leave "xy".
    Keys(drawOpen, [&] { input->Tap(KEY_END); });
    Keys(drawOpen, [&] {
        input->Down(KEY_LEFT_CONTROL);
        input->Tap(KEY_V);
    });
    Keys(drawOpen, [&] { input->Up(KEY_LEFT_CONTROL); });
    EXPECT_EQ(plain, "plainxy");

    std::string secret = "hunter2";
    Field masked(Rectangle{20, 120, 250, 30}, true);
    auto drawMasked = [&] { masked.Edit(secret); };
    // A marker: a copy or cut that reached the clipboard would overwrite it.
    SetClipboardText("keep");
    Click(masked.At(secret, 0), drawMasked);
    Keys(drawMasked, [&] {
        input->Down(KEY_LEFT_CONTROL);
        input->Tap(KEY_A);
    });
    Keys(drawMasked, [&] { input->Tap(KEY_C); });
    EXPECT_STREQ(GetClipboardText(), "keep");
    Keys(drawMasked, [&] { input->Tap(KEY_X); });
    Keys(drawMasked, [&] { input->Up(KEY_LEFT_CONTROL); });
    EXPECT_EQ(secret, "");
    EXPECT_STREQ(GetClipboardText(), "keep");
}

TEST_F(TextField, EndLeavesTheCaretThreePixelsInsideAndHomeScrollsBack) {
    std::string text = "a text much wider than its narrow box";
    Field f(Rectangle{20, 40, 100, 30});
    auto draw = [&] { f.Edit(text); };
    Click(f.At(text, 0), draw);
    EXPECT_EQ(State().scroll, 0.0f);
    Image shot = Step(kAway, false, false, false, [&] { input->Tap(KEY_END); }, draw, true);
    EXPECT_EQ(State().selection.caret, text.size());
    // The caret's place on screen. For a text W wide the scroll is W - 97, so this is 20 - (W -
    // 97) + W = 117, whatever W is.
    const float caretX = f.box.x - State().scroll + ui::detail::TextFieldWidth(text, text.size(), f.layout);
    EXPECT_NEAR(caretX, f.box.x + f.box.width - 3.0f, 0.01f);
    // The caret line, lit at the test's clock: cyan within a pixel of there.
    bool cyan = false;
    for (int x = (int)caretX - 1; x <= (int)caretX + 1; x++) {
        const Color c = PixelAt(shot, x, 55);
        // Loose enough for a blended cyan, yet the white text can't pass: at any blend over black
        // its red equals its green.
        cyan |= c.r < 120 && c.g > 120 && c.b > 120;
    }
    EXPECT_TRUE(cyan);
    UnloadImage(shot);
    // 0.7 s later the caret is in its dark part of the blink.
    now += 0.7;
    shot = Step(kAway, false, false, false, [] {}, draw, true);
    for (int x = (int)caretX - 1; x <= (int)caretX + 1; x++) {
        const Color c = PixelAt(shot, x, 55);
        EXPECT_FALSE(c.r < 120 && c.g > 120 && c.b > 120) << x;
    }
    UnloadImage(shot);
    Keys(draw, [&] { input->Tap(KEY_HOME); });
    EXPECT_EQ(State().scroll, 0.0f);
}

TEST_F(TextField, WithoutWindowFocusTheBindingStaysAndNothingIsHandled) {
    std::string text = "abc";
    Field f(Rectangle{20, 40, 250, 30});
    auto draw = [&] { f.Edit(text); };
    Click(f.At(text, 1), draw);
    focused = false;
    Keys(draw, [&] { input->Type("x"); });
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(f.editing);
    EXPECT_TRUE(State().active);
    EXPECT_EQ(State().text, &text);
    focused = true;
    Keys(draw, [&] { input->Type("x"); });
    // One x, not two: the character typed without focus was dropped, not kept for later, and the
    // caret stayed at 1.
    EXPECT_EQ(text, "axbc");
}

using AddressField = TextFieldTest;

TEST_F(AddressField, TheClearButtonEmptiesKeepsEditingAndPutsTheCaretAtZero) {
    std::string text = "10.0.0.1:7777";
    bool editing = false;
    const Rectangle rect{20, 60, 280, 50};
    auto draw = [&] { ui::MenuAddressField(rect, text, editing, 1.0f, true, "Adresse", 255, false); };
    Idle(draw);
    // A copy, since the next frame clears the recorder.
    const std::vector<ui::UiDrawRecord> icons = recorder.OfKind(ui::UiDrawKind::Icon);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].id, (int)ui::MenuIcon::Close);
    EXPECT_FLOAT_EQ(icons[0].rect.x, 264.0f);
    EXPECT_NE(recorder.FindText("10.0.0.1:7777"), nullptr);
    EXPECT_FLOAT_EQ(recorder.FindText("10.0.0.1:7777")->rect.x, 32.0f) << "12 s in";

    // Over the icon, which starts at 264, and halfway down the field (60 + 25).
    Click(Vector2{277, 85}, draw);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(editing);
    // Covers all frames of the test so far, as Step does not reset the count.
    EXPECT_EQ(recorder.clicks, 0) << "no click sound";
    EXPECT_TRUE(recorder.OfKind(ui::UiDrawKind::Icon).empty()) << "no clear button on an empty text";
    EXPECT_NE(recorder.FindText("Adresse"), nullptr) << "the placeholder";
    Keys(draw, [&] { input->Type("ab"); });
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(State().selection.caret, 2u) << "typed from offset 0";

    // Disabled: no clear button, no editing.
    bool off = true;
    ui::GetFrameContext() = ui::FrameContext{};
    Step(Vector2{100, 85}, true, true, false, [] {}, [&] {
        ui::MenuAddressField(rect, text, off, 1.0f, false, "", 255, false);
    });
    EXPECT_FALSE(off);
    // The text is still "ab" here, so the button is missing because the field is disabled, not
    // because it is empty.
    EXPECT_TRUE(recorder.OfKind(ui::UiDrawKind::Icon).empty());
}

TEST_F(AddressField, AMenuInputEditsWhileItHoldsTheShownFocusAndADisabledOneRegistersNothing) {
    std::string text = "host";
    bool editing = false;
    const Rectangle rect{20, 60, 280, 50};
    ui::MenuInteraction& m = ui::MenuInteractionState();
    auto widget = [&](bool enabled) {
        // enabled is captured by value because the parameter is gone once widget returns; the rest
        // are locals of the test and outlive the frames.
        return [&, enabled] { ui::MenuInput(rect, text, editing, 1.0f, "", 255, false, enabled); };
    };
    m.focusShown = true;
    m.focusIndex = 0;
    Idle(widget(true));
    EXPECT_TRUE(editing);
    EXPECT_TRUE(m.focusOwnsHorizontal) << "Left and Right move the caret";
    EXPECT_EQ(m.controlCount, 1);
    // With one control registered, index 1 belongs to nobody.
    m.focusIndex = 1;
    Idle(widget(true));
    EXPECT_FALSE(editing) << "the focus moved away";

    m.focusIndex = 0;
    // Forced on, so the disabled input has to switch it off itself.
    editing = true;
    Idle(widget(false));
    EXPECT_EQ(m.controlCount, 0);
    EXPECT_TRUE(m.targets.empty());
    EXPECT_FALSE(editing);
    // With the focus hidden, the press is the one thing left that could start editing.
    m.focusShown = false;
    Click(Vector2{100, 85}, widget(false));
    EXPECT_FALSE(editing) << "a press does not start it either";
}

using NumberFieldRow = TextFieldTest;

TEST_F(NumberFieldRow, TypingFollowsLiveWarnsOutOfRangeAndClampsOnLeaving) {
    const ui::NumberFieldSpec spec{0.5f, 2000.0f, 2};
    float value = 1.0f;
    std::string text;
    bool editing = false;
    const Rectangle row{10, 20, 300, 50};  // the field at (253, 26), 51 by 38
    auto draw = [&] { ui::MenuNumberSliderRow(row, "Sensibilité", value, spec, 100.0f, 1.0f, text, editing, true); };
    Idle(draw);
    EXPECT_EQ(text, "1.00");
    EXPECT_NE(recorder.FindText("1.00"), nullptr);

    Click(Vector2{278, 45}, draw);
    ASSERT_TRUE(editing);
    EXPECT_EQ(State().selection.Begin(), 0u) << "typing replaces the whole value";
    EXPECT_EQ(State().selection.End(), 4u);
    struct Live {
        const char* text;
        float value;
    };
    for (const Live& step : {Live{"1", 1.0f}, Live{"15", 15.0f}, Live{"150", 150.0f}, Live{"1500", 1500.0f}}) {
        // The key to type is the last character of the expected text: "150" gives "0". The first
        // one, "1", replaces the selected "1.00".
        const std::string key(1, step.text[std::strlen(step.text) - 1]);
        Keys(draw, [&] { input->Type(key); });
        EXPECT_EQ(text, step.text);
        EXPECT_FLOAT_EQ(value, step.value) << step.text;
        EXPECT_EQ(recorder.FindText("Entre 0.50 et 2000.00"), nullptr);
    }
    Keys(draw, [&] { input->Type("0"); });
    EXPECT_EQ(text, "15000");
    EXPECT_FLOAT_EQ(value, 1500.0f) << "out of range: the last good value stays";
    const ui::UiDrawRecord* warning = recorder.FindText("Entre 0.50 et 2000.00");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(ColorNear(warning->color, ui::kMenuNumberWarning, 0));
    ASSERT_NE(recorder.FindText("15000"), nullptr);
    EXPECT_TRUE(ColorNear(recorder.FindText("15000")->color, ui::kMenuNumberWarning, 0));

    Click(Vector2{100, 200}, draw);
    EXPECT_FALSE(editing);
    // The commit clamps the typed 15000 to the maximum of 2000; it does not fall back to the live
    // value of 1500.
    EXPECT_FLOAT_EQ(value, 2000.0f) << "clamped on commit";
    EXPECT_EQ(text, "2000.00");
}

TEST_F(NumberFieldRow, ACommaTypesAsAPointAndAnEmptyTextIsNeitherAppliedNorInvalid) {
    const ui::NumberFieldSpec spec{0.0f, 10.0f, 2};
    float value = 3.0f;
    std::string text;
    bool editing = false;
    const Rectangle row{10, 20, 300, 50};
    auto draw = [&] { ui::MenuNumberSliderRow(row, "Distance", value, spec, 10.0f, 1.0f, text, editing, true); };
    // Accept on the focused row starts typing.
    ui::MenuInteraction& m = ui::MenuInteractionState();
    m.focusShown = true;
    m.focusIndex = 0;
    // Set for a single frame. Left on, it would count as another accept in the next frame and end
    // typing again.
    m.accepted = true;
    Idle(draw);
    m.accepted = false;
    ASSERT_TRUE(editing);
    Keys(draw, [&] { input->Type("1,5"); });
    EXPECT_EQ(text, "1.5");
    EXPECT_FLOAT_EQ(value, 1.5f);
    Keys(draw, [&] {
        input->Down(KEY_LEFT_CONTROL);
        input->Tap(KEY_A);
    });
    Keys(draw, [&] {
        // Control comes up before Backspace in the same frame, so Backspace acts as a plain key on
        // the selection.
        input->Up(KEY_LEFT_CONTROL);
        input->Tap(KEY_BACKSPACE);
    });
    EXPECT_EQ(text, "");
    EXPECT_FLOAT_EQ(value, 1.5f);
    EXPECT_EQ(recorder.FindText("Entre 0.00 et 10.00"), nullptr);
    // Moving the focus ends typing: the value stays and its text comes back.
    m.navigated = true;
    Idle(draw);
    m.navigated = false;
    EXPECT_FALSE(editing);
    // Rewritten from the value 1.5 with the spec's two decimals.
    EXPECT_EQ(text, "1.50");

    // A single point is invalid while typing; committed, the value stays.
    m.accepted = true;
    Idle(draw);
    m.accepted = false;
    Keys(draw, [&] { input->Type("."); });
    EXPECT_EQ(text, ".");
    EXPECT_NE(recorder.FindText("Entre 0.00 et 10.00"), nullptr);
    m.accepted = true;
    Idle(draw);
    m.accepted = false;
    EXPECT_FALSE(editing) << "accept again ends typing";
    EXPECT_FLOAT_EQ(value, 1.5f);
    EXPECT_EQ(text, "1.50");
}

TEST_F(NumberFieldRow, TheSliderStopsAtItsEndWhileTypedValuesGoToTheSpecMaximum) {
    const ui::NumberFieldSpec spec{1.0f, 50.0f, -1};
    float value = 2.6f;
    std::string text;
    bool editing = false;
    const Rectangle row{10, 20, 300, 50};  // track from 160, 87 long
    auto draw = [&] { ui::MenuNumberSliderRow(row, "Zoom", value, spec, 10.0f, 1.0f, text, editing, true); };
    Idle(draw);
    EXPECT_EQ(text, "3") << "decimals -1 count as 0";
    Step(Vector2{200, 45}, true, true, false, [] {}, draw);
    // The track ends at 160 + 87 = 247, so 300 is past it and over the number field, yet the drag
    // stays with the slider.
    Step(Vector2{300, 45}, true, false, false, [] {}, draw);
    EXPECT_FLOAT_EQ(value, 10.0f) << "dragged past its end, the slider gives sliderMax";
    Step(Vector2{300, 45}, false, false, true, [] {}, draw);
    Click(Vector2{278, 45}, draw);
    ASSERT_TRUE(editing);
    Keys(draw, [&] { input->Type("42.4"); });
    // Above the slider's end of 10 but within the spec's 50, so 42.4 is rounded, not clamped.
    EXPECT_FLOAT_EQ(value, 42.0f) << "typed beyond the slider, brought to 0 decimals";
    Click(Vector2{100, 200}, draw);
    EXPECT_EQ(text, "42");
}

}  // namespace
}  // namespace zm_test
