// The host's session panel: its layout as a table, its map items, then
// whole panels in a real window, edited through scripted pointer frames.

#include <memory>
#include <string>
#include <vector>

#include "core/game_map.h"
#include "infra/render/assets/assets.h"
#include "infra/render/assets/main_menu_assets.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/map_preview.h"
#include "infra/ui/setup/hub_setup.h"
#include "infra/ui/setup/session_setup.h"
#include "infra/ui/toolkit/menu_style.h"
#include "tests/ui_batch/setup_frame.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace hs = infra::ui::hub_setup;
namespace ac = application::client;

// The parts are checked against one another as well as against fixed numbers. The preview takes
// the height left after mapTop, 242 for the rest of the map part and 82 for a notice, all at scale
// 1: 900 - 360 - 242 = 298, and 500 - 82 - 242 = 176. The 300-high area would leave 58 and gets
// 140; the 600-high one would leave 358 and gets 310.
TEST(SessionPanelLayout, ColumnsDescriptionAndPreviewFollowTheArea) {
    struct Case {
        float s, w, h;
        bool duel, notice;
        bool two;
        bool description;
        // In two columns this is the area's height less the rules and 16 more, capped at 106: 300
        // - 210 - 16 = 74, and with a duel 400 - 326 - 16 = 58. It is still reported when the card
        // is not shown, as in the 280-high row with 54.
        float descriptionHeight;
        float mapTop;   // from the area's top
        float preview;  // height
    };
    const Case cases[] = {
        // One column: the map part 28 below the rules and the 106-high card.
        {1.0f, 700.0f, 900.0f, false, false, false, true, 106.0f, 360.0f, 298.0f},
        {2.0f, 1400.0f, 1800.0f, false, false, false, true, 212.0f, 720.0f, 596.0f},
        // Two columns: the card shrinks to the height and goes below 70.
        {1.0f, 800.0f, 600.0f, false, false, true, true, 106.0f, 0.0f, 310.0f},
        {1.0f, 800.0f, 300.0f, false, false, true, true, 74.0f, 0.0f, 140.0f},
        {1.0f, 800.0f, 280.0f, false, false, true, false, 54.0f, 0.0f, 140.0f},
        {1.0f, 800.0f, 500.0f, false, true, true, true, 106.0f, 0.0f, 176.0f},
        {1.0f, 800.0f, 500.0f, true, false, true, true, 106.0f, 0.0f, 258.0f},
        {1.0f, 800.0f, 400.0f, true, false, true, false, 58.0f, 0.0f, 158.0f},
    };
    for (const Case& c : cases) {
        // The area does not start at the origin, so a part placed without the area's own offset
        // would miss the expected mapTop.
        const Rectangle area{10.0f, 20.0f, c.w, c.h};
        const ui::detail::SessionSetupLayout l = ui::detail::ResolveSessionSetupLayout(area, c.s, c.duel, c.notice);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.duel ? " duel" : "") << (c.notice ? " notice" : ""));
        EXPECT_EQ(l.twoColumns, c.two);
        EXPECT_EQ(l.description, c.description);
        EXPECT_FLOAT_EQ(l.descriptionCard.height, c.descriptionHeight);
        EXPECT_FLOAT_EQ(l.rulesHeight, (c.duel ? 326.0f : 210.0f) * c.s);
        EXPECT_FLOAT_EQ(l.mapHeader.y - area.y, c.mapTop);
        EXPECT_FLOAT_EQ(l.preview.height, c.preview);
        EXPECT_FLOAT_EQ(l.leftWidth, c.two ? 0.45f * (c.w - 28.0f * c.s) : c.w);
        EXPECT_FLOAT_EQ(l.launchRow.y + l.launchRow.height - area.y + (c.notice ? 82.0f * c.s : 0.0f), l.rightBottom);
        EXPECT_FLOAT_EQ(l.requiredHeight, std::max(l.leftHeight, l.rightBottom));
    }
}

// Both calls pass a height of 300, too low for the content, so the preview counts with its minimum
// of 140. The second sum adds 326 for a duel's rules, 122 for the card and its gap, 28, the
// preview, and 242 + 82 for the controls and the notice, 940 in all.
TEST(SessionPanelLayout, RequiredHeightGrowsWithADuelAndANotice) {
    ac::SessionSetupView setup;
    setup.config.mode = 1;
    EXPECT_FLOAT_EQ(ui::SessionSetupHeight(setup, 700.0f, 300.0f, 1.0f), 360.0f + 140.0f + 242.0f);
    setup.config.mode = 2;
    setup.statusText = "Carte illisible.";
    EXPECT_FLOAT_EQ(ui::SessionSetupHeight(setup, 700.0f, 300.0f, 1.0f), 326.0f + 122.0f + 28.0f + 140.0f + 324.0f);
}

std::shared_ptr<const std::vector<std::string>> Maps(std::vector<std::string> paths) {
    return std::make_shared<const std::vector<std::string>>(std::move(paths));
}

TEST(SessionPanelLayout, MapItemsNameCatalogEntriesAndFallBackToTheFileStem) {
    ac::SessionSetupView setup;
    EXPECT_EQ(ui::detail::SessionSetupMapItems(setup).items, std::vector<std::string>{"Choisir une carte"});

    setup.localMaps = Maps({"maps/la-traverse.zmmap", "C:\\cartes\\ma.carte.zmmap", "perso/Grotte"});
    // One entry against three paths puts indices 1 and 2 past the catalog's end. The pointer kept
    // here shares the catalog with the setup, so the change to shipped below shows up in the next
    // call.
    auto catalog = std::make_shared<ac::MapCatalog>(1);
    (*catalog)[0].name = "Varuzod";
    setup.catalog = catalog;
    ui::detail::SessionMapItems m = ui::detail::SessionSetupMapItems(setup);
    EXPECT_EQ(m.items, (std::vector<std::string>{"Choisir une carte", "Varuzod", "ma.carte", "Grotte"}));
    EXPECT_TRUE(m.placeholder);
    // Without a selection the placeholder is item 0 and map 0 becomes item 1. With a valid
    // selection the placeholder is gone and both indices agree, hence shown is 2 for map 2 below.
    EXPECT_EQ(m.shown, 0);

    (*catalog)[0].shipped = false;
    setup.selectedMapIndex = 2;
    m = ui::detail::SessionSetupMapItems(setup);
    EXPECT_EQ(m.items, (std::vector<std::string>{"Varuzod (perso)", "ma.carte", "Grotte"}));
    EXPECT_FALSE(m.placeholder);
    EXPECT_EQ(m.shown, 2);
    // Three maps have indices 0 to 2, so 3 counts as no selection instead of reading past the
    // list.
    setup.selectedMapIndex = 3;
    EXPECT_TRUE(ui::detail::SessionSetupMapItems(setup).placeholder);
}

class SessionPanelTest : public SetupFrameTest {
protected:
    // The lambda captures this, so each run draws the view as the test last changed it. It starts
    // from fresh actions, so a request made in one frame is not still set after the next.
    void SetUp() override {
        SetupFrameTest::SetUp();
        Size(1280, 720);
        view.sessionSetup.isHost = true;
        view.sessionSetup.hostPanelOpen = true;
        view.sessionSetup.config.serverName = "Salon";
        view.sessionSetup.config.mode = 1;
        view.sessionSetup.config.maxPlayers = 1;
        body = [this] {
            actions = ui::SessionPanelActions{};
            ui::DrawSessionSetup(view, actions, kArea, 1.0f);
        };
    }
    // The result is a snapshot for the current mode and notice. A test that changes either has to
    // call this again, as the duel test does with before and duel.
    ui::detail::SessionSetupLayout Layout() const {
        return ui::detail::ResolveSessionSetupLayout(kArea, 1.0f, view.sessionSetup.config.mode == 2,
                                                     !view.sessionSetup.statusText.empty());
    }
    Rectangle Box(Rectangle row, const char* label) const { return hs::detail::SplitValueColumn(row, label, 1.0f).box; }
    Vector2 RightArrow(Rectangle row, const char* label) const {
        return CentreOf(hs::detail::ChoiceArrowZones(Box(row, label), 1.0f).right);
    }
    void ThreeMaps() {
        view.sessionSetup.localMaps = Maps({"maps/a.zmmap", "maps/b.zmmap", "maps/c.zmmap"});
    }

    static constexpr Rectangle kArea{40, 60, 1200, 640};
    ui::SessionPanelActions actions;
};

// One step right from mode 1 must bring the fixed capacity of 2 and the limits 20 and 10. The
// panel writes these straight into the view's config, whereas a map choice or a launch comes back
// through actions.
TEST_F(SessionPanelTest, ChoosingDuelShowsItsLimitsAndFixesTheCapacityInTheSameFrame) {
    const ui::detail::SessionSetupLayout before = Layout();
    Press(RightArrow(before.mode, "Mode"));
    Release(RightArrow(before.mode, "Mode"));
    const ac::LocalSessionConfig& config = view.sessionSetup.config;
    EXPECT_EQ(config.mode, 2);
    EXPECT_EQ(config.maxPlayers, 2);
    EXPECT_EQ(config.scoreLimit, 20);
    EXPECT_EQ(config.timeLimitMinutes, 10);
    // Drawn in the frame of the click, in the rows of the duel's layout.
    const ui::detail::SessionSetupLayout duel = Layout();
    EXPECT_FLOAT_EQ(duel.rulesHeight, 326.0f);
    ASSERT_NE(Text("Score limite"), nullptr);
    ASSERT_NE(Text("20"), nullptr);
    ASSERT_NE(Text("10"), nullptr);
    EXPECT_NE(BoxAt(Box(duel.scoreLimit, "Score limite"), Color{21, 32, 39, 255}), nullptr);
    EXPECT_NE(BoxAt(duel.descriptionCard, Color{35, 49, 57, 255}), nullptr);
    ASSERT_NE(Text("2"), nullptr);
    EXPECT_TRUE(ColorNear(Text("2")->color, hs::Disabled, 0)) << "one capacity only: the choice is disabled";
}

// Drawing alone brings the stored number into range, without a click: mode 3 raises 1 to 3 and
// lowers 40 to 16, mode 1 raises 0 to 1 and keeps 12, mode 2 turns 7 into 2.
TEST_F(SessionPanelTest, StoredCapacityIsRewrittenIntoTheModesRange) {
    struct Case {
        int mode, stored, expected;
    };
    for (const Case c : {Case{3, 1, 3}, Case{3, 40, 16}, Case{1, 0, 1}, Case{2, 7, 2}, Case{1, 12, 12}}) {
        view.sessionSetup.config.mode = c.mode;
        view.sessionSetup.config.maxPlayers = c.stored;
        Frame();
        EXPECT_EQ(view.sessionSetup.config.maxPlayers, c.expected) << c.mode << " " << c.stored;
        EXPECT_NE(Text(std::to_string(c.expected)), nullptr);
    }
}

TEST_F(SessionPanelTest, SliderLimitsAreRoundedToWholeNumbers) {
    view.sessionSetup.config.mode = 2;
    view.sessionSetup.config.scoreLimit = 20;
    view.sessionSetup.config.timeLimitMinutes = 10;
    const ui::detail::SessionSetupLayout l = Layout();
    const hs::detail::SliderTrack t = hs::detail::SliderGeometry(Box(l.scoreLimit, "Score limite"), 1.0f);
    // 42.6 % of the track: a value of 42.6, stored as the nearest whole number.
    Press(Vector2{t.x0 + 0.426f * t.length, CentreOf(l.scoreLimit).y});
    Release(Vector2{t.x0 + 0.426f * t.length, CentreOf(l.scoreLimit).y});
    // Dropping the fraction would give 42, so 43 tells rounding from truncation.
    EXPECT_EQ(view.sessionSetup.config.scoreLimit, 43);
    EXPECT_EQ(view.sessionSetup.config.timeLimitMinutes, 10);
}

TEST_F(SessionPanelTest, AChosenLoadedMapShowsItsCachedPictureInThePreview) {
    ThreeMaps();
    view.sessionSetup.selectedMapIndex = 1;
    auto map = std::make_shared<const core::GameMap>();
    view.sessionSetup.selectedMap = map;
    infra::render_internal::PrepareMenuMapPreview(map);
    Image shot = Frame("", true);
    const Rectangle box = Layout().preview;
    // The picture's own clear colour inside the box's 4-pixel inset, not the box's fill.
    const Color inside = PixelAt(shot, (int)(box.x + box.width * 0.5f), (int)(box.y + 12.0f));
    EXPECT_TRUE(ColorNear(inside, Color{13, 23, 43, 255}, 3))
        << (int)inside.r << " " << (int)inside.g << " " << (int)inside.b;
    // Two pixels from the top still lies within the inset, which the picture must not cover. With
    // the sample at 12 this tests both sides of the inset.
    EXPECT_TRUE(ColorNear(PixelAt(shot, (int)(box.x + box.width * 0.5f), (int)(box.y + 2.0f)), Color{12, 20, 25, 255}, 3))
        << "the box's own edge";
    EXPECT_EQ(Text("CARTE À SÉLECTIONNER"), nullptr);
    UnloadImage(shot);
    // The cached picture lives in the shared render state and not in the fixture, so the test that
    // had it made also unloads it.
    infra::render_internal::MainMenuAssets& menu = infra::render_internal::GetRenderState().assets.mainMenu;
    infra::render_internal::UnloadMainMenuAssets(menu);
}

TEST_F(SessionPanelTest, WhileStartingEveryControlIsLocked) {
    ThreeMaps();
    view.sessionSetup.selectedMapIndex = 0;
    view.sessionSetup.selectedMap = std::make_shared<const core::GameMap>();
    view.sessionSetup.awaitingConfirmation = true;
    Frame();
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 0);
    EXPECT_NE(Text("EN COURS…"), nullptr);
    Click(CentreOf(Layout().launchRow));
    EXPECT_FALSE(actions.applySession);

    view.sessionSetup.awaitingConfirmation = false;
    Frame();
    // One control more than the 5 in the map choice test, where the launch button does not
    // register because no map is loaded.
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 6);
    EXPECT_NE(Text("APPLIQUER ET RELANCER"), nullptr);
    Click(CentreOf(Layout().launchRow));
    EXPECT_TRUE(actions.applySession);
    Click(CentreOf(Layout().buttonRow));
    EXPECT_TRUE(actions.restartSession);
    EXPECT_FALSE(actions.applySession);
}

TEST_F(SessionPanelTest, MapChoiceStartsOnThePlaceholderAndStepsOntoTheFirstMap) {
    ThreeMaps();
    Frame();
    ASSERT_NE(Text("Choisir une carte"), nullptr);
    EXPECT_NE(Text("CARTE À SÉLECTIONNER"), nullptr);
    EXPECT_NE(Text("Choisis une carte pour activer le lancement."), nullptr);
    // The map row is split without a label, hence nullptr. The point stays valid for the second
    // click, since the layout depends on the mode and the notice and not on the map list.
    const Vector2 right = RightArrow(Layout().mapChoice, nullptr);
    Click(right);
    // The step goes from item 0, the placeholder, to item 1, which is map 0. The panel only
    // returns the request; the test sets selectedMapIndex itself further down, in the client's
    // place.
    EXPECT_EQ(actions.selectMap, 0);
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 5) << "no launch without a loaded map";

    view.sessionSetup.localMaps = Maps({"maps/a.zmmap"});
    view.sessionSetup.selectedMapIndex = 0;
    Click(right);
    EXPECT_EQ(actions.selectMap, -1) << "a single selected map leaves nothing to choose";
    ASSERT_NE(Text("a"), nullptr);
    EXPECT_TRUE(ColorNear(Text("a")->color, hs::Disabled, 0));
}

TEST_F(SessionPanelTest, NoLocalMapsShowsTheEmptyPreviewAndOutsideTheHostPanelTheMapButton) {
    view.sessionSetup.hostPanelOpen = false;
    Frame();
    EXPECT_NE(Text("RÈGLES DE PARTIE"), nullptr);
    EXPECT_NE(Text("AUCUNE CARTE INSTALLÉE"), nullptr);
    EXPECT_NE(Text("LANCER LA PARTIE"), nullptr);
    // The same button row serves two requests: with the host panel open it restarts the session,
    // with it closed it asks to choose a map.
    Click(CentreOf(Layout().buttonRow));
    EXPECT_TRUE(actions.chooseMap);
    EXPECT_EQ(actions.selectMap, -1);
}

TEST_F(SessionPanelTest, NoticeIsShownUnderTheLaunchButton) {
    view.sessionSetup.statusText = "En attente de confirmation du serveur...";
    Frame();
    const ui::UiDrawRecord* notice = Text("En attente de confirmation du serveur...");
    ASSERT_NE(notice, nullptr);
    EXPECT_NEAR(notice->rect.y, Layout().notice.y, 1.0f);
    EXPECT_NEAR(notice->rect.x, Layout().notice.x, 1.0f);
}

TEST_F(SessionPanelTest, RoomNameIsEditedInPlace) {
    const ui::detail::SessionSetupLayout l = Layout();
    // The label takes 37 % of the left column and the field the rest. Here leftWidth is 0.45 *
    // (1200 - 28) = 527.4, so the field starts at x = 235.1 and is 332.3 wide.
    const Rectangle field{kArea.x + 0.37f * l.leftWidth, l.name.y, 0.63f * l.leftWidth, 48.0f};
    Click(Vector2{field.x + 100.0f, CentreOf(field).y});
    EXPECT_TRUE(view.sessionSetup.nameFieldEditing);
    Frame("!");
    EXPECT_EQ(view.sessionSetup.config.serverName, "Salon!");
}

}  // namespace
}  // namespace zm_test
