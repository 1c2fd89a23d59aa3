// The render device on Direct3D 11 with a flip-model swap chain. The runtime
// is loaded by name from the system folder, so a machine without it starts
// the OpenGL path instead; shaders are compiled at run time through the
// per-user bytecode cache. Main thread only: the device is single-threaded.
#pragma once

#include "infra/rhi/d3d11/d3d11_common.h"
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

}  // namespace d3d11

class D3D11Device final : public Device {
public:
    D3D11Device() = default;
    ~D3D11Device() override;
    D3D11Device(const D3D11Device &) = delete;
    D3D11Device &operator=(const D3D11Device &) = delete;

    // False with one line of text; the caller then destroys the device.
    bool Initialize(const DeviceCreateInfo &info, std::string &error);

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
    bool TimersSupported() const override { return false; }
    bool TimestampsSupported() const override { return false; }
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
    // Binds a texture's view at a shader-resource register (0 vertex, 1 pixel).
    void BindResource(int stage, int reg, uint32_t texture, ID3D11ShaderResourceView *view, uint32_t levels);
    // Binds colour levels of textures as the render targets.
    void BindTargetTextures(const RenderTargets &targets);
    // Shader stages compiled and loaded from the disk cache over the device's life.
    uint64_t StagesCompiled() const { return stagesCompiled_; }
    uint64_t StagesFromCache() const { return stagesFromCache_; }

private:
    bool CreateSwapchainViews(std::string &error);
    bool QuadIndices(uint32_t quads);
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
    d3d11::Com<ID3D11Buffer> baseVertexBuffer_;
    d3d11::Com<ID3D11Buffer> genericBuffer_;
    d3d11::Com<ID3D11Buffer> streamBuffer_;
    uint32_t streamCapacity_ = 0;
    uint32_t streamCursor_ = 0;
    d3d11::Com<ID3D11Buffer> quadIndices_;
    uint32_t quadCapacity_ = 0;

    d3d11::Com<ID3D11Buffer> passConstants_;
    d3d11::Com<ID3D11VertexShader> passVertexShader_;

    d3d11::Com<ID3D11Texture2D> defaultTexture_;
    d3d11::Com<ID3D11ShaderResourceView> defaultView_;

    uint32_t scratch_[8] = {};
    d3d11::Staging staging_[8];

    d3d11::Com<ID3D11Query> finishQuery_;

    // Shader-resource registers per stage and their dirty range [first, end).
    d3d11::ResourceRegister registers_[2][64];
    int dirtyFirst_[2] = {64, 64};
    int dirtyEnd_[2] = {0, 0};
    // The textures bound as render targets, when known.
    bool targetsValid_ = false;
    uint32_t boundTargets_[8] = {};
    int boundTargetLevels_[8] = {};
    int boundTargetCount_ = 0;

    uint64_t stagesCompiled_ = 0;
    uint64_t stagesFromCache_ = 0;
};

}  // namespace infra::rhi
