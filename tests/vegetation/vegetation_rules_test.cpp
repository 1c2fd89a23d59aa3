/*
 * Checks how JSON text becomes vegetation rules, first straight from strings and then from files
 * on disk. A reading carries the rules and a failure text, and an empty failure means the text was
 * accepted. The tests hold to one contract: keys that are present replace their defaults, absent
 * keys keep them, and a rejected text leaves the default seed in place. The file tests write their
 * own inputs to a temporary folder and remove it at the end.
 */
#include "infra/render/vegetation/vegetation_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using infra::render_internal::LoadVegetationRules;
using infra::render_internal::ParseVegetationRules;
using infra::render_internal::VegetationRules;

TEST(VegetationRules, AnEmptyObjectGivesTheDefaultsOfTheTable) {
    const auto reading = ParseVegetationRules("{}");
    ASSERT_TRUE(reading.failure.empty());
    const VegetationRules& r = reading.rules;
    EXPECT_TRUE(r.enabled);
    EXPECT_TRUE(r.natural);
    EXPECT_FALSE(r.replaceLegacyPlants);
    EXPECT_EQ(r.seed, 20261101u);
    EXPECT_FLOAT_EQ(r.texelsPerWorldUnit, 1.25f);
    EXPECT_FLOAT_EQ(r.mossSpread, 28.0f);
    EXPECT_FLOAT_EQ(r.mossPatch, 92.0f);
    EXPECT_FLOAT_EQ(r.mossBrightness, 1.03f);
    EXPECT_FLOAT_EQ(r.mossMaterial, 300.0f);
    EXPECT_TRUE(r.accents.enabled);
    EXPECT_FLOAT_EQ(r.accents.density, 0.62f);
    EXPECT_FLOAT_EQ(r.accents.spacing, 64.0f);
    EXPECT_FLOAT_EQ(r.accents.minimumSeparation, 34.0f);
    EXPECT_FLOAT_EQ(r.accents.scale, 0.9f);
    EXPECT_FLOAT_EQ(r.accents.mossCover, 0.55f);
    EXPECT_FLOAT_EQ(r.accents.rootBurial, 6.0f);
    EXPECT_TRUE(r.contact.outlineEnabled);
    EXPECT_TRUE(r.contact.contactShadows);
    EXPECT_FLOAT_EQ(r.contact.outlineOpacity, 0.9f);
    EXPECT_FLOAT_EQ(r.contact.contactShadowOpacity, 0.44f);
    EXPECT_FLOAT_EQ(r.contact.contactShadowOffsetX, 1.2f);
    EXPECT_FLOAT_EQ(r.contact.contactShadowOffsetY, 4.0f);
    EXPECT_FLOAT_EQ(r.contact.hangingTipOffsetX, 3.2f);
    EXPECT_FLOAT_EQ(r.contact.hangingTipOffsetY, 9.0f);
    // 67108864 is 64 * 1024 * 1024, so the default budget is 64 MiB.
    EXPECT_EQ(r.byteBudget, 67108864u);
}

TEST(VegetationRules, EachTextIsAcceptedOrRejectedWhole) {
    struct Case {
        const char* text;
        const char* failure;  // empty: accepted
    };
    // Many cases sit in pairs on the two sides of a bound: schema 6 passes and 7 fails, an X
    // offset of -4 passes and -4.5 fails, moss cover 0.2 passes and 0.1 fails. The failure text
    // names the group of keys that failed, not the key itself.
    const Case cases[] = {
        {R"({"schema": 1, "seed": 7})", ""},
        {R"({"schema": 6})", ""},
        {R"({"schema": 0})", "schema"},
        {R"({"schema": 7})", "schema"},
        {R"({"schema": "1"})", "schema"},
        {R"({"plantContactShadowOffsetWorldX": -4})", ""},
        {R"({"plantContactShadowOffsetWorldX": -4.5})", "contact range"},
        {R"({"plantHangingShadowTipOffsetWorldX": -12})", ""},
        {R"({"plantHangingShadowTipOffsetWorldY": -1})", "contact range"},
        {R"({"detailMossCover": 0.1})", "root range"},
        // A bound written as it stands is inside, though its double lies just past the float bound.
        {R"({"detailMossCover": 0.9, "plantContactShadowOpacity": 0.6})", ""},
        {R"({"detailMossCover": 0.2})", ""},
        {R"({"detailSpacingWorld": 31.9, "seed": 5})", "accent range"},
        {R"({"mossSpreadWorld": 65})", "range"},
        {R"({"enabled": 1})", "type"},
        {R"({"detailDensity": "0.5"})", "type"},
        {R"({"texelsPerWorldUnit": 1e39})", "range"},
        {R"([1, 2])", "not an object"},
        {R"("vegetation")", "not an object"},
        {R"({"enabled": true,})", "json"},
        {R"({/* no comments */ "enabled": true})", "json"},
        // The first failing group decides the reason.
        {R"({"mossPatchWorld": 1, "plantOutlineOpacity": 2})", "contact range"},
    };
    for (const Case& c : cases) {
        const auto reading = ParseVegetationRules(c.text);
        EXPECT_EQ(reading.failure, c.failure) << c.text;
        // A rejected text must not leak the values it did hold. The spacing case also carries seed
        // 5, which is valid by itself, yet the seed read back has to be the default.
        if (*c.failure != '\0') { EXPECT_EQ(reading.rules.seed, 20261101u) << c.text; }
    }
}

TEST(VegetationRules, ABooleanInANumericKeyReadsAsZeroOrOne) {
    // The conversion goes one way only: true is taken as 1.0 here, while the table above rejects
    // the number 1 for the boolean key "enabled" as a type failure.
    const auto reading = ParseVegetationRules(R"({"texelsPerWorldUnit": true, "detailDensity": false, "seed": 12})");
    ASSERT_TRUE(reading.failure.empty());
    EXPECT_FLOAT_EQ(reading.rules.texelsPerWorldUnit, 1.0f);
    EXPECT_FLOAT_EQ(reading.rules.accents.density, 0.0f);
    EXPECT_EQ(reading.rules.seed, 12u);
}

TEST(VegetationRules, AValidFileReplacesTheReadKeysAndKeepsTheRest) {
    // Two values lie on an edge: 4294967295 is the largest 32-bit unsigned seed and would not
    // survive a signed 32-bit read, and spacing 32 is accepted where 31.9 is refused. "natural" is
    // left out, so it must still be true.
    const auto reading = ParseVegetationRules(
        R"({"enabled": false, "replaceLegacyPlants": true, "seed": 4294967295, "texelsPerWorldUnit": 2,
            "detailSpacingWorld": 32, "plantContactShadows": false})");
    ASSERT_TRUE(reading.failure.empty());
    EXPECT_FALSE(reading.rules.enabled);
    EXPECT_TRUE(reading.rules.replaceLegacyPlants);
    EXPECT_EQ(reading.rules.seed, 4294967295u);
    EXPECT_FLOAT_EQ(reading.rules.texelsPerWorldUnit, 2.0f);
    EXPECT_FLOAT_EQ(reading.rules.accents.spacing, 32.0f);
    EXPECT_FALSE(reading.rules.contact.contactShadows);
    EXPECT_TRUE(reading.rules.natural);
}

TEST(VegetationRules, AMissingFileGivesTheDefaultsAndAnInvalidOneIsRejected) {
    // The process id in the folder name keeps test processes that run at the same time from
    // overwriting each other's files.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                              ("zm_vegetation_rules_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A file that does not exist is no failure, unlike the zero-length file further down, which is
    // one.
    EXPECT_TRUE(LoadVegetationRules(folder / "absent.json").failure.empty());

    const std::filesystem::path invalid = folder / "invalid.json";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded. A named stream could still hold the text in its buffer at that
    // point.
    std::ofstream(invalid) << R"({"seed": 99, "mossBrightness": 3})";
    const auto rejected = LoadVegetationRules(invalid);
    EXPECT_EQ(rejected.failure, "range");
    EXPECT_EQ(rejected.rules.seed, 20261101u);

    const std::filesystem::path valid = folder / "valid.json";
    std::ofstream(valid) << R"({"seed": 99})";
    EXPECT_EQ(LoadVegetationRules(valid).rules.seed, 99u);

    std::ofstream(folder / "empty.json").flush();
    EXPECT_FALSE(LoadVegetationRules(folder / "empty.json").failure.empty());
    // The checks above are EXPECTs, which do not leave the test when they fail, so the folder is
    // removed in that case too.
    std::filesystem::remove_all(folder);
}

}  // namespace
