/*
 * Pins the plain data of the material model: the defaults of new records, the list of block
 * formats, the table of rule definitions and the rules built from it. Other code and tests reach
 * formats and table entries by index, so order is checked as strictly as content. The table is the
 * source for the rest: definition() looks up one entry, makeRule() copies its parameter defaults
 * into a rule, and defaultMaterial() makes one rule per entry in table order. A change to a
 * default, a label or the order has to be made here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "material_lab/model.h"

namespace material_lab {
namespace {

TEST(MaterialLabRecords, NewRecordsHaveTheirDocumentedDefaults) {
    const Mask mask;
    EXPECT_EQ(mask.width, 20);
    EXPECT_EQ(mask.height, 20);
    // Asserted before the content check, since a mask of the wrong length could still consist of
    // zeros.
    ASSERT_EQ(mask.cells.size(), 400u);
    EXPECT_TRUE(std::all_of(mask.cells.begin(), mask.cells.end(), [](auto c) { return c == 0; }));
    EXPECT_TRUE(mask.seams.empty());

    const Tiling tiling;
    // A new tiling counts as failed and has -1, meaning no block, in its cells. The paving tests
    // expect this same shape after a failed call.
    EXPECT_FALSE(tiling.ok);
    EXPECT_EQ(tiling.width, 20);
    EXPECT_EQ(tiling.height, 20);
    ASSERT_EQ(tiling.cellBlocks.size(), 400u);
    EXPECT_TRUE(std::all_of(tiling.cellBlocks.begin(), tiling.cellBlocks.end(), [](int b) { return b == -1; }));
    EXPECT_TRUE(tiling.blocks.empty());

    const Input input;
    EXPECT_TRUE(input.keepStages);
    EXPECT_FALSE(input.cutOut);
    // Zero isn't an empty window: the geometry then covers the full raster.
    EXPECT_EQ(input.windowWidth, 0);
    EXPECT_FLOAT_EQ(input.paving.sizePreference, 0.2f);
    EXPECT_FLOAT_EQ(input.paving.diversity, 0.7f);
}

// The position in this list matters to callers. The paving tests, for example, switch off index 3
// as the 2 x 2 format and index 8 as the 3 x 3 format.
TEST(MaterialLabRecords, DefaultFormatsComeInTableOrder) {
    struct Expected {
        int width;
        int height;
        float weight;
    };
    const Expected expected[] = {{1, 1, 0.25f}, {1, 2, 0.6f}, {2, 1, 0.65f}, {2, 2, 1.0f}, {1, 3, 0.5f}, {3, 1, 0.55f},
                                 {2, 3, 0.9f},  {3, 2, 0.95f}, {3, 3, 0.8f}, {4, 2, 0.7f}, {2, 4, 0.65f}, {4, 3, 0.55f},
                                 {3, 4, 0.5f},  {4, 4, 0.4f}, {5, 2, 0.35f}, {2, 5, 0.3f}};
    const std::vector<Format> formats = defaultFormats();
    // The loop below uses one index for both lists, so a longer result would read past the
    // expected array.
    ASSERT_EQ(formats.size(), std::size(expected));
    for (std::size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(formats[i].width, expected[i].width);
        EXPECT_EQ(formats[i].height, expected[i].height);
        EXPECT_EQ(formats[i].weight, expected[i].weight);
        EXPECT_TRUE(formats[i].enabled);
    }
}

// Entries are looked up by the number behind the kind, so renumbering the enum fails here even if
// the table itself is unchanged.
TEST(MaterialLabRuleTable, EveryKindHasItsLabelAndParameterCount) {
    struct Expected {
        int kind;
        char const* label;
        std::size_t parameters;
        char const* firstParameter;
    };
    const Expected expected[] = {
        {0, "Couleur de base", 5, "Luminosité"},
        {1, "Bords et joints", 8, "Largeur (cellules)"},
        {2, "Imperfections", 12, "Taches"},
        {3, "Relief", 12, "Hauteur"},
        {4, "Données de lumière", 2, "Force des normales"},
        {5, "Éclairage", 4, "Azimut (degrés)"},
        {6, "Éclats et cassures", 5, "Fréquence des éclats"},
        {7, "Lumière ponctuelle", 12, "Position X (cellules)"},
        {8, "Patine peinte", 10, "Intensité de la patine"},
        {9, "Contours accidentés", 6, "Intensité du contour"},
        {10, "Micro-aspérités", 10, "Intensité du microrelief"},
        {11, "Formes irrégulières", 8, "Intensité des formes"},
    };
    for (Expected const& e : expected) {
        SCOPED_TRACE(e.kind);
        RuleDefinition const& entry = definition(static_cast<RuleKind>(e.kind));
        // Checks that the lookup returned the entry of the requested kind and not the one at that
        // position in the table, which is ordered differently.
        EXPECT_EQ(static_cast<int>(entry.kind), e.kind);
        EXPECT_EQ(entry.label, e.label);
        ASSERT_EQ(entry.parameters.size(), e.parameters);
        EXPECT_EQ(entry.parameters[0].label, e.firstParameter);
    }
}

TEST(MaterialLabRuleTable, TableOrderHoldsAllParametersWithDefaultsInRange) {
    std::vector<RuleDefinition> const& table = ruleDefinitions();
    // Kind and position differ: kind 11 comes second and kind 7 last. An index into the table
    // therefore must not be used as a kind, or the other way round.
    const int order[] = {0, 11, 9, 1, 2, 8, 3, 6, 10, 4, 5, 7};
    ASSERT_EQ(table.size(), std::size(order));
    std::size_t total = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(static_cast<int>(table[i].kind), order[i]);
        for (Parameter const& p : table[i].parameters) {
            SCOPED_TRACE(p.label);
            // Strictly smaller, so no parameter has an empty range. The default may lie on either
            // end.
            EXPECT_LT(p.minimum, p.maximum);
            EXPECT_GE(p.defaultValue, p.minimum);
            EXPECT_LE(p.defaultValue, p.maximum);
        }
        total += table[i].parameters.size();
    }
    // The sum of the parameter counts listed per kind in the test above: 5 + 8 + 12 + 12 + 2 + 4 +
    // 5 + 12 + 10 + 6 + 10 + 8.
    EXPECT_EQ(total, 94u);
    // Spot checks of values that are easy to mistype.
    EXPECT_EQ(table[1].parameters[6].label, "Écart entre pierres");
    EXPECT_EQ(table[1].parameters[6].maximum, 0.12f);
    EXPECT_EQ(table[5].parameters[7].label, "Direction du pinceau");
    EXPECT_EQ(table[5].parameters[7].defaultValue, -12.0f);
    EXPECT_EQ(table[8].parameters[9].label, "Échelle de l'usure");
    EXPECT_EQ(table[10].parameters[0].minimum, -360.0f);
    EXPECT_EQ(table[11].parameters[6].defaultValue, 0.045f);
}

TEST(MaterialLabRuleTable, MakeRuleTakesTheDefaults) {
    const Rule rule = makeRule(RuleKind::LightData, 0);
    EXPECT_EQ(rule.identifier, 0);
    EXPECT_EQ(rule.kind, RuleKind::LightData);
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.parameters, (std::vector<float>{1.4f, 0.7f}));
    // The identifier is taken as given, even zero or negative. Keeping identifiers unique is left
    // to the caller.
    EXPECT_EQ(makeRule(RuleKind::Lighting, -7).identifier, -7);
}

TEST(MaterialLabRuleTable, UnknownKindsThrowTheirMessage) {
    // 12 is the first number after the last kind, -1 lies just below the first, and 1000 is far
    // outside.
    for (int kind : {12, -1, 1000}) {
        SCOPED_TRACE(kind);
        // The first pass tries the lookup and the second the rule factory, so both must report the
        // same error.
        for (int call = 0; call < 2; ++call) {
            try {
                if (call == 0) {
                    (void)definition(static_cast<RuleKind>(kind));
                } else {
                    (void)makeRule(static_cast<RuleKind>(kind), 1);
                }
                // Reached only when the call returned normally. An exception of another type isn't
                // caught here and fails the test too.
                ADD_FAILURE() << "no exception";
            } catch (std::invalid_argument const& error) {
                EXPECT_STREQ(error.what(), "Type de règle inconnu");
            }
        }
    }
}

TEST(MaterialLabRuleTable, DefaultMaterialIsOneDefaultRulePerEntry) {
    const Material material = defaultMaterial();
    EXPECT_EQ(material.identifier, "stone");
    EXPECT_EQ(material.displayName, "Pierre");
    std::vector<RuleDefinition> const& table = ruleDefinitions();
    ASSERT_EQ(material.rules.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        Rule const& rule = material.rules[i];
        // Identifiers start at 1 and follow the table, not the kind: the second rule has
        // identifier 2 and kind 11.
        EXPECT_EQ(rule.identifier, static_cast<int>(i) + 1);
        EXPECT_EQ(rule.kind, table[i].kind);
        EXPECT_TRUE(rule.enabled);
        // Building the rule again ties the material to makeRule, so the default values needn't be
        // repeated here.
        const Rule made = makeRule(table[i].kind, rule.identifier);
        EXPECT_EQ(rule.parameters, made.parameters);
    }
}

}  // namespace
}  // namespace material_lab
