/*
 * Runs small rendering scenes against a Device and compares the pixels read back with values
 * worked out by hand. A scene asks SceneKit for textures, buffers and programs, fills in a clear,
 * draw, batch, blit or conversion command, submits it, and then reads the target into memory. The
 * kit owns each id it hands out until its destructor runs, and it also keeps the uniform bytes
 * that draw commands point to. Failures are reported through GoogleTest, so a scene has to run
 * inside a test. The expected values are shared by the backends except where filtering or partial
 * reads differ on Direct3D 11.
 */
#include "tests/vulkan_device/device_scenes.h"

#include "tests/vulkan_device/scene_programs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zm_test::scenes {

using namespace infra::rhi;

namespace {

// The primitive numbers that raylib's batches use, equal to OpenGL's GL_TRIANGLES and GL_QUADS.
constexpr uint32_t kRaylibTriangles = 0x0004;
constexpr uint32_t kRaylibQuads = 0x0007;

// Ints instead of bytes, so computed expectations such as {20 + 20 * k, 0, 0, 255} need no
// narrowing casts.
struct Rgba {
    int r, g, b, a;
};

// Expects tightly packed rows of four-byte texels: at width 4, texel (1, 2) starts at byte (2 * 4
// + 1) * 4 = 36. The coordinates must lie inside the image.
Rgba At(const std::vector<uint8_t> &pixels, int width, int x, int y) {
    const size_t i = (size_t(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

::testing::AssertionResult Near(const Rgba &actual, const Rgba &expected, int tolerance = 1) {
    // One step of slack by default, because 0.5 * 255 = 127.5 may be stored as 127 or 128. Scenes
    // that only copy bytes pass 0 to demand exact values.
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                         << actual.a << "), expected (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ", " << expected.a << ")";
}

// Sets the wrap modes alone; filtering is left to the defaults of SamplerInfo, and the scenes that
// compare single texels depend on those.
SamplerInfo Nearest() {
    SamplerInfo sampler;
    sampler.wrapS = 1;
    sampler.wrapT = 1;
    return sampler;
}

// One raylib quad: corners counter-clockwise from (x0, y0), with texture
// coordinates 0..1 over it and one colour.
void Quad(float x0, float y0, float x1, float y1, const uint8_t color[4], std::vector<float> &positions,
          std::vector<float> &texcoords, std::vector<uint8_t> &colors) {
    // v grows with y, so a quad from -1 to 1 puts the texture's row 0 on the target's row 0 and no
    // flip is needed when comparing.
    const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    for (const auto &c : corners) {
        // Appends, so several quads can share the arrays. The three must grow together, since one
        // vertex index addresses all of them.
        positions.insert(positions.end(), {c[0], c[1], 0.0f});
        texcoords.insert(texcoords.end(), {c[2], c[3]});
        colors.insert(colors.end(), color, color + 4);
    }
}

}  // namespace

// The device has to outlive the kit, since the ids are given back here.
SceneKit::~SceneKit() {
    for (uint32_t id : textures_) device_.DestroyTexture(id);
    for (uint32_t id : buffers_) device_.DestroyBuffer(id);
    for (uint32_t id : programs_) device_.DestroyProgram(id);
}

// Compiles a fragment shader, creates the device program and prepares its uniform block with an
// identity `mvp`, so vertex positions can be given directly in clip space. Either failure is
// recorded with its log and yields 0 without stopping the scene.
uint32_t SceneKit::Program(const std::string &fragment) {
    CrossCompiledProgram compiled;
    std::string log;
    if (!CompileSceneProgram(device_, fragment, compiled, log)) {
        ADD_FAILURE() << log;
        return 0;
    }
    std::string error;
    const uint32_t id = device_.CreateProgram(compiled, error);
    if (id == 0) {
        ADD_FAILURE() << error;
        return 0;
    }
    // Zero filled, so any uniform other than `mvp` reads as zero.
    std::vector<uint8_t> block(compiled.uniformBlockSize, 0);
    for (const ShaderUniform &uniform : compiled.uniforms) {
        if (uniform.name != "mvp") continue;
        // Without a reported stride, a column is taken to be four floats, 16 bytes.
        const uint32_t stride = uniform.matrixStride != 0 ? uniform.matrixStride : 16;
        for (int column = 0; column < 4; ++column) {
            const float one = 1.0f;
            // Steps along the diagonal: with offset 0 and stride 16 the ones land at bytes 0, 20,
            // 40 and 60. An identity matrix is the same in row and column order, so the layout
            // does not matter here.
            const size_t at = uniform.offset + column * stride + column * 4;
            if (at + 4 <= block.size()) std::memcpy(block.data() + at, &one, 4);
        }
    }
    // Filed under the program's id, where DrawInto looks it up.
    uniforms_[id] = block;
    programs_.push_back(id);
    return id;
}

uint32_t SceneKit::Flat() {
    // Compiled on first use and shared by later draws. Since 0 means not yet built, a failed
    // compilation is tried, and reported, again at the next call.
    if (flat_ == 0) flat_ = Program(kSceneFlatFragment);
    return flat_;
}

uint32_t SceneKit::Textured() {
    if (textured_ == 0) textured_ = Program(kSceneTexturedFragment);
    return textured_;
}

// With null data the texture starts without contents from the caller; the kit records the id for
// destruction.
uint32_t SceneKit::Texture(int width, int height, PixelFormat format, const void *data, int levels) {
    TextureInfo info;
    info.width = width;
    info.height = height;
    info.levels = levels;
    info.format = format;
    const uint32_t id = device_.CreateTexture(info, data);
    EXPECT_NE(id, 0u);
    textures_.push_back(id);
    return id;
}

// Fills what the scenes' draws have in common: one colour target, a viewport over all of it and
// the program's uniforms. The caller still adds the vertex source and the count.
DrawCommand SceneKit::DrawInto(uint32_t target, int width, int height, uint32_t program) {
    DrawCommand draw;
    draw.targets.colors[0] = target;
    draw.targets.colorCount = 1;
    draw.viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    draw.program = program;
    const std::vector<uint8_t> &block = uniforms_[program];
    // A pointer into the kit's own block, not a copy, so the kit must live until the draw is
    // submitted.
    draw.uniforms = block.data();
    draw.uniformSize = static_cast<uint32_t>(block.size());
    draw.instances = 1;
    return draw;
}

// Covers the whole target with all channels, unless the caller then narrows the mask or the
// scissor.
ClearCommand SceneKit::ClearOf(uint32_t target, float r, float g, float b, float a) {
    ClearCommand clear;
    clear.targets.colors[0] = target;
    clear.targets.colorCount = 1;
    clear.clearColor = true;
    clear.color[0] = r;
    clear.color[1] = g;
    clear.color[2] = b;
    clear.color[3] = a;
    return clear;
}

// Packs x, y pairs into the 16-byte vertices that PositionColorLayout describes: three floats with
// z at 0, then four colour bytes. Three points make 48 bytes; a last x without a y is dropped.
uint32_t SceneKit::Vertices(const std::vector<float> &xy, const uint8_t color[4]) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        const float position[3] = {xy[i], xy[i + 1], 0.0f};
        const auto *p = reinterpret_cast<const uint8_t *>(position);
        bytes.insert(bytes.end(), p, p + sizeof position);
        bytes.insert(bytes.end(), color, color + 4);
    }
    const uint32_t id = device_.CreateBuffer(static_cast<uint32_t>(bytes.size()), false, false, bytes.data());
    EXPECT_NE(id, 0u);
    buffers_.push_back(id);
    return id;
}

// Draw commands keep the address of this layout, so it is a static built once instead of a
// temporary.
const VertexLayout &SceneKit::PositionColorLayout() {
    static const VertexLayout layout = [] {
        VertexLayout l;
        l.attributes[0] = {0, 2, 0, 0};
        // The colour starts at byte 12, right after the three position floats.
        l.attributes[1] = {3, 4, 0, 12};
        l.attributeCount = 2;
        l.buffers[0].stride = 16;
        l.bufferCount = 1;
        return l;
    }();
    return layout;
}

namespace {

// The buffer begins as 0xAB, so texels that a read fails to write show up as 171 instead of
// passing for black. Fits four-byte formats only.
std::vector<uint8_t> ReadLevel(Device &device, uint32_t texture, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xAB);
    EXPECT_TRUE(device.ReadTexture(texture, 0, {0, 0, width, height}, pixels.data()));
    return pixels;
}

// Width and height are those of the level, not of the base: level 1 of a 5x3 texture is read as
// 2x1.
std::vector<uint8_t> ReadLevelOf(Device &device, uint32_t texture, int level, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xAB);
    EXPECT_TRUE(device.ReadTexture(texture, level, {0, 0, width, height}, pixels.data()));
    return pixels;
}

BatchCommand BatchInto(SceneKit &kit, uint32_t target, int width, int height, uint32_t program) {
    BatchCommand batch;
    // Assigns only the DrawCommand part of the batch; the fields that BatchCommand adds keep their
    // defaults.
    static_cast<DrawCommand &>(batch) = kit.DrawInto(target, width, height, program);
    batch.callTextureUnits = 1;
    return batch;
}

// One white quad over a whole 4x4 target, sampling one texture.
struct FullQuad {
    // The vertex data and the call live here because a batch only points at them.
    std::vector<float> positions, texcoords;
    std::vector<uint8_t> colors;
    BatchCall call;
    TextureBinding binding;  // slot 0, which takes each call's texture

    explicit FullQuad(uint32_t texture) {
        const uint8_t white[4] = {255, 255, 255, 255};
        Quad(-1, -1, 1, 1, white, positions, texcoords, colors);
        call.mode = kRaylibQuads;
        call.vertexCount = 4;
        call.texture = texture;
        call.sampler = Nearest();
        binding = {texture, Nearest()};
    }
    // The returned batch points into this object, which must therefore outlive DrawBatch. It can
    // be called again for another target, as RenderTextureScene does.
    BatchCommand Into(SceneKit &kit, uint32_t target) {
        BatchCommand batch = BatchInto(kit, target, 4, 4, kit.Textured());
        batch.positions = positions.data();
        batch.texcoords = texcoords.data();
        batch.colors = colors.data();
        batch.vertexCount = 4;
        batch.calls = &call;
        batch.callCount = 1;
        batch.textures = &binding;
        batch.textureCount = 1;
        return batch;
    }
};

}  // namespace

void ClearScene(SceneKit &kit) {
    Device &device = kit.device();
    const uint32_t target = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    device.Clear(kit.ClearOf(target, 1.0f, 0.0f, 0.0f, 1.0f));
    std::vector<uint8_t> pixels = ReadLevel(device, target, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_TRUE(Near(At(pixels, 4, x, y), {255, 0, 0, 255})) << x << "," << y;
    // Overwrites the red with fractions that need rounding: 0.5 gives 127.5, 0.25 gives 63.75 and
    // 0.75 gives 191.25.
    device.Clear(kit.ClearOf(target, 0.0f, 0.5f, 0.25f, 0.75f));
    pixels = ReadLevel(device, target, 4, 4);
    EXPECT_TRUE(Near(At(pixels, 4, 3, 3), {0, 128, 64, 191}));
}

void TriangleScene(SceneKit &kit) {
    Device &device = kit.device();
    const uint8_t red[4] = {255, 0, 0, 255};
    // A copy, since the device's counters keep running; only the differences belong to this scene.
    const DeviceCounters before = device.Counters();
    // Counter-clockwise in OpenGL's window orientation, then the same clockwise.
    const uint32_t ccw = kit.Vertices({-1, -1, 1, -1, -1, 1}, red);
    const uint32_t cw = kit.Vertices({-1, -1, -1, 1, 1, -1}, red);
    for (const bool counterClockwise : {true, false}) {
        // A new target for each winding, so the culled pass cannot show the red of the first.
        const uint32_t target = kit.Texture(8, 8, PixelFormat::Rgba8, nullptr);
        device.Clear(kit.ClearOf(target, 0.0f, 0.0f, 0.0f, 1.0f));
        DrawCommand draw = kit.DrawInto(target, 8, 8, kit.Flat());
        draw.layout = &SceneKit::PositionColorLayout();
        draw.vertexBuffers[0] = counterClockwise ? ccw : cw;
        draw.count = 3;
        draw.raster.cull = 2;  // back faces
        draw.raster.frontFace = 1;
        device.Draw(draw);
        const std::vector<uint8_t> pixels = ReadLevel(device, target, 8, 8);
        // GL's y = -1 is the texture's row 0; texel centres off the diagonal only.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Texel centres with x + y = 7 lie exactly on the slanted edge, where coverage
                // depends on the tie rule. For (3, 4) the centre is (-0.125, 0.125), and the edge
                // is x + y = 0.
                if (x + y == 7) continue;
                const bool inside = counterClockwise && x + y <= 6;
                EXPECT_TRUE(Near(At(pixels, 8, x, y), inside ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 255}))
                    << (counterClockwise ? "front face" : "back face") << " at " << x << "," << y;
            }
        }
    }
    const DeviceCounters &after = device.Counters();
    // The culled triangle counts as well: the counters record what was submitted, not what reached
    // the target.
    EXPECT_EQ(after.draws - before.draws, 2u);
    EXPECT_EQ(after.triangles - before.triangles, 2u);
    EXPECT_EQ(after.vertices - before.vertices, 6u);
}

void TexturedBatchScene(SceneKit &kit) {
    Device &device = kit.device();
    // Red and green in row 0, blue and white in row 1, so a flip or a swapped axis changes the
    // result.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const uint32_t texture = kit.Texture(2, 2, PixelFormat::Rgba8, texels);
    const uint32_t target = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    device.Clear(kit.ClearOf(target, 0.0f, 0.0f, 0.0f, 1.0f));
    FullQuad quad(texture);
    device.DrawBatch(quad.Into(kit, target));
    std::vector<uint8_t> pixels = ReadLevel(device, target, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Each texel covers a 2x2 block of the target: (3, 1) maps to column 1 of row 0, which
            // is green.
            const uint8_t *t = texels + ((y / 2) * 2 + x / 2) * 4;
            EXPECT_TRUE(Near(At(pixels, 4, x, y), {t[0], t[1], t[2], t[3]})) << x << "," << y;
        }
    }

    // Ten quads after a call of six triangle vertices padded to eight: the
    // quads read their own vertices, one column each.
    const uint8_t one[4] = {255, 255, 255, 255};
    const uint32_t whiteTexture = kit.Texture(1, 1, PixelFormat::Rgba8, one);
    const uint32_t stripes = kit.Texture(10, 2, PixelFormat::Rgba8, nullptr);
    device.Clear(kit.ClearOf(stripes, 0.0f, 0.0f, 0.0f, 1.0f));
    std::vector<float> positions(8 * 3, 0.0f), texcoords(8 * 2, 0.0f);  // degenerate triangles, two padding vertices
    std::vector<uint8_t> colors(8 * 4, 255);
    for (int k = 0; k < 10; ++k) {
        // Reds from 20 to 200 in steps of 20, so a column shows which quad filled it.
        const uint8_t color[4] = {static_cast<uint8_t>(20 + 20 * k), 0, 0, 255};
        // Clip space is 2 wide, so a tenth of it, 0.2, is one column of the target.
        Quad(-1.0f + 0.2f * k, -1.0f, -0.8f + 0.2f * k, 1.0f, color, positions, texcoords, colors);
    }
    BatchCall calls[2];
    calls[0].mode = kRaylibTriangles;
    calls[0].vertexCount = 6;
    // Six vertices leave two over before the next group of four, so the quads begin at vertex 8.
    // Starting at 6 would build each quad from the corners of two neighbours.
    calls[0].vertexAlignment = 2;
    calls[0].texture = whiteTexture;
    calls[1].mode = kRaylibQuads;
    calls[1].vertexCount = 40;
    calls[1].texture = whiteTexture;
    BatchCommand quads = BatchInto(kit, stripes, 10, 2, kit.Textured());
    const TextureBinding slot{whiteTexture, {}};
    quads.textures = &slot;
    quads.textureCount = 1;
    quads.positions = positions.data();
    quads.texcoords = texcoords.data();
    quads.colors = colors.data();
    // Eight for the first call with its padding, plus ten quads of four corners.
    quads.vertexCount = 48;
    quads.calls = calls;
    quads.callCount = 2;
    const DeviceCounters before = device.Counters();
    device.DrawBatch(quads);
    const DeviceCounters &after = device.Counters();
    EXPECT_EQ(after.draws - before.draws, 2u);
    // Padding is not counted, and each quad counts as two triangles with six vertices, hence 60
    // for 40 corners.
    EXPECT_EQ(after.vertices - before.vertices, 6u + 60u);
    EXPECT_EQ(after.triangles - before.triangles, 2u + 20u);
    pixels = ReadLevel(device, stripes, 10, 2);
    for (int k = 0; k < 10; ++k)
        for (int y = 0; y < 2; ++y) EXPECT_TRUE(Near(At(pixels, 10, k, y), {20 + 20 * k, 0, 0, 255})) << "quad " << k;
}

void RenderTextureScene(SceneKit &kit) {
    Device &device = kit.device();
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint32_t canvas = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    // Blue first, so a draw that never happens cannot be taken for the red one.
    device.Clear(kit.ClearOf(canvas, 0.0f, 0.0f, 1.0f, 1.0f));
    DrawCommand draw = kit.DrawInto(canvas, 4, 4, kit.Flat());
    draw.layout = &SceneKit::PositionColorLayout();
    // One oversized triangle covers the whole target: its slanted edge only touches the corner (1,
    // 1).
    draw.vertexBuffers[0] = kit.Vertices({-1, -1, 3, -1, -1, 3}, red);
    draw.count = 3;
    device.Draw(draw);

    // Drawn into just now, then sampled: the texture reads as it was drawn.
    const uint32_t copy = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    FullQuad quad(canvas);
    device.DrawBatch(quad.Into(kit, copy));
    std::vector<uint8_t> pixels = ReadLevel(device, copy, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_TRUE(Near(At(pixels, 4, x, y), {255, 0, 0, 255})) << x << "," << y;

    // Sampling its own target reads the device's opaque black default texture.
    device.DrawBatch(quad.Into(kit, canvas));
    // The canvas was red before this batch, so black cannot be left over from the earlier draw.
    pixels = ReadLevel(device, canvas, 4, 4);
    EXPECT_TRUE(Near(At(pixels, 4, 1, 2), {0, 0, 0, 255}));
}

void BlitScene(SceneKit &kit) {
    Device &device = kit.device();
    // Filled with 255 for the alpha; the loop then makes the red of each texel its own column
    // number.
    std::vector<uint8_t> ramp(100 * 4, 255);
    for (int x = 0; x < 100; ++x) {
        ramp[x * 4] = static_cast<uint8_t>(x);
        ramp[x * 4 + 1] = 0;
        ramp[x * 4 + 2] = 0;
    }
    const uint32_t source = kit.Texture(100, 1, PixelFormat::Rgba8, ramp.data());
    RenderTargets from;
    from.colors[0] = source;
    from.colorCount = 1;
    struct Case {
        int destinationX;
        int firstCopied, lastCopied;  // destination columns that receive source x - destinationX
    } cases[] = {{-50, 0, 49}, {50, 50, 99}};
    // With -50, column 0 receives source 50 and column 49 source 99; with 50, column 50 receives
    // source 0. The half of the source that falls outside is cut off, not squeezed in.
    for (const Case &c : cases) {
        const uint32_t destination = kit.Texture(100, 1, PixelFormat::Rgba8, nullptr);
        RenderTargets to;
        to.colors[0] = destination;
        to.colorCount = 1;
        device.Blit(from, {0, 0, 100, 1}, to, {c.destinationX, 0, 100, 1}, false);
        const std::vector<uint8_t> pixels = ReadLevel(device, destination, 100, 1);
        for (int x = 0; x < 100; ++x) {
            const bool copied = x >= c.firstCopied && x <= c.lastCopied;
            // Columns outside the copy must read as transparent black, so this also requires a
            // texture created without data to start as zeros. Nothing is scaled, hence the
            // tolerance of 0.
            EXPECT_TRUE(Near(At(pixels, 100, x, 0), copied ? Rgba{x - c.destinationX, 0, 0, 255} : Rgba{0, 0, 0, 0}, 0))
                << "destination x " << c.destinationX << ", column " << x;
        }
    }
}

void MaskedAndScissoredClearScene(SceneKit &kit) {
    Device &device = kit.device();
    const uint32_t target = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    // The clears below build on one another, so their order matters; this one leaves an alpha of
    // 128 for the masked clear to preserve.
    device.Clear(kit.ClearOf(target, 0.0f, 0.0f, 0.0f, 0.5f));
    ClearCommand rgb = kit.ClearOf(target, 1.0f, 1.0f, 1.0f, 0.0f);
    // Red, green and blue without alpha: the 0 given for alpha must not arrive.
    rgb.colorMask = 7;
    device.Clear(rgb);
    ClearCommand nothing = kit.ClearOf(target, 0.0f, 0.0f, 1.0f, 1.0f);
    // With no channel selected the blue must leave no trace.
    nothing.colorMask = 0;
    device.Clear(nothing);
    ClearCommand box = kit.ClearOf(target, 1.0f, 0.0f, 0.0f, 1.0f);
    box.scissorEnabled = true;
    box.scissor = {1, 1, 2, 2};
    device.Clear(box);
    ClearCommand green = kit.ClearOf(target, 0.0f, 0.0f, 0.0f, 1.0f);
    // Green alone, cleared to 0.
    green.colorMask = 2;
    green.scissorEnabled = true;
    // Starts outside the target and ends before x = 1 and y = 1, so after clipping only texel (0,
    // 0) is left: it becomes (255, 0, 255, 128).
    green.scissor = {-3, -3, 4, 4};
    device.Clear(green);
    const std::vector<uint8_t> pixels = ReadLevel(device, target, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            Rgba expected{255, 255, 255, 128};
            if (x >= 1 && x <= 2 && y >= 1 && y <= 2) expected = {255, 0, 0, 255};
            if (x == 0 && y == 0) expected.g = 0;
            EXPECT_TRUE(Near(At(pixels, 4, x, y), expected)) << x << "," << y;
        }
    }
}

void MipmapScene(SceneKit &kit) {
    Device &device = kit.device();
    std::vector<uint8_t> texels(5 * 3 * 4, 255);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            uint8_t *t = &texels[(y * 5 + x) * 4];
            // Rises by 20 a column and 80 a row, at most 240, so each average shows which texels
            // went into it.
            t[0] = t[1] = static_cast<uint8_t>(20 * x + 80 * y);
            t[2] = 0;
        }
    }
    // The data describes the 5x3 base only; levels 1 (2x1) and 2 (1x1) are to be filled by
    // GenerateMipmaps.
    const uint32_t texture = kit.Texture(5, 3, PixelFormat::Rgba8, texels.data(), 3);
    device.GenerateMipmaps(texture);
    const std::vector<uint8_t> one = ReadLevelOf(device, texture, 1, 2, 1);
    const std::vector<uint8_t> two = ReadLevelOf(device, texture, 2, 1, 1);
    // The backends reduce odd sizes differently, so each has its own numbers. On Direct3D 11 the
    // rows average to 80; the left texel adds 20 * 0.4 + 40 * 0.2 = 16, the right one 40 * 0.2 +
    // 60 * 0.4 + 80 * 0.4 = 64.
    if (device.Caps().target == ShaderTarget::Direct3D11) {
        // Odd sizes take three taps an axis, weighted by coverage: columns
        // (0.4, 0.4, 0.2) and (0.2, 0.4, 0.4), rows a third each.
        EXPECT_TRUE(Near(At(one, 2, 0, 0), {96, 96, 0, 255}));
        EXPECT_TRUE(Near(At(one, 2, 1, 0), {144, 144, 0, 255}));
        // Level 2 (1x1) halves level 1's even width.
        EXPECT_TRUE(Near(At(two, 1, 0, 0), {120, 120, 0, 255}));
        return;
    }
    // Level 1 (2x1) averages 2x2 footprints without column 4 and row 2.
    EXPECT_TRUE(Near(At(one, 2, 0, 0), {50, 50, 0, 255}));
    // Columns 2 and 3 average 50 and rows 0 and 1 average 40, giving 90; the left texel has 10 +
    // 40 = 50 in the same way.
    EXPECT_TRUE(Near(At(one, 2, 1, 0), {90, 90, 0, 255}));
    // Level 2 (1x1) is a linear halving of level 1.
    EXPECT_TRUE(Near(At(two, 1, 0, 0), {70, 70, 0, 255}));
}

void FormatReadBackScene(SceneKit &kit) {
    Device &device = kit.device();
    const PixelFormat formats[] = {PixelFormat::Rgba8, PixelFormat::R8,      PixelFormat::Rg8,    PixelFormat::R16F,
                                   PixelFormat::Rgba16F, PixelFormat::R32F, PixelFormat::Rgba32F};
    for (PixelFormat format : formats) {
        // From 16 bytes for R8 up to 256 for Rgba32F.
        const size_t bytes = 4 * 4 * size_t(BytesPerTexel(format));
        // The pattern written below repeats only after 61 bytes, so no two rows of a texture are
        // equal and a wrong row pitch is noticed.
        std::vector<uint8_t> data(bytes);
        // Small values: no float pattern becomes a NaN that a copy could change.
        for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>((i * 7 + 3) % 61);
        const uint32_t texture = kit.Texture(4, 4, format, data.data());
        // Eight guard bytes follow the image, to catch a read that writes padded rows or too many
        // texels.
        std::vector<uint8_t> back(bytes + 8, 0xEE);
        ASSERT_TRUE(device.ReadTexture(texture, 0, {0, 0, 4, 4}, back.data())) << int(format);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin())) << "format " << int(format);
        EXPECT_TRUE(std::all_of(back.begin() + bytes, back.end(), [](uint8_t b) { return b == 0xEE; }))
            << "format " << int(format) << " wrote past " << bytes << " bytes";
        // A rectangle partly outside the level: refused, or on Direct3D 11
        // read with zeros for the outside part.
        const bool partial = device.ReadTexture(texture, 0, {2, 2, 4, 4}, back.data());
        EXPECT_EQ(partial, device.Caps().target == ShaderTarget::Direct3D11) << int(format);
        EXPECT_FALSE(device.ReadTexture(texture, 1, {0, 0, 1, 1}, back.data())) << int(format);
        if (format == PixelFormat::Rgba8) {
            // A read inside the image returns rows packed to the rectangle's width: two texels, 8
            // bytes, from texel 2 * 4 + 1 = 9 of the source.
            ASSERT_TRUE(device.ReadTexture(texture, 0, {1, 2, 2, 1}, back.data()));
            EXPECT_TRUE(std::equal(back.begin(), back.begin() + 8, data.begin() + (2 * 4 + 1) * 4));
        }
    }
}

void ConvertScene(SceneKit &kit) {
    Device &device = kit.device();
    const uint8_t gray[4] = {10, 50, 90, 200};
    // Pairs of gray and alpha, one for each texel: 10 with 20, then 50 with 60, and so on.
    const uint8_t grayAlpha[8] = {10, 20, 50, 60, 90, 100, 200, 210};
    const uint32_t r8 = kit.Texture(2, 2, PixelFormat::R8, gray);
    const uint32_t rg8 = kit.Texture(2, 2, PixelFormat::Rg8, grayAlpha);
    // The wider destination keeps what lies outside the source.
    const uint32_t wide = kit.Texture(4, 2, PixelFormat::Rgba8, nullptr);
    // Blue marks columns 2 and 3, which the 2x2 source does not reach and the conversion must
    // leave alone.
    device.Clear(kit.ClearOf(wide, 0.0f, 0.0f, 1.0f, 1.0f));
    // The single channel goes to red, green and blue, with alpha at 255: 50 becomes (50, 50, 50,
    // 255).
    device.ConvertTexture(r8, wide, infra::rhi::Swizzle::Gray);
    std::vector<uint8_t> pixels = ReadLevel(device, wide, 4, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int v = x < 2 ? gray[y * 2 + x] : 0;
            EXPECT_TRUE(Near(At(pixels, 4, x, y), x < 2 ? Rgba{v, v, v, 255} : Rgba{0, 0, 255, 255}, 0))
                << "gray at " << x << "," << y;
        }
    }
    const uint32_t square = kit.Texture(2, 2, PixelFormat::Rgba8, nullptr);
    // Here the second channel becomes the alpha: the pair 50, 60 reads back as (50, 50, 50, 60).
    // The values are moved without arithmetic, so the comparison allows no tolerance.
    device.ConvertTexture(rg8, square, infra::rhi::Swizzle::GrayAlpha);
    pixels = ReadLevel(device, square, 2, 2);
    for (int i = 0; i < 4; ++i) {
        const int r = grayAlpha[i * 2], g = grayAlpha[i * 2 + 1];
        EXPECT_TRUE(Near(At(pixels, 2, i % 2, i / 2), {r, r, r, g}, 0)) << "gray and alpha at texel " << i;
    }
}

}  // namespace zm_test::scenes
