// The equipment pieces: text ids both ways, sections, the piece a loadout
// shows, ownership, the pieces kept on this computer and the preview rules.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "infra/adapters/client_files/local_collection_file.h"
#include "infra/ui/pages/equipment_items.h"
#include "tests/server/temp_dir.h"

namespace zm_equipment_items_test {

using infra::adapters::LocalCollectionPreference;
using infra::ui::equipment::ArtId;
using infra::ui::equipment::Item;
using infra::ui::equipment::ItemById;
using infra::ui::equipment::WorkshopOutfit;

// Robot variants 0, 1, 11 and 255 all give "cardinal", so a variant without a name of its own
// falls back to the default. Launcher variant 0 shares "standard" with kind 1. An empty id means
// there is nothing to name, as for kinds 4 and 8 and for 16.
TEST(EquipmentItems, EachKindHasItsTextId) {
    struct Case {
        Item item;
        const char* id;
    };
    const Case cases[] = {
        {{0, 3}, "astre"},       {{0, 0}, "cardinal"},      {{0, 1}, "cardinal"},     {{0, 11}, "cardinal"},
        {{0, 255}, "cardinal"},  {{0, 10}, "tison"},        {{1, 0}, "standard"},     {{2, 7}, "ammo-cyan"},
        {{3, 0}, "forge"},       {{4, 0}, ""},              {{5, 0}, "solar-aura"},   {{6, 0}, "hook"},
        {{7, 9}, "launcher-vepre"}, {{7, 0}, "standard"},   {{8, 0}, ""},             {{9, 0}, "wings"},
        {{10, 0}, "glacial-aura"}, {{11, 0}, "boreal-aura"}, {{12, 0}, "ammo-amber"}, {{13, 0}, "ammo-violet"},
        {{14, 0}, "ammo-comet"}, {{15, 0}, "ammo-prism"},   {{16, 0}, ""},
    };
    // The variant is cast to int because an 8-bit value would be printed as a character.
    for (const Case& c : cases) EXPECT_EQ(ArtId(c.item), c.id) << c.item.kind << " " << int(c.item.variant);
}

TEST(EquipmentItems, TextIdsNameTheirItemExactlyAndRoundTrip) {
    EXPECT_EQ(ItemById("tison"), (Item{0, 10}));
    EXPECT_EQ(ItemById("launcher-mistral"), (Item{7, 2}));
    EXPECT_EQ(ItemById("wings"), (Item{9, 0}));
    EXPECT_EQ(ItemById("ammo-comet"), (Item{14, 0}));
    // Default pieces have an id but can't be found by it, so callers must handle nullopt even for
    // text that ArtId produced. The match is exact: a capital, a trailing space, a path prefix or
    // a bare "launcher-" isn't accepted.
    for (const char* none : {"cardinal", "standard", "hook", "launcher-", "launcher-cardinal", "Nacre", "nacre ",
                             "fitting-room/nacre", ""}) {
        EXPECT_FALSE(ItemById(none)) << '"' << none << '"';
    }
    // Counts kind and variant pairs, not distinct ids, since several pairs may share one id. The
    // minimum of 28 keeps the loop from passing when each pair is skipped.
    int recognised = 0;
    for (uint32_t kind = 0; kind < 16; ++kind) {
        for (int variant = 0; variant < 12; ++variant) {
            const std::string id = ArtId(Item{kind, static_cast<uint8_t>(variant)});
            const std::optional<Item> item = ItemById(id);
            if (!item) continue;
            ++recognised;
            // Compares the texts and not the items, because the item found may differ from the
            // pair that produced the id.
            EXPECT_EQ(ArtId(*item), id);
        }
    }
    EXPECT_GE(recognised, 28);
}

TEST(EquipmentItems, ALoadoutShowsOnePiecePerSection) {
    using infra::ui::equipment::EquippedItem;
    using infra::ui::equipment::SectionOf;
    // The second argument of EquippedItem is the section: 0 robot, 1 launcher, 2 ammunition, 3
    // wings, 4 aura, 5 hook. Each answer comes from the loadout's fields; grenade skin 1, for
    // example, gives kind 12.
    application::CosmeticLoadout loadout;
    loadout.robotAppearance = 3;
    loadout.grenadeSkin = 1;
    loadout.launcherAppearance = 1;
    loadout.aura = 0xFFB457;
    EXPECT_EQ(EquippedItem(loadout, 0), (Item{0, 3}));
    EXPECT_EQ(EquippedItem(loadout, 1), (Item{3, 0}));
    EXPECT_EQ(EquippedItem(loadout, 2), (Item{12, 0}));
    EXPECT_EQ(EquippedItem(loadout, 3), (Item{9, 0}));  // the star robot wears its wings
    EXPECT_EQ(EquippedItem(loadout, 4), (Item{5, 0}));
    EXPECT_EQ(EquippedItem(loadout, 5), (Item{6, 0}));
    // A fresh loadout, so nothing set above carries over. Grenade skin 3 gives kind 13, and robot
    // 7 has no wings of its own, which gives kind 8.
    loadout = application::CosmeticLoadout{.grenadeSkin = 3, .robotAppearance = 7};
    EXPECT_EQ(EquippedItem(loadout, 2), (Item{13, 0}));
    EXPECT_EQ(EquippedItem(loadout, 3), (Item{8, 0}));
    loadout.grenadeSkin = 5;
    // Skin 5 has no piece of its own and falls back to kind 2, the cyan ammunition.
    EXPECT_EQ(EquippedItem(loadout, 2), (Item{2, 0}));

    // The section depends on the variant as well as the kind: {3, 0} belongs to section 1 but {3,
    // 1} to section 2.
    const std::pair<Item, int> sections[] = {{{0, 7}, 0},  {{7, 4}, 1},  {{1, 0}, 1}, {{3, 0}, 1}, {{9, 0}, 3},
                                             {{4, 0}, 4},  {{11, 0}, 4}, {{6, 0}, 5}, {{14, 0}, 2}, {{3, 1}, 2}};
    for (const auto& [item, section] : sections) EXPECT_EQ(SectionOf(item), section) << item.kind;
}

TEST(EquipmentItems, PiecesTheServiceSellsAreOwnedOnlyOnceTheShopListsThem) {
    using infra::ui::equipment::IsOwned;
    application::client::MenuViewState view;
    // The list is filled before `loaded` is set, so the first check shows that the flag matters
    // and not just the content.
    view.shop.owned = {"forge"};
    EXPECT_FALSE(IsOwned(view, Item{3, 0}));  // the list is not known yet
    // Pieces the shop doesn't sell are owned whatever the state of the shop.
    EXPECT_TRUE(IsOwned(view, Item{1, 0}));
    view.shop.loaded = true;
    EXPECT_TRUE(IsOwned(view, Item{3, 0}));
    EXPECT_FALSE(IsOwned(view, Item{5, 0}));
    // The default robot {0, 0} is owned without being listed; robot 7 isn't, because the list
    // holds just "forge".
    EXPECT_FALSE(IsOwned(view, Item{0, 7}));
    EXPECT_TRUE(IsOwned(view, Item{0, 0}));  // the default robot
    EXPECT_TRUE(IsOwned(view, Item{7, 7}));  // a local piece
    EXPECT_TRUE(IsOwned(view, Item{14, 0}));
}

TEST(EquipmentItems, ThePreviewRulesChangeOnlyTheirOwnFields) {
    using infra::ui::equipment::ApplyPiece;
    using infra::ui::equipment::ApplyPieceWithColour;
    // The four colours differ from each other, so a rule that writes to the wrong field would
    // show. The aura and launcher start away from their cleared values for the same reason.
    const application::CosmeticLoadout start{.characterSkin = 4, .launcherSkin = 5, .grenadeSkin = 6, .hookSkin = 7,
                                             .aura = 0xFFB457, .robotAppearance = 0, .launcherAppearance = 1};
    EXPECT_EQ(ApplyPiece(start, Item{7, 4}).aura, -1);  // a launcher skin clears the aura
    EXPECT_EQ(ApplyPiece(start, Item{7, 0}).launcherAppearance, 0);
    EXPECT_EQ(ApplyPiece(start, Item{10, 0}).aura, 0x9EE8FF);
    EXPECT_EQ(ApplyPiece(start, Item{11, 0}).aura, 0x81EFCE);
    EXPECT_EQ(ApplyPiece(start, Item{15, 0}).grenadeSkin, 3);
    EXPECT_EQ(ApplyPiece(start, Item{14, 0}).grenadeSkin, 1);
    // Wings have no field in the loadout, so trying them on leaves it equal to the start.
    EXPECT_EQ(ApplyPiece(start, Item{9, 0}), start);
    const application::CosmeticLoadout robot = ApplyPiece(start, Item{0, 5});
    EXPECT_EQ(robot.robotAppearance, 5);
    EXPECT_EQ(robot.characterSkin, 4);

    // The colour goes to the field matching the piece's kind: robot, launcher, ammunition or hook.
    EXPECT_EQ(ApplyPieceWithColour(start, Item{0, 5}, 9).characterSkin, 9);
    EXPECT_EQ(ApplyPieceWithColour(start, Item{3, 0}, 9).launcherSkin, 9);
    EXPECT_EQ(ApplyPieceWithColour(start, Item{2, 0}, 9).grenadeSkin, 9);
    EXPECT_EQ(ApplyPieceWithColour(start, Item{6, 0}, 9).hookSkin, 9);
    // Kind 13 brings its own colour, so the requested 9 is ignored and the skin becomes 3.
    EXPECT_EQ(ApplyPieceWithColour(start, Item{13, 0}, 9).grenadeSkin, 3);
}

TEST(EquipmentItems, TheTrialOutfitBelongsToOnePlayer) {
    application::client::MenuViewState view;
    view.account.playerId = "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d";
    // OutfitFor returns a reference to an outfit kept between calls, which is why the piece
    // written here is still there on the next line.
    infra::ui::equipment::OutfitFor(view).slots[0] = Item{0, 7};
    EXPECT_EQ(infra::ui::equipment::OutfitFor(view).slots[0], (Item{0, 7}));
    view.account.playerId = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
    EXPECT_FALSE(infra::ui::equipment::OutfitFor(view).slots[0]);
    view.account.playerId.clear();  // signing out empties it too
    infra::ui::equipment::OutfitFor(view).slots[2] = Item{14, 0};
    // The same player as before signing out. The signed-out state counts as an owner of its own,
    // so what was tried in between isn't carried into the account.
    view.account.playerId = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
    EXPECT_FALSE(infra::ui::equipment::OutfitFor(view).slots[2]);
}

// The pieces kept on this computer, in a configuration folder of the test's.
class EquipmentItemsLocal : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("APPDATA", folder_.path().c_str(), 1);
        // APPDATA has to be set first, because the save goes to the folder it names. Saving the
        // default also resets the process-wide cache, and a failure here keeps the test body from
        // running.
        ASSERT_TRUE(infra::adapters::SaveLocalCollection(LocalCollectionPreference{}));
    }
    // The choice is process-wide: later suites in this process start from the
    // empty one a fresh configuration folder gives.
    void TearDown() override {
        // Assigned directly, without a save, so that clearing the cache doesn't depend on the
        // file.
        infra::adapters::LocalCollection() = LocalCollectionPreference{};
        ::unsetenv("APPDATA");
    }
    // Reads the file and not the cache, so tests see what was really written.
    LocalCollectionPreference OnDisk() const {
        return infra::adapters::ReadLocalCollectionFile(infra::adapters::LocalCollectionFile());
    }
    zm_test::TempDir folder_;
};

TEST_F(EquipmentItemsLocal, KeptPiecesFillOnlyTheEmptySlots) {
    // In order: launcher style, wings, ammunition, aura; -1 means nothing is kept. So 4 becomes
    // {7, 4}, 1 becomes {9, 0}, 0 becomes {14, 0}, and the aura slot stays empty.
    ASSERT_TRUE(infra::adapters::SaveLocalCollection(LocalCollectionPreference{4, 1, 0, -1}));
    const WorkshopOutfit filled = infra::ui::equipment::WithLocalPreferences(WorkshopOutfit{});
    EXPECT_EQ(filled.slots[1], (Item{7, 4}));
    EXPECT_EQ(filled.slots[3], (Item{9, 0}));
    EXPECT_EQ(filled.slots[2], (Item{14, 0}));
    EXPECT_FALSE(filled.slots[4]);
    EXPECT_FALSE(filled.slots[0]);
    WorkshopOutfit tried;
    // Kind 8 fills the slot even though it has no text id, so the kept wings don't replace it.
    tried.slots[3] = Item{8, 0};
    EXPECT_EQ(infra::ui::equipment::WithLocalPreferences(tried).slots[3], (Item{8, 0}));
    // Active points at the filled slot, or at the end of the array when there is none, so the
    // result must be compared with end() before it is used.
    EXPECT_EQ(tried.Active(), &tried.slots[3]);
    const WorkshopOutfit none;
    EXPECT_EQ(none.Active(), none.slots.end());
}

TEST_F(EquipmentItemsLocal, SavingAPieceWritesItsOneField) {
    using infra::ui::equipment::SaveLocalPiece;
    ASSERT_TRUE(SaveLocalPiece(Item{7, 6}));
    EXPECT_EQ(OnDisk().launcherStyle, 6);
    // Choosing a default piece is stored as -1, which clears the earlier choice instead of leaving
    // 6 in the file.
    ASSERT_TRUE(SaveLocalPiece(Item{1, 0}));  // the standard launcher after a skin
    EXPECT_EQ(OnDisk().launcherStyle, -1);
    ASSERT_TRUE(SaveLocalPiece(Item{15, 0}));
    EXPECT_EQ(OnDisk().ammunition, 1);
    ASSERT_TRUE(SaveLocalPiece(Item{2, 0}));  // cyan after prism
    EXPECT_EQ(OnDisk().ammunition, -1);
    ASSERT_TRUE(SaveLocalPiece(Item{11, 0}));
    ASSERT_TRUE(SaveLocalPiece(Item{9, 0}));
    // The last two saves wrote different fields, and both values are present along with the
    // cleared ones, so each save keeps what the others stored. Kind 11 is kept as aura 1.
    EXPECT_EQ(OnDisk(), (LocalCollectionPreference{-1, 1, -1, 1}));

    // A robot or the hook has nothing to keep: nothing is written.
    std::filesystem::remove(infra::adapters::LocalCollectionFile());
    // Returns true although nothing is written: there was nothing to keep, which isn't a failure.
    // With the file removed first, its absence afterwards proves that no write took place.
    EXPECT_TRUE(SaveLocalPiece(Item{0, 7}));
    EXPECT_TRUE(SaveLocalPiece(Item{6, 0}));
    EXPECT_FALSE(std::filesystem::exists(infra::adapters::LocalCollectionFile()));
}

TEST_F(EquipmentItemsLocal, AFailedWriteKeepsTheCache) {
    // Puts aura 0 in the cache, a value different from both the empty -1 and the 1 that the
    // failing save would store.
    ASSERT_TRUE(infra::ui::equipment::SaveLocalPiece(Item{10, 0}));
    // A configuration folder that cannot exist: its parent is a plain file.
    const std::filesystem::path blocked = folder_.path() / "blocked";
    // The temporary stream closes at the end of this statement, so the plain file exists before
    // APPDATA points to it.
    std::ofstream(blocked) << "not a folder";
    ::setenv("APPDATA", blocked.c_str(), 1);
    EXPECT_FALSE(infra::ui::equipment::SaveLocalPiece(Item{11, 0}));
    // Still 0, so the cache changes only once the file has been written; otherwise this session
    // and the next start would disagree.
    EXPECT_EQ(infra::adapters::LocalCollection().aura, 0);
    EXPECT_FALSE(infra::ui::equipment::SaveLocalPiece(Item{7, 1}));  // out of the file's range as well
    EXPECT_EQ(infra::adapters::LocalCollection().launcherStyle, -1);
}

}  // namespace zm_equipment_items_test
