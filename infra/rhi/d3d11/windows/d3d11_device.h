// The render device on Direct3D 11 with a flip-model swap chain. The runtime
// is loaded by name from the system folder, so a machine without it starts
// the OpenGL path instead; shaders are compiled at run time through the
// per-user bytecode cache. Main thread only: the device is single-threaded.
#pragma once

#include "infra/rhi/d3d11/d3d11_common.h"
#include "infra/rhi/d3d11/draw_plan.h"
#include "infra/rhi/d3d11/pipeline_state.h"
#include "infra/rhi/d3d11/program_layout.h"
#include "infra/rhi/device.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <d3d11_1.h>
#include <d3dcompiler.h>
#include <dxgi1_6.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace infra::rhi {

namespace d3d11 {

// The four entry points, each null when its library or symbol is missing.
struct Runtime {
    PFN_D3D11_CREATE_DEVICE createDevice = nullptr;
    HRESULT(WINAPI *createFactory2)(UINT, REFIID, void **) = nullptr;
    HRESULT(WINAPI *createFactory1)(REFIID, void **) = nullptr;
    pD3DCompile compile = nullptr;
};

// Loaded once per process and never unloaded.
const Runtime &Libraries();

// Owns one reference; taking the address for an out-parameter releases first.
template <typename T>
class Com {
public:
    Com() = default;
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    Com(Com &&other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Com &operator=(Com &&other) noexcept {
        if (this != std::addressof(other)) {
            Reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    ~Com() { Reset(); }
    void Reset() {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }
    T **operator&() {
        Reset();
        return &p_;
    }
    T *operator->() const { return p_; }
    T *Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    template <typename U>
    Com<U> As() const {
        Com<U> out;
        if (p_ != nullptr) p_->QueryInterface(__uuidof(U), reinterpret_cast<void **>(&out));
        return out;
    }

private:
    T *p_ = nullptr;
};

Com<IDXGIFactory1> CreateFactory(const Runtime &runtime, bool debug);
Com<IDXGIAdapter1> ChooseAdapter(IDXGIFactory1 *factory);
HRESULT CreateD3DDevice(const Runtime &runtime, IDXGIAdapter1 *adapter, bool debug, Com<ID3D11Device> &device,
                        Com<ID3D11DeviceContext> &context, D3D_FEATURE_LEVEL &level);

// Writes one line to the debugger output.
void DebugLine(const std::string &text);

// CompileHlslWith over the runtime's compiler, each compile on its own thread
// with a 256 MiB stack reservation.
bool CompileHlsl(pD3DCompile compile, std::string_view source, const char *target, const ShaderMacro *macros,
                 std::vector<uint8_t> &bytes, std::string &error, bool *fromCache = nullptr);

struct Texture {
    Com<ID3D11Texture2D> texture;
    Com<ID3D11ShaderResourceView> view;
    std::vector<Com<ID3D11RenderTargetView>> targetViews;
    std::vector<Com<ID3D11ShaderResourceView>> levelViews;
    Com<ID3D11DepthStencilView> depthView;
    TextureInfo info{1, 1, 1, PixelFormat::Rgba8, Swizzle::None};
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    uint32_t bytes = 4;
    uint32_t targetLevels = 0;        // bit l: level l is a bound render target
    uint64_t registers[2] = {0, 0};   // bit r: bound at register r (vertex, pixel)
    bool alive = false;
};

struct Buffer {
    Com<ID3D11Buffer> buffer;
    uint32_t size = 0;  // as asked, before rounding
    bool alive = false;
};

struct Program {
    Com<ID3D11VertexShader> vertexShader;
    Com<ID3D11PixelShader> pixelShader;
    std::vector<uint8_t> vertexBytecode;
    std::vector<ShaderInput> inputs;
    ProgramLayout layout;
    bool needsBaseVertex = false;
    bool readsLocation2 = false;
    uint64_t serial = 0;
    // The draw path's record of the last uniform upload.
    int64_t ringGeneration = -1;
    uint32_t ringOffset = 0;
    uint64_t revision = 0;
    float driver[4] = {};
    bool alive = false;
};

struct InputLayout {
    Com<ID3D11InputLayout> layout;
    bool usesGenerics = false;
    bool valid = false;
};

struct Staging {
    Com<ID3D11Texture2D> texture;
    int width = 0;
    int height = 0;
};

// One shader-resource register of a stage.
struct ResourceRegister {
    ID3D11ShaderResourceView *view = nullptr;  // owned by the texture record
    uint32_t texture = 0;
    uint32_t levels = 0;
};

struct SamplerRegister {
    uint64_t key = 0;
    bool valid = false;
    ID3D11SamplerState *object = nullptr;  // owned by the sampler map
};

struct ConstantBinding {
    ID3D11Buffer *buffer = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    bool valid = false;
};

struct VertexSlot {
    ID3D11Buffer *buffer = nullptr;
    uint32_t stride = 0;
    uint32_t offset = 0;
    bool operator==(const VertexSlot &) const = default;
};

// One resolved render-target configuration. Views are owned by their
// texture records or the swap chain.
struct TargetSet {
    ID3D11RenderTargetView *colors[8] = {};
    uint32_t colorCount = 0;  // highest used slot + 1
    ID3D11DepthStencilView *depth = nullptr;
    uint32_t tracked[8] = {};
    uint32_t trackedLevels[8] = {};  // 1 << mip level
    uint32_t trackedCount = 0;
    int width = 0;
    int height = 0;
    bool backbuffer = false;
};

// A uniform buffer of one 256-byte size class, without constant-buffer offsets.
struct SizedUniforms {
    Com<ID3D11Buffer> buffer;
    uint64_t serial = 0;
    uint64_t revision = 0;
    float driver[4] = {};
    bool written = false;
};

// The constants of an internal pass ("ZelmoranPass").
struct PassConstants {
    float color[4] = {};
    float mapping[4] = {};
    float origin[4] = {};
    int32_t ints[4] = {};
    float depth[4] = {};
};
static_assert(sizeof(PassConstants) == 80);

// One full-screen triangle into a target set.
struct Pass {
    TargetSet targets;
    D3D11_VIEWPORT viewport{0, 0, 0, 0, 0, 1};
    bool scissor = false;
    D3D11_RECT rect{};
    ID3D11PixelShader *shader = nullptr;  // none: a depth-only pass
    bool source = false;
    uint32_t sourceTexture = 0;
    ID3D11ShaderResourceView *sourceView = nullptr;
    uint32_t sourceLevels = 0;
    bool linear = false;
    BlendState blend{false, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::SrcAlpha,
                     BlendFactor::OneMinusSrcAlpha, kBlendAdd, kBlendAdd, 15};
    bool depthTest = false;
    bool depthWrite = true;
    uint8_t depthFunction = 3;  // less or equal
    PassConstants constants;
};

// The internal pixel shaders, each compiled on first use.
enum PassShader { kMipmapShader = 0, kCopyShader, kConvertShader, kBlitShader, kClearShaders };
constexpr int kPassShaders = kClearShaders + 8;  // one clear shader per colour-target count

struct TimerSlot {
    Com<ID3D11Query> disjoint;
    Com<ID3D11Query> start;
    Com<ID3D11Query> end;
    unsigned long long tag = 0;
};

struct TimestampEntry {
    Com<ID3D11Query> query;  // made on the entry's first use
    unsigned long long tag = 0;
    uint32_t group = 0;
};

// The timestamps written between two presents share one disjoint query.
struct TimestampGroup {
    Com<ID3D11Query> disjoint;
    uint32_t pending = 0;
    bool open = false;
};

}  // namespace d3d11

class D3D11Device final : public Device {
public:
    D3D11Device() = default;
    ~D3D11Device() override;
    D3D11Device(const D3D11Device &) = delete;
    D3D11Device &operator=(const D3D11Device &) = delete;

    // False with one line of text; the caller then destroys the device.
    bool Initialize(const DeviceCreateInfo &info, std::string &error);
    // Before Initialize: uniforms in one whole buffer per size class, as on
    // a runtime without constant-buffer offsets, even where they exist.
    void UseWholeConstantBuffers() { wholeConstantBuffers_ = true; }

    const DeviceDescription &Description() const override { return description_; }
    const DeviceCaps &Caps() const override { return caps_; }
    const DeviceCounters &Counters() override { return counters_; }

    uint32_t CreateTexture(const TextureInfo &info, const void *data) override;
    void DestroyTexture(uint32_t id) override;
    void UpdateTexture(uint32_t id, int level, const Rect &rect, const void *data) override;
    void GenerateMipmaps(uint32_t id) override;
    void CopyToTexture(const RenderTargets &source, const Rect &sourceRect, uint32_t texture, int level, int x,
                       int y) override;
    void ConvertTexture(uint32_t source, uint32_t destination, Swizzle swizzle) override;
    void Blit(const RenderTargets &source, const Rect &sourceRect, const RenderTargets &destination,
              const Rect &destinationRect, bool linear) override;
    bool ReadTexture(uint32_t id, int level, const Rect &rect, void *out) override;
    bool ReadTarget(const RenderTargets &targets, int attachment, const Rect &rect, void *out) override;

    uint32_t CreateBuffer(uint32_t size, bool index, bool dynamic, const void *data) override;
    void DestroyBuffer(uint32_t id) override;
    void UpdateBuffer(uint32_t id, uint32_t offset, uint32_t size, const void *data) override;

    uint32_t CreateProgram(const CrossCompiledProgram &program, std::string &error) override;
    void DestroyProgram(uint32_t id) override;

    void Draw(const DrawCommand &command) override;
    void DrawBatch(const BatchCommand &command) override;
    void Clear(const ClearCommand &command) override;

    bool Present(int interval, bool allowTearing) override;
    void Resize(int width, int height) override;
    int SwapchainWidth() const override { return width_; }
    int SwapchainHeight() const override { return height_; }
    bool TearingSupported() const override { return tearing_; }
    void Finish() override;

    bool BeginTimer(unsigned long long tag) override;
    void EndTimer() override;
    bool PollTimer(unsigned long long &tag, unsigned long long &nanoseconds) override;
    bool TimersSupported() const override { return timersSupported_; }
    bool TimestampsSupported() const override { return timersSupported_; }
    bool WriteTimestamp(unsigned long long tag) override;
    bool PollTimestamp(unsigned long long &tag, unsigned long long &nanoseconds) override;

    // For the draw and pass code and for inspection.
    ID3D11Device *NativeDevice() const { return device_.Get(); }
    ID3D11DeviceContext *NativeContext() const { return context_.Get(); }
    d3d11::Texture *FindTexture(uint32_t id) { return textures_.Find(id); }
    d3d11::Buffer *FindBuffer(uint32_t id) { return buffers_.Find(id); }
    d3d11::Program *FindProgram(uint32_t id) { return programs_.Find(id); }
    ID3D11RenderTargetView *TargetView(d3d11::Texture &texture, int level);
    ID3D11ShaderResourceView *LevelView(d3d11::Texture &texture, int level);
    uint32_t Scratch(PixelFormat format, int width, int height);
    bool CopyBackBuffer(const Rect &rect, uint32_t &id, int &x, int &y);
    void FlushResources(int stage);
    const d3d11::InputLayout &FindInputLayout(const d3d11::Program &program, const d3d11::LayoutKey &key);
    // Binds a texture's view at a shader-resource register (0 vertex, 1
    // pixel); a texture that is a current render target in one of `levels`
    // binds the default texture instead.
    void BindResource(int stage, int reg, uint32_t texture, ID3D11ShaderResourceView *view, uint32_t levels);
    bool ResolveTargets(const RenderTargets &targets, d3d11::TargetSet &set);
    bool SingleTarget(uint32_t texture, int level, d3d11::TargetSet &set);
    void BindTargets(const d3d11::TargetSet &set);
    // The state objects made so far, and the uniform ring's restarts.
    size_t BlendObjects() const { return blends_.size(); }
    size_t SamplerObjects() const { return samplers_.size(); }
    int RasterObjects() const;
    int DepthObjects() const;
    uint64_t RingGeneration() const { return ring_.generation; }
    uint32_t RingOffset() const { return ring_.offset; }
    void SetRingOffset(uint32_t offset) { ring_.offset = offset; }
    bool ConstantOffsets() const { return constantOffsets_; }
    uint32_t QuadCapacity() const { return quadCapacity_; }
    uint64_t GenericUploads() const { return genericUploads_; }
    ID3D11Buffer *UniformRing() const { return uniformRing_.Get(); }
    ID3D11Buffer *StreamBuffer() const { return streamBuffer_.Get(); }
    ID3D11Buffer *GenericBuffer() const { return genericBuffer_.Get(); }
    ID3D11ShaderResourceView *DefaultView() const { return defaultView_.Get(); }
    bool InternalShaderReady(int slot) const { return slot >= 0 && slot < d3d11::kPassShaders && passShaders_[slot]; }
    // Shader stages compiled and loaded from the disk cache over the device's life.
    uint64_t StagesCompiled() const { return stagesCompiled_; }
    uint64_t StagesFromCache() const { return stagesFromCache_; }

    bool QuadIndices(uint32_t quads);

private:
    bool CreateSwapchainViews(std::string &error);
    void CreateTimers();
    void CloseTimestampGroup();

    void SetBlend(const BlendState &state);
    void SetDepth(bool test, bool write, uint8_t compare);
    void SetRaster(const RasterState &state, bool backbuffer, Topology topology);
    void BindSampler(int stage, int reg, const SamplerInfo &info, bool comparison);
    void FlushSamplers(int stage);
    void BindTextures(const d3d11::Program &program, const TextureBinding *bindings, uint32_t count,
                      bool countBinds = true);
    void BindConstants(int stage, int slot, ID3D11Buffer *buffer, uint32_t first, uint32_t count);
    void SetViewport(const D3D11_VIEWPORT &viewport);
    void SetScissor(const D3D11_RECT &rect);
    void SetShaders(ID3D11VertexShader *vertex, ID3D11PixelShader *pixel);
    void SetInputLayout(ID3D11InputLayout *layout);
    void SetVertexSlot(int slot, const d3d11::VertexSlot &binding);
    void FlushVertexSlots();
    void SetTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
    void SetIndexBuffer(ID3D11Buffer *buffer, DXGI_FORMAT format);

    bool PrepareDraw(const DrawCommand &command, d3d11::Program &program, d3d11::TargetSet &set);
    bool BindUniforms(d3d11::Program &program, const DrawCommand &command, const float driver[4]);
    bool BindBaseVertex(d3d11::Program &program, uint32_t base);
    bool UploadGenerics(const float (*values)[4]);
    bool BindGenerics(const d3d11::InputLayout &layout, const DrawCommand &command);
    bool MapDiscard(ID3D11Buffer *buffer, bool discard, D3D11_MAPPED_SUBRESOURCE &mapped);

    ID3D11PixelShader *InternalPixelShader(int slot, const char *text, const d3d11::ShaderMacro *macros);
    void RunPass(d3d11::Pass &pass);
    bool ReadImage(ID3D11Resource *resource, UINT subresource, DXGI_FORMAT format, PixelFormat pixel, const Rect &rect,
                   int width, int height, void *out);
    bool Compile(std::string_view source, const char *target, const d3d11::ShaderMacro *macros,
                 std::vector<uint8_t> &bytes, std::string &error, bool *fromCache);
    bool CompileStage(const std::string &hlsl, bool vertex, bool useMemory, std::vector<uint8_t> &bytes,
                      std::string &error);
    void UnbindTargets();
    void ResetBindings();

    const d3d11::Runtime *runtime_ = nullptr;
    DeviceDescription description_;
    DeviceCaps caps_;
    DeviceCounters counters_;

    d3d11::Com<ID3D11Device> device_;
    d3d11::Com<ID3D11DeviceContext> context_;
    d3d11::Com<ID3D11DeviceContext1> context1_;
    d3d11::Com<IDXGISwapChain1> swapchain_;
    UINT swapchainFlags_ = 0;
    d3d11::Com<ID3D11Texture2D> backbuffer_;
    d3d11::Com<ID3D11RenderTargetView> backbufferView_;
    d3d11::Com<ID3D11Texture2D> depthTexture_;
    d3d11::Com<ID3D11DepthStencilView> depthView_;
    int width_ = 0;
    int height_ = 0;
    bool tearing_ = false;
    bool constantOffsets_ = false;
    bool wholeConstantBuffers_ = false;
    bool clearView_ = false;

    d3d11::Table<d3d11::Texture> textures_;
    d3d11::Table<d3d11::Buffer> buffers_;
    d3d11::Table<d3d11::Program> programs_;
    std::unordered_map<uint64_t, std::vector<uint8_t>> bytecode_;
    uint64_t programSerial_ = 0;
    std::unordered_map<d3d11::LayoutKey, d3d11::InputLayout, d3d11::LayoutKeyHash> layouts_;
    bool memoValid_ = false;
    d3d11::LayoutKey memoKey_;
    d3d11::InputLayout *memo_ = nullptr;

    d3d11::Com<ID3D11Buffer> uniformRing_;
    d3d11::RingCursor ring_{d3d11::kUniformRingBytes};
    std::vector<d3d11::SizedUniforms> sizedUniforms_;
    d3d11::Com<ID3D11Buffer> baseVertexBuffer_;
    uint32_t baseVertex_ = 0xFFFFFFFFu;
    uint32_t baseVertexOffset_ = 0;
    int64_t baseVertexGeneration_ = -1;
    d3d11::Com<ID3D11Buffer> genericBuffer_;
    float generics_[32][4] = {};
    bool genericsValid_ = false;
    uint64_t genericUploads_ = 0;
    d3d11::Com<ID3D11Buffer> streamBuffer_;
    d3d11::RingCursor stream_{d3d11::kStreamBufferBytes};
    d3d11::Com<ID3D11Buffer> quadIndices_;
    uint32_t quadCapacity_ = 0;
    std::vector<TextureBinding> batchBindings_;

    // The draw being made, for a uniform upload again after a ring restart.
    const DrawCommand *currentDraw_ = nullptr;
    d3d11::Program *currentProgram_ = nullptr;
    float currentDriver_[4] = {};

    d3d11::Com<ID3D11Buffer> passConstants_;
    d3d11::Com<ID3D11VertexShader> passVertexShader_;
    d3d11::Com<ID3D11PixelShader> passShaders_[d3d11::kPassShaders];

    std::unordered_map<uint32_t, d3d11::Com<ID3D11BlendState>> blends_;
    uint32_t blendMemoKey_ = 0;
    ID3D11BlendState *blendMemo_ = nullptr;
    ID3D11BlendState *boundBlend_ = nullptr;
    d3d11::Com<ID3D11DepthStencilState> depths_[32];
    ID3D11DepthStencilState *boundDepth_ = nullptr;
    d3d11::Com<ID3D11RasterizerState> rasters_[d3d11::kRasterObjects];
    ID3D11RasterizerState *boundRaster_ = nullptr;
    std::unordered_map<uint64_t, d3d11::Com<ID3D11SamplerState>> samplers_;
    d3d11::SamplerRegister samplerRegisters_[2][16];
    d3d11::DirtyRange samplerDirty_[2] = {d3d11::DirtyRange(16), d3d11::DirtyRange(16)};
    d3d11::ConstantBinding constants_[2][2];
    bool viewportValid_ = false;
    D3D11_VIEWPORT viewport_{};
    bool scissorValid_ = false;
    D3D11_RECT scissor_{};
    bool shadersValid_ = false;
    ID3D11VertexShader *boundVertexShader_ = nullptr;
    ID3D11PixelShader *boundPixelShader_ = nullptr;
    bool inputLayoutValid_ = false;
    ID3D11InputLayout *boundInputLayout_ = nullptr;
    d3d11::VertexSlot vertexSlots_[17];
    d3d11::DirtyRange vertexDirty_{17};
    ID3D11Buffer *boundIndexBuffer_ = nullptr;
    DXGI_FORMAT boundIndexFormat_ = DXGI_FORMAT_UNKNOWN;
    D3D11_PRIMITIVE_TOPOLOGY boundTopology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;

    bool timersSupported_ = false;
    d3d11::TimerSlot timers_[8];
    uint32_t timerHead_ = 0;
    uint32_t timersPending_ = 0;
    bool timerOpen_ = false;
    std::vector<d3d11::TimestampEntry> timestamps_ = std::vector<d3d11::TimestampEntry>(4096);
    uint32_t timestampHead_ = 0;
    uint32_t timestampsPending_ = 0;
    d3d11::TimestampGroup groups_[8];
    int openGroup_ = -1;
    uint32_t nextGroup_ = 0;

    d3d11::Com<ID3D11Texture2D> defaultTexture_;
    d3d11::Com<ID3D11ShaderResourceView> defaultView_;

    uint32_t scratch_[8] = {};
    d3d11::Staging staging_[8];

    d3d11::Com<ID3D11Query> finishQuery_;

    // Shader-resource registers per stage and their dirty range [first, end).
    d3d11::ResourceRegister registers_[2][64];
    d3d11::DirtyRange resourceDirty_[2] = {d3d11::DirtyRange(64), d3d11::DirtyRange(64)};
    // The render targets last bound, when known.
    bool targetsValid_ = false;
    d3d11::TargetSet targets_;

    uint64_t stagesCompiled_ = 0;
    uint64_t stagesFromCache_ = 0;
};

}  // namespace infra::rhi
