/*
 * Checks how the living world rules are read from JSON, and the wind function that runs on the
 * settings they hold. The fixture writes a text to a temporary file, points an environment
 * variable at it and loads it through the same path lookup the rules use. A reading carries the
 * rules and a failure text: an empty text means accepted or no file, while a rejected file must
 * come back with its check's name and untouched defaults. The last tests need no file and call
 * WindAt with settings built in code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "application/wind.h"
#include "infra/render/living/living_rules.h"

namespace {

namespace fs = std::filesystem;
using infra::render_internal::LivingRules;
using infra::render_internal::LivingRulesPath;
using infra::render_internal::LivingRulesReading;
using infra::render_internal::LivingWorldRules;
using infra::render_internal::LoadLivingRules;

// A rules file in a private temporary folder, reached through the environment
// variable the game reads.
class LivingRulesFile : public ::testing::Test {
protected:
    // Names the rules file but does not create it, so a test that writes nothing sees a missing
    // file.
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string, and folder_
        // may only be taken from it after the call.
        std::string pattern = (fs::temp_directory_path() / "zm-living-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ / "living-world.json";
        setenv("ZELMORAN_LIVING_WORLD_RULES", path_.c_str(), 1);
    }
    // Clears the variable so that a later test in the same process does not look for a file in the
    // deleted folder.
    void TearDown() override {
        unsetenv("ZELMORAN_LIVING_WORLD_RULES");
        fs::remove_all(folder_);
    }
    // Goes through LivingRulesPath rather than path_, so each reading also covers the lookup of
    // the variable.
    LivingRulesReading Read(const std::string& text) {
        Write(text);
        return LoadLivingRules(LivingRulesPath());
    }
    // Replaces the whole file. The stream closes when the function returns, so the text is on disk
    // before a following load opens it.
    void Write(const std::string& text) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::path folder_;
    fs::path path_;
};

// An asset entry wrapped into a whole file.
std::string WithAssets(const std::string& entries) {
    // The entries are the comma-separated objects themselves, without the array brackets. Callers
    // can pass several at once, as the duplicate check needs.
    return R"({"schema": 1, "assetWind": [)" + entries + "]}";
}

// Builds an entry with a fixed 2 by 3 grid but free list lengths. The grid needs a node per
// corner, 3 * 4 = 12, and a value per cell, 2 * 3 = 6, so other counts give a broken entry.
std::string SourceMesh(int nodes, int cells) {
    std::string n;
    for (int i = 0; i < nodes; ++i) n += (i ? "," : "") + std::string("[0.5, 0]");
    std::string c;
    for (int i = 0; i < cells; ++i) c += (i ? "," : "") + std::string("1");
    return R"({"asset": "reed", "motion": "source-mesh", "sourceMesh": {"columns": 2, "rows": 3,
              "sourceChecksum": 7, "bones": [{"pivot": [0.5, 1]}], "nodes": [)" +
           n + "], \"cells\": [" + c + "]}}";
}

// Compares with written-out numbers, not only with a default-built record, so changing one of
// these defaults in the code shows up here. It samples the fields and does not cover the whole
// record.
void ExpectDefaults(const LivingWorldRules& rules) {
    const LivingWorldRules defaults;
    EXPECT_TRUE(rules.wind.enabled);
    EXPECT_EQ(rules.wind.seed, 20261102u);
    EXPECT_FLOAT_EQ(rules.wind.strength, 0.92f);
    EXPECT_FLOAT_EQ(rules.wind.wavelengthWorld, 1800.0f);
    for (bool on : rules.botanicalSpecies) EXPECT_TRUE(on);
    EXPECT_EQ(rules.dustMaxVisible, 384);
    EXPECT_EQ(rules.plantMaxVisibleSources, 6);
    EXPECT_FLOAT_EQ(rules.contactShadowReachWorld, 68.0f);
    EXPECT_EQ(rules.sakuraAsset, "ziv5-sakura-tree-v1");
    EXPECT_EQ(rules.sakuraCarpetMax, 3072);
    EXPECT_EQ(rules.sakuraScatterPerStep, defaults.sakuraScatterPerStep);
    EXPECT_TRUE(rules.assetWind.empty());
}

TEST_F(LivingRulesFile, SchemaOneAloneGivesTheDefaults) {
    const LivingRulesReading reading = Read(R"({"schema": 1})");
    EXPECT_EQ(reading.failure, "");
    ExpectDefaults(reading.rules);
}

// No Write comes first, so the variable names a path where nothing exists. That counts as having
// no rules of one's own, not as a failure.
TEST_F(LivingRulesFile, MissingFileGivesTheDefaultsSilently) {
    const LivingRulesReading reading = LoadLivingRules(LivingRulesPath());
    EXPECT_EQ(reading.failure, "");
    ExpectDefaults(reading.rules);
}

// The strength of 0.5 is valid and stands before the broken species list. It must still fall back
// to 0.92, since a file is taken whole or not at all.
TEST_F(LivingRulesFile, ARejectedFileKeepsNothingOfItsValidParts) {
    const LivingRulesReading reading = Read(R"({"schema": 1, "wind": {"strength": 0.5, "botanicalSpecies": [2, 2]},
        "assetWind": [{"asset": "fern"}]})");
    EXPECT_EQ(reading.failure, "species");
    ExpectDefaults(reading.rules);
}

// Each text breaks a rule and must report exactly that rule's name, so the order of checks matters
// where a text breaks two. The nine-entry species list also repeats 0, yet it is the length check,
// botanicalSpecies, that answers, not species.
TEST_F(LivingRulesFile, EveryBrokenRuleNamesItsCheck) {
    // Left open on purpose: the case that uses it adds the second region and the closing brackets.
    // The first region covers x 0 to 0.6 and the second starts at 0.5, so they share a strip 0.1
    // wide.
    const std::string region = R"({"asset": "bush", "regions": [{"regionOrigin": [0, 0], "regionSize": [0.6, 1]}, )";
    const struct {
        std::string text;
        // Often the JSON key, otherwise the name of a rule that spans several values. For example,
        // an origin of 0.5 with a size of 0.6 ends at 1.1, past the sprite's edge, and reports
        // region.
        std::string failure;
    } cases[] = {
        {R"({"schema": 2})", "schema"},
        {R"({"wind": {}})", "schema"},
        {R"({"schema": "1"})", "schema"},
        {R"({"schema": 1, "wind": {"strength": 1.5}})", "strength"},
        {R"({"schema": 1, "wind": {"speed": 0.01}})", "speed"},
        {R"({"schema": 1, "wind": {"seed": -3}})", "seed"},
        {R"({"schema": 1, "wind": {"botanicalSpecies": [2, 2]}})", "species"},
        {R"({"schema": 1, "wind": {"botanicalSpecies": [8]}})", "species"},
        {R"({"schema": 1, "wind": {"botanicalSpecies": [0, 1, 2, 3, 4, 5, 6, 7, 0]}})", "botanicalSpecies"},
        {R"({"schema": 1, "dust": {"perLight": 1}})", "perLight"},
        {R"({"schema": 1, "sakuraPetals": {"asset": ""}})", "sakura asset"},
        {R"({"schema": 1, "assetWind": {}})", "assetWind"},
        {WithAssets(R"({"asset": "fern"}, {"asset": "fern", "amplitudeWorld": 3})"), "duplicate asset"},
        {WithAssets(R"({"motion": "foliage"})"), "asset"},
        {WithAssets(R"({"asset": "fern", "motion": "wave"})"), "motion"},
        {WithAssets(R"({"asset": "fern", "canopyFullUntilUV": 0.745})"), "canopy fade"},
        {WithAssets(R"({"asset": "fern", "regionOrigin": [0.5, 0], "regionSize": [0.6, 1]})"), "region"},
        {WithAssets(R"({"asset": "fern", "axis": [0.05, 0.05]})"), "axis"},
        {WithAssets(R"({"asset": "fern", "anchor": [0.5]})"), "anchor"},
        {WithAssets(region + R"({"regionOrigin": [0.5, 0.5], "regionSize": [0.5, 0.5]}]})"),
         "overlapping wind regions"},
        {WithAssets(R"({"asset": "fern", "motion": "cloth", "regions": [{}]})"), "regions"},
        {WithAssets(R"({"asset": "fern", "regions": [{"motion": "cloth"}]})"), "region motion"},
        {WithAssets(R"({"asset": "fern", "groundClusters": [{"maxX": 0.5}, {"minX": 0.4}]})"), "ground cluster bounds"},
        {WithAssets(R"({"asset": "fern", "groundClusters": [{"topUV": 1}]})"), "ground cluster bounds"},
        {WithAssets(R"({"asset": "vine", "motion": "leaf-rig", "rig": {"texture": "assets/other/v.png",
            "sourceChecksum": 1, "pieces": [{"sourceRect": [0, 0, 4, 4]}]}})"),
         "rig texture"},
        {WithAssets(R"({"asset": "vine", "motion": "leaf-rig", "rig": {"texture": "assets/environment/v.png",
            "sourceChecksum": 1, "pieces": [{"sourceRect": [0, 0, 4, 4]}]}})"),
         "rig rectangle bounds"},
        {WithAssets(R"({"asset": "vine", "motion": "leaf-rig", "rig": {"texture": "assets/environment/v.png",
            "atlasSize": [8, 8], "sourceChecksum": 1, "pieces": [{"sourceRect": [0, 0, 4.5, 4]}]}})"),
         "rig rectangle integer"},
        {WithAssets(R"({"asset": "reed", "motion": "source-mesh", "sourceMesh": {"rows": 3}})"), "columns"},
        {WithAssets(SourceMesh(11, 6)), "source nodes"},
        {WithAssets(SourceMesh(12, 5)), "source cells"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const LivingRulesReading reading = Read(c.text);
        EXPECT_EQ(reading.failure, c.failure);
        // Checked for each case, so no check may leave behind values that were read before it
        // failed.
        ExpectDefaults(reading.rules);
    }
}

// Covers a cut-off text, a number in place of an object, a 1 in place of a boolean and a missing
// rig object. The wording of these failures is not fixed here, only that there is one.
TEST_F(LivingRulesFile, JsonLibraryFailuresAlsoRejectTheFile) {
    for (const char* text : {R"({"schema": 1,)", R"({"schema": 1, "wind": 3})", R"({"schema": 1, "dust": {"enabled": 1}})",
                             R"({"schema": 1, "assetWind": [{"asset": "vine", "motion": "leaf-rig"}]})"}) {
        SCOPED_TRACE(text);
        const LivingRulesReading reading = Read(text);
        EXPECT_NE(reading.failure, "");
        ExpectDefaults(reading.rules);
    }
}

// A variable that is set names the file even when empty: nothing opens there, so the defaults hold.
TEST_F(LivingRulesFile, AnEmptyVariableNamesNoFile) {
    // A valid file stays at the usual path. If the empty variable were treated as unset or
    // ignored, a strength of 0.5 might show up instead of the default.
    Write(R"({"schema": 1, "wind": {"strength": 0.5}})");
    setenv("ZELMORAN_LIVING_WORLD_RULES", "", 1);
    EXPECT_EQ(LivingRulesPath(), fs::path());
    const LivingRulesReading reading = LoadLivingRules(LivingRulesPath());
    EXPECT_EQ(reading.failure, "");
    ExpectDefaults(reading.rules);
}

// Limits are inclusive: a value equal to its bound is accepted. The rig piece also fills its 8 by
// 8 atlas to the last pixel.
TEST_F(LivingRulesFile, ValuesAtTheirBoundsAreKept) {
    const LivingRulesReading reading = Read(R"({"schema": 1,
        "wind": {"strength": 1, "direction": -1, "seed": 4294967295, "botanicalSpecies": [], "speed": 0.05},
        "dust": {"sporesMaxVisible": 7.9, "maxVisible": 512, "opacity": 0.65},
        "sakuraPetals": {"asset": "plum", "carpetMax": 0},
        "assetWind": [{"asset": "vine", "motion": "leaf-rig", "rig": {"texture": "assets/environment/vine.png",
         "atlasSize": [8, 8], "sourceChecksum": 1, "pieces": [{"sourceRect": [0, 0, 8, 8], "size": [0.001, 2]}]}}]})");
    ASSERT_EQ(reading.failure, "");
    // Bounds written as they stand, whose doubles lie just past the float bound.
    EXPECT_FLOAT_EQ(reading.rules.wind.speed, 0.05f);
    EXPECT_FLOAT_EQ(reading.rules.dustOpacity, 0.65f);
    // Has to stop the test on a mismatch, because the next line indexes into the list.
    ASSERT_EQ(reading.rules.assetWind.size(), 1u);
    EXPECT_FLOAT_EQ(reading.rules.assetWind[0].leafRig.pieces[0].size.x, 0.001f);
    EXPECT_FLOAT_EQ(reading.rules.wind.strength, 1.0f);
    EXPECT_FLOAT_EQ(reading.rules.wind.direction, -1.0f);
    // The largest 32-bit unsigned value, which a signed 32-bit integer or a float on the way would
    // not preserve.
    EXPECT_EQ(reading.rules.wind.seed, 4294967295u);
    // An empty list switches every species off, unlike a missing list, which leaves them all on.
    for (bool on : reading.rules.botanicalSpecies) EXPECT_FALSE(on);
    EXPECT_EQ(reading.rules.sporesMaxVisible, 7);  // truncated after the check
    EXPECT_EQ(reading.rules.dustMaxVisible, 512);
    EXPECT_EQ(reading.rules.sakuraAsset, "plum");
    EXPECT_EQ(reading.rules.sakuraCarpetMax, 0);
}

TEST_F(LivingRulesFile, SpeciesListedAreTheOnlyOnesOn) {
    const LivingRulesReading reading = Read(R"({"schema": 1, "wind": {"botanicalSpecies": [6, 1]}})");
    ASSERT_EQ(reading.failure, "");
    // The list is a set of indices, so its order, 6 before 1, makes no difference.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reading.rules.botanicalSpecies[i], i == 1 || i == 6) << i;
}

// One entry for each kind of motion, with indices 0 to 6 below following the order in the text.
// The two ground clusters meet at x 0.4, which is allowed just as it is for regions.
TEST_F(LivingRulesFile, AssetRulesAreReadInFileOrder) {
    const LivingRulesReading reading = Read(WithAssets(R"(
        {"asset": "bush", "anchor": [0.5, 1], "axis": [0, -0.5], "amplitudeWorld": 5,
         "regions": [{"regionOrigin": [0, 0], "regionSize": [0.5, 1], "enabled": false},
                     {"regionOrigin": [0.5, 0], "regionSize": [0.5, 1], "amplitudeWorld": 0}]},
        {"asset": "banner", "motion": "cloth", "localInteraction": true},
        {"asset": "lamp", "motion": "pendulum"},
        {"asset": "oak", "motion": "canopy", "canopyFullUntilUV": 0.2, "canopyFixedFromUV": 0.25},
        {"asset": "grass", "groundClusters": [{"minX": 0, "maxX": 0.4, "rootUV": [0.2, 1]},
                                              {"minX": 0.4, "maxX": 1, "topUV": 0.3, "rootUV": [0.7, 0.9], "foliage": false}]},
        {"asset": "vine", "motion": "leaf-rig", "rig": {"texture": "assets/environment/vine.png",
         "atlasSize": [64.7, 32], "sourceChecksum": 4000000000,
         "pieces": [{"sourceRect": [0, 0, 64, 32], "leaf": true, "phase": 2}]}},
        )" + SourceMesh(12, 6)));
    ASSERT_EQ(reading.failure, "");
    const auto& rules = reading.rules.assetWind;
    ASSERT_EQ(rules.size(), 7u);
    EXPECT_EQ(rules[0].asset, "bush");
    // The entry names no motion, so foliage is the default.
    EXPECT_TRUE(rules[0].foliage);
    EXPECT_FLOAT_EQ(rules[0].region.axis.y, -1.0f);  // made unit length
    EXPECT_FLOAT_EQ(rules[0].region.amplitude, 5.0f);
    ASSERT_EQ(rules[0].regions.size(), 2u);  // touching along an edge is no overlap
    EXPECT_FALSE(rules[0].regions[0].enabled);
    // Cloth has no flag of its own: it is what remains when the other five are all false. A new
    // kind of motion with its own flag needs adding here.
    EXPECT_FALSE(rules[1].foliage || rules[1].pendulum || rules[1].canopy || rules[1].hasLeafRig || rules[1].hasSourceMesh);
    EXPECT_TRUE(rules[1].localInteraction);
    EXPECT_TRUE(rules[2].pendulum);
    EXPECT_TRUE(rules[3].canopy);
    ASSERT_EQ(rules[4].groundClusters.size(), 2u);
    EXPECT_FALSE(rules[4].groundClusters[1].foliage);
    EXPECT_FLOAT_EQ(rules[4].groundClusters[1].root.y, 0.9f);
    ASSERT_TRUE(rules[5].hasLeafRig);
    // 64.7 loses its fraction, and the 64 wide piece still fits the atlas.
    EXPECT_EQ(rules[5].leafRig.atlasWidth, 64);
    // Above 2147483647, so the checksum must be read as unsigned.
    EXPECT_EQ(rules[5].leafRig.sourceChecksum, 4000000000u);
    ASSERT_EQ(rules[5].leafRig.pieces.size(), 1u);
    EXPECT_TRUE(rules[5].leafRig.pieces[0].leaf);
    ASSERT_TRUE(rules[6].hasSourceMesh);
    EXPECT_EQ(rules[6].sourceMesh.columns, 2);
    EXPECT_EQ(rules[6].sourceMesh.rows, 3);
    EXPECT_EQ(rules[6].sourceMesh.nodes.size(), 12u);
    EXPECT_EQ(rules[6].sourceMesh.cells.size(), 6u);
}

// The process-wide record: read once, later edits of the file have no effect.
TEST_F(LivingRulesFile, TheProcessRecordIsReadOnce) {
    // Must be written before the process first calls LivingRules, since that call fixes the record
    // for good. The record outlives this test's folder and variable, so a test that needs other
    // values should use LoadLivingRules instead.
    Write(R"({"schema": 1, "wind": {"strength": 0.5}})");
    EXPECT_FLOAT_EQ(LivingRules().wind.strength, 0.5f);
    Write(R"({"schema": 1, "wind": {"strength": 0.25}})");
    EXPECT_FLOAT_EQ(LivingRules().wind.strength, 0.5f);
    // The same object is returned on each call, not an equal copy.
    EXPECT_EQ(&LivingRules(), &LivingRules());
}

// Exact comparison with zero: no remainder of the wave may leak through when the wind is off or
// has no strength.
TEST(LivingRulesWind, OffOrWithoutStrengthIsZero) {
    application::WindSettings off;
    off.enabled = false;
    application::WindSettings still;
    still.strength = 0.0f;
    for (float t : {0.0f, 1.3f, 77.0f}) {
        EXPECT_EQ(application::WindAt(off, {120.0f, -40.0f}, t), 0.0f);
        EXPECT_EQ(application::WindAt(still, {120.0f, -40.0f}, t), 0.0f);
    }
}

TEST(LivingRulesWind, StaysAroundItsSteadyPartAndFollowsTheDirection) {
    application::WindSettings wind;
    application::WindSettings reversed = wind;
    reversed.direction = -1.0f;
    // The wave swings by gust around a steady 0.42, and strength scales both parts.
    const float low = (0.42f - wind.gust) * wind.strength;
    const float high = (0.42f + wind.gust) * wind.strength;
    float smallest = high;
    float largest = low;
    for (int i = 0; i < 400; ++i) {
        // Spreads the samples over x from -5000 to 9763 and 17 different heights, while time runs
        // to about 69, so negative and large inputs are covered too.
        const core::Vec2 p{static_cast<float>(i) * 37.0f - 5000.0f, static_cast<float>(i % 17) * 91.0f};
        const float t = static_cast<float>(i) * 0.173f;
        const float value = application::WindAt(wind, p, t);
        EXPECT_GE(value, low - 1e-6f);
        EXPECT_LE(value, high + 1e-6f);
        // Direction may only change the sign of the result. If it also entered the phase of the
        // wave, the two values would not be exact opposites.
        EXPECT_EQ(application::WindAt(reversed, p, t), -value);
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
    }
    // A wave, not a constant: it moves over most of its range.
    EXPECT_GT(largest - smallest, wind.gust * wind.strength);
}

TEST(LivingRulesWind, TheSeedShiftsTheWave) {
    application::WindSettings a;
    application::WindSettings b = a;
    b.seed = a.seed + 1000u;
    EXPECT_NE(application::WindAt(a, {0.0f, 0.0f}, 2.0f), application::WindAt(b, {0.0f, 0.0f}, 2.0f));
    // Seeds equal modulo 65521 give the same wind.
    b.seed = a.seed + 65521u;
    // Equality is exact because both seeds leave the same remainder and so give the same phase.
    EXPECT_EQ(application::WindAt(a, {30.0f, 9.0f}, 2.0f), application::WindAt(b, {30.0f, 9.0f}, 2.0f));
}

}  // namespace
