// The play hub's secondary links, the inline button and the direct-connection
// panel in a real 1280 x 720 window, driven by scripted pointer frames, the
// view's navigation flags and characters typed through the window library's
// callbacks.

#include <array>
#include <memory>
#include <string>

#include "application/client/menus/menu_view.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/ui/menus/global_header.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/text_field.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/ui_batch/scripted_input.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ac = application::client;

Vector2 Centre(Rectangle r) { return Vector2{r.x + r.width * 0.5f, r.y + r.height * 0.5f}; }

// Fixture for the hub and its panel. Each frame helper starts with Prepare and ends by resetting
// view.input, so a navigation or pointer flag set by a test lasts one frame, while the pointer
// position, the page, the text fields and the panel state carry over.
class PlayMenu : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetWindowSize(1280, 720);
        // These states sit behind accessor functions and outlive a test, so they are reset both
        // here and in TearDown; otherwise an open panel or a focus index would leak into the next
        // test.
        Reset();
        input = std::make_unique<ScriptedInput>();
        // A fatal failure in SetUp skips the test body but still runs TearDown, which therefore
        // must cope with the recorder not being installed yet.
        ASSERT_TRUE(input->ok());
        // Installed as a raw pointer to a fixture member, so TearDown has to detach it before the
        // fixture is destroyed.
        ui::SetUiDrawRecorder(&recorder);
        // The servers link and the panel exist only for administrators, so that is the default
        // here and the tests of the other case switch it off.
        view.account.isAdministrator = true;
        view.currentPage = 7;
        view.serverAddress.clear();
    }
    void TearDown() override {
        ui::SetUiDrawRecorder(nullptr);
        input.reset();
        Reset();
        UiTest::TearDown();
    }
    static void Reset() {
        ui::GetFrameContext() = ui::FrameContext{};
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::detail::BoundTextEdit() = ui::detail::TextEditState{};
        ui::detail::ServerAccess() = ui::detail::ServerAccessState{};
    }
    // Polls, focuses the window and hands this frame's characters over.
    void Prepare(const std::string& typed) {
        // The poll has to come first: it empties the library's queue of typed characters, so text
        // handed over before it would be lost to this frame.
        PollInputEvents();
        input->Focus(true);
        input->Type(typed);
        // Only the draw records are dropped, which also invalidates pointers a test got from
        // FindText. The click count is not reset here and adds up over frames.
        recorder.draws.clear();
        // Fresh intents per frame mean that a test reads only what the last frame asked for, such
        // as the release frame of a Click.
        actions = ac::MenuActions{};
    }
    // One hub frame (menu 7) with the secondary links in a plain row.
    void Hub(const std::string& typed = "") {
        Prepare(typed);
        ui::BeginFrame(Vector2{view.pointer.x, view.pointer.y}, view.input.pointerDown, view.input.primaryPressed,
                       view.input.primaryReleased);
        BeginDrawing();
        ui::BeginModernMenu(view, 7);
        ui::DrawPlaySecondaryActions(view, actions, kLinks, 1.0f);
        ui::EndModernMenu();
        EndDrawing();
        // Without this reset a Tab, Enter or press would repeat in the following frame.
        view.input = ac::MenuInput{};
    }
    // One frame of another menu index, as the connection screen draws one.
    void Other(int menuIndex) {
        // The panel decides whether to show by the menu drawn before it, so tests call this to set
        // that previous menu. The pointer flags are passed as false, so such a frame cannot click
        // anything.
        Prepare("");
        ui::BeginFrame(Vector2{view.pointer.x, view.pointer.y}, false, false, false);
        ui::BeginModernMenu(view, menuIndex);
        ui::EndModernMenu();
        view.input = ac::MenuInput{};
    }
    // Returns whether the panel was drawn; false means that the hub is to be drawn instead. Unlike
    // Hub and Other it begins no frame or menu around the call.
    bool Panel(bool locked = false, const std::string& typed = "") {
        Prepare(typed);
        const bool drawn = ui::DrawPlayServerAccess(view, actions, locked);
        view.input = ac::MenuInput{};
        return drawn;
    }
    // A press and a release through the view's pointer, one frame each.
    template <class Frame>
    void Click(Vector2 at, Frame frame) {
        view.pointer = core::Vec2{at.x, at.y};
        // The first frame sees the button go down. Its reset of view.input then leaves the second
        // frame with the release alone, and that is the frame in which a click counts.
        view.input.pointerDown = view.input.primaryPressed = true;
        frame();
        view.input.primaryReleased = true;
        frame();
    }
    const ui::PlayServerAccessLayout& Layout() {
        // Resolved once and shared by the tests, which holds because SetUp gives each of them the
        // same 1280 x 720 window.
        static const ui::PlayServerAccessLayout layout = ui::ResolvePlayServerAccessLayout(1280, 720);
        return layout;
    }

    static constexpr Rectangle kLinks{100, 600, 900, 54};
    std::unique_ptr<ScriptedInput> input;
    ui::UiDrawRecorder recorder;
    ac::MenuViewState view;
    ac::MenuActions actions;
};

using PlayLinks = PlayMenu;

TEST_F(PlayLinks, EachLinkRecordsItsIntentAndServersOpensThePanel) {
    const ui::PlaySecondaryLinks links = ui::ResolvePlaySecondaryLinks(kLinks, 1.0f);
    // Starts as if a text field were being edited, so that the 0 expected below can only come from
    // the click.
    view.focusedTextField = 2;
    Click(Centre(links.training), [&] { Hub(); });
    EXPECT_EQ(actions.requestedPage, 12);
    EXPECT_EQ(actions.playModeChoice, 0);
    EXPECT_EQ(view.focusedTextField, 0) << "the links clear the text entry";
    EXPECT_EQ(recorder.clicks, 1);
    Click(Centre(links.tutorial), [&] { Hub(); });
    EXPECT_EQ(actions.requestedPage, 4);
    Click(Centre(links.customGame), [&] { Hub(); });
    EXPECT_EQ(actions.requestedPage, 1);

    // On the play hub "Serveurs" only opens the panel; on page 2 it also asks for page 7.
    Click(Centre(links.servers), [&] { Hub(); });
    EXPECT_TRUE(ui::detail::ServerAccess().open);
    // Prepare has reset the intents, so -1 is the value of a frame that requested no page.
    EXPECT_EQ(actions.requestedPage, -1);
    // Closed, with a stale pending join and a scroll of 40: opening from the link has to replace
    // all three values, not just set the open flag.
    ui::detail::ServerAccess() = ui::detail::ServerAccessState{false, true, 40.0f};
    view.currentPage = 2;
    Click(Centre(links.servers), [&] { Hub(); });
    EXPECT_EQ(actions.requestedPage, 7);
    EXPECT_TRUE(ui::detail::ServerAccess().open);
    EXPECT_FALSE(ui::detail::ServerAccess().joinPending);
    EXPECT_EQ(ui::detail::ServerAccess().scroll, 0.0f);
}

TEST_F(PlayLinks, ServersIsForAdministratorsOnly) {
    view.account.isAdministrator = false;
    Hub();
    EXPECT_NE(recorder.FindText("Entraînement"), nullptr);
    EXPECT_NE(recorder.FindText("Tutoriel"), nullptr);
    EXPECT_NE(recorder.FindText("Partie personnalisée"), nullptr);
    EXPECT_EQ(recorder.FindText("Serveurs"), nullptr);
    // Three controls instead of four: the hidden link must not remain as an invisible stop for the
    // keyboard focus either.
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 3);
}

TEST_F(PlayLinks, TheShowcaseDrawsOnlyTheCustomGameAndServersLinks) {
    ui::MatchmakingMenuLayout layout;
    layout.showcase = true;
    layout.scale = 1.0f;
    layout.links = kLinks;
    layout.trainingTile = Rectangle{100, 100, 200, 150};
    layout.tutorialTile = Rectangle{320, 100, 200, 150};
    Prepare("");
    // The pointer rests at (2, 2), away from the row and both tiles, so no link is hovered.
    ui::BeginFrame(Vector2{2, 2}, false, false, false);
    ui::BeginModernMenu(view, 7);
    ui::DrawPlaySecondaryActions(view, actions, layout);
    ui::EndModernMenu();
    EXPECT_EQ(recorder.FindText("Entraînement"), nullptr) << "the screen draws it as a tile";
    EXPECT_EQ(recorder.FindText("Tutoriel"), nullptr);
    const ui::UiDrawRecord* custom = recorder.FindText("Partie personnalisée");
    ASSERT_NE(custom, nullptr);
    // The text begins at 100 + 40 = 140, so the first link drawn moves to the start of the row
    // instead of leaving room for the two that are missing.
    EXPECT_FLOAT_EQ(custom->rect.x, kLinks.x + 40.0f) << "at the links' left edge";
    ASSERT_NE(recorder.FindText("Serveurs"), nullptr);
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 2);
}

TEST_F(PlayLinks, AnInlineButtonCentresALabelWithoutIconClicksWhenCulledAndSkipsFocusWhenDisabled) {
    const Rectangle button{200, 200, 240, 50};
    bool clicked = false;
    // Builds a frame function for one button variant. The three parameters are captured by value
    // because the returned lambda runs after this call has ended; the button and the result are
    // captured by reference.
    auto frame = [&](bool enabled, ui::HubButtonStyle style, ui::MenuIcon icon) {
        return [&, enabled, style, icon] {
            Prepare("");
            ui::BeginFrame(Vector2{view.pointer.x, view.pointer.y}, view.input.pointerDown, view.input.primaryPressed,
                           view.input.primaryReleased);
            ui::BeginModernMenu(view, 13);
            // Overwritten in each frame, so after a Click it holds the answer of the release
            // frame.
            clicked = ui::HubInlineButton(button, "Rejouer", icon, 1.0f, enabled, style);
            ui::EndModernMenu();
            view.input = ac::MenuInput{};
        };
    };
    view.pointer = core::Vec2{5, 5};
    frame(true, ui::HubButtonStyle::Primary, ui::MenuIcon::None)();
    const ui::UiDrawRecord* label = recorder.FindText("Rejouer");
    ASSERT_NE(label, nullptr);
    // The button spans x 200 to 440, so its middle is 320; the label alone has to be centred
    // there, with no space kept for an icon.
    EXPECT_NEAR(label->rect.x + label->rect.width * 0.5f, 320.0f, 1.0f);
    EXPECT_TRUE(ColorNear(label->color, Color{42, 34, 25, 255}, 0));
    ASSERT_FALSE(recorder.OfKind(ui::UiDrawKind::Box).empty());
    EXPECT_TRUE(ColorNear(recorder.OfKind(ui::UiDrawKind::Box)[0].color, Color{248, 204, 135, 255}, 0));

    // Disabled: muted, never clicked, no focus target.
    Click(Centre(button), frame(false, ui::HubButtonStyle::Plain, ui::MenuIcon::Play));
    EXPECT_FALSE(clicked);
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 0);
    ASSERT_NE(recorder.FindText("Rejouer"), nullptr);
    EXPECT_TRUE(ColorNear(recorder.FindText("Rejouer")->color, ui::menu_style::Muted, 0));

    // Outside the cull rectangle nothing is drawn, but the click counts.
    ui::FrameContext& f = ui::GetFrameContext();
    // Set once before the click and relied on to survive both frames. The button starts at x 200,
    // wholly outside the 100 x 100 cull area.
    f.cullActive = true;
    f.cull = Rectangle{0, 0, 100, 100};
    Click(Centre(button), frame(true, ui::HubButtonStyle::Outlined, ui::MenuIcon::Play));
    f.cullActive = false;
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(recorder.draws.empty());
    // The total since the start of the test, so it also shows that the disabled button's click was
    // not counted.
    EXPECT_EQ(recorder.clicks, 1);
}

using ServerAccess = PlayMenu;

// Keyboard only: Tab and Enter to the servers link, Tab to the field, the
// address typed, Enter; the connection screen's frame, and back on the
// panel the connection message under the join button.
TEST_F(ServerAccess, TheDirectConnectionJoinsByKeyboardAndShowsTheMessageOnReturn) {
    // The layout used for comparison is resolved for this width, so a window that did not take the
    // requested size fails here rather than at a position check.
    ASSERT_EQ(GetScreenWidth(), 1280);
    view.pointer = core::Vec2{2, 2};
    // The first Tab shows the focus on index 0 and the next three move it to 1, 2 and 3, the last
    // link of the row.
    for (int i = 0; i < 4; i++) {
        view.input.next = true;
        Hub();
    }
    EXPECT_EQ(ui::MenuInteractionState().focusIndex, 3) << "on the servers link";
    view.input.accept = true;
    Hub();
    ASSERT_TRUE(ui::detail::ServerAccess().open);

    view.input.next = true;
    ASSERT_TRUE(Panel());
    EXPECT_EQ(view.focusedTextField, 2) << "the focused field edits";
    EXPECT_NE(recorder.FindText("Connexion directe"), nullptr);
    EXPECT_NE(recorder.FindText("Adresse IP ou domaine (port facultatif)"), nullptr);
    // The address is split over two frames to show that the edit continues where the previous
    // frame left it: "192.168." followed by "1.20:8303".
    ASSERT_TRUE(Panel(false, "192.168."));
    ASSERT_TRUE(Panel(false, "1.20:8303"));
    EXPECT_EQ(view.serverAddress, "192.168.1.20:8303");
    EXPECT_FALSE(actions.joinServer);
    // Enter while the field is being edited joins directly, without moving the focus to the button
    // first.
    view.input.accept = true;
    ASSERT_TRUE(Panel());
    EXPECT_TRUE(actions.joinServer);
    EXPECT_TRUE(ui::detail::ServerAccess().joinPending);

    // The client tries the address on its connection screen and fails.
    Other(124);
    view.statusMessage = "Impossible de joindre le serveur.";
    // Nothing reopens the panel here: it is drawn from the state the join left behind, although
    // another menu was drawn in between.
    ASSERT_TRUE(Panel());
    const ui::UiDrawRecord* message = recorder.FindText(view.statusMessage);
    ASSERT_NE(message, nullptr);
    EXPECT_GE(message->rect.y, Layout().join.y + Layout().join.height);
    EXPECT_TRUE(ColorNear(message->color, ui::menu_style::White, 0));
    // Coming back shows the result only; it must not send the join a second time.
    EXPECT_FALSE(actions.joinServer);
}

TEST_F(ServerAccess, ThePanelShowsOnlyAfterItsOwnMenusAndClosesWhenLockedOrNotAnAdministrator) {
    ui::detail::ServerAccess().open = true;
    view.focusedTextField = 2;
    for (int prev : {3, 6, 13}) {
        // Each pass needs a newly opened panel, because the refused one before it has closed the
        // state.
        ui::detail::ServerAccess() = ui::detail::ServerAccessState{true, false, 0.0f};
        Other(prev);
        EXPECT_FALSE(Panel()) << prev;
        EXPECT_FALSE(ui::detail::ServerAccess().open) << prev;
    }
    EXPECT_EQ(view.focusedTextField, 0);
    // Back from the account page only with a join pending.
    ui::detail::ServerAccess() = ui::detail::ServerAccessState{true, true, 0.0f};
    Other(6);
    EXPECT_TRUE(Panel());

    // A search starts: the panel closes and the hub draws as usual.
    Other(126);
    // The panel is still open from the step above. Locking it returns false, clears the open flag
    // and forgets the pending join as well.
    EXPECT_FALSE(Panel(true));
    EXPECT_FALSE(ui::detail::ServerAccess().open);
    EXPECT_FALSE(ui::detail::ServerAccess().joinPending);

    ui::detail::ServerAccess() = ui::detail::ServerAccessState{true, false, 0.0f};
    // Makes the hub the previous menu again, so that losing the administrator role is the only
    // reason left for the panel to close.
    Other(7);
    view.account.isAdministrator = false;
    EXPECT_FALSE(Panel());
    EXPECT_FALSE(ui::detail::ServerAccess().open);
    // Shown but closed: nothing is drawn and the state stays.
    view.account.isAdministrator = true;
    Other(7);
    // The previous menu and the role would both allow the panel now; it stays hidden because the
    // state above was closed and nothing reopened it.
    EXPECT_FALSE(Panel());
}

TEST_F(ServerAccess, EscapeDiscardsAJoinAndAnEmptyAddressCannotJoin) {
    ui::detail::ServerAccess().open = true;
    Other(7);
    const Vector2 join = Centre(Layout().join);
    view.serverAddress = "";
    Click(join, [&] { Panel(); });
    EXPECT_FALSE(actions.joinServer) << "disabled on an empty address";
    // The join button is recognised by its top left corner; a disabled button must not register
    // that rectangle as a stop for Tab.
    for (const ui::MenuFocusTarget& target : ui::MenuInteractionState().targets) {
        EXPECT_FALSE(target.rect.x == Layout().join.x && target.rect.y == Layout().join.y) << "no focus target";
    }
    view.focusedTextField = 2;
    view.input.accept = true;
    Panel();
    EXPECT_FALSE(actions.joinServer) << "accept while editing an empty address does nothing";

    view.serverAddress = "example.org";
    // Pressed and released by hand instead of through Click, because the release frame must carry
    // the back flag too: the join and Escape then compete within one frame.
    view.pointer = core::Vec2{join.x, join.y};
    view.input.pointerDown = view.input.primaryPressed = true;
    Panel();
    view.input.primaryReleased = true;
    view.input.back = true;
    ASSERT_TRUE(Panel());
    EXPECT_FALSE(actions.joinServer) << "Escape discards the frame's join";
    EXPECT_TRUE(actions.backConsumed);
    EXPECT_FALSE(ui::detail::ServerAccess().open);
    EXPECT_EQ(view.focusedTextField, 0);
    EXPECT_EQ(view.serverAddress, "example.org") << "the address is kept";

    // "Retour" does the same.
    ui::detail::ServerAccess().open = true;
    // No other menu has to be drawn first, as the panel itself was the last one shown.
    Click(Centre(Layout().back), [&] { Panel(); });
    EXPECT_TRUE(actions.backConsumed);
    EXPECT_FALSE(ui::detail::ServerAccess().open);
}

// The panel carries the hub header: another destination leaves with its
// request; "Jouer" asks for the play hub again, which goes back like "Retour".
TEST_F(ServerAccess, TheHeaderLeavesThePanelOrBringsBackThePlayHub) {
    // Resolved from the same view and window size as the panel's own header, so that the click
    // points fall on the items actually drawn.
    const ui::detail::GlobalHeaderGeometry g =
        ui::detail::ResolveGlobalHeaderGeometry(1280, 720, ui::detail::WideAccountBox(view));
    const std::array<Rectangle, 6> items = ui::detail::HeaderItemsFor(view, g);
    ui::detail::ServerAccess().open = true;
    Other(7);
    ASSERT_TRUE(Panel());
    EXPECT_NE(recorder.FindText("Boutique"), nullptr);
    Click(Centre(items[3]), [&] { Panel(); });
    EXPECT_EQ(actions.requestedPage, 10) << "Profil";
    EXPECT_FALSE(actions.backConsumed);
    EXPECT_FALSE(ui::detail::ServerAccess().open);

    ui::detail::ServerAccess().open = true;
    view.serverAddress = "example.org";
    // The address is filled in, yet this click still has to count as going back and neither join
    // nor request a page.
    Click(Centre(items[0]), [&] { Panel(); });
    EXPECT_EQ(actions.requestedPage, -1) << "the frame's intents are dropped";
    EXPECT_TRUE(actions.backConsumed);
    EXPECT_FALSE(ui::detail::ServerAccess().open);
}

TEST_F(ServerAccess, ALongMessagePushesTheLinkDownAndScrollsAndBackFromPage14FocusesIt) {
    // Sets directly the state that a join leaves, open and still pending, without repeating the
    // keyboard steps.
    ui::detail::ServerAccess() = ui::detail::ServerAccessState{true, true, 0.0f};
    view.serverAddress = "example.org";
    std::string message;
    for (int i = 0; i < 6; i++) message += "La connexion avec le serveur a été interrompue. ";
    view.statusMessage = message;
    Other(7);
    ASSERT_TRUE(Panel());
    const ui::UiDrawRecord* link = recorder.FindText("Serveurs de développement");
    ASSERT_NE(link, nullptr);
    const float s = Layout().scale;
    // The margin of two scaled units rules out a mere rounding difference from the link's usual
    // place.
    EXPECT_GT(link->rect.y, Layout().developmentServers.y + 2.0f * s) << "pushed down by the message";
    EXPECT_EQ(ui::detail::ServerAccess().scroll, 0.0f) << "it still fits";

    // Eight doublings multiply the text by 256. The sentence takes 50 bytes in UTF-8, so the cut
    // at 6000 leaves 120 whole sentences and splits no accented character.
    for (int i = 0; i < 8; i++) message += message;
    view.statusMessage = message.substr(0, 6000);
    // Far beyond the content, so the panel must pull the offset back to its real maximum, which
    // the next checks bracket between 0 and this value.
    ui::detail::ServerAccess().scroll = 1e6f;
    ASSERT_TRUE(Panel());
    const float scroll = ui::detail::ServerAccess().scroll;
    EXPECT_GT(scroll, 0.0f);
    EXPECT_LT(scroll, 1e6f) << "clamped to the content";
    ASSERT_NE(recorder.FindText("Connexion directe"), nullptr);
    // The title has to move up by the same clamped offset. The wide tolerance covers where the
    // text sits inside its title box.
    EXPECT_NEAR(recorder.FindText("Connexion directe")->rect.y, Layout().title.y - scroll, 40.0f * s);

    // Back from the development servers with the focus shown: the link takes it.
    view.statusMessage.clear();
    view.focusedTextField = 2;
    Other(14);
    view.input.next = true;  // shows the focus
    ASSERT_TRUE(Panel());
    // The join button holds index 1 because the address is still filled in; a disabled button
    // would not count. The Tab only reveals the focus and does not step past the link.
    EXPECT_EQ(ui::MenuInteractionState().focusIndex, 2) << "the field, the join button, then the link";
    EXPECT_EQ(view.focusedTextField, 0);
}

}  // namespace
}  // namespace zm_test
