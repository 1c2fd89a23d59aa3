// Cost of one flush of raylib's render batch through the emulation: 256
// sprite calls over four textures drawn to a device that does nothing.
// Prints microseconds per flush and heap allocations per flush after the first.
#include "infra/rhi/emu.h"
#include "infra/rhi/emu_draw.h"
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/native_state.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Times repeated calls to the backend table's DrawBatch with the GPU work taken out, so what
// remains is the emulation's own CPU cost. The replaced operator new and delete count heap
// allocations for the whole process. NullDevice, a fixed window size and a canned shader
// reflection are registered through hooks before Init, so no driver, window or shader compiler of
// the bench's own is needed. main then builds one batch by hand, flushes it once untimed, and
// averages the time and the allocation count over many identical flushes.
std::atomic<uint64_t> allocations{0};

}  // namespace

// Array new also lands here, since the default operator new[] forwards to this one. Memory taken
// with malloc directly is not counted.
void *operator new(std::size_t size) {
    // Relaxed order is enough: the value is a bare count and no other data is published through
    // it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhaustion and thrown as bad_alloc, so
    // an empty request asks for one byte.
    if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// gcc inlines these into new-expressions and then takes the free for a
// mismatch, not seeing that the operator new it pairs with is ours too.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Both forms must free with std::free, because the memory comes from malloc above. The sized form
// is the one a compiler may call when it knows the object's size.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using namespace infra::rhi;

// A device whose calls succeed or report a feature as absent without touching any graphics API.
// Creation hands out ids, reads return false, and the timer and timestamp calls agree with their
// Supported answers, which are false too.
class NullDevice final : public Device {
public:
    NullDevice() {
        caps_.maxTextureSize = 16384;
        caps_.maxColorTargets = 8;
        caps_.textureSwizzle = true;
        description_.api = "null";
    }
    const DeviceDescription &Description() const override { return description_; }
    const DeviceCaps &Caps() const override { return caps_; }
    const DeviceCounters &Counters() override { return counters_; }
    // Textures, buffers and programs draw ids from the same counter, so an id is not shared
    // between kinds. The increment comes first, which makes the first id 1 and not 0.
    uint32_t CreateTexture(const TextureInfo &, const void *) override { return ++next_; }
    void DestroyTexture(uint32_t) override {}
    void UpdateTexture(uint32_t, int, const Rect &, const void *) override {}
    void GenerateMipmaps(uint32_t) override {}
    void CopyToTexture(const RenderTargets &, const Rect &, uint32_t, int, int, int) override {}
    void ConvertTexture(uint32_t, uint32_t, Swizzle) override {}
    void Blit(const RenderTargets &, const Rect &, const RenderTargets &, const Rect &, bool) override {}
    bool ReadTexture(uint32_t, int, const Rect &, void *) override { return false; }
    bool ReadTarget(const RenderTargets &, int, const Rect &, void *) override { return false; }
    uint32_t CreateBuffer(uint32_t, bool, bool, const void *) override { return ++next_; }
    void DestroyBuffer(uint32_t) override {}
    void UpdateBuffer(uint32_t, uint32_t, uint32_t, const void *) override {}
    uint32_t CreateProgram(const CrossCompiledProgram &, std::string &) override { return ++next_; }
    void DestroyProgram(uint32_t) override {}
    void Draw(const DrawCommand &) override {}
    // The one drawing call that leaves a trace: it adds the number of calls in the command, not
    // one for the command.
    void DrawBatch(const BatchCommand &command) override { counters_.draws += command.callCount; }
    void Clear(const ClearCommand &) override {}
    bool Present(int, bool) override { return true; }
    void Resize(int, int) override {}
    int SwapchainWidth() const override { return 1280; }
    int SwapchainHeight() const override { return 720; }
    bool TearingSupported() const override { return false; }
    void Finish() override {}
    bool BeginTimer(unsigned long long) override { return false; }
    void EndTimer() override {}
    bool PollTimer(unsigned long long &, unsigned long long &) override { return false; }
    bool TimersSupported() const override { return false; }
    bool TimestampsSupported() const override { return false; }
    bool WriteTimestamp(unsigned long long) override { return false; }
    bool PollTimestamp(unsigned long long &, unsigned long long &) override { return false; }

private:
    DeviceDescription description_;
    DeviceCaps caps_;
    DeviceCounters counters_;
    uint32_t next_ = 0;
};

// Matches the factory signature that SetDeviceFactory takes. The create info is ignored and the
// error string stays untouched, since construction has nothing to report.
std::unique_ptr<Device> MakeNullDevice(const DeviceCreateInfo &, std::string &) { return std::make_unique<NullDevice>(); }

WindowSurface Window() {
    WindowSurface window;
    window.renderWidth = 1280;
    window.renderHeight = 720;
    return window;
}

// The reflection of raylib's default program: mvp, colDiffuse, texture0.
bool DefaultProgram(const std::string &, const std::string &, ShaderTarget, CrossCompiledProgram &out,
                    const CrossCompileOptions &) {
    // Starts from a fresh value so nothing left in the caller's object survives. The sources and
    // the target are ignored: both stages get the same reflection.
    out = CrossCompiledProgram{};
    ShaderUniform mvp;
    mvp.name = "mvp";
    mvp.offset = 0;
    mvp.vecSize = 4;
    mvp.columns = 4;
    mvp.matrixStride = 16;
    // Four columns at a stride of 16 bytes make 64, which is why colDiffuse starts at offset 64.
    // Its 16 bytes end at 80, the block size set below; the three numbers must change together.
    mvp.size = 64;
    ShaderUniform color;
    color.name = "colDiffuse";
    color.offset = 64;
    color.vecSize = 4;
    color.columns = 1;
    color.size = 16;
    out.uniforms = {mvp, color};
    ShaderSampler sampler;
    sampler.name = "texture0";
    out.samplers = {sampler};
    out.uniformBlockSize = 80;
    return true;
}

}  // namespace

int main() {
    SetTraceLogLevel(LOG_WARNING);
    // The factory is registered for the same API that is selected below, and all the hooks are in
    // place before Init runs.
    SetDeviceFactory(GraphicsApi::Vulkan, MakeNullDevice);
    SetWindowSurfaceQuery(Window);
    SetProgramCompiler(DefaultProgram);
    SelectGraphicsApi(GraphicsApi::Vulkan);
    const rlNativeBackend &table = *rlGetNativeBackend();
    if (!table.Init(1280, 720)) return 1;
    const unsigned int vs = table.rlCompileShader("vs", 0x8B31);
    const unsigned int fs = table.rlCompileShader("fs", 0x8B30);
    const unsigned int program = table.rlLoadShaderProgram(vs, fs);
    unsigned int textures[4];
    for (unsigned int &texture : textures) texture = table.rlLoadTexture(nullptr, 64, 64, 7, 1);

    constexpr int kCalls = 256, kVertices = kCalls * 4;
    std::vector<float> positions(kVertices * 3), texcoords(kVertices * 2), normals(kVertices * 3);
    std::vector<unsigned char> colors(kVertices * 4);
    std::vector<rlDrawCall> draws(kCalls);
    // Each call is one quad of 4 vertices. The textures go 0, 1, 2, 3, 0 and so on, so no two
    // neighbouring calls share one and the batch keeps its 256 texture changes.
    for (int i = 0; i < kCalls; i++) draws[i] = rlDrawCall{0x0007, 4, 0, textures[i % 4]};
    rlVertexBuffer buffer = {};
    // Counted in quads, not vertices: 1024 / 4 = 256.
    buffer.elementCount = kVertices / 4;
    // The batch only points into these vectors, so they must neither be resized nor destroyed
    // while flushes run. Their contents stay zero.
    buffer.vertices = positions.data();
    buffer.texcoords = texcoords.data();
    buffer.normals = normals.data();
    buffer.colors = colors.data();
    for (int i = 0; i < 4; i++) buffer.vboId[i] = 1;
    rlRenderBatch batch = {1, 0, &buffer, draws.data(), kCalls, 0.0f};
    int locs[32];
    // Minus one marks a location the shader does not have; only the three names that
    // DefaultProgram reports are filled in afterwards.
    for (int &loc : locs) loc = -1;
    locs[6] = table.rlGetLocationUniform(program, "mvp");
    locs[12] = table.rlGetLocationUniform(program, "colDiffuse");
    locs[15] = table.rlGetLocationUniform(program, "texture0");
    const unsigned int extra[4] = {};
    const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    auto flush = [&] { table.DrawBatch(&batch, kVertices, program, locs, extra, 4, identity, identity, identity, identity); };
    // Left out of the figures, so that one-time setup on the first use of the batch does not count
    // as a cost per flush.
    flush();
    constexpr int kFlushes = 20000;
    const uint64_t allocationsBefore = allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFlushes; i++) flush();
    const auto end = std::chrono::steady_clock::now();
    // Read before printf, whose own allocations would otherwise be added. The average hides rare
    // ones: 20000 allocations print as 1.000, while a single one in the whole run prints as 0.000.
    const uint64_t allocated = allocations.load() - allocationsBefore;
    const double micros = std::chrono::duration<double, std::micro>(end - start).count() / kFlushes;
    std::printf("emulation batch: %.3f us per flush of %d calls, %.3f allocations per flush\n", micros, kCalls,
                (double)allocated / kFlushes);
    table.Close();
    SelectGraphicsApi(GraphicsApi::OpenGL);
    return 0;
}
