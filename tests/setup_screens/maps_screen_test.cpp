// The map library page: its search and pages as tables, then whole page
// frames at 1280 x 720 (wide) and 800 x 600 (compact) over maps written to a
// temporary folder, with the cards, the pager, the preview panel and the
// bottom bar found where the page layout puts them.

#include <algorithm>
#include <cmath>

#include "infra/ui/menus/maps_screen.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/setup_screens/setup_fixture.h"

namespace zm_setup_test {
namespace {

namespace ui = infra::ui;

// Wraps the entries in an immutable shared catalogue and leaves the rest of the view at its
// defaults. The indices the tests expect back are positions in this vector.
ac::MenuViewState CatalogView(std::vector<ac::MapCatalogEntry> entries) {
    ac::MenuViewState view;
    view.sessionSetup.catalog = std::make_shared<const ac::MapCatalog>(std::move(entries));
    return view;
}

ac::MapCatalogEntry Entry(const std::string& name, const std::string& path, bool shipped) {
    ac::MapCatalogEntry entry;
    entry.name = name;
    entry.path = path;
    entry.shipped = shipped;
    return entry;
}

// Each case gives a search and a tab, and expects the catalogue indices that pass both. Tab 0
// keeps shipped entries and tab 1 the others; tab 9 applies no filter of its own.
TEST(MapsScreenRules, SearchLowersAsciiLettersOnlyAndReadsTheDisplayNameAlone) {
    // The paths hold "zz" and "zmmap", which no display name contains, so a search that also read
    // paths would show up as an extra index.
    const ac::MenuViewState view = CatalogView({Entry("Crète", "maps/zz/crete.zmmap", true),
                                                Entry("Delta", "maps/delta.zmmap", true),
                                                Entry("Éther", "perso/ether.zmmap", false)});
    struct Case {
        const char* search;
        int tab;
        std::vector<int> found;
    };
    const Case cases[] = {
        {"", 0, {0, 1}},          // built-in maps
        {"", 1, {2}},             // personal maps
        {"", 9, {0, 1, 2}},       // any other tab lists everything
        {"CR", 0, {0}},           // ASCII capitals find lower case
        {"E", 0, {0, 1}},         // "E" finds the plain e of "Crète" and "Delta"
        {"È", 0, {}},             // a capital È never finds è
        {"è", 0, {0}},
        {"éther", 1, {}},         // É stays a capital
        {"Éther", 1, {2}},
        {"zz", 0, {}},            // letters of the path alone
        {"zmmap", 9, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::detail::MapsMatches(view, c.tab, c.search), c.found) << '"' << c.search << "\" tab " << c.tab;
    }
    ac::MenuViewState favourites = view;
    // Favourites are stored as paths, here in the reverse of catalogue order. The answer {1, 2}
    // shows that the catalogue sets the order, and that a favourite whose path matches no entry is
    // dropped.
    favourites.favouriteMaps = {"perso/ether.zmmap", "maps/delta.zmmap", "maps/gone.zmmap"};
    EXPECT_EQ(ui::detail::MapsMatches(favourites, 2, ""), (std::vector<int>{1, 2})) << "catalogue order";
    EXPECT_TRUE(ui::detail::MapsMatches(ac::MenuViewState{}, 9, "").empty()) << "no catalogue";
}

TEST(MapsScreenRules, ResultsFallIntoPagesOfSix) {
    const int results[] = {0, 1, 6, 7, 12, 13};
    // The count rounds up and never falls below one: 0 results still make one page, 6 fill one
    // exactly, 7 open a second and 13 a third.
    const int pages[] = {1, 1, 1, 2, 2, 3};
    for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(ui::detail::MapsPageCount(results[i]), pages[i]);
}

// Where the page puts its parts for a window, as the layout rules give them.
struct MapsGeometry {
    float s = 0.0f;
    bool compact = false;
    Rectangle content{};
    // One rectangle for each card on the current page, row by row from the left. `panel` stays
    // empty in the compact layout and `bar` in the wide one.
    std::vector<Rectangle> cards;
    Rectangle previous{}, next{};
    Rectangle panel{};
    Rectangle bar{};
};

// Works the positions out again, sharing just the page layout and its content area with the page,
// so a moved part shows up as a missing box. `shown` is the number of cards on the current page,
// not in the whole result. `pages` matters only when compact, where it moves the grid down.
MapsGeometry ExpectedGeometry(float width, float height, int shown, int pages) {
    MapsGeometry e;
    const ui::PageLayout layout = ui::ResolveHubPageLayout(width, height);
    e.s = layout.scale;
    e.compact = layout.stacked;
    e.content = ui::PageContentWithoutSidebar(layout);
    const float s = e.s, x = e.content.x, W = e.content.width, right = x + W;
    const float bottom = e.content.y + e.content.height;
    const float y1 = e.content.y + (e.compact ? 54.0f : 90.0f) * s;
    const float pagerY = y1 + (e.compact ? 55.0f * s : 0.0f);
    e.previous = Rectangle{right - 134.0f * s, pagerY, 60.0f * s, 42.0f * s};
    e.next = Rectangle{right - 60.0f * s, pagerY, 60.0f * s, 42.0f * s};
    // Compact puts the pager in a row of its own, 55 to 97 units below y1, so the grid starts at
    // 106. With a single page that row is given back and the grid starts at 55. When wide the
    // pager sits at y1 itself and the grid always starts at 60.
    const float g = y1 + (e.compact ? (pages == 1 ? 55.0f : 106.0f) : 60.0f) * s;
    const float viewportHeight = std::max(1.0f, bottom - g - (e.compact ? 80.0f * s : 0.0f));
    // These 14 pixels are not multiplied by the scale, unlike the other distances here.
    const float inner = W - 14.0f;  // the scroll area's gutter
    const float G = e.compact ? inner : 0.65f * inner;
    // Never more columns than cards, so a lone card is measured as one column. Four cards with G =
    // 806 get three columns, and with G = 780 two.
    const int columns = std::min(e.compact ? 2 : (G >= 800.0f ? 3 : 2), shown);
    // Cards share the width left after the gaps, up to a cap. At scale 1 with G = 780, two columns
    // give (780 - 18) / 2 = 381, while a single card would get 780 and is held at 470.
    const float w = std::min((G - (columns - 1) * 18.0f * s) / columns, std::max(340.0f, 470.0f * s));
    // The height follows the width at 0.72 and is then held between 140 and 340 scaled units: a
    // card 381 wide is 274.32 high at scale 1.
    const float h = std::min(340.0f * s, std::max(140.0f * s, 0.72f * w));
    for (int j = 0; j < shown; ++j) {
        // Whole-number remainder and division give the column and the row: with three columns,
        // card 4 lands in column 1 of row 1.
        e.cards.push_back(Rectangle{x + (j % columns) * (w + 18.0f * s), g + (j / columns) * (h + 18.0f * s), w, h});
    }
    // The panel takes what the grid leaves beside it. It is at least 502 scaled units high, so in
    // a low window it can be taller than the visible area.
    if (!e.compact) e.panel = Rectangle{x + G + 22.0f * s, g, inner - G - 22.0f * s, std::max(502.0f * s, viewportHeight)};
    if (e.compact) e.bar = Rectangle{x, bottom - 72.0f * s, W, 72.0f * s};
    return e;
}

class MapsScreen : public SetupWindow {
protected:
    // `count` built-in maps "Carte 1" … with their maps loaded.
    void Catalog(int count) {
        std::vector<ac::MapCatalogEntry> entries;
        auto paths = std::make_shared<std::vector<std::string>>();
        for (int i = 0; i < count; ++i) {
            const std::string name = "Carte " + std::to_string(i + 1);
            ac::MapCatalogEntry entry = Entry(name, (folder / (name + ".zmmap")).string(), true);
            // Each map is one tile wider than the one before it, so a size shown on the page tells
            // which map it belongs to. The map is really written to the folder and read back.
            entry.preview = WrittenMap(name, 40 + i, 20);
            paths->push_back(entry.path);
            entries.push_back(std::move(entry));
        }
        // Paths and entries are filled in the same loop, so one index means the same map in both
        // lists.
        view.sessionSetup.localMaps = paths;
        view.sessionSetup.catalog = std::make_shared<const ac::MapCatalog>(std::move(entries));
        view.currentPage = ui::kMapsPage;
        view.mapsReturnPage = 12;
    }
    // Stands in for the client's answer to a choice: the page reports clicks in its actions, and
    // the view changes only when a test changes it. Call it after Catalog, since it reads the
    // catalogue, and keep the index in range.
    void Select(int index) {
        view.sessionSetup.selectedMapIndex = index;
        view.sessionSetup.selectedMap = (*view.sessionSetup.catalog)[(size_t)index].preview;
    }
    // Static, so it can be handed to Frame and Click as a plain function without a test object.
    static void Page(ac::MenuViewState& v, ac::MenuActions& a) { ui::DrawMapsScreen(v, a); }
    void Draw() { Frame(Page); }
    // Checks each card twice: a box recorded at its rectangle, and a pixel of the presented image
    // 10 pixels below its top edge. Both come from the latest frame, so a frame must be drawn
    // first.
    void CheckCards(const MapsGeometry& e) {
        for (size_t j = 0; j < e.cards.size(); ++j) {
            EXPECT_NE(BoxAt(e.cards[j]), nullptr) << "card " << j;
            const Vector2 c = Centre(e.cards[j]);
            EXPECT_NE(GetImageColor(presented, (int)c.x, (int)(e.cards[j].y + 10.0f)).b, 33) << "card " << j << " drawn";
        }
    }
};

TEST_F(MapsScreen, WideShowsSixCardsThePagerAndThePreviewPanelWhereTheLayoutPutsThem) {
    Open(1280, 720);
    Catalog(8);
    Select(1);
    Draw();
    // Eight maps make two pages, and the first one holds six cards.
    const MapsGeometry e = ExpectedGeometry(1280, 720, 6, 2);
    ASSERT_FALSE(e.compact);
    CheckCards(e);
    EXPECT_NE(BoxAt(e.previous), nullptr);
    EXPECT_NE(BoxAt(e.next), nullptr);
    EXPECT_NE(recorder.FindText("Page 1 / 2"), nullptr);
    EXPECT_NE(BoxAt(e.panel), nullptr) << "preview panel";
    EXPECT_NE(recorder.FindText("SÉLECTIONNÉE"), nullptr);
    // The chosen map's playable size: 41 × 20 tiles of 32 units.
    EXPECT_NE(recorder.FindText("1312 × 640 unités"), nullptr);
    EXPECT_EQ(recorder.FindText("CARTE SÉLECTIONNÉE"), nullptr) << "no bottom bar when wide";
}

TEST_F(MapsScreen, CompactShowsTwoColumnsAndTheBottomBarInsteadOfThePanel) {
    Open(800, 600);
    Catalog(8);
    Select(0);
    Draw();
    const MapsGeometry e = ExpectedGeometry(800, 600, 6, 2);
    ASSERT_TRUE(e.compact);
    CheckCards(e);
    // Both values come from the expected geometry, which CheckCards has just matched to the
    // recorded boxes. The third card standing under the first means the row broke after two.
    EXPECT_FLOAT_EQ(e.cards[2].x, e.cards[0].x) << "two columns";
    EXPECT_NE(BoxAt(e.previous), nullptr);
    EXPECT_NE(recorder.FindText("8 cartes"), nullptr);
    EXPECT_NE(BoxAt(e.bar), nullptr) << "bottom bar";
    EXPECT_NE(recorder.FindText("CARTE SÉLECTIONNÉE"), nullptr);
    EXPECT_NE(recorder.FindText("Carte 1"), nullptr);
    EXPECT_EQ(recorder.FindText("APERÇU DE CARTE"), nullptr) << "no preview panel";
    EXPECT_EQ(recorder.FindText("ZONE JOUABLE"), nullptr);
}

TEST_F(MapsScreen, ThirteenResultsMakeThreePagesWithOneCardOnTheLast) {
    Open(1280, 720);
    Catalog(13);
    // Thirteen maps make pages 0 to 2, so 7 has to come back as 2, whose single card is catalogue
    // index 12.
    ui::MenuInteractionState().mapsPage = 7;  // past the end: the last page shows
    Draw();
    EXPECT_EQ(ui::MenuInteractionState().mapsPage, 2) << "the page is clamped and written back";
    EXPECT_NE(recorder.FindText("Page 3 / 3"), nullptr);
    EXPECT_NE(recorder.FindText("Carte 13"), nullptr);
    EXPECT_EQ(recorder.FindText("Carte 12"), nullptr);
    EXPECT_EQ(actions.catalogPreviews, (std::vector<int>{12})) << "thumbnails for the shown card alone";
    const MapsGeometry e = ExpectedGeometry(1280, 720, 1, 3);
    // Drawing has already clamped the page, so a click that got through would be hard to see in
    // the text; the stored page index is what is compared.
    Click(Page, Centre(e.next));
    EXPECT_EQ(ui::MenuInteractionState().mapsPage, 2) << "the next button is disabled";
    Click(Page, Centre(e.previous));
    EXPECT_EQ(ui::MenuInteractionState().mapsPage, 1);
    // The recorder and the actions start empty on every frame, so a fresh frame is drawn to read
    // the new page. Page index 1 covers catalogue indices 6 to 11.
    Draw();
    EXPECT_NE(recorder.FindText("Page 2 / 3"), nullptr);
    EXPECT_EQ(actions.catalogPreviews, (std::vector<int>{6, 7, 8, 9, 10, 11}));
}

TEST_F(MapsScreen, AnotherTabOrSearchStartsAgainAtTheFirstPageAndTheTop) {
    Open(1280, 720);
    Catalog(13);
    auto& m = ui::MenuInteractionState();
    const MapsGeometry e = ExpectedGeometry(1280, 720, 6, 3);
    // The second tab starts 208 scaled units in: the first tab's 198 plus a gap of 10.
    const Rectangle personal{e.content.x + 208.0f * e.s, e.content.y, 198.0f * e.s, 56.0f * e.s};
    // The personal tab comes first so that the second click is a real change back. The loop then
    // ends on the built-in maps, which the search below needs.
    for (const Rectangle tab : {personal, Rectangle{e.content.x, e.content.y, 198.0f * e.s, 56.0f * e.s}}) {
        m.mapsPage = 2;
        m.scrollOffset[ui::kMapsPage] = 40.0f;
        Click(Page, Centre(tab));
        EXPECT_EQ(m.mapsPage, 0);
        EXPECT_FLOAT_EQ(m.scrollOffset[ui::kMapsPage], 0.0f);
    }
    EXPECT_EQ(m.mapsTab, 0);
    m.mapsPage = 1;
    // Written straight into the state instead of typed, so the page index stays at 1 until the
    // page draws and clamps it: five results make one page, whose index is 0.
    m.mapsSearch = "Carte 1";  // Carte 1 and Carte 10 to 13: one page
    Draw();
    EXPECT_EQ(m.mapsPage, 0) << "clamped to the single page";
    EXPECT_NE(recorder.FindText("5 cartes"), nullptr);
}

TEST_F(MapsScreen, TheHeartTogglesAFavouriteWithoutChoosingTheMapAndTheCardChoosesIt) {
    Open(1280, 720);
    Catalog(3);
    const MapsGeometry e = ExpectedGeometry(1280, 720, 3, 1);
    const Rectangle card = e.cards[1];
    // The heart lies inside the card, 8 scaled units from its top and right edges (51 - 43 = 8),
    // so the press falls on two overlapping targets and the heart must win.
    const Rectangle heart{card.x + card.width - 51.0f * e.s, card.y + 8.0f * e.s, 43.0f * e.s, 43.0f * e.s};
    Click(Page, Centre(heart));
    EXPECT_EQ(actions.favouriteToggle, 1);
    EXPECT_EQ(actions.selectLocalMap, -1);
    // The card's centre is clear of the heart, which ends 51 scaled units down while a card is at
    // least 140 high. The toggle reads -1 again because each frame starts with new actions.
    Click(Page, Centre(card));
    EXPECT_EQ(actions.selectLocalMap, 1);
    EXPECT_EQ(actions.favouriteToggle, -1);
    EXPECT_NE(recorder.FindText("3 cartes"), nullptr) << "one page: the counter";
}

TEST_F(MapsScreen, AnUnreadableCardTakesNoFocusAndCannotBeChosen) {
    Open(1280, 720);
    Catalog(3);
    Draw();
    // Taken while all three maps are readable, as the baseline for the count after one of them
    // fails.
    const int readableControls = ui::MenuInteractionState().controlCount;
    // The view's catalogue is const and shared, so the change is made on a copy that then replaces
    // it.
    std::vector<ac::MapCatalogEntry> entries = *view.sessionSetup.catalog;
    entries[2].previewFailed = true;
    entries[2].preview.reset();
    view.sessionSetup.catalog = std::make_shared<const ac::MapCatalog>(entries);
    Draw();
    EXPECT_EQ(ui::MenuInteractionState().controlCount, readableControls - 1) << "its heart stays";
    EXPECT_NE(recorder.FindText("FICHIER ILLISIBLE"), nullptr);
    const MapsGeometry e = ExpectedGeometry(1280, 720, 3, 1);
    Click(Page, Centre(e.cards[2]));
    EXPECT_EQ(actions.selectLocalMap, -1);
}

TEST_F(MapsScreen, VaruzodShowsItsQuarterOfThePlayModesIllustrationAndAsksForNoThumbnail) {
    Open(1280, 720);
    Catalog(3);
    std::vector<ac::MapCatalogEntry> entries = *view.sessionSetup.catalog;
    entries[0].name = "Varuzod";
    entries[2].name = "Varuzod";
    entries[2].shipped = false;  // a personal map of the same name has no picture of its own
    view.sessionSetup.catalog = std::make_shared<const ac::MapCatalog>(entries);
    // The third entry is now personal, so neither the built-in nor the personal tab would list all
    // three.
    ui::MenuInteractionState().mapsTab = 9;  // every map
    Draw();
    EXPECT_EQ(actions.catalogPreviews, (std::vector<int>{0, 1, 2})) << "no illustration loaded yet";

    // A 2 × 2 illustration in four flat colours: the duel quarter is the top right.
    Image picture = GenImageColor(64, 64, Color{200, 40, 40, 255});
    // Green covers the top right and blue the whole lower half, which leaves red at the top left.
    ImageDrawRectangle(&picture, 32, 0, 32, 32, Color{40, 200, 60, 255});
    ImageDrawRectangle(&picture, 0, 32, 64, 32, Color{40, 60, 200, 255});
    // The upload needs the open window. The texture joins the main menu assets, which the
    // fixture's TearDown passes to their unload function, so the test frees only the image.
    infra::render_internal::GetRenderState().assets.mainMenu.playModes = LoadTextureFromImage(picture);
    UnloadImage(picture);
    Draw();
    // Index 0 now has its picture and stops asking. Index 2 has the same name but is not shipped,
    // so it still asks.
    EXPECT_EQ(actions.catalogPreviews, (std::vector<int>{1, 2}));
    const MapsGeometry e = ExpectedGeometry(1280, 720, 3, 1);
    // The middle of the card's upper half, a quarter of the way down.
    const Vector2 art = Centre(Rectangle{e.cards[0].x, e.cards[0].y, e.cards[0].width, 0.5f * e.cards[0].height});
    // The green quarter, not the red or blue ones: under a loaded parallel run
    // the same pixel came out a few percent darker, so the test reads which
    // quarter shows rather than its exact shade.
    const Color shown = GetImageColor(presented, (int)art.x, (int)art.y);
    // Pure green (40, 200, 60) passes and still does at about four fifths of its brightness: 160
    // is above 150, and above 48 + 100. Red and blue fail the first condition at once.
    EXPECT_TRUE(shown.g > 150 && shown.g > shown.r + 100 && shown.g > shown.b + 100)
        << (int)shown.r << " " << (int)shown.g << " " << (int)shown.b;
}

TEST_F(MapsScreen, EmptyTabsAndSearchesSayWhyAndTheUseButtonNeedsALoadedMap) {
    Open(1280, 720);
    Catalog(2);
    // Nothing is a favourite here, so this tab is empty without any search. The search case below
    // uses a tab that does have maps, and so gets a different message.
    ui::MenuInteractionState().mapsTab = 2;
    Draw();
    EXPECT_NE(recorder.FindText("AUCUNE CARTE"), nullptr);
    EXPECT_EQ(recorder.FindText("APERÇU DE CARTE"), nullptr) << "no preview panel without results";
    ui::MenuInteractionState().mapsTab = 0;
    ui::MenuInteractionState().mapsSearch = "zzz";
    Draw();
    EXPECT_NE(recorder.FindText("AUCUN RÉSULTAT"), nullptr);
    EXPECT_NE(recorder.FindText("Effacer"), nullptr);
    // "Effacer" empties the search and the two maps come back.
    const MapsGeometry e = ExpectedGeometry(1280, 720, 2, 1);
    // The clear button takes the last 90 scaled units of the content's top row.
    const Rectangle clear{e.content.x + e.content.width - 90.0f * e.s, e.content.y, 90.0f * e.s, 56.0f * e.s};
    Click(Page, Centre(clear));
    EXPECT_TRUE(ui::MenuInteractionState().mapsSearch.empty());
    Draw();
    EXPECT_NE(recorder.FindText("2 cartes"), nullptr);
    // Nothing chosen: the panel invites a choice and its button stays inert.
    EXPECT_NE(recorder.FindText("APERÇU DE CARTE"), nullptr);
    // The button hangs from the panel's bottom edge: it starts 76 scaled units above it and is 54
    // high, which leaves 22 below.
    const Rectangle use{e.panel.x + 20.0f * e.s, e.panel.y + e.panel.height - 76.0f * e.s, e.panel.width - 40.0f * e.s,
                        54.0f * e.s};
    Click(Page, Centre(use));
    EXPECT_FALSE(actions.openLocalSetup);
    // The same click is repeated with a map in the view, so the selection is the only thing that
    // differs.
    Select(0);
    Click(Page, Centre(use));
    EXPECT_TRUE(actions.openLocalSetup);
}

}  // namespace
}  // namespace zm_setup_test
