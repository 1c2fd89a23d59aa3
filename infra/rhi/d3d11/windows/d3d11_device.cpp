// Start-up, the swap chain, presentation and teardown.
#include "infra/rhi/d3d11/windows/d3d11_device.h"

#include "infra/rhi/d3d11/hlsl_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace infra::rhi {

using d3d11::Com;
using d3d11::Hex;

namespace d3d11 {

// Guards the size match between the project's macro struct and the one D3DCompile takes; a change
// to either stops the build.
static_assert(sizeof(ShaderMacro) == sizeof(D3D_SHADER_MACRO));
// The project's format constants must carry DXGI's own numbers, so that a value chosen in portable
// code means the same format to Direct3D. A new constant belongs in these checks too.
static_assert(format::kRgba8Unorm == DXGI_FORMAT_R8G8B8A8_UNORM && format::kR8Unorm == DXGI_FORMAT_R8_UNORM &&
              format::kRg8Unorm == DXGI_FORMAT_R8G8_UNORM && format::kR16Float == DXGI_FORMAT_R16_FLOAT &&
              format::kRgba16Float == DXGI_FORMAT_R16G16B16A16_FLOAT && format::kR32Float == DXGI_FORMAT_R32_FLOAT &&
              format::kRgba32Float == DXGI_FORMAT_R32G32B32A32_FLOAT &&
              format::kD24UnormS8Uint == DXGI_FORMAT_D24_UNORM_S8_UINT);
// Together with the check above, this covers each format ElementFormat can return.
static_assert(format::kRgba32Uint == DXGI_FORMAT_R32G32B32A32_UINT && format::kRgba32Sint == DXGI_FORMAT_R32G32B32A32_SINT &&
              format::kRgb32Float == DXGI_FORMAT_R32G32B32_FLOAT && format::kRgb32Uint == DXGI_FORMAT_R32G32B32_UINT &&
              format::kRgb32Sint == DXGI_FORMAT_R32G32B32_SINT && format::kRgba16Unorm == DXGI_FORMAT_R16G16B16A16_UNORM &&
              format::kRgba16Snorm == DXGI_FORMAT_R16G16B16A16_SNORM && format::kRgba16Sint == DXGI_FORMAT_R16G16B16A16_SINT &&
              format::kRg32Float == DXGI_FORMAT_R32G32_FLOAT && format::kRg32Uint == DXGI_FORMAT_R32G32_UINT &&
              format::kRg32Sint == DXGI_FORMAT_R32G32_SINT && format::kRgba8Uint == DXGI_FORMAT_R8G8B8A8_UINT &&
              format::kRg16Unorm == DXGI_FORMAT_R16G16_UNORM && format::kRg16Snorm == DXGI_FORMAT_R16G16_SNORM &&
              format::kRg16Sint == DXGI_FORMAT_R16G16_SINT && format::kR32Uint == DXGI_FORMAT_R32_UINT &&
              format::kR32Sint == DXGI_FORMAT_R32_SINT);

// Resolves the entry points once, on first use; the static's initialisation is thread-safe. The
// modules are never freed, so the pointers stay valid for the life of the process. Loading at run
// time lets Initialize report an absent DLL by name instead of the executable failing to start.
const Runtime &Libraries() {
    static const Runtime runtime = [] {
        Runtime r;
        // The search is limited to the system directory, so a DLL of the same name beside the
        // executable is not picked up.
        if (HMODULE d3d = LoadLibraryExW(L"d3d11.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
            r.createDevice = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
                reinterpret_cast<void *>(GetProcAddress(d3d, "D3D11CreateDevice")));
        if (HMODULE dxgi = LoadLibraryExW(L"dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            r.createFactory2 = reinterpret_cast<decltype(r.createFactory2)>(
                reinterpret_cast<void *>(GetProcAddress(dxgi, "CreateDXGIFactory2")));
            r.createFactory1 = reinterpret_cast<decltype(r.createFactory1)>(
                reinterpret_cast<void *>(GetProcAddress(dxgi, "CreateDXGIFactory1")));
        }
        if (HMODULE compiler = LoadLibraryExW(L"d3dcompiler_47.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
            r.compile = reinterpret_cast<pD3DCompile>(reinterpret_cast<void *>(GetProcAddress(compiler, "D3DCompile")));
        return r;
    }();
    return runtime;
}

// Tries the most capable entry point first and returns an empty pointer when all attempts fail. A
// debug factory needs the optional SDK layers, so its failure falls through to a plain one instead
// of ending start-up.
Com<IDXGIFactory1> CreateFactory(const Runtime &runtime, bool debug) {
    Com<IDXGIFactory1> factory;
    if (runtime.createFactory2 != nullptr) {
        if (debug && SUCCEEDED(runtime.createFactory2(DXGI_CREATE_FACTORY_DEBUG, __uuidof(IDXGIFactory1),
                                                      reinterpret_cast<void **>(&factory))))
            return factory;
        if (SUCCEEDED(runtime.createFactory2(0, __uuidof(IDXGIFactory1), reinterpret_cast<void **>(&factory))))
            return factory;
    }
    if (runtime.createFactory1 != nullptr &&
        SUCCEEDED(runtime.createFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void **>(&factory))))
        return factory;
    return {};
}

namespace {

// Refuses software adapters, and also those whose description cannot be read.
bool Acceptable(IDXGIAdapter1 *adapter) {
    DXGI_ADAPTER_DESC1 desc{};
    return SUCCEEDED(adapter->GetDesc1(&desc)) && (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) == 0;
}

}  // namespace

// Returns the first hardware adapter, preferring DXGI's high-performance order where IDXGIFactory6
// exists. If that interface is absent or its list holds nothing acceptable, the plain enumeration
// order is used. Each loop ends when DXGI reports no adapter at index i.
Com<IDXGIAdapter1> ChooseAdapter(IDXGIFactory1 *factory) {
    Com<IDXGIAdapter1> adapter;
    if (factory == nullptr) return adapter;
    Com<IDXGIFactory6> factory6;
    factory->QueryInterface(__uuidof(IDXGIFactory6), reinterpret_cast<void **>(&factory6));
    if (factory6) {
        for (UINT i = 0; SUCCEEDED(factory6->EnumAdapterByGpuPreference(i, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                                        __uuidof(IDXGIAdapter1),
                                                                        reinterpret_cast<void **>(&adapter)));
             ++i)
            if (Acceptable(adapter.Get())) return adapter;
    }
    for (UINT i = 0; SUCCEEDED(factory->EnumAdapters1(i, &adapter)); ++i)
        if (Acceptable(adapter.Get())) return adapter;
    // An empty result must mean that no hardware adapter was found, since Initialize then goes
    // straight to WARP; a rejected software adapter must not be left in it.
    adapter.Reset();
    return adapter;
}

// A null adapter asks for WARP. One pass tries both feature levels, then 11_0 alone; if that fails
// with `debug` set, the whole pass repeats without the debug layer. `debug` is cleared before
// repeating, so there are at most two passes. The result is the HRESULT of the last attempt.
HRESULT CreateD3DDevice(const Runtime &runtime, IDXGIAdapter1 *adapter, bool debug, Com<ID3D11Device> &device,
                        Com<ID3D11DeviceContext> &context, D3D_FEATURE_LEVEL &level) {
    for (;;) {
        device.Reset();
        context.Reset();
        // SINGLETHREADED turns off the runtime's own locking, so calls on this device must not
        // overlap between threads.
        const UINT flags = D3D11_CREATE_DEVICE_SINGLETHREADED | (debug ? UINT(D3D11_CREATE_DEVICE_DEBUG) : 0u);
        // Direct3D requires the UNKNOWN driver type when an explicit adapter is passed; another
        // type fails with E_INVALIDARG.
        const D3D_DRIVER_TYPE type = adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_WARP;
        const D3D_FEATURE_LEVEL both[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        HRESULT hr = runtime.createDevice(adapter, type, nullptr, flags, both, 2, D3D11_SDK_VERSION, &device, &level,
                                          &context);
        // A runtime that does not know level 11_1 rejects the whole list with E_INVALIDARG, so the
        // call is repeated with `both + 1`, which leaves just 11_0.
        if (hr == E_INVALIDARG) {
            device.Reset();
            context.Reset();
            hr = runtime.createDevice(adapter, type, nullptr, flags, both + 1, 1, D3D11_SDK_VERSION, &device, &level,
                                      &context);
        }
        if (FAILED(hr) && debug) {
            debug = false;
            continue;
        }
        return hr;
    }
}

void DebugLine(const std::string &text) {
    const std::string line = text + "\n";
    OutputDebugStringA(line.c_str());
}

}  // namespace d3d11

namespace {

// Draws one triangle over the whole target from SV_VertexID, without a vertex buffer. Ids 0, 1 and
// 2 give p = (0,0), (2,0), (0,2), hence clip positions (-1,1), (3,1) and (-1,-3), which enclose
// the full clip square. Depth comes from passDepth.x. The five 16-byte rows take 80 bytes of the
// 256-byte passConstants_ buffer.
const char *const kPassVertexSource =
    "cbuffer ZelmoranPass : register(b0)\n{\n    float4 passColor;\n    float4 passMapping;\n    float4 passOrigin;\n"
    "    int4 passInts;\n    float4 passDepth;\n};\nfloat4 main(uint id : SV_VertexID) : SV_Position\n{\n"
    "    float2 p = float2((id << 1) & 2, id & 2);\n"
    "    return float4(p * float2(2.0, -2.0) + float2(-1.0, 1.0), passDepth.x, 1.0);\n}\n";

// The buffer starts without contents and is CPU-writable through Map. For constant buffers `bytes`
// must be a multiple of 16.
HRESULT DynamicBuffer(ID3D11Device *device, UINT bytes, UINT binding, ID3D11Buffer **out) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = bytes;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = binding;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    return device->CreateBuffer(&desc, nullptr, out);
}

// The first call measures and the second converts. Because the length is passed as -1, the count
// includes the terminator: "GPU" measures 4, fills 4 bytes and is trimmed to 3. A count of 0
// (failure) or 1 (empty text) returns an empty string.
std::string Utf8(const wchar_t *text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

}  // namespace

// Clearing the state drops the context's references to bound objects, and the flush lets Direct3D
// carry out destruction it has deferred. The context is empty if Initialize failed before creating
// one.
D3D11Device::~D3D11Device() {
    if (context_) {
        context_->ClearState();
        context_->Flush();
    }
}

// Builds everything in dependency order: entry points, factory, device, capabilities, shared
// buffers and shaders, then the swap chain. It stops at the first fatal failure with `error` set;
// objects made up to then stay in their members until the device is destroyed.
bool D3D11Device::Initialize(const DeviceCreateInfo &info, std::string &error) {
    runtime_ = &d3d11::Libraries();
    const d3d11::Runtime &rt = *runtime_;
    if (rt.createDevice == nullptr) return error = "d3d11.dll unavailable", false;
    if (rt.createFactory2 == nullptr && rt.createFactory1 == nullptr) return error = "dxgi.dll unavailable", false;
    if (rt.compile == nullptr) return error = "d3dcompiler_47.dll unavailable", false;

    Com<IDXGIFactory1> factory = d3d11::CreateFactory(rt, info.debug);
    if (!factory) return error = "CreateDXGIFactory failed", false;

    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    // Stays E_FAIL if no hardware adapter was found, so the combined message below still has a
    // first code to show.
    HRESULT kept = E_FAIL;
    if (Com<IDXGIAdapter1> adapter = d3d11::ChooseAdapter(factory.Get())) {
        kept = d3d11::CreateD3DDevice(rt, adapter.Get(), info.debug, device_, context_, level);
        if (FAILED(kept)) {
            device_.Reset();
            context_.Reset();
        }
    }
    // Reached without a device either because no adapter qualified or because creation on it
    // failed; both cases fall back to WARP.
    if (!device_) {
        const HRESULT warp = d3d11::CreateD3DDevice(rt, nullptr, info.debug, device_, context_, level);
        if (FAILED(warp)) {
            device_.Reset();
            context_.Reset();
            error = "D3D11CreateDevice failed (" + Hex(kept) + ", WARP " + Hex(warp) + ")";
            return false;
        }
        description_.software = true;
    }

    // Asks the device for its adapter instead of reusing the chosen one, so WARP is described as
    // well. Failures here just leave the description fields unfilled.
    if (Com<IDXGIDevice> dxgiDevice = device_.As<IDXGIDevice>()) {
        Com<IDXGIAdapter> adapter;
        if (SUCCEEDED(dxgiDevice->GetAdapter(&adapter))) {
            DXGI_ADAPTER_DESC desc{};
            if (SUCCEEDED(adapter->GetDesc(&desc))) {
                description_.adapter = Utf8(desc.Description);
                description_.vendor = d3d11::VendorName(desc.VendorId);
                // Covers an adapter with these ids that was picked as hardware because it lacked
                // the software flag.
                if (desc.VendorId == 0x1414 && desc.DeviceId == 0x8C) description_.software = true;
            }
            LARGE_INTEGER version{};
            if (SUCCEEDED(adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version))) {
                // The driver version packs four 16-bit numbers into 64 bits: high 0x001F0000 and
                // low 0x000F0010 print as 31.0.15.16.
                const auto high = static_cast<unsigned>(version.HighPart), low = static_cast<unsigned>(version.LowPart);
                char text[64];
                std::snprintf(text, sizeof text, "%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
                description_.driver = text;
            }
        }
    }
    description_.api = "Direct3D 11";
    description_.version = level > D3D_FEATURE_LEVEL_11_0 ? "feature level 11_1" : "feature level 11_0";

    context1_ = context_.As<ID3D11DeviceContext1>();
    if (context1_) {
        D3D11_FEATURE_DATA_D3D11_OPTIONS options{};
        if (SUCCEEDED(device_->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof options))) {
            // Both features are needed to pack many draws' uniforms into one ring: binding a
            // buffer at an offset, and mapping a dynamic constant buffer with NO_OVERWRITE while
            // earlier parts are in use. wholeConstantBuffers_ forces the other path regardless of
            // support.
            constantOffsets_ = !wholeConstantBuffers_ && options.ConstantBufferOffsetting &&
                               options.MapNoOverwriteOnDynamicConstantBuffer;
            clearView_ = options.ClearView;
        }
    }

    caps_ = DeviceCaps{};
    caps_.target = ShaderTarget::Direct3D11;
    caps_.options.demoteDiscard = false;
    caps_.textureSwizzle = false;
    caps_.dualSourceBlend = true;
    caps_.nonSolidFill = true;
    caps_.maxTextureSize = d3d11::kMaxTextureSize;
    caps_.maxColorTargets = 8;

    ID3D11Device *device = device_.Get();
    // genericBuffer_'s 1024 bytes match InputElements: 32 float rows of 16 bytes, then 32 integer
    // rows from kGenericIntegerOffset. Enlarging either range means changing both places.
    bool buffers = SUCCEEDED(DynamicBuffer(device, 256, D3D11_BIND_CONSTANT_BUFFER, &passConstants_)) &&
                   SUCCEEDED(DynamicBuffer(device, 1024, D3D11_BIND_VERTEX_BUFFER, &genericBuffer_)) &&
                   SUCCEEDED(DynamicBuffer(device, d3d11::kStreamBufferBytes, D3D11_BIND_VERTEX_BUFFER, &streamBuffer_));
    stream_ = d3d11::RingCursor(d3d11::kStreamBufferBytes);
    ring_ = d3d11::RingCursor(d3d11::kUniformRingBytes);
    if (buffers) {
        // constantOffsets_ must be settled before this point, because it decides which buffer
        // exists: the uniform ring, or the small base-vertex constant buffer. The other one is not
        // created here.
        buffers = constantOffsets_ ? SUCCEEDED(DynamicBuffer(device, d3d11::kUniformRingBytes, D3D11_BIND_CONSTANT_BUFFER, &uniformRing_))
                                   : SUCCEEDED(DynamicBuffer(device, 256, D3D11_BIND_CONSTANT_BUFFER, &baseVertexBuffer_));
    }
    if (!buffers) return error = "Direct3D 11 buffers could not be created", false;

    {
        // An opaque black 1x1 texture. It is immutable, so its texel has to be supplied at
        // creation.
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = desc.Height = 1;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        const uint8_t black[4] = {0, 0, 0, 255};
        D3D11_SUBRESOURCE_DATA initial{black, 4, 0};
        if (FAILED(device->CreateTexture2D(&desc, &initial, &defaultTexture_)) ||
            FAILED(device->CreateShaderResourceView(defaultTexture_.Get(), nullptr, &defaultView_)))
            return error = "default texture could not be created", false;
    }

    {
        std::vector<uint8_t> bytes;
        std::string text;
        bool fromCache = false;
        if (!Compile(kPassVertexSource, "vs_5_0", nullptr, bytes, text, &fromCache))
            return error = "internal vertex shader: " + text, false;
        HRESULT hr = device->CreateVertexShader(bytes.data(), bytes.size(), nullptr, &passVertexShader_);
        // Cached bytecode can be rejected by the driver or runtime. The entry is then forgotten
        // and the source compiled again, once; a failure of freshly compiled code is final.
        if (FAILED(hr) && fromCache) {
            d3d11::ForgetCachedHlsl(kPassVertexSource, "vs_5_0", nullptr);
            if (!Compile(kPassVertexSource, "vs_5_0", nullptr, bytes, text, nullptr))
                return error = "internal vertex shader: " + text, false;
            hr = device->CreateVertexShader(bytes.data(), bytes.size(), nullptr, &passVertexShader_);
        }
        if (FAILED(hr)) return error = "internal vertex shader: shader creation failed (" + Hex(hr) + ")", false;
    }

    if (!QuadIndices(d3d11::kStartQuads)) return error = "quad index buffer could not be created", false;

    {
        D3D11_QUERY_DESC desc{D3D11_QUERY_EVENT, 0};
        // Not fatal: without the query, Finish merely flushes and does not wait.
        if (FAILED(device->CreateQuery(&desc, &finishQuery_))) finishQuery_.Reset();
    }
    CreateTimers();

    // Without a window the device is complete here. swapchain_ stays empty, so Present returns
    // false and Resize does nothing.
    if (info.window == nullptr) return true;

    // Walks from the device back to the factory that owns its adapter, because a swap chain has to
    // come from the factory behind its device. With WARP, the runtime picked the adapter itself.
    Com<IDXGIFactory2> factory2;
    if (Com<IDXGIDevice> dxgiDevice = device_.As<IDXGIDevice>()) {
        Com<IDXGIAdapter> adapter;
        if (SUCCEEDED(dxgiDevice->GetAdapter(&adapter)))
            adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void **>(&factory2));
    }
    if (!factory2) return error = "DXGI 1.2 is required for the swap chain", false;
    if (Com<IDXGIFactory5> factory5 = factory2.As<IDXGIFactory5>()) {
        BOOL allow = FALSE;
        tearing_ = SUCCEEDED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allow, sizeof allow)) &&
                   allow == TRUE;
    }

    DXGI_SWAP_CHAIN_DESC1 desc{};
    // A size of 0 makes DXGI take the window's client size; negative values are raised to 0 before
    // the unsigned cast.
    desc.Width = static_cast<UINT>(std::max(info.width, 0));
    desc.Height = static_cast<UINT>(std::max(info.height, 0));
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.Stereo = FALSE;
    // Flip-model swap chains cannot be multisampled, so the count must stay 1 for both swap
    // effects used here.
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 3;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    desc.Flags = tearing_ ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0;
    const HWND window = static_cast<HWND>(info.window);
    HRESULT hr = factory2->CreateSwapChainForHwnd(device, window, &desc, nullptr, nullptr, &swapchain_);
    if (FAILED(hr)) {
        // Systems without FLIP_DISCARD get FLIP_SEQUENTIAL. tearing_ has to be cleared along with
        // the flag, or Present would ask for tearing on a chain created without it.
        tearing_ = false;
        desc.Flags = 0;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
        hr = factory2->CreateSwapChainForHwnd(device, window, &desc, nullptr, nullptr, &swapchain_);
        if (FAILED(hr)) return error = "CreateSwapChainForHwnd failed (" + Hex(hr) + ")", false;
    }
    // Kept for ResizeBuffers, which must be given the same tearing flag the chain was created
    // with.
    swapchainFlags_ = desc.Flags;
    // Stops DXGI from switching to full screen on Alt+Enter; it has to follow the creation of the
    // swap chain.
    factory2->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
    return CreateSwapchainViews(error);
}

// Used at start-up and after each resize. The size is read back from the swap chain, not taken
// from the request, because the request may have been 0 or a resize may have failed. The depth
// buffer must have the same dimensions as the back buffer to be bound with it.
bool D3D11Device::CreateSwapchainViews(std::string &error) {
    DXGI_SWAP_CHAIN_DESC1 desc{};
    HRESULT hr = swapchain_->GetDesc1(&desc);
    if (SUCCEEDED(hr)) hr = swapchain_->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void **>(&backbuffer_));
    if (SUCCEEDED(hr)) hr = device_->CreateRenderTargetView(backbuffer_.Get(), nullptr, &backbufferView_);
    if (FAILED(hr)) return error = "swap chain buffer view failed (" + Hex(hr) + ")", false;
    width_ = static_cast<int>(desc.Width);
    height_ = static_cast<int>(desc.Height);
    D3D11_TEXTURE2D_DESC depth{};
    depth.Width = desc.Width;
    depth.Height = desc.Height;
    depth.MipLevels = depth.ArraySize = 1;
    depth.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    depth.SampleDesc.Count = 1;
    depth.Usage = D3D11_USAGE_DEFAULT;
    depth.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    hr = device_->CreateTexture2D(&depth, nullptr, &depthTexture_);
    if (SUCCEEDED(hr)) hr = device_->CreateDepthStencilView(depthTexture_.Get(), nullptr, &depthView_);
    if (FAILED(hr)) return error = "swap chain depth buffer failed (" + Hex(hr) + ")", false;
    return true;
}

bool D3D11Device::Present(int interval, bool allowTearing) {
    // Runs before the swap-chain check, so timestamp groups are closed on devices without a window
    // too.
    CloseTimestampGroup();
    if (!swapchain_) return false;
    // A negative interval counts as 1 and the rest is limited to DXGI's range: -1 gives 1, 0 stays
    // 0, 7 gives 4.
    const UINT sync = static_cast<UINT>(std::clamp(interval < 0 ? 1 : interval, 0, 4));
    // DXGI accepts the tearing flag only with sync interval 0 and on a chain created with tearing
    // allowed; otherwise Present fails.
    const UINT flags = sync == 0 && allowTearing && tearing_ ? DXGI_PRESENT_ALLOW_TEARING : 0;
    const HRESULT hr = swapchain_->Present(sync, flags);
    // Presenting unbinds the back buffer; the textures drawn last are no
    // longer targets either once the next draw binds its own.
    UnbindTargets();
    // DXGI_STATUS_OCCLUDED is a success code, so it must be tested before SUCCEEDED, or a hidden
    // window would count as presented.
    if (hr == DXGI_STATUS_OCCLUDED) return false;
    if (SUCCEEDED(hr)) return true;
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET)
        d3d11::DebugLine("Zelmoran Direct3D 11: device removed (" + Hex(device_->GetDeviceRemovedReason()) + ")");
    return false;
}

// ResizeBuffers fails while references to the old buffers remain, so the order matters: unbind,
// forget cached bindings, release the views and textures, flush, then resize. Zero sizes, as from
// a minimised window, and unchanged sizes are ignored.
void D3D11Device::Resize(int width, int height) {
    if (!swapchain_ || width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
    context_->ClearState();
    ResetBindings();
    // ClearState has unbound the textures, so the per-texture binding records and the draw memo
    // below must be emptied as well, or later draws could skip binds that are needed again.
    for (d3d11::Texture &texture : textures_.records) {
        texture.targetLevels = 0;
        texture.registers[0] = texture.registers[1] = 0;
    }
    currentDraw_ = nullptr;
    currentProgram_ = nullptr;
    memoValid_ = false;
    memo_ = nullptr;
    backbufferView_.Reset();
    backbuffer_.Reset();
    depthView_.Reset();
    depthTexture_.Reset();
    // Direct3D defers destruction, so the flush makes the releases above take effect before the
    // buffers are resized.
    context_->Flush();
    // A count of 0 and format UNKNOWN keep the chain's existing buffer count and format.
    const HRESULT hr = swapchain_->ResizeBuffers(0, static_cast<UINT>(width), static_cast<UINT>(height),
                                                 DXGI_FORMAT_UNKNOWN, swapchainFlags_);
    if (FAILED(hr)) d3d11::DebugLine("Zelmoran Direct3D 11: ResizeBuffers failed (" + Hex(hr) + ")");
    // Views are rebuilt even after a failed resize, since they were released above; they then take
    // the size the chain still has.
    std::string error;
    if (!CreateSwapchainViews(error)) {
        d3d11::DebugLine("Zelmoran Direct3D 11: " + error);
        // Zero differs from each size that gets past the first check, so the next Resize tries
        // again even with the same dimensions.
        width_ = height_ = 0;
    }
}

// Blocks until the GPU has passed the event query. The first 64 polls spin for short waits; after
// that each poll offers the rest of the time slice to another thread.
void D3D11Device::Finish() {
    if (!finishQuery_) {
        context_->Flush();
        return;
    }
    context_->End(finishQuery_.Get());
    for (int polls = 0;; ++polls) {
        BOOL done = FALSE;
        // S_FALSE alone means still pending. Errors such as a removed device also leave the loop,
        // which would otherwise never end. Flags of 0 let GetData flush the commands, so the query
        // does reach the GPU.
        if (context_->GetData(finishQuery_.Get(), &done, sizeof done, 0) != S_FALSE) return;
        if (polls < 64) YieldProcessor();
        else SwitchToThread();
    }
}

// Ensures indices for at least `quads` quads and never shrinks. Requests above kMaxQuads fail, but
// just when the present buffer is too small.
bool D3D11Device::QuadIndices(uint32_t quads) {
    if (quadIndices_ && quadCapacity_ >= quads) return true;
    if (quads > d3d11::kMaxQuads) return false;
    const uint32_t capacity = d3d11::GrownQuadCapacity(quads, quadCapacity_);
    const std::vector<uint32_t> indices = d3d11::QuadIndexData(capacity);
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<UINT>(indices.size() * sizeof(uint32_t));
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_INDEX_BUFFER;
    D3D11_SUBRESOURCE_DATA initial{indices.data(), 0, 0};
    // Built in a local first, so a failed creation leaves the old buffer and its capacity in place
    // and still matching.
    Com<ID3D11Buffer> buffer;
    if (FAILED(device_->CreateBuffer(&desc, &initial, &buffer))) return false;
    quadIndices_ = std::move(buffer);
    quadCapacity_ = capacity;
    return true;
}

}  // namespace infra::rhi
