/*
 * Takes a well-formed catalog from the fixtures, alters it, and checks the exact message that the
 * loader or the validator gives back. The loader tests go through JSON text in a scratch file, so
 * they also cover parsing, missing keys and defaults. The validator test edits the struct
 * directly, which reaches aspects and measured bodies that the JSON cases don't touch. Where a
 * case breaks two rules at once, the expected message fixes which rule is read first. The last
 * test leaves loading aside and checks the weighted choice of a family.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "infra/render/flora/flora_catalog.h"
#include "tests/flora/flora_fixtures.h"
#include "tests/maps/temp_folder.h"

namespace {

using infra::render_internal::FloraCatalog;
using infra::render_internal::LoadFloraCatalog;
using infra::render_internal::ValidateFloraCatalog;
using nlohmann::json;

// The tests compare whole strings, so these must match the messages letter for letter. One shape
// message covers the version, the grid, both counts and the gutter.
const std::string kShape = "Expected five 3x6 atlases, thirty families and 2-5% gutter";
const std::string kAtlas = "Atlas must be a local filename";
const std::string kFamily = "Invalid or duplicate botanical family";
const std::string kBody = "Invalid botanical body or root pivot";
// Expected for text that doesn't parse, and also for a wrong type or a missing required key.
const std::string kJson = "Flora catalog JSON is invalid";

// Returns the loader's message and ignores its return value. The message starts as "stale", so a
// load that succeeds without clearing it fails the comparison with an empty string. The catalog
// belongs to the caller and carries over between calls, which the test of failed reads relies on.
std::string LoadText(const TempFolder& folder, const std::string& text, FloraCatalog& catalog) {
    const auto path = folder / "catalog.json";
    flora_fixtures::WriteText(path, text);
    std::string error = "stale";
    LoadFloraCatalog(path.string(), catalog, error);
    return error;
}

TEST(FloraCatalog, ReadsEachRuleInOrderAndReportsTheFirstBroken) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string error;
    };
    // Five atlases of six rows give 30 cells for thirty families, so the valid table is full:
    // moving family 7 to atlas 0, row 2 must land on a cell already taken. Limits are tried from
    // both sides where it matters, as with the gutter, where 0.02 and 0.05 pass but 0.06 fails.
    const std::vector<Case> cases = {
        {"as written", [](json&) {}, ""},
        {"29 families", [](json& j) { j["families"].erase(29); }, kShape},
        {"31 families",
         [](json& j) { j["families"].push_back({{"id", "extra"}, {"atlas", 0}, {"row", 0}}); }, kShape},
        {"4 atlases", [](json& j) { j["atlases"].erase(4); }, kShape},
        {"6 atlases", [](json& j) { j["atlases"].push_back("a5.png"); }, kShape},
        {"2 columns", [](json& j) { j["columns"] = 2; }, kShape},
        {"version 2", [](json& j) { j["version"] = 2; }, kShape},
        {"gutter 0.06", [](json& j) { j["gutter"] = 0.06; }, kShape},
        {"gutter 0.02", [](json& j) { j["gutter"] = 0.02; }, ""},
        {"gutter 0.05", [](json& j) { j["gutter"] = 0.05; }, ""},
        {"no gutter", [](json& j) { j.erase("gutter"); }, ""},
        {"two dots", [](json& j) { j["atlases"][0] = "a..png"; }, kAtlas},
        {"slash", [](json& j) { j["atlases"][1] = "a/b"; }, kAtlas},
        {"backslash", [](json& j) { j["atlases"][2] = "a\\b"; }, kAtlas},
        {"colon", [](json& j) { j["atlases"][3] = "c:x"; }, kAtlas},
        {"empty atlas", [](json& j) { j["atlases"][4] = ""; }, kAtlas},
        {"shape before atlas", [](json& j) { j["atlases"][0] = "a/b"; j["rows"] = 5; }, kShape},
        {"duplicate id", [](json& j) { j["families"][7]["id"] = "family-3"; }, kFamily},
        {"empty id", [](json& j) { j["families"][7]["id"] = ""; }, kFamily},
        {"duplicate cell", [](json& j) { j["families"][7]["atlas"] = 0; j["families"][7]["row"] = 2; }, kFamily},
        {"atlas 5", [](json& j) { j["families"][7]["atlas"] = 5; }, kFamily},
        {"row 6", [](json& j) { j["families"][7]["row"] = 6; }, kFamily},
        {"height 4.9", [](json& j) { j["families"][7]["height"] = 4.9; }, kFamily},
        {"height 70", [](json& j) { j["families"][7]["height"] = 70; }, ""},
        {"weight 0", [](json& j) { j["families"][7]["weight"] = 0; }, kFamily},
        {"weight 10.5", [](json& j) { j["families"][7]["weight"] = 10.5; }, kFamily},
        {"emission 0.3", [](json& j) { j["families"][7]["emission"] = 0.3; }, kFamily},
        {"translucent colour", [](json& j) { j["families"][7]["color"] = 0xa5eccbfe; }, kFamily},
        {"families as object", [](json& j) {
             json byKey = json::object();
             // Adding 100 keeps the keys the same length, k100 to k129, so their text order is
             // also the family order. With bare numbers, k10 would sort before k2.
             for (size_t i = 0; i < j["families"].size(); ++i) byKey["k" + std::to_string(100 + i)] = j["families"][i];
             j["families"] = byKey;
         }, ""},
        {"families a number", [](json& j) { j["families"] = 3; }, kJson},
        {"family without id", [](json& j) { j["families"][7].erase("id"); }, kJson},
        {"family a string", [](json& j) { j["families"][7] = "x"; }, kJson},
        {"no version", [](json& j) { j.erase("version"); }, kJson},
        {"height as text", [](json& j) { j["families"][7]["height"] = "9"; }, kJson},
        {"atlas name a number", [](json& j) { j["atlases"][0] = 3; }, kJson},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Document and catalog are made anew for each case, so no edit leaks into the next one and
        // a refused load must leave the family count at 0.
        json j = flora_fixtures::CatalogJson();
        c.edit(j);
        FloraCatalog catalog;
        EXPECT_EQ(LoadText(folder, j.dump(), catalog), c.error);
        EXPECT_EQ(catalog.families.size(), c.error.empty() ? 30u : 0u);
    }
}

TEST(FloraCatalog, OptionalKeysTakeTheirDefaultsAndOnlyTheFirstValueIsRead) {
    TempFolder folder;
    json j = flora_fixtures::CatalogJson();
    // Replacing the whole record leaves just the three required keys, so the values checked below
    // are what the loader fills in.
    j["families"][0] = {{"id", "plain"}, {"atlas", 0}, {"row", 0}};
    j["families"][1]["color"] = 0x102030ff;
    j["families"][1]["seedHead"] = true;
    FloraCatalog catalog;
    // The text after the first closing brace isn't valid JSON, yet the load must succeed, because
    // reading stops where the first value ends.
    ASSERT_EQ(LoadText(folder, j.dump() + " trailing {", catalog), "");
    const auto& plain = catalog.families[0];
    EXPECT_EQ(plain.height, 9.0f);
    EXPECT_EQ(plain.weight, 1.0f);
    EXPECT_FLOAT_EQ(plain.emission, 0.09f);
    EXPECT_EQ(plain.color, 0xa5eccbffu);
    EXPECT_FALSE(plain.seedHead || plain.fungus || plain.giant);
    // The record gives neither aspect nor body, but both already hold values that pass validation
    // after the load.
    EXPECT_EQ(plain.aspect[2], 0.67f);
    EXPECT_TRUE(plain.body[1].measured);
    EXPECT_EQ(catalog.families[1].color, 0x102030ffu);
    EXPECT_TRUE(catalog.families[1].seedHead);
    EXPECT_TRUE(catalog.families[4].fungus);
    EXPECT_TRUE(catalog.families[29].giant);
}

TEST(FloraCatalog, FamiliesGivenAsAnObjectAreTakenInKeyOrder) {
    TempFolder folder;
    json j = flora_fixtures::CatalogJson();
    json byKey = json::object();
    // Keys sort the other way round from the file's family order.
    for (size_t i = 0; i < 30; ++i) byKey["k" + std::to_string(200 - i)] = j["families"][i];
    j["families"] = byKey;
    FloraCatalog catalog;
    ASSERT_EQ(LoadText(folder, j.dump(), catalog), "");
    // Family 0 sits under k200 and family 29 under k171, so a walk in key order meets family 29
    // first.
    EXPECT_EQ(catalog.families.front().id, "family-29");
    EXPECT_EQ(catalog.families.back().id, "family-0");
}

TEST(FloraCatalog, AFailedReadKeepsThePreviousCatalogAndAGoodOneReplacesItWhole) {
    TempFolder folder;
    FloraCatalog catalog;
    ASSERT_EQ(LoadText(folder, flora_fixtures::CatalogJson().dump(), catalog), "");
    // No load in this test produces 2.0, so it works as a mark: it must outlive the failed reads
    // and give way to 0.67 after the good one. Aspects written after a load are therefore lost at
    // the next successful load.
    catalog.families[3].aspect[0] = 2.0f;  // as the atlas loader would write it

    json bad = flora_fixtures::CatalogJson();
    // The new id is valid by itself and the gutter is what fails. A loader that filled the
    // caller's catalog as it read would leave "renamed" behind for the check below to find.
    bad["families"][0]["id"] = "renamed";
    bad["gutter"] = 0.5;
    EXPECT_EQ(LoadText(folder, bad.dump(), catalog), kShape);
    EXPECT_EQ(LoadText(folder, "{ \"version\": ", catalog), kJson);
    EXPECT_EQ(LoadText(folder, "[1, 2]", catalog), kJson);
    std::string error;
    // Called directly, since LoadText writes its file before loading and this path has to be
    // absent.
    LoadFloraCatalog((folder / "absent.json").string(), catalog, error);
    EXPECT_EQ(error, "Flora catalog missing");
    EXPECT_EQ(catalog.families[0].id, "family-0");
    EXPECT_EQ(catalog.families[3].aspect[0], 2.0f);

    json good = flora_fixtures::CatalogJson();
    good["families"][0]["id"] = "renamed";
    good["gutter"] = 0.04;
    EXPECT_EQ(LoadText(folder, good.dump(), catalog), "");
    EXPECT_EQ(catalog.families[0].id, "renamed");
    EXPECT_EQ(catalog.gutter, 0.04f);
    EXPECT_EQ(catalog.families[3].aspect[0], 0.67f);
}

TEST(FloraCatalog, AspectsAndMeasuredBodiesAreCheckedAfterTheFamilyRecord) {
    struct Case {
        const char* name;
        std::function<void(FloraCatalog&)> edit;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"aspect 0", [](FloraCatalog& c) { c.families[2].aspect[1] = 0.0f; }, "Invalid botanical aspect"},
        {"aspect 8", [](FloraCatalog& c) { c.families[2].aspect[1] = 8.0f; }, ""},
        {"aspect 8.5", [](FloraCatalog& c) { c.families[2].aspect[1] = 8.5f; }, "Invalid botanical aspect"},
        {"unmeasured", [](FloraCatalog& c) { c.families[2].body[2].measured = false; }, kBody},
        {"pivot left of body", [](FloraCatalog& c) {
             // Moving the left edge to 0.6 puts the root pivot outside the body, which is refused.
             c.families[2].body[0].body.left = 0.6f;
         }, kBody},
        {"pivot on the body top", [](FloraCatalog& c) { c.families[2].body[0].pivotY = 0.0f; }, kBody},
        {"empty root", [](FloraCatalog& c) { c.families[2].body[0].root.right = 0.4f; }, kBody},
        {"bounds unchecked", [](FloraCatalog& c) { c.families[2].body[0].bounds = {2, 2, -1, -1}; }, ""},
        {"family before aspect", [](FloraCatalog& c) {
             // Both the aspect and the weight are now out of range. The family message must win,
             // so the family record is checked before the aspect.
             c.families[2].aspect[0] = -1.0f;
             c.families[2].weight = 0.0f;
         }, kFamily},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloraCatalog catalog = flora_fixtures::Catalog();
        c.edit(catalog);
        std::string error = "stale";
        // The return value and the message must agree: true comes with an empty message, which
        // also means success clears the "stale" text.
        EXPECT_EQ(ValidateFloraCatalog(catalog, error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
}

TEST(FloraCatalog, FamilyChoiceWalksTheEligibleWeights) {
    namespace flora = infra::render_internal::flora;
    const FloraCatalog catalog = flora_fixtures::Catalog();
    std::vector<int> picks(31, 0);
    for (uint32_t k = 0; k < 6000; ++k) {
        // The two flags ask for fungus and for giant. With both false the pick has to stay below
        // index 28, and the assert also guards the count that follows.
        const uint32_t f = flora::Family(catalog, k, false, false);
        ASSERT_LT(f, 28u);
        ++picks[f];
        const uint32_t fungus = flora::Family(catalog, k, true, false);
        EXPECT_TRUE(catalog.families[fungus].fungus && !catalog.families[fungus].giant);
        EXPECT_TRUE(catalog.families[flora::Family(catalog, k, false, true)].giant);
    }
    // Weight 3 against weight 1: family 2 is picked about three times as often as family 0.
    EXPECT_GT(picks[2], 2 * picks[0]);
    // The bounds of 2 and 4 leave room around the expected ratio of 3, since 6000 draws won't hit
    // it exactly.
    EXPECT_LT(picks[2], 4 * picks[0]);
    // Nothing eligible, or no families at all: the family count.
    EXPECT_EQ(flora::Family(catalog, 5, true, true), 30u);
    // For an empty catalog the returned 0 is the family count, not an index, so a caller must
    // compare the result with the count before using it.
    EXPECT_EQ(flora::Family(FloraCatalog{}, 5, false, false), 0u);
    // The walk subtracts in index order: the smallest draw lands on the first eligible family.
    uint32_t k = 0;
    while (flora::Unit(k) > 0.001f) ++k;
    // A draw this close to zero is used up by the first eligible weight, and family 4 is the first
    // that counts as a fungus.
    EXPECT_EQ(flora::Family(catalog, k, true, false), 4u);
}

}  // namespace
