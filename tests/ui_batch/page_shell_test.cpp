// The page shell: the back request, the page groups and the entrance veil as
// tables, then whole shell frames in a 320 × 240 window (the small hub
// layout) with pixels and draw records checked where the layout puts them.

#include <vector>

#include "application/client/menus/menu_view.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/toolkit/main_menu_button.h"
#include "infra/ui/toolkit/menu_chrome.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_layout.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/build_paths.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ac = application::client;

// Checks the rule as a plain table without opening a window. A page that is its own back page
// stays where it is even when a return page is known, so that check has to come before the
// history.
TEST(PageShellRules, TheBackRequestLeadsToTheReturnPageOrTheBackPage) {
    struct Case {
        int page, returnPage;
        bool known;
        int backPage;
        int requested;
        bool navigation;
    };
    const Case cases[] = {
        {3, 7, true, 0, 7, true},    // back through the history
        {3, 7, false, 0, 0, true},   // no history: the back page
        {6, 2, true, 6, 6, false},   // the page is its own back page
        {6, 2, false, 6, 6, false},
    };
    // View and actions are built anew for each row, so no request can leak from one case into the
    // next.
    for (const Case& c : cases) {
        ac::MenuViewState view;
        view.currentPage = c.page;
        view.returnPage = c.returnPage;
        view.returnPageKnown = c.known;
        ac::MenuActions actions;
        ui::detail::RequestBack(view, c.backPage, actions);
        EXPECT_EQ(actions.requestedPage, c.requested) << "page " << c.page;
        EXPECT_EQ(actions.backNavigation, c.navigation) << "page " << c.page;
    }
}

// The position in the table is the page number, so it covers pages 0 to 16. A new page is appended
// with its group; inserting one in the middle would shift all those after it.
TEST(PageShellRules, PagesFallIntoTheirGroupsAndTheVeilFadesQuadratically) {
    using G = ui::detail::PageGroup;
    const G groups[] = {G::Plain,   G::Setup,   G::Plain,   G::Sidebar, G::Setup,   G::Sidebar,
                        G::Sidebar, G::Plain,   G::Sidebar, G::Sidebar, G::Sidebar, G::Sidebar,
                        G::Setup,   G::Plain,   G::Sidebar, G::Sidebar, G::Plain};
    for (int page = 0; page < (int)std::size(groups); page++) {
        EXPECT_EQ(ui::detail::HubPageGroup(page), groups[page]) << "page " << page;
    }
    // A negative page number must fall back to the plain group, not index anything.
    EXPECT_EQ(ui::detail::HubPageGroup(-1), G::Plain);
    EXPECT_FLOAT_EQ(ui::detail::EntranceVeilAmount(-1.0), 0.22f);
    EXPECT_FLOAT_EQ(ui::detail::EntranceVeilAmount(0.0), 0.22f);
    // The veil follows 0.22 × (1 - t / 0.16)². At 0.08 s half the time is left, and 0.22 × 0.25 =
    // 0.055. Times before the start give the full amount and times past the end give 0.
    EXPECT_NEAR(ui::detail::EntranceVeilAmount(0.08), 0.055f, 1e-6);
    EXPECT_FLOAT_EQ(ui::detail::EntranceVeilAmount(0.16), 0.0f);
    EXPECT_FLOAT_EQ(ui::detail::EntranceVeilAmount(5.0), 0.0f);
}

// The shell takes its clock as a plain function, so the time it reads is a namespace variable. It
// stands still unless a test moves it, which makes the veil's strength exact.
double fakeNow = 0.0;
double FakeClock() { return fakeNow; }

// Drives complete shell frames from a view the test fills in. The view lasts for the whole test,
// while the recorder, the actions and the layout are renewed by each Shell call and describe the
// latest frame only.
class PageShell : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Reset();
        ui::SetUiDrawRecorder(&recorder);
        ui::detail::SetPageShellClock(FakeClock);
        // Every test starts at the same time, whatever an earlier one added to the clock.
        fakeNow = 100.0;
    }
    void TearDown() override {
        ui::detail::SetPageShellClock(nullptr);
        ui::SetUiDrawRecorder(nullptr);
        Reset();
        UiTest::TearDown();
    }
    // Runs before and after each test because both objects are global: a focus or a pressed button
    // left over would change how the next frame reacts.
    static void Reset() {
        ui::GetFrameContext() = ui::FrameContext{};
        ui::MenuInteractionState() = ui::MenuInteraction{};
    }
    // One shell frame; the page draws over its content in between and the
    // screen is read back before the frame ends.
    template <typename Draw>
    Image Shell(int backPage, bool hub, const char* title, Draw page) {
        // A fresh recorder and fresh actions make the checks after a call concern that one frame,
        // so a click count of 1 means one click in this frame.
        recorder = ui::UiDrawRecorder{};
        actions = ac::MenuActions{};
        // The layout is stored before the page draws, so a page callback can place its content by
        // it.
        layout = ui::BeginPageShell(view, title, 0, actions, false, backPage, hub);
        page();
        // The picture holds what was drawn up to this point. Anything drawn while the shell ends
        // can appear in the recorder but not in the picture.
        Image shot = Capture();
        ui::EndPageShell(nullptr);
        return shot;
    }
    Image Shell(int backPage, bool hub, const char* title) {
        return Shell(backPage, hub, title, [] {});
    }
    // Writes into the view, which the shell reads its input from. The values stay until the next
    // call, so a press or release repeats on each frame until it is replaced.
    void PointerAt(Vector2 at, bool down, bool pressed, bool released) {
        view.pointer = core::Vec2{at.x, at.y};
        view.input.pointerDown = down;
        view.input.primaryPressed = pressed;
        view.input.primaryReleased = released;
    }
    // Recognises the veil by where it lies: a recorded box counts when its x, y and width equal
    // the content area without the sidebar. Height is not compared, and the layout is that of the
    // latest frame.
    std::vector<ui::UiDrawRecord> VeilBoxes() const {
        std::vector<ui::UiDrawRecord> veils;
        const Rectangle veil = ui::PageContentWithoutSidebar(layout);
        for (const ui::UiDrawRecord& box : recorder.OfKind(ui::UiDrawKind::Box)) {
            if (box.rect.x == veil.x && box.rect.y == veil.y && box.rect.width == veil.width) veils.push_back(box);
        }
        return veils;
    }
    ac::MenuViewState view;
    ac::MenuActions actions;
    ui::PageLayout layout;
    ui::UiDrawRecorder recorder;
};

// One channel above its threshold is enough. The limits are set per channel because the dark
// background is bluish, so blue needs the highest one.
bool LitPixel(Color c) { return c.r > 35 || c.g > 40 || c.b > 50; }

TEST_F(PageShell, TheSidebarBackControlShowsStrokesThenTheWordAndLeadsBack) {
    view.currentPage = 3;
    view.returnPage = 7;
    view.returnPageKnown = true;
    PointerAt(Vector2{5, 230}, false, false, false);
    Image shot = Shell(0, true, "Cartes");
    // The window is 320 × 240, so the shell must have picked the hub layout for just that size.
    const ui::PageLayout expected = ui::ResolveHubPageLayout(320, 240);
    ASSERT_EQ(layout.title.x, expected.title.x);
    const Rectangle t = layout.title;
    // 0.11 × 320 is 35.2, which is below the floor of 44.
    const float m = 44.0f;  // 0.11 × 320 held at its floor
    const float mid = t.y + t.height * 0.5f;
    int strokes = 0;
    // The strokes end at 40, 30, 20 and 10 pixels before the title's right edge, which is why four
    // are counted. Two pixels left of each end must be lit, and four pixels right of it must be
    // dark.
    for (float x = t.x + t.width - m + 4.0f; x < t.x + t.width; x += 10.0f) {
        EXPECT_TRUE(LitPixel(PixelAt(shot, (int)(x - 2.0f), (int)mid))) << "stroke at " << x;
        EXPECT_FALSE(LitPixel(PixelAt(shot, (int)(x + 4.0f), (int)mid))) << "gap after " << x;
        strokes++;
    }
    EXPECT_EQ(strokes, 4);
    EXPECT_EQ(recorder.FindText("Retour"), nullptr);
    const ui::UiDrawRecord* title = recorder.FindText("Cartes");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->rect.height, 1.276f * t.height, 0.01f);
    UnloadImage(shot);

    // The back area comes from the frame just drawn; the window keeps its size, so the next frame
    // puts it in the same place.
    const Vector2 onBack{layout.back.x + layout.back.width * 0.5f, layout.back.y + layout.back.height * 0.5f};
    PointerAt(onBack, true, true, false);
    shot = Shell(0, true, "Cartes");
    const ui::UiDrawRecord* word = recorder.FindText("Retour");
    ASSERT_NE(word, nullptr) << "hovered";
    EXPECT_GE(word->rect.x, layout.back.x - 0.5f);
    // The request is -1 while no page is asked for. Pressing alone must not leave the page.
    EXPECT_EQ(actions.requestedPage, -1) << "not yet released";
    UnloadImage(shot);

    // The release needs a frame of its own after the press, and the press origin has to be
    // remembered between the two. The request then goes to return page 7, not to back page 0.
    PointerAt(onBack, false, false, true);
    UnloadImage(Shell(0, true, "Cartes"));
    EXPECT_EQ(actions.requestedPage, 7);
    EXPECT_TRUE(actions.backNavigation);
    EXPECT_EQ(recorder.clicks, 1);
}

TEST_F(PageShell, ALongSetupTitleEndsBeforeTheBackControl) {
    view.currentPage = 1;
    PointerAt(Vector2{5, 230}, false, false, false);
    UnloadImage(Shell(1, true, "Préparation de la partie locale"));
    const ui::UiDrawRecord* title = recorder.FindText("Préparation de la partie locale");
    ASSERT_NE(title, nullptr);
    EXPECT_LT(title->rect.height, 1.276f * layout.title.height) << "shrunk";
    // The title must stop 16 scaled pixels before the back control, with half a pixel allowed for
    // rounding. It gets there by a smaller text height, checked just above.
    EXPECT_LE(title->rect.x + title->rect.width, layout.back.x - 16.0f * layout.scale + 0.5f);
    // A short one keeps the full size.
    UnloadImage(Shell(1, true, "Jeu"));
    ASSERT_NE(recorder.FindText("Jeu"), nullptr);
    EXPECT_NEAR(recorder.FindText("Jeu")->rect.height, 1.276f * layout.title.height, 0.01f);
}

// The hub back link is sized by its own factor, not by the page scale: 0.82 on
// a window 600 wide or less or under 460 high, else 1, as on the matchmaking page.
TEST_F(PageShell, TheHubBackLinkIsDrawnSmallerOnASmallWindow) {
    struct Case {
        int width, height;
        float icon;  // 20 × the factor; the link is wide enough not to cap it
    };
    // At 800 × 440 the width is well over 600, so it is the height under 460 that brings in the
    // 0.82: 20 × 0.82 = 16.4. At 1280 × 720 neither limit applies and the icon stays at 20.
    for (const Case c : {Case{800, 440, 20.0f * 0.82f}, Case{1280, 720, 20.0f}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        SetWindowSize(c.width, c.height);
        view.currentPage = 0;
        PointerAt(Vector2{5, 5}, false, false, false);
        UnloadImage(Shell(0, true, "Accueil"));  // the first frame after a resize keeps the old viewport
        ASSERT_EQ(GetScreenWidth(), c.width);
        // Only this second frame is checked, because it is the first one drawn with the new
        // viewport.
        UnloadImage(Shell(0, true, "Accueil"));
        const std::vector<ui::UiDrawRecord> icons = recorder.OfKind(ui::UiDrawKind::Icon);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].id, (int)ui::MenuIcon::ArrowLeft);
        EXPECT_FLOAT_EQ(icons[0].rect.width, c.icon);
        // With a page scale of 1 both ways of sizing would agree in the large window and the test
        // could not tell them apart.
        EXPECT_NE(layout.scale, 1.0f) << "the page scale would give another size";
        EXPECT_LE(icons[0].rect.x + icons[0].rect.width, layout.back.x + layout.back.width) << "aligned right";
        ASSERT_NE(recorder.FindText("Accueil"), nullptr);
    }
}

// While a confirmation is pending the interaction belongs to the dialog's own menu id, so the page
// beneath records no draws.
TEST_F(PageShell, AConfirmationDialogCutsTheShellShort) {
    view.currentPage = 3;
    view.resolutionConfirmSeconds = 9;
    PointerAt(Vector2{5, 230}, false, false, false);
    UnloadImage(Shell(0, true, "Cartes"));
    EXPECT_EQ(ui::MenuInteractionState().menuId, 120);
    EXPECT_TRUE(recorder.draws.empty()) << "no title, no back control, no veil";
    // The countdown is cleared first, so the second dialog shows because of the waiting tab reset
    // alone.
    view.resolutionConfirmSeconds = 0;
    view.tabAwaitingReset = 2;
    UnloadImage(Shell(0, true, "Cartes"));
    EXPECT_EQ(ui::MenuInteractionState().menuId, 122);
    EXPECT_TRUE(recorder.draws.empty());
}

// Follows the veil through one fade, a restart on a page change, and its absence with reduced
// motion. All times come from the fake clock, so the alphas can be compared exactly.
TEST_F(PageShell, AFreshPageFadesInUnlessMotionIsReduced) {
    view.currentPage = 3;
    PointerAt(Vector2{5, 230}, false, false, false);
    // The page's own content, under the veil.
    auto white = [&] { DrawRectangleRec(ui::PageContentWithoutSidebar(layout), WHITE); };
    // The callback reads the layout when it runs, by which time the shell has already filled it in
    // for this frame.
    UnloadImage(Shell(0, true, "Cartes", white));
    ASSERT_EQ(VeilBoxes().size(), 1u);
    // 0.22 × 255 = 56.1, stored as 56.
    EXPECT_EQ(VeilBoxes()[0].color.a, 56) << "0.22 at the page change";

    fakeNow += 0.08;
    UnloadImage(Shell(0, true, "Cartes", white));
    ASSERT_EQ(VeilBoxes().size(), 1u);
    // Half the fade has passed: 0.055 × 255 = 14.025, stored as 14.
    EXPECT_EQ(VeilBoxes()[0].color.a, 14);
    // The total is now 0.18 s, past the end of the fade.
    fakeNow += 0.1;
    UnloadImage(Shell(0, true, "Cartes", white));
    EXPECT_TRUE(VeilBoxes().empty()) << "over after 0.16 s";

    // The clock is not moved here, so the veil's return is due to the new page number alone.
    view.currentPage = 6;
    UnloadImage(Shell(0, true, "Cartes", white));
    ASSERT_EQ(VeilBoxes().size(), 1u) << "a page change starts it again";
    EXPECT_EQ(VeilBoxes()[0].color.a, 56);

    // Another new page, which would start a veil at full strength if motion were not reduced.
    view.currentPage = 8;
    view.reduceMenuMotion = true;
    UnloadImage(Shell(0, true, "Cartes", white));
    EXPECT_TRUE(VeilBoxes().empty());
    // The view's flag reaches a preference that outlasts the frame, and Reset does not touch it,
    // so it is switched back here for the tests that follow.
    ui::SetMenuMotionPreference(false);
}

// The third argument of Shell is false here, which selects the classic page instead of the hub
// one. Its back button carries the word without being hovered, unlike the sidebar's control.
TEST_F(PageShell, AClassicPageHasABackButtonAndAFittedTitle) {
    view.currentPage = 13;
    view.returnPage = 2;
    view.returnPageKnown = true;
    PointerAt(Vector2{5, 230}, false, false, false);
    UnloadImage(Shell(0, false, "Historique"));
    const ui::PageLayout expected = ui::ResolvePageLayout(320, 240, false);
    EXPECT_EQ(layout.back.x, expected.back.x);
    const ui::UiDrawRecord* word = recorder.FindText("Retour");
    ASSERT_NE(word, nullptr) << "the back button's label";
    EXPECT_GE(word->rect.x, layout.back.x);
    EXPECT_LE(word->rect.x + word->rect.width, layout.back.x + layout.back.width + 0.5f);
    const ui::UiDrawRecord* title = recorder.FindText("Historique");
    ASSERT_NE(title, nullptr);
    // The title's text height is capped at 42 times the page scale here, where the hub pages use
    // 1.276 times the title area's height.
    EXPECT_LE(title->rect.height, 42.0f * layout.scale + 0.01f);
    EXPECT_EQ(title->rect.x, layout.title.x) << "no accent bar in the classic style";

    // Ten pixels inside the button's left edge and at half its height. The press and the release
    // again take one frame each.
    const Vector2 onBack{layout.back.x + 10, layout.back.y + layout.back.height * 0.5f};
    PointerAt(onBack, true, true, false);
    UnloadImage(Shell(0, false, "Historique"));
    PointerAt(onBack, false, false, true);
    UnloadImage(Shell(0, false, "Historique"));
    // The return page is known, so page 2 wins over back page 0.
    EXPECT_EQ(actions.requestedPage, 2);
    EXPECT_TRUE(actions.backNavigation);
    EXPECT_EQ(recorder.clicks, 1);
}

// The classic page draws its back button first, then the brand, always, and
// the profile card only for a client that may play in public.
TEST_F(PageShell, AClassicPageDrawsTheBrandAlwaysAndTheCardWhenPublicPlayIsAllowed) {
    view.currentPage = 13;
    // The nickname serves as the mark of the profile card: the card is taken to be drawn when this
    // text is recorded.
    view.nickname = "Ada";
    PointerAt(Vector2{5, 230}, false, false, false);
    // Gives the position of a text among all the recorded draws, or -1 when it was not drawn.
    // Draws are recorded in order, so comparing two positions tells which came first.
    auto indexOf = [&](const char* text) {
        for (size_t i = 0; i < recorder.draws.size(); ++i) {
            if (recorder.draws[i].kind == ui::UiDrawKind::Text && recorder.draws[i].text == text) return (int)i;
        }
        return -1;
    };
    struct Case {
        bool service, publicPlay, card;
    };
    // The card is hidden only in the last case, where there is an account service and public play
    // is not allowed. Without a service the permission does not count, so the first case still
    // shows it.
    for (const Case c : {Case{false, false, true}, Case{true, true, true}, Case{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "service " << c.service << " public " << c.publicPlay);
        view.account.hasAccountService = c.service;
        view.account.canPlayPublic = c.publicPlay;
        UnloadImage(Shell(0, false, "Historique"));
        const int back = indexOf("Retour"), brand = indexOf("ZELMORAN");
        ASSERT_GE(back, 0);
        ASSERT_GE(brand, 0) << "the brand";
        EXPECT_LT(back, brand) << "the back button comes before the header";
        EXPECT_EQ(indexOf("Ada") >= 0, c.card) << "the profile card";
        // A missing title would give -1 and fail this comparison too, since the brand's position
        // is at least 0.
        EXPECT_LT(brand, indexOf("Historique")) << "the title comes last";
    }
}

// A classic page lays its gradient over the hub wallpaper: the picture's
// moon shows through where the wallpaper's placement puts it.
TEST_F(PageShell, AClassicPageShowsTheWallpaperUnderItsGradient) {
    SetWindowSize(1280, 720);
    ASSERT_EQ(GetScreenWidth(), 1280);
    UnloadImage(Shell(0, false, "Historique"));  // the first frame after the resize still has the old viewport
    view.currentPage = 13;
    // The same page drawn without the wallpaper gives the baseline. The clock stands still between
    // this frame and the painted one, so an entrance veil would weigh on both alike, and the
    // picture is the only thing that changes.
    Image plain = Shell(0, false, "Historique");
    auto& art = infra::render_internal::GetRenderState().assets.mainMenu;
    art.homeArtwork = LoadTexture(ZM_SOURCE_DIR "/assets/ui/main_menu/ziv5-home.png");
    // Without a loaded texture the second picture would match the first, so a failed load stops
    // the test here.
    ASSERT_NE(art.homeArtwork.id, 0u);
    Image painted = Shell(0, false, "Historique");
    // The picture has been read back by now, so the texture can go. The slot in the global state
    // is emptied with it, or later tests would draw with a freed handle.
    UnloadTexture(art.homeArtwork);
    art.homeArtwork = Texture2D{};
    // The moon's centre lies at (559, 149) of the 1672 x 941 picture.
    const Rectangle placed = ui::detail::WallpaperPlacement(1672, 941, 1280, 720);
    // Turns the picture's pixel into a share of its size, about 0.334 across and 0.158 down, and
    // applies that to the placed rectangle. The result stays right if the wallpaper is scaled or
    // cropped to fit.
    const Vector2 moon{placed.x + 559.0f / 1672.0f * placed.width, placed.y + 149.0f / 941.0f * placed.height};
    // If one of these areas covered the moon, the brightness there would say nothing about the
    // wallpaper, so a changed layout fails here with a clear message.
    for (const Rectangle r : {layout.brand, layout.profile, layout.title, layout.back}) {
        ASSERT_FALSE(CheckCollisionPointRec(moon, r)) << "the moon is under the page's chrome";
    }
    auto brightness = [](Color c) { return c.r + c.g + c.b; };
    const Color before = PixelAt(plain, (int)moon.x, (int)moon.y), after = PixelAt(painted, (int)moon.x, (int)moon.y);
    // Brightness is the sum of three channels, 0 to 765, so the margin of 30 amounts to 10 per
    // channel.
    EXPECT_GT(brightness(after), brightness(before) + 30);
    // Away from the moon the night sky stays about as dark as the plain gradient.
    const Color sky = PixelAt(painted, (int)moon.x, 4);
    EXPECT_LT(brightness(sky), brightness(PixelAt(plain, (int)moon.x, 4)) + 30);
    UnloadImage(plain);
    UnloadImage(painted);
}

TEST_F(PageShell, AnEmptyStatePlacesItsIconTitleAndParagraph) {
    const Rectangle panel{20, 20, 280, 200};
    // The inset is the smaller of 21 × scale and 0.075 × the panel's width. With a width of 280
    // both come to 21, so a narrower panel would get a smaller inset.
    const float s = 1.0f, u = 21.0f;  // 21 × scale under 0.075 × 280
    // The empty state is drawn in a plain frame without the shell, so the records hold nothing but
    // its own parts.
    UnloadImage(Frame([&] {
        ui::PageEmptyState(panel, "Aucune partie", "Rien ici.", ui::MenuIcon::History,
                           s);
    }));
    const std::vector<ui::UiDrawRecord> boxes = recorder.OfKind(ui::UiDrawKind::Box);
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(ColorNear(boxes[0].color, Color{35, 49, 57, 255}, 0));
    const std::vector<ui::UiDrawRecord> icons = recorder.OfKind(ui::UiDrawKind::Icon);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_FLOAT_EQ(icons[0].rect.x, panel.x + u);
    EXPECT_FLOAT_EQ(icons[0].rect.width, 26.0f);
    const ui::UiDrawRecord* title = recorder.FindText("Aucune partie");
    ASSERT_NE(title, nullptr);
    // The title starts at 20 + 21 + 37 = 78. The icon spans 41 to 67, which leaves 11 pixels
    // between them.
    EXPECT_FLOAT_EQ(title->rect.x, panel.x + u + 37.0f);
    const ui::UiDrawRecord* line = recorder.FindText("Rien ici.");
    ASSERT_NE(line, nullptr) << "the paragraph";
    // The paragraph goes back to the inset's left edge at x 41, and from y 81 down it runs below
    // the icon and title.
    EXPECT_FLOAT_EQ(line->rect.x, panel.x + u);
    EXPECT_GE(line->rect.y, panel.y + u + 40.0f);
}

// The navigation item: a compact angled launch button with a focus target.
// Its two cut corners stay background, its fill shows its state, and it
// answers a click or the accept key once each, with one click sound.
TEST_F(PageShell, ANavItemIsACompactAngledButtonThatAnswersClickAndAccept) {
    const Rectangle item{40, 60, 200, 40};
    const Vector2 away{310, 230};
    // This is the point (224, 72). It must stay clear of the label and of both cut corners,
    // because the fill colour is read there in each state.
    const Vector2 fillAt{item.x + item.width - 16, item.y + 12};  // right of the label, inside both cuts
    // Builds a frame by hand, as the item needs an open frame and an open menu but no page shell.
    // Pointer input comes through the arguments and keyboard input through the view, so a test can
    // use one without the other.
    const auto frame = [&](Vector2 pointer, bool down, bool pressed, bool released, bool selected, bool enabled,
                           bool& answered) {
        return Frame([&] {
            ui::BeginFrame(pointer, down, pressed, released);
            ui::BeginModernMenu(view, 0);
            answered = ui::PageNavItem(item, "Cartes", ui::MenuIcon::Map, 1.0f, selected, enabled);
            ui::EndModernMenu();
            ui::EndFrame();
        });
    };
    bool answered = false;
    // Cleared only once, here. The later frames add to the same recorder, so the click counts
    // below are running totals: 0, then 1, then 2.
    recorder = ui::UiDrawRecorder{};
    Image shot = frame(away, false, false, false, false, true, answered);
    EXPECT_FALSE(answered);
    const float cut = ui::detail::LaunchButtonCut(item, 1.0f);
    // 0.28 × 40 gives a cut of 11.2 pixels.
    EXPECT_FLOAT_EQ(cut, 0.28f * item.height);
    EXPECT_TRUE(ColorNear(PixelAt(shot, (int)fillAt.x, (int)fillAt.y), ui::hub_style::Surface, 3));
    // Two pixels in from both edges adds up to 4, well inside a cut of 11.2. The other two corners
    // are sampled about as close and must be filled.
    EXPECT_FALSE(LitPixel(PixelAt(shot, (int)item.x + 2, (int)item.y + 2))) << "top-left corner cut";
    EXPECT_FALSE(LitPixel(PixelAt(shot, (int)(item.x + item.width) - 3, (int)(item.y + item.height) - 3)))
        << "bottom-right corner cut";
    EXPECT_TRUE(LitPixel(PixelAt(shot, (int)item.x + 3, (int)(item.y + item.height) - 3)));
    EXPECT_TRUE(LitPixel(PixelAt(shot, (int)(item.x + item.width) - 3, (int)item.y + 3)));
    const std::vector<ui::UiDrawRecord> icons = recorder.OfKind(ui::UiDrawKind::Icon);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_FLOAT_EQ(icons[0].rect.x, item.x + 12.0f) << "compact padding";
    EXPECT_FLOAT_EQ(icons[0].rect.width, 18.0f) << "compact icon";
    const ui::UiDrawRecord* label = recorder.FindText("Cartes");
    ASSERT_NE(label, nullptr);
    // The label starts after the padding, the icon and a gap: 40 + 12 + 18 + 8 = 78, less half a
    // pixel for rounding.
    EXPECT_GE(label->rect.x, item.x + 12.0f + 18.0f + 8.0f - 0.5f);
    EXPECT_LT(label->rect.x + label->rect.width, fillAt.x);
    UnloadImage(shot);

    // Selected, then disabled: the fill changes and a disabled item ignores a click.
    shot = frame(away, false, false, false, true, true, answered);
    EXPECT_TRUE(ColorNear(PixelAt(shot, (int)fillAt.x, (int)fillAt.y), Color{44, 64, 72, 255}, 3));
    UnloadImage(shot);
    const Vector2 on{item.x + item.width - 40, item.y + item.height * 0.5f};
    // The disabled item gets a full press and release on itself, just as the enabled one does
    // further down, so only the disabled state can explain the missing answer.
    UnloadImage(frame(on, true, true, false, false, false, answered));
    shot = frame(on, false, false, true, false, false, answered);
    EXPECT_FALSE(answered);
    EXPECT_EQ(recorder.clicks, 0);
    EXPECT_LT(PixelAt(shot, (int)fillAt.x, (int)fillAt.y).b, ui::hub_style::Surface.b) << "dimmed";
    UnloadImage(shot);

    // A click: pressed, then released inside.
    UnloadImage(frame(on, true, true, false, false, true, answered));
    EXPECT_FALSE(answered) << "not yet released";
    UnloadImage(frame(on, false, false, true, false, true, answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(recorder.clicks, 1);

    // The keyboard: Tab shows the focus on the item (its border lights), Enter accepts it.
    view.input.next = true;
    shot = frame(away, false, false, false, false, true, answered);
    // The key is cleared after one frame; left set, it would move the focus again on the next. The
    // focus itself is kept in the global interaction state, which is how the accept frame finds
    // it.
    view.input = ac::MenuInput{};
    EXPECT_FALSE(answered);
    // One pixel below the item's top edge, where the border runs. The tolerance is wide because
    // only the border's lighting up matters here, not its exact shade.
    EXPECT_TRUE(ColorNear(PixelAt(shot, (int)fillAt.x, (int)item.y + 1), ui::menu_style::Focus, 60)) << "focus border";
    UnloadImage(shot);
    view.input.accept = true;
    // The pointer is far from the item and no button is used, so the answer can only come from the
    // accept key acting on the focused item.
    UnloadImage(frame(away, false, false, false, false, true, answered));
    view.input = ac::MenuInput{};
    EXPECT_TRUE(answered);
    EXPECT_EQ(recorder.clicks, 2);
}

}  // namespace
}  // namespace zm_test
