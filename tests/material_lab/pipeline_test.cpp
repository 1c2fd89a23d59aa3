/*
 * Runs small stone grids through the material pipeline and checks the validation messages, the
 * failure results, the images and the counts of reused and applied rules. Each test starts from
 * smallInput, changes a few fields and calls either a detail function or Pipeline::generate. A
 * Pipeline object carries cached stages from call to call, so the caching tests depend on their
 * call order, and comparisons that need a run from scratch build a new object. The last test
 * repeats paving, geometry, initial state and rules by hand to compare geometry with pixels.
 */
#include "material_lab/pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "material_lab/rules.h"
#include "material_lab/surface.h"
#include "surface_fixtures.h"

namespace material_lab {
namespace {

// A small valid Input: 8 x 8 stone cells at 8 pixels per cell, the default
// formats and the default material, in stage mode.
Input smallInput(int side = 8) {
    // Eight cells at 8 pixels give a raster 64 pixels wide, the size the window and coverage cases
    // below count on.
    Input input = testing::unitBlockInput(side, side, 8.0f);
    input.formats = defaultFormats();
    input.material = defaultMaterial();
    input.seed = 11;
    auto source = std::make_shared<Image>();
    source->width = source->height = 4;
    for (int i = 0; i < 16; ++i) {
        source->pixels.push_back(Pixel{static_cast<std::uint8_t>(120 + i * 5), static_cast<std::uint8_t>(110 + i * 3),
                                       static_cast<std::uint8_t>(100 + i), 255});
    }
    input.sourceTexture = source;
    return input;
}

// Returns a reference into the input's own rule list, so a case can edit the first rule of that
// kind in place. Throwing on a missing kind keeps a case from checking an unchanged input.
Rule& ruleOfKind(Input& input, RuleKind kind) {
    for (Rule& rule : input.material.rules) {
        if (rule.kind == kind) return rule;
    }
    throw std::logic_error("no such rule");
}

// Checks the exact text from detail::validate without generating an image. Each row changes a new
// valid input, and several limits are tried just inside and just outside, so a shifted bound shows
// up.
TEST(MaterialLabPipeline, ValidationFailsWithTheFirstMessage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        char const* name;
        std::function<void(Input&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"valid", [](Input&) {}, ""},
        {"no source", [](Input& in) { in.sourceTexture.reset(); }, "Texture source absente ou invalide"},
        {"short source", [](Input& in) {
             // The copy still claims 4 x 4 but holds 15 pixels, so validation has to compare the
             // pixel count with the size and not only look for a null pointer.
             auto image = std::make_shared<Image>(*in.sourceTexture);
             image->pixels.pop_back();
             in.sourceTexture = image;
         }, "Texture source absente ou invalide"},
        {"lowest resolution", [](Input& in) { in.resolution = 0.125f; }, ""},
        {"highest resolution", [](Input& in) { in.resolution = 128.0f; }, ""},
        {"resolution 0.12", [](Input& in) { in.resolution = 0.12f; }, "Resolution hors limites (0.125..128)"},
        {"resolution 129", [](Input& in) { in.resolution = 129.0f; }, "Resolution hors limites (0.125..128)"},
        {"resolution NaN", [nan](Input& in) { in.resolution = nan; }, "Resolution hors limites (0.125..128)"},
        {"column edges", [](Input& in) { in.columnEdges = {0, 1, 2, 3, 4, 5, 6, 7, 8}; }, ""},
        {"first edge 0.5", [](Input& in) { in.columnEdges = {0.5f, 1, 2, 3, 4, 5, 6, 7, 8}; }, "Grille invalide"},
        {"edges not increasing", [](Input& in) { in.rowEdges = {0, 1, 2, 2, 4, 5, 6, 7, 8}; }, "Grille invalide"},
        {"edge count", [](Input& in) { in.rowEdges = {0, 1, 2}; }, "Grille invalide"},
        {"grid too wide", [](Input& in) { in.mask.width = 2049; }, "Grille invalide"},
        {"window without width", [](Input& in) { in.windowHeight = 10; }, "Fenetre incomplete"},
        {"window inside", [](Input& in) {
             // 60 + 4 = 64 ends exactly on the raster's border and is accepted; the later case
             // with a width of 5 reaches 65 and is not.
             in.windowX = 60;
             in.windowWidth = 4;
             in.windowHeight = 64;
         }, ""},
        {"window x -1", [](Input& in) {
             in.windowX = -1;
             in.windowWidth = 10;
             in.windowHeight = 10;
         }, "Raster exceeds budget"},
        {"window past the raster", [](Input& in) {
             in.windowX = 60;
             in.windowWidth = 5;
             in.windowHeight = 10;
         }, "Raster exceeds budget"},
        {"window x near the integer limit", [](Input& in) {
             // Here x + width is beyond the largest 32-bit integer. A bounds check that adds them
             // in 32 bits would overflow, and a sum wrapped to a negative number would look like a
             // window inside the raster.
             in.windowX = std::numeric_limits<std::int32_t>::max() - 5;
             in.windowWidth = 10;
             in.windowHeight = 10;
         }, "Raster exceeds budget"},
        {"coverage plane size", [](Input& in) { in.coveragePlane.assign(10, 1); }, "Raster exceeds budget"},
        {"whole raster over 4096", [](Input& in) {
             // 64 cells at 65 pixels make 4160, above 4096, although the resolution is within its
             // own range.
             in.mask.width = 64;
             in.resolution = 65.0f;
         }, "Raster exceeds budget"},
        {"17 disabled rules", [](Input& in) {
             // Disabled rules count towards the limit of 16, so switching rules off makes no room
             // for more.
             in.material.rules.assign(17, makeRule(RuleKind::BaseColor, 1));
             for (Rule& rule : in.material.rules) rule.enabled = false;
         }, "Maximum de 16 règles par matériau"},
        {"unknown kind", [](Input& in) { in.material.rules[0].kind = static_cast<RuleKind>(12); },
         "Type de règle inconnu"},
        {"relief with 11 values", [](Input& in) { ruleOfKind(in, RuleKind::Relief).parameters.pop_back(); },
         "Paramètres manquants ou inconnus : Relief"},
        {"contrast 2.5", [](Input& in) { ruleOfKind(in, RuleKind::BaseColor).parameters[1] = 2.5f; },
         "Paramètre invalide : Contraste (Couleur de base)"},
        {"NaN value on a disabled rule", [nan](Input& in) {
             // Parameters are checked even when the rule is off. NaN compares false with any
             // bound, so a check written only as "below minimum or above maximum" would let it
             // through.
             Rule& rule = ruleOfKind(in, RuleKind::Chipping);
             rule.enabled = false;
             rule.parameters[0] = nan;
         }, "Paramètre invalide : Fréquence des éclats (Éclats et cassures)"},
        {"one float step past the maximum", [](Input& in) {
             Rule& rule = ruleOfKind(in, RuleKind::RoughContours);
             // nextafter gives the smallest float above 0.3f, so the maximum is compared without
             // tolerance.
             rule.parameters[1] = std::nextafter(0.3f, 1.0f);
         }, "Paramètre invalide : Profondeur (cellules) (Contours accidentés)"},
        {"the maximum itself", [](Input& in) { ruleOfKind(in, RuleKind::RoughContours).parameters[1] = 0.3f; }, ""},
    };
    for (Case const& c : cases) {
        Input input = smallInput();
        c.change(input);
        EXPECT_EQ(detail::validate(input), c.message) << c.name;
    }
}

// Covers a rejected input and a grid that can't be paved. Both come back with ok false, an error
// text, a tiling and empty images.
TEST(MaterialLabPipeline, FailuresComeBackWithTheirTilingAndNoImages) {
    Pipeline pipeline;
    Input input = smallInput();
    input.sourceTexture.reset();
    Output output = pipeline.generate(input);
    EXPECT_FALSE(output.ok);
    EXPECT_EQ(output.error, "Texture source absente ou invalide");
    // The input was built 8 cells a side, yet the tiling is 20 wide with 20 x 20 = 400 cells at
    // -1, so after a validation failure it doesn't reflect the input's size.
    EXPECT_EQ(output.tiling.width, 20);
    EXPECT_EQ(output.tiling.cellBlocks, std::vector<std::int32_t>(400, -1));
    EXPECT_TRUE(output.color.pixels.empty());
    EXPECT_TRUE(output.normal.pixels.empty());
    EXPECT_GE(output.milliseconds, 0.0);

    Input unpaved = smallInput();
    // A 3 x 3 block covers 9 cells and 64 is not a multiple of 9, so this format alone can't fill
    // the grid. The direct call to pave supplies the expected message and has to use the same
    // arguments as the pipeline.
    unpaved.formats = {Format{3, 3, 1.0f, true}};
    const Tiling failed = pave(unpaved.mask, unpaved.formats, unpaved.seed, 200000, unpaved.paving);
    ASSERT_FALSE(failed.ok);
    output = pipeline.generate(unpaved);
    EXPECT_FALSE(output.ok);
    EXPECT_EQ(output.error, failed.message);
    EXPECT_EQ(output.tiling.message, failed.message);
    EXPECT_TRUE(output.color.pixels.empty());
}

TEST(MaterialLabPipeline, NoRulesGiveTheInitialColours) {
    Input input = smallInput();
    input.material.rules.clear();
    Pipeline pipeline;
    const Output output = pipeline.generate(input);
    ASSERT_TRUE(output.ok) << output.error;
    EXPECT_EQ(output.appliedRules, 0);
    EXPECT_EQ(output.color.pixels, output.baseColor.pixels);
    EXPECT_EQ(output.color.width, 64);
}

// Compares sizes as well as pixels, since a 4 x 16 and an 8 x 8 image could hold equal vectors.
bool sameImage(Image const& a, Image const& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The calls on the one pipeline build on each other, so their order matters. Reuse runs from the
// front of the rule list, and in each checked call reused plus applied comes to 12.
TEST(MaterialLabPipeline, StageCacheReusesUnchangedLeadingRules) {
    Pipeline pipeline;
    Input input = smallInput();
    const Output first = pipeline.generate(input);
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_EQ(first.stages.size(), 12u);
    EXPECT_EQ(first.reusedRules, 0);
    EXPECT_EQ(first.appliedRules, 12);

    const Output again = pipeline.generate(input);
    EXPECT_EQ(again.reusedRules, 12);
    EXPECT_EQ(again.appliedRules, 0);
    EXPECT_TRUE(sameImage(again.color, first.color));
    EXPECT_TRUE(sameImage(again.normal, first.normal));
    ASSERT_EQ(again.stages.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) EXPECT_TRUE(sameImage(again.stages[k].image, first.stages[k].image)) << k;

    Input lastChanged = input;
    Rule& last = lastChanged.material.rules.back();
    // Changing only the last rule keeps the 11 stages before it usable, which gives 11 reused and
    // 1 applied.
    last.parameters[0] = last.parameters[0] * 0.5f;
    const Output changed = pipeline.generate(lastChanged);
    std::printf("last rule changed: reused %d, applied %d of %zu rules\n", changed.reusedRules, changed.appliedRules,
                lastChanged.material.rules.size());
    EXPECT_EQ(changed.reusedRules, 11);
    EXPECT_EQ(changed.appliedRules, 1);
    for (std::size_t k = 0; k < 11; ++k) EXPECT_TRUE(sameImage(changed.stages[k].image, first.stages[k].image)) << k;
    EXPECT_FALSE(sameImage(changed.color, first.color));

    // A whole run from scratch agrees with the one that reused the cached stages.
    Pipeline fresh;
    const Output scratch = fresh.generate(lastChanged);
    EXPECT_TRUE(sameImage(scratch.color, changed.color));
    EXPECT_TRUE(sameImage(scratch.normal, changed.normal));

    Input revised = lastChanged;
    // Texture and rules stay as they were; a new revision number alone must drop the cached
    // stages.
    revised.sourceRevision = 1;
    const Output rebuilt = pipeline.generate(revised);
    EXPECT_EQ(rebuilt.reusedRules, 0);
    EXPECT_EQ(rebuilt.appliedRules, 12);
}

// A window, an edge list or a coverage plane each turn reuse off, so a repeated identical input
// applies the 12 rules again. The edges 0 to 8 are evenly spaced, so the mere presence of a list
// is enough.
TEST(MaterialLabPipeline, WindowsEdgeListsAndCoverageRebuildEveryCall) {
    const std::vector<std::function<void(Input&)>> changes = {
        [](Input& in) {
            in.windowX = 8;
            in.windowY = 8;
            in.windowWidth = 32;
            in.windowHeight = 24;
        },
        [](Input& in) { in.columnEdges = {0, 1, 2, 3, 4, 5, 6, 7, 8}; },
        [](Input& in) { in.coveragePlane.assign(64 * 64, 1); },
    };
    for (std::size_t c = 0; c < changes.size(); ++c) {
        Input input = smallInput();
        changes[c](input);
        Pipeline pipeline;
        const Output first = pipeline.generate(input);
        ASSERT_TRUE(first.ok) << first.error;
        const Output second = pipeline.generate(input);
        EXPECT_EQ(second.reusedRules, 0) << c;
        EXPECT_EQ(second.appliedRules, 12) << c;
        EXPECT_TRUE(sameImage(second.color, first.color)) << c;
    }
}

TEST(MaterialLabPipeline, DisabledRulesCountAndShowTheUnchangedState) {
    Input input = smallInput();
    input.material.rules.resize(2);
    // The disabled rule still counts in appliedRules and gets its own stage, so stages line up
    // with the rule list by index. Its image repeats stage 0.
    input.material.rules[1].enabled = false;
    Pipeline pipeline;
    const Output output = pipeline.generate(input);
    ASSERT_TRUE(output.ok) << output.error;
    EXPECT_EQ(output.appliedRules, 2);
    ASSERT_EQ(output.stages.size(), 2u);
    EXPECT_EQ(output.stages[1].identifier, input.material.rules[1].identifier);
    EXPECT_EQ(output.stages[1].kind, input.material.rules[1].kind);
    EXPECT_TRUE(sameImage(output.stages[1].image, output.stages[0].image));
    EXPECT_TRUE(sameImage(output.color, output.stages[0].image));
}

TEST(MaterialLabPipeline, WithoutStagesOnlyTheFinalImagesAreMade) {
    Input input = smallInput();
    // Without stages there is no reuse either: the second identical call applies the 12 rules
    // again.
    input.keepStages = false;
    Pipeline pipeline;
    const Output first = pipeline.generate(input);
    ASSERT_TRUE(first.ok) << first.error;
    const Output second = pipeline.generate(input);
    for (Output const* output : {&first, &second}) {
        EXPECT_TRUE(output->stages.empty());
        EXPECT_TRUE(output->baseColor.pixels.empty());
        EXPECT_TRUE(output->height.pixels.empty());
        EXPECT_TRUE(output->occlusion.pixels.empty());
        EXPECT_TRUE(output->edge.pixels.empty());
        EXPECT_EQ(output->reusedRules, 0);
        EXPECT_EQ(output->appliedRules, 12);
    }
    EXPECT_TRUE(sameImage(first.color, second.color));

    // Deferring the normals and moving the initial state changes no pixel.
    Input staged = input;
    staged.keepStages = true;
    Pipeline stagePipeline;
    const Output withStages = stagePipeline.generate(staged);
    EXPECT_TRUE(sameImage(withStages.color, first.color));
    EXPECT_TRUE(sameImage(withStages.normal, first.normal));
}

// Runs the default material rule by rule over a 16 x 16 stone grid and checks
// what must hold of every stage.
TEST(MaterialLabPipeline, DefaultMaterialKeepsItsInvariants) {
    Input input = smallInput(16);
    Input prefix = input;
    std::size_t previousOutside = 0;
    for (std::size_t count = 1; count <= input.material.rules.size(); ++count) {
        // Each prefix of the rule list runs on a new pipeline, so its result is computed from
        // scratch.
        prefix.material.rules.assign(input.material.rules.begin(), input.material.rules.begin() + count);
        Pipeline pipeline;
        const Output output = pipeline.generate(prefix);
        ASSERT_TRUE(output.ok) << output.error;
        std::size_t outside = 0;
        // Alpha 0 in the normal image marks a pixel outside the stones. A further rule may take
        // stone away but must not lower this total; single pixels are not tracked.
        for (Pixel const& p : output.normal.pixels) outside += p.a == 0 ? 1 : 0;
        EXPECT_GE(outside, previousOutside) << "after rule " << count;
        previousOutside = outside;
    }

    Pipeline pipeline;
    const Output output = pipeline.generate(input);
    ASSERT_TRUE(output.ok);
    ASSERT_EQ(output.normal.pixels.size(), output.color.pixels.size());
    std::size_t stone = 0;
    for (Pixel const& p : output.normal.pixels) {
        if (p.a == 0) continue;
        ++stone;
        // Maps a byte back to -1..1: 255 becomes 1 and 128 about 0.004. Rounding can turn a z of 0
        // into -0.004 and move the length by about 0.007, which the tolerances below absorb.
        const float x = p.r / 255.0f * 2.0f - 1.0f;
        const float y = p.g / 255.0f * 2.0f - 1.0f;
        const float z = p.b / 255.0f * 2.0f - 1.0f;
        EXPECT_GE(z, -0.01f);
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0f, 0.02f);
    }
    EXPECT_GT(stone, output.normal.pixels.size() / 2);
    EXPECT_GT(previousOutside, 0u);

    Pipeline again;
    // Separate pipelines must agree pixel for pixel on the same input, while changing the seed
    // from 11 to 12 must change the colours.
    const Output repeat = again.generate(input);
    EXPECT_TRUE(sameImage(repeat.color, output.color));
    EXPECT_TRUE(sameImage(repeat.normal, output.normal));
    Input reseeded = input;
    reseeded.seed = 12;
    Pipeline other;
    EXPECT_FALSE(sameImage(other.generate(reseeded).color, output.color));
}

TEST(MaterialLabPipeline, FinalGeometryDecidesTransparency) {
    Input input = smallInput(16);
    Pipeline pipeline;
    const Output output = pipeline.generate(input);
    ASSERT_TRUE(output.ok);

    // Rebuild the final state by hand to read its geometry.
    const Tiling tiling = pave(input.mask, input.formats, input.seed, 200000, input.paving);
    const detail::Geometry geometry = detail::makeGeometry(input, tiling);
    detail::State state = detail::initialState(input, geometry);
    for (Rule const& rule : input.material.rules) detail::apply(state, rule, geometry);
    ASSERT_TRUE(state.geometryOverride);
    detail::Geometry const& final = *state.geometryOverride;
    ASSERT_EQ(final.pixels.size(), output.normal.pixels.size());
    for (std::size_t i = 0; i < final.pixels.size(); ++i) {
        // The equality works both ways: block -1 must be transparent, and other values, the
        // negative -2 included, must not be.
        EXPECT_EQ(output.normal.pixels[i].a == 0, final.pixels[i].block == -1) << i;
        if (final.pixels[i].block >= 0) {
            EXPECT_GE((*state.height)[i], 0.0f);
            EXPECT_LE((*state.height)[i], 1.0f);
        }
    }
}

}  // namespace
}  // namespace material_lab
