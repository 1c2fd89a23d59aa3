// The local setup page: its two-column rule and map items as tables, then
// whole page frames at 1280 x 720 driven by the view's pointer: titles, the
// capacity kept inside the mode's range, a dragged score limit, the launch
// that needs a loaded map, and the maps page it opens.

#include "application/client/menus/play_modes.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/setup/hub_setup.h"
#include "infra/ui/setup/local_setup_screen.h"
#include "infra/ui/setup/session_setup.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/setup_screens/setup_fixture.h"

namespace zm_setup_test {
namespace {

namespace ui = infra::ui;

TEST(LocalSetupRules, TwoColumnsFrom860AndTheirWidths) {
    // One column stacks the panels with an 18 unit gap. The preview's 16:9 height uses the width
    // less 20 of padding on each side: 859 - 40 = 819 gives about 460.7, so the 340 cap applies,
    // and the whole body is 316 + 18 + 114 + 340 + 136 = 924 high.
    ui::detail::LocalSetupGeometry g = ui::detail::ResolveLocalSetupGeometry(0, 0, 859, 600, 1.0f, false, false);
    EXPECT_FALSE(g.twoColumns);
    EXPECT_FLOAT_EQ(g.rules.height, 316.0f);
    EXPECT_FLOAT_EQ(g.map.y, 316.0f + 18.0f);
    EXPECT_FLOAT_EQ(g.preview.height, std::min(340.0f, 9.0f / 16.0f * 819.0f));
    EXPECT_FLOAT_EQ(g.height, 316.0f + 18.0f + 114.0f + g.preview.height + 136.0f);
    g = ui::detail::ResolveLocalSetupGeometry(0, 0, 860, 600, 1.0f, true, false);
    EXPECT_TRUE(g.twoColumns);
    // The 18 unit gap leaves 842 to share. 0.42 of that is 353.64, below the 380 floor, so the map
    // column starts at 380 + 18 = 398 and keeps 860 - 398 = 462.
    EXPECT_FLOAT_EQ(g.rules.width, 380.0f) << "0.42 × 842 held at its floor";
    // 424 is 316 plus two rows of 54, the same step the fixture's Row uses.
    EXPECT_FLOAT_EQ(g.rules.height, 424.0f) << "duel rows";
    EXPECT_FLOAT_EQ(g.map.x, 398.0f);
    EXPECT_FLOAT_EQ(g.map.width, 462.0f);
    EXPECT_GE(g.map.height, g.rules.height) << "the map panel is at least as tall";
    // A wide body caps the preview by the visible height, never below 150.
    g = ui::detail::ResolveLocalSetupGeometry(0, 0, 1360, 500, 1.0f, false, true);
    // Here 0.42 × 1342 is about 563.6, so the rules column stops at its 560 ceiling.
    EXPECT_FLOAT_EQ(g.rules.width, 560.0f);
    // The visible height leaves 188 for the preview, well under the 340 cap.
    EXPECT_FLOAT_EQ(g.preview.height, 500.0f - 114.0f - 198.0f);
    g = ui::detail::ResolveLocalSetupGeometry(0, 0, 1360, 300, 1.0f, false, true);
    // 300 - 114 - 198 is negative, so the 150 floor decides.
    EXPECT_FLOAT_EQ(g.preview.height, 150.0f);
}

TEST(LocalSetupRules, MapItemsNamePersonalMapsAndFallBackToTheFileName) {
    ac::SessionSetupView setup;
    EXPECT_EQ(ui::detail::SessionSetupMapItems(setup).items, std::vector<std::string>{"Choisir une carte"});
    setup.localMaps = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"maps/ziv5.zmmap", "perso/Grotte.zmmap", "loin/dossier/.cachée", "sans/fiche.zmmap"});
    // Two entries stand against four paths and carry no path of their own, so names pair up by
    // position. The last two paths have no entry and show their file name without folder or
    // extension; ".cachée" stays whole because a leading dot does not start an extension.
    ac::MapCatalog catalog(2);
    catalog[0].name = "Ziv";
    catalog[0].shipped = true;
    catalog[1].name = "Grotte";
    catalog[1].shipped = false;
    setup.catalog = std::make_shared<const ac::MapCatalog>(catalog);
    // With no selection the placeholder is put in front of the four maps, giving five items with
    // item 0 shown.
    setup.selectedMapIndex = -1;
    ui::detail::SessionMapItems items = ui::detail::SessionSetupMapItems(setup);
    EXPECT_EQ(items.items, (std::vector<std::string>{"Choisir une carte", "Ziv", "Grotte (perso)", ".cachée", "fiche"}));
    EXPECT_EQ(items.shown, 0);
    EXPECT_TRUE(items.placeholder);
    setup.selectedMapIndex = 2;
    items = ui::detail::SessionSetupMapItems(setup);
    // A valid selection drops the placeholder, so item positions equal map indices again and index
    // 2 is shown as item 2.
    EXPECT_EQ(items.items.size(), 4u);
    EXPECT_EQ(items.shown, 2);
    setup.selectedMapIndex = 9;
    EXPECT_TRUE(ui::detail::SessionSetupMapItems(setup).placeholder) << "a selection outside the list";
}

// Starts each test on page 12 in mode 1 with one player. The rectangle helpers repeat the page's
// own layout arithmetic, so a change of padding or row height in the page must be made here too,
// or the clicks land beside their controls.
class LocalSetup : public SetupWindow {
protected:
    void SetUp() override {
        SetupWindow::SetUp();
        Open(1280, 720);
        view.currentPage = 12;
        view.playMode = 0;
        view.sessionSetup.config.mode = 1;
        view.sessionSetup.config.maxPlayers = 1;
    }
    static void Page(ac::MenuViewState& v, ac::MenuActions& a) { ui::DrawLocalSetupScreen(v, a); }
    // Computed afresh from the view on every call, because duel mode adds rows and a status text
    // changes the layout. Take a rectangle after changing the view, not before.
    ui::detail::LocalSetupGeometry Geometry() const {
        const ui::PageLayout page = ui::ResolveHubPageLayout(1280, 720);
        const Rectangle content = ui::PageContentWithoutSidebar(page);
        const float W = std::min(1360.0f * page.scale, content.width);
        const ac::SessionSetupView& setup = view.sessionSetup;
        return ui::detail::ResolveLocalSetupGeometry(content.x + (content.width - W) * 0.5f, content.y, W,
                                                     content.height, page.scale, setup.config.mode == 2,
                                                     !setup.statusText.empty());
    }
    float Scale() const { return ui::ResolveHubPageLayout(1280, 720).scale; }
    // Row i of the rules panel.
    Rectangle Row(int i) const {
        const ui::detail::LocalSetupGeometry g = Geometry();
        const float s = Scale();
        // Rows start 58 below the panel's top and are 54 apart; at 44 high that leaves a gap of
        // 10. At scale 1, row 3 begins at 58 + 162 = 220.
        return Rectangle{g.rules.x + 20.0f * s, g.rules.y + 58.0f * s + i * 54.0f * s, g.rules.width - 40.0f * s,
                         44.0f * s};
    }
    Rectangle Launch() const {
        const ui::detail::LocalSetupGeometry g = Geometry();
        const float s = Scale();
        // The launch button begins 64 below the preview. The map button above it spans 14 to 54,
        // so 10 units separate the two.
        return Rectangle{g.map.x + 20.0f * s, g.preview.y + g.preview.height + 64.0f * s, g.map.width - 40.0f * s,
                         52.0f * s};
    }
    Rectangle ChooseMap() const {
        const ui::detail::LocalSetupGeometry g = Geometry();
        const float s = Scale();
        return Rectangle{g.map.x + 20.0f * s, g.preview.y + g.preview.height + 14.0f * s, g.map.width - 40.0f * s,
                         40.0f * s};
    }
    // Fills the path list and the catalogue in step, so entry i describes path i. Without loaded
    // the selection is left untouched, which gives a list of maps with none chosen.
    void Maps(int count, bool loaded) {
        auto paths = std::make_shared<std::vector<std::string>>();
        ac::MapCatalog catalog;
        for (int i = 0; i < count; ++i) {
            paths->push_back((folder / ("carte-" + std::to_string(i) + ".zmmap")).string());
            ac::MapCatalogEntry entry;
            entry.name = "Carte " + std::to_string(i);
            entry.path = paths->back();
            catalog.push_back(entry);
        }
        view.sessionSetup.localMaps = paths;
        view.sessionSetup.catalog = std::make_shared<const ac::MapCatalog>(catalog);
        // The launch needs the map object as well as the index, so both are set together.
        if (loaded) {
            view.sessionSetup.selectedMapIndex = 0;
            view.sessionSetup.selectedMap = WrittenMap("carte-0");
        }
    }
};

TEST_F(LocalSetup, TheTitleFollowsThePageTheModeAndTheTutorial) {
    Frame(Page);
    EXPECT_NE(recorder.FindText("Entraînement"), nullptr);
    view.sessionSetup.config.mode = 2;
    Frame(Page);
    EXPECT_NE(recorder.FindText("Partie personnalisée"), nullptr);
    // On page 12 the mode picks the title, but page 1 keeps the custom game title even in mode 1.
    view.currentPage = 1;
    view.sessionSetup.config.mode = 1;
    Frame(Page);
    EXPECT_NE(recorder.FindText("Partie personnalisée"), nullptr);
    view.currentPage = 4;
    view.playMode = 3;
    Frame(Page);
    EXPECT_NE(recorder.FindText("Tutoriel"), nullptr);
    EXPECT_NE(recorder.FindText("PARCOURS GUIDÉ"), nullptr);
    EXPECT_EQ(recorder.FindText("RÈGLES DE PARTIE"), nullptr);
}

// Drawing the page writes the corrected capacity back into the view: 20 comes down to 16 in mode
// 1, and 1 goes up to 3 in mode 3.
TEST_F(LocalSetup, ACapacityOutsideTheModeIsShownAndStoredInsideIt) {
    view.sessionSetup.config.maxPlayers = 20;
    Frame(Page);
    EXPECT_EQ(view.sessionSetup.config.maxPlayers, 16);
    EXPECT_NE(recorder.FindText("16"), nullptr);
    view.sessionSetup.config.mode = 3;
    view.sessionSetup.config.maxPlayers = 1;
    Frame(Page);
    EXPECT_EQ(view.sessionSetup.config.maxPlayers, 3);
}

TEST_F(LocalSetup, ChoosingDuelSetsItsCapacityAndLimitsAndADraggedScoreIsRounded) {
    // The mode choice's right arrow.
    const Rectangle mode = Row(1);
    // The split takes the row's label, so the text passed here has to match the one the page draws
    // for the arrow to be found.
    const ui::hub_setup::detail::ValueColumn column = ui::hub_setup::detail::SplitValueColumn(mode, "Mode", Scale());
    const ui::hub_setup::detail::ChoiceZones zones = ui::hub_setup::detail::ChoiceArrowZones(column.box, Scale());
    Click(Page, Centre(zones.right));
    ASSERT_EQ(view.sessionSetup.config.mode, 2);
    EXPECT_EQ(view.sessionSetup.config.maxPlayers, 2);
    EXPECT_EQ(view.sessionSetup.config.scoreLimit, 20);
    EXPECT_EQ(view.sessionSetup.config.timeLimitMinutes, 10);
    Frame(Page);
    EXPECT_NE(recorder.FindText("Score limite"), nullptr);

    // Row 3 is taken only now, once the mode is duel, since the score limit is one of the rows
    // duel adds.
    const Rectangle score = Row(3);
    const ui::hub_setup::detail::ValueColumn box = ui::hub_setup::detail::SplitValueColumn(score, "Score limite", Scale());
    const ui::hub_setup::detail::SliderTrack track = ui::hub_setup::detail::SliderGeometry(box.box, Scale());
    // 0.376 of the track falls between two whole scores, so the stored 38 shows the rounding. The
    // release frame at the same point must leave it unchanged.
    const float x = track.x0 + 0.376f * track.length, y = score.y + 0.5f * score.height;
    Frame(Page, Input{x, y, true, true, false});
    EXPECT_EQ(view.sessionSetup.config.scoreLimit, 38);
    Frame(Page, Input{x, y, false, false, true});
    EXPECT_EQ(view.sessionSetup.config.scoreLimit, 38);
    // While a start is under way the limits stay as they are.
    view.sessionSetup.awaitingConfirmation = true;
    // A press at nine tenths of the track would move the score far from 38 if the slider still
    // took input.
    Frame(Page, Input{track.x0 + 0.9f * track.length, y, true, true, false});
    EXPECT_EQ(view.sessionSetup.config.scoreLimit, 38);
}

TEST_F(LocalSetup, WithoutMapsTheLaunchIsDisabledUnderNoMapInstalled) {
    Frame(Page);
    EXPECT_NE(recorder.FindText("AUCUNE CARTE INSTALLÉE"), nullptr);
    EXPECT_NE(recorder.FindText("Choisir une carte"), nullptr) << "the single map item";
    Click(Page, Centre(Launch()));
    EXPECT_FALSE(actions.startLocalGame);
    // "Choisir une carte" opens the maps page.
    Click(Page, Centre(ChooseMap()));
    EXPECT_EQ(actions.requestedPage, 9);
}

// Walks the launch through its states in order: maps listed but none chosen, a map chosen and
// loaded, a start awaiting confirmation, then the host panel open.
TEST_F(LocalSetup, AChosenLoadedMapEnablesTheLaunchAndTheStartLocksEverything) {
    Maps(3, false);
    Frame(Page);
    EXPECT_NE(recorder.FindText("CARTE À SÉLECTIONNER"), nullptr);
    Click(Page, Centre(Launch()));
    EXPECT_FALSE(actions.startLocalGame);
    Maps(3, true);
    Frame(Page);
    EXPECT_EQ(recorder.FindText("CARTE À SÉLECTIONNER"), nullptr);
    Click(Page, Centre(Launch()));
    EXPECT_TRUE(actions.startLocalGame);
    view.sessionSetup.awaitingConfirmation = true;
    view.sessionSetup.statusText = "Démarrage du serveur local...";
    Frame(Page);
    EXPECT_NE(recorder.FindText("EN COURS…"), nullptr);
    EXPECT_NE(recorder.FindText("Démarrage du serveur local..."), nullptr);
    // The map is still loaded here, so only the pending start can hold the launch back. The
    // button's place is computed again because the status text is now part of the layout.
    Click(Page, Centre(Launch()));
    EXPECT_FALSE(actions.startLocalGame);
    view.sessionSetup.awaitingConfirmation = false;
    view.sessionSetup.hostPanelOpen = true;
    Frame(Page);
    EXPECT_NE(recorder.FindText("GESTION DU SERVEUR"), nullptr);
    EXPECT_NE(recorder.FindText("APPLIQUER ET RELANCER"), nullptr);
}

TEST_F(LocalSetup, ATallBodyScrollsAndAWindowItFitsResetsTheOffset) {
    SetWindowSize(520, 500);  // one column, taller than the page
    // A reference to the page's own scroll slot, indexed by page number 12, so the later checks
    // read what the page wrote there while drawing.
    auto& offset = ui::MenuInteractionState().scrollOffset[12];
    offset = 60.0f;
    Frame(Page);
    EXPECT_FLOAT_EQ(offset, 60.0f);
    const ui::UiDrawRecord* heading = recorder.FindText("RÈGLES DE PARTIE");
    ASSERT_NE(heading, nullptr);
    const ui::PageLayout page = ui::ResolveHubPageLayout(520, 500);
    // The heading normally sits inside the rules panel, below the content's top edge; only the 60
    // unit offset can carry it above that edge.
    EXPECT_LT(heading->rect.y, ui::PageContentWithoutSidebar(page).y) << "the body moved up by the offset";
    // The larger window holds the whole body, so the page must clear the old offset itself;
    // otherwise the body would stay shifted with nothing left to scroll.
    SetWindowSize(1280, 720);
    Frame(Page);
    EXPECT_FLOAT_EQ(offset, 0.0f);
}

}  // namespace
}  // namespace zm_setup_test
