/*
 * Checks the terrain and vegetation shader texts first as strings, then by compiling them, and
 * last by the pixels they draw. The string tests need no window; the others create real programs
 * on a GL context. The lighting fixture builds a quad, an occupancy texture and a fresh program
 * for each test. Its draw helpers open a frame with Begin, set uniforms while the program is
 * enabled, draw and capture the image before the frame ends. The caller then compares single
 * pixels and unloads the image.
 */
#include <array>
#include <cstring>
#include <string>

#include "infra/render/terrain/shader_texts.h"
#include "raylib_core/raylib.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::fragmentShader;
using infra::render_internal::fragmentShaderSource;
using infra::render_internal::terrainVertexShader;
using TerrainShaderTextsCompile = zm_test::WindowTest;

TEST(TerrainShaderTexts, TerrainTextIsItsPiecesOnceEachInOrder) {
    std::string joined;
    size_t at = 0;
    // The running offset pins each piece directly behind the one before it, and equal find and
    // rfind results show that it occurs once. The comparison with the joined text afterwards also
    // rules out extra text behind the last piece.
    for (std::string_view piece : infra::render_internal::TerrainFragmentPieces()) {
        joined += piece;
        const size_t found = fragmentShaderSource.find(piece);
        EXPECT_EQ(found, at);
        EXPECT_EQ(fragmentShaderSource.rfind(piece), found);
        at += piece.size();
    }
    EXPECT_EQ(fragmentShaderSource, joined);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // GLSL allows nothing but white space and comments ahead of the version line.
    EXPECT_EQ(fragmentShaderSource.rfind("#version 330", 0), 0u);
    EXPECT_STREQ(fragmentShader, fragmentShaderSource.c_str());
    EXPECT_EQ(infra::render_internal::vegetationLightFragment.rfind("#version 330", 0), 0u);
}

// The batch programs are derived by substituting these snippets; each must
// be present as written.
TEST(TerrainShaderTexts, TerrainTextHoldsEverySnippetTheBatchReplaces) {
    // The match is exact down to the spacing, as in "scorchCount,terrainShape" without a blank, so
    // merely reformatting the shader text fails here.
    const char* const snippets[] = {
        "uniform sampler2D texture0;", "uniform sampler2D normalMap;", "uniform int normalMode;",
        "uniform int textureMode;", "uniform int flatColor;", "uniform int coveragePass;",
        "uniform float rimFeather;", "uniform vec4 uvTransform;", "uniform vec2 uvOffset;",
        "uniform vec4 materialEffects;", "uniform float materialScale;", "uniform float materialRotation;",
        "uniform int materialSeed;", "uniform int materialSurface;", "uniform int materialRecipe;",
        "uniform float materialDepth;", "uniform float stoneInteriorStrength;",
        "uniform int scorchCount,terrainShape;", "textureSize(texture0,0).y", "texture(texture0,",
        "texture(normalMap,", "vec2 pointOccupancyPixel(vec2 worldPoint){"};
    for (const char* snippet : snippets) {
        EXPECT_NE(fragmentShaderSource.find(snippet), std::string::npos) << snippet;
    }
    const std::string vertex = terrainVertexShader;
    for (const char* snippet : {"uniform int flatColor;", "uniform float rimFeather;", "void main() {"}) {
        EXPECT_NE(vertex.find(snippet), std::string::npos) << snippet;
    }
}

TEST_F(TerrainShaderTextsCompile, EveryTextCompiles) {
    Shader terrain = LoadShaderFromMemory(terrainVertexShader, fragmentShader);
    EXPECT_NE(terrain.id, 0u);
    // raylib can hand back its default program when it cannot build the given one, so a nonzero id
    // alone does not prove success.
    EXPECT_NE(terrain.id, rlGetShaderIdDefault());
    // A null vertex text makes raylib pair the fragment text with its default vertex shader.
    Shader vegetation = LoadShaderFromMemory(nullptr, infra::render_internal::vegetationLightFragment.c_str());
    EXPECT_NE(vegetation.id, 0u);
    EXPECT_NE(vegetation.id, rlGetShaderIdDefault());
    // The default program belongs to raylib and serves its other drawing, so only a program made
    // here is released.
    if (terrain.id != rlGetShaderIdDefault()) UnloadShader(terrain);
    if (vegetation.id != rlGetShaderIdDefault()) UnloadShader(vegetation);
}

// The terrain program over a quad that covers the window, one colour, no
// receiver shape, with its uniforms set by hand.
class TerrainShaderTextsLighting : public zm_test::WindowTest {
protected:
    static constexpr Color kBase{100, 150, 200, 255};

    // Runs before every test, so uniforms left in the program by one test cannot reach the next. A
    // failed assertion here skips the test body, but TearDown still runs; members not yet created
    // then hold their zero initial values.
    void SetUp() override {
        ASSERT_TRUE(zm_test::OpenSharedWindow(kWidth, kHeight, "test"));
        shader = LoadShaderFromMemory(terrainVertexShader, fragmentShader);
        ASSERT_NE(shader.id, rlGetShaderIdDefault());
        const float w = static_cast<float>(kWidth);
        const float h = static_cast<float>(kHeight);
        // Two triangles sharing the diagonal from (0, 0) to (w, h), as x, y, z in window pixels.
        const float positions[] = {0, 0, 0, w, 0, 0, w, h, 0, 0, 0, 0, w, h, 0, 0, h, 0};
        quad.vertexCount = 6;
        quad.triangleCount = 2;
        // UnloadMesh frees these arrays with raylib's allocator, so they have to come from
        // MemAlloc.
        quad.vertices = static_cast<float*>(MemAlloc(sizeof positions));
        std::memcpy(quad.vertices, positions, sizeof positions);
        quad.normals = static_cast<float*>(MemAlloc(6 * 3 * sizeof(float)));
        quad.colors = static_cast<unsigned char*>(MemAlloc(6 * 4));
        // Texture coordinates: x crosses 0 at pixel 40, one unit per 40 pixels either way.
        quad.texcoords = static_cast<float*>(MemAlloc(6 * 2 * sizeof(float)));
        for (int i = 0; i < 6; ++i) {
            // Pixel (60, 20) gets (0.5, 0.5) and pixel (60, 40) gets (0.5, 1.0), the positions the
            // spike test probes.
            quad.texcoords[i * 2] = positions[i * 3] / 40.0f - 1.0f;
            quad.texcoords[i * 2 + 1] = positions[i * 3 + 1] / 40.0f;
            quad.normals[i * 3] = 0.0f;
            quad.normals[i * 3 + 1] = 0.0f;
            quad.normals[i * 3 + 2] = -1.0f;
            std::memcpy(quad.colors + i * 4, &kBase, 4);
        }
        // Copies the arrays to the GPU and fills in vaoId, which the draws bind, so all the arrays
        // must be complete by now.
        UploadMesh(&quad, false);
        const std::array<unsigned char, 16 * 16> empty{};
        occupancy = rlLoadTexture(empty.data(), 16, 16, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, 1);
        ASSERT_NE(occupancy, 0u);
    }

    void TearDown() override {
        UnloadMesh(quad);
        rlUnloadTexture(occupancy);
        UnloadShader(shader);
    }

    // Writes to the program currently enabled, so call it only between Begin and rlDisableShader.
    // GL silently ignores a name without a location.
    void SetInt(const char* name, int v) { rlSetUniform(GetShaderLocation(shader, name), &v, RL_SHADER_UNIFORM_INT, 1); }
    // The type decides how many floats are read from v: VEC4 needs four.
    void SetFloats(const char* name, const float* v, int type) { rlSetUniform(GetShaderLocation(shader, name), v, type, 1); }

    void Begin() {
        BeginDrawing();
        ClearBackground(BLACK);
        // Flushes what raylib has queued before the program changes, since the quad is drawn
        // directly and bypasses that batch.
        rlDrawRenderBatchActive();
        rlEnableShader(shader.id);
        // Drawing the vertex array directly uploads no matrices, so they are set by hand. The
        // product is taken after BeginDrawing has set up the modelview matrix.
        rlSetUniformMatrix(shader.locs[SHADER_LOC_MATRIX_MVP],
                           MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection()));
        // With an identity model matrix, light positions and probed pixels share one coordinate
        // space.
        rlSetUniformMatrix(GetShaderLocation(shader, "matModel"), MatrixIdentity());
        const float identity[4] = {1, 0, 0, 1};
        SetFloats("uvTransform", identity, RL_SHADER_UNIFORM_VEC4);
    }

    Image DrawQuadAndCapture() {
        rlEnableVertexArray(quad.vaoId);
        // The quad must show whichever way its triangles wind under the y-down projection.
        rlDisableBackfaceCulling();
        rlDrawVertexArray(0, 6);
        rlDisableVertexArray();
        rlEnableBackfaceCulling();
        rlDisableShader();
        // Read before EndDrawing swaps the buffers, after which the back buffer's content is
        // undefined.
        Image shot = Capture();
        EndDrawing();
        return shot;
    }

    // One light at (100, 120) of radius 102; `gridMode` is the occlusion grid's third value.
    Image Draw(float intensity, float response, float gridMode) {
        Begin();
        SetInt("lightCount", 1);
        const float position[2] = {100.0f, 120.0f};
        const float radius = 102.0f;
        const float colour[3] = {1.0f, 1.0f, 1.0f};
        const float responses[2] = {12.0f, response};
        SetFloats("positions", position, RL_SHADER_UNIFORM_VEC2);
        SetFloats("radii", &radius, RL_SHADER_UNIFORM_FLOAT);
        SetFloats("intensities", &intensity, RL_SHADER_UNIFORM_FLOAT);
        SetFloats("colors", colour, RL_SHADER_UNIFORM_VEC3);
        SetFloats("responses", responses, RL_SHADER_UNIFORM_VEC2);
        const float bounds[4] = {0.0f, 0.0f, 320.0f, 320.0f};
        const float grid[3] = {16.0f, 0.0f, gridMode};
        SetFloats("pointOcclusionBounds", bounds, RL_SHADER_UNIFORM_VEC4);
        SetFloats("pointOcclusionGrid", grid, RL_SHADER_UNIFORM_VEC3);
        // rlEnableTexture binds to the active slot, so the slot is chosen first; the sampler
        // uniform then takes the slot number, not the texture id.
        rlActiveTextureSlot(8);
        rlEnableTexture(occupancy);
        SetInt("pointOccupancy", 8);
        rlEnableVertexArray(quad.vaoId);
        rlDisableBackfaceCulling();
        rlDrawVertexArray(0, 6);
        rlDisableVertexArray();
        rlEnableBackfaceCulling();
        rlActiveTextureSlot(8);
        rlDisableTexture();
        // Later texture binds go to the active slot, so slot 0 is restored.
        rlActiveTextureSlot(0);
        rlDisableShader();
        Image shot = Capture();
        EndDrawing();
        return shot;
    }

    // A procedural spike fill without lights, one tooth per 40 pixels down
    // the window, rising out of the wall at pixel x 40.
    Image DrawSpikes(int textureMode) {
        Begin();
        // lightCount is not set on this path and keeps the zero a newly linked program starts
        // with.
        SetInt("materialRecipe", 2);
        SetInt("textureMode", textureMode);
        return DrawQuadAndCapture();
    }

    Shader shader{};
    Mesh quad{};
    unsigned int occupancy = 0;
};

TEST_F(TerrainShaderTextsLighting, AuraShadowDarkensOnlyTheInnerThirdWhereTheLightIsVisible) {
    // Zero intensity adds no light, leaving the negative response as the only thing that can
    // change the colour.
    Image shot = Draw(0.0f, -0.69f, 1.0f);
    // A quarter of the radius away (falloff 0.75): 1 - 0.69 * (3 * 0.75 - 2)^2.
    const float factor = 1.0f - 0.69f * 0.0625f;
    // The centre of pixel 125 lies 25.5 from the light, and 25.5 / 102 is 0.25. The factor is
    // about 0.957, taking red from 100 to about 96. At pixel 160 the falloff is about 0.41, below
    // the 2/3 where 3 * falloff - 2 reaches zero.
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 125, 120),
                                   Color{Shaded(kBase.r, factor), Shaded(kBase.g, factor), Shaded(kBase.b, factor), 255},
                                   1));
    // Beyond the inner third nothing is darkened.
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 160, 120), kBase, 1));
    UnloadImage(shot);
}

TEST_F(TerrainShaderTextsLighting, WithoutAnOcclusionGridNoPointLightReachesTheTerrain) {
    Image lit = Draw(1.0f, 0.0f, 1.0f);
    const Color brighter = zm_test::PixelAt(lit, 110, 120);
    // Proves that this light does reach the pixel with the grid on; otherwise the unlit check
    // below could pass for an unrelated reason.
    EXPECT_GT(brighter.r, kBase.r + 20);
    UnloadImage(lit);
    // Only the grid's third value differs from the first draw.
    Image unlit = Draw(1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(unlit, 110, 120), kBase, 1));
    UnloadImage(unlit);
}

// A stretched image under a spike material must not clamp the teeth's
// coordinates: every tooth down the wall shows, not only the first.
TEST_F(TerrainShaderTextsLighting, SpikeTeethRepeatWhateverTheImageWrap) {
    for (const int textureMode : {0, 1, 2}) {
        SCOPED_TRACE(textureMode);
        Image shot = DrawSpikes(textureMode);
        // Half a unit out of the wall, tooth centres lie at y 20, 60, 100 and
        // the gaps between them at 40, 80.
        for (const int y : {20, 60, 100}) EXPECT_GT(zm_test::PixelAt(shot, 60, y).r, 40) << y;
        // The frame was cleared to black, so a gap stays near zero.
        for (const int y : {40, 80}) EXPECT_LT(zm_test::PixelAt(shot, 60, y).r, 10) << y;
        UnloadImage(shot);
    }
}

}  // namespace
}  // namespace terrain_draw
