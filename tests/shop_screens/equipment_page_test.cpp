// The equipment page: its layout table and repairs headless, then whole page
// frames in a window: the back steps, the hand-off of a reward colour, the
// head's tabs, the return from the shop and the panel at its computed place.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "infra/adapters/client_files/local_collection_file.h"
#include "infra/input/gameplay_bindings.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/pages/customization_screen.h"
#include "infra/ui/pages/equipment_items.h"
#include "infra/ui/pages/fitting_room_world.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/pages/wardrobe_head.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/toolkit/page_layout.h"
#include "infra/ui/toolkit/page_shell.h"
#include "tests/build_paths.h"
#include "tests/raylib/x11_inject.h"
#include "tests/setup_screens/setup_fixture.h"

namespace zm_equipment_page_test {

namespace ac = application::client;
namespace eq = infra::ui::equipment;
namespace fs = std::filesystem;
using eq::Item;
using eq::Step;

double shellNow = 0.0;
double ShellClock() { return shellNow; }

// A content rectangle whose g (twice its x plus its width) is the given value.
Rectangle ContentFor(float g) { return Rectangle{10, 50, g - 20, 600}; }

TEST(EquipmentPage, TheLayoutFollowsTheContentsWidth) {
    struct Case {
        float g;
        bool stacked;
        int columns;
        float separation, gap;
    };
    const Case cases[] = {
        {1091, false, 3, 20, 1091 * 0.017f}, {1500, false, 3, 20, 25},  {1090, false, 3, 13, 1090 * 0.017f},
        {900, false, 3, 13, 16},             {830, true, 3, 0, 16},      {451, true, 3, 0, 16},
        {450, true, 2, 0, 16},
    };
    for (const Case& c : cases) {
        const Rectangle content = ContentFor(c.g);
        const infra::ui::EquipmentLayout layout = eq::ResolveEquipmentLayout(content, 1.2f);
        EXPECT_EQ(layout.stacked, c.stacked) << c.g;
        EXPECT_FLOAT_EQ(layout.gap, c.gap) << c.g;
        EXPECT_FLOAT_EQ(layout.scale, 1.0f);
        const int columns = layout.tabs[1].y == layout.tabs[0].y && layout.tabs[2].y == layout.tabs[0].y ? 3 : 2;
        EXPECT_EQ(columns, c.columns) << c.g;
        const float grid = layout.frameRow.y - layout.tabs[0].y;
        EXPECT_FLOAT_EQ(grid, c.columns == 3 ? 136 : 204) << c.g;
        EXPECT_FLOAT_EQ(layout.tabs[0].y, layout.panel.y + layout.gap + 1 + 41) << c.g;
        EXPECT_FLOAT_EQ(layout.body.y, layout.frameRow.y + 62 + 37) << c.g;
        EXPECT_FLOAT_EQ(layout.viewport.width, content.width + 14) << c.g;
        if (c.stacked) {
            EXPECT_FLOAT_EQ(layout.room.height, content.width / 1.58f) << c.g;
            EXPECT_FLOAT_EQ(layout.panel.y, content.y + content.width / 1.58f + 13) << c.g;
            EXPECT_FLOAT_EQ(layout.body.x, content.x + 17) << c.g;
            EXPECT_FLOAT_EQ(layout.body.width, content.width - 34) << c.g;
        } else {
            const float rw = (content.width - c.separation) * 1.23f / 2.23f;
            EXPECT_FLOAT_EQ(layout.room.width, rw) << c.g;
            EXPECT_FLOAT_EQ(layout.room.height, rw / 1.5f) << c.g;
            EXPECT_FLOAT_EQ(layout.panel.x, content.x + rw + c.separation) << c.g;
            EXPECT_FLOAT_EQ(layout.body.width, layout.panel.width - 2 * (layout.gap + 1)) << c.g;
        }
        const float P = layout.tabs[0].width;
        EXPECT_FLOAT_EQ(layout.tabs[1].x, layout.tabs[0].x + P + 6) << c.g;
    }
    // Colour columns: 3 for a body 429 wide, 4 from 430.
    EXPECT_EQ(eq::ResolveEquipmentLayout(Rectangle{10, 50, 429 + 34, 600}, 1).colourColumns, 3);
    EXPECT_EQ(eq::ResolveEquipmentLayout(Rectangle{10, 50, 430 + 34, 600}, 1).colourColumns, 4);
}

TEST(EquipmentPage, ACorruptLoadoutIsRepaired) {
    application::CosmeticLoadout bad;
    bad.characterSkin = 16;
    bad.hookSkin = 200;
    bad.aura = 0x1000000;
    bad.robotAppearance = 1;
    bad.launcherAppearance = 2;
    const application::CosmeticLoadout fixed = eq::detail::Sanitised(bad);
    EXPECT_EQ(fixed.characterSkin, 0);
    EXPECT_EQ(fixed.hookSkin, 0);
    EXPECT_EQ(fixed.aura, -1);
    EXPECT_EQ(fixed.robotAppearance, 0);
    EXPECT_EQ(fixed.launcherAppearance, 0);
    application::CosmeticLoadout good;
    good.aura = 0xFFFFFF;
    good.robotAppearance = 10;
    good.launcherAppearance = 1;
    good.grenadeSkin = 15;
    EXPECT_EQ(eq::detail::Sanitised(good), good);
}

class EquipmentPageWindow : public zm_setup_test::SetupWindow {
protected:
    void SetUp() override {
        SetupWindow::SetUp();
        previous_ = fs::current_path();
        fs::current_path(ZM_SOURCE_DIR);
        ::setenv("APPDATA", folder.c_str(), 1);
        // A fresh folder holds no kept pieces, whatever an earlier suite chose.
        infra::adapters::LocalCollection() = infra::adapters::LocalCollectionPreference{};
        eq::detail::PageWardrobe() = eq::Wardrobe{};
        (void)infra::ui::TakeRewardColorPreview();
        view.currentPage = 8;
        view.account.accountState = 3;
        view.account.playerId = "p1";
        eq::OutfitFor(view) = eq::WorkshopOutfit{};
    }
    void TearDown() override {
        eq::OutfitFor(view) = eq::WorkshopOutfit{};
        eq::detail::PageWardrobe() = eq::Wardrobe{};
        infra::ui::detail::SetPageShellClock(nullptr);
        ::unsetenv("APPDATA");
        std::error_code ec;
        fs::current_path(previous_, ec);
        SetupWindow::TearDown();
    }
    static void Page(ac::MenuViewState& v, ac::MenuActions& a) { infra::ui::DrawCustomizationScreen(v, a, false); }
    static void Returned(ac::MenuViewState& v, ac::MenuActions& a) { infra::ui::DrawCustomizationScreen(v, a, true); }
    void Back() {
        Frame([](ac::MenuViewState& v, ac::MenuActions& a) {
            v.input.back = true;
            infra::ui::DrawCustomizationScreen(v, a, false);
        });
    }
    infra::ui::EquipmentLayout Layout(float width = 1280, float height = 720) const {
        const infra::ui::PageLayout page = infra::ui::ResolveHubPageLayout(width, height);
        return eq::ResolveEquipmentLayout(infra::ui::PageContentWithoutSidebar(page), page.scale);
    }
    eq::Wardrobe& wardrobe() { return eq::detail::PageWardrobe(); }
    fs::path previous_;
};

TEST_F(EquipmentPageWindow, EscapeStepsBackFromColoursToDetailsToTheCollectionThenLeaves) {
    Open(1280, 720);
    Frame(Page);  // entering starts the wardrobe on the equipped robot
    EXPECT_EQ(wardrobe().step, Step::Collection);
    EXPECT_EQ(wardrobe().owner, "p1");
    EXPECT_NE(recorder.FindText("Emplacements"), nullptr);
    eq::BeginStep(wardrobe(), Step::Colors, Item{0, 0}, view.equipped);
    Frame(Page);
    EXPECT_EQ(wardrobe().step, Step::Colors);
    Back();
    EXPECT_EQ(wardrobe().step, Step::Details);
    EXPECT_TRUE(actions.backConsumed);
    EXPECT_EQ(actions.requestedPage, -1);
    Back();
    EXPECT_EQ(wardrobe().step, Step::Collection);
    EXPECT_TRUE(actions.backConsumed);
    Back();
    EXPECT_FALSE(actions.backConsumed);  // the menu leaves the page
}

TEST_F(EquipmentPageWindow, ARewardColourOpensTheColoursAndEscapeReturnsToTheAchievements) {
    Open(1280, 720);
    Frame(Page);
    view.returnPage = 10;
    view.returnPageKnown = true;
    infra::ui::PreviewRewardColorInCustomization(4);
    Frame(Page);
    EXPECT_EQ(wardrobe().section, 0);
    EXPECT_EQ(infra::ui::MenuInteractionState().equipmentSection, 0);
    EXPECT_EQ(wardrobe().step, Step::Colors);
    EXPECT_EQ(wardrobe().colour, 4);
    EXPECT_EQ(wardrobe().item, (Item{0, 0}));
    EXPECT_TRUE(wardrobe().returnToAchievements);
    EXPECT_FALSE(infra::ui::TakeRewardColorPreview().has_value());  // taken once
    Back();
    EXPECT_EQ(actions.requestedPage, 10);
    EXPECT_TRUE(actions.backNavigation);
    EXPECT_EQ(wardrobe().step, Step::Details);
    // Colours past 15 are not rewards.
    infra::ui::PreviewRewardColorInCustomization(16);
    EXPECT_FALSE(infra::ui::TakeRewardColorPreview().has_value());
}

TEST_F(EquipmentPageWindow, ATabSelectsItsSectionAndAReturnFromTheShopKeepsTheWardrobe) {
    Open(1280, 720);
    Frame(Page);
    const infra::ui::EquipmentLayout layout = Layout();
    const Rectangle aura = layout.tabs[4];
    Click(Page, Vector2{aura.x + aura.width * 0.75f, aura.y + aura.height / 2});
    EXPECT_EQ(wardrobe().section, 4);
    EXPECT_EQ(infra::ui::MenuInteractionState().equipmentSection, 4);
    EXPECT_EQ(wardrobe().step, Step::Collection);
    // The section body: the aura grid's tiles under the head.
    EXPECT_NE(recorder.FindText("Aura glaciale"), nullptr);

    // Sent to the shop from the details, then back.
    eq::BeginStep(wardrobe(), Step::Details, Item{5, 0}, view.equipped);
    wardrobe().resumeOnReturn = true;
    infra::ui::MenuInteractionState().menuId = 15;
    Frame(Returned);
    EXPECT_EQ(wardrobe().step, Step::Details);
    EXPECT_EQ(wardrobe().item, (Item{5, 0}));
    EXPECT_FALSE(wardrobe().resumeOnReturn);
    // An ordinary entry starts over.
    infra::ui::MenuInteractionState().menuId = 0;
    Frame(Page);
    EXPECT_EQ(wardrobe().step, Step::Collection);
    EXPECT_EQ(wardrobe().section, 4);
}

TEST_F(EquipmentPageWindow, ThePanelAndTheTryOnSitAtTheirComputedPlaces) {
    Open(1280, 720);
    // Past the entrance's veil.
    shellNow = 0.0;
    infra::ui::detail::SetPageShellClock(ShellClock);
    Frame(Page);
    shellNow = 10.0;
    Frame(Page);
    const infra::ui::EquipmentLayout layout = Layout();
    EXPECT_NE(recorder.FindText("Équipé"), nullptr);
    EXPECT_NE(recorder.FindText("Équipement actif"), nullptr);
    // The panel's 1 px left border, half-way down the head: the column it
    // covers most holds the border colour.
    int best = 1000;
    for (int dx = -1; dx <= 1; ++dx) {
        const Color c = GetImageColor(zm_setup_test::presented, (int)layout.panel.x + dx, (int)(layout.tabs[0].y + 30));
        best = std::min(best, std::abs(c.r - 66) + std::abs(c.g - 84) + std::abs(c.b - 93));
    }
    EXPECT_LE(best, 24);
    // The separator 19 px above the body.
    const Color line = GetImageColor(zm_setup_test::presented, (int)layout.body.x + 40, (int)layout.body.y - 19);
    EXPECT_EQ((int)line.r, 66);
    EXPECT_EQ((int)line.g, 84);
    EXPECT_EQ((int)line.b, 93);

    // A pack tried elsewhere shows as a try-on, its piece named in its tab.
    eq::OutfitFor(view).slots[4] = Item{10, 0};
    Frame(Page);
    EXPECT_NE(recorder.FindText("Essayage"), nullptr);
    EXPECT_NE(recorder.FindText("Essayage en cours"), nullptr);
    const Rectangle tab = layout.tabs[4];
    const std::string shown = "Aura glaciale";
    bool named = false;
    for (const infra::ui::UiDrawRecord& d : recorder.draws) {
        named = named || (d.kind == infra::ui::UiDrawKind::Text && d.text == shown && d.rect.y >= tab.y &&
                          d.rect.y < tab.y + tab.height && d.rect.x >= tab.x && d.rect.x < tab.x + tab.width);
    }
    EXPECT_TRUE(named);

    // The profile-frame section draws the frame choice in the body.
    const Rectangle frame = layout.frameRow;
    Click(Page, Vector2{frame.x + frame.width * 0.8f, frame.y + frame.height / 2});
    EXPECT_EQ(wardrobe().section, 6);
    Frame(Page);
    EXPECT_NE(recorder.FindText("0 / 10 débloqués"), nullptr);
}

TEST_F(EquipmentPageWindow, TheFittingRoomShowsItsRoundedFrameAndTheGroundBelowTheFloor) {
    Open(1280, 720);
    shellNow = 0.0;
    infra::ui::detail::SetPageShellClock(ShellClock);
    Frame(Page);
    shellNow = 10.0;
    Frame(Page);
    Frame(Page);
    ASSERT_NE(wardrobe().fittingRoom.world, nullptr);
    const Rectangle room = Layout().room;
    const auto at = [](float x, float y) { return GetImageColor(zm_setup_test::presented, (int)x, (int)y); };
    const auto distance = [](Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); };

    // The room lands on whole pixels; its outermost pixels are the border.
    const Color border{97, 115, 123, 255};
    const float left = std::round(room.x), top = std::round(room.y);
    const float right = std::round(room.x + room.width) - 1, bottom = std::round(room.y + room.height) - 1;
    EXPECT_LE(distance(at(left, room.y + room.height / 2), border), 3);
    EXPECT_LE(distance(at(right, room.y + room.height / 2), border), 3);
    EXPECT_LE(distance(at(room.x + room.width / 2, top), border), 3);
    EXPECT_LE(distance(at(room.x + room.width / 2, bottom), border), 3);
    // The corner is cut round: the page shows through, as just outside the room.
    for (const Vector2 c : {Vector2{left, top}, Vector2{right, top}, Vector2{left, bottom}, Vector2{right, bottom}}) {
        const Color corner = at(c.x, c.y), outside = at(c.x + (c.x == left ? -3 : 3), c.y);
        EXPECT_LE(distance(corner, outside), 12) << c.x << ", " << c.y;
        EXPECT_GE(distance(corner, border), 60) << c.x << ", " << c.y;
    }
    // Two pixels in along the diagonal the curved border passes.
    EXPECT_LE(distance(at(left + 2, top + 2), border), 24);

    // The idle robot stands on the floor, whose top lies at 0.82 of the room's
    // height; the ground's fill runs from there to the bottom.
    const Color ground{30, 44, 63, 255};
    const float floorRow = room.y + 0.82f * room.height;
    const float x = room.x + 0.15f * room.width;
    EXPECT_LE(distance(at(x, floorRow + 3), ground), 2);
    EXPECT_LE(distance(at(x, bottom - 4), ground), 2);
    EXPECT_GE(distance(at(x, floorRow - 3), ground), 6) << "the room above the floor is the backdrop";

    // The surface is twice the room's size, at most 2048 px along its long
    // side, and made again when the room changes size.
    const eq::WorkshopWorld& shown = *wardrobe().fittingRoom.world;
    EXPECT_EQ(shown.surface.texture.width, (int)std::lround(2 * room.width));
    EXPECT_EQ(shown.surface.texture.height, (int)std::lround(2 * room.height));
    eq::FittingRoomSession alone;
    const auto draw = [&](Rectangle r) {
        Frame([&](ac::MenuViewState& v, ac::MenuActions&) {
            BeginDrawing();
            eq::DrawPlayableFittingRoom(r, v.equipped, v, alone, eq::FittingRoomFrame{});
            EndDrawing();
        });
        return Vector2{(float)alone.world->surface.texture.width, (float)alone.world->surface.texture.height};
    };
    EXPECT_EQ(draw(Rectangle{0, 0, 1200, 600}).x, 2048);
    EXPECT_EQ(draw(Rectangle{0, 0, 1200, 600}).y, 1024);
    EXPECT_EQ(draw(Rectangle{10, 10, 300, 200}).x, 600);
    EXPECT_EQ(draw(Rectangle{10, 10, 300, 200}).y, 400);

    // Entering the page again starts the room over.
    const std::shared_ptr<eq::WorkshopWorld> first = wardrobe().fittingRoom.world;
    infra::ui::MenuInteractionState().menuId = 0;
    Frame(Page);
    EXPECT_NE(wardrobe().fittingRoom.world, first);
    // So does another player signing in; a tab change keeps it running.
    const std::shared_ptr<eq::WorkshopWorld> second = wardrobe().fittingRoom.world;
    Click(Page, Vector2{Layout().tabs[4].x + 20, Layout().tabs[4].y + 20});
    EXPECT_EQ(wardrobe().section, 4);
    EXPECT_EQ(wardrobe().fittingRoom.world, second);
    view.account.playerId = "p2";
    Frame(Page);
    Frame(Page);
    EXPECT_NE(wardrobe().fittingRoom.world, second);
}

// At 960 x 540 the page scrolls: the room scrolled up is cut at the top of
// the page's content, the bar and title above it stay as they were, and the
// narrow back tab still names its piece whole.
TEST_F(EquipmentPageWindow, AtNineSixtyTheScrolledRoomStaysUnderTheBarAndTheBackTabNamesItsPiece) {
    Open(960, 540);
    shellNow = 0.0;
    infra::ui::detail::SetPageShellClock(ShellClock);
    Frame(Page);
    shellNow = 10.0;
    Frame(Page);
    const infra::ui::EquipmentLayout layout = Layout(960, 540);
    const auto at = [](float x, float y) { return GetImageColor(zm_setup_test::presented, (int)x, (int)y); };
    const auto distance = [](Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); };
    // Points over the room's span above the content: in the bar, in the
    // title's band and just above the content's top.
    std::vector<Vector2> above;
    for (const float fx : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
        const float x = layout.room.x + fx * layout.room.width;
        for (const float y : {20.0f, layout.viewport.y * 0.5f, layout.viewport.y - 3}) above.push_back({x, y});
    }
    // The back tab's piece keeps its whole name, fitted to the tab.
    const Rectangle tab = layout.tabs[3];
    bool whole = false;
    for (const infra::ui::UiDrawRecord& d : recorder.draws) {
        whole = whole || (d.kind == infra::ui::UiDrawKind::Text && d.text == "Sans accessoire" && d.rect.y >= tab.y &&
                          d.rect.y < tab.y + tab.height && d.rect.x >= tab.x && d.rect.x + d.rect.width <= tab.x + tab.width + 0.5f);
    }
    EXPECT_TRUE(whole);

    std::vector<Color> unscrolled;
    for (const Vector2 p : above) unscrolled.push_back(at(p.x, p.y));

    float& scroll = infra::ui::MenuInteractionState().scrollOffset[8];
    scroll = layout.room.height * 0.6f;
    Frame(Page);
    ASSERT_GT(scroll, layout.viewport.y) << "the page scrolls the room past the height above its content";
    for (size_t i = 0; i < above.size(); ++i) {
        EXPECT_LE(distance(at(above[i].x, above[i].y), unscrolled[i]), 12) << above[i].x << ", " << above[i].y;
    }
    // The room's lower part is still drawn inside the content: its border
    // on the left edge, half-way between the content's top and its bottom.
    const float bottom = layout.room.y + layout.room.height - scroll;
    EXPECT_LE(distance(at(std::round(layout.room.x), (layout.viewport.y + bottom) / 2), Color{97, 115, 123, 255}), 3);
}

TEST_F(EquipmentPageWindow, OverTheFittingRoomTheMoveKeysPlayInsteadOfMovingTheFocus) {
    Open(1280, 720);
    zm_test::X11Injector x11;
    ASSERT_TRUE(x11.ok());
    const auto poll = [&](auto condition) {
        for (int i = 0; i < 400; ++i) {
            x11.Sync();
            PollInputEvents();
            if (condition()) return true;
            usleep(5000);
        }
        return false;
    };
    ac::GameplayKeyBindings& bindings = infra::GetGameplayKeyBindings();
    const ac::GameplayKeyBindings saved = bindings;
    bindings.codes[1] = KEY_RIGHT;
    const Rectangle room = Layout().room;
    const Vector2 window = GetWindowPosition();
    Frame(Page);

    struct Case {
        Vector2 pointer;
        bool focusMoves;
    };
    const Case cases[] = {
        {Vector2{room.x + room.width * 0.5f, room.y + room.height * 0.6f}, false},
        {Vector2{room.x + room.width + 60, room.y + room.height * 0.6f}, true},
    };
    for (const Case& c : cases) {
        x11.MovePointer((int)(window.x + c.pointer.x), (int)(window.y + c.pointer.y));
        ASSERT_TRUE(poll([] { return IsWindowFocused() && IsCursorOnScreen(); }));
        // Page frames until one sees the press, with the menu asking to move right.
        x11.Key(XK_Right, true);
        x11.Sync();
        Input keys{c.pointer.x, c.pointer.y};
        keys.right = true;
        bool seen = false;
        for (int i = 0; i < 400 && !seen; ++i) {
            Frame(Page, keys);
            seen = IsKeyDown(KEY_RIGHT);
            if (!seen) usleep(5000);
        }
        ASSERT_TRUE(seen);
        EXPECT_EQ(view.input.right, c.focusMoves) << c.pointer.x;
        EXPECT_EQ(infra::PollFittingRoomInput().moveRight, 1) << "the room reads the held key";
        x11.Key(XK_Right, false);
        ASSERT_TRUE(poll([] { return !IsKeyDown(KEY_RIGHT); }));
    }
    bindings = saved;
}

}  // namespace zm_equipment_page_test
