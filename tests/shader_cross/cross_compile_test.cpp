// Whole programs through the front end, the reflection and the HLSL back end.
// Every module that comes out is checked by SPIRV-Tools under Vulkan 1.1 rules
// and every HLSL text by glslangValidator's HLSL front end.
#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>
#include <spirv_cross.hpp>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "infra/rhi/shader_cross/cross_compile.h"
#include "infra/rhi/shader_cross/program_reflection.h"

namespace {

using infra::rhi::CrossCompiledProgram;
using infra::rhi::CrossCompileOptions;
using infra::rhi::DefaultVertexShaderSource;
using infra::rhi::ShaderSampler;
using infra::rhi::ShaderTarget;
using infra::rhi::ShaderUniform;

// The tests that walk this array run once per target. A target added here must also get a name in
// TargetName and an expected register layout in the tests that branch on Direct3D11.
const ShaderTarget kTargets[] = {ShaderTarget::Vulkan, ShaderTarget::Direct3D11};

// Used for trace text. A value other than Vulkan prints as Direct3D 11, so a third target would be
// mislabelled until this choice grows.
const char* TargetName(ShaderTarget target) { return target == ShaderTarget::Vulkan ? "Vulkan" : "Direct3D 11"; }

// The names matter as much as the arithmetic. fragTexCoord and fragColor have to match the outputs
// of the default vertex shader, and colDiffuse and texture0 are looked up by name in the reflected
// records below.
const std::string kDefaultFragment =
    "#version 330\nin vec2 fragTexCoord;\nin vec4 fragColor;\nout vec4 finalColor;\nuniform sampler2D texture0;\n"
    "uniform vec4 colDiffuse;\nvoid main()\n{\n    vec4 texelColor = texture(texture0, fragTexCoord);\n"
    "    finalColor = texelColor*colDiffuse*fragColor;\n}\n";

// An empty string means the module is valid. Callers compare the result with "", so a failing
// check prints the validator's own messages instead of a bare false.
std::string SpirvProblems(const std::vector<std::uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    // The lambda holds messages by reference and runs during Validate, so the string has to be
    // declared in this function and outlive that call.
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
        messages += std::string(message) + "\n";
    });
    // A module with no words gets its own text, which tells a stage that produced nothing apart
    // from one that produced invalid code.
    if (words.empty()) return "no words";
    // The condition runs first and fills messages; the second branch reads them afterwards.
    // Joining the text before the call to Validate would lose it.
    return tools.Validate(words) ? std::string() : "invalid: " + messages;
}

// Empty when glslangValidator's HLSL front end takes the text.
std::string HlslProblems(const std::string& hlsl, bool vertex) {
    // ZM_GLSLANG_VALIDATOR can name the program to run. Without it the bare name is used and the
    // shell looks it up on the PATH.
    const char* validator = std::getenv("ZM_GLSLANG_VALIDATOR");
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "zm_shader_cross_hlsl";
    std::filesystem::create_directories(folder);
    // The stage picks one of two fixed names, so a later call for the same stage overwrites the
    // earlier text, and the folder keeps the files of the last call for inspection.
    const std::filesystem::path file = folder / (vertex ? "stage.vert.hlsl" : "stage.frag.hlsl");
    const std::filesystem::path output = folder / "validator.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement. A named
    // stream still open at the system call could leave the validator reading a partial file.
    std::ofstream(file, std::ios::binary) << hlsl;
    // -D selects HLSL input, -V asks for SPIR-V under Vulkan rules, -e names the entry point and
    // -S gives the stage. The paths stand in single quotes so that spaces in the temporary folder
    // survive the shell. Both output streams go to validator.txt, because the messages are read
    // back from there.
    const std::string command = std::string("'") + (validator != nullptr ? validator : "glslangValidator") +
                                "' -D -V -e main -S " + (vertex ? "vert" : "frag") + " -o '" + (folder / "stage.spv").string() +
                                "' '" + file.string() + "' > '" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    // Exit status 0 is the one success value; a validator that cannot be started also gives a
    // nonzero status and so fails the check instead of passing unnoticed.
    if (status == 0) return {};
    std::ifstream in(output);
    // The HLSL text follows the messages so that the line numbers in them can be looked up in the
    // test output.
    return std::string(std::istreambuf_iterator<char>(in), {}) + "\n" + hlsl;
}

// Compiles and, on success, checks every output the target produces.
bool CompileChecked(const std::string& vertex, const std::string& fragment, ShaderTarget target,
                    CrossCompiledProgram& program, const CrossCompileOptions& options = {}) {
    // False means that the compilation itself failed, with the reason left in program.log. The
    // checks further down are EXPECTs: they mark the test as failed but still let the function
    // return true, so a caller's ASSERT on the result stops only for a failed compilation.
    if (!infra::rhi::CrossCompileProgram(vertex, fragment, target, program, options)) return false;
    // A successful compilation leaves the log empty. Warnings travel through the sink instead, as
    // the forced sharing test shows.
    EXPECT_EQ(program.log, "");
    EXPECT_EQ(SpirvProblems(program.vertexSpirv), "");
    EXPECT_EQ(SpirvProblems(program.fragmentSpirv), "");
    // SPIR-V is checked for both targets, since the HLSL is a further output beside it. For Vulkan
    // the two HLSL strings have to stay empty.
    if (target == ShaderTarget::Direct3D11) {
        EXPECT_EQ(HlslProblems(program.vertexHlsl, true), "");
        EXPECT_EQ(HlslProblems(program.fragmentHlsl, false), "");
    } else {
        EXPECT_EQ(program.vertexHlsl, "");
        EXPECT_EQ(program.fragmentHlsl, "");
    }
    return true;
}

// Returns the first match, or null when the name is absent. The pointer leads into
// program.uniforms, so it holds only until that vector changes or the record is compiled into
// again.
const ShaderUniform* UniformNamed(const CrossCompiledProgram& program, const std::string& name) {
    for (const ShaderUniform& uniform : program.uniforms) {
        if (uniform.name == name) return &uniform;
    }
    return nullptr;
}

// Follows the same rules as UniformNamed, over program.samplers: null when absent, and the pointer
// is tied to the life of the vector.
const ShaderSampler* SamplerNamed(const CrossCompiledProgram& program, const std::string& name) {
    for (const ShaderSampler& sampler : program.samplers) {
        if (sampler.name == name) return &sampler;
    }
    return nullptr;
}

// Reads the locations back from the finished module, independently of what the program record
// says. The map is ordered by name, so comparing it with an expected map does not depend on
// declaration order.
std::map<std::string, std::uint32_t> Locations(const std::vector<std::uint32_t>& words, bool outputs) {
    const spirv_cross::Compiler compiler(words);
    const auto resources = compiler.get_shader_resources();
    std::map<std::string, std::uint32_t> locations;
    for (const auto& variable : outputs ? resources.stage_outputs : resources.stage_inputs) {
        // SPIRV-Cross gives 0 for a decoration that is not there, so a 0 here can also mean that
        // the variable has no location.
        locations[variable.name] = compiler.get_decoration(variable.id, spv::DecorationLocation);
    }
    return locations;
}

// finalColor is set before the body runs, so a body may be empty or may use += and *= on it. The
// two fixed inputs come first, which is why a further input in declarations gets location 2 in the
// failure test.
std::string FragmentWith(const std::string& declarations, const std::string& body) {
    return "#version 330\nin vec2 fragTexCoord;\nin vec4 fragColor;\nout vec4 finalColor;\n" + declarations +
           "void main()\n{\n    finalColor = fragColor;\n" + body + "}\n";
}

TEST(ShaderCrossCompile, DefaultRecordHasNoProgram) {
    const CrossCompiledProgram program;
    // -1 marks an absent offset or register, because 0 is a real value for both: the default pair
    // puts texture0 at register 0.
    EXPECT_EQ(program.driverOffset, -1);
    EXPECT_FALSE(program.usesBaseVertex);
    EXPECT_TRUE(program.vertexSpirv.empty() && program.fragmentSpirv.empty() && program.uniforms.empty() &&
                program.samplers.empty() && program.attributes.empty() && program.log.empty());
    EXPECT_EQ(program.uniformBlockSize, 0u);
    const ShaderSampler sampler;
    EXPECT_EQ(sampler.vertexTexture, -1);
    EXPECT_EQ(sampler.fragmentSampler, -1);
    // A sampler that is not an array counts as one element, so code can loop up to arraySize
    // without a special case.
    EXPECT_EQ(sampler.arraySize, 1u);
}

TEST(ShaderCrossCompile, DefaultPairForBothTargets) {
    for (const ShaderTarget target : kTargets) {
        SCOPED_TRACE(TargetName(target));
        CrossCompiledProgram program;
        // ASSERT leaves the whole test, so a failure on the first target also skips the second;
        // the checks after it rely on a filled record.
        ASSERT_TRUE(CompileChecked(DefaultVertexShaderSource(), kDefaultFragment, target, program)) << program.log;

        std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> attributes;
        for (const auto& attribute : program.attributes) {
            attributes[attribute.name] = {attribute.location, attribute.components};
        }
        // Each entry is location, then component count. Location 2 is skipped because it belongs
        // to vertexNormal, which this shader does not declare, and vertexColor therefore sits at
        // 3.
        const std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> expected = {
            {"vertexPosition", {0, 3}}, {"vertexTexCoord", {1, 2}}, {"vertexColor", {3, 4}}};
        EXPECT_EQ(attributes, expected);

        // One map serves both stages: the locations the fragment stage reads have to equal those
        // the vertex stage writes, or data would reach the wrong input.
        const std::map<std::string, std::uint32_t> varyings = {{"fragTexCoord", 0}, {"fragColor", 1}};
        EXPECT_EQ(Locations(program.fragmentSpirv, false), varyings);
        auto outputs = Locations(program.vertexSpirv, true);
        // gl_Position is a built-in and has no place among the varyings. Erasing a key that is
        // absent does nothing, so this works whether or not the reflection lists it.
        outputs.erase("gl_Position");
        EXPECT_EQ(outputs, varyings);

        const ShaderUniform* mvp = UniformNamed(program, "mvp");
        ASSERT_NE(mvp, nullptr);
        EXPECT_EQ(mvp->columns, 4u);
        EXPECT_EQ(mvp->vecSize, 4u);
        // 4 columns of 4 floats of 4 bytes make 64.
        EXPECT_EQ(mvp->size, 64u);
        EXPECT_GT(mvp->matrixStride, 0u);
        EXPECT_TRUE(mvp->active);
        // The driver uniform is added during preparation and not by the shader's author. Its
        // offset is recorded twice, in driverOffset and in the uniform list, and the two must
        // agree.
        EXPECT_GE(program.driverOffset, 0);
        ASSERT_NE(UniformNamed(program, "zm_driver"), nullptr);
        EXPECT_EQ(UniformNamed(program, "zm_driver")->offset, static_cast<std::uint32_t>(program.driverOffset));
        // The fragment stage's own uniform comes after every vertex uniform.
        ASSERT_EQ(program.uniforms.size(), 3u);
        EXPECT_EQ(program.uniforms.back().name, "colDiffuse");
        EXPECT_EQ(program.uniformBinding, 0u);
        // Direct3D 11 takes constant buffers in multiples of 16 bytes, and the test holds both
        // targets to that.
        EXPECT_EQ(program.uniformBlockSize % 16, 0u);
        // mvp takes 64 bytes, zm_driver 16 and colDiffuse 16, together 96, so a smaller block
        // could not hold the three.
        EXPECT_GE(program.uniformBlockSize, 96u);

        const ShaderSampler* texture = SamplerNamed(program, "texture0");
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->used);
        EXPECT_NE(texture->binding, 0u);  // binding 0 is the uniform block
        EXPECT_EQ(texture->vertexTexture, -1);
        EXPECT_EQ(texture->vertexSampler, -1);
        // Registers exist for Direct3D 11 alone. For Vulkan the binding identifies the texture and
        // the register fields keep -1.
        EXPECT_EQ(texture->fragmentTexture, target == ShaderTarget::Direct3D11 ? 0 : -1);
        EXPECT_EQ(texture->fragmentSampler, target == ShaderTarget::Direct3D11 ? 0 : -1);
        // The default vertex shader does not read gl_VertexID. The last test in this file covers
        // the opposite case.
        EXPECT_FALSE(program.usesBaseVertex);
    }
}

// The valid test programs of the drawing library's own pixel tests.
TEST(ShaderCrossCompile, DrawingLibraryProgramsCompileForBothTargets) {
    struct Case {
        const char* name;
        std::string vertex;
        std::string fragment;
    };
    // This fragment stage reads no inputs, so it can be paired with the instanced vertex stage,
    // which writes no varyings. The default fragment shader would fail the varying check there.
    const std::string yellow =
        "#version 330\nout vec4 finalColor; void main() { finalColor = vec4(1.0, 1.0, 0.0, 1.0); }\n";
    // The cases differ in what they stress: declared but unread uniforms, an attribute with an
    // unknown name, several outputs, a GLSL 100 pair, and gl_FragCoord together with discard.
    const Case cases[] = {
        {"default", DefaultVertexShaderSource(), kDefaultFragment},
        {"channel swap", DefaultVertexShaderSource(),
         "#version 330\nin vec2 fragTexCoord; in vec4 fragColor; out vec4 finalColor;\n"
         "uniform sampler2D texture0; uniform vec4 colDiffuse;\n"
         "void main() { finalColor = texture(texture0, fragTexCoord).bgra*colDiffuse*fragColor; }\n"},
        {"mask and tint", DefaultVertexShaderSource(),
         "#version 330\nin vec2 fragTexCoord; in vec4 fragColor; out vec4 finalColor;\n"
         "uniform sampler2D texture0; uniform sampler2D mask; uniform vec4 tint;\n"
         "void main() { finalColor = vec4(tint.rgb*texture(mask, vec2(0.5)).rgb, 1.0); }\n"},
        {"instanced offsets",
         "#version 330\nin vec3 vertexPosition; in vec2 offset; uniform mat4 mvp;\n"
         "void main() { gl_Position = mvp*vec4(vertexPosition.xy + offset, 0.0, 1.0); }\n",
         yellow},
        {"two colour targets", DefaultVertexShaderSource(),
         "#version 330\nlayout(location = 0) out vec4 first; layout(location = 1) out vec4 second;\n"
         "void main() { first = vec4(1.0, 0.0, 0.0, 1.0); second = vec4(0.0, 0.0, 1.0, 1.0); }\n"},
        {"GLSL 100",
         "#version 100\nattribute vec3 vertexPosition;\nattribute vec2 vertexTexCoord;\nvarying vec2 fragTexCoord;\n"
         "uniform mat4 mvp;\nvoid main() { fragTexCoord = vertexTexCoord; gl_Position = mvp*vec4(vertexPosition, 1.0); }\n",
         "#version 100\nprecision mediump float;\nvarying vec2 fragTexCoord;\nuniform sampler2D texture0;\n"
         "void main() { gl_FragColor = texture2D(texture0, fragTexCoord); }\n"},
        {"window coordinates and discard", DefaultVertexShaderSource(),
         FragmentWith("uniform vec2 size;\n",
                      "    if (gl_FragCoord.y > size.y * 0.5) discard;\n    finalColor.rg = gl_FragCoord.xy / size;\n")},
    };
    for (const Case& c : cases) {
        for (const ShaderTarget target : kTargets) {
            SCOPED_TRACE(std::string(c.name) + ", " + TargetName(target));
            CrossCompiledProgram program;
            // EXPECT rather than ASSERT, so one failing program does not hide the results of the
            // ones after it. The trace names the case and the target.
            EXPECT_TRUE(CompileChecked(c.vertex, c.fragment, target, program)) << program.log;
        }
    }
    // The demote option is tried for Vulkan alone because the preparation ignores it for Direct3D
    // 11. Validation matters here: the rewritten discard needs an extension that the module has to
    // declare.
    CrossCompiledProgram demoted;
    CrossCompileOptions demote;
    demote.demoteDiscard = true;
    EXPECT_TRUE(CompileChecked(DefaultVertexShaderSource(), FragmentWith("", "    if (fragColor.a < 0.5) discard;\n"),
                               ShaderTarget::Vulkan, demoted, demote))
        << demoted.log;
}

// Builds a vertex stage with 17 arrays, seta to setq, of two samplers each. Arrays are used
// because separate samplers can be made to share a state, which would bring the count back under
// the limit of 16. Its outputs carry the names and order of the default vertex shader's, so it
// links with kDefaultFragment.
std::string SeventeenSampledArrays() {
    std::string declarations;
    std::string sum = "vec4(0.0)";
    for (int i = 0; i < 17; ++i) {
        const std::string name = std::string("set") + static_cast<char>('a' + i);
        declarations += "uniform sampler2D " + name + "[2];\n";
        // textureLod gives the level explicitly, since a vertex stage has no derivatives to choose
        // one from. Reading an element of each array keeps all 17 in use.
        sum += " + textureLod(" + name + "[1], vertexTexCoord, 0.0)";
    }
    return "#version 330\nin vec3 vertexPosition;\nin vec2 vertexTexCoord;\nout vec2 fragTexCoord;\nout vec4 fragColor;\n" +
           declarations + "void main() { fragTexCoord = vertexTexCoord; fragColor = " + sum +
           "; gl_Position = vec4(vertexPosition, 1.0); }\n";
}

TEST(ShaderCrossCompile, FailuresSayWhy) {
    struct Case {
        const char* name;
        ShaderTarget target;
        std::string vertex;
        std::string fragment;
        std::string logStart;  // the whole log when it ends with a line break
        // Tells how far the compilation got. Syntax and link errors leave no vertex module behind,
        // even when the vertex source is fine. The varying check and the sampler count come after
        // the SPIR-V is made, so there it remains in the record.
        bool vertexSpirv;
    };
    // In the varying case, normal is the third fragment input after fragTexCoord at 0 and
    // fragColor at 1, hence location 2 in the message. Front end messages vary in wording, so
    // those cases give only the prefix that names the stage or the link step.
    const Case cases[] = {
        {"fragment syntax error", ShaderTarget::Vulkan, DefaultVertexShaderSource(),
         "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0) }\n", "fragment: ", false},
        {"vertex without main", ShaderTarget::Direct3D11, "#version 330\nin vec3 vertexPosition;\n",
         kDefaultFragment, "vertex: ", false},
        {"fragment input without vertex output", ShaderTarget::Vulkan, DefaultVertexShaderSource(),
         FragmentWith("in vec3 normal;\n", "    finalColor.rgb += normal;\n"),
         "varying normal: fragment location 2, no vertex output\n", true},
        {"varying at another location", ShaderTarget::Vulkan,
         "#version 330\n#extension GL_ARB_separate_shader_objects : enable\nin vec3 vertexPosition;\n"
         "layout(location=5) out vec2 uv;\n"
         "void main() { uv = vertexPosition.xy; gl_Position = vec4(vertexPosition, 1.0); }\n",
         "#version 330\nin vec2 uv;\nout vec4 c;\nvoid main() { c = vec4(uv, 0.0, 1.0); }\n", "link: ", false},
        {"17 vertex sampler states", ShaderTarget::Direct3D11, SeventeenSampledArrays(), kDefaultFragment,
         "vertex: 17 sampler states for Direct3D 11 (16 at most)\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrossCompiledProgram program;
        EXPECT_FALSE(infra::rhi::CrossCompileProgram(c.vertex, c.fragment, c.target, program));
        // back() needs a string that is not empty, so each case must give at least a prefix.
        if (c.logStart.back() == '\n') {
            EXPECT_EQ(program.log, c.logStart);
        } else {
            // rfind with position 0 can match only at the start, which makes it a prefix test. The
            // size check after it demands some actual message behind the prefix.
            EXPECT_EQ(program.log.rfind(c.logStart, 0), 0u) << program.log;
            EXPECT_GT(program.log.size(), c.logStart.size());
        }
        EXPECT_EQ(program.vertexSpirv.empty(), !c.vertexSpirv);
        // No case here reaches the fragment's HLSL: with too many vertex sampler states the work
        // ends before that stage is written.
        EXPECT_TRUE(program.fragmentHlsl.empty());
    }
    // A fragment stage over the limit still has its HLSL written before it fails.
    std::string declarations;
    // This sum stands in the fragment stage, where plain texture calls are allowed. The closing
    // semicolon is added when the shader is put together.
    std::string body = "    finalColor = vec4(0.0)";
    for (int i = 0; i < 17; ++i) {
        const std::string name = std::string("set") + static_cast<char>('a' + i);
        declarations += "uniform sampler2D " + name + "[2];\n";
        body += " + texture(" + name + "[1], fragTexCoord)";
    }
    CrossCompiledProgram fragment;
    EXPECT_FALSE(infra::rhi::CrossCompileProgram(DefaultVertexShaderSource(), FragmentWith(declarations, body + ";\n"),
                                                 ShaderTarget::Direct3D11, fragment));
    EXPECT_EQ(fragment.log, "fragment: 17 sampler states for Direct3D 11 (16 at most)\n");
    EXPECT_FALSE(fragment.vertexHlsl.empty());
    // Registers count from 0, so the 17th sampler state is s16. Finding it shows that the text was
    // written in full and not cut at the limit.
    EXPECT_NE(fragment.fragmentHlsl.find("register(s16)"), std::string::npos) << fragment.fragmentHlsl;
    // The same arrays are no problem for Vulkan, which has no sampler registers.
    CrossCompiledProgram vulkan;
    EXPECT_TRUE(CompileChecked(SeventeenSampledArrays(), kDefaultFragment, ShaderTarget::Vulkan, vulkan)) << vulkan.log;
}

// Compiles three times into one record: a success that fills it, a failure, then a smaller
// success. State that survived from an earlier call would show up as a stale sampler, uniform or
// message.
TEST(ShaderCrossCompile, ReusedRecordDropsTheFirstProgram) {
    CrossCompiledProgram program;
    ASSERT_TRUE(infra::rhi::CrossCompileProgram(
        DefaultVertexShaderSource(), FragmentWith("uniform sampler2D a, b;\nuniform vec4 tint;\n",
                                                  "    finalColor *= texture(a, fragTexCoord) * texture(b, fragTexCoord) * tint;\n"),
        ShaderTarget::Direct3D11, program));
    EXPECT_EQ(program.samplers.size(), 2u);
    // The source fails in the front end, before reflection runs, so the empty lists below show
    // that the record is cleared at the start and not just overwritten on success.
    EXPECT_FALSE(infra::rhi::CrossCompileProgram(DefaultVertexShaderSource(), "broken", ShaderTarget::Vulkan, program));
    EXPECT_TRUE(program.samplers.empty());
    EXPECT_TRUE(program.uniforms.empty());
    EXPECT_TRUE(program.vertexHlsl.empty());
    ASSERT_TRUE(infra::rhi::CrossCompileProgram(DefaultVertexShaderSource(), FragmentWith("", ""),
                                                ShaderTarget::Vulkan, program));
    // The failed call before this one had a reason to write to the log; an empty log shows that it
    // was reset too.
    EXPECT_EQ(program.log, "");
    EXPECT_TRUE(program.samplers.empty());
    EXPECT_EQ(UniformNamed(program, "tint"), nullptr);
}

// The declared types are chosen so that tight size and padded layout differ, and so that the
// fields of ShaderUniform can be told apart.
TEST(ShaderCrossCompile, UniformMembersReflectTheirTypes) {
    CrossCompiledProgram program;
    ASSERT_TRUE(CompileChecked(
        DefaultVertexShaderSource(),
        FragmentWith("uniform float weights[8];\nuniform bool flag;\nuniform ivec2 cell;\nuniform vec3 unusedColor;\n"
                     "uniform mat3 basis;\n",
                     "    if (flag) finalColor.r += weights[cell.x] + basis[0].x;\n"),
        ShaderTarget::Direct3D11, program))
        << program.log;
    struct Case {
        const char* name;
        std::uint32_t arraySize, columns, vecSize, size;
        bool isInteger, active;
    };
    // size is that of one element without padding: weights is 4 and not 32, and basis is 3 * 3 * 4
    // = 36 although its columns are spaced by a stride. A bool counts as an integer of 4 bytes.
    // unusedColor is still listed, with active false, so a lookup by name finds it.
    const Case cases[] = {
        {"weights", 8, 1, 1, 4, false, true}, {"flag", 1, 1, 1, 4, true, true},
        {"cell", 1, 1, 2, 8, true, true},     {"unusedColor", 1, 1, 3, 12, false, false},
        {"basis", 1, 3, 3, 36, false, true},
    };
    for (const Case& c : cases) {
        const ShaderUniform* uniform = UniformNamed(program, c.name);
        ASSERT_NE(uniform, nullptr) << c.name;
        EXPECT_EQ(uniform->arraySize, c.arraySize) << c.name;
        EXPECT_EQ(uniform->columns, c.columns) << c.name;
        EXPECT_EQ(uniform->vecSize, c.vecSize) << c.name;
        EXPECT_EQ(uniform->size, c.size) << c.name;
        EXPECT_EQ(uniform->isInteger, c.isInteger) << c.name;
        EXPECT_EQ(uniform->active, c.active) << c.name;
        // A stride is set exactly when there is something to step over: more than one element
        // here, more than one column below.
        EXPECT_EQ(uniform->arrayStride > 0, c.arraySize > 1) << c.name;
        EXPECT_EQ(uniform->matrixStride > 0, c.columns > 1) << c.name;
    }
}

// The front end gives both stages of one program the same block, so stages of
// two programs show how blocks of different sizes and disagreeing offsets are
// handled.
TEST(ShaderCrossCompile, ReflectionAcrossStagesOfDifferentBlocks) {
    // With zm_driver in front, the block is 16 + 64 (mvp) + 16 (tint) + 4 (scale) = 100 bytes, and
    // tint lies at offset 80.
    const std::string vertex100 =
        "#version 330\nin vec3 vertexPosition;\nuniform mat4 mvp;\nuniform vec4 tint;\nuniform float scale;\n"
        "void main() { gl_Position = mvp*vec4(vertexPosition*scale, 1.0) + tint; }\n";
    const std::string vertexPlain =
        "#version 330\nin vec3 vertexPosition;\nvoid main() { gl_Position = vec4(vertexPosition, 1.0); }\n";
    // Here the block is 16 for zm_driver, 16 for tint and 8 for offset, 40 bytes in total, with
    // tint at offset 16.
    const std::string fragment40 =
        "#version 330\nout vec4 c;\nuniform vec4 tint;\nuniform vec2 offset;\nvoid main() { c = tint + offset.xyxy; }\n";
    const std::string fragmentPlain = "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    CrossCompiledProgram big;
    CrossCompiledProgram small;
    // Each shader under test is paired with a plain partner that declares no uniforms of its own,
    // so the block of each program is shaped by one stage.
    ASSERT_TRUE(infra::rhi::CrossCompileProgram(vertex100, fragmentPlain, ShaderTarget::Vulkan, big)) << big.log;
    ASSERT_TRUE(infra::rhi::CrossCompileProgram(vertexPlain, fragment40, ShaderTarget::Vulkan, small)) << small.log;

    CrossCompiledProgram merged;
    const spirv_cross::Compiler vertex(big.vertexSpirv);
    const spirv_cross::Compiler fragment(small.fragmentSpirv);
    // The order follows a real compilation, vertex stage first. ReflectBlock adds to the record it
    // is given, so the second call merges into what the first one left.
    ASSERT_TRUE(infra::rhi::shader_cross::ReflectBlock(vertex, merged));
    // 100 is rounded up to the next multiple of 16, which is 112.
    EXPECT_EQ(merged.uniformBlockSize, 112u);  // 100 declared bytes
    EXPECT_FALSE(infra::rhi::shader_cross::ReflectBlock(fragment, merged));
    EXPECT_EQ(merged.uniformBlockSize, 112u);  // the fragment's 40 bytes round to 48
    // tint sits after mvp in one block and right after the driver in the other.
    EXPECT_EQ(merged.log, "uniform tint: block offsets differ between the stages\n");
    // offset is declared after tint, so its presence shows that the reflection carries on past the
    // disagreement and still returns false at the end.
    EXPECT_EQ(merged.uniforms.back().name, "offset");
}

// The front end already refuses such a pair when it links one program, so the
// reflection's own check is shown on stages of two programs. Both inputs sit
// elsewhere than the other program's outputs; only the first is reported.
TEST(ShaderCrossCompile, VaryingCheckNamesTheFirstFailingInput) {
    // Locations follow declaration order. The default vertex shader has fragTexCoord at 0 and
    // fragColor at 1, while the second program declares them the other way round.
    CrossCompiledProgram pair;
    CrossCompiledProgram colourOnly;
    ASSERT_TRUE(infra::rhi::CrossCompileProgram(DefaultVertexShaderSource(), kDefaultFragment, ShaderTarget::Vulkan,
                                                pair));
    ASSERT_TRUE(infra::rhi::CrossCompileProgram(
        "#version 330\nin vec3 vertexPosition;\nout vec4 fragColor;\nout vec2 fragTexCoord;\n"
        "void main() { fragColor = vec4(1.0); fragTexCoord = vec2(0.0); gl_Position = vec4(vertexPosition, 1.0); }\n",
        "#version 330\nin vec4 fragColor;\nin vec2 fragTexCoord;\nout vec4 c;\n"
        "void main() { c = fragColor + fragTexCoord.xyxy; }\n",
        ShaderTarget::Vulkan, colourOnly))
        << colourOnly.log;
    const spirv_cross::Compiler vertex(pair.vertexSpirv);
    const spirv_cross::Compiler fragment(colourOnly.fragmentSpirv);
    // A fresh record, so that the log holds nothing but what CheckVaryings writes.
    CrossCompiledProgram checked;
    EXPECT_FALSE(infra::rhi::shader_cross::CheckVaryings(vertex, fragment, checked));
    // fragTexCoord is wrong as well, at 1 against 0, but the comparison of the whole log shows
    // that no second line follows.
    EXPECT_EQ(checked.log, "varying fragColor: fragment location 0, vertex location 1\n");
}

TEST(ShaderCrossCompile, TextureKindsAndUse) {
    CrossCompiledProgram program;
    ASSERT_TRUE(CompileChecked(
        DefaultVertexShaderSource(),
        FragmentWith("uniform sampler2D plain;\nuniform sampler2DArray layers;\nuniform sampler3D volume;\n"
                     "uniform samplerCube sky;\nuniform sampler2DShadow shadow;\nuniform sampler2DArrayShadow cascades;\n"
                     "uniform isampler2D ids;\nuniform usampler2D masks;\nuniform sampler2D unused;\n",
                     "    finalColor += texture(plain, fragTexCoord) + texture(layers, vec3(fragTexCoord, 1.0));\n"
                     "    finalColor += texture(volume, vec3(fragTexCoord, 0.5)) + texture(sky, vec3(1.0));\n"
                     "    finalColor.r += texture(shadow, vec3(fragTexCoord, 0.5));\n"
                     "    finalColor.g += texture(cascades, vec4(fragTexCoord, 1.0, 0.5));\n"
                     "    finalColor.b += float(texelFetch(ids, ivec2(0), 0).r + int(texelFetch(masks, ivec2(0), 0).r));\n"),
        ShaderTarget::Direct3D11, program))
        << program.log;
    // The kind comes from the declared type, not from use, so unused has the kind of an ordinary
    // 2D sampler. Both shadow types map to 4, while signed and unsigned integer samplers get 5 and
    // 6.
    const std::pair<const char*, std::uint32_t> kinds[] = {
        {"plain", 0}, {"layers", 1}, {"volume", 2}, {"sky", 3}, {"shadow", 4},
        {"cascades", 4}, {"ids", 5}, {"masks", 6}, {"unused", 0},
    };
    std::vector<std::uint32_t> bindings;
    for (const auto& [name, kind] : kinds) {
        const ShaderSampler* sampler = SamplerNamed(program, name);
        ASSERT_NE(sampler, nullptr) << name;
        EXPECT_EQ(sampler->kind, kind) << name;
        // name is a plain character pointer. Without the std::string the comparison would be
        // between two addresses instead of two texts.
        EXPECT_EQ(sampler->used, std::string(name) != "unused") << name;
        EXPECT_EQ(sampler->vertexTexture, -1) << name;
        bindings.push_back(sampler->binding);
    }
    std::sort(bindings.begin(), bindings.end());
    // After sorting, equal bindings would be neighbours, so finding no such pair proves them
    // distinct. The unused sampler takes part, since it has a binding too.
    EXPECT_EQ(std::adjacent_find(bindings.begin(), bindings.end()), bindings.end());
}

// Five textures stay within 16 sampler states, so each keeps its sampler combined with it: both
// register numbers are equal, and the fields for split samplers stay empty.
TEST(ShaderCrossCompile, CombinedTexturesTakeDenseRegisters) {
    CrossCompiledProgram program;
    ASSERT_TRUE(CompileChecked(
        DefaultVertexShaderSource(),
        FragmentWith("uniform sampler2D a;\nuniform sampler2D b;\nuniform sampler2D c;\nuniform sampler2D pair[2];\n",
                     "    finalColor *= texture(a, fragTexCoord) + texture(b, fragTexCoord) + texture(c, fragTexCoord)"
                     " + texture(pair[0], fragTexCoord) + texture(pair[1], fragTexCoord);\n"),
        ShaderTarget::Direct3D11, program))
        << program.log;
    std::vector<int> registers;
    for (const ShaderSampler& sampler : program.samplers) {
        EXPECT_EQ(sampler.fragmentSampler, sampler.fragmentTexture) << sampler.name;
        EXPECT_TRUE(sampler.fragmentSamplers.empty()) << sampler.name;
        EXPECT_TRUE(sampler.family.empty()) << sampler.name;
        // An array is expanded into consecutive registers. The three single samplers and the two
        // elements of pair have to fill 0 to 4 with no gap or overlap.
        for (std::uint32_t e = 0; e < sampler.arraySize; ++e) registers.push_back(sampler.fragmentTexture + int(e));
    }
    std::sort(registers.begin(), registers.end());
    EXPECT_EQ(registers, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(SamplerNamed(program, "pair")->arraySize, 2u);
}

// Lines caught by the warning sink. The sink is a plain function with no state of its own, so they
// are gathered here, and the tests that use them clear the vector before they install it.
std::vector<std::string> capturedWarnings;
// push_back builds a std::string from the line, so the text stays valid after the call returns.
void CaptureWarning(const char* line) { capturedWarnings.push_back(line); }

TEST(ShaderCrossCompile, SplitTexturesShareSamplerRegisters) {
    std::string declarations;
    std::string body = "    finalColor = vec4(0.0)";
    // The bound is inclusive: texture0 to texture16 are 17 samplers, and shadowMap makes 18, past
    // the 16 sampler states of Direct3D 11. That makes the compiler split textures from samplers.
    for (int i = 0; i <= 16; ++i) {
        declarations += "uniform sampler2D texture" + std::to_string(i) + ";\n";
        body += " + texture(texture" + std::to_string(i) + ", fragTexCoord)";
    }
    declarations += "uniform sampler2D shadowMap;\n";
    body += " + texture(shadowMap, fragTexCoord);\n";
    capturedWarnings.clear();
    infra::rhi::SetCrossCompileWarningSink(&CaptureWarning);
    CrossCompiledProgram program;
    ASSERT_TRUE(CompileChecked(DefaultVertexShaderSource(), FragmentWith(declarations, body), ShaderTarget::Direct3D11,
                               program))
        << program.log;
    infra::rhi::SetCrossCompileWarningSink(nullptr);
    // Two families need two states, which fit easily, so the split by itself is no cause for a
    // warning.
    EXPECT_TRUE(capturedWarnings.empty());

    std::set<int> textureRegisters;
    std::set<int> samplerRegisters;
    for (const ShaderSampler& sampler : program.samplers) {
        // A single texture uses one sampler state. The ASSERT guards the read of element 0 below
        // it.
        ASSERT_EQ(sampler.fragmentSamplers.size(), 1u) << sampler.name;
        EXPECT_EQ(sampler.fragmentSamplers[0], sampler.fragmentSampler);
        // The family is the name without its trailing digits, so texture0 to texture16 fall
        // together and shadowMap stands alone.
        EXPECT_EQ(sampler.family, sampler.name == "shadowMap" ? "shadowMap" : "texture") << sampler.name;
        textureRegisters.insert(sampler.fragmentTexture);
        samplerRegisters.insert(sampler.fragmentSampler);
    }
    // 18 distinct values that begin at 0 and end at 17 leave no room for a gap.
    EXPECT_EQ(textureRegisters.size(), 18u);
    EXPECT_EQ(*textureRegisters.begin(), 0);
    EXPECT_EQ(*textureRegisters.rbegin(), 17);
    EXPECT_EQ(samplerRegisters, (std::set<int>{0, 1}));
    EXPECT_EQ(SamplerNamed(program, "texture3")->fragmentSampler, SamplerNamed(program, "texture16")->fragmentSampler);
}

// The names end in letters, so there are no digits to group them by, and 20 families of one
// texture each would need 20 states.
TEST(ShaderCrossCompile, ForcedSharingIsLoggedOnceAndLeavesTheLogEmpty) {
    std::string declarations;
    std::string body = "    finalColor = vec4(0.0)";
    // Runs from texa to text, 20 names.
    for (char c = 'a'; c < 'a' + 20; ++c) {
        declarations += std::string("uniform sampler2D tex") + c + ";\n";
        body += std::string(" + texture(tex") + c + ", fragTexCoord)";
    }
    body += ";\n";
    capturedWarnings.clear();
    infra::rhi::SetCrossCompileWarningSink(&CaptureWarning);
    CrossCompiledProgram program;
    // The result is kept in a variable so that the sink is taken off before an ASSERT can leave
    // the test; otherwise later tests would still write into the vector.
    const bool compiled = CompileChecked(DefaultVertexShaderSource(), FragmentWith(declarations, body),
                                         ShaderTarget::Direct3D11, program);
    infra::rhi::SetCrossCompileWarningSink(nullptr);
    ASSERT_TRUE(compiled) << program.log;
    EXPECT_EQ(program.log, "");
    ASSERT_EQ(capturedWarnings.size(), 1u);
    EXPECT_EQ(capturedWarnings[0], "Direct3D 11: more than 16 sampler states needed, scalar samplers share one");
    // These two checks sit on either side of the edge. With texa to texe on one state and the
    // other 15 textures on their own, the count is 1 + 15 = 16, just within the limit. Sharing
    // stops there, so texf keeps a state apart from texa.
    EXPECT_EQ(SamplerNamed(program, "texe")->fragmentSampler, SamplerNamed(program, "texa")->fragmentSampler);
    EXPECT_NE(SamplerNamed(program, "texf")->fragmentSampler, SamplerNamed(program, "texa")->fragmentSampler);
}

// In OpenGL gl_VertexID includes the base vertex of the draw, while SV_VertexID in Direct3D 11
// does not. The shader therefore needs the base from a second constant buffer.
TEST(ShaderCrossCompile, BaseVertexBufferOnlyWhenTheVertexStageNeedsIt) {
    const std::string vertex =
        "#version 330\nin vec3 vertexPosition;\nout vec4 fragColor;\n"
        "void main() { fragColor = vec4(float(gl_VertexID)); gl_Position = vec4(vertexPosition, 1.0); }\n";
    const std::string fragment = "#version 330\nin vec4 fragColor;\nout vec4 c;\nvoid main() { c = fragColor; }\n";
    CrossCompiledProgram program;
    ASSERT_TRUE(CompileChecked(vertex, fragment, ShaderTarget::Direct3D11, program)) << program.log;
    EXPECT_TRUE(program.usesBaseVertex);
    // b1 holds the base vertex and b0 the uniform block, which has the same register in both
    // stages. The bracket is left open in the search text, so a register space written after the
    // number does not break the match.
    EXPECT_NE(program.vertexHlsl.find("register(b1"), std::string::npos) << program.vertexHlsl;
    EXPECT_NE(program.vertexHlsl.find("register(b0"), std::string::npos);
    EXPECT_NE(program.fragmentHlsl.find("register(b0"), std::string::npos) << program.fragmentHlsl;
}

}  // namespace
