// The equipment page's sections: the collection grid of each section, the
// action row under it with Apply, and the colour step; headless tables, then
// frames in a window under scripted pointer input with the local collection
// file in a configuration folder of the test's.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "infra/adapters/client_files/local_collection_file.h"
#include "infra/render/assets/hub_collection.h"
#include "infra/ui/pages/equipment_collection.h"
#include "infra/ui/pages/equipment_details.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/pages/shop_balance.h"
#include "tests/build_paths.h"
#include "tests/menu_header/menu_window.h"
#include "tests/server/temp_dir.h"

namespace zm_equipment_sections_test {

namespace ac = application::client;
namespace fs = std::filesystem;
using infra::adapters::LocalCollectionPreference;
using infra::ui::EquipmentLayout;
using infra::ui::equipment::Item;
using infra::ui::equipment::Step;
using infra::ui::equipment::Wardrobe;
namespace eq = infra::ui::equipment;

// Hand-made layout for calling the section bodies without the whole page. The body starts at (40,
// 60), the origin behind the literal 40s and 60s in the expected places below. The colour columns
// repeat the page's rule of 3 below a width of 430 and 4 from there, so Layout(600) gives four.
EquipmentLayout Layout(float width, float panel = 900) {
    EquipmentLayout layout;
    layout.panel = Rectangle{0, 0, panel, 600};
    layout.body.x = 40;
    layout.body.y = 60;
    layout.body.width = width;
    layout.scale = 1.0f;
    layout.colourColumns = width >= 430 ? 4 : 3;
    return layout;
}

// Signed in with a read shop: "forge" and "nacre" owned, "solar-aura" on sale.
ac::MenuViewState View() {
    // The equipped loadout keeps its defaults here; a test that needs something worn sets it on
    // the returned view. The offer's id "solar" differs from its item's id "solar-aura", so a
    // check can tell which of the two was passed on.
    ac::MenuViewState view;
    view.account.accountState = 3;
    view.account.playerId = "p1";
    view.shop.enabled = true;
    view.shop.loaded = true;
    view.shop.currency = "Éclats";
    view.shop.owned = {"forge", "nacre"};
    ac::ShopOfferView solar;
    solar.id = "solar";
    solar.name = "Aura solaire";
    solar.price = 1200;
    solar.items = {ac::ShopItemView{"solar-aura", "aura", "Aura solaire", "Une aura."}};
    view.shop.offers = {solar};
    return view;
}

// The local collection in a configuration folder of the test's.
class LocalFolder {
public:
    // APPDATA has to be set before the save, or the empty choice would be written to the real
    // configuration folder. Saving it also clears the choice cached in the process, which an
    // earlier test may have filled.
    LocalFolder() {
        ::setenv("APPDATA", folder_.path().c_str(), 1);
        infra::adapters::SaveLocalCollection(LocalCollectionPreference{});
    }
    // The save comes before APPDATA is unset so that it still lands in the test's folder. That
    // folder exists until this body ends, because members are destroyed after it.
    ~LocalFolder() {
        infra::adapters::SaveLocalCollection(LocalCollectionPreference{});
        ::unsetenv("APPDATA");
    }
    const fs::path& path() const { return folder_.path(); }

private:
    zm_test::TempDir folder_;
};

TEST(EquipmentGrid, SectionsListTheirPiecesInOrder) {
    // Section 6, the profile frame, has no pieces, and a section out of range gives an empty list
    // too.
    const std::pair<int, size_t> counts[] = {{0, 10}, {1, 11}, {2, 5}, {3, 2}, {4, 4}, {5, 1}, {6, 0}, {-1, 0}};
    for (const auto& [section, count] : counts) EXPECT_EQ(eq::Entries(section).size(), count) << section;
    EXPECT_EQ(eq::Entries(1)[1], (Item{3, 0}));
    EXPECT_EQ(eq::Entries(1)[2], (Item{7, 2}));
    EXPECT_EQ(eq::CollectionLabel(Item{7, 0}), "");
    EXPECT_EQ(eq::CollectionLabel(Item{0, 9}), "Vêpre");
    EXPECT_EQ(eq::CollectionLabel(Item{0, 0}), "Cardinal");
}

// Characters take 3 columns in a panel below 340 wide and 5 from there, whatever the body's width.
// The other sections fit as many as the width allows, at least one and no more than they have
// pieces: 2000 px stops at section 1's eleven, 1000 px at section 4's four.
TEST(EquipmentGrid, ColumnsFollowThePanelForCharactersAndTheWidthElsewhere) {
    struct Case {
        int section;
        float width, panel;
        int columns;
    };
    const Case cases[] = {{0, 600, 339, 3}, {0, 600, 340, 5}, {0, 200, 900, 5}, {5, 900, 900, 1},
                          {1, 2000, 900, 11}, {1, 400, 900, 4}, {2, 95, 900, 1}, {4, 1000, 900, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(eq::detail::CollectionColumns(c.section, Layout(c.width, c.panel)), c.columns)
            << c.section << " " << c.width;
    }
    // Ten characters in three columns: four rows.
    EXPECT_FLOAT_EQ(eq::detail::CollectionGridBottom(0, Layout(600, 300)), 60 + 33 + 3 * 84 + 78 + 12);
    // A body 400 wide gives section 2 four columns with three gaps of 6, so a tile is (400 - 18) /
    // 4 = 95.5 wide and the second starts at 40 + 95.5 + 6 = 141.5.
    const Rectangle second = eq::detail::CollectionTile(2, Layout(400), 1);
    EXPECT_FLOAT_EQ(second.width, (400 - 3 * 6) / 4.0f);
    EXPECT_FLOAT_EQ(second.x, 40 + second.width + 6);
}

// Each stage adds a stronger source without removing the weaker one: first the worn appearance
// alone, then a choice kept on this computer, then the item open in the details, which wins over
// the kept one.
TEST(EquipmentGrid, TheSelectedTileIsTheTriedTheKeptOrTheWornPiece) {
    LocalFolder local;
    ac::MenuViewState view = View();
    view.equipped.robotAppearance = 3;  // "Astre" wears the wings
    Wardrobe wardrobe;
    wardrobe.section = 3;
    EXPECT_EQ(eq::detail::SelectedItem(view, wardrobe), (Item{9, 0}));
    EXPECT_EQ(eq::CollectionLabel(eq::detail::SelectedItem(view, wardrobe)), "Ailes stellaires");

    // Only the third place holds a choice, the one section 2 reads; its 0 resolves to Item{14, 0}.
    ASSERT_TRUE(infra::adapters::SaveLocalCollection(LocalCollectionPreference{-1, -1, 0, -1}));
    wardrobe.section = 2;
    EXPECT_EQ(eq::detail::SelectedItem(view, wardrobe), (Item{14, 0}));  // "Comète" kept on this computer
    wardrobe.step = Step::Details;
    wardrobe.item = Item{13, 0};
    EXPECT_EQ(eq::detail::SelectedItem(view, wardrobe), (Item{13, 0}));
}

// Apply has two separate effects: a request to equip a shop piece, left in shopItemId, and a
// direct change of the loadout. The table covers each alone, both together and neither.
TEST(EquipmentDetails, ApplyGoesThroughTheShopForShopPiecesNotWorn) {
    struct Case {
        const char* name;
        Item item;
        int section;
        Step step;
        uint8_t colour;
        std::string equipItem;
        bool loadoutChanged;
    };
    // The forge rows show how the two effects combine. From the details only the request is made.
    // From the colours with 6 against the loadout's 0, the request goes out and the loadout
    // changes at once; with 0 against 0 there is no colour to write, so only the request remains.
    // A worn or standard piece needs no request, and a piece not owned changes nothing.
    const Case cases[] = {
        {"forge owned, not worn", Item{3, 0}, 1, Step::Details, 0, "forge", false},
        {"forge recoloured", Item{3, 0}, 1, Step::Colors, 6, "forge", true},
        {"forge in its loadout colour", Item{3, 0}, 1, Step::Colors, 0, "forge", false},
        {"worn skin recoloured", Item{0, 4}, 0, Step::Colors, 5, "", true},
        {"skin not owned", Item{0, 5}, 0, Step::Details, 0, "", false},
        {"standard launcher", Item{1, 0}, 1, Step::Colors, 7, "", true},
        {"solar aura not owned", Item{5, 0}, 4, Step::Details, 0, "", false},
    };
    for (const Case& c : cases) {
        ac::MenuViewState view = View();
        view.equipped.robotAppearance = 4;  // "nacre", owned and worn
        view.equipped.launcherAppearance = 0;
        view.equipped.launcherSkin = 0;
        ac::MenuActions actions;
        Wardrobe wardrobe;
        wardrobe.section = c.section;
        wardrobe.item = c.item;
        wardrobe.step = c.step;
        wardrobe.colour = c.colour;
        // Copied before Apply, which writes into view.equipped in place.
        const application::CosmeticLoadout before = view.equipped;
        eq::Apply(view, actions, wardrobe);
        EXPECT_EQ(actions.shopItemId, c.equipItem) << c.name;
        EXPECT_EQ(view.equipped != before, c.loadoutChanged) << c.name;
        // Recolouring the forge has to set its appearance together with the colour, since the
        // loadout started on the standard launcher.
        if (c.loadoutChanged && c.item.kind == 3) {
            EXPECT_EQ(view.equipped.launcherAppearance, 1) << c.name;
            EXPECT_EQ(view.equipped.launcherSkin, c.colour) << c.name;
        }
    }
}

// With no progress, the colours tied to an achievement stay shut: 16 - 12 = 4. The filter test
// below expects the same four in its "Disponibles (4)" label, and the last test applies colour 2,
// one of the open ones.
TEST(EquipmentColours, TwelveLockedRobotColoursLeaveFourAvailable) {
    const ac::MenuViewState view = View();  // no profile, no tutorial progress
    int open = 0;
    for (application::Colorway c = 0; c < 16; ++c) open += eq::detail::RobotColourUnlocked(view, c) ? 1 : 0;
    EXPECT_EQ(open, 4);
    EXPECT_STREQ(eq::detail::ColourAchievement(15), "eliminations_500");
    EXPECT_STREQ(eq::detail::ColourAchievement(2), "");
}

// Draws single section bodies in a window. The view and the wardrobe last from frame to frame, as
// they do on the page, while the actions and the draw records belong to one frame.
class EquipmentWindow : public zm_menu_test::MenuWindow {
protected:
    void SetUp() override {
        MenuWindow::SetUp();
        // The recorder is registered by address. Draw later assigns a new value to the same
        // member, so the registration stays good.
        infra::ui::SetUiDrawRecorder(&recorder);
        view = View();
        view.currentPage = 8;
        // The tried outfit lives outside the fixture, so it is emptied before and after each test
        // to keep one test's try-on out of the next.
        eq::OutfitFor(view) = eq::WorkshopOutfit{};
    }
    void TearDown() override {
        eq::OutfitFor(view) = eq::WorkshopOutfit{};
        MenuWindow::TearDown();
    }
    // One frame of a section body; the recorder holds that frame's draws.
    void Draw(const std::function<void(ac::MenuActions&)>& body, const Input& in = Input{5, 5}) {
        // Replacing the recorder drops the previous frame's records, so a pointer from Text must
        // not be used after another Draw. Callers take its Centre first or look the text up again.
        recorder = infra::ui::UiDrawRecorder{};
        actions = ac::MenuActions{};
        // Frame hands back an image of the screen that the caller has to free; the checks here
        // read the records instead.
        UnloadImage(Frame(view, in, [&] { body(actions); }));
    }
    // A click takes two frames, the button going down in the first and up in the second. Since
    // Draw resets the actions and the recorder, what a test reads afterwards comes from the
    // release frame alone.
    void ClickAt(Vector2 at, const std::function<void(ac::MenuActions&)>& body) {
        Draw(body, Input{at.x, at.y, true, true, false, false});
        Draw(body, Input{at.x, at.y, false, false, true, false});
    }
    const infra::ui::UiDrawRecord* Text(const std::string& text) const { return recorder.FindText(text); }
    static Vector2 Centre(const infra::ui::UiDrawRecord& r) {
        return Vector2{r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2};
    }

    ac::MenuViewState view;
    ac::MenuActions actions;
    Wardrobe wardrobe;
    infra::ui::UiDrawRecorder recorder;
};

TEST_F(EquipmentWindow, ATileOpensTheDetailsAndCancellingTheTryOnEmptiesEverySlot) {
    LocalFolder local;
    Open(1280, 720, false);
    const EquipmentLayout layout = Layout(600);
    wardrobe.section = 4;
    // The section is held both in the wardrobe and in the menu's interaction state. A tab click
    // sets the two together, but these tests bypass the tabs and must set both.
    infra::ui::MenuInteractionState().equipmentSection = 4;
    const auto grid = [&](ac::MenuActions& a) { eq::DrawCollection(view, a, layout, wardrobe); };
    Draw(grid);
    EXPECT_NE(Text("Actif dans cet emplacement."), nullptr);  // nothing tried, nothing kept
    EXPECT_EQ(recorder.OfKind(infra::ui::UiDrawKind::Icon).size(), 1u);  // the solar aura is not owned
    // Index 3 is the last of the four auras, Item{11, 0}. The click lands 20 px below the tile's
    // top, above its label.
    const Rectangle boreal = eq::detail::CollectionTile(4, layout, 3);
    ClickAt(Vector2{boreal.x + boreal.width / 2, boreal.y + 20}, grid);
    EXPECT_EQ(wardrobe.step, Step::Details);
    EXPECT_EQ(wardrobe.item, (Item{11, 0}));
    EXPECT_EQ(recorder.clicks, 1);

    // Two slots are filled, one of them for a section not on view, to show that cancelling clears
    // the whole outfit and not just the current section.
    eq::WorkshopOutfit& outfit = eq::OutfitFor(view);
    outfit.slots[0] = Item{0, 4};
    outfit.slots[4] = Item{11, 0};
    // The tile click left the wardrobe in the details; the cancel button is looked for in the
    // collection step.
    wardrobe.step = Step::Collection;
    Draw(grid);
    const infra::ui::UiDrawRecord* cancel = Text("Annuler l’essayage");
    ASSERT_NE(cancel, nullptr);
    ClickAt(Centre(*cancel), grid);
    EXPECT_EQ(outfit.Active(), outfit.slots.end());
}

TEST_F(EquipmentWindow, AFailedLocalResetShowsTheNoticeAndKeepsTheChoice) {
    LocalFolder local;
    Open(1280, 720, false);
    ASSERT_TRUE(infra::adapters::SaveLocalCollection(LocalCollectionPreference{-1, 1, -1, 0}));
    // Taken while APPDATA still names the test's folder, so the later reads check the file that
    // was really saved and not the blocked place.
    const fs::path file = infra::adapters::LocalCollectionFile();
    const EquipmentLayout layout = Layout(600);
    wardrobe.section = 3;
    infra::ui::MenuInteractionState().equipmentSection = 3;
    const auto grid = [&](ac::MenuActions& a) { eq::DrawCollection(view, a, layout, wardrobe); };
    Draw(grid);
    const infra::ui::UiDrawRecord* reset = Text("Réinitialiser la tenue locale");
    ASSERT_NE(reset, nullptr);
    // The configuration folder cannot be written: its place is taken by a plain file.
    const fs::path blocked = local.path() / "blocked";
    // The temporary stream closes at the end of this statement, so the file exists before the
    // click. No folder or file can be created beneath a plain file, which makes the save fail even
    // for a user whom permissions would not stop.
    std::ofstream(blocked) << "not a folder";
    ::setenv("APPDATA", blocked.c_str(), 1);
    ClickAt(Centre(*reset), grid);
    EXPECT_EQ(view.equipmentNotice, "Choix actif · sauvegarde impossible");
    // A failed save must leave the cache and the file agreeing on the old choice; clearing only
    // the cache would bring the outfit back at the next start.
    EXPECT_EQ(infra::adapters::LocalCollection(), (LocalCollectionPreference{-1, 1, -1, 0}));
    EXPECT_EQ(infra::adapters::ReadLocalCollectionFile(file), (LocalCollectionPreference{-1, 1, -1, 0}));

    // Writable again: the reset empties the file and the cache at once.
    ::setenv("APPDATA", local.path().c_str(), 1);
    // The blocked click replaced the records, so the button has to be drawn and found again.
    Draw(grid);
    reset = Text("Réinitialiser la tenue locale");
    ASSERT_NE(reset, nullptr);
    ClickAt(Centre(*reset), grid);
    EXPECT_EQ(infra::adapters::LocalCollection(), LocalCollectionPreference{});
    EXPECT_EQ(infra::adapters::ReadLocalCollectionFile(file), LocalCollectionPreference{});
}

TEST_F(EquipmentWindow, TheActionRowSaysWhatThePieceAllows) {
    LocalFolder local;
    Open(1280, 720, false);
    const EquipmentLayout layout = Layout(600);
    const auto row = [&](ac::MenuActions& a) { eq::DrawDetails(view, a, layout, wardrobe); };
    // Cyan while the amber preset is worn: it takes the amber colour, so it is what is worn.
    view.equipped.grenadeSkin = 1;
    wardrobe.section = 2;
    infra::ui::MenuInteractionState().equipmentSection = 2;
    // BeginStep takes the loadout because the step starts from the colour worn there.
    eq::BeginStep(wardrobe, Step::Details, Item{2, 0}, view.equipped);
    Draw(row);
    EXPECT_NE(Text("Actif dans cet emplacement."), nullptr);
    EXPECT_NE(Text("Modifier"), nullptr);
    EXPECT_EQ(Text("Essayer"), nullptr);

    // A shop piece not owned: its price and the way to the shop.
    wardrobe.section = 4;
    infra::ui::MenuInteractionState().equipmentSection = 4;
    eq::BeginStep(wardrobe, Step::Details, Item{5, 0}, view.equipped);
    Draw(row);
    EXPECT_NE(Text("1 200 Éclats"), nullptr);
    const infra::ui::UiDrawRecord* shop = Text("Voir en boutique");
    ASSERT_NE(shop, nullptr);
    ClickAt(Centre(*shop), row);
    // Page 15 is the shop. The resume flag is what lets the equipment page reopen on this piece on
    // the way back, and the pending id names the offer that contains the aura, "solar", not the
    // item.
    EXPECT_EQ(actions.requestedPage, 15);
    EXPECT_TRUE(wardrobe.resumeOnReturn);
    EXPECT_EQ(infra::ui::shop::ShopInteraction().pending_offer_id, "solar");

    // The forge launcher owned but not worn is equipped through the shop.
    wardrobe.section = 1;
    infra::ui::MenuInteractionState().equipmentSection = 1;
    eq::BeginStep(wardrobe, Step::Details, Item{3, 0}, view.equipped);
    Draw(row);
    const infra::ui::UiDrawRecord* equip = Text("Équiper");
    ASSERT_NE(equip, nullptr);
    ClickAt(Centre(*equip), row);
    EXPECT_EQ(actions.shopItemId, "forge");
    // The details step only asks for the piece; the loadout stays on the standard launcher.
    EXPECT_EQ(view.equipped.launcherAppearance, 0);
}

TEST_F(EquipmentWindow, TheAvailableFilterPacksTheUnlockedChipsFromTheFirstCell) {
    Open(1280, 720, false);
    const EquipmentLayout layout = Layout(600);
    const auto colours = [&](ac::MenuActions& a) { eq::DrawColors(view, a, layout, wardrobe); };
    eq::BeginStep(wardrobe, Step::Colors, Item{0, 0}, view.equipped);
    Draw(colours);
    const infra::ui::UiDrawRecord* only = Text("Disponibles (4)");
    ASSERT_NE(only, nullptr);
    EXPECT_NE(Text("Appliquer"), nullptr);  // a free colour, already worn
    ClickAt(Centre(*only), colours);
    EXPECT_TRUE(wardrobe.availableOnly);
    Draw(colours);
    EXPECT_EQ(Text("RUBY"), nullptr);
    const infra::ui::UiDrawRecord* classic = Text("CLASSIC");
    const infra::ui::UiDrawRecord* amethyst = Text("AMETHYST");
    ASSERT_NE(classic, nullptr);
    ASSERT_NE(amethyst, nullptr);
    // Four chips: the first three on the first row of four, the fourth at its end.
    const float cw = (600 - 3 * 8) / 4.0f;
    EXPECT_GE(classic->rect.x, layout.body.x);
    EXPECT_LT(classic->rect.x, layout.body.x + cw);
    EXPECT_GE(amethyst->rect.x, layout.body.x + 3 * (cw + 8));
    EXPECT_LT(amethyst->rect.y, layout.body.y + 230 + 60);

    // A locked colour chosen on the full grid leads to its achievement.
    wardrobe.availableOnly = false;
    // Colour 4 is tied to the achievement "wins_1", so the step offers the way to it on page 10 in
    // place of Apply. The target is handed over separately and consumed when read.
    wardrobe.colour = 4;
    Draw(colours);
    EXPECT_EQ(Text("Appliquer"), nullptr);
    const infra::ui::UiDrawRecord* see = Text("Voir le succès");
    ASSERT_NE(see, nullptr);
    ClickAt(Centre(*see), colours);
    EXPECT_EQ(actions.requestedPage, 10);
    EXPECT_EQ(infra::ui::MenuInteractionState().profileTab, 3);
    EXPECT_EQ(infra::ui::ConsumeProfileAchievementTarget(), "wins_1");
    EXPECT_TRUE(wardrobe.resumeOnReturn);
    // An account that cannot play yet only sees the lock.
    view.account.hasAccountService = true;
    // With an account service present and local play not allowed, the colour step shows the lock
    // text.
    view.account.canPlayLocal = false;
    Draw(colours);
    EXPECT_NE(Text("Verrouillé"), nullptr);
}

// Labels are matched by where they were drawn, so a tile whose drawing and computed rectangle
// drift apart fails here. Section 6 is left out because it has no tiles.
TEST_F(EquipmentWindow, EverySectionsTilesAndTheActionRowSitAtTheirComputedPlaces) {
    LocalFolder local;
    Open(1280, 720, false);
    const EquipmentLayout layout = Layout(600);
    for (int section = 0; section < 6; ++section) {
        // A fresh wardrobe keeps the step and item of one section from carrying over into the
        // next.
        wardrobe = Wardrobe{};
        wardrobe.section = section;
        infra::ui::MenuInteractionState().equipmentSection = section;
        Draw([&](ac::MenuActions& a) { eq::DrawCollection(view, a, layout, wardrobe); });
        const std::vector<Item> items = eq::Entries(section);
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string label = eq::CollectionLabel(items[i]);
            if (label.empty()) continue;
            const Rectangle tile = eq::detail::CollectionTile(section, layout, (int)i);
            bool found = false;
            for (const infra::ui::UiDrawRecord& d : recorder.draws) {
                if (d.kind != infra::ui::UiDrawKind::Text || d.text != label) continue;
                const Vector2 c = Centre(d);
                // The label's centre must fall in a band 20 px high that starts 53 px below the
                // tile's top.
                found = found || CheckCollisionPointRec(c, Rectangle{tile.x, tile.y + 53, tile.width, 20});
            }
            EXPECT_TRUE(found) << section << " " << label;
        }
    }
    // The row under the grid: "Équiper" in its right cell.
    wardrobe.section = 0;
    infra::ui::MenuInteractionState().equipmentSection = 0;
    eq::BeginStep(wardrobe, Step::Details, Item{0, 4}, view.equipped);  // "nacre", owned, not worn
    // The grid and the row are drawn in the same frame, as the row's place depends on where the
    // grid ends.
    Draw([&](ac::MenuActions& a) {
        eq::DrawCollection(view, a, layout, wardrobe);
        eq::DrawDetails(view, a, layout, wardrobe);
    });
    // Ten characters in five columns make two rows, so the grid ends at 60 + 33 + 84 + 78 + 12 =
    // 267.
    const float B = eq::detail::CollectionGridBottom(0, layout);
    // The left cell is 150 wide with a gap of 10, which puts the right cell at x 200 with a width
    // of 440.
    const Rectangle right{layout.body.x + 150 + 10, B, 600 - 160, 36};
    const infra::ui::UiDrawRecord* equip = Text("Équiper");
    ASSERT_NE(equip, nullptr);
    EXPECT_TRUE(CheckCollisionPointRec(Centre(*equip), right));
    // The click aims at the computed cell's centre and not at the text found, so it checks the
    // button's clickable area as well.
    ClickAt(Vector2{right.x + right.width / 2, right.y + right.height / 2}, [&](ac::MenuActions& a) {
        eq::DrawCollection(view, a, layout, wardrobe);
        eq::DrawDetails(view, a, layout, wardrobe);
    });
    EXPECT_EQ(actions.shopItemId, "nacre");
}

TEST_F(EquipmentWindow, ApplyingANewRobotColourWearsItAndReturnsToTheActionRow) {
    LocalFolder local;
    Open(1280, 720, false);
    const EquipmentLayout layout = Layout(600);
    const auto colours = [&](ac::MenuActions& a) { eq::DrawColors(view, a, layout, wardrobe); };
    eq::BeginStep(wardrobe, Step::Colors, Item{0, 0}, view.equipped);
    Draw(colours);
    EXPECT_EQ(Text("Comparer"), nullptr);  // nothing differs yet
    const infra::ui::UiDrawRecord* emerald = Text("EMERALD");
    ASSERT_NE(emerald, nullptr);
    ClickAt(Centre(*emerald), colours);
    EXPECT_EQ(wardrobe.colour, 2);
    // Choosing a colour takes effect on the release frame; one more frame is drawn so that the
    // comparison is checked against the new colour.
    Draw(colours);
    ASSERT_NE(Text("Comparer"), nullptr);
    // 0.58 * 600 is 348, so the cap of 254 applies and the button's centre is at (167, 189).
    const Rectangle apply{layout.body.x, layout.body.y + 105, std::min(0.58f * 600, 254.0f), 48};
    ClickAt(Vector2{apply.x + apply.width / 2, apply.y + apply.height / 2}, colours);
    EXPECT_EQ(view.equipped.characterSkin, 2);
    EXPECT_EQ(wardrobe.step, Step::Details);
    EXPECT_EQ(wardrobe.colour, 2);  // read back from the loadout now worn
    // The standard robot is no shop piece, so the loadout changes directly and no request is left.
    EXPECT_TRUE(actions.shopItemId.empty());
}

}  // namespace zm_equipment_sections_test
