/*
 * Checks that sorting point lights into screen tiles leaves the lit picture unchanged to the byte.
 * The plain tests build grids from hand-made mappings and read the light masks. The picture tests
 * draw one scene with an empty grid, where each fragment takes all the lights, and again with
 * built tiles, then compare the captures; altered tiles prove that a missing light would be
 * noticed. The same comparison runs on a Vulkan device and through both terrain draw paths. The
 * tile switch outlives a test, so code that turns it off must turn it on again.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "infra/render/terrain/point_light_tiles.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/shader_cross/cross_compile.h"
#include "infra/render/terrain/vector_geometry.h"
#include "raylib_core/raylib.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::BuildPointLightTiles;
using infra::render_internal::CurrentPointLightTiles;
using infra::render_internal::PointLightData;
using infra::render_internal::PointLightTileMapping;
using infra::render_internal::PointLightTileMappingOf;
using infra::render_internal::PointLightTiles;
using infra::render_internal::UsePointLightTiles;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Window pixel (x, y) is world (x, y): 32-pixel tiles, ten by eight.
PointLightTileMapping PixelsAreWorld() {
    // The default axes already map a pixel to the same world point, so the valid flag is all that
    // has to be set.
    PointLightTileMapping m;
    m.valid = true;
    return m;
}

constexpr int kSmallView[4] = {0, 0, 320, 240};
// The test window's size.
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

// The single light has index 0, so a tile's mask is 1 where the light is kept and 0 where it is
// left out.
PointLightData OneLight(float x, float y, float radius) {
    PointLightData lights;
    lights.count = 1;
    lights.positions[0] = {x, y};
    lights.radii[0] = radius;
    lights.intensities[0] = 1.0f;
    lights.colors[0] = {1.0f, 1.0f, 1.0f};
    return lights;
}

TEST(PointLightTiles, TheGridCoversTheViewportInTilesAlignedToTheFramebufferOrigin) {
    const struct {
        std::array<int, 4> viewport;
        // First pixel x and y of the grid, then its columns and rows. The start is rounded down to
        // a whole tile: a viewport from x = -40 to 60 begins at -64 and needs 4 columns of 32, and
        // y = 33 to 133 begins at 32 and needs 4 rows.
        std::array<int32_t, 4> grid;
        // The tile side is 2^shift pixels and doubles until the grid fits the limit: 3840 x 2160
        // gives 60 x 34 tiles at 64 pixels, which is too many, and 30 x 17 at 128.
        int32_t shift;
    } cases[] = {
        {{0, 0, 320, 240}, {0, 0, 10, 8}, 5},
        {{0, 0, 1280, 720}, {0, 0, 20, 12}, 6},  // 32-pixel tiles would be 920
        {{0, 0, 1920, 1080}, {0, 0, 30, 17}, 6},
        {{0, 0, 3840, 2160}, {0, 0, 30, 17}, 7},
        {{5, 7, 320, 240}, {0, 0, 11, 8}, 5},  // the first tile starts at the origin
        {{-40, 33, 100, 100}, {-64, 32, 4, 4}, 5},
    };
    for (const auto& c : cases) {
        const PointLightTiles tiles =
            BuildPointLightTiles(OneLight(0.0f, 0.0f, 10.0f), PixelsAreWorld(), c.viewport.data());
        EXPECT_EQ(tiles.grid, c.grid) << c.viewport[2] << "x" << c.viewport[3];
        EXPECT_EQ(tiles.shift, c.shift) << c.viewport[2] << "x" << c.viewport[3];
        EXPECT_LE(tiles.grid[2] * tiles.grid[3], infra::render_internal::kPointLightTileLimit);
    }
}

// Tile (c, r) spans world [32c, 32c + 32] x [32r, 32r + 32].
TEST(PointLightTiles, ALightStaysInEveryTileItMayReachAndLeavesTheOthers) {
    // Distance is taken to the nearest point of the tile. For the first case that is the corner
    // (64, 64), 30 and 40 away from the light, so exactly 50. The bound has a small margin: 50.5
    // is still kept, 60 is not. Values that are not finite keep the light, because a light kept
    // needlessly costs time while one left out changes the picture.
    const struct {
        const char* what;
        float x, y, radius;
        int column, row;
        bool kept;
    } cases[] = {
        {"exactly at radius from the tile's corner", 94.0f, 104.0f, 50.0f, 1, 1, true},
        {"the same light, far from the first tile", 94.0f, 104.0f, 50.0f, 0, 0, false},
        {"half a pixel beyond the radius", 114.5f, 48.0f, 50.0f, 1, 1, true},
        {"ten pixels beyond the radius", 124.0f, 48.0f, 50.0f, 1, 1, false},
        {"the tile under the light", 124.0f, 48.0f, 50.0f, 3, 1, true},
        {"zero radius inside the tile", 48.0f, 48.0f, 0.0f, 1, 1, true},
        {"zero radius, the next tile", 48.0f, 48.0f, 0.0f, 2, 1, false},
        {"zero radius on a corner, each tile meeting there", 64.0f, 64.0f, 0.0f, 1, 1, true},
        {"zero radius on a corner, each tile meeting there", 64.0f, 64.0f, 0.0f, 2, 2, true},
        {"zero radius on a corner, each tile meeting there", 64.0f, 64.0f, 0.0f, 1, 2, true},
        {"zero radius on a corner, a tile beyond", 64.0f, 64.0f, 0.0f, 3, 2, false},
        {"negative radius as the smallest", 48.0f, 48.0f, -5.0f, 2, 1, false},
        {"NaN radius everywhere", 48.0f, 48.0f, kNaN, 9, 7, true},
        {"infinite radius everywhere", 48.0f, 48.0f, kInfinity, 9, 7, true},
        {"NaN position everywhere", kNaN, 48.0f, 10.0f, 9, 7, true},
        {"infinite position everywhere", kInfinity, 48.0f, 10.0f, 0, 0, true},
        {"off screen", -5000.0f, -5000.0f, 16.0f, 0, 0, false},
    };
    for (const auto& c : cases) {
        const PointLightTiles tiles = BuildPointLightTiles(OneLight(c.x, c.y, c.radius), PixelsAreWorld(), kSmallView);
        // A missing grid would answer 0xffff for any tile, so its presence is settled before a
        // mask is read.
        ASSERT_EQ(tiles.grid[2], 10) << c.what;
        EXPECT_EQ(tiles.Mask(c.column, c.row), c.kept ? 1 : 0) << c.what << " (" << c.column << ", " << c.row << ")";
    }
}

TEST(PointLightTiles, SixteenLightsInOneTileKeepOneBitEachAndNoNeighbourShares) {
    PointLightData lights;
    lights.count = 17;  // the programs take 16
    // Positions run from 40 to 55 on both axes with radius 2, so the lights reach from 38 to 57
    // and stay well inside the 32 to 64 of tile (1, 1), margin included.
    for (size_t i = 0; i < 16; ++i) {
        lights.positions[i] = {40.0f + static_cast<float>(i % 4) * 5.0f, 40.0f + static_cast<float>(i / 4) * 5.0f};
        lights.radii[i] = 2.0f;
    }
    const PointLightTiles tiles = BuildPointLightTiles(lights, PixelsAreWorld(), kSmallView);
    // The count of 17 is cut to 16, one for each bit of the mask.
    EXPECT_EQ(tiles.Mask(1, 1), 0xffff);
    // Tile (1, 1) shares its word with (2, 1); (0, 1) is the other half of the word before.
    EXPECT_EQ(tiles.Mask(2, 1), 0);
    EXPECT_EQ(tiles.Mask(0, 1), 0);
    EXPECT_EQ(tiles.Mask(1, 2), 0);
}

TEST(PointLightTiles, WithoutLightsOrWithoutAPlaneMapEveryFragmentTakesEveryLight) {
    // One bad axis value is enough to refuse the mapping, even though its valid flag is still set.
    PointLightTileMapping nan = PixelsAreWorld();
    nan.x[1] = std::numeric_limits<double>::quiet_NaN();
    PointLightTileMapping invalid = PixelsAreWorld();
    invalid.valid = false;
    const int empty[4] = {0, 0, 0, 240};
    // Zero columns is the sign for no tiles; the programs then loop over all the lights, so each
    // refusal here costs speed and not correctness.
    EXPECT_EQ(BuildPointLightTiles(PointLightData{}, PixelsAreWorld(), kSmallView).grid[2], 0);
    EXPECT_EQ(BuildPointLightTiles(OneLight(10, 10, 10), nan, kSmallView).grid[2], 0);
    EXPECT_EQ(BuildPointLightTiles(OneLight(10, 10, 10), invalid, kSmallView).grid[2], 0);
    EXPECT_EQ(BuildPointLightTiles(OneLight(10, 10, 10), PixelsAreWorld(), empty).grid[2], 0);
    // The switch is global: left off, it would give the later tests empty grids and nothing to
    // compare.
    UsePointLightTiles(false);
    EXPECT_EQ(BuildPointLightTiles(OneLight(10, 10, 10), PixelsAreWorld(), kSmallView).grid[2], 0);
    UsePointLightTiles(true);
    PointLightTiles none;
    EXPECT_EQ(none.Mask(0, 0), 0xffff);  // outside the grid
}

// The camera's window pixels (y up) mapped back to the world points they show.
TEST(PointLightTiles, TheMappingOfACameraFindsTheWorldPointOfAWindowPixel) {
    const struct {
        Vector2 target;
        float zoom, rotation;
    } cameras[] = {
        {{160, 120}, 1.0f, 0.0f}, {{500, -80}, 2.5f, 30.0f}, {{0, 0}, 0.5f, 90.0f}, {{77, 9}, 1.3f, -135.0f}};
    const int viewport[4] = {0, 0, 320, 240};
    // Screen coordinates with y down, as raylib sets them up for a window: the bottom is 240 and
    // the top 0.
    const Matrix projection = MatrixOrtho(0.0, 320.0, 240.0, 0.0, 0.0, 1.0);
    for (const auto& c : cameras) {
        Camera2D camera{};
        camera.offset = {160.0f, 120.0f};
        camera.target = c.target;
        camera.zoom = c.zoom;
        camera.rotation = c.rotation;
        // The matrix on the left is applied first, so the product takes world to camera to clip
        // space; the mapping is its inverse, expressed in window pixels.
        const PointLightTileMapping m =
            PointLightTileMappingOf(MatrixMultiply(GetCameraMatrix2D(camera), projection), viewport);
        ASSERT_TRUE(m.valid) << c.rotation;
        // The mapping is affine, so it must also hold for points that fall outside the window.
        for (const Vector2 p : {Vector2{0, 0}, Vector2{c.target.x + 37, c.target.y - 11}, Vector2{-300, 250}}) {
            const Vector2 screen = GetWorldToScreen2D(p, camera);
            const double wx = screen.x, wy = 240.0 - screen.y;
            // The mapping is an origin plus one world step for each pixel along x and along y;
            // checking it at three points under a turned camera would expose swapped or mirrored
            // axes.
            EXPECT_NEAR(m.origin[0] + m.x[0] * wx + m.y[0] * wy, p.x, 1e-3) << c.rotation;
            EXPECT_NEAR(m.origin[1] + m.x[1] * wx + m.y[1] * wy, p.y, 1e-3) << c.rotation;
        }
    }
    // Zoom 0 squeezes the world into one point, so the matrix has no inverse and the mapping must
    // say so.
    Camera2D flat{};
    flat.zoom = 0.0f;
    EXPECT_FALSE(PointLightTileMappingOf(MatrixMultiply(GetCameraMatrix2D(flat), projection), viewport).valid);
}

// The offset is the window's centre, so the target shows there and both zoom and rotation turn
// about it.
Camera2D CameraOf(Vector2 target, float zoom, float rotation) {
    Camera2D camera{};
    camera.offset = {kWindowWidth * 0.5f, kWindowHeight * 0.5f};
    camera.target = target;
    camera.zoom = zoom;
    camera.rotation = rotation;
    return camera;
}

// Lights on or beside the world points of window tile corners, one
// straddling a tile edge, one off screen and one with a shadow aura.
PointLightData CornerLights(const Camera2D& camera) {
    PointLightData lights;
    const Vector2 windowPoints[] = {{64, 64}, {128, 96}, {224, 160}, {96, 192}, {288, 32}, {160, 128}, {31, 200}};
    const float radii[] = {30, 45, 64, 20, 90, 33, 50};
    int n = 0;
    for (size_t i = 0; i < std::size(windowPoints); ++i) {
        // Window y counts up; the camera's screen y counts down.
        const Vector2 at = GetScreenToWorld2D({windowPoints[i].x, kWindowHeight - windowPoints[i].y}, camera);
        // The small shift moves a light off the exact corner, so that its distances to the tiles
        // meeting there differ.
        lights.positions[static_cast<size_t>(n)] = {at.x + 1.5f, at.y - 0.5f};
        // Dividing by the zoom keeps the radius the same in window pixels: 30 becomes 15 world
        // units at zoom 2 and 60 at zoom 0.5.
        lights.radii[static_cast<size_t>(n)] = radii[i] / camera.zoom;
        ++n;
    }
    // Even at zoom 0.5 this light is 2500 pixels from the window's centre with a reach of 50, so
    // no tile needs it.
    lights.positions[static_cast<size_t>(n)] = {camera.target.x + 5000.0f, camera.target.y};
    lights.radii[static_cast<size_t>(n)] = 100.0f;
    ++n;
    lights.count = n;
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        lights.intensities[k] = 1.0f + 0.1f * static_cast<float>(i);
        lights.colors[k] = {1.0f, 0.9f - 0.05f * static_cast<float>(i), 0.6f + 0.04f * static_cast<float>(i)};
        // Light 2 has the negative response, which makes it the one with the aura; it must be
        // culled by the same reach as the others.
        lights.responses[k] = {16.0f, i == 2 ? -0.6f : 0.4f};
    }
    return lights;
}

// Pixels that differ, and how many of them lie in window tile (column, row).
std::array<int, 2> Differing(const Image& a, const Image& b, int side = 0, int column = -1, int row = -1) {
    // The first count covers the whole picture, the second the named tile; with side 0 the second
    // stays 0. Both images must have the window's size, as the loops follow the first image and
    // the flip below uses the window's height.
    std::array<int, 2> out{};
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const Color p = zm_test::PixelAt(a, x, y);
            const Color q = zm_test::PixelAt(b, x, y);
            if (std::memcmp(&p, &q, sizeof p) == 0) continue;
            ++out[0];
            // Image rows count down from the top while tiles count up from the bottom: image row
            // 175 is window row 64, which lies in tile row 2.
            const int windowY = kWindowHeight - 1 - y;
            if (side > 0 && x / side == column && windowY / side == row) ++out[1];
        }
    }
    return out;
}

// The lit programs with their tile loop run on the native devices too.
TEST(PointLightTiles, TheLitProgramsCrossCompileForVulkanAndDirect3D11) {
    namespace shader = infra::render_internal::terrain_batch_shader;
    const struct {
        std::string vertex, fragment;
        const char* what;
    } programs[] = {
        {infra::render_internal::terrainVertexShader, infra::render_internal::fragmentShaderSource, "terrain"},
        {shader::VertexSource(), shader::FragmentSource(infra::render_internal::fragmentShaderSource, false),
         "terrain batch"},
        {infra::rhi::DefaultVertexShaderSource(), infra::render_internal::vegetationLightFragment, "vegetation"},
    };
    // The array size in each program's text must equal the constant the masks are built with; a
    // mismatch would upload more or fewer words than the shader reads.
    const std::string masks =
        "uniform ivec4 lightTileMasks[" + std::to_string(infra::render_internal::kPointLightTileWords) + "];";
    for (const auto& p : programs) {
        EXPECT_NE(p.fragment.find(masks), std::string::npos) << p.what;
        for (const auto target : {infra::rhi::ShaderTarget::Vulkan, infra::rhi::ShaderTarget::Direct3D11}) {
            infra::rhi::CrossCompiledProgram out;
            // The log goes into the message, so a failure names the program and the compiler's
            // complaint.
            EXPECT_TRUE(infra::rhi::CrossCompileProgram(p.vertex, p.fragment, target, out))
                << p.what << ": " << out.log;
        }
    }
}

// The terrain program over a quad far larger than the window, every fragment
// lit by the lights, under a camera; the tiles come from the same matrices
// the terrain draws take.
class PointLightTilesPicture : public zm_test::WindowTest {
protected:
    void SetUp() override {
        OpenWindow();
        // An ASSERT inside OpenWindow returns from that function alone, so the failure has to be
        // looked for here before the graphics calls start.
        if (HasFatalFailure()) return;
        shader =
            LoadShaderFromMemory(infra::render_internal::terrainVertexShader, infra::render_internal::fragmentShader);
        // raylib hands back its default shader when a program fails to build, so a test against 0
        // would miss the failure.
        ASSERT_NE(shader.id, rlGetShaderIdDefault());
        const float e = 4000.0f;
        const float positions[] = {-e, -e, 0, e, -e, 0, e, e, 0, -e, -e, 0, e, e, 0, -e, e, 0};
        quad.vertexCount = 6;
        quad.triangleCount = 2;
        // UnloadMesh frees these arrays with raylib's own allocator, so they must come from
        // MemAlloc.
        quad.vertices = static_cast<float*>(MemAlloc(sizeof positions));
        std::memcpy(quad.vertices, positions, sizeof positions);
        quad.normals = static_cast<float*>(MemAlloc(6 * 3 * sizeof(float)));
        quad.colors = static_cast<unsigned char*>(MemAlloc(6 * 4));
        // A fragment the lights do not change keeps red 90; the byte comparison test uses that to
        // see that they do show.
        const Color base{90, 140, 190, 255};
        for (int i = 0; i < 6; ++i) {
            quad.normals[i * 3] = 0.0f;
            quad.normals[i * 3 + 1] = 0.0f;
            quad.normals[i * 3 + 2] = -1.0f;
            std::memcpy(quad.colors + i * 4, &base, 4);
        }
        // The upload creates the vertex array that Draw binds directly.
        UploadMesh(&quad, false);
        // All cells hold zero, so occlusion is uniform and a difference between two pictures comes
        // from the tiles.
        const std::array<unsigned char, 16 * 16> open{};
        occupancy = rlLoadTexture(open.data(), 16, 16, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, 1);
        ASSERT_NE(occupancy, 0u);
    }

    // The graphics objects go first, while the context that made them still exists; closing the
    // window comes last.
    void TearDown() override {
        UnloadMesh(quad);
        rlUnloadTexture(occupancy);
        UnloadShader(shader);
        CloseOwnWindow();
    }

    // The program's shared window; a device of another graphics interface
    // needs a window of its own.
    virtual void OpenWindow() { ASSERT_TRUE(zm_test::OpenSharedWindow(kWidth, kHeight, "test")); }
    // The shared window stays open for later tests, so there is nothing to close here.
    virtual void CloseOwnWindow() {}

    int At(const char* name) const { return GetShaderLocation(shader, name); }

    // None sets an empty grid and serves as the reference picture, Built takes the tiles of the
    // current matrices, and Altered passes those to the caller's function before they are set.
    enum class Tiles { None, Built, Altered };

    // `alter` changes the built tiles before they are set.
    template <typename Alter>
    Image Draw(const Camera2D& camera, const PointLightData& lights, Tiles mode, Alter alter,
               PointLightTiles* used = nullptr) {
        BeginDrawing();
        ClearBackground(BLACK);
        BeginMode2D(camera);
        // Anything raylib has batched is flushed first, because the calls below go around its
        // batch and set their own shader and textures.
        rlDrawRenderBatchActive();
        // The tiles are built from the matrices current at this moment, so this must come after
        // BeginMode2D; before it they would describe the window without the camera.
        PointLightTiles tiles = mode == Tiles::None ? PointLightTiles{} : CurrentPointLightTiles(lights);
        if (mode == Tiles::Altered) alter(tiles);
        // The copy is taken after the change, so the caller sees the tiles that were really drawn
        // with.
        if (used != nullptr) *used = tiles;
        rlEnableShader(shader.id);
        // This product has the same order as the one the tiles are derived from: model, then view,
        // then projection. If the two disagreed, masks would land on the wrong pixels.
        rlSetUniformMatrix(
            shader.locs[SHADER_LOC_MATRIX_MVP],
            MatrixMultiply(MatrixMultiply(rlGetMatrixTransform(), rlGetMatrixModelview()), rlGetMatrixProjection()));
        rlSetUniformMatrix(At("matModel"), MatrixIdentity());
        const float identity[4] = {1, 0, 0, 1};
        rlSetUniform(At("uvTransform"), identity, RL_SHADER_UNIFORM_VEC4, 1);
        infra::render_internal::TerrainLightLocations l;
        l.lightCount = At("lightCount");
        l.positions = At("positions");
        l.radii = At("radii");
        l.intensities = At("intensities");
        l.colors = At("colors");
        l.responses = At("responses");
        l.sourceSurfaceRadii = At("sourceSurfaceRadii");
        l.lightTileGrid = At("lightTileGrid");
        l.lightTileShift = At("lightTileShift");
        l.lightTileMasks = At("lightTileMasks");
        infra::render_internal::SetPointLightUniforms(l, lights, tiles);
        // Corner and size of the quad, so each fragment falls inside the occlusion bounds.
        const float bounds[4] = {-4000.0f, -4000.0f, 8000.0f, 8000.0f};
        const float grid[3] = {16.0f, 0.0f, 1.0f};
        rlSetUniform(At("pointOcclusionBounds"), bounds, RL_SHADER_UNIFORM_VEC4, 1);
        rlSetUniform(At("pointOcclusionGrid"), grid, RL_SHADER_UNIFORM_VEC3, 1);
        // The slot selected here and the unit given to the sampler must be the same number, 8, or
        // the sampler would read another texture.
        rlActiveTextureSlot(8);
        rlEnableTexture(occupancy);
        const int unit = 8;
        rlSetUniform(At("pointOccupancy"), &unit, RL_SHADER_UNIFORM_INT, 1);
        rlEnableVertexArray(quad.vaoId);
        // Culling is switched off so that the quad shows whichever way its triangles wind under
        // the camera and projection.
        rlDisableBackfaceCulling();
        rlDrawVertexArray(0, 6);
        rlDisableVertexArray();
        rlEnableBackfaceCulling();
        rlActiveTextureSlot(8);
        rlDisableTexture();
        // Slot 0 is selected again because raylib's own drawing binds its textures there.
        rlActiveTextureSlot(0);
        rlDisableShader();
        EndMode2D();
        // The picture is taken before EndDrawing, which swaps the buffers. The caller owns the
        // image and has to unload it.
        Image shot = Capture();
        EndDrawing();
        return shot;
    }

    Image Draw(const Camera2D& camera, const PointLightData& lights, Tiles mode, PointLightTiles* used = nullptr) {
        return Draw(
            camera, lights, mode, [](PointLightTiles&) {}, used);
    }

    // Counts pairs of a tile and a light missing from its mask. Ten by eight tiles with 8 lights
    // make 640 pairs; a result of 0 would mean that the tiles cull nothing and the comparison
    // proves nothing.
    static int LeftOut(const PointLightTiles& tiles, int count) {
        int out = 0;
        for (int r = 0; r < tiles.grid[3]; ++r) {
            for (int c = 0; c < tiles.grid[2]; ++c) {
                const uint16_t mask = tiles.Mask(c, r);
                for (int i = 0; i < count; ++i) out += (mask >> i & 1) == 0 ? 1 : 0;
            }
        }
        return out;
    }

    Shader shader{};
    Mesh quad{};
    unsigned int occupancy = 0;
};

TEST_F(PointLightTilesPicture, TheTilesDrawThePictureOfEveryLightToTheByte) {
    const struct {
        Camera2D camera;
        const char* what;
    } cases[] = {{CameraOf({160, 120}, 1.0f, 0.0f), "plain"},
                 {CameraOf({400, -30}, 2.0f, 0.0f), "zoom 2"},
                 {CameraOf({160, 120}, 0.5f, 30.0f), "zoom 0.5 turned 30 degrees"},
                 {CameraOf({-70, 300}, 1.5f, 90.0f), "zoom 1.5 turned 90 degrees"},
                 {CameraOf({10, 10}, 0.8f, -135.0f), "turned -135 degrees"}};
    for (const auto& c : cases) {
        const PointLightData lights = CornerLights(c.camera);
        Image every = Draw(c.camera, lights, Tiles::None);
        PointLightTiles used;
        Image tiled = Draw(c.camera, lights, Tiles::Built, &used);
        EXPECT_EQ(Differing(tiled, every)[0], 0) << c.what;
        // The tiles do leave lights out, and the lights do show.
        EXPECT_GT(LeftOut(used, lights.count), used.grid[2] * used.grid[3]) << c.what;
        // Window pixel (64, 64) lies beside light 0, so its red must have moved away from the
        // quad's own 90.
        EXPECT_NE(zm_test::PixelAt(every, 64, kHeight - 1 - 64).r, 90) << c.what;
        UnloadImage(every);
        UnloadImage(tiled);
    }

    // Sixteen lights in one tile, each bright enough to show.
    const Camera2D camera = CameraOf({160, 120}, 1.0f, 0.0f);
    PointLightData crowd;
    crowd.count = 16;
    // The centres lie on window pixels 40 to 55, all within tile (1, 1), while the radii of 10 to
    // 25 spill over into its neighbours.
    for (size_t i = 0; i < 16; ++i) {
        const Vector2 at = GetScreenToWorld2D(
            {40.0f + static_cast<float>(i % 4) * 5.0f, kHeight - (40.0f + static_cast<float>(i / 4) * 5.0f)}, camera);
        crowd.positions[i] = {at.x, at.y};
        crowd.radii[i] = 10.0f + static_cast<float>(i);
        // The low strength leaves room for sixteen overlapping lights to add up, so that a lost
        // one is less likely to vanish in full brightness.
        crowd.intensities[i] = 0.2f;
        crowd.colors[i] = {1.0f, 0.5f, 0.25f};
        crowd.responses[i] = {12.0f, 0.3f};
    }
    Image every = Draw(camera, crowd, Tiles::None);
    PointLightTiles used;
    Image tiled = Draw(camera, crowd, Tiles::Built, &used);
    EXPECT_EQ(used.Mask(1, 1), 0xffff);
    EXPECT_EQ(Differing(tiled, every)[0], 0) << "sixteen lights in one tile";
    UnloadImage(every);
    UnloadImage(tiled);
}

// A light left out of a tile it reaches changes that tile's pixels and no
// others, and tiles built for radii a little short of the lights' miss
// pixels: the byte comparison above would see a bound that is not
// conservative.
TEST_F(PointLightTilesPicture, ALightLeftOutOfATileItReachesShowsThere) {
    // The turned camera matters for the last check, which builds tiles as if it were straight.
    const Camera2D camera = CameraOf({160, 120}, 1.0f, 30.0f);
    const PointLightData lights = CornerLights(camera);
    Image every = Draw(camera, lights, Tiles::None);
    PointLightTiles used;
    Image built = Draw(camera, lights, Tiles::Built, &used);
    // The lambda and the comparison below assume tiles of 32 pixels, 2^5.
    ASSERT_EQ(used.shift, 5);
    // Light 0 sits by window point (64, 64): the corner of tiles (1, 1) and (2, 2).
    ASSERT_EQ(used.Mask(1, 1) & 1, 1);
    Image dropped = Draw(camera, lights, Tiles::Altered, [](PointLightTiles& t) {
        // Each word holds two tiles of 16 bits. With 10 columns, tile (1, 1) is number 11: word 5,
        // upper half, so light 0 is bit 16 of that word, and the other lights and the other tile
        // keep theirs.
        const int tile = 1 * t.grid[2] + 1;
        t.masks[static_cast<size_t>(tile >> 1)] &= ~(1 << ((tile & 1) * 16));
    });
    const std::array<int, 2> changed = Differing(dropped, every, 32, 1, 1);
    // Checked first, because the equality below would also hold if nothing had changed at all.
    EXPECT_GT(changed[0], 0);
    EXPECT_EQ(changed[1], changed[0]) << "only the tile's own pixels change";

    // A light is faint near its rim, so a bound a little short changes no
    // byte; one at half the radius does, and so do tiles that forget the turn.
    PointLightData shorter = lights;
    // The lights are still drawn at full radius; only the tiles are built from the halved copy.
    for (size_t i = 0; i < 16; ++i) shorter.radii[i] *= 0.5f;
    // The function runs inside Draw, with the camera's matrices current, so the replaced tiles
    // differ from the built ones by the radii alone.
    Image tight =
        Draw(camera, lights, Tiles::Altered, [&](PointLightTiles& t) { t = CurrentPointLightTiles(shorter); });
    EXPECT_GT(Differing(tight, every)[0], 0) << "half the radius";
    Image unturned = Draw(camera, lights, Tiles::Altered, [&](PointLightTiles& t) {
        Camera2D straight = camera;
        straight.rotation = 0.0f;
        const int viewport[4] = {0, 0, kWidth, kHeight};
        const Matrix worldToClip =
            MatrixMultiply(GetCameraMatrix2D(straight), MatrixOrtho(0.0, kWidth, kHeight, 0.0, 0.0, 1.0));
        // The mapping is made by hand here, since the current matrices hold the turned camera.
        t = BuildPointLightTiles(lights, PointLightTileMappingOf(worldToClip, viewport), viewport);
    });
    EXPECT_GT(Differing(unturned, every)[0], 0) << "the camera unturned";
    // The untouched tiles under this same camera match, so the differences above come from the
    // changes made to them.
    EXPECT_EQ(Differing(built, every)[0], 0);
    for (Image* image : {&every, &built, &dropped, &tight, &unturned}) UnloadImage(*image);
}

// On the Vulkan device (lavapipe here) the window pixel a fragment sees and
// the viewport the tiles are laid over come through the device's emulation;
// the window's back buffer is drawn flipped.
class PointLightTilesVulkan : public PointLightTilesPicture {
protected:
    void SetUp() override {
        // The interface has to be chosen before the window opens, because the device is created
        // with it.
        infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Vulkan);
        PointLightTilesPicture::SetUp();
        // Without this a window that came up on OpenGL would pass the test and say nothing about
        // Vulkan.
        ASSERT_TRUE(infra::rhi::NativeGraphicsActive());
    }
    // Calls the base fixture's own set-up, which opens a separate window instead of the shared
    // one.
    void OpenWindow() override { zm_test::WindowTest::SetUp(); }
    void CloseOwnWindow() override { zm_test::WindowTest::TearDown(); }
    void TearDown() override {
        // The base class unloads its objects and closes the window while Vulkan is still selected;
        // OpenGL is put back afterwards for the tests that follow.
        PointLightTilesPicture::TearDown();
        infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
    }
};

TEST_F(PointLightTilesVulkan, TheTilesDrawThePictureOfEveryLightToTheByte) {
    for (const Camera2D& camera : {CameraOf({160, 120}, 1.0f, 0.0f), CameraOf({160, 120}, 0.5f, 30.0f)}) {
        const PointLightData lights = CornerLights(camera);
        Image every = Draw(camera, lights, Tiles::None);
        PointLightTiles used;
        Image tiled = Draw(camera, lights, Tiles::Built, &used);
        // The grid must be the one OpenGL gives for 320 x 240, starting at 0, 0; an offset or
        // flipped viewport would show here before any pixel is compared.
        EXPECT_EQ(used.grid, (std::array<int32_t, 4>{0, 0, 10, 8}));
        EXPECT_EQ(Differing(tiled, every)[0], 0) << camera.rotation;
        // A light left out of the tile by window pixel (64, 64) changes it.
        Image dropped = Draw(camera, lights, Tiles::Altered, [](PointLightTiles& t) {
            const int tile = 1 * t.grid[2] + 1;
            t.masks[static_cast<size_t>(tile >> 1)] &= ~(1 << ((tile & 1) * 16));
        });
        // A vertical flip in the emulation would move the change to another tile row, and the
        // second count would fall short of the first.
        const std::array<int, 2> changed = Differing(dropped, every, 32, 1, 1);
        EXPECT_GT(changed[0], 0) << camera.rotation;
        EXPECT_EQ(changed[1], changed[0]) << camera.rotation;
        for (Image* image : {&every, &tiled, &dropped}) UnloadImage(*image);
    }
}

// The known map through the batch and chunk by chunk, each with its tiles,
// against the per-chunk picture of every light.
class PointLightTilesTerrain : public TerrainWindowTest {
protected:
    void SetUp() override {
        TerrainWindowTest::SetUp();
        known = render_fixtures::BuildKnownMap();
        Prepare(known.doc);
        ASSERT_NE(state.terrainShader.id, 0u);
    }

    Image Draw(const Camera2D& camera, const PointLightData& lights, bool batch, bool tiles) {
        Rectangle view{};
        // The view is the world box around the window's four corners, grown from an empty one. All
        // four are needed because a turned window is not aligned with the world: 640 x 480 world
        // units turned by 30 degrees need a box of about 794 x 736.
        Vector2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
        for (const Vector2 corner :
             {Vector2{0, 0}, Vector2{kWidth, 0}, Vector2{0, kHeight}, Vector2{kWidth, kHeight}}) {
            const Vector2 p = GetScreenToWorld2D(corner, camera);
            lo = Vector2Min(lo, p);
            hi = Vector2Max(hi, p);
        }
        view = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
        // Both switches are set for this one picture and put back below, so the order in which a
        // test takes its pictures does not matter.
        state.useTerrainBatch = batch;
        UsePointLightTiles(tiles);
        BeginDrawing();
        ClearBackground(BLACK);
        infra::render_internal::DrawVectorMap(state, camera, view, lights, nullptr, nullptr, true);
        Image shot = Capture();
        EndDrawing();
        UsePointLightTiles(true);
        state.useTerrainBatch = true;
        return shot;
    }

    render_fixtures::KnownMap known;
};

TEST_F(PointLightTilesTerrain, BothPathsDrawThePictureOfEveryLight) {
    const struct {
        Camera2D camera;
        const char* what;
    } cases[] = {{CameraOf({160, 120}, 1.0f, 0.0f), "plain"},
                 {CameraOf({100, 90}, 2.0f, 0.0f), "zoom 2"},
                 {CameraOf({160, 120}, 0.5f, 30.0f), "zoom 0.5 turned 30 degrees"},
                 {CameraOf({160, 150}, 1.25f, 90.0f), "turned 90 degrees"}};
    for (const auto& c : cases) {
        PointLightData lights = CornerLights(c.camera);
        // Up to sixteen: more along the floor and the platform.
        for (int i = lights.count; i < 16; ++i) {
            const size_t k = static_cast<size_t>(i);
            // Counting from light 8, x runs 10, 30 and so on up to 150, with y alternating between
            // 150 and 50.
            lights.positions[k] = {20.0f * static_cast<float>(i - lights.count) + 10.0f, i % 2 == 0 ? 150.0f : 50.0f};
            lights.radii[k] = 24.0f + 3.0f * static_cast<float>(i);
            lights.intensities[k] = 0.8f;
            lights.colors[k] = {0.7f, 0.8f, 1.0f};
            lights.responses[k] = {12.0f, 0.2f};
        }
        lights.count = 16;
        // The count must have grown once the batch picture is drawn; otherwise the batch was not
        // used and its comparison would only test the other path again.
        const uint64_t before = infra::render_internal::ReadTerrainBatchStats(state).draws;
        // The reference uses neither the batch nor the tiles, so each of the next two pictures is
        // held against the plainest path.
        Image every = Draw(c.camera, lights, false, false);
        Image batch = Draw(c.camera, lights, true, true);
        EXPECT_GT(infra::render_internal::ReadTerrainBatchStats(state).draws, before) << c.what;
        Image chunks = Draw(c.camera, lights, false, true);
        Image unlit = Draw(c.camera, PointLightData{}, false, true);
        EXPECT_EQ(Differing(batch, every)[0], 0) << c.what << ", batch";
        EXPECT_EQ(Differing(chunks, every)[0], 0) << c.what << ", per chunk";
        // Of the window's 76800 pixels more than 1000 must change without the lights, or equal
        // pictures would say nothing about them.
        EXPECT_GT(Differing(unlit, every)[0], 1000) << c.what << ": the lights show";
        for (Image* image : {&every, &batch, &chunks, &unlit}) UnloadImage(*image);
    }
}

}  // namespace
}  // namespace terrain_draw
