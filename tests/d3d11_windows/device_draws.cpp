// Drawing on the Direct3D 11 device: the device scenes shared with the
// Vulkan device's test, the state and binding caches, uniforms through the
// ring, batches, the internal passes and the GPU timers. Pixels are read back
// and compared with values computed from each scene's geometry.
#include "tests/d3d11_windows/test_support.h"

#include "infra/rhi/d3d11/hlsl_cache.h"
#include "infra/rhi/d3d11/pass_shaders.h"
#include "tests/d3d11_windows/test_programs.h"
#include "tests/vulkan_device/device_scenes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace zm_test::scenes {

// Runs the shared drawing scenes and this device's own checks on real Direct3D 11 devices, reading
// pixels back and comparing them with computed colours. Scene programs are looked up among those
// already compiled, so a fragment text without an entry fails with a log message. The test
// functions start their own devices, build resources through a SceneKit, draw, and then inspect
// both pixels and the device's counters. Many checks depend on what earlier draws left in the
// caches, so the order of statements within a function matters.
bool CompileSceneProgram(Device &, const std::string &fragment, infra::rhi::CrossCompiledProgram &program,
                         std::string &log) {
    if (zm_test::d3d11::FindSceneProgram(fragment, program)) return true;
    log = "no program was compiled for this fragment stage";
    return false;
}

}  // namespace zm_test::scenes

namespace zm_test::d3d11 {

using namespace infra::rhi;
namespace dx = infra::rhi::d3d11;
using zm_test::scenes::SceneKit;

namespace {

// Channels are ints so that the tolerance check can subtract them without wrapping around, and so
// that expected values can be computed in place.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

std::string Text(const Rgba &c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

// Within 2 a channel of the expected colour.
void CheckPixel(const Rgba &actual, const Rgba &expected, const std::string &what) {
    const bool ok = std::abs(actual.r - expected.r) <= 2 && std::abs(actual.g - expected.g) <= 2 &&
                    std::abs(actual.b - expected.b) <= 2 && std::abs(actual.a - expected.a) <= 2;
    Check(ok, what + ": got " + Text(actual) + ", expected " + Text(expected));
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    Rgba At(int x, int y) const {
        // Rows are tightly packed, four bytes a texel. Coordinates are not checked, so callers
        // must stay inside the width and height they read.
        const size_t i = (size_t(y) * width + x) * 4;
        return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
    }
};

Image Read(Device &device, uint32_t texture, int width, int height, int level = 0) {
    // The fill of 0xAB makes texels that the read-back failed to write stand out from the expected
    // colours.
    Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0xAB)};
    Check(device.ReadTexture(texture, level, {0, 0, width, height}, image.bytes.data()), "the texture reads back");
    return image;
}

Image ReadBack(Device &device, int width, int height) {
    RenderTargets back;
    // The back buffer has no texture id, so it is named by this flag and read through ReadTarget.
    back.backbuffer = true;
    Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0xAB)};
    Check(device.ReadTarget(back, 0, {0, 0, width, height}, image.bytes.data()), "the back buffer reads back");
    return image;
}

RenderTargets Targets(uint32_t texture, int level = 0) {
    RenderTargets t;
    t.colors[0] = texture;
    t.levels[0] = level;
    t.colorCount = 1;
    return t;
}

RenderTargets BackBuffer() {
    RenderTargets t;
    t.backbuffer = true;
    return t;
}

// A uniform block with `mvp` the identity and the named vec4 set.
std::vector<uint8_t> Uniforms(const CrossCompiledProgram &program, const char *name, const float value[4]) {
    // Uniforms that are not set below stay zero.
    std::vector<uint8_t> block(program.uniformBlockSize, 0);
    for (const ShaderUniform &u : program.uniforms) {
        if (u.name == "mvp") {
            // A stride of 0 means none was recorded, and columns are then 16 bytes apart.
            const uint32_t stride = u.matrixStride != 0 ? u.matrixStride : 16;
            for (int c = 0; c < 4; ++c) {
                const float one = 1.0f;
                // Element (c, c) of the matrix: with a stride of 16 the ones land at 0, 20, 40 and
                // 60 bytes from the uniform's offset.
                const size_t at = u.offset + c * stride + c * 4;
                if (at + 4 <= block.size()) std::memcpy(block.data() + at, &one, 4);
            }
        } else if (name != nullptr && u.name == name && u.offset + 16 <= block.size()) {
            std::memcpy(block.data() + u.offset, value, 16);
        }
    }
    return block;
}

// The texture has one level and takes its texels from a function of their position, so it need not
// be of one colour.
uint32_t Solid(Device &device, int width, int height, const std::function<Rgba(int, int)> &color) {
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = color(x, y);
            uint8_t *t = &texels[(size_t(y) * width + x) * 4];
            t[0] = uint8_t(c.r), t[1] = uint8_t(c.g), t[2] = uint8_t(c.b), t[3] = uint8_t(c.a);
        }
    }
    return device.CreateTexture({width, height, 1, PixelFormat::Rgba8, Swizzle::None}, texels.data());
}

// Draws of a program placed by its vertex index, from vertex 3 on, in its
// uniform colour.
void VertexIndexDraws(D3D11Device &d, SceneKit &kit, uint32_t target) {
    const CrossCompiledProgram fromThree = FromVertexThreeProgram();
    std::string error;
    const uint32_t program = d.CreateProgram(fromThree, error);
    Check(program != 0, "the vertex-index program is created: " + error);
    dx::Program *record = d.FindProgram(program);
    // In Direct3D 11 the vertex index a shader sees starts at 0 whatever the draw's first vertex
    // is. A program placed by that index needs the first vertex handed to it as a constant.
    Check(record != nullptr && record->needsBaseVertex, "it reads the base vertex");
    // The ring checks below read the record's layout, so there is nothing to go on with.
    if (record == nullptr) return;
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const std::vector<uint8_t> block = Uniforms(fromThree, "tint", green);
    DrawCommand draw = kit.DrawInto(target, 4, 4, program);
    draw.uniforms = block.data();
    draw.uniformSize = uint32_t(block.size());
    // The revision number tells the device whether the uniforms changed. The value is arbitrary,
    // but different contents need a different number.
    draw.uniformVersion = 77;
    draw.count = 3;
    draw.firstVertex = 3;
    d.Clear(kit.ClearOf(target, 0.0f, 0.0f, 0.0f, 1.0f));
    d.Draw(draw);
    CheckPixel(Read(d, target, 4, 4).At(3, 3), {0, 255, 0, 255}, "a draw from vertex 3 passes its base vertex");

    // The indices already hold 3 to 5, so the shader sees the right numbers with a base vertex of
    // 0. Adding 3 or the ignored 100 would move the triangle.
    const uint16_t indices[3] = {3, 4, 5};
    const uint32_t indexBuffer = d.CreateBuffer(sizeof indices, true, false, indices);
    DrawCommand indexed = draw;
    indexed.indexBuffer = indexBuffer;
    indexed.firstVertex = 100;  // ignored by an indexed draw
    d.Clear(kit.ClearOf(target, 0.0f, 0.0f, 0.0f, 1.0f));
    d.Draw(indexed);
    CheckPixel(Read(d, target, 4, 4).At(0, 3), {0, 255, 0, 255}, "an indexed draw passes base vertex 0");

    // New values under a new revision reach the shader.
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const std::vector<uint8_t> blueBlock = Uniforms(fromThree, "tint", blue);
    DrawCommand recoloured = draw;
    recoloured.uniforms = blueBlock.data();
    recoloured.uniformVersion = 78;
    d.Draw(recoloured);
    CheckPixel(Read(d, target, 4, 4).At(1, 1), {0, 0, 255, 255}, "a new uniform revision is uploaded");

    if (d.ConstantOffsets()) {
        // The uniforms just fill the ring; the base vertex then restarts it,
        // which discards them: they are uploaded again before the draw.
        d.Draw(indexed);  // base vertex 0, so the next draw's 3 is new
        const uint32_t size = record->layout.constantBufferBytes;
        // Leaves exactly one uniform block of space at the end of the ring, so the uniforms fit
        // and the base vertex after them does not.
        d.SetRingOffset(dx::kUniformRingBytes - size);
        const uint64_t generation = d.RingGeneration();
        // A new revision forces the upload that fills the ring.
        draw.uniformVersion = 79;
        d.Clear(kit.ClearOf(target, 0.0f, 0.0f, 0.0f, 1.0f));
        d.Draw(draw);
        CheckEq(d.RingGeneration(), generation + 1, "the base-vertex upload restarted the ring");
        // After the restart the base vertex takes the first 256 bytes and the uniforms follow.
        // Without the second upload the draw would read a block from the discarded contents.
        CheckEq(d.RingOffset(), 256u + size, "the base vertex, then the uniforms again");
        const Image image = Read(d, target, 4, 4);
        CheckPixel(image.At(0, 0), {0, 255, 0, 255}, "the draw after the restart has its uniforms");
        CheckPixel(image.At(3, 3), {0, 255, 0, 255}, "the draw after the restart has its uniforms");
        // The same revision in the same generation is not uploaded again.
        const uint32_t offset = d.RingOffset();
        d.Draw(draw);
        CheckEq(d.RingOffset(), offset, "unchanged uniforms and base vertex take no ring space");
    }
    d.DestroyProgram(program);
    d.DestroyBuffer(indexBuffer);
}

}  // namespace

void Scenes() {
    const std::pair<const char *, void (*)(SceneKit &)> scenes[] = {
        {"clear", scenes::ClearScene},
        {"triangle with back faces culled", scenes::TriangleScene},
        {"textured batch", scenes::TexturedBatchScene},
        {"render texture sampled after", scenes::RenderTextureScene},
        {"blit", scenes::BlitScene},
        {"masked and scissored clears", scenes::MaskedAndScissoredClearScene},
        {"mipmaps", scenes::MipmapScene},
        {"every colour format reads back", scenes::FormatReadBackScene},
        {"gray conversions", scenes::ConvertScene},
    };
    for (const auto &scene : scenes) {
        // Every scene gets a new device, so cached state and bound resources from one cannot hide
        // a mistake in the next.
        std::unique_ptr<D3D11Device> device = StartDevice(nullptr, 0, 0);
        if (!device) return;
        // Declared after the device, the kit is destroyed before it and does not outlive the
        // object it refers to.
        SceneKit kit(*device);
        std::printf("scene: %s\n", scene.first);
        scene.second(kit);
    }
}

void StateCaches() {
    std::unique_ptr<D3D11Device> device = StartDevice(nullptr, 0, 0);
    if (!device) return;
    D3D11Device &d = *device;
    SceneKit kit(d);
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint32_t target = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    DrawCommand draw = kit.DrawInto(target, 4, 4, kit.Flat());
    draw.layout = &SceneKit::PositionColorLayout();
    // One triangle with corners at 3 reaches past the clip space on two sides and so covers the
    // whole target.
    draw.vertexBuffers[0] = kit.Vertices({-1, -1, 3, -1, -1, 3}, red);
    draw.count = 3;

    // One object per distinct state, and none again for the same state.
    d.Draw(draw);
    // The counts are taken after the first draw, when the objects it needs exist. Later checks
    // measure growth from here, not absolute numbers.
    const size_t blends = d.BlendObjects(), samplers = d.SamplerObjects();
    const int rasters = d.RasterObjects(), depths = d.DepthObjects();
    ID3D11BlendState *bound = nullptr;
    // The getter adds a reference to the object it returns, which is why both results are released
    // below.
    d.NativeContext()->OMGetBlendState(&bound, nullptr, nullptr);
    d.Draw(draw);
    ID3D11BlendState *again = nullptr;
    d.NativeContext()->OMGetBlendState(&again, nullptr, nullptr);
    Check(bound != nullptr && bound == again, "a second draw keeps the bound blend object");
    if (bound != nullptr) bound->Release();
    if (again != nullptr) again->Release();
    CheckEq(d.BlendObjects(), blends, "the same blend state makes no object");
    CheckEq(d.RasterObjects(), rasters, "the same raster state makes no object");
    CheckEq(d.DepthObjects(), depths, "the same depth state makes no object");
    CheckEq(d.SamplerObjects(), samplers, "the same samplers make no object");
    draw.blend.enabled = true;
    draw.blend.srcColor = BlendFactor(33);  // out of range: one
    d.Draw(draw);
    draw.blend.srcColor = BlendFactor::One;
    d.Draw(draw);
    // Two draws add a single object: enabling blending makes a new state, and factor 33 is
    // normalised to one before the lookup.
    CheckEq(d.BlendObjects(), blends + 1, "an out-of-range factor shares the object of one");
    draw.depth.test = true;
    draw.depth.compare = 9;  // out of range: always
    d.Draw(draw);
    draw.depth.compare = 7;
    d.Draw(draw);
    // Later draws reuse this command and are not meant to test depth.
    draw.depth.test = false;
    CheckEq(d.DepthObjects(), depths + 1, "an out-of-range compare function shares the object of always");

    // Constant-colour factors see zero: one times the source plus zero.
    device->Clear(kit.ClearOf(target, 0.0f, 0.0f, 1.0f, 1.0f));
    // Red times the constant 0 plus the cleared blue times 1 leaves blue. Any other constant would
    // let red through.
    draw.blend.srcColor = draw.blend.srcAlpha = BlendFactor::ConstantColor;
    draw.blend.dstColor = draw.blend.dstAlpha = BlendFactor::One;
    d.Draw(draw);
    CheckPixel(Read(d, target, 4, 4).At(1, 1), {0, 0, 255, 255}, "blend factor 10 adds nothing");

    // A set whose second colour texture has another size binds only the first.
    const uint32_t small = kit.Texture(2, 2, PixelFormat::Rgba8, nullptr);
    RenderTargets two = Targets(target);
    two.colors[1] = small;
    two.colorCount = 2;
    dx::TargetSet set;
    // The first target sets the size of the set, 4 x 4 here, and the 2 x 2 texture is left out
    // without failing the call.
    Check(d.ResolveTargets(two, set) && set.colorCount == 1 && set.width == 4, "a smaller second target is skipped");
    const uint32_t same = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    two.colors[1] = same;
    Check(d.ResolveTargets(two, set) && set.colorCount == 2 && set.trackedCount == 2, "two targets of one size");
    RenderTargets none;
    // The count exceeds the eight slots of Direct3D 11 and none of them names a texture. The call
    // has to stay within the array and return false.
    none.colorCount = 9;
    Check(!d.ResolveTargets(none, set), "a set of empty slots does not resolve");

    // A texture about to be a target leaves every register whose binding
    // holds that level; another level of it stays bound.
    const uint32_t chain = kit.Texture(8, 8, PixelFormat::Rgba8, nullptr, 2);
    dx::Texture *record = d.FindTexture(chain);
    // The last argument is a mask of the levels the view covers: 1 for level 0, 2 for level 1 and
    // 3 for both. The first argument picks the stage, 1 for pixel and 0 for vertex.
    d.BindResource(1, 2, chain, d.LevelView(*record, 0), 1);
    d.BindResource(1, 5, chain, d.LevelView(*record, 1), 2);
    d.BindResource(0, 7, chain, record->view.Get(), 3);
    // Bindings are collected first and reach the context on a flush. Without it there would be
    // nothing bound for BindTargets to remove.
    d.FlushResources(0);
    d.FlushResources(1);
    Check(d.SingleTarget(chain, 0, set), "level 0 resolves as a target");
    // Direct3D 11 does not allow a subresource to be read by a shader and written as a target at
    // the same time, so conflicting views have to go first.
    d.BindTargets(set);
    ID3D11ShaderResourceView *views[8] = {};
    d.NativeContext()->PSGetShaderResources(0, 8, views);
    ID3D11ShaderResourceView *vertexView = nullptr;
    d.NativeContext()->VSGetShaderResources(7, 1, &vertexView);
    Check(views[2] == nullptr, "the level-0 binding is gone");
    Check(views[5] != nullptr, "the level-1 binding stays");
    // Its mask of 3 includes level 0, although the view also covers a level that is not a target.
    Check(vertexView == nullptr, "the all-levels vertex binding is gone");
    for (ID3D11ShaderResourceView *v : views)
        if (v != nullptr) v->Release();
    if (vertexView != nullptr) vertexView->Release();
    // Level 0 is still the bound target here, so the conflict now arises from the sampling side.
    d.BindResource(1, 3, chain, d.LevelView(*record, 0), 1);
    d.FlushResources(1);
    ID3D11ShaderResourceView *sampled = nullptr;
    d.NativeContext()->PSGetShaderResources(3, 1, &sampled);
    Check(sampled == d.DefaultView(), "sampling a level that is a target binds the default texture");
    if (sampled != nullptr) sampled->Release();
}

void Draws() {
    std::unique_ptr<D3D11Device> device = StartDevice(nullptr, 0, 0);
    if (!device) return;
    D3D11Device &d = *device;
    SceneKit kit(d);
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint32_t target = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    DrawCommand draw = kit.DrawInto(target, 4, 4, kit.Flat());
    draw.layout = &SceneKit::PositionColorLayout();
    draw.vertexBuffers[0] = kit.Vertices({-1, -1, 3, -1, -1, 3}, red);

    // No vertices: one draw counted and nothing else.
    const DeviceCounters before = d.Counters();
    // The command's count is still at its default, so nothing is rasterised and no texture is
    // bound.
    d.Draw(draw);
    const DeviceCounters after = d.Counters();
    Check(after.draws == before.draws + 1 && after.vertices == before.vertices && after.triangles == before.triangles &&
              after.textureBinds == before.textureBinds,
          "a draw of 0 vertices counts one draw only");

    // Equal generic values are not uploaded again (the textured program's
    // texture coordinates come from them).
    DrawCommand textured = kit.DrawInto(target, 4, 4, kit.Textured());
    textured.layout = draw.layout;
    textured.vertexBuffers[0] = draw.vertexBuffers[0];
    textured.count = 3;
    float generics[16][4] = {};
    textured.genericAttributes = generics;
    d.Draw(textured);
    const uint64_t uploads = d.GenericUploads();
    Check(uploads >= 1, "the first generic values are written");
    d.Draw(textured);
    CheckEq(d.GenericUploads(), uploads, "equal generic values write nothing");
    // Location 1 is the texture coordinate that the vertex layout does not supply. The pointer is
    // the same as before, so the device has to compare the contents to notice the change.
    generics[1][0] = 0.5f;
    d.Draw(textured);
    CheckEq(d.GenericUploads(), uploads + 1, "changed generic values are written");

    VertexIndexDraws(d, kit, target);

    // Three line vertices padded by one, then forty quad vertices: the quads
    // start at index 6 and need 11 quads of the index buffer.
    const uint8_t one[4] = {255, 255, 255, 255};
    const uint32_t white = kit.Texture(1, 1, PixelFormat::Rgba8, one);
    const uint32_t stripes = kit.Texture(10, 2, PixelFormat::Rgba8, nullptr);
    device->Clear(kit.ClearOf(stripes, 0.0f, 0.0f, 0.0f, 1.0f));
    // Four vertices, three for the lines and one of padding, so that the quads begin at a multiple
    // of four. At -5 they fall outside the target and cannot disturb its pixels.
    std::vector<float> positions(4 * 3, -5.0f), texcoords(4 * 2, 0.0f);  // lines off the target
    std::vector<uint8_t> colors(4 * 4, 255);
    for (int k = 0; k < 10; ++k) {
        // Ten quads of width 0.2 span the clip range from -1 to 1, which puts each on one column
        // of the ten-pixel target.
        const float x0 = -1.0f + 0.2f * k, x1 = x0 + 0.2f;
        const float corners[4][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, 1}};
        for (const auto &c : corners) {
            positions.insert(positions.end(), {c[0], c[1], 0.0f});
            texcoords.insert(texcoords.end(), {0.0f, 0.0f});
            colors.insert(colors.end(), {uint8_t(20 + 20 * k), 0, 0, 255});
        }
    }
    BatchCall calls[2];
    calls[0].mode = dx::kBatchLines;
    calls[0].vertexCount = 3;
    // The number of padding vertices after this call. The quads therefore start at vertex 4, which
    // is quad 1 of the shared index buffer, or index 6.
    calls[0].vertexAlignment = 1;
    calls[0].texture = white;
    calls[1].mode = dx::kBatchQuads;
    calls[1].vertexCount = 40;
    calls[1].texture = white;
    BatchCommand batch;
    static_cast<DrawCommand &>(batch) = kit.DrawInto(stripes, 10, 2, kit.Textured());
    batch.callTextureUnits = 1;
    const TextureBinding binding{white, {}};
    batch.textures = &binding;
    batch.textureCount = 1;
    batch.positions = positions.data();
    batch.texcoords = texcoords.data();
    batch.colors = colors.data();
    batch.vertexCount = 44;
    batch.calls = calls;
    batch.callCount = 2;
    const DeviceCounters batchBefore = d.Counters();
    d.DrawBatch(batch);
    const DeviceCounters batchAfter = d.Counters();
    CheckEq(batchAfter.draws - batchBefore.draws, uint64_t(2), "one draw a batch call");
    // The padding vertex is not counted, and ten quads count as 60 indices, not 40 vertices.
    CheckEq(batchAfter.vertices - batchBefore.vertices, uint64_t(3 + 60), "line vertices and quad indices");
    CheckEq(d.QuadCapacity(), dx::kStartQuads, "11 quads fit the first index buffer");
    const Image image = Read(d, stripes, 10, 2);
    for (int k = 0; k < 10; ++k)
        CheckPixel(image.At(k, 1), {20 + 20 * k, 0, 0, 255}, "quad " + std::to_string(k) + " after the lines");

    // A batch of more quads than the index buffer holds grows it to twice.
    const uint32_t many = 9000;
    // All positions are zero, so the quads have no area. This batch is about the growth of the
    // index buffer, not about pixels.
    std::vector<float> manyPositions(size_t(many) * 4 * 3, 0.0f);
    BatchCall quads;
    quads.mode = dx::kBatchQuads;
    quads.vertexCount = many * 4;
    BatchCommand big;
    static_cast<DrawCommand &>(big) = kit.DrawInto(stripes, 10, 2, kit.Flat());
    big.positions = manyPositions.data();
    big.vertexCount = many * 4;
    big.calls = &quads;
    big.callCount = 1;
    d.DrawBatch(big);
    CheckEq(d.QuadCapacity(), 2 * dx::kStartQuads, "9,000 quads double the index buffer");

    // A batch's normals reach a program that reads them, placed after the
    // positions in the stream buffer; without the normals the program sees
    // the generic value (0, 0, 0, 1).
    {
        const CrossCompiledProgram normalColour = NormalColourProgram();
        std::string error;
        const uint32_t program = d.CreateProgram(normalColour, error);
        Check(program != 0, "the normal-colour program is created: " + error);
        // The id is tested first because the record is used without a null check.
        Check(program != 0 && d.FindProgram(program)->readsLocation2, "it reads location 2");
        const float unused[4] = {};
        const std::vector<uint8_t> block = Uniforms(normalColour, nullptr, unused);
        const float trianglePositions[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
        const float triangleNormals[9] = {0.2f, 0.6f, 1.0f, 0.2f, 0.6f, 1.0f, 0.2f, 0.6f, 1.0f};
        BatchCall triangle;
        triangle.mode = dx::kBatchTriangles;
        triangle.vertexCount = 3;
        BatchCommand lit;
        static_cast<DrawCommand &>(lit) = kit.DrawInto(target, 4, 4, program);
        lit.uniforms = block.data();
        lit.uniformSize = uint32_t(block.size());
        lit.positions = trianglePositions;
        lit.normals = triangleNormals;
        lit.vertexCount = 3;
        lit.calls = &triangle;
        lit.callCount = 1;
        d.Clear(kit.ClearOf(target, 0.0f, 0.0f, 0.0f, 1.0f));
        d.DrawBatch(lit);
        // The normal is written as colour: 0.2, 0.6 and 1.0 times 255 give 51, 153 and 255.
        CheckPixel(Read(d, target, 4, 4).At(2, 1), {51, 153, 255, 255}, "the batch normals colour the triangle");
        d.DestroyProgram(program);
    }

    // The same draws with one whole uniform buffer per size class and the
    // base vertex in a buffer of its own.
    std::unique_ptr<D3D11Device> whole = StartDevice(nullptr, 0, 0, true);
    if (!whole) return;
    Check(!whole->ConstantOffsets() && whole->UniformRing() == nullptr, "no uniform ring");
    SceneKit wholeKit(*whole);
    VertexIndexDraws(*whole, wholeKit, wholeKit.Texture(4, 4, PixelFormat::Rgba8, nullptr));
    scenes::TexturedBatchScene(wholeKit);
    scenes::MaskedAndScissoredClearScene(wholeKit);
    scenes::MipmapScene(wholeKit);
}

void Passes() {
    // Bytecode in the cache that the device refuses is dropped and compiled again.
    uint64_t key = 0;
    const std::filesystem::path cached = dx::BytecodePath(dx::kBlitPixelSource, "ps_5_0", nullptr, key);
    // The right four-byte tag followed by zeros passes as a cache entry but is not a valid shader.
    std::vector<uint8_t> bogus(64, 0);
    std::memcpy(bogus.data(), "DXBC", 4);
    // Written before the device starts, so that the first blit finds this entry instead of
    // compiling the shader.
    dx::WriteCachedBytecode(cached, key, std::strlen(dx::kBlitPixelSource), bogus);
    std::vector<uint8_t> read;
    Check(dx::ReadCachedBytecode(cached, key, std::strlen(dx::kBlitPixelSource), read) && read == bogus,
          "the blit shader's cache file holds bytes the device refuses");

    std::unique_ptr<D3D11Device> device = StartDevice(nullptr, 0, 0);
    if (!device) return;
    D3D11Device &d = *device;
    SceneKit kit(d);

    // A full-mask clear with a scissor over the whole target clears directly.
    const uint32_t target = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    ClearCommand whole = kit.ClearOf(target, 0.2f, 0.4f, 0.6f, 0.8f);
    whole.scissorEnabled = true;
    // The rectangle spans -2 to 8 on both axes and so contains the whole 4 x 4 target. Clipped to
    // the target it restricts nothing.
    whole.scissor = {-2, -2, 10, 10};
    d.Clear(whole);
    // Readiness of the internal shader shows which path ran, since the pixels would look the same
    // either way. It must be asked before the masked clear below creates the shader.
    Check(!d.InternalShaderReady(dx::kClearShaders), "a whole-target scissor needs no clear pass");
    ClearCommand redOnly = kit.ClearOf(target, 1.0f, 1.0f, 1.0f, 1.0f);
    redOnly.colorMask = 1;
    d.Clear(redOnly);
    Check(d.InternalShaderReady(dx::kClearShaders), "a red-only clear is a pass");
    // Red becomes 255, while 0.4, 0.6 and 0.8 from the first clear remain as 102, 153 and 204.
    CheckPixel(Read(d, target, 4, 4).At(2, 1), {255, 102, 153, 204}, "a red-only clear leaves green, blue and alpha");

    // Eight targets cleared red-only by one pass.
    RenderTargets eight;
    for (int i = 0; i < 8; ++i) eight.colors[i] = kit.Texture(2, 2, PixelFormat::Rgba8, nullptr);
    eight.colorCount = 8;
    ClearCommand all8 = kit.ClearOf(0, 0.0f, 0.0f, 0.0f, 0.0f);
    all8.targets = eight;
    // A full clear to zero first gives the targets known contents, so the untouched channels can
    // be checked.
    d.Clear(all8);
    all8.color[0] = 1.0f;
    all8.colorMask = 1;
    d.Clear(all8);
    // The shaders are indexed by target count minus one, so eight targets use entry 7.
    Check(d.InternalShaderReady(dx::kClearShaders + 7), "eight targets take the eight-output clear");
    for (int i = 0; i < 8; ++i)
        CheckPixel(Read(d, eight.colors[i], 2, 2).At(1, 1), {255, 0, 0, 0}, "target " + std::to_string(i));

    // A scissored depth clear writes depth inside the rectangle only: a
    // draw at mid depth passes the depth test outside it alone.
    const uint32_t depth = kit.Texture(4, 4, PixelFormat::Depth, nullptr);
    RenderTargets withDepth = Targets(target);
    withDepth.depth = depth;
    ClearCommand background = kit.ClearOf(target, 0.0f, 0.0f, 0.0f, 1.0f);
    background.targets = withDepth;
    background.clearDepth = true;
    background.depth = 1.0f;
    d.Clear(background);
    ClearCommand box;
    box.targets = withDepth;
    box.clearDepth = true;
    box.depth = 0.0f;
    box.scissorEnabled = true;
    box.scissor = {1, 1, 2, 2};
    d.Clear(box);
    const uint8_t green[4] = {0, 255, 0, 255};
    DrawCommand draw = kit.DrawInto(target, 4, 4, kit.Flat());
    draw.targets = withDepth;
    draw.layout = &SceneKit::PositionColorLayout();
    draw.vertexBuffers[0] = kit.Vertices({-1, -1, 3, -1, -1, 3}, green);
    draw.count = 3;
    // Testing without writing keeps the depth values of the two clears as they are.
    draw.depth = {true, false, 1};  // less
    d.Draw(draw);
    const Image depthTested = Read(d, target, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The box starts at 1 and is two wide, so it covers pixels 1 and 2. Depth there is 0,
            // which the draw cannot be less than, and the black background stays.
            const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            CheckPixel(depthTested.At(x, y), inside ? Rgba{0, 0, 0, 255} : Rgba{0, 255, 0, 255},
                       "depth test at " + std::to_string(x) + "," + std::to_string(y));
        }

    // A negative destination width mirrors.
    const uint32_t ramp = Solid(d, 4, 1, [](int x, int) { return Rgba{40 * x + 10, 0, 0, 255}; });
    const uint32_t mirrored = kit.Texture(4, 1, PixelFormat::Rgba8, nullptr);
    // The destination starts at x = 4 and runs back to 0, so column 0 shows source column 3.
    d.Blit(Targets(ramp), {0, 0, 4, 1}, Targets(mirrored), {4, 0, -4, 1}, false);
    const Image mirror = Read(d, mirrored, 4, 1);
    for (int x = 0; x < 4; ++x)
        CheckPixel(mirror.At(x, 0), {40 * (3 - x) + 10, 0, 0, 255}, "mirrored column " + std::to_string(x));

    // A linear blit samples between texel centres, clamped at the edges.
    const uint32_t pair = Solid(d, 2, 1, [](int x, int) { return Rgba{200 * x, 0, 0, 255}; });
    const uint32_t stretched = kit.Texture(4, 1, PixelFormat::Rgba8, nullptr);
    d.Blit(Targets(pair), {0, 0, 2, 1}, Targets(stretched), {0, 0, 4, 1}, true);
    const Image linear = Read(d, stretched, 4, 1);
    // Destination centres map to 0.25, 0.75, 1.25 and 1.75 in the source, whose texel centres are
    // 0.5 and 1.5. The outer two clamp to 0 and 200; the inner two mix a quarter and three
    // quarters of 200.
    const int expected[4] = {0, 50, 150, 200};
    for (int x = 0; x < 4; ++x)
        CheckPixel(linear.At(x, 0), {expected[x], 0, 0, 255}, "linear blit column " + std::to_string(x));
    // This can be checked only after a blit, because the shader is loaded, refused and compiled on
    // first use.
    Check(dx::ReadCachedBytecode(cached, key, std::strlen(dx::kBlitPixelSource), read) && read != bogus,
          "the refused bytecode was compiled again into the cache");

    // Even sizes take the 2 x 2 box.
    std::vector<uint8_t> texels(4 * 2 * 4, 255);
    for (int i = 0; i < 8; ++i) texels[size_t(i) * 4] = uint8_t(20 * i);
    const uint32_t even = kit.Texture(4, 2, PixelFormat::Rgba8, texels.data(), 2);
    d.GenerateMipmaps(even);
    const Image level1 = Read(d, even, 2, 1, 1);
    // Texels 0 and 1 of the first row and 4 and 5 of the second hold 0, 20, 80 and 100, whose mean
    // is 50.
    CheckPixel(level1.At(0, 0), {(0 + 20 + 80 + 100) / 4, 255, 255, 255}, "the box of the first 2 x 2");
    CheckPixel(level1.At(1, 0), {(40 + 60 + 120 + 140) / 4, 255, 255, 255}, "the box of the second 2 x 2");

    // A blit of a level onto itself equals the same blit between two textures.
    const auto pattern = [](int x, int y) { return Rgba{60 * x, 60 * y, 30 * (x + y), 255}; };
    const uint32_t self = Solid(d, 4, 4, pattern);
    const uint32_t from = Solid(d, 4, 4, pattern);
    const uint32_t to = Solid(d, 4, 4, pattern);
    // Source and destination overlap at texel (1, 1). The device has to read from a separate copy,
    // as the same texture cannot be sampled and drawn to at once.
    d.Blit(Targets(self), {0, 0, 2, 2}, Targets(self), {1, 1, 3, 3}, false);
    d.Blit(Targets(from), {0, 0, 2, 2}, Targets(to), {1, 1, 3, 3}, false);
    const Image selfImage = Read(d, self, 4, 4), twoImage = Read(d, to, 4, 4);
    Check(selfImage.bytes == twoImage.bytes, "a self-blit equals a blit between two textures");
    // Texel 3 is the third of three, with its centre at 2.5 / 3 of the width. That is 1.67 in the
    // two-texel source, so nearest sampling picks texel 1.
    CheckPixel(twoImage.At(3, 3), pattern(1, 1), "the scaled blit's last texel");

    // Copies between textures of one format are plain copies; another
    // format takes the copy pass.
    const uint32_t copy = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    // The rectangle at (1, 2) lands at (0, 1), so destination (1, 2) comes from source (2, 3).
    d.CopyToTexture(Targets(from), {1, 2, 2, 2}, copy, 0, 0, 1);
    Check(!d.InternalShaderReady(dx::kCopyShader), "a copy of one format is a subresource copy");
    CheckPixel(Read(d, copy, 4, 4).At(1, 2), pattern(2, 3), "the copied texel");
    const uint32_t halfFloat = kit.Texture(4, 4, PixelFormat::Rgba16F, nullptr);
    d.CopyToTexture(Targets(from), {1, 2, 2, 2}, halfFloat, 0, 0, 1);
    Check(d.InternalShaderReady(dx::kCopyShader), "a copy to another format is a pass");
    // Starting one row down shifts the result up: (1, 2) of the half-float texture, which holds
    // the pattern's (2, 3), arrives at (1, 1).
    d.CopyToTexture(Targets(halfFloat), {0, 1, 4, 3}, copy, 0, 0, 0);
    CheckPixel(Read(d, copy, 4, 4).At(1, 1), pattern(2, 3), "through a half-float texture and back");
    // Overlapping rectangles of one level.
    d.CopyToTexture(Targets(self), {0, 0, 3, 3}, self, 0, 1, 1);
    const Image shifted = Read(d, self, 4, 4);
    CheckPixel(shifted.At(3, 3), selfImage.At(2, 2), "an overlapping copy reads the rectangle before the copy");
    CheckPixel(shifted.At(1, 1), selfImage.At(0, 0), "an overlapping copy reads the rectangle before the copy");
}

void WindowPasses() {
    HWND window = OpenWindow(16, 8);
    if (window == nullptr) return;
    {
        // The inner block ends the device's life before the window is destroyed, since its swap
        // chain presents to that window.
        std::unique_ptr<D3D11Device> device = StartDevice(window, 16, 8);
        if (!device) return;
        D3D11Device &d = *device;
        SceneKit kit(d);
        // Rows of one colour each, blitted to the back buffer: its top row is
        // the texture's last.
        const auto rows = [](int, int y) { return Rgba{30 * y, 255 - 30 * y, 0, 255}; };
        const uint32_t texture = Solid(d, 16, 8, rows);
        // Both rectangles are given in the same orientation, yet row 0 read from the back buffer
        // is texture row 7, {210, 45, 0, 255}, because the two store their rows in opposite order.
        d.Blit(Targets(texture), {0, 0, 16, 8}, BackBuffer(), {0, 0, 16, 8}, false);
        const Image back = ReadBack(d, 16, 8);
        for (int y = 0; y < 8; ++y)
            CheckPixel(back.At(5, y), rows(0, 7 - y), "back-buffer row " + std::to_string(y) + " after a blit");

        // A blit from the back buffer into a texture flips back.
        const uint32_t unflipped = kit.Texture(16, 8, PixelFormat::Rgba8, nullptr);
        d.Blit(BackBuffer(), {0, 0, 16, 8}, Targets(unflipped), {0, 0, 16, 8}, false);
        const Image again = Read(d, unflipped, 16, 8);
        for (int y = 0; y < 8; ++y)
            CheckPixel(again.At(12, y), rows(0, y), "texture row " + std::to_string(y) + " blitted from the back buffer");

        // A copy from the back buffer writes the rows in reverse order.
        const uint32_t copied = kit.Texture(16, 8, PixelFormat::Rgba8, nullptr);
        // A copy has to reverse the rows as well, or the texture would hold the picture upside
        // down. Reading row 0 gives the back buffer's row 7.
        d.CopyToTexture(BackBuffer(), {0, 0, 16, 8}, copied, 0, 0, 0);
        const Image image = Read(d, copied, 16, 8);
        for (int y = 0; y < 8; ++y)
            CheckPixel(image.At(9, y), back.At(9, 7 - y), "copied row " + std::to_string(y));

        // One raster object for the back buffer with one winding and a
        // texture with the other.
        const uint8_t red[4] = {255, 0, 0, 255};
        const uint8_t one[4] = {255, 255, 255, 255};
        const uint32_t vertices = kit.Vertices({-1, -1, 3, -1, -1, 3}, red);
        DrawCommand onBack = kit.DrawInto(0, 16, 8, kit.Flat());
        onBack.targets = BackBuffer();
        onBack.layout = &SceneKit::PositionColorLayout();
        onBack.vertexBuffers[0] = vertices;
        onBack.count = 3;
        onBack.raster.frontFace = 1;
        d.Draw(onBack);
        const int rasters = d.RasterObjects();
        // The viewport carries over from the back-buffer draw, which fits because this texture is
        // also 16 x 8.
        DrawCommand onTexture = onBack;
        onTexture.targets = Targets(copied);
        onTexture.raster.frontFace = 0;
        d.Draw(onTexture);
        // The device flips the winding for textures, so front face 1 on the back buffer and 0 on
        // the texture reach the same object.
        CheckEq(d.RasterObjects(), rasters, "opposite windings on the back buffer and a texture share an object");
        CheckPixel(ReadBack(d, 16, 8).At(0, 7), {255, 0, 0, 255}, "the back-buffer draw");
        Check(d.Present(0, false), "Present after the passes");

        // The texture drawn last before Present is sampled in the next frame.
        const uint8_t blue[4] = {0, 0, 255, 255};
        const uint32_t canvas = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
        DrawCommand fill = kit.DrawInto(canvas, 4, 4, kit.Flat());
        fill.layout = &SceneKit::PositionColorLayout();
        fill.vertexBuffers[0] = kit.Vertices({-1, -1, 3, -1, -1, 3}, blue);
        fill.count = 3;
        d.Draw(fill);
        // Present falls between drawing the texture and sampling it, so the drawn contents and the
        // tracking of its use as a target must carry over the frame boundary.
        d.Present(0, false);
        const TextureBinding sampled{canvas, {}};
        DrawCommand show = kit.DrawInto(0, 16, 8, kit.Textured());
        show.targets = BackBuffer();
        show.layout = &SceneKit::PositionColorLayout();
        // White vertices let the texture's colour through unchanged. The layout has no texture
        // coordinates, which does not matter because the canvas is blue throughout.
        show.vertexBuffers[0] = kit.Vertices({-1, -1, 3, -1, -1, 3}, one);
        show.count = 3;
        show.textures = &sampled;
        show.textureCount = 1;
        d.Draw(show);
        CheckPixel(ReadBack(d, 16, 8).At(0, 7), {0, 0, 255, 255}, "a texture drawn before Present samples as drawn");
    }
    DestroyWindow(window);
}

void Timers() {
    std::unique_ptr<D3D11Device> device = StartDevice(nullptr, 0, 0);
    if (!device) return;
    D3D11Device &d = *device;
    Check(d.TimersSupported() && d.TimestampsSupported(), "timers and timestamps are supported");
    if (!d.TimersSupported()) return;
    SceneKit kit(d);
    const uint32_t target = kit.Texture(4, 4, PixelFormat::Rgba8, nullptr);
    unsigned long long tag = 0, nanoseconds = 0;
    // Polls until the oldest result is there; results come without waiting,
    // so the GPU is finished between polls.
    const auto pollTimer = [&] {
        // The limit turns a result that does not arrive into a failed check instead of an endless
        // loop.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (d.PollTimer(tag, nanoseconds)) return true;
            d.Finish();
        }
        return false;
    };
    const auto pollTimestamp = [&] {
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (d.PollTimestamp(tag, nanoseconds)) return true;
            d.Finish();
        }
        return false;
    };

    // Ending without a timer open must do nothing; a stray result would shift the order of all the
    // tags checked below.
    d.EndTimer();
    Check(!d.PollTimer(tag, nanoseconds), "EndTimer alone makes no result");
    for (unsigned long long t = 1; t <= 8; ++t) {
        Check(d.BeginTimer(t), "timer " + std::to_string(t) + " begins");
        // The refused call must not replace the open timer's tag, which the polls further down
        // would reveal as 100.
        Check(!d.BeginTimer(100), "a second BeginTimer while one is open fails");
        d.Clear(kit.ClearOf(target, 1.0f, 0.0f, 0.0f, 1.0f));
        d.EndTimer();
    }
    // Eight results are waiting unread, and starting another would need the place of one of them.
    Check(!d.BeginTimer(9), "a ninth pending timer is refused");
    Check(pollTimer() && tag == 1, "the first timer comes back first");
    // Reading a result frees its place, so a single poll is enough for one more timer.
    Check(d.BeginTimer(9), "after one poll a timer begins again");
    d.EndTimer();
    for (unsigned long long expected = 2; expected <= 9; ++expected)
        Check(pollTimer() && tag == expected, "timer " + std::to_string(expected) + " in begin order");
    Check(!d.PollTimer(tag, nanoseconds), "nothing pending");

    // Timestamps wait for the Present that closes their frame.
    Check(d.WriteTimestamp(41), "a timestamp is written");
    // Finishing the GPU's work rules out a late result as the reason for the next poll returning
    // false.
    d.Finish();
    Check(!d.PollTimestamp(tag, nanoseconds), "PollTimestamp before Present is false");
    d.Present(0, false);
    Check(pollTimestamp() && tag == 41, "after Present the timestamp comes back");
    unsigned long long first = 0;
    Check(d.WriteTimestamp(42) && d.WriteTimestamp(43), "two timestamps in a frame");
    d.Present(0, false);
    Check(pollTimestamp() && tag == 42, "the frame's first timestamp");
    first = nanoseconds;
    // Equal times are accepted, as nothing is drawn between the two and the clock may not advance.
    Check(pollTimestamp() && tag == 43 && nanoseconds >= first, "the second, not earlier");

    // Eight frames can wait; the ninth frame's first timestamp fails.
    for (unsigned long long frame = 0; frame < 8; ++frame) {
        // One timestamp per frame is enough to occupy a frame's group until it is read.
        Check(d.WriteTimestamp(100 + frame), "frame " + std::to_string(frame) + " writes its timestamp");
        d.Present(0, false);
    }
    Check(!d.WriteTimestamp(108), "the ninth frame's timestamp is refused");
    Check(pollTimestamp() && tag == 100, "the oldest frame's timestamp");
    // Polling the last timestamp of frame 100 released its group, so the tag refused above is now
    // accepted.
    Check(d.WriteTimestamp(108), "its group is free again");
    d.Present(0, false);
    // Starts at 101 because 100 was read above, and ends with the retried 108, whose frame was
    // closed by the Present just before.
    for (unsigned long long expected = 101; expected <= 108; ++expected)
        Check(pollTimestamp() && tag == expected, "timestamp " + std::to_string(expected) + " in write order");
}

}  // namespace zm_test::d3d11
