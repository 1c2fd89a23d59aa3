// The varying and sampler-sharing passes on text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infra/rhi/shader_cross/sampler_sharing.h"
#include "infra/rhi/shader_cross/varying_locations.h"

namespace {

using namespace infra::rhi::shader_cross;

// Counts overlapping hits, since the search resumes one character after the last match: "aa" is
// found twice in "aaa". The tests therefore search for parts that cannot overlap themselves.
std::size_t CountInText(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The expected count is the matrix column count times the array length: mat4 m[2] takes 4 * 2 = 8,
// and mat2x4 takes 2 because its first number gives the columns. A length that is missing or is a
// name counts as 16, a length of 0 counts as 1, and the malformed type mat3x falls back to one
// slot.
TEST(ShaderCrossVaryings, SlotsByTypeAndArrayLength) {
    struct Case {
        const char* type;
        const char* declarator;
        unsigned slots;
    };
    const Case cases[] = {
        {"vec4", "a", 1},       {"mat3", "m", 3},     {"mat2x4", "m", 2},    {"dmat3", "m", 3},
        {"vec4", "a[4]", 4},    {"vec4", "a[N]", 16}, {"vec4", "a[]", 16},   {"vec4", "a[0]", 1},
        {"mat4", "m[2]", 8},    {"vec4", "a[ 3 ]", 3}, {"mat3x", "m", 1},    {"float", "a[12u]", 12},
    };
    for (const Case& c : cases) EXPECT_EQ(VaryingSlots(c.type, c.declarator), c.slots) << c.type << " " << c.declarator;
}

TEST(ShaderCrossVaryings, BothStagesShareOneLocationMap) {
    // Vertex outputs are numbered in the order they are declared, each moving the counter on by
    // its slots: fragTexCoord takes 0, basis 1 to 3, id 4 and other[2] 5 to 6, which leaves 7 as
    // the next free location.
    std::string vertex = "#version 330\nout vec2 fragTexCoord;\nout mat3 basis;\nflat out int id, other[2];\n"
                         "layout(location=0) in vec3 vertexPosition;\nvoid main() {}\n";
    // The inputs are deliberately in another order than the vertex outputs, so a pass that
    // numbered the stages separately, instead of matching them by name, would fail here.
    std::string fragment = "#version 330\nin vec4 fragColor;\nflat in int id;\nin mat3 basis;\nin vec2 fragTexCoord;\n"
                           "out vec4 finalColor;\nvoid main() {}\n";
    AssignVaryingLocations(vertex, fragment);
    const std::string extension = "#version 330\n#extension GL_ARB_separate_shader_objects : enable\n";
    // rfind with position 0 can match only at the very start, so this is a prefix test. GLSL wants
    // #version ahead of everything else, which is why the extension line must come second.
    EXPECT_EQ(vertex.rfind(extension, 0), 0u) << vertex;
    EXPECT_EQ(fragment.rfind(extension, 0), 0u) << fragment;
    // The statement with two declarators becomes two declarations, both repeating "flat out int",
    // because one layout qualifier cannot give id and other different locations. The vertex input
    // keeps the location it came with.
    EXPECT_NE(vertex.find("layout(location=0) out vec2 fragTexCoord;\nlayout(location=1) out mat3 basis;\n"
                          "layout(location=4) flat out int id;layout(location=5) flat out int other[2];\n"
                          "layout(location=0) in vec3 vertexPosition;"),
              std::string::npos)
        << vertex;
    // fragColor has no vertex output: it takes the next free location.
    EXPECT_NE(fragment.find("layout(location=7) in vec4 fragColor;\nlayout(location=4) flat in int id;\n"
                            "layout(location=1) in mat3 basis;\nlayout(location=0) in vec2 fragTexCoord;\n"
                            "out vec4 finalColor;"),
              std::string::npos)
        << fragment;
}

// Words that end or hold a direction or qualifier ("origin", "checkout",
// "smoothstep", "input") start no declaration; qualifiers in front of the
// direction stay with it.
TEST(ShaderCrossVaryings, DeclarationsStartOnlyAtWholeWords) {
    std::string vertex = "#version 330\nuniform vec2 origin;\nout vec2 checkout;\ncentroid out vec4 tint;\n"
                         "noperspective out float depth;\nvoid main() { float input = smoothstep(0.0, 1.0, origin.x); }\n";
    std::string fragment = "#version 330\nin vec2 checkout;\ncentroid in vec4 tint;\nnoperspective in float depth;\n"
                           "out vec4 finalColor;\nvoid main() {}\n";
    AssignVaryingLocations(vertex, fragment);
    // The layout goes in front of the whole declaration, before centroid or noperspective, and the
    // text of main comes through unchanged although it holds "in" inside longer words.
    EXPECT_NE(vertex.find("uniform vec2 origin;\nlayout(location=0) out vec2 checkout;\n"
                          "layout(location=1) centroid out vec4 tint;\nlayout(location=2) noperspective out float depth;\n"
                          "void main() { float input = smoothstep(0.0, 1.0, origin.x); }"),
              std::string::npos)
        << vertex;
    // finalColor gets no location: an output of the fragment stage is not a varying, just as an
    // input of the vertex stage is not.
    EXPECT_NE(fragment.find("layout(location=0) in vec2 checkout;\nlayout(location=1) centroid in vec4 tint;\n"
                            "layout(location=2) noperspective in float depth;\nout vec4 finalColor;"),
              std::string::npos)
        << fragment;
}

TEST(ShaderCrossVaryings, TextsWithoutVaryingsStayAsTheyWere) {
    const std::string vertexBefore = "#version 330\nlayout(location=0) in vec3 vertexPosition;\nvoid main() {}\n";
    // The "in" of a function parameter is a whole word but declares no stage input, so it must not
    // be given a layout.
    const std::string fragmentBefore = "#version 330\nout vec4 c;\nvoid f(in vec2 a);\nvoid main() {}\n";
    std::string vertex = vertexBefore;
    std::string fragment = fragmentBefore;
    AssignVaryingLocations(vertex, fragment);
    // Comparing the full strings also shows that the extension line is left out when no location
    // was assigned.
    EXPECT_EQ(vertex, vertexBefore);
    EXPECT_EQ(fragment, fragmentBefore);
}

// A name may carry an array suffix, as in "layers[20]", since it is pasted in as the declarator.
// The vec4 uniform comes first so that a test can tell whether new state declarations land
// directly below #version or further down.
std::string Samplers(const std::vector<std::string>& names, const std::string& type = "sampler2D") {
    std::string text = "#version 330\nuniform vec4 zm_driver;\n";
    for (const std::string& name : names) text += "uniform " + type + " " + name + ";\n";
    return text;
}

// Both ends are included, so 0 to 15 gives 16 names; a first above last gives none.
std::vector<std::string> Numbered(const std::string& stem, int first, int last) {
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) names.push_back(stem + std::to_string(i));
    return names;
}

// Sixteen is the largest number of sampler elements that needs no sharing. At that count the text
// comes back identical, with its samplers still combined, and the empty map says that nothing was
// split.
TEST(ShaderCrossSamplerSharing, SixteenElementsAreLeftAlone) {
    const std::string text = Samplers(Numbered("texture", 0, 15)) + "void main() { texture(texture3, uv); }";
    std::string diagnostic;
    SamplerStateMap map;
    EXPECT_EQ(ShareSamplerFamilies(text, diagnostic, map), text);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(diagnostic.empty());
}

TEST(ShaderCrossSamplerSharing, NumberedScalarsShareTheirFamilyState) {
    for (const bool plainFirst : {false, true}) {
        // texture0 ... texture16, or a plain texture with texture1 ... texture16.
        std::vector<std::string> names = Numbered("texture", plainFirst ? 1 : 0, 16);
        if (plainFirst) names.insert(names.begin(), "texture");
        // A uniform named texture hides the built-in function, so that stage
        // samples through textureLod.
        const std::string text = Samplers(names) + "void main() { c = textureLod(texture3, uv, 0.0); }";
        std::string diagnostic;
        SamplerStateMap map;
        const std::string shared = ShareSamplerFamilies(text, diagnostic, map);
        EXPECT_TRUE(diagnostic.empty());
        ASSERT_EQ(map.size(), 17u);
        // One state would have been enough to give up, yet the whole family moves to a single
        // state named after the stem, and the plain texture belongs to that family too.
        for (const auto& [name, states] : map) EXPECT_EQ(states, std::vector<std::string>{"texture"}) << name;
        EXPECT_EQ(CountInText(shared, "uniform sampler zm_sampler_"), 1u) << shared;
        EXPECT_NE(shared.find("#version 330\nuniform sampler zm_sampler_texture;\nuniform vec4 zm_driver;\n"),
                  std::string::npos);
        EXPECT_NE(shared.find("uniform texture2D texture3;"), std::string::npos);
        EXPECT_NE(shared.find("c = textureLod(sampler2D(texture3, zm_sampler_texture), uv, 0.0);"), std::string::npos);
    }
}

// Twenty elements are four over the limit. Elements 0 to 14 keep their own state and 15 to 19 use
// state 15, which makes 15 + 1 = 16 states.
TEST(ShaderCrossSamplerSharing, AnArrayGivesUpStatesFromItsEnd) {
    const std::string text = Samplers({"layers[20]"}) +
                             "void main() { c = texture(layers[3], uv) + texture(layers [ 17 ], uv) + "
                             "texture(layers[99], uv); }";
    std::string diagnostic;
    SamplerStateMap map;
    const std::string shared = ShareSamplerFamilies(text, diagnostic, map);
    ASSERT_EQ(map.at("layers").size(), 20u);
    for (int e = 0; e < 20; ++e) {
        EXPECT_EQ(map.at("layers")[e], "layers_" + std::to_string(e < 15 ? e : 15)) << e;
    }
    EXPECT_EQ(CountInText(shared, "uniform sampler zm_sampler_layers_"), 16u);
    EXPECT_NE(shared.find("texture(sampler2D(layers[3], zm_sampler_layers_3), uv)"), std::string::npos) << shared;
    // The state is chosen by the parsed index, 17 becoming 15, while the use keeps its original
    // spacing.
    EXPECT_NE(shared.find("texture(sampler2D(layers [ 17 ], zm_sampler_layers_15), uv)"), std::string::npos);
    // An index beyond the declared length takes the last element's state.
    EXPECT_NE(shared.find("texture(sampler2D(layers[99], zm_sampler_layers_15), uv)"), std::string::npos);
}

// The value of i is unknown while the text is rewritten, so no state can be picked per element.
// The array falls back to one state, whose name has no element number.
TEST(ShaderCrossSamplerSharing, DynamicIndexingSharesOneStateForTheArray) {
    const std::string text = Samplers({"layers[20]"}) +
                             "void main() { for (int i = 0; i < 20; ++i) c += texture(layers[i], uv); }";
    std::string diagnostic;
    SamplerStateMap map;
    const std::string shared = ShareSamplerFamilies(text, diagnostic, map);
    EXPECT_EQ(map.at("layers"), std::vector<std::string>(20, "layers"));
    EXPECT_NE(shared.find("texture(sampler2D(layers[i], zm_sampler_layers), uv)"), std::string::npos) << shared;
    // The semicolon restricts the count to the declaration, because in a use the name is followed
    // by a closing parenthesis.
    EXPECT_EQ(CountInText(shared, "zm_sampler_layers;"), 1u);
}

TEST(ShaderCrossSamplerSharing, DigitlessScalarsAreForcedToShareWithALine) {
    std::vector<std::string> names;
    // Gives texa to text: twenty names that end in a letter, so none has a numbered family to
    // join.
    for (char c = 'a'; c < 'a' + 20; ++c) names.push_back(std::string("tex") + c);
    std::string diagnostic;
    SamplerStateMap map;
    const std::string shared = ShareSamplerFamilies(Samplers(names), diagnostic, map);
    EXPECT_EQ(diagnostic, kForcedSharingLine);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Going from 20 states to 16 means dropping four, so the first five names share texa and
        // the other 15 keep their own: 1 + 15 = 16. As these samplers are unrelated by name, the
        // diagnostic has to report the sharing.
        EXPECT_EQ(map.at(names[i]).front(), i < 5 ? "texa" : names[i]) << names[i];
    }
    EXPECT_EQ(CountInText(shared, "uniform sampler zm_sampler_"), 16u);
}

TEST(ShaderCrossSamplerSharing, OneStatementSplitsIntoDeclarationsBackToBack) {
    // Arrays count by element, so this is 15 + 1 + 2 = 18 samplers. The numbered family can absorb
    // the excess, which lets a and both elements of b keep states of their own.
    const std::string text =
        Samplers(Numbered("extra", 0, 14)) + "uniform highp sampler2D a, b[2];\nvoid main() { c = texture(b[1], uv); }";
    std::string diagnostic;
    SamplerStateMap map;
    const std::string shared = ShareSamplerFamilies(text, diagnostic, map);
    EXPECT_NE(shared.find("uniform texture2D a;uniform texture2D b[2];\n"), std::string::npos) << shared;
    EXPECT_EQ(map.at("a"), std::vector<std::string>{"a"});
    EXPECT_EQ(map.at("b"), (std::vector<std::string>{"b_0", "b_1"}));
    EXPECT_NE(shared.find("texture(sampler2D(b[1], zm_sampler_b_1), uv)"), std::string::npos);
}

// A depth comparison needs its own kind of state, so both the state declaration and the
// constructor around each use must take the Shadow form.
TEST(ShaderCrossSamplerSharing, ShadowSamplersGetComparisonStates) {
    const std::string text = Samplers(Numbered("shadow", 0, 16), "sampler2DShadow") +
                             "void main() { c = texture(shadow2, vec3(uv, 0.5)); }";
    std::string diagnostic;
    SamplerStateMap map;
    const std::string shared = ShareSamplerFamilies(text, diagnostic, map);
    EXPECT_NE(shared.find("uniform samplerShadow zm_sampler_shadow;\n"), std::string::npos) << shared;
    EXPECT_NE(shared.find("texture(sampler2DShadow(shadow2, zm_sampler_shadow), vec3(uv, 0.5))"), std::string::npos);
}

TEST(ShaderCrossSamplerSharing, UsesAreWrappedOnlyAsWholeIdentifiers) {
    // The splits are written by hand, so this checks the rewriting of uses without the choice of
    // states that comes before it.
    const std::map<std::string, SplitSampler> splits = {
        {"tex", {"sampler2D", {"tex"}, false}},
        {"arr", {"sampler2D", {"arr_0", "arr_1"}, true}},
    };
    struct Case {
        const char* text;
        const char* combined;
    };
    // A longer identifier or a member such as s.tex is no use of tex. For an array, the state
    // follows a literal index; a computed index or a bare name takes the first state. Nested
    // brackets are matched to their outer pair, and an unclosed one runs to the end of the text.
    const Case cases[] = {
        {"texture(tex, uv)", "texture(sampler2D(tex, zm_sampler_tex), uv)"},
        {"mytex + tex2 + s.tex", "mytex + tex2 + s.tex"},
        {"arr[1]", "sampler2D(arr[1], zm_sampler_arr_1)"},
        {"arr[f(a[0])]", "sampler2D(arr[f(a[0])], zm_sampler_arr_0)"},
        {"arr", "sampler2D(arr, zm_sampler_arr_0)"},
        {"arr[1", "sampler2D(arr[1, zm_sampler_arr_1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(CombineSamplerUses(c.text, splits), c.combined) << c.text;
}

// Trailing digits are dropped unless that would leave nothing, so "123" is its own family. With
// the second argument true the name is kept whole.
TEST(ShaderCrossSamplerSharing, FamiliesFromTrailingDigits) {
    EXPECT_EQ(FamilyOf("texture12", false), "texture");
    EXPECT_EQ(FamilyOf("shadowMap", false), "shadowMap");
    EXPECT_EQ(FamilyOf("123", false), "123");
    EXPECT_EQ(FamilyOf("layer2", true), "layer2");
}

}  // namespace
