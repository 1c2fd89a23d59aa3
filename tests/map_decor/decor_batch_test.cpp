/*
 * Checks that map decor drawn in one batch looks the same as decor drawn layer by layer, and that
 * it costs the expected number of draws. The picture tests build a small MapVisual, draw it with
 * decorBatchEnabled on and off, and compare screenshots within a small tolerance. The statistics
 * are running totals, so they are read before and after a draw and subtracted. Other tests work on
 * the batch's Impl directly, look for exact pieces of shader text, or run the atlas packer without
 * drawing. Planes the batch refuses must raise one profiler event and leave the OpenGL state as it
 * was.
 */
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "infra/frame/draw_world.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/terrain/decor_batch.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/terrain/map_visual_preparation.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/world/world_frame.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace decor_batch_test {
namespace {

namespace ri = infra::render_internal;
namespace ge = infra::render_internal::gl_enum;
using application::LayerPlane;
using DecorBatch = world_frame_test::WorldWindowTest;

constexpr Color kRed{230, 30, 20, 255};
constexpr Color kGreen{20, 200, 60, 255};
constexpr Color kBlue{30, 60, 220, 255};
constexpr Color kYellow{240, 220, 40, 255};

application::DecorLayer Layer(uint32_t id, LayerPlane plane, float parallax) {
    application::DecorLayer layer;
    layer.id = id;
    layer.name = "Layer " + std::to_string(id);
    layer.plane = plane;
    layer.parallax = parallax;
    return layer;
}

// The position is the sprite's centre: one at (-60, -40) of size 24 by 24 covers x -72 to -48 and
// y -52 to -28. Sizes may be negative. The asset has to match the id of an entry in the visual's
// assets, or the image counts as missing.
application::MapDecor Sprite(uint32_t layer, const char* asset, float x, float y, float w, float h) {
    application::MapDecor decor;
    decor.layer = layer;
    decor.surface.asset = asset;
    decor.position = {x, y};
    decor.size = {w, h};
    return decor;
}

// Unlike Sprite, this takes the top left corner. The colour is packed as red, green, blue, alpha
// from the high byte down: 0x3366CCFF is (0x33, 0x66, 0xCC) and opaque.
application::MapDrawing Square(uint32_t layer, float left, float top, float side, uint32_t colour) {
    application::MapDrawing d;
    d.layer = layer;
    d.color = colour;
    d.closed = true;
    d.filled = true;
    d.points = {{left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}};
    return d;
}

// Takes over the image and unloads it, so callers must not use it afterwards. The PNG bytes are
// copied into the asset first, because raylib allocated the buffer and it is given back through
// MemFree.
application::MapAsset PngAsset(const std::string& id, Image image) {
    int size = 0;
    unsigned char* bytes = ExportImageToMemory(image, ".png", &size);
    application::MapAsset asset;
    asset.id = asset.name = id;
    asset.width = static_cast<uint32_t>(image.width);
    asset.height = static_cast<uint32_t>(image.height);
    asset.data = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
    MemFree(bytes);
    UnloadImage(image);
    return asset;
}

// An image whose left half is blue and right half yellow, so flips show.
application::MapAsset TwoTone(const std::string& id) {
    Image image = GenImageColor(8, 8, kBlue);
    ImageDrawRectangle(&image, 4, 0, 4, 8, kYellow);
    return PngAsset(id, image);
}

// A 2-texel checker of two gradients: every mip level reads differently,
// and so does any texel borrowed from a neighbour.
application::MapAsset Pattern(const std::string& id, int width, int height) {
    Image image = GenImageColor(width, height, BLACK);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer arithmetic keeps both gradients between 40 and 239, which fits an unsigned
            // char: at x = 639 of 640, 200 * 639 / 640 is 199.
            const auto across = static_cast<unsigned char>(40 + 200 * x / width);
            const auto down = static_cast<unsigned char>(40 + 200 * y / height);
            ImageDrawPixel(&image, x, y, (x / 2 + y / 2) % 2 == 0 ? Color{across, 30, 200, 255} : Color{230, down, 20, 255});
        }
    }
    return PngAsset(id, image);
}

// Returns a running total, so callers take the difference of two readings. Five counters are
// requested and the first is the one used.
uint64_t DrawCalls() {
    unsigned long long values[5] = {};
    EXPECT_EQ(ZelmoranReadRenderCounters(values, 5), 1);
    return values[0];
}

// The count of a profiler event so far; the profiler is on for the test.
struct Events {
    // The destructor switches the profiler off again, also when an ASSERT leaves the test early.
    Events() {
        ri::gCpuScopes.enabled = 1;
        ri::gCpuScopesThread = 1;
    }
    ~Events() {
        ri::gCpuScopes.enabled = 0;
        ri::gCpuScopesThread = 0;
    }
    // A name the profiler has not met yet counts as 0, so a before-and-after difference is right
    // even for the first occurrence. Counts are not cleared between tests, which is why the tests
    // compare differences.
    static int32_t Count(const char* name) {
        for (int32_t row = 0; row < ri::gCpuScopes.siteCount; ++row) {
            if (std::string(ri::gCpuScopes.names[row]) == name) return ri::gCpuScopes.counts[row];
        }
        return 0;
    }
};

// What a refused plane must leave as it found it.
struct GlState {
    std::array<int, 6> blend{};
    int program = 0, vertexArray = 0, arrayBuffer = 0, activeTexture = 0;
    std::array<int, 3> textures{};
    bool blending = false, depth = false;

    static GlState Take() {
        namespace gl = infra::rhi::gl;
        GlState s;
        const unsigned names[6] = {ge::kBlendSrcRgb,   ge::kBlendDstRgb,      ge::kBlendSrcAlpha,
                                   ge::kBlendDstAlpha, ge::kBlendEquationRgb, ge::kBlendEquationAlpha};
        for (int i = 0; i < 6; ++i) gl::GetIntegerv(names[i], &s.blend[i]);
        gl::GetIntegerv(ge::kCurrentProgram, &s.program);
        gl::GetIntegerv(ge::kVertexArrayBinding, &s.vertexArray);
        gl::GetIntegerv(ge::kArrayBufferBinding, &s.arrayBuffer);
        // Read before the loop below, which has to switch units to see the texture bound on each
        // of them.
        gl::GetIntegerv(ge::kActiveTexture, &s.activeTexture);
        for (int unit = 0; unit < 3; ++unit) {
            rlActiveTextureSlot(unit);
            gl::GetIntegerv(ge::kTextureBinding2D, &s.textures[unit]);
        }
        // Puts back the unit that was active, so taking a snapshot does not itself change the
        // state. The query gives an enum and the call wants a slot number, hence the subtraction:
        // kTexture0 + 2 becomes 2.
        rlActiveTextureSlot(s.activeTexture - static_cast<int>(ge::kTexture0));
        s.blending = gl::IsEnabled(ge::kBlend);
        s.depth = gl::IsEnabled(ge::kDepthTest);
        return s;
    }
    // Compares each captured field. A field added to the struct must be added here as well, or a
    // change in it goes unnoticed.
    bool operator==(const GlState& o) const {
        return blend == o.blend && program == o.program && vertexArray == o.vertexArray &&
               arrayBuffer == o.arrayBuffer && activeTexture == o.activeTexture && textures == o.textures &&
               blending == o.blending && depth == o.depth;
    }
};

// Pixels of two shots that differ by more than `tolerance` in a channel.
int Differences(const Image& a, const Image& b, int tolerance, std::string* first) {
    // Walks the size of `a`, so `b` must be at least as large. Alpha is not compared, and the
    // tolerance is inclusive: with 1, values of 100 and 101 count as equal. `first` receives the
    // first mismatch in row order and is left alone when there is none.
    int count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const Color p = zm_test::PixelAt(a, x, y);
            const Color q = zm_test::PixelAt(b, x, y);
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance ||
                std::abs(p.b - q.b) > tolerance) {
                if (count++ == 0 && first != nullptr) {
                    *first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p.r) + " " +
                             std::to_string(p.g) + " " + std::to_string(p.b) + " against " + std::to_string(q.r) +
                             " " + std::to_string(q.g) + " " + std::to_string(q.b);
                }
            }
        }
    }
    return count;
}

// The target is away from the origin so that parallax shows. World (40, 20) lands on (160, 120)
// for a layer of parallax 1, while on a layer of parallax 0.5 that place belongs to (20, 10).
Camera2D SceneCamera() {
    Camera2D camera{};
    camera.offset = {160.0f, 120.0f};
    camera.target = {40.0f, 20.0f};
    camera.zoom = 1.0f;
    return camera;
}

// Where a world point of a layer lands under SceneCamera.
Vector2 OnScreen(float x, float y, float parallax) { return {x - 40.0f * parallax + 160.0f, y - 20.0f * parallax + 120.0f}; }

// Sprites of every kind the batch draws, on three planes: a half-parallax
// background, two terrain layers (rotated, flipped, negative-sized, tinted,
// translucent), a drawings-only foreground and an on-request layer.
application::MapVisual RichVisual() {
    application::MapVisual visual;
    visual.assets = {render_fixtures::ImageAsset("red", 8, 8, kRed), render_fixtures::ImageAsset("green", 8, 8, kGreen),
                     TwoTone("twotone")};
    application::DecorLayer onRequest = Layer(5, LayerPlane::Terrain, 1.0f);
    // This keeps layer 5 out of a normal draw; it appears when the caller passes onRequest, and
    // then at half opacity.
    onRequest.hiddenInGame = true;
    visual.layers = {Layer(1, LayerPlane::Background, 0.5f), Layer(2, LayerPlane::Terrain, 1.0f),
                     Layer(3, LayerPlane::Terrain, 1.0f), Layer(4, LayerPlane::Foreground, 1.0f), onRequest};
    visual.decor = {Sprite(1, "red", -60.0f, -40.0f, 24.0f, 24.0f), Sprite(1, "twotone", 40.0f, 30.0f, 30.0f, 20.0f)};
    application::MapDecor turned = Sprite(2, "twotone", 0.0f, 0.0f, 40.0f, 20.0f);
    turned.rotation = 30.0f;
    turned.flipX = true;
    visual.decor.push_back(turned);
    application::MapDecor upside = Sprite(2, "twotone", 90.0f, 60.0f, 24.0f, 24.0f);
    upside.flipY = true;
    upside.flipX = true;
    visual.decor.push_back(upside);
    visual.decor.push_back(Sprite(2, "green", -40.0f, 70.0f, -30.0f, -20.0f));  // negative sizes
    application::MapDecor glass = Sprite(3, "red", 10.0f, 10.0f, 30.0f, 30.0f);
    // Half transparent through the tint's alpha byte and fainter still through the opacity, so
    // both ways of fading a sprite are drawn.
    glass.surface.tint = 0xFFFFFF80u;
    glass.surface.opacity = 0.7f;
    visual.decor.push_back(glass);
    visual.decor.push_back(Sprite(5, "green", 120.0f, -60.0f, 20.0f, 20.0f));
    // The second square has alpha 0x80, so drawings are tested with blending too.
    visual.drawings = {Square(4, -20.0f, -80.0f, 30.0f, 0x3366CCFFu), Square(4, 100.0f, 0.0f, 20.0f, 0xCC663380u)};
    return visual;
}

struct PlaneShot {
    Image image{};
    uint64_t draws = 0;
};

// Draws one plane in a frame of its own. The caller owns the returned image and has to unload it.
PlaneShot DrawPlane(ri::MapVisualRenderState& state, const application::MapVisual& visual, LayerPlane plane,
                    bool onRequest) {
    BeginDrawing();
    // The clear colour takes part in the expected values: kGreen at half opacity over it gives
    // ((20 + 12) / 2, (200 + 19) / 2, (60 + 36) / 2), which rounds to (16, 110, 48).
    ClearBackground(Color{12, 19, 36, 255});
    // Empties raylib's pending batch before the counter is read, so earlier work is not charged to
    // the plane.
    rlDrawRenderBatchActive();
    const uint64_t before = DrawCalls();
    ri::DrawMapDecor(state, visual, SceneCamera(), plane, 0.0f, onRequest);
    // Flushes again so that quads the per-layer path left pending are counted, and are on the
    // screen before it is read back.
    rlDrawRenderBatchActive();
    PlaneShot shot;
    shot.draws = DrawCalls() - before;
    shot.image = LoadImageFromScreen();
    EndDrawing();
    return shot;
}

// The unified text is the lit one with four exact replacements: the lit
// text must hold each anchor as written, and the result its two outputs.
TEST(DecorBatchShaders, TheUnifiedTextIsTheLitTextWithItsFourReplacements) {
    const std::string& lit = ri::decorBatchFragment;
    const std::string& unified = ri::decorBatchUnifiedFragment;
    const char* const anchors[] = {
        "out vec4 finalColor;", "void main(){", "if(recordMode.x==0.0){finalColor=base;return;}",
        "finalColor=vec4(mix(result,smoothGradientColor(result,gl_FragCoord.xy),noiseCoverage),base.a);"};
    // A replacement whose anchor is missing would leave the text unchanged without complaint, so
    // each anchor is checked on its own.
    for (const char* anchor : anchors) EXPECT_NE(lit.find(anchor), std::string::npos) << anchor;
    // rfind at position 0 is a prefix test: nothing may stand before the version line.
    EXPECT_EQ(lit.rfind("#version 330", 0), 0u);
    EXPECT_NE(lit.find("vec4 smoothGradientColor("), std::string::npos) << "the shared dither";
    // Index 1 of location 0 is the second colour source for blending, through which one program
    // can serve records that need different blend factors.
    EXPECT_NE(unified.find("layout(location=0,index=1) out vec4 blendFactor;"), std::string::npos);
    // The early return of the lit text must be gone, since leaving there would skip the write to
    // blendFactor.
    EXPECT_EQ(unified.find("if(recordMode.x==0.0){finalColor=base;return;}"), std::string::npos);
    EXPECT_NE(unified.find("blendFactor=vec4(0.0,0.0,0.0,fog.w!=0.0?1.0:finalColor.a);"), std::string::npos);
    // Raw records return at the top of main, before any lit work.
    const size_t main = unified.find("void main(){");
    // Starts the search at main and compares positions, so the raw test has to be the very first
    // thing in the body and not merely somewhere inside it.
    EXPECT_EQ(unified.find("if(recordMode.x==0.0){", main), main + std::strlen("void main(){\n"));
    // Sixteen samplers picked by comparison, never by a dynamic index.
    EXPECT_NE(ri::decorBatchRawFragment.find("if(index==14)return texture(images[14],uv);"), std::string::npos);
    EXPECT_NE(lit.find("return textureGrad(images[15],uv,dx,dy);"), std::string::npos);
}

// Each size of sampler array compares only against its own samplers, the
// last taking anything out of range; a size not offered is refused.
TEST(DecorBatchShaders, EachSizeComparesOnlyAgainstItsOwnSamplers) {
    using ri::DecorBatchProgram;
    for (const int slots : ri::kDecorBatchSlotVariants) {
        SCOPED_TRACE(slots);
        for (const DecorBatchProgram kind :
             {DecorBatchProgram::Raw, DecorBatchProgram::Lit, DecorBatchProgram::Unified}) {
            const std::string text = ri::DecorBatchFragmentText(kind, slots);
            const std::string array = "uniform sampler2D images[" + std::to_string(slots) + "];";
            EXPECT_NE(text.find(array), std::string::npos);
            // Searching on from just past the first declaration shows that no second array,
            // perhaps of another size, is left in the text.
            EXPECT_EQ(text.find("uniform sampler2D images[", text.find(array) + 1), std::string::npos) << "one array";
            // Indices run from 0 to slots - 1, so with 8 slots a fetch from images[8] would be
            // outside the array.
            EXPECT_EQ(text.find("images[" + std::to_string(slots) + "],"), std::string::npos) << "sampled past the end";
            const std::string fetch = kind == DecorBatchProgram::Raw ? "texture(" : "textureGrad(";
            // For 4 slots the text must end in an unconditional return of images[3], with a
            // comparison for 2 and none for 3. An index beyond the array thus still reads a real
            // sampler. With 1 slot there is nothing to compare.
            const std::string last = "return " + fetch + "images[" + std::to_string(slots - 1) + "],uv";
            EXPECT_NE(text.find(last), std::string::npos) << "the last sampler takes the rest";
            EXPECT_EQ(text.find("if(index==" + std::to_string(slots - 1) + ")"), std::string::npos);
            if (slots > 1) { EXPECT_NE(text.find("if(index==" + std::to_string(slots - 2) + ")"), std::string::npos); }
        }
    }
    // The generated texts at 16 slots must equal the shared constants, which ties the checks of
    // the previous test to what this function returns.
    EXPECT_EQ(ri::DecorBatchFragmentText(DecorBatchProgram::Lit, 16), ri::decorBatchFragment);
    EXPECT_EQ(ri::DecorBatchFragmentText(DecorBatchProgram::Unified, 16), ri::decorBatchUnifiedFragment);
    // One size below, one between and one above the offered ones: sizes are refused, not rounded
    // to a neighbour.
    for (const int slots : {0, 3, 17}) {
        EXPECT_THROW(ri::DecorBatchFragmentText(DecorBatchProgram::Raw, slots), std::invalid_argument) << slots;
    }
}

// A flush binding k textures draws with the smallest program that holds k,
// built on first use, and every record still shows its own texture: k
// quads side by side, each a texture of its own colour.
TEST_F(DecorBatch, AFlushTakesTheSmallestProgramThatHoldsItsTextures) {
    using ri::DecorBatchProgram;
    application::MapVisual visual;
    // A visual with neither decor nor drawings gives the batch nothing to prepare for, so one
    // small square is added.
    visual.drawings = {Square(1, 0, 0, 1, 0xFFFFFFFFu)};
    ri::MapVisualRenderState state;
    ri::PrepareDecorBatch(state, visual);
    ASSERT_TRUE(state.decorBatch);
    ri::DecorBatchState::Impl& impl = *state.decorBatch->impl;
    ASSERT_NE(impl.vertexBuffer, 0u);
    ASSERT_TRUE(impl.unifiedAvailable);
    impl.oneTexturePerDraw = false;  // several textures a draw, as on a GPU
    std::vector<Texture2D> textures;
    std::vector<Color> colours;
    for (int i = 0; i < 16; ++i) {
        // The formulas keep the 16 colours well apart: red climbs from 20 to 230 while green falls
        // from 240 to 45. A quad that read its neighbour's texture would miss the tolerance of 1.
        const Color c{static_cast<unsigned char>(20 + 14 * i), static_cast<unsigned char>(240 - 13 * i),
                      static_cast<unsigned char>((70 * i) % 256), 255};
        Image image = GenImageColor(1, 1, c);
        textures.push_back(LoadTextureFromImage(image));
        UnloadImage(image);
        colours.push_back(c);
    }
    const int width = GetScreenWidth();
    const int height = GetScreenHeight();
    struct Kind {
        DecorBatchProgram kind;
        uint32_t modeBits;
    };
    // The mode bits decide which program a flush uses: raw alone, lit alone, or both together for
    // the unified one.
    const Kind kinds[] = {{DecorBatchProgram::Raw, ri::decor_batch::kModeRaw},
                          {DecorBatchProgram::Lit, ri::decor_batch::kModeLit},
                          {DecorBatchProgram::Unified, ri::decor_batch::kModeRaw | ri::decor_batch::kModeLit}};
    // Pairs a texture count with the index of the expected program size, on both sides of each
    // step: 4 textures still fit size number 2, while 5 need number 3.
    const struct {
        int textures;
        size_t variant;
    } counts[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 3}, {9, 4}, {16, 4}};
    for (const Kind& kind : kinds) {
        for (const auto& count : counts) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind.kind)) + " with " + std::to_string(count.textures));
            BeginDrawing();
            ClearBackground(BLACK);
            int program = 0;
            {
                ri::StateGuard guard;
                // With culling off, the hand-made quads show whatever their winding.
                rlDisableBackfaceCulling();
                // Two-source blending is switched on for the unified kind alone and off again
                // after the flush, so the next kind starts from the split programs.
                impl.dualSource = kind.kind == DecorBatchProgram::Unified;
                ri::DecorBatchLayer layer;
                layer.tag = 1;
                layer.mvp = MatrixIdentity();
                for (int i = 0; i < count.textures; ++i) {
                    // Asks for room for 6 indices and 4 vertices. The result packs two table
                    // slots, the layer's in the low 32 bits and the image's in the high 32; each
                    // vertex must carry both so the shader can find its matrix and its texture.
                    const uint64_t slots = impl.Record(layer, textures[i].id, 6, 4);
                    // Taken after Record, because Record may flush and start a new draw, which
                    // would make an earlier vertex count wrong.
                    const auto first = static_cast<uint16_t>(impl.vertices.size());
                    // Quad i of 16 across clip space, the middle half of the height.
                    const float left = -1.0f + 0.125f * static_cast<float>(i) + 0.02f;
                    // Each quad is 0.085 wide in a cell of 0.125, so there is a gap between
                    // neighbours and the sample at the middle is well away from the edges.
                    const float right = left + 0.085f;
                    const float corners[4][2] = {{left, -0.5f}, {right, -0.5f}, {right, 0.5f}, {left, 0.5f}};
                    for (const auto& corner : corners) {
                        ri::DecorBatchVertex v;
                        v.x = corner[0];
                        v.y = corner[1];
                        v.u = corner[0] == left ? 0.0f : 1.0f;
                        v.v = corner[1] < 0.0f ? 1.0f : 0.0f;
                        v.layer = static_cast<float>(slots & 0xFFFFFFFFu);
                        v.image = static_cast<float>(slots >> 32);
                        impl.vertices.push_back(v);
                    }
                    // Two triangles share the diagonal from corner 0 to corner 2. Indices are
                    // relative to the first vertex of this quad.
                    for (const uint16_t k : {0, 1, 2, 0, 2, 3}) {
                        impl.indices.push_back(static_cast<uint16_t>(first + k));
                    }
                }
                impl.modeBits = kind.modeBits;
                impl.Flush();
                // Read inside the block, while the program of the flush is still current and
                // before the guard goes out of scope.
                infra::rhi::gl::GetIntegerv(ge::kCurrentProgram, &program);
                impl.dualSource = false;
                rlEnableBackfaceCulling();
            }
            rlDrawRenderBatchActive();
            Image shot = LoadImageFromScreen();
            EndDrawing();
            const ri::DecorBatchState::Impl::Program& expected =
                impl.programs[static_cast<size_t>(kind.kind)][count.variant];
            EXPECT_NE(expected.shader.id, 0u) << "built on first use";
            EXPECT_EQ(expected.slots, ri::kDecorBatchSlotVariants[count.variant]);
            EXPECT_EQ(program, static_cast<int>(expected.shader.id));
            const std::string past = "images[" + std::to_string(expected.slots) + "]";
            // The uniform array of the bound program ends before this element, so the lookup gives
            // -1. With 4 slots, images[4] must not exist; a larger program would have a location
            // for it.
            EXPECT_EQ(glGetUniformLocation(static_cast<GLuint>(program), past.c_str()), -1) << "no larger array";
            for (int i = 0; i < count.textures; ++i) {
                // The quad's centre, -1 + i / 8 + 1 / 16 in clip space.
                const float centre = -1.0f + 0.125f * static_cast<float>(i) + 0.0625f;
                // Turns clip space into a pixel column: quad 0 has its centre at -0.9375, which is
                // 0.03125 of the way across, or column 10 of a 320-pixel window.
                const int px = static_cast<int>((centre + 1.0f) * 0.5f * static_cast<float>(width));
                EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, px, height / 2), colours[i], 1)) << "quad " << i;
            }
            UnloadImage(shot);
        }
    }
    for (const auto& kind : impl.programs) {
        for (const ri::DecorBatchState::Impl::Program& program : kind) EXPECT_FALSE(program.failed);
    }
    for (const Texture2D& t : textures) UnloadTexture(t);
}

TEST_F(DecorBatch, EveryPlaneMatchesThePerLayerPathInOneDraw) {
    const application::MapVisual visual = RichVisual();
    application::MapDocument doc = map_fixtures::VectorDocument();
    ri::VectorMapRenderState terrain;
    ri::MapVisualRenderState& decor = terrain.visualState;
    // Prepares the batch together with the visual, so the first draw below already finds it and
    // its cost does not fall into the counts.
    ri::PrepareMapVisual(decor, doc.map, visual);
    ASSERT_TRUE(decor.decorBatch) << "prepared with the visual";
    EXPECT_EQ(ri::GetDecorBatchStats(decor).gpuBytes, 2228224u);
    // llvmpipe blends with two sources: the unified program is built, but
    // nothing asks for it.
    EXPECT_EQ(ri::GetDecorBatchStats(decor).unifiedAvailable, 1u);
    // Support for the unified program and the wish to use it are separate flags; with this one
    // false the split programs do the drawing.
    EXPECT_FALSE(decor.decorBatch->preferUnified);

    struct Case {
        const char* name;
        LayerPlane plane;
        bool onRequest;
        Vector2 probe;  // a point the layout puts on one of the plane's items
        Color expected;
    };
    // The turned two-tone sprite is flipped: its left half (on screen) is yellow.
    const Case cases[] = {
        {"background", LayerPlane::Background, false, OnScreen(-60.0f, -40.0f, 0.5f), kRed},
        {"terrain", LayerPlane::Terrain, false, OnScreen(-8.0f, -4.0f, 1.0f), kYellow},
        // Negative sizes: drawn from the centre minus half the signed size.
        {"terrain, negative sizes", LayerPlane::Terrain, false, OnScreen(-10.0f, 90.0f, 1.0f), kGreen},
        {"terrain with the on-request layer at half opacity", LayerPlane::Terrain, true, OnScreen(120.0f, -60.0f, 1.0f),
         Color{16, 110, 48, 255}},
        {"foreground", LayerPlane::Foreground, false, OnScreen(-5.0f, -65.0f, 1.0f), Color{0x33, 0x66, 0xCC, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decor.decorBatchEnabled = true;
        // Two counters are used together: the batch's own draws and the renderer's total. Both
        // rising by 1 shows that the batch drew the plane and that no layer was drawn a second
        // time beside it.
        const uint64_t drawsBefore = ri::GetDecorBatchStats(decor).draws;
        PlaneShot batched = DrawPlane(decor, visual, c.plane, c.onRequest);
        EXPECT_EQ(ri::GetDecorBatchStats(decor).draws - drawsBefore, 1u) << "one batch draw";
        EXPECT_EQ(batched.draws, 1u) << "and no other draw";
        decor.decorBatchEnabled = false;
        PlaneShot plain = DrawPlane(decor, visual, c.plane, c.onRequest);
        EXPECT_GE(plain.draws, 1u);
        std::string first;
        // One step of tolerance per channel allows for rounding between the two paths. The probe
        // below is still needed, since two equally empty pictures would also agree.
        EXPECT_EQ(Differences(batched.image, plain.image, 1, &first), 0) << "first at " << first;
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(batched.image, static_cast<int>(c.probe.x),
                                                        static_cast<int>(c.probe.y)),
                                       c.expected, 1));
        UnloadImage(batched.image);
        UnloadImage(plain.image);
    }
    EXPECT_EQ(ri::GetDecorBatchStats(decor).unifiedDraws, 0u);
    // After a batch draw the blend mode is raylib's default again.
    decor.decorBatchEnabled = true;
    BeginDrawing();
    // Puts a source factor of 1 in force first. If the batch left the caller's blend mode in
    // place, the query below would read 1 and not 0x0302.
    rlSetBlendFactorsSeparate(1, 1, 1, 1, 0x8006, 0x8006);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
    ASSERT_TRUE(ri::TryDrawDecorBatch(decor, visual, SceneCamera(), LayerPlane::Background, 0.0f, false));
    int src = 0;
    infra::rhi::gl::GetIntegerv(ge::kBlendSrcRgb, &src);
    EXPECT_EQ(src, 0x0302) << "source alpha";
    EndBlendMode();
    EndDrawing();
    ri::UnloadVectorMap(terrain);
}

TEST_F(DecorBatch, RefusalsCountTheirEventAndLeaveTheGpuStateAlone) {
    Events events;
    // A single sprite in the middle of the view; each case takes a fresh copy and changes it or
    // the GPU state, so no case sees what another one did.
    application::MapVisual base;
    base.assets = {render_fixtures::ImageAsset("red", 8, 8, kRed)};
    base.layers = {Layer(2, LayerPlane::Terrain, 1.0f)};
    base.decor = {Sprite(2, "red", 40.0f, 20.0f, 20.0f, 20.0f)};

    // `change` edits the visual, `before` sets GPU state inside the frame and `after` undoes it.
    // They are plain function pointers, so the lambdas in the table cannot capture anything.
    struct Case {
        const char* name;
        const char* event;
        void (*change)(application::MapVisual&);
        void (*before)();
        void (*after)();
    };
    auto none = [] {};
    const Case cases[] = {
        {"a visible swaying decor", "decor.batch.reject.wind",
         [](application::MapVisual& v) { v.decor[0].sway = 6.0f; }, none, none},
        {"8,193 sprites", "decor.batch.reject.other",
         [](application::MapVisual& v) {
             // Added to the one sprite already in the base, 8,192 more make 8,193.
             for (int i = 0; i < 8192; ++i) v.decor.push_back(Sprite(2, "red", 40.0f, 20.0f, 4.0f, 4.0f));
         },
         none, none},
        {"blending off", "decor.batch.reject.other", [](application::MapVisual&) {}, [] { rlDisableColorBlend(); },
         [] { rlEnableColorBlend(); }},
        {"a non-identity transform", "decor.batch.reject.other", [](application::MapVisual&) {},
         [] {
             // The push must be matched by the pop in `after`, or the shifted matrix would carry
             // over into later cases.
             rlPushMatrix();
             rlTranslatef(3.0f, 0.0f, 0.0f);
         },
         [] { rlPopMatrix(); }},
        {"depth test on", "decor.batch.reject.other", [](application::MapVisual&) {}, [] { rlEnableDepthTest(); },
         [] { rlDisableDepthTest(); }},
        {"only off-screen decor", "decor.batch.reject.empty",
         [](application::MapVisual& v) { v.decor[0].position = {-4000.0f, 0.0f}; }, none, none},
        {"a swaying decor off the screen", "decor.batch.reject.empty",
         [](application::MapVisual& v) {
             // Paired with the first case: sway counts as a reason while the decor is visible, but
             // off the screen nothing is left to draw and the event is the one for an empty plane.
             v.decor[0].position = {-4000.0f, 0.0f};
             v.decor[0].sway = 6.0f;
         },
         none, none},
        {"a missing image", "decor.batch.reject.other",
         [](application::MapVisual& v) { v.decor[0].surface.asset = "absent"; }, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application::MapVisual visual = base;
        c.change(visual);
        ri::MapVisualRenderState decor;
        // TryDrawDecorBatch is called directly here, so the index of decor by layer has to be
        // brought up to date by hand first.
        ri::UpdateDecorIndex(decor, visual);
        BeginDrawing();
        ClearBackground(BLACK);
        c.before();
        // The snapshot comes after `before` has run, so the state the case sets up belongs to what
        // must be kept and is not taken for a change.
        const GlState before = GlState::Take();
        const int32_t counted = Events::Count(c.event);
        EXPECT_FALSE(ri::TryDrawDecorBatch(decor, visual, SceneCamera(), LayerPlane::Terrain, 0.0f, false));
        EXPECT_EQ(Events::Count(c.event) - counted, 1);
        EXPECT_TRUE(GlState::Take() == before) << "GPU state changed";
        c.after();
        EndDrawing();
        ri::UnloadMapImages(decor);
    }
}

// The known map seen from the sky with decor on all three planes: the world
// frame reads back the same with the batch as without it, and the batch
// draws each plane once.
TEST_F(DecorBatch, TheKnownMapDrawsTheSameThroughTheBatch) {
    // Goes through DrawWorld and not DrawMapDecor, so the batch is tested among the other passes
    // of a whole frame.
    render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    application::MapVisual& visual = known.doc.visual;
    visual.assets.push_back(render_fixtures::ImageAsset("red", 8, 8, kRed));
    visual.assets.push_back(TwoTone("twotone"));
    visual.layers = {Layer(1, LayerPlane::Background, 0.5f), Layer(2, LayerPlane::Terrain, 1.0f),
                     Layer(3, LayerPlane::Foreground, 1.0f)};
    application::MapDecor turned = Sprite(2, "twotone", 200.0f, -420.0f, 40.0f, 20.0f);
    turned.rotation = -20.0f;
    visual.decor = {Sprite(1, "red", 0.0f, -250.0f, 16.0f, 16.0f), turned};
    visual.drawings = {Square(3, 240.0f, -460.0f, 40.0f, 0x3366CCFFu)};
    visual.ambience = 0;
    core::InstallMap(game, known.doc.map);
    state->camera.target = {160.0f, -400.0f};
    // A fixed scene time keeps anything animated at the same moment in each pass; otherwise the
    // two frames could differ without the batch being involved.
    state->sceneTimeOverride = 2.0;
    // These effects would alter the colours that are compared, and motion blur would mix one pass
    // into the next.
    state->quality.bloomEnabled = false;
    state->quality.crtEnabled = false;
    state->quality.motionBlurEnabled = false;
    state->quality.chromaticAberrationEnabled = false;
    hud.showFps = false;  // the read-out would change from frame to frame

    Image shots[2] = {};
    // Pass 0 prepares the map and is thrown away, pass 1 draws without the batch and pass 2 with
    // it. So shots[0] is the per-layer picture and shots[1] the batched one.
    for (int pass = 0; pass < 3; ++pass) {
        const bool batched = pass != 1;
        // Before the first DrawWorld there may be no vector map yet, so there is no switch to set
        // and the earlier count is taken as 0.
        if (state->vectorMap) state->vectorMap->visualState.decorBatchEnabled = batched;
        const uint64_t before = state->vectorMap ? ri::GetDecorBatchStats(state->vectorMap->visualState).draws : 0;
        ri::DrawWorld(game, visual, 0, hud, nullptr, *state);
        ASSERT_TRUE(state->vectorMap);
        const uint64_t draws = ri::GetDecorBatchStats(state->vectorMap->visualState).draws - before;
        if (pass == 0) continue;  // the first frame prepares the map
        EXPECT_EQ(draws, batched ? 3u : 0u) << (batched ? "with" : "without") << " the batch";
        // Keeps a copy of the presented frame, so the picture outlives the next pass; both copies
        // are unloaded at the end.
        shots[pass - 1] = ImageCopy(world_frame_test::PresentedFrame());
    }
    std::string first;
    EXPECT_EQ(Differences(shots[0], shots[1], 1, &first), 0) << "first at " << first;
    // Half the camera target puts the red sprite at (160, 120) + (0, -250) - (80, -200).
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shots[1], 80, 70), kRed, 1));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shots[0], 80, 70), kRed, 1));
    UnloadImage(shots[0]);
    UnloadImage(shots[1]);
}

// A sprite stored with negative sizes is as large as its mirror image: at
// the view's left edge it is kept, and drawn where the per-layer path draws
// it (from its centre minus half its signed size).
TEST_F(DecorBatch, ASpriteWithNegativeSizesAtTheEdgeIsKept) {
    application::MapVisual visual;
    visual.assets = {render_fixtures::ImageAsset("green", 8, 8, kGreen)};
    visual.layers = {Layer(2, LayerPlane::Terrain, 1.0f)};
    visual.decor = {Sprite(2, "green", -10.0f, 100.0f, -40.0f, -40.0f)};  // 0.75 × 40 = 30 reaches x = 20
    // The state goes in unprepared: the first DrawMapDecor has to build the index and the batch
    // itself.
    ri::MapVisualRenderState decor;
    Camera2D camera{};
    camera.zoom = 1.0f;  // the view is world (0, 0) to (320, 240)
    Image shots[2] = {};
    for (const bool batch : {true, false}) {
        decor.decorBatchEnabled = batch;
        const uint64_t draws = ri::GetDecorBatchStats(decor).draws;
        BeginDrawing();
        ClearBackground(BLACK);
        ri::DrawMapDecor(decor, visual, camera, LayerPlane::Terrain, 0.0f, false);
        // The batched picture goes into slot 0 and the per-layer one into slot 1.
        shots[batch ? 0 : 1] = LoadImageFromScreen();
        EndDrawing();
        EXPECT_EQ(ri::GetDecorBatchStats(decor).draws - draws, batch ? 1u : 0u);
    }
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shots[0], 30, 140), kGreen, 0)) << "x 10 to 50, y 120 to 160";
    std::string first;
    EXPECT_EQ(Differences(shots[0], shots[1], 1, &first), 0) << "first at " << first;
    UnloadImage(shots[0]);
    UnloadImage(shots[1]);
    ri::UnloadMapImages(decor);
}

// A decor bound to a wind region takes the foliage receiver of the
// per-layer path, which the batch does not have. The rules are read once per
// process, so this suite runs in a process of its own (ALONE in tests/CMakeLists.txt).
using DecorBatchReceiver = world_frame_test::WorldWindowTest;

TEST_F(DecorBatchReceiver, ADecorBoundToAWindRegionLeavesThePlaneToTheLayerPath) {
    const std::string rules = ::testing::TempDir() + "decor_batch_receiver_rules.json";
    {
        // The file is closed before the environment variable points to it, so the rules are
        // complete when they are first read.
        std::FILE* file = std::fopen(rules.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(R"({"schema": 1, "assetWind": [{"asset": "fern"}]})", file);
        std::fclose(file);
    }
    setenv("ZELMORAN_LIVING_WORLD_RULES", rules.c_str(), 1);
    // This call is also what loads the rules in a fresh process. If they had been loaded earlier,
    // the new path has no effect and "fern" has no rule, so the test is skipped and does not fail.
    if (ri::WindRule(Sprite(2, "fern", 0, 0, 1, 1)) == nullptr) {
        GTEST_SKIP() << "the rules were read before this test; it runs alone under ctest";
    }
    Events events;
    application::MapVisual visual;
    visual.assets = {render_fixtures::ImageAsset("fern", 8, 8, kGreen)};
    // Two terrain layers that differ in parallax: 1 moves with the world, 0.5 does not. Moving the
    // same decor from one to the other changes the reason for the refusal.
    visual.layers = {Layer(2, LayerPlane::Terrain, 1.0f), Layer(3, LayerPlane::Terrain, 0.5f)};
    visual.decor = {Sprite(2, "fern", -5000.0f, 0.0f, 20.0f, 20.0f)};  // off the screen: the binding alone decides
    ri::MapVisualRenderState decor;
    ri::UpdateDecorIndex(decor, visual);
    BeginDrawing();
    const int32_t receiver = Events::Count("decor.batch.reject.receiver");
    EXPECT_FALSE(ri::TryDrawDecorBatch(decor, visual, SceneCamera(), LayerPlane::Terrain, 0.0f, false));
    EXPECT_EQ(Events::Count("decor.batch.reject.receiver") - receiver, 1);
    // On a layer that does not move with the world there is no receiver.
    visual.decor[0].layer = 3;
    // Brought into view on purpose: a swaying decor off the screen would be refused as empty, and
    // the wind event would not be raised.
    visual.decor[0].position = {0.0f, 0.0f};
    // The decor has changed its layer, so the index built for the first half no longer matches the
    // visual.
    ri::UpdateDecorIndex(decor, visual);
    const int32_t wind = Events::Count("decor.batch.reject.wind");
    EXPECT_FALSE(ri::TryDrawDecorBatch(decor, visual, SceneCamera(), LayerPlane::Terrain, 0.0f, false));
    EXPECT_EQ(Events::Count("decor.batch.reject.wind") - wind, 1) << "it still sways";
    EndDrawing();
    ri::UnloadMapImages(decor);
    std::remove(rules.c_str());
}

// raylib's log callback is a plain function pointer without user data, so the lines are collected
// in a static that both the callback and the test can reach.
std::vector<std::string>& Warnings() {
    static std::vector<std::string> lines;
    return lines;
}

void KeepWarning(int level, const char* format, va_list args) {
    // Other log levels are dropped, which lets the test demand an exact number of lines.
    if (level != LOG_WARNING) return;
    // vsnprintf cuts longer messages at 511 characters and still ends them with a terminator.
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    Warnings().emplace_back(line);
}

// An OpenGL error left by earlier code is reported once and not blamed on
// the batch, which starts anyway.
TEST_F(DecorBatch, AnInheritedGlErrorIsReportedAndNotBlamed) {
    application::MapVisual visual;
    visual.drawings = {Square(1, 0, 0, 1, 0xFFFFFFFFu)};
    ri::MapVisualRenderState state;
    // The static outlives a test run, so it is emptied before the callback starts to add lines.
    Warnings().clear();
    SetTraceLogCallback(&KeepWarning);
    glEnable(0xFFFF);  // not a capability: GL_INVALID_ENUM
    ri::PrepareDecorBatch(state, visual);
    ri::PrepareDecorBatch(state, visual);  // once made, never again
    // Handed back before the first ASSERT, so a failure that leaves the test early cannot leave
    // the callback installed.
    SetTraceLogCallback(nullptr);
    ASSERT_TRUE(state.decorBatch);
    EXPECT_FALSE(state.decorBatch->impl->disabled);
    EXPECT_EQ(ri::GetDecorBatchStats(state).gpuBytes, 2228224u);
    // Exactly one line: the first call reported the error, and the second neither repeated it nor
    // began the set-up again.
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0],
              "DECOR BATCH: pre-existing OpenGL error before initialization: 0x500 (1); validating batch resources "
              "independently");
}

// Record flushes before a 17th texture or a 17th layer, and (with the split
// programs) on every change between lit and unlit geometry.
TEST_F(DecorBatch, RecordFlushesBeforeItsTablesOverflowAndOnModeChanges) {
    application::MapVisual visual;
    visual.drawings = {Square(1, 0, 0, 1, 0xFFFFFFFFu)};
    ri::MapVisualRenderState state;
    ri::PrepareDecorBatch(state, visual);
    ASSERT_TRUE(state.decorBatch);
    ri::DecorBatchState::Impl& impl = *state.decorBatch->impl;
    ASSERT_NE(impl.vertexBuffer, 0u);
    impl.oneTexturePerDraw = false;  // several textures a draw, as on a GPU
    std::vector<Texture2D> textures;
    Image white = GenImageColor(1, 1, WHITE);
    // Seventeen uploads of one white image. The pictures are the same but the texture ids are not,
    // and it is the id that takes up a slot.
    for (int i = 0; i < 17; ++i) textures.push_back(LoadTextureFromImage(white));
    UnloadImage(white);
    // One sprite's worth of geometry after each record, as the plane draw adds it.
    auto record = [&impl](const ri::DecorBatchLayer& layer, uint32_t texture) {
        // Record goes first because it may flush; the first index and the mode bits that follow
        // then belong to the draw this sprite is really part of.
        const uint64_t slots = impl.Record(layer, texture, 6, 4);
        const auto first = static_cast<uint16_t>(impl.vertices.size());
        impl.vertices.resize(impl.vertices.size() + 4);
        for (const uint16_t k : {0, 1, 2, 0, 2, 3}) impl.indices.push_back(static_cast<uint16_t>(first + k));
        impl.modeBits |= layer.lit ? ri::decor_batch::kModeLit : ri::decor_batch::kModeRaw;
        return slots;
    };
    auto layer = [](uint64_t tag, bool lit) {
        ri::DecorBatchLayer l;
        // The tag is a layer's identity: records with equal tags share one entry in the layer
        // table.
        l.tag = tag;
        l.lit = lit;
        l.mvp = MatrixIdentity();
        return l;
    };
    BeginDrawing();
    {
        ri::StateGuard guard;
        // A copy, not a reference, so it keeps the values from before the first record.
        const ri::DecorBatchStats start = impl.stats;
        for (int i = 0; i < 16; ++i) {
            // The high half is the image slot, so 16 different textures must be given 0 to 15 in
            // the order of their arrival.
            EXPECT_EQ(record(layer(1, false), textures[i].id) >> 32, static_cast<uint64_t>(i)) << "texture " << i;
        }
        EXPECT_EQ(impl.stats.capacityFlushes, start.capacityFlushes);
        // The full value is compared, so both halves must be 0: the new draw begins with an empty
        // layer table as well as an empty texture table.
        EXPECT_EQ(record(layer(1, false), textures[16].id), 0u) << "a 17th texture starts a new draw at slot 0";
        EXPECT_EQ(impl.stats.capacityFlushes - start.capacityFlushes, 1u);
        // Clears the tables so the layer count below starts from nothing. A flush asked for like
        // this is not a capacity flush, which is why the count is still 1 further down.
        impl.Flush();

        for (uint64_t tag = 1; tag <= 16; ++tag) {
            // The low half is the layer slot: tags 1 to 16 take slots 0 to 15 while the texture
            // stays the same.
            EXPECT_EQ(record(layer(tag, false), textures[0].id) & 0xFFFFFFFFu, tag - 1) << "layer " << tag;
        }
        EXPECT_EQ(record(layer(3, false), textures[0].id) & 0xFFFFFFFFu, 2u) << "a known layer keeps its slot";
        EXPECT_EQ(impl.stats.capacityFlushes - start.capacityFlushes, 1u);
        EXPECT_EQ(record(layer(17, false), textures[0].id), 0u) << "a 17th layer starts a new draw";
        EXPECT_EQ(impl.stats.capacityFlushes - start.capacityFlushes, 2u);
        impl.Flush();

        const uint64_t draws = impl.stats.draws;
        // The run is raw, raw, lit, raw, lit, lit. The mode changes at the third, fourth and fifth
        // records, which makes three flushes; the last draw needs the explicit one. That gives
        // four draws, of which two are lit.
        for (const bool lit : {false, false, true, false, true, true}) record(layer(lit ? 2 : 1, lit), textures[0].id);
        impl.Flush();
        EXPECT_EQ(impl.stats.modeFlushes - start.modeFlushes, 3u) << "three changes of mode";
        EXPECT_EQ(impl.stats.draws - draws, 4u);
        EXPECT_EQ(impl.stats.litDraws - start.litDraws, 2u);
    }
    EndDrawing();
    for (const Texture2D& t : textures) UnloadTexture(t);
}

// A mesh made by hand: `triangles` small triangles in a row starting at
// (left, top), each 2 units wide, every vertex `colour`.
Mesh TriangleRow(int triangles, float left, float top, Color colour) {
    // Triangles do not share vertices, so a mesh has three vertices for each of them and needs no
    // index buffer.
    Mesh mesh{};
    mesh.vertexCount = triangles * 3;
    mesh.triangleCount = triangles;
    // Allocated with raylib's allocator because UnloadMesh later frees these arrays.
    mesh.vertices = static_cast<float*>(MemAlloc(sizeof(float) * 3 * mesh.vertexCount));
    mesh.colors = static_cast<unsigned char*>(MemAlloc(4 * mesh.vertexCount));
    for (int t = 0; t < triangles; ++t) {
        // A line holds 150 triangles, 300 units across, and then the next starts 2 units lower:
        // triangle 151 is the second one of the second line.
        const float x = left + 2.0f * static_cast<float>(t % 150);
        const float y = top + 2.0f * static_cast<float>(t / 150);
        const float corners[3][2] = {{x, y}, {x + 2.0f, y}, {x, y + 2.0f}};
        for (int k = 0; k < 3; ++k) {
            float* v = mesh.vertices + 3 * (3 * t + k);
            v[0] = corners[k][0];
            v[1] = corners[k][1];
            v[2] = 0.0f;
            unsigned char* c = mesh.colors + 4 * (3 * t + k);
            c[0] = colour.r, c[1] = colour.g, c[2] = colour.b, c[3] = colour.a;
        }
    }
    UploadMesh(&mesh, false);
    return mesh;
}

// Layers the batch cannot take send the whole plane to the layer path: one
// with baked vegetation, and one with both sprites and a drawing mesh.
TEST_F(DecorBatch, LayersWithVegetationOrWithSpritesAndDrawingsAreRefused) {
    Events events;
    application::MapVisual visual;
    visual.assets = {render_fixtures::ImageAsset("red", 8, 8, kRed)};
    visual.layers = {Layer(2, LayerPlane::Terrain, 1.0f)};
    visual.decor = {Sprite(2, "red", 40.0f, 20.0f, 20.0f, 20.0f)};
    ri::MapVisualRenderState decor;
    ri::UpdateDecorIndex(decor, visual);
    BeginDrawing();
    // Tries the plane once, checks that it was refused without a trace in the GPU state, and
    // returns how often the event was raised. The caller can then expect exactly 1.
    auto refusals = [&] {
        const int32_t before = Events::Count("decor.batch.reject.layer");
        const GlState state = GlState::Take();
        EXPECT_FALSE(ri::TryDrawDecorBatch(decor, visual, SceneCamera(), LayerPlane::Terrain, 0.0f, false));
        EXPECT_TRUE(GlState::Take() == state);
        return Events::Count("decor.batch.reject.layer") - before;
    };
    decor.vegetationCache = std::make_shared<ri::VegetationCacheState>();
    // Marks layer 2 as baked, the layer of the one sprite, so the refusal comes from the cache
    // entry; the sprite itself is of a kind the batch can draw.
    decor.vegetationCache->cachedLayers = {2};
    EXPECT_EQ(refusals(), 1) << "baked vegetation";
    // Removed again so that the second refusal can come from the drawing mesh alone.
    decor.vegetationCache.reset();
    decor.drawingMaterial = LoadMaterialDefault();
    // The mesh is put straight into the map under its layer's id; the visual itself has no
    // drawing. Layer 2 now has both a sprite and a mesh.
    decor.drawingMeshes[2] = TriangleRow(2, 0.0f, 0.0f, kGreen);
    EXPECT_EQ(refusals(), 1) << "sprites and a drawing mesh";
    EndDrawing();
    // The mesh and the material were made by the test, so they are freed here and then taken out
    // of the state, which would otherwise go on holding handles to freed GPU objects.
    UnloadMesh(decor.drawingMeshes[2]);
    decor.drawingMeshes.clear();
    UnloadMaterial(decor.drawingMaterial);
    decor.drawingMaterial = Material{};
    ri::UnloadMapImages(decor);
}

TEST_F(DecorBatch, AResidentDrawingUploadsOnceAndALargeOneStreams) {
    application::MapVisual visual;
    visual.layers = {Layer(4, LayerPlane::Foreground, 1.0f), Layer(6, LayerPlane::Background, 1.0f)};
    visual.drawings = {Square(4, 0, 0, 1, 0xFFFFFFFFu)};  // the batch wants decor or drawings
    ri::MapVisualRenderState decor;
    decor.drawingMaterial = LoadMaterialDefault();
    decor.drawingMeshes[4] = TriangleRow(100, -150.0f, -100.0f, kGreen);      // 300 vertices
    decor.drawingMeshes[6] = TriangleRow(40000 / 3 + 1, -150.0f, -110.0f, kRed);  // 40,002 vertices
    Camera2D camera = SceneCamera();
    // With the target at the origin, a world point is shifted by (160, 120) whatever its layer's
    // parallax.
    camera.target = {0.0f, 0.0f};

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "first frame" : "second frame");
        const ri::DecorBatchStats before = ri::GetDecorBatchStats(decor);
        BeginDrawing();
        ClearBackground(BLACK);
        ri::DrawMapDecor(decor, visual, camera, LayerPlane::Foreground, 0.0f, false);
        Image shot = LoadImageFromScreen();
        EndDrawing();
        const ri::DecorBatchStats after = ri::GetDecorBatchStats(decor);
        EXPECT_EQ(after.draws - before.draws, 1u);
        EXPECT_EQ(after.residentMisses - before.residentMisses, frame == 0 ? 1u : 0u);
        EXPECT_EQ(after.residentReuses - before.residentReuses, frame == 0 ? 0u : 1u);
        // 300 vertices at 32 bytes each are 9,600 bytes. They are uploaded in the first frame and
        // found again in the second, which adds nothing.
        EXPECT_EQ(after.residentUploadBytes - before.residentUploadBytes, frame == 0 ? 9600u : 0u);
        EXPECT_EQ(after.vertexUploadBytes - before.vertexUploadBytes, 0u) << "no dynamic vertex";
        // The total held stays at one copy in both frames, so a reuse does not take up more of the
        // resident space.
        EXPECT_EQ(after.residentBytes, 9600u);
        // Triangle 0 covers (-150..-148, -100..-98): screen (10.5, 20.5).
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 10, 20), kGreen, 0));
        UnloadImage(shot);
    }

    const ri::DecorBatchStats before = ri::GetDecorBatchStats(decor);
    BeginDrawing();
    ClearBackground(BLACK);
    ri::DrawMapDecor(decor, visual, camera, LayerPlane::Background, 0.0f, false);
    Image shot = LoadImageFromScreen();
    EndDrawing();
    const ri::DecorBatchStats after = ri::GetDecorBatchStats(decor);
    // 32,766 divides by three, so the first draw ends on a whole triangle, number 10,922. The
    // remaining 7,236 vertices, 2,412 triangles, go into the second draw.
    EXPECT_EQ(after.draws - before.draws, 2u) << "32,766 vertices, then the rest";
    EXPECT_EQ(after.capacityFlushes - before.capacityFlushes, 1u);
    EXPECT_EQ(after.vertexUploadBytes - before.vertexUploadBytes, 40002u * 32u);
    // The mesh is passed over for resident storage altogether; it does not count as a miss, and
    // its vertices are uploaded as dynamic ones.
    EXPECT_EQ(after.residentMisses, before.residentMisses) << "too large to be resident";
    // The last triangle, 13,334th, is in row 88, column 133: (116..118, 66..68).
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 160 + 116, 120 + 66), kRed, 0)) << "second chunk";
    // Triangle 0 starts at (-150, -110), which is pixel (10, 10). Together with the probe of the
    // last triangle it shows that both draws landed in their place.
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 10, 10), kRed, 0)) << "first chunk";
    UnloadImage(shot);
    for (auto& [id, mesh] : decor.drawingMeshes) UnloadMesh(mesh);
    decor.drawingMeshes.clear();
    UnloadMaterial(decor.drawingMaterial);
    decor.drawingMaterial = Material{};
}

TEST(DecorBatchAtlasLayout, ImagesLieAlignedInsideTheirBordersWithoutOverlap) {
    namespace da = ri::decor_atlas;
    struct Size {
        int32_t width, height, levels;  // levels -1: left out
    };
    // The expected levels are how often both sides halve evenly, up to 4: 100 by 60 goes to 50 by
    // 30 and 25 by 15, so 2, while 256 stops at 4. An image with a side over 512 is left out, as
    // 600 by 16 and 16 by 513 show.
    std::vector<Size> sizes = {{8, 8, 3}, {256, 256, 4}, {100, 60, 2}, {12, 8, 2}, {1, 1, 0},
                               {600, 16, -1}, {16, 513, -1}, {512, 512, 4}};
    // 544-texel cells, nine to a 2048 page: forty of them overflow the last page.
    for (int i = 0; i < 40; ++i) sizes.push_back({512, 512, 4});
    std::vector<ri::DecorAtlasEntry> images;
    for (size_t i = 0; i < sizes.size(); ++i) {
        ri::DecorAtlasEntry e;
        // Numbered from 1, so each entry has a non-zero id of its own by which the result can be
        // matched to the input.
        e.texture = static_cast<uint32_t>(i + 1);
        e.width = sizes[i].width;
        e.height = sizes[i].height;
        images.push_back(e);
    }
    const ri::DecorAtlasLayout layout = ri::PackDecorAtlas(images, 2048);
    ASSERT_EQ(layout.entries.size(), images.size());
    // The layout has an entry for each possible page, so a page index can be used without a
    // further check.
    ASSERT_EQ(layout.pageWidths.size(), static_cast<size_t>(da::kMaxPages));
    int placed512 = 0;
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        SCOPED_TRACE(std::to_string(sizes[i].width) + " x " + std::to_string(sizes[i].height) + " #" +
                     std::to_string(i));
        const ri::DecorAtlasEntry& e = layout.entries[i];
        // Entries come back in the order of the input, whatever order they were packed in.
        EXPECT_EQ(e.texture, images[i].texture);
        if (sizes[i].levels < 0) {
            EXPECT_EQ(e.page, -1);
            continue;
        }
        // The first eight must find room unless they are too large by themselves. The forty that
        // follow may run out of pages, so a missing page is accepted for them.
        if (i < 8) {
            EXPECT_EQ(e.levels, sizes[i].levels);
            EXPECT_GE(e.page, 0) << "room for it";
        }
        if (e.page < 0) continue;
        if (e.width == 512) ++placed512;
        const auto p = static_cast<size_t>(e.page);
        EXPECT_EQ(e.x % da::kPadding, 0);
        EXPECT_EQ(e.y % da::kPadding, 0);
        EXPECT_GE(e.x, da::kPadding);
        EXPECT_GE(e.y, da::kPadding);
        // The border must fit inside the page on the far sides as well, not just before the image.
        EXPECT_LE(e.x + e.width + da::kPadding, layout.pageWidths[p]);
        EXPECT_LE(e.y + e.height + da::kPadding, layout.pageHeights[p]);
        // Comparing with earlier entries is enough, because the test of a pair is the same in both
        // directions.
        for (size_t j = 0; j < i; ++j) {
            const ri::DecorAtlasEntry& o = layout.entries[j];
            if (o.page != e.page) continue;
            // Each image keeps its own border, so neighbours are two borders apart. With a border
            // of 16, images of 512 at x = 16 and x = 560 just pass: 16 + 512 + 16 = 544 and 560 -
            // 16 = 544.
            const bool apart = e.x + e.width + da::kPadding <= o.x - da::kPadding ||
                               o.x + o.width + da::kPadding <= e.x - da::kPadding ||
                               e.y + e.height + da::kPadding <= o.y - da::kPadding ||
                               o.y + o.height + da::kPadding <= e.y - da::kPadding;
            EXPECT_TRUE(apart) << "overlaps #" << j;
        }
    }
    // A cell of 544 goes three times into 2048, so a page takes three by three of them. Each page
    // must reach that number even though smaller images share the space.
    EXPECT_EQ(placed512, 9 * da::kMaxPages) << "the smaller images fit beside them";
    for (size_t p = 0; p < layout.pageWidths.size(); ++p) {
        EXPECT_LE(layout.pageWidths[p], 2048);
        EXPECT_LE(layout.pageHeights[p], 2048);
        EXPECT_EQ(layout.pageWidths[p] % da::kPadding, 0);
        EXPECT_EQ(layout.pageHeights[p] % da::kPadding, 0);
    }
}

// The two screenshots belong to the caller, while the two sets of statistics enclose the batched
// draw alone.
struct BatchAgainstLayers {
    PlaneShot batched, plain;
    ri::DecorBatchStats before, after;
};

// The plane through the batch, then through the per-layer path.
BatchAgainstLayers DrawBothWays(ri::MapVisualRenderState& decor, const application::MapVisual& visual) {
    BatchAgainstLayers out;
    decor.decorBatchEnabled = true;
    out.before = ri::GetDecorBatchStats(decor);
    out.batched = DrawPlane(decor, visual, LayerPlane::Terrain, false);
    // Read before the second draw, so the difference from `before` covers nothing of the per-layer
    // path.
    out.after = ri::GetDecorBatchStats(decor);
    // The switch is left off on return; a caller that wants the batch afterwards has to turn it on
    // again.
    decor.decorBatchEnabled = false;
    out.plain = DrawPlane(decor, visual, LayerPlane::Terrain, false);
    return out;
}

// Sprites of four images, turned, flipped, negative-sized, magnified and
// drawn at a third of their texels, and a layer of drawings: one texture is
// bound for all of them, and each reads as from its own texture, edges
// (which wrap) and mip levels included.
TEST_F(DecorBatch, APlaneOfSeveralImagesDrawsFromOneAtlasTexture) {
    application::MapVisual visual;
    visual.assets = {render_fixtures::ImageAsset("red", 8, 8, kRed), TwoTone("twotone"), Pattern("pattern", 64, 64),
                     render_fixtures::ImageAsset("green", 8, 8, kGreen)};
    visual.layers = {Layer(2, LayerPlane::Terrain, 1.0f), Layer(3, LayerPlane::Terrain, 1.0f)};
    visual.drawings = {Square(3, -20.0f, 70.0f, 30.0f, 0x3366CCFFu)};
    application::MapDecor turned = Sprite(2, "twotone", 0.0f, -60.0f, 40.0f, 20.0f);
    turned.rotation = 30.0f;
    turned.flipX = true;
    application::MapDecor leaning = Sprite(2, "pattern", 130.0f, -50.0f, 40.0f, 40.0f);
    leaning.rotation = 45.0f;
    // Magnified, with 64 texels over 96 pixels across, while the 22-pixel sprite of the same image
    // is shrunk to about a third. One image is thus read at several mip levels.
    application::MapDecor upside = Sprite(2, "pattern", 40.0f, 60.0f, 96.0f, 64.0f);
    upside.flipY = true;
    visual.decor = {Sprite(2, "red", -100.0f, -60.0f, 24.0f, 24.0f), Sprite(2, "twotone", -50.0f, -60.0f, 32.0f, 32.0f),
                    turned, Sprite(2, "pattern", 70.0f, -60.0f, 22.0f, 22.0f), leaning, upside,
                    Sprite(2, "green", -90.0f, 50.0f, -30.0f, -20.0f)};
    application::MapDocument doc = map_fixtures::VectorDocument();
    ri::VectorMapRenderState terrain;
    ri::MapVisualRenderState& decor = terrain.visualState;
    ri::PrepareMapVisual(decor, doc.map, visual);
    BatchAgainstLayers shots = DrawBothWays(decor, visual);
    EXPECT_EQ(shots.after.draws - shots.before.draws, 1u);
    EXPECT_EQ(shots.batched.draws, 1u);
    EXPECT_EQ(shots.after.texturesBound - shots.before.texturesBound, 1u) << "one sampler for four images and drawings";
    // Counts sprites and not images: all seven come from the atlas though they use four pictures.
    // The drawing is not among them.
    EXPECT_EQ(shots.after.atlasSprites - shots.before.atlasSprites, visual.decor.size());
    EXPECT_EQ(shots.after.atlasPages, 1u);
    EXPECT_GT(shots.after.atlasBytes, 0u);
    std::string first;
    EXPECT_EQ(Differences(shots.batched.image, shots.plain.image, 1, &first), 0) << "first at " << first;
    const Image& shot = shots.batched.image;
    // Takes a world position on a layer of parallax 1 and cuts the result to a whole pixel.
    auto at = [&shot](float x, float y) {
        const Vector2 p = OnScreen(x, y, 1.0f);
        return zm_test::PixelAt(shot, static_cast<int>(p.x), static_cast<int>(p.y));
    };
    EXPECT_TRUE(zm_test::ColorNear(at(-100.0f, -60.0f), kRed, 1));
    EXPECT_TRUE(zm_test::ColorNear(at(-58.0f, -60.0f), kBlue, 1)) << "the two-tone's left quarter";
    EXPECT_TRUE(zm_test::ColorNear(at(-42.0f, -60.0f), kYellow, 1));
    // The sprite is stored at (-90, 50) with size (-30, -20). Its corner is (-90 + 15, 50 + 10) =
    // (-75, 60), so it covers x -75 to -45 and y 60 to 80, with (-60, 70) in the middle.
    EXPECT_TRUE(zm_test::ColorNear(at(-60.0f, 70.0f), kGreen, 1)) << "from the centre minus half the signed size";
    EXPECT_TRUE(zm_test::ColorNear(at(-15.0f, 96.0f), Color{0x33, 0x66, 0xCC, 255}, 1)) << "the drawing";
    // Its leftmost column is an eighth of a texel in: a quarter and more of
    // the wrapped-round yellow shows, as on the image's own repeating texture.
    const Color edge = at(-65.5f, -60.0f);
    // A pixel here covers a quarter of a texel, so its centre is 0.125 in and the filter takes 0.5
    // - 0.125 = 0.375 from the far side. Red is then about 30 + 0.375 * 210, near 109; with a
    // clamped edge it would stay at 30.
    EXPECT_GT(edge.r, kBlue.r + 40) << "blue mixed with the far edge's yellow";
    UnloadImage(shots.batched.image);
    UnloadImage(shots.plain.image);
    ri::UnloadVectorMap(terrain);
}

// An image larger than the atlas takes, or drawn so small that its deeper mip
// levels show, keeps its own texture next to the atlas.
TEST_F(DecorBatch, ImagesTheAtlasCannotHoldKeepTheirOwnTexture) {
    // `textures` and `fromAtlas` include the red sprite drawn next to the case's own. The pair 2
    // and 1 means the image kept its own texture; 1 and 2 means both sprites came from the atlas.
    struct Case {
        const char* name;
        application::MapDecor decor;
        uint64_t textures;
        uint64_t fromAtlas;
    };
    // The limit is in texels per pixel. For the 12-texel image it is about 2.83, so 12 / 4 = 3 is
    // over and 12 / 6 = 2 is under. The 64-texel image has four levels and a limit of 16 /
    // sqrt(2), about 11.3: 64 / 3 is over and 64 / 8 is under.
    const Case cases[] = {
        {"a 640-texel image", Sprite(2, "wide", 40.0f, 0.0f, 300.0f, 12.0f), 2, 1},
        {"a 64-texel image on 3 pixels", Sprite(2, "pattern", 40.0f, 0.0f, 3.0f, 3.0f), 2, 1},
        // 12 texels halve twice: from the atlas while each pixel covers under
        // 4 / sqrt(2) texels.
        {"a 12-texel image on 4 pixels", Sprite(2, "twelve", 40.0f, 0.0f, 4.0f, 4.0f), 2, 1},
        {"a 12-texel image on 6 pixels", Sprite(2, "twelve", 40.0f, 0.0f, 6.0f, 6.0f), 1, 2},
        {"a 64-texel image on 8 pixels", Sprite(2, "pattern", 40.0f, 0.0f, 8.0f, 8.0f), 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application::MapVisual visual;
        visual.assets = {render_fixtures::ImageAsset("red", 8, 8, kRed), Pattern("wide", 640, 8),
                         Pattern("pattern", 64, 64), Pattern("twelve", 12, 12)};
        visual.layers = {Layer(2, LayerPlane::Terrain, 1.0f)};
        visual.decor = {Sprite(2, "red", -60.0f, -40.0f, 24.0f, 24.0f), c.decor};
        // A new state for each case, so the atlas is packed from nothing and no texture choice
        // carries over.
        ri::MapVisualRenderState decor;
        BatchAgainstLayers shots = DrawBothWays(decor, visual);
        // A draw a texture: the software rasteriser these tests run on.
        EXPECT_EQ(shots.after.draws - shots.before.draws, c.textures);
        EXPECT_EQ(shots.after.texturesBound - shots.before.texturesBound, c.textures);
        EXPECT_EQ(shots.after.atlasSprites - shots.before.atlasSprites, c.fromAtlas);
        std::string first;
        EXPECT_EQ(Differences(shots.batched.image, shots.plain.image, 1, &first), 0) << "first at " << first;
        const Vector2 red = OnScreen(-60.0f, -40.0f, 1.0f);
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shots.batched.image, static_cast<int>(red.x),
                                                        static_cast<int>(red.y)),
                                       kRed, 1));
        UnloadImage(shots.batched.image);
        UnloadImage(shots.plain.image);
        ri::UnloadMapImages(decor);
    }
}

// On a software rasteriser a draw holds one texture: overlapping sprites
// that go from the atlas to an image of its own and back take a draw each
// run, in their order, and read as the batch of several textures a draw
// and as the per-layer path.
TEST_F(DecorBatch, OnASoftwareRasteriserEachRunOfOneTextureIsADrawInOrder) {
    application::MapVisual visual;
    visual.assets = {render_fixtures::ImageAsset("red", 8, 8, kRed), render_fixtures::ImageAsset("green", 8, 8, kGreen),
                     Pattern("wide", 640, 8)};
    visual.layers = {Layer(2, LayerPlane::Terrain, 1.0f)};
    // By source the order is atlas, own, atlas, own. No two neighbours share a texture, so there
    // are four runs, and joining the runs of one texture would change which sprite lies on top.
    visual.decor = {Sprite(2, "red", -40.0f, 0.0f, 60.0f, 60.0f), Sprite(2, "wide", 0.0f, 0.0f, 200.0f, 12.0f),
                    Sprite(2, "green", 20.0f, 0.0f, 40.0f, 40.0f), Sprite(2, "wide", 40.0f, 10.0f, 200.0f, 12.0f)};
    ri::MapVisualRenderState decor;
    decor.decorBatchEnabled = true;
    const ri::DecorBatchStats before = ri::GetDecorBatchStats(decor);
    PlaneShot software = DrawPlane(decor, visual, LayerPlane::Terrain, false);
    const ri::DecorBatchStats after = ri::GetDecorBatchStats(decor);
    ASSERT_TRUE(decor.decorBatch);
    ASSERT_TRUE(decor.decorBatch->impl->oneTexturePerDraw) << "llvmpipe is a software rasteriser";
    EXPECT_EQ(after.draws - before.draws, 4u);
    EXPECT_EQ(after.texturesBound - before.texturesBound, 4u);
    // Forces the other way of drawing on the same state, so both pictures use the same atlas and
    // the same sprites.
    decor.decorBatch->impl->oneTexturePerDraw = false;
    const ri::DecorBatchStats shared = ri::GetDecorBatchStats(decor);
    PlaneShot together = DrawPlane(decor, visual, LayerPlane::Terrain, false);
    EXPECT_EQ(ri::GetDecorBatchStats(decor).draws - shared.draws, 1u);
    // The same four sprites now fit in one draw, with the atlas and the wide image bound side by
    // side.
    EXPECT_EQ(ri::GetDecorBatchStats(decor).texturesBound - shared.texturesBound, 2u);
    decor.decorBatchEnabled = false;
    PlaneShot plain = DrawPlane(decor, visual, LayerPlane::Terrain, false);
    std::string first;
    // Zero tolerance here: both pictures come from the batch and must be identical. The comparison
    // with the per-layer path allows the usual single step.
    EXPECT_EQ(Differences(software.image, together.image, 0, &first), 0) << "first at " << first;
    EXPECT_EQ(Differences(software.image, plain.image, 1, &first), 0) << "first at " << first;
    // At (20, -2) the green sprite lies over the first wide one, which covers y -6 to 6. The
    // second wide sprite begins at y 4, so it does not cover the probe.
    const Vector2 green = OnScreen(20.0f, -2.0f, 1.0f);
    EXPECT_TRUE(zm_test::ColorNear(
        zm_test::PixelAt(software.image, static_cast<int>(green.x), static_cast<int>(green.y)), kGreen, 1))
        << "the green sprite over the first wide one";
    for (Image* image : {&software.image, &together.image, &plain.image}) UnloadImage(*image);
    ri::UnloadMapImages(decor);
}

// New bytes under an image's name: the atlas copies the new picture, and
// when its layout changes the resident drawings find the white cell where
// it now is.
TEST_F(DecorBatch, AnImageGivenNewBytesIsCopiedAgain) {
    application::MapVisual visual;
    visual.assets = {render_fixtures::ImageAsset("tile", 8, 8, kRed), render_fixtures::ImageAsset("green", 8, 8, kGreen)};
    visual.layers = {Layer(2, LayerPlane::Terrain, 1.0f), Layer(3, LayerPlane::Terrain, 1.0f)};
    visual.decor = {Sprite(2, "tile", 0.0f, 0.0f, 24.0f, 24.0f), Sprite(2, "green", 60.0f, 0.0f, 24.0f, 24.0f)};
    visual.drawings = {Square(3, -70.0f, 30.0f, 20.0f, 0x3366CCFFu)};
    application::MapDocument doc = map_fixtures::VectorDocument();
    ri::VectorMapRenderState terrain;
    ri::MapVisualRenderState& decor = terrain.visualState;
    // Called once, before the loop. The later changes of the image are left for the draw itself to
    // notice.
    ri::PrepareMapVisual(decor, doc.map, visual);
    const Vector2 tile = OnScreen(0.0f, 0.0f, 1.0f);
    // The middle of the drawing, which covers x -70 to -50 and y 30 to 50.
    const Vector2 square = OnScreen(-60.0f, 40.0f, 1.0f);
    // The first step keeps the picture, the second changes its bytes at the same size, and the
    // third makes it 64 by 64, which needs another place in the atlas.
    const struct {
        Color colour;
        int side;
    } frames[] = {{kRed, 8}, {kBlue, 8}, {kYellow, 64}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.side);
        // The id stays "tile" and the sprites are not touched, so nothing but the asset's content
        // tells the atlas that its copy is out of date.
        visual.assets[0] = render_fixtures::ImageAsset("tile", frame.side, frame.side, frame.colour);
        const ri::DecorBatchStats before = ri::GetDecorBatchStats(decor);
        PlaneShot shot = DrawPlane(decor, visual, LayerPlane::Terrain, false);
        const ri::DecorBatchStats after = ri::GetDecorBatchStats(decor);
        EXPECT_EQ(after.draws - before.draws, 1u);
        EXPECT_EQ(after.atlasSprites - before.atlasSprites, 2u);
        // Still a single texture after each change, so neither the sprite nor the drawing fell
        // back to a texture of its own.
        EXPECT_EQ(after.texturesBound - before.texturesBound, 1u);
        EXPECT_TRUE(zm_test::ColorNear(
            zm_test::PixelAt(shot.image, static_cast<int>(tile.x), static_cast<int>(tile.y)), frame.colour, 1));
        // Checked in each round because the drawing's vertices stay resident while the atlas
        // moves. If they kept pointing at the old white cell, they would pick up the colour of
        // whatever lies there now.
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot.image, static_cast<int>(square.x),
                                                        static_cast<int>(square.y)),
                                       Color{0x33, 0x66, 0xCC, 255}, 1))
            << "the drawing";
        UnloadImage(shot.image);
    }
    ri::UnloadVectorMap(terrain);
}

}  // namespace
}  // namespace decor_batch_test
