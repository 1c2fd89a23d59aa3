// Emulated shaders: compile keeps the text, linking numbers the locations
// from the reflection, location names parse as GL does, and uniform writes
// obey shape, kind and count before touching the CPU block.
#include "tests/rhi/rhi_fixture.h"

#include <cmath>
#include <cstring>

namespace zm_test {
namespace {

// Checks an emulated program from compile through link, location lookup and uniform writes to
// deletion. The tests mostly call raylib's rl functions, then read the session's nameSlots, the
// program's CPU block or the fake device's records to see the effect. Shaders and programs share
// one sequence of names, so a link after two compiles gives 3. Locations and byte offsets come
// from the reflection that FixtureCompiler picks by the vertex text, so changing the member order
// there changes the numbers here. Two tests use the base fixture, because one sets up the device
// before Init and the other needs no session.
constexpr int kShaderVertex = 0x8B31;
constexpr int kShaderFragment = 0x8B30;

class RhiShaderTest : public RhiTest {
protected:
    void SetUp() override {
        RhiTest::SetUp();
        ASSERT_TRUE(Table().Init(64, 64));
    }
    // Each call takes three names, two shaders and then the program, so the first program in a
    // test is 3 and the second 6. A failed link comes back as 0 and is not checked here.
    unsigned int Link(const char *vertexText) {
        const unsigned int vs = rlCompileShader(vertexText, kShaderVertex);
        const unsigned int fs = rlCompileShader("void main(){}", kShaderFragment);
        return rlLoadShaderProgram(vs, fs);
    }
    // Uses a program and gives its CPU uniform block.
    infra::rhi::ProgramObject &Use(unsigned int program) {
        // The uniform setters take no program argument and write to the current one, so it has to
        // be made current first. The returned reference ends with the program, once that is
        // unloaded and no longer current.
        rlEnableShader(program);
        return *S().program;
    }
    // The block is stored in 4-byte words while offsets are in bytes, hence the cast. Copying with
    // memcpy reads floats and integers from the same words without breaking the aliasing rules.
    // offset plus sizeof(T) must stay inside the block.
    template <typename T>
    static T At(const infra::rhi::ProgramObject &program, uint32_t offset) {
        T value;
        std::memcpy(&value, reinterpret_cast<const uint8_t *>(program.uniformData.data()) + offset, sizeof(T));
        return value;
    }
};

TEST_F(RhiShaderTest, CompileKeepsTheTextAndLinkTakesTheNextName) {
    // Removes the lines written during Init, so indexes 0 and 1 below are the two compiles.
    Logs().clear();
    EXPECT_EQ(rlCompileShader("lights", kShaderVertex), 1u);
    EXPECT_EQ(rlCompileShader("void main(){}", kShaderFragment), 2u);
    EXPECT_EQ(Logs()[0], "SHADER: [ID 1] Vertex shader compiled successfully");
    EXPECT_EQ(Logs()[1], "SHADER: [ID 2] Fragment shader compiled successfully");
    // Cross-compiling needs both stages at once, so the source is kept until the link.
    EXPECT_EQ(S().nameSlots[1].shader->source, "lights");
    // A link the device refuses takes no name; either order links the same program.
    Fake().refusePrograms = true;
    EXPECT_EQ(rlLoadShaderProgram(1, 2), 0u);
    Fake().refusePrograms = false;
    // The stage recorded at compile time decides which text is the vertex source, not the argument
    // position. With the texts swapped, FixtureCompiler would return its default program, whose
    // last uniform is colDiffuse.
    EXPECT_EQ(rlLoadShaderProgram(2, 1), 3u);
    EXPECT_EQ(Logs().back(), "SHADER: [ID 3] Program shader loaded successfully");
    EXPECT_EQ(rlLoadShaderProgram(1, 2), 4u);
    // The fake records the refused attempt too, at index 0, so the loop starts at 1.
    ASSERT_EQ(Fake().programs.size(), 3u);
    // The vertex text reached the compiler as the vertex stage both times.
    for (size_t i = 1; i < 3; i++) EXPECT_EQ(Fake().programs[i].uniforms.back().name, "lightSources");
    // Compute shaders have no device form.
    Logs().clear();
    EXPECT_EQ(rlCompileShader("void main(){}", 0x91B9), 0u);
    EXPECT_EQ(Logs(), std::vector<std::string>{"SHADER: Compute shaders are not supported by the native graphics backend"});
    EXPECT_EQ(rlCompileShader(nullptr, kShaderVertex), 0u);
    // Slot 0, two shaders and two programs: none of the refused calls took a slot.
    EXPECT_EQ(S().nameSlots.size(), 5u);
}

TEST_F(RhiShaderTest, FailedLinksTakeNoNameAndLogTheirReasons) {
    const unsigned int vs = rlCompileShader("lights", kShaderVertex);
    const unsigned int vs2 = rlCompileShader("lights", kShaderVertex);
    // Compiling looks at no syntax, so even this text gets a name. Its errors appear only at the
    // link.
    const unsigned int broken = rlCompileShader("broken", kShaderVertex);
    const unsigned int fs = rlCompileShader("f", kShaderFragment);
    const std::string pair = "SHADER: Failed to link shader program (a vertex and a fragment shader are needed)";
    struct Case {
        unsigned int first, second;
        bool refuse;
        std::vector<std::string> lines;
    } cases[] = {
        {vs, vs2, false, {pair}},
        {fs, fs, false, {pair}},
        {vs, 0, false, {pair}},
        {vs, 99, false, {pair}},
        {broken, fs, false,
         {"SHADER: Failed to link shader program (Vulkan cross-compilation)",
          "SHADER: Link error: 0:3: 'foo' : undeclared identifier", "SHADER: Link error: 0:7: syntax error"}},
        {vs, fs, true, {"SHADER: Failed to link shader program (Vulkan)", "SHADER: Link error: no pipeline"}},
    };
    // The checks run in a fixed order: the shader pair, then the cross-compiler, then the device.
    // Each failure stops there, so a wrong pair logs one line and only the last case gets as far
    // as the device.
    for (const Case &c : cases) {
        Logs().clear();
        Fake().refusePrograms = c.refuse;
        EXPECT_EQ(rlLoadShaderProgram(c.first, c.second), 0u);
        EXPECT_EQ(Logs(), c.lines);
    }
    Fake().refusePrograms = false;
    // The shaders hold names 1 to 4, so 5 shows that the failed links used none.
    EXPECT_EQ(rlLoadShaderProgram(vs, fs), 5u);
}

TEST_F(RhiShaderTest, LocationsSkipDriverMembersAndCountArrayElements) {
    const unsigned int program = Link("lights");
    ASSERT_EQ(program, 3u);
    // mvp takes location 0, lightSources 1 to 16 and texture0 17. An array's bare name equals its
    // element 0. A single sampler also accepts [0], while a plain uniform such as mvp does not. An
    // index may have nine digits at most, which keeps it inside a 32-bit int: 000000001 reads as 1
    // and gives 1 + 1 = 2, but the same value in ten digits gives -1.
    struct Case {
        const char *name;
        int location;
    } cases[] = {
        {"mvp", 0},          {"lightSources", 1},   {"lightSources[0]", 1}, {"lightSources[15]", 16},
        {"lightSources[16]", -1}, {"mvp[0]", -1},   {"texture0", 17},       {"texture0[0]", 17},
        {"texture0[1]", -1}, {"zm_driver", -1},     {"lightSources[]", -1}, {"lightSources[x]", -1},
        {"[0]", -1},         {"lightSources[0", -1}, {"lightSources[0][1]", -1}, {"lightSources[0000000001]", -1},
        {"lightSources[000000001]", 2}, {"missing", -1}, {"", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(rlGetLocationUniform(program, c.name), c.location) << c.name;
    EXPECT_EQ(rlGetLocationUniform(program, nullptr), -1);
    EXPECT_EQ(rlGetLocationUniform(99, "mvp"), -1);
    EXPECT_EQ(rlGetLocationUniform(1, "mvp"), -1);  // a shader name is no program
    // Attributes answer with the location from the reflection as it stands: 3, although
    // vertexColor is the second in the list.
    EXPECT_EQ(rlGetLocationAttrib(program, "vertexColor"), 3);
    EXPECT_EQ(rlGetLocationAttrib(program, "vertexNormal"), -1);
    EXPECT_EQ(rlGetLocationAttrib(program, nullptr), -1);

    const infra::rhi::ProgramObject &p = *S().nameSlots[program].program;
    // One for mvp, sixteen for lightSources and one for texture0.
    EXPECT_EQ(p.locations.size(), 18u);
    EXPECT_EQ(p.uniformData.size(), 336u / 4);
    // Linking stamps the program with the session's current generation. The test of changed bytes
    // starts from this equality.
    EXPECT_EQ(p.uniformGeneration, S().uniformGeneration);
}

TEST_F(RhiShaderTest, InactiveMembersHaveLocationsButAnswerNone) {
    const unsigned int program = Link("writes");
    const infra::rhi::ProgramObject &p = *S().nameSlots[program].program;
    // tint, flags, weights[4], bones[2], unused, scale; then shadow, layers[3], idle.
    EXPECT_EQ(p.uniformLocation, (std::vector<int32_t>{-1, 0, 1, 2, 6, 8, 9}));
    // Samplers continue after scale at 9: shadow 10, layers 11 to 13, idle 14. Unused members keep
    // their numbers, so those behind them do not shift.
    EXPECT_EQ(p.samplerLocation, (std::vector<int32_t>{10, 11, 14}));
    // Indexes into samplerUnits, with one entry per array element: layers fills 1 to 3 and pushes
    // idle to 4. They are not the texture units stored there.
    EXPECT_EQ(p.samplerFirstUnit, (std::vector<uint32_t>{0, 1, 4}));
    EXPECT_EQ(p.samplerCube, (std::vector<uint8_t>{0, 1, 1, 1, 0}));
    EXPECT_EQ(p.samplerUnits.size(), 5u);
    EXPECT_EQ(p.bindings.size(), 5u);
    EXPECT_EQ(rlGetLocationUniform(program, "unused"), -1);
    EXPECT_EQ(rlGetLocationUniform(program, "idle"), -1);
    EXPECT_EQ(rlGetLocationUniform(program, "layers[2]"), 13);
    EXPECT_EQ(rlGetLocationUniform(program, "bones[1]"), 7);
}

TEST_F(RhiShaderTest, UniformWritesFollowShapeKindAndCount) {
    // Location 0 is tint at byte 16, 1 is flags at 32, 2 to 5 are weights from 48, and 6 and 7 are
    // bones from 112.
    infra::rhi::ProgramObject &p = Use(Link("writes"));
    const float pair[2] = {0.0f, 2.5f};
    rlSetUniform(1, pair, RL_SHADER_UNIFORM_VEC2, 1);  // floats into a bvec2 become 0 and 1
    EXPECT_EQ(At<int32_t>(p, 32), 0);
    EXPECT_EQ(At<int32_t>(p, 36), 1);
    const float nan[2] = {NAN, -0.0f};
    // Booleans come from a comparison with zero. NaN is unequal to zero and becomes 1, while
    // negative zero equals it and becomes 0.
    rlSetUniform(1, nan, RL_SHADER_UNIFORM_VEC2, 1);
    EXPECT_EQ(At<int32_t>(p, 32), 1);
    EXPECT_EQ(At<int32_t>(p, 36), 0);

    const float three[3] = {1, 2, 3};
    rlSetUniform(0, three, RL_SHADER_UNIFORM_VEC3, 1);  // a vec3 into a vec4: nothing
    // Linking leaves the block at zero, so a 0 here shows that the refused write stored nothing,
    // not even its first component.
    EXPECT_EQ(At<float>(p, 16), 0.0f);
    const int ints[4] = {1, 2, 3, 4};
    rlSetUniform(0, ints, RL_SHADER_UNIFORM_IVEC4, 1);  // integers into floats: nothing
    EXPECT_EQ(At<float>(p, 16), 0.0f);
    const float tint[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    rlSetUniform(0, tint, RL_SHADER_UNIFORM_VEC4, 2);  // a count of 2 needs an array
    EXPECT_EQ(At<float>(p, 16), 0.0f);
    rlSetUniform(0, tint, RL_SHADER_UNIFORM_VEC4, 1);
    // The fourth component of tint: 16 + 3 * 4 = 28.
    EXPECT_EQ(At<float>(p, 28), 4.0f);

    // Five elements from element 2 of an array of four write elements 2 and 3.
    const float weights[5] = {10, 20, 30, 40, 50};
    // weights starts at location 2, so location 4 is its element 2. A third element written from
    // there would land at 48 + 16 * 4 = 112, inside bones, so the count has to be cut to 2.
    rlSetUniform(4, weights, RL_SHADER_UNIFORM_FLOAT, 5);
    EXPECT_EQ(At<float>(p, 48 + 16 * 1), 0.0f);
    EXPECT_EQ(At<float>(p, 48 + 16 * 2), 10.0f);
    EXPECT_EQ(At<float>(p, 48 + 16 * 3), 20.0f);
    EXPECT_EQ(p.uniformData.size(), 272u / 4);

    // Matrices go column by column at the matrix stride, in raylib's m0..m15 order.
    Matrix m = {};
    m.m0 = 1;
    // m0 to m3 form the first column, but raylib's struct stores m0, m4, m8, m12 first, so a plain
    // copy would transpose the matrix. In the block m1 belongs at +4 and m4 at +16. bones[1]
    // begins at 112 + 64 = 176.
    m.m1 = 2;
    m.m4 = 5;
    m.m15 = 16;
    rlSetUniformMatrix(7, m);  // bones[1]
    EXPECT_EQ(At<float>(p, 176 + 0), 1.0f);
    EXPECT_EQ(At<float>(p, 176 + 4), 2.0f);
    EXPECT_EQ(At<float>(p, 176 + 16), 5.0f);
    EXPECT_EQ(At<float>(p, 176 + 60), 16.0f);
    rlSetUniformMatrix(0, m);  // a matrix into a vec4: nothing
    // Still the 1 from the accepted vec4 write above.
    EXPECT_EQ(At<float>(p, 16), 1.0f);
    const Matrix both[2] = {m, m};
    rlSetUniformMatrices(6, both, 2);
    // The last component of bones[0], which the earlier write to bones[1] did not touch, so the
    // value must come from the two-matrix call.
    EXPECT_EQ(At<float>(p, 112 + 60), 16.0f);

    // Out of range and unknown types do nothing; an unknown type says so.
    Logs().clear();
    rlSetUniform(99, tint, RL_SHADER_UNIFORM_VEC4, 1);
    rlSetUniform(-1, tint, RL_SHADER_UNIFORM_VEC4, 1);
    rlSetUniform(0, nullptr, RL_SHADER_UNIFORM_VEC4, 1);
    rlSetUniform(0, tint, RL_SHADER_UNIFORM_VEC4, 0);
    EXPECT_TRUE(Logs().empty());
    rlSetUniform(0, tint, 13, 1);
    EXPECT_EQ(Logs(), std::vector<std::string>{"SHADER: Failed to set uniform value, data type not recognized"});
}

TEST_F(RhiShaderTest, OnlyChangedBytesRaiseTheGeneration) {
    infra::rhi::ProgramObject &p = Use(Link("writes"));
    const uint64_t linked = S().uniformGeneration;
    EXPECT_EQ(p.uniformGeneration, linked);
    const float scale = 2.0f;
    rlSetUniform(9, &scale, RL_SHADER_UNIFORM_FLOAT, 1);
    // Repeats the bytes that are already stored. The two calls together raise the generation by
    // one, so a write has to be compared with the block before it counts.
    rlSetUniform(9, &scale, RL_SHADER_UNIFORM_FLOAT, 1);
    EXPECT_EQ(S().uniformGeneration, linked + 1);
    EXPECT_EQ(p.uniformGeneration, linked + 1);
    const float zero = 0.0f;
    // The block is zero after linking, so even the first write to this uniform changes nothing.
    rlSetUniform(2, &zero, RL_SHADER_UNIFORM_FLOAT, 1);  // already 0
    EXPECT_EQ(S().uniformGeneration, linked + 1);
    const int unit = 3;
    rlSetUniform(10, &unit, RL_SHADER_UNIFORM_SAMPLER2D, 1);  // sampler writes never count
    EXPECT_EQ(S().uniformGeneration, linked + 1);
}

TEST_F(RhiShaderTest, SamplerUnitsRangeUpTo31) {
    infra::rhi::ProgramObject &p = Use(Link("writes"));
    // The cases run in order on one program, and each expected list includes what earlier cases
    // left behind, so they cannot be reordered. The entries are shadow, layers[0] to layers[2] and
    // idle.
    struct Case {
        int location;
        std::vector<int> values;
        int type;
        std::vector<int32_t> units;
    } cases[] = {
        {10, {31}, RL_SHADER_UNIFORM_INT, {31, 0, 0, 0, 0}},
        {10, {32}, RL_SHADER_UNIFORM_INT, {31, 0, 0, 0, 0}},
        {10, {-1}, RL_SHADER_UNIFORM_SAMPLER2D, {31, 0, 0, 0, 0}},
        {10, {4}, RL_SHADER_UNIFORM_UINT, {31, 0, 0, 0, 0}},           // unsigned data: refused
        {10, {4, 5}, RL_SHADER_UNIFORM_INT, {31, 0, 0, 0, 0}},         // not an array: count must be 1
        {12, {7, 8, 9}, RL_SHADER_UNIFORM_INT, {31, 0, 7, 8, 0}},       // layers[1..2], the rest cut off
        {11, {1, 2, 40}, RL_SHADER_UNIFORM_INT, {31, 0, 7, 8, 0}},      // one bad value: none written
        {14, {6}, RL_SHADER_UNIFORM_SAMPLER2D, {31, 0, 7, 8, 6}},
    };
    for (const Case &c : cases) {
        // The count is the number of values, so {4, 5} at location 10 asks for two elements of a
        // single sampler.
        rlSetUniform(c.location, c.values.data(), c.type, (int)c.values.size());
        EXPECT_EQ(p.samplerUnits, c.units) << c.location;
    }
    const float unitAsFloat = 2.0f;
    // Float data is refused for samplers, so the 31 from the first case stays.
    rlSetUniform(10, &unitAsFloat, RL_SHADER_UNIFORM_FLOAT, 1);
    EXPECT_EQ(p.samplerUnits[0], 31);
}

TEST_F(RhiShaderTest, UnloadingTheCurrentProgramWaitsUntilItIsNoLongerUsed) {
    const unsigned int program = Link("lights");
    const unsigned int other = Link("writes");
    // The program must be current before the unload. Otherwise it would be destroyed at once and
    // there would be nothing to wait for.
    rlEnableShader(program);
    Fake().journal.clear();
    Logs().clear();
    rlUnloadShaderProgram(program);
    rlUnloadShaderProgram(program);  // logged twice, destroyed once
    EXPECT_EQ(LogCount("SHADER: [ID 3] Unloaded shader program data from VRAM (GPU)"), 2u);
    EXPECT_EQ(Fake().Count("DestroyProgram"), 0u);
    // The slot keeps the object, so the session's plain pointer to it stays valid while the
    // program is in use.
    EXPECT_EQ(S().program, S().nameSlots[program].program.get());
    // Still usable while current.
    const float value[4] = {1, 1, 1, 1};
    rlSetUniform(1, value, RL_SHADER_UNIFORM_VEC4, 1);
    // Location 1 is lightSources[0] at byte 80, which is word 20. The expected word is 1.0f in its
    // IEEE bit pattern.
    EXPECT_EQ(S().program->uniformData[20], 0x3F800000u);

    // Making another program current is what releases the pending one.
    rlEnableShader(other);
    EXPECT_EQ(Fake().Count("DestroyProgram"), 1u);
    EXPECT_EQ(S().nameSlots[program].program, nullptr);
    EXPECT_EQ(S().nameSlots.size(), 7u);  // the slot stays
    rlUnloadShaderProgram(program);       // gone: nothing, no log
    EXPECT_EQ(LogCount("SHADER: [ID 3] Unloaded shader program data from VRAM (GPU)"), 2u);

    // Unloading a program that is not current destroys it at once; disabling
    // a pending current program destroys it too.
    rlUnloadShaderProgram(other);
    rlDisableShader();
    EXPECT_EQ(Fake().Count("DestroyProgram"), 2u);
    EXPECT_EQ(S().program, nullptr);
}

TEST_F(RhiShaderTest, DeletingAShaderLeavesItsProgramsLinked) {
    const unsigned int program = Link("lights");
    // Goes straight to the backend table. The second call finds an empty slot and has to leave it
    // alone.
    rlGetNativeBackend()->DeleteShader(1);
    rlGetNativeBackend()->DeleteShader(1);
    rlGetNativeBackend()->DeleteShader(program);  // a program name is no shader
    EXPECT_EQ(S().nameSlots[1].shader, nullptr);
    EXPECT_NE(S().nameSlots[program].program, nullptr);
    // The program keeps its own reflection after linking, so lookups do not need the shader.
    EXPECT_EQ(rlGetLocationUniform(program, "mvp"), 0);
    // Linking from the deleted name now lacks its vertex shader.
    Logs().clear();
    EXPECT_EQ(rlLoadShaderProgram(1, 2), 0u);
    // The fragment shader under name 2 still exists, so one line about the incomplete pair is the
    // whole outcome.
    EXPECT_EQ(Logs().size(), 1u);
}

TEST_F(RhiShaderTest, TheCrossCompilersMessagesFollowAFailedLink) {
    // Without a fixture compiler the real cross-compiler runs, which is why the sources below are
    // proper GLSL. The undeclared name makes the vertex stage fail.
    infra::rhi::SetProgramCompiler(nullptr);
    const unsigned int vs = rlCompileShader("#version 330\nvoid main() { gl_Position = undeclared; }\n", kShaderVertex);
    const unsigned int fs = rlCompileShader("#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", kShaderFragment);
    Logs().clear();
    EXPECT_EQ(rlLoadShaderProgram(vs, fs), 0u);
    // The wording of the errors belongs to the cross-compiler, so only the heading, the prefix and
    // the presence of at least one message are checked.
    ASSERT_GE(Logs().size(), 2u);
    EXPECT_EQ(Logs()[0], "SHADER: Failed to link shader program (Vulkan cross-compilation)");
    for (size_t i = 1; i < Logs().size(); i++) EXPECT_EQ(Logs()[i].rfind("SHADER: Link error: ", 0), 0u) << Logs()[i];
    EXPECT_TRUE(Fake().programs.empty());  // the device never saw it
    EXPECT_EQ(S().nameSlots.size(), 3u);
}

// Starts at the value the test does not expect, so a compiler that was never called cannot pass
// unnoticed. The flag below works the same way.
infra::rhi::ShaderTarget gSeenTarget = infra::rhi::ShaderTarget::Vulkan;
bool gSeenDemote = false;

// Stores what it was asked for and then refuses, so the test sees the arguments without needing a
// usable program.
bool RefusingCompiler(const std::string &, const std::string &, infra::rhi::ShaderTarget target,
                      infra::rhi::CrossCompiledProgram &out, const infra::rhi::CrossCompileOptions &options) {
    gSeenTarget = target;
    gSeenDemote = options.demoteDiscard;
    out.log = "unsupported";
    return false;
}

TEST_F(RhiTest, RhiShadersCompileForTheDevicesTargetUnderTheApisLabel) {
    // Set before Init, so the device is created with these values. Both must then reach the
    // compiler hook.
    Fake().caps.target = infra::rhi::ShaderTarget::Direct3D11;
    Fake().caps.options.demoteDiscard = true;
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Direct3D11);
    infra::rhi::SetProgramCompiler(RefusingCompiler);
    ASSERT_TRUE(Table().Init(64, 64));
    const unsigned int vs = rlCompileShader("v", kShaderVertex);
    const unsigned int fs = rlCompileShader("f", kShaderFragment);
    Logs().clear();
    EXPECT_EQ(rlLoadShaderProgram(vs, fs), 0u);
    EXPECT_EQ(gSeenTarget, infra::rhi::ShaderTarget::Direct3D11);
    EXPECT_TRUE(gSeenDemote);
    EXPECT_EQ(Logs(), (std::vector<std::string>{"SHADER: Failed to link shader program (Direct3D 11 cross-compilation)",
                                                "SHADER: Link error: unsupported"}));
}

// Init is not called, so S() and Dev() must not be used here. Each function has to notice the
// absent session itself and give its failure value.
TEST_F(RhiTest, RhiShadersWithoutASessionAnswerNothing) {
    EXPECT_EQ(rlCompileShader("lights", kShaderVertex), 0u);
    EXPECT_EQ(rlLoadShaderProgram(1, 2), 0u);
    EXPECT_EQ(rlGetLocationUniform(1, "mvp"), -1);
    EXPECT_EQ(rlGetLocationAttrib(1, "vertexPosition"), -1);
    const float value = 1.0f;
    rlSetUniform(0, &value, RL_SHADER_UNIFORM_FLOAT, 1);
    rlUnloadShaderProgram(1);
    EXPECT_TRUE(Logs().empty());
}

}  // namespace
}  // namespace zm_test
