// Stage preparation on text: what the front end receives for each raylib form.
#include <gtest/gtest.h>

#include <string>

#include "infra/rhi/shader_cross/cross_compile.h"
#include "infra/rhi/shader_cross/glsl_preparation.h"

namespace {

using infra::rhi::CrossCompileOptions;
using infra::rhi::ShaderTarget;
using infra::rhi::shader_cross::PreambleEnd;
using infra::rhi::shader_cross::PrepareStage;
using infra::rhi::shader_cross::SamplerStateMap;
using infra::rhi::shader_cross::StripComments;
using infra::rhi::shader_cross::TablePalettes;

// The uniform that preparation inserts after the version and extension lines. Expected texts are
// built from this constant, so a change to the inserted line has to be repeated here once.
const std::string kHeader = "uniform vec4 zm_driver;\n";

// Wraps the public entry point with the defaults the tests need most: Vulkan, and discard left
// alone. The vertex flag decides, for instance, whether a varying turns into an output or an
// input.
std::string Prepare(const std::string& source, bool vertex, ShaderTarget target = ShaderTarget::Vulkan,
                    bool demote = false) {
    CrossCompileOptions options;
    options.demoteDiscard = demote;
    return infra::rhi::PrepareGlslForCrossCompile(source, vertex, target, options);
}

// The search resumes one character after a match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ShaderCrossPreparation, CommentsAreStrippedKeepingTheirLineBreaks) {
    struct Case {
        const char* source;
        const char* stripped;
    };
    const Case cases[] = {
        {"//x\n/*a\nb*/c", "\n\nc"},
        {"a // rest", "a "},
        {"a /* open\nto the end", "a \n"},
        {"a/**/b", "ab"},
        {"x = 1 / 2; // half\ny", "x = 1 / 2; \ny"},
        {"/* // */z", "z"},
    };
    for (const Case& c : cases) EXPECT_EQ(StripComments(c.source), c.stripped) << c.source;
}

TEST(ShaderCrossPreparation, PreambleEndFollowsTheVersionAndExtensionLines) {
    struct Case {
        const char* text;
        std::size_t end;
    };
    // The offset lies just past the line break of the last directive. "#version 330" has 12
    // characters and its break makes 13; an extension line here is 21 plus a break, so two of them
    // end at 13 + 22 + 22 = 57. Blank lines and indentation before a directive are counted, 13 + 1
    // + 2 + 22 = 38, but blank space with no directive after it is not.
    const Case cases[] = {
        {"void main(){}", 0},
        {"#version 330", 12},
        {"#version 330\nvoid main(){}", 13},
        {"#version 330\n#extension A : enable\n#extension B : enable\nvoid", 57},
        {"#version 330\n\n  #extension A : enable\n\nvoid", 38},
        {"#version 330\n#extension A : enable", 34},
        {"#version 330\n   ", 13},
    };
    for (const Case& c : cases) EXPECT_EQ(PreambleEnd(c.text), c.end) << c.text;
}

TEST(ShaderCrossPreparation, VertexInputsTakeRaylibLocations) {
    struct Case {
        const char* declaration;
        const char* rewritten;
    };
    // Known names have fixed locations, and unknown ones are numbered from 9 in order of
    // appearance, so offset gets 9 and extra 10. A list of names is split into one declaration per
    // name, since a layout applies to the whole declaration. Inputs that already have a layout, or
    // that start with flat, stay as written.
    const Case cases[] = {
        {"in vec3 vertexPosition, vertexNormal;",
         "layout(location=0) in vec3 vertexPosition;layout(location=2) in vec3 vertexNormal;"},
        {"in vec2 offset;\nin highp vec4 extra;",
         "layout(location=9) in vec2 offset;\nlayout(location=10) in highp vec4 extra;"},
        {"in vec4 vertexBoneWeights;", "layout(location=8) in vec4 vertexBoneWeights;"},
        {"in vec4 vertexColor ; in vec2 vertexTexCoord2;",
         "layout(location=3) in vec4 vertexColor; layout(location=5) in vec2 vertexTexCoord2;"},
        {"flat in int vertexBoneIds;", "flat in int vertexBoneIds;"},
        {"layout(location = 4) in vec3 vertexPosition;", "layout(location = 4) in vec3 vertexPosition;"},
    };
    for (const Case& c : cases) {
        const std::string prepared = Prepare(std::string("#version 330\n") + c.declaration + "\nvoid main(){}", true);
        // Searches for the rewritten part instead of comparing the whole text, because the header
        // and the closing main are added around it.
        EXPECT_NE(prepared.find(c.rewritten), std::string::npos) << c.declaration << "\n" << prepared;
    }
}

TEST(ShaderCrossPreparation, VertexStageGetsVersionHeaderAndEpilogue) {
    const std::string prepared = Prepare("in vec3 vertexPosition;\nvoid main ( void ) { gl_Position = vec4(1.0); }", true);
    // The source has no version line, so one is supplied, and the header follows it directly.
    EXPECT_EQ(prepared.rfind("#version 330\n" + kHeader, 0), 0u) << prepared;
    EXPECT_NE(prepared.find("void zm_main() {"), std::string::npos);
    // The shader's own main is renamed and called first, because the corrections need its final
    // gl_Position. y is scaled by zm_driver.x, which can flip the image. z moves from the OpenGL
    // range of -w to w into 0 to w: z = -w gives 0 and z = w gives w.
    EXPECT_NE(prepared.find("\nvoid main()\n{\n    zm_main();\n    gl_Position.y *= zm_driver.x;\n"
                            "    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;\n}\n"),
              std::string::npos);
}

TEST(ShaderCrossPreparation, Glsl100IsUpgraded) {
    const std::string fragment =
        "#version 100\nprecision mediump float;\n#extension GL_OES_standard_derivatives : enable\n"
        "varying vec2 fragTexCoord;\nuniform sampler2D texture0;\nuniform samplerCube sky;\n"
        "void main() { gl_FragColor = texture2D(texture0, fragTexCoord) + textureCube (sky, vec3(1.0)); }\n";
    const std::string prepared = Prepare(fragment, false);
    EXPECT_EQ(prepared.rfind("#version 330\n", 0), 0u) << prepared;
    // The extension line is dropped from the upgraded text, where the derivative functions are
    // part of the language.
    EXPECT_EQ(prepared.find("GL_OES_standard_derivatives"), std::string::npos);
    EXPECT_NE(prepared.find("in vec2 fragTexCoord;"), std::string::npos);
    EXPECT_NE(prepared.find("zm_FragColor = texture(texture0, fragTexCoord) + texture(sky"), std::string::npos);
    // gl_FragColor has no declaration of its own in the source, so the output that replaces it is
    // declared right after the header, ahead of its first use.
    EXPECT_NE(prepared.find(kHeader + "out vec4 zm_FragColor;\n"), std::string::npos);

    const std::string vertex = "#version 100\nattribute vec3 vertexPosition;\nvarying vec2 uv;\nvoid main() {}\n";
    const std::string preparedVertex = Prepare(vertex, true);
    EXPECT_NE(preparedVertex.find("layout(location=0) in vec3 vertexPosition;"), std::string::npos) << preparedVertex;
    // The same keyword goes two ways: varying becomes out here and in for the fragment stage
    // above.
    EXPECT_NE(preparedVertex.find("out vec2 uv;"), std::string::npos);

    // A shader that declares its own output must not be given a second one.
    const std::string modern = Prepare("#version 330\nout vec4 color;\nvoid main() { color = vec4(1.0); }", false);
    EXPECT_EQ(modern.find("zm_FragColor"), std::string::npos);
}

// The upgrade and the renamings change whole words only: names that hold
// one, or a version that only starts with 100, stay as written.
TEST(ShaderCrossPreparation, RenamingsTouchWholeWordsOnly) {
    // discarded and xdiscard hold the word at either end, as the two gl_FragCoord names do, so a
    // plain text replacement would damage all four.
    const std::string fragment = Prepare(
        "#version 330\nout vec4 c;\nfloat discarded, xdiscard;\nvec4 gl_FragCoordX, my_gl_FragCoord;\n"
        "void main() { if (c.a < 0.5) discard; c = gl_FragCoord + gl_FragCoordX; }",
        false, ShaderTarget::Vulkan, true);
    EXPECT_NE(fragment.find("float discarded, xdiscard;\nvec4 gl_FragCoordX, my_gl_FragCoord;\n"
                            "void main() { if (c.a < 0.5) demote; c = zm_FragCoord() + gl_FragCoordX; }"),
              std::string::npos)
        << fragment;

    // avoid_main contains void and ends in main, yet it is no definition of main. The real one is
    // found despite two spaces and a void parameter list.
    const std::string vertex = Prepare("in vec3 vertexPosition;\nfloat avoid_main;\nvoid  main(void) {}", true);
    EXPECT_NE(vertex.find("float avoid_main;\nvoid zm_main() {}"), std::string::npos) << vertex;

    // Extra spaces and the es suffix still count as version 100.
    const std::string upgraded = Prepare("#version  100 es\nvarying vec2 uv;\nvoid main() { gl_FragColor = vec4(uv, 0.0, 1.0); }",
                                         false);
    EXPECT_EQ(upgraded.rfind("#version 330\n", 0), 0u) << upgraded;
    EXPECT_NE(upgraded.find("in vec2 uv;\nvoid main() { zm_FragColor = vec4(uv, 0.0, 1.0); }"), std::string::npos)
        << upgraded;

    // 1000 begins with 100. Without a check at the end of the number, this source would be
    // upgraded by mistake.
    const std::string later = Prepare("#version 1000\nvarying vec2 uv;\nvoid main() { gl_FragColor = vec4(1.0); }", false);
    EXPECT_EQ(later.rfind("#version 1000\n", 0), 0u) << later;
    EXPECT_NE(later.find("varying vec2 uv;"), std::string::npos) << later;
    EXPECT_EQ(later.find("zm_FragColor"), std::string::npos) << later;
}

TEST(ShaderCrossPreparation, FragCoordFunctionOnlyWhenUsed) {
    const std::string with = Prepare("#version 330\nout vec4 c;\nvoid main() { c = gl_FragCoord; }", false);
    EXPECT_NE(with.find("c = zm_FragCoord();"), std::string::npos) << with;
    // The function mirrors y when zm_driver.y is over 0.5: with zm_driver.z at 600, a y of 0.5
    // becomes 599.5. Its own gl_FragCoord has to escape the renaming, or it would call itself.
    EXPECT_NE(with.find("vec4 zm_FragCoord()\n{\n    return vec4(gl_FragCoord.x, zm_driver.y > 0.5 ? zm_driver.z - "
                        "gl_FragCoord.y : gl_FragCoord.y, gl_FragCoord.z, gl_FragCoord.w);\n}\n"),
              std::string::npos);
    const std::string without = Prepare("#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }", false);
    EXPECT_EQ(without.find("zm_FragCoord"), std::string::npos);
}

TEST(ShaderCrossPreparation, DiscardBecomesDemoteOnlyForVulkanWithTheOption) {
    const std::string source =
        "#version 330\n#extension GL_ARB_shading_language_420pack : enable\nout vec4 c;\n"
        "void main() { if (c.a < 0.5) discard; c = vec4(1.0); }";
    const std::string demoted = Prepare(source, false, ShaderTarget::Vulkan, true);
    // GLSL wants extension lines ahead of other code, so the new one goes after the existing
    // extension and before the header, whose uniform already counts as code.
    EXPECT_NE(demoted.find("#version 330\n#extension GL_ARB_shading_language_420pack : enable\n"
                           "#extension GL_EXT_demote_to_helper_invocation : require\n" + kHeader),
              std::string::npos)
        << demoted;
    EXPECT_NE(demoted.find("demote;"), std::string::npos);
    EXPECT_EQ(demoted.find("discard"), std::string::npos);
    // One variant lacks the option and the other has the wrong target, so both conditions are
    // shown to be needed.
    for (const std::string& kept : {Prepare(source, false, ShaderTarget::Vulkan, false),
                                    Prepare(source, false, ShaderTarget::Direct3D11, true)}) {
        EXPECT_NE(kept.find("discard;"), std::string::npos);
        EXPECT_EQ(kept.find("demote"), std::string::npos);
    }
}

// Two thresholds and a final return give three colours, for the ids 0, 1 and 2.
const std::string kPalette =
    "vec3 cosmeticMetal(float id) {\nif(id<0.5)return vec3(0.1);\nif(id<1.5)return vec3(0.2);\nreturn vec3(0.3);\n}";

TEST(ShaderCrossPreparation, PaletteChainsBecomeTables) {
    // floor(id + 0.5) picks the same colour as the chain: 1.2 gives 1, and 0.5 itself gives 1 just
    // as it fails id<0.5. The clamp to 0 and 2 stands for the open ends, so -3 gets the first
    // colour and 9 the last.
    EXPECT_EQ(TablePalettes("x\n" + kPalette + "\ny"),
              "x\nvec3 cosmeticMetal(float id) {\nconst vec3 colors[3]=vec3[3](vec3(0.1),vec3(0.2),vec3(0.3));\n"
              "return colors[int(clamp(floor(id+0.5),0.0,2.0))];\n}\ny");
    struct Unchanged {
        const char* why;
        std::string text;
    };
    // A chain is left alone unless its thresholds run 0.5, 1.5 and so on. With 2.5 as the second
    // one, id 2 takes the second colour, but rounding would pick the third. A threshold that
    // cannot be converted to a number, whether malformed or 400 digits long, must leave the text
    // unchanged too.
    const Unchanged unchanged[] = {
        {"second threshold 2.5",
         "vec3 cosmeticMetal(float id) {\nif(id<0.5)return vec3(0.1);\nif(id<2.5)return vec3(0.2);\nreturn vec3(0.3);\n}"},
        {"a threshold that is no number",
         "vec3 cosmeticMetal(float id) {\nif(id<.)return vec3(0.1);\nreturn vec3(0.3);\n}"},
        {"a threshold out of range",
         "vec3 cosmeticMetal(float id) {\nif(id<" + std::string(400, '9') + ")return vec3(0.1);\nreturn vec3(0.3);\n}"},
        {"not a cosmetic function",
         "vec3 metal(float id) {\nif(id<0.5)return vec3(0.1);\nreturn vec3(0.3);\n}"},
    };
    for (const Unchanged& c : unchanged) EXPECT_EQ(TablePalettes(c.text), c.text) << c.why;
}

TEST(ShaderCrossPreparation, PalettesAreTabledOnlyForDirect3D11) {
    const std::string fragment = "#version 330\n" + kPalette + "\nout vec4 c;\nvoid main() { c = vec4(1.0); }";
    // The table's declaration serves as the sign that the rewrite took place.
    EXPECT_NE(Prepare(fragment, false, ShaderTarget::Direct3D11).find("const vec3 colors[3]"), std::string::npos);
    EXPECT_EQ(Prepare(fragment, false, ShaderTarget::Vulkan).find("colors"), std::string::npos);
    // A threshold that does not convert leaves the program to compile as written.
    const std::string dots = "#version 330\nvec3 cosmeticMetal(float id) {\nif(id<...)return vec3(0.1);\n"
                             "return vec3(0.3);\n}\nout vec4 c;\nvoid main() { c = vec4(1.0); }";
    EXPECT_NO_THROW(EXPECT_NE(Prepare(dots, false, ShaderTarget::Direct3D11).find("if(id<...)"), std::string::npos));
}

TEST(ShaderCrossPreparation, SamplerMapStaysEmptyOffDirect3D11) {
    // 17 textures, one more than the 16 sampler states, because preparation splits samplers off
    // only above that limit.
    std::string source = "#version 330\nout vec4 c;\n";
    for (int i = 0; i < 17; ++i) source += "uniform sampler2D texture" + std::to_string(i) + ";\n";
    source += "void main() { c = texture(texture3, vec2(0.0)); }";
    SamplerStateMap map;
    const std::string vulkan = PrepareStage(source, false, ShaderTarget::Vulkan, {}, map);
    // The map is checked before the Direct3D 11 call below fills the same object.
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(vulkan.find("zm_sampler_"), std::string::npos);
    const std::string direct = PrepareStage(source, false, ShaderTarget::Direct3D11, {}, map);
    // The map has an entry for each of the 17 textures although the shader reads just texture3.
    // They belong to one family, so a single sampler is declared for them.
    EXPECT_EQ(map.size(), 17u);
    EXPECT_EQ(Count(direct, "uniform sampler zm_sampler_texture;"), 1u);
}

}  // namespace
