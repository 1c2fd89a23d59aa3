// The native back end's process record, its table of exception-safe slots,
// and the device's life: Init, Close, Present, blending and the GPU timers.
#include "infra/rhi/emu.h"
#include "infra/rhi/emu_draw.h"
#include "infra/rhi/native_state.h"
#include "infra/rhi/safe_call.h"
#include "infra/rhi/vulkan/vulkan_probe.h"

#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <cstring>

namespace infra::rhi {

// The record is reached through a pointer that is never deleted, so no destructor ends an open
// session at process exit; here a session ends only through Close or a repeated Init.
NativeGraphicsState &G() {
    static NativeGraphicsState *state = new NativeGraphicsState();
    return *state;
}

StatsRecord &Stats() {
    static StatsRecord stats;
    return stats;
}

// Only the exact string "0" turns a set variable off: "00", "false" and " 0" all count as on. The
// null test has to come first because getenv answers null for an unset variable and strcmp must
// not receive that.
bool EnvironmentFlagOn(const char *value) { return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0; }

bool StatsEnabled() {
    static const bool enabled = EnvironmentFlagOn(std::getenv("ZELMORAN_RHI_STATS"));
    return enabled;
}

const char *GraphicsApiLabel(GraphicsApi api) {
    switch (api) {
    case GraphicsApi::Direct3D11: return "Direct3D 11";
    case GraphicsApi::Vulkan: return "Vulkan";
    default: return "OpenGL";
    }
}

namespace {

// Tests replace the factories and probes; without one Vulkan uses its own
// device and probe, and Direct3D 11 fails its start as a device that could
// not start.
struct Plugins {
    DeviceFactory vulkanFactory = nullptr;
    DeviceFactory d3d11Factory = nullptr;
    ApiProbe vulkanProbe = nullptr;
    ApiProbe d3d11Probe = nullptr;
    // A null compiler is handed on as null by ActiveProgramCompiler, while a null window query
    // makes QueryWindow read raylib's window.
    ProgramCompiler compiler = nullptr;
    WindowSurfaceQuery window = nullptr;
};

Plugins &P() {
    static Plugins plugins;
    return plugins;
}

// The render size is filled in even without a window handle, so callers have a fallback when the
// client size is unknown. The handle is tested first because GLFW needs a real window to measure.
WindowSurface RaylibWindowSurface() {
    WindowSurface surface;
    surface.handle = GetWindowHandle();
    if (surface.handle != nullptr) {
        int width = 0, height = 0;
        // GLFW's framebuffer size is this platform's client rectangle; an empty one counts as unknown.
        glfwGetFramebufferSize(static_cast<GLFWwindow *>(surface.handle), &width, &height);
        // The client numbers are stored even when they are unusable, so readers must test
        // hasClientSize first. A framebuffer of 0 by 0 gives false here with both client fields at
        // 0.
        surface.hasClientSize = width > 0 && height > 0;
        surface.clientWidth = width;
        surface.clientHeight = height;
    }
    surface.renderWidth = GetRenderWidth();
    surface.renderHeight = GetRenderHeight();
    return surface;
}

// Init and EnsureSwapchainSize both read the window through this one function, so an installed
// query replaces the window for the device's creation and for its later resizes alike.
WindowSurface QueryWindow() { return P().window != nullptr ? P().window() : RaylibWindowSurface(); }

// Left undefined on purpose: only the function-pointer form below has a body, so using it for a
// slot of another type fails to compile.
template <typename F>
struct NotEmulated;

// Slots whose emulation does not exist yet answer as a GL context that did nothing.
template <typename R, typename... A>
struct NotEmulated<R (*)(A...)> {
    // Has exactly the slot's parameters and return type, so its address fits the table. The
    // arguments are ignored and the result is the type's zero value, such as 0, false or null; a
    // void slot returns nothing.
    static R Call(A...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// The signature is taken from the table's own field, so a stub follows when that field's type
// changes.
#define ZM_PENDING(slot) NotEmulated<decltype(rlNativeBackend::slot)>::Call
// The operation is a template argument, so each one gets its own Call whose address can sit in a
// plain function table.
#define ZM_SAFE(op) Safe<&emu::op>::Call

const rlNativeBackend &NativeTable() {
    // The entries are matched to the fields of rlNativeBackend by position alone, so both must
    // keep the same order. Swapping two neighbours of the same type, such as rlEnableDepthTest and
    // rlDisableDepthTest, would still compile and silently exchange their effects. The table is
    // static because rlSetNativeBackend receives its address.
    static const rlNativeBackend table = {
        ZM_SAFE(rlViewport),
        ZM_SAFE(rlActiveTextureSlot),
        ZM_SAFE(rlEnableTexture),
        ZM_SAFE(rlDisableTexture),
        ZM_SAFE(rlEnableTextureCubemap),
        ZM_SAFE(rlDisableTextureCubemap),
        ZM_SAFE(rlTextureParameters),
        ZM_SAFE(rlCubemapParameters),
        ZM_SAFE(rlEnableShader),
        ZM_SAFE(rlDisableShader),
        ZM_SAFE(rlEnableFramebuffer),
        ZM_SAFE(rlGetActiveFramebuffer),
        ZM_SAFE(rlDisableFramebuffer),
        ZM_SAFE(rlBlitFramebuffer),
        ZM_SAFE(rlBindFramebuffer),
        ZM_SAFE(rlActiveDrawBuffers),
        ZM_SAFE(rlEnableColorBlend),
        ZM_SAFE(rlDisableColorBlend),
        ZM_SAFE(rlEnableDepthTest),
        ZM_SAFE(rlDisableDepthTest),
        ZM_SAFE(rlEnableDepthMask),
        ZM_SAFE(rlDisableDepthMask),
        ZM_SAFE(rlEnableBackfaceCulling),
        ZM_SAFE(rlDisableBackfaceCulling),
        ZM_SAFE(rlColorMask),
        ZM_SAFE(rlSetCullFace),
        ZM_SAFE(rlEnableScissorTest),
        ZM_SAFE(rlDisableScissorTest),
        ZM_SAFE(rlScissor),
        ZM_SAFE(rlEnableWireMode),
        ZM_SAFE(rlEnablePointMode),
        ZM_SAFE(rlDisableWireMode),
        ZM_SAFE(rlSetLineWidth),
        ZM_SAFE(rlGetLineWidth),
        ZM_SAFE(rlEnableSmoothLines),
        ZM_SAFE(rlDisableSmoothLines),
        ZM_SAFE(rlClearColor),
        ZM_SAFE(rlClearScreenBuffers),
        ZM_PENDING(rlCheckErrors),  // a device reports no GL errors
        ZM_SAFE(rlLoadTexture),
        ZM_SAFE(rlLoadTextureDepth),
        ZM_SAFE(rlLoadTextureCubemap),
        ZM_SAFE(rlUpdateTexture),
        ZM_SAFE(rlUnloadTexture),
        ZM_SAFE(rlGenTextureMipmaps),
        ZM_SAFE(rlReadTexturePixels),
        ZM_SAFE(rlReadScreenPixels),
        ZM_SAFE(rlLoadFramebuffer),
        ZM_SAFE(rlFramebufferAttach),
        ZM_SAFE(rlFramebufferComplete),
        ZM_SAFE(rlUnloadFramebuffer),
        ZM_SAFE(rlLoadVertexBuffer),
        ZM_SAFE(rlLoadVertexBufferElement),
        ZM_SAFE(rlEnableVertexBuffer),
        ZM_SAFE(rlDisableVertexBuffer),
        ZM_SAFE(rlEnableVertexBufferElement),
        ZM_SAFE(rlDisableVertexBufferElement),
        ZM_SAFE(rlUpdateVertexBuffer),
        ZM_SAFE(rlUpdateVertexBufferElements),
        ZM_SAFE(rlEnableVertexArray),
        ZM_SAFE(rlDisableVertexArray),
        ZM_SAFE(rlEnableVertexAttribute),
        ZM_SAFE(rlDisableVertexAttribute),
        ZM_SAFE(rlDrawVertexArray),
        ZM_SAFE(rlDrawVertexArrayElements),
        ZM_SAFE(rlDrawVertexArrayInstanced),
        ZM_SAFE(rlDrawVertexArrayElementsInstanced),
        ZM_SAFE(rlLoadVertexArray),
        ZM_SAFE(rlSetVertexAttribute),
        ZM_SAFE(rlSetVertexAttributeDivisor),
        ZM_SAFE(rlUnloadVertexArray),
        ZM_SAFE(rlUnloadVertexBuffer),
        ZM_SAFE(rlCompileShader),
        ZM_SAFE(rlLoadShaderProgram),
        ZM_SAFE(rlUnloadShaderProgram),
        ZM_SAFE(rlGetLocationUniform),
        ZM_SAFE(rlGetLocationAttrib),
        ZM_SAFE(rlSetUniform),
        ZM_SAFE(rlSetVertexAttributeDefault),
        ZM_SAFE(rlSetUniformMatrix),
        ZM_SAFE(rlSetUniformMatrices),
        ZM_SAFE(rlLoadDrawQuad),
        ZM_SAFE(rlLoadDrawCube),
        ZM_SAFE(Init),
        ZM_SAFE(Close),
        ZM_SAFE(DrawBatch),
        ZM_SAFE(BlendFunc),
        ZM_SAFE(DeleteShader),
        ZM_SAFE(SwapInterval),
        ZM_SAFE(Present),
        ZM_SAFE(TimersSupported),
        ZM_SAFE(BeginTimer),
        ZM_SAFE(EndTimer),
        ZM_SAFE(PollTimer),
    };
    return table;
}

#undef ZM_PENDING
#undef ZM_SAFE

// Without an installed probe the answer is always false with this fixed text, in step with
// CreateDevice, which has no Direct3D 11 device unless a factory is installed.
bool ProbeDirect3D11(std::string &error) {
    if (P().d3d11Probe != nullptr) return P().d3d11Probe(error);
    error = "d3d11.dll unavailable";
    return false;
}

bool ProbeVulkanDevice(std::string &error) {
    if (P().vulkanProbe != nullptr) return P().vulkanProbe(error);
    return ProbeVulkan(error);
}

}  // namespace

// Only the pointer changes: a live session keeps its device, and the new factory is first used by
// the next Init. OpenGL and unknown values are ignored.
void SetDeviceFactory(GraphicsApi api, DeviceFactory factory) {
    if (api == GraphicsApi::Vulkan) P().vulkanFactory = factory;
    else if (api == GraphicsApi::Direct3D11) P().d3d11Factory = factory;
}

void SetApiProbe(GraphicsApi api, ApiProbe probe) {
    if (api == GraphicsApi::Vulkan) P().vulkanProbe = probe;
    else if (api == GraphicsApi::Direct3D11) P().d3d11Probe = probe;
}

void SetProgramCompiler(ProgramCompiler compiler) { P().compiler = compiler; }
void SetWindowSurfaceQuery(WindowSurfaceQuery query) { P().window = query; }

ProgramCompiler ActiveProgramCompiler() { return P().compiler; }

// Every exception a probe throws ends as false with a text, so callers need no handler of their
// own. The text is cleared first so that nothing from an earlier question survives.
bool ProbeGraphicsApi(GraphicsApi api, std::string &error) {
    error.clear();
    try {
        if (api == GraphicsApi::Vulkan) return ProbeVulkanDevice(error);
        // OpenGL, and any value outside the enum, counts as usable without a probe and with an
        // empty text.
        if (api != GraphicsApi::Direct3D11) return true;
        if (!ProbeDirect3D11(error)) return false;
        // Drops whatever a successful Direct3D 11 probe wrote, so on success only Vulkan leaves a
        // description.
        error.clear();
        return true;
    } catch (const std::exception &e) {
        error = e.what();
    } catch (...) {
        error = "unknown exception";
    }
    return false;
}

// Creates no device and leaves an existing session alone. It only decides where rlgl's calls go;
// the device is made later, when Init is called through the table and reads the API recorded here.
void SelectGraphicsApi(GraphicsApi api) {
    G().api = api;
    rlSetNativeBackend(api == GraphicsApi::OpenGL ? nullptr : &NativeTable());
}

GraphicsApi SelectedGraphicsApi() { return G().api; }
// Tells which API was selected, not whether it runs: it is already true before Init and stays true
// after a failed one. NativeDevice is the test for a live device.
bool NativeGraphicsActive() { return G().api != GraphicsApi::OpenGL; }
Device *NativeDevice() { return G().session ? G().session->device.get() : nullptr; }
const std::string &NativeGraphicsFailure() { return G().failure; }
// Present uses the new interval from its next call on, while the device's vsync setting is taken
// from it only at Init.
void SetNativeSwapInterval(int interval) { G().swapInterval = interval; }
int NativeSwapInterval() { return G().swapInterval; }
bool NativeGraphicsBuilt() { return true; }

FormatDescription Describe(int rlPixelFormat) {
    struct Row {
        PixelFormat format;
        Swizzle swizzle;
        // Size of one source pixel, not of the stored one: R8G8B8 has 3 here although its Rgba8
        // texel takes 4.
        int32_t bytes;
        bool direct;
        bool expand;
    };
    // Indexed by raylib's format number minus one, so the rows must stay in raylib's order. Rows
    // with neither flag set, R5G5B5A1 and R4G4B4A4, already have four components but are packed in
    // 16 bits, so their pixels must be unpacked before they fit Rgba8.
    static const Row rows[13] = {
        {PixelFormat::R8, Swizzle::Gray, 1, true, false},          // grayscale
        {PixelFormat::Rg8, Swizzle::GrayAlpha, 2, true, false},    // gray-alpha
        {PixelFormat::Rgba8, Swizzle::None, 2, false, true},       // R5G6B5
        {PixelFormat::Rgba8, Swizzle::None, 3, false, true},       // R8G8B8
        {PixelFormat::Rgba8, Swizzle::None, 2, false, false},      // R5G5B5A1
        {PixelFormat::Rgba8, Swizzle::None, 2, false, false},      // R4G4B4A4
        {PixelFormat::Rgba8, Swizzle::None, 4, true, false},       // R8G8B8A8
        {PixelFormat::R32F, Swizzle::None, 4, true, false},        // R32
        {PixelFormat::Rgba32F, Swizzle::None, 12, false, true},    // R32G32B32
        {PixelFormat::Rgba32F, Swizzle::None, 16, true, false},    // R32G32B32A32
        {PixelFormat::R16F, Swizzle::None, 2, true, false},        // R16
        {PixelFormat::Rgba16F, Swizzle::None, 6, false, true},     // R16G16B16
        {PixelFormat::Rgba16F, Swizzle::None, 8, true, false},     // R16G16B16A16
    };
    FormatDescription description;
    // Zero and negative numbers are refused here as well, which keeps the index below inside the
    // table. The caller gets the default description with supported false.
    if (rlPixelFormat < 1 || rlPixelFormat > 13) return description;  // compressed formats
    // Format 7, R8G8B8A8, reads rows[6]: 4 bytes and direct. Format 4, R8G8B8, reads rows[3]: 3
    // bytes, to be expanded to four components.
    const Row &row = rows[rlPixelFormat - 1];
    description.supported = true;
    description.format = row.format;
    description.swizzle = row.swizzle;
    description.bytesPerPixel = row.bytes;
    description.direct = row.direct;
    description.expand = row.expand;
    return description;
}

void EnsureSwapchainSize(Session &session) {
    // Set before the early return too, so a window without a usable size also counts as checked
    // for this frame. Present clears the flag again.
    session.swapchainChecked = true;
    const WindowSurface window = QueryWindow();
    int width = window.renderWidth, height = window.renderHeight;
    // The client size wins over raylib's render size when it is known. Otherwise the render size
    // serves, and if either side of it is below 1 the swapchain keeps its present size.
    if (window.handle != nullptr && window.hasClientSize) {
        width = window.clientWidth;
        height = window.clientHeight;
    } else if (width < 1 || height < 1) {
        return;
    }
    // Compares with the device's own size rather than with the last request, so a resize that did
    // not take effect is asked for again at the next check. A 1280 by 720 swapchain under a 1600
    // by 900 window leads to Resize(1600, 900).
    if (session.device->SwapchainWidth() != width || session.device->SwapchainHeight() != height) {
        session.device->Resize(width, height);
    }
}

// Needs the device alive, so Init and Close call it before they reset the session. A handle of 0
// means there is no device object and is skipped. Because the tables are emptied at the end, a
// second call destroys nothing twice.
void DestroySessionObjects(Session &session) {
    Device &device = *session.device;
    for (const TextureObject &entry : session.textures) {
        if (entry.texture != 0) device.DestroyTexture(entry.texture);
        if (entry.companion != 0) device.DestroyTexture(entry.companion);
    }
    for (const RenderbufferObject &entry : session.renderbuffers) {
        if (entry.texture != 0) device.DestroyTexture(entry.texture);
    }
    for (const BufferObject &entry : session.buffers) {
        if (entry.buffer != 0) device.DestroyBuffer(entry.buffer);
    }
    // A name slot may hold no program, or one without a device program; neither has anything to
    // destroy here.
    for (const NameSlot &slot : session.nameSlots) {
        if (slot.program && slot.program->deviceProgram != 0) device.DestroyProgram(slot.program->deviceProgram);
    }
    session.textures.clear();
    session.renderbuffers.clear();
    session.buffers.clear();
    session.nameSlots.clear();
    // The current program is forgotten together with the slots, so that nothing goes on using one
    // whose device handle was just destroyed.
    session.program = nullptr;
    session.programName = 0;
}

namespace {

// GL blend factor to device factor; false for a value GL does not accept.
bool TranslateBlendFactor(int gl, uint8_t &out) {
    switch (gl) {
    case 0: out = 0; return true;          // GL_ZERO
    case 1: out = 1; return true;          // GL_ONE
    case 0x0300: out = 2; return true;     // GL_SRC_COLOR
    case 0x0301: out = 3; return true;     // GL_ONE_MINUS_SRC_COLOR
    case 0x0306: out = 4; return true;     // GL_DST_COLOR
    case 0x0307: out = 5; return true;     // GL_ONE_MINUS_DST_COLOR
    case 0x0302: out = 6; return true;     // GL_SRC_ALPHA
    case 0x0303: out = 7; return true;     // GL_ONE_MINUS_SRC_ALPHA
    case 0x0304: out = 8; return true;     // GL_DST_ALPHA
    case 0x0305: out = 9; return true;     // GL_ONE_MINUS_DST_ALPHA
    case 0x8001: out = 10; return true;    // GL_CONSTANT_COLOR
    case 0x8002: out = 11; return true;    // GL_ONE_MINUS_CONSTANT_COLOR
    case 0x8003: out = 12; return true;    // GL_CONSTANT_ALPHA
    case 0x8004: out = 13; return true;    // GL_ONE_MINUS_CONSTANT_ALPHA
    case 0x0308: out = 14; return true;    // GL_SRC_ALPHA_SATURATE
    case 0x88F9: out = 15; return true;    // GL_SRC1_COLOR
    case 0x88FA: out = 16; return true;    // GL_ONE_MINUS_SRC1_COLOR
    case 0x8589: out = 17; return true;    // GL_SRC1_ALPHA
    case 0x88FB: out = 18; return true;    // GL_ONE_MINUS_SRC1_ALPHA
    default: return false;
    }
}

// Works like the factor translation: an unknown equation returns false and leaves out untouched.
bool TranslateBlendEquation(int gl, uint8_t &out) {
    switch (gl) {
    case 0x8006: out = kBlendAdd; return true;              // GL_FUNC_ADD
    case 0x800A: out = kBlendSubtract; return true;         // GL_FUNC_SUBTRACT
    case 0x800B: out = kBlendReverseSubtract; return true;  // GL_FUNC_REVERSE_SUBTRACT
    case 0x8007: out = kBlendMin; return true;              // GL_MIN
    case 0x8008: out = kBlendMax; return true;              // GL_MAX
    default: return false;
    }
}

std::unique_ptr<Device> CreateDevice(GraphicsApi api, const DeviceCreateInfo &info, std::string &error) {
    if (api == GraphicsApi::Vulkan) {
        std::unique_ptr<Device> device =
            P().vulkanFactory ? P().vulkanFactory(info, error) : CreateVulkanDevice(info, error);
        // Guarantees a reason for every failed Vulkan start, even when the factory gave none.
        if (!device && error.empty()) error = "Vulkan initialization failed";
        return device;
    }
    // Without a factory the error stays empty, and Init then builds the general message from the
    // API's label.
    if (api == GraphicsApi::Direct3D11) return P().d3d11Factory ? P().d3d11Factory(info, error) : nullptr;
    error = "OpenGL has no native device";
    return nullptr;
}

}  // namespace

namespace emu {

// The width and height passed in size only the session; the device is created with the window's
// own size. On failure it returns false with the reason kept in the state and no session left.
bool Init(int width, int height) {
    NativeGraphicsState &g = G();
    // A repeated Init ends the old session before the new device is created, so two devices never
    // hold the window at once. The objects go first because they are destroyed through the device
    // that the reset releases.
    if (g.session) {
        DestroySessionObjects(*g.session);
        g.session.reset();
    }
    g.failure.clear();

    const WindowSurface window = QueryWindow();
    DeviceCreateInfo info;
    info.window = window.handle;
    // The same preference as in EnsureSwapchainSize, so the first size check finds nothing to
    // resize if the window has not changed since.
    if (window.handle != nullptr && window.hasClientSize) {
        info.width = window.clientWidth;
        info.height = window.clientHeight;
    } else {
        info.width = window.renderWidth;
        info.height = window.renderHeight;
    }
    // Every interval other than 0 asks for vsync, negative ones included.
    info.vsync = g.swapInterval != 0;
    // Static, so the variable is read at the first Init only and later changes to it have no
    // effect.
    static const bool debug = EnvironmentFlagOn(std::getenv("ZELMORAN_GRAPHICS_DEBUG"));
    info.debug = debug;

    std::string error;
    std::unique_ptr<Device> device = CreateDevice(g.api, info, error);
    const char *label = GraphicsApiLabel(g.api);
    if (!device) {
        // A factory that gives no reason still yields a readable one, for instance "Direct3D 11:
        // the device could not be created".
        g.failure = error.empty() ? std::string(label) + ": the device could not be created" : error;
        TraceLog(LOG_ERROR, "RHI: %s unavailable: %s", label, g.failure.c_str());
        return false;
    }

    // The session takes over the device, so from here on it is reached only through the session.
    std::unique_ptr<Session> session = CreateSession(std::move(device), width, height);
    const DeviceDescription &description = session->device->Description();
    // These are copies in the process record, so they remain readable after Close has released the
    // device.
    g.glVendor = description.vendor;
    g.glRenderer = description.adapter;
    // The text starts with a GL version number, as a real GL version string does, and the device's
    // details follow. With api "Vulkan", version "1.3" and driver "5" it becomes "3.3.0 Vulkan 1.3
    // - driver 5"; empty parts are left out.
    g.glVersion = "3.3.0 " + description.api;
    if (!description.version.empty()) g.glVersion += " " + description.version;
    if (!description.driver.empty()) g.glVersion += " - driver " + description.driver;
    TraceLog(LOG_INFO, "RHI: %s on %s (%s, driver %s)%s", description.api.c_str(), description.adapter.c_str(),
             description.version.c_str(), description.driver.c_str(), description.software ? " [software]" : "");
    // Published last, so the operations that look up the session find none until it is complete.
    g.session = std::move(session);
    return true;
}

// Does nothing when no session is open, so it may be called twice. The selected API, the failure
// text and the native table stay in place; operations such as Present and BlendFunc that arrive
// later find no session and return.
void Close() {
    NativeGraphicsState &g = G();
    if (!g.session) return;
    DestroySessionObjects(*g.session);
    g.session.reset();
}

// The four factors and the two equations are accepted as separate groups. One unknown factor keeps
// all four old factors, yet valid equations in the same call still take effect, and the other way
// round.
void BlendFunc(int srcRGB, int dstRGB, int srcAlpha, int dstAlpha, int equationRGB, int equationAlpha) {
    Session *session = G().session.get();
    if (session == nullptr) return;
    // Translated into a local array first, so a failure at the third factor cannot leave the
    // session with half a change.
    uint8_t factors[4] = {};
    if (TranslateBlendFactor(srcRGB, factors[0]) && TranslateBlendFactor(dstRGB, factors[1]) &&
        TranslateBlendFactor(srcAlpha, factors[2]) && TranslateBlendFactor(dstAlpha, factors[3])) {
        session->blendSrcRgb = (uint32_t)srcRGB;
        session->blendDstRgb = (uint32_t)dstRGB;
        session->blendSrcAlpha = (uint32_t)srcAlpha;
        session->blendDstAlpha = (uint32_t)dstAlpha;
        // deviceBlend holds source and destination for colour in 0 and 1, the same for alpha in 2
        // and 3, then the colour and alpha equations in 4 and 5. The GL values are kept beside
        // these codes, so both must change together.
        for (int i = 0; i < 4; i++) session->deviceBlend[i] = factors[i];
    }
    uint8_t ops[2] = {};
    if (TranslateBlendEquation(equationRGB, ops[0]) && TranslateBlendEquation(equationAlpha, ops[1])) {
        session->blendEquationRgb = (uint32_t)equationRGB;
        session->blendEquationAlpha = (uint32_t)equationAlpha;
        session->deviceBlend[4] = ops[0];
        session->deviceBlend[5] = ops[1];
    }
    // Runs even when a group was refused, since the other one may have changed.
    DeriveBlendState(*session);
}

void SwapInterval(int interval) { G().swapInterval = interval; }

void Present() {
    Session *session = G().session.get();
    if (session == nullptr) return;
    const int interval = G().swapInterval;
    // Tearing is allowed only with an interval of 0 and a device that supports it; any other
    // interval passes false.
    session->device->Present(interval, interval == 0 && session->device->TearingSupported());
    if (StatsEnabled()) {
        StatsRecord &stats = Stats();
        stats.frames++;
        // Reports at frames 240, 480 and so on. The counters cover only the frames since the last
        // report, so 480 clears in that span are logged as 2.00 per frame.
        if (stats.frames % 240 == 0) {
            constexpr double kFrames = 240.0;
            TraceLog(LOG_INFO,
                     "RHI: per frame: %.2f gray conversions (%.0f texels), %.2f clears (%.2f scissored, %.2f masked), "
                     "%.2f blits, %.2f copies, %.2f mipmaps",
                     stats.grayConversions / kFrames, stats.grayTexels / kFrames, stats.clears / kFrames,
                     stats.scissoredClears / kFrames, stats.maskedClears / kFrames, stats.blits / kFrames,
                     stats.copies / kFrames, stats.mipmaps / kFrames);
            // The frame count survives the reset because the test above works on the running
            // total; the other counters start again from zero.
            const uint64_t frames = stats.frames;
            stats = StatsRecord{};
            stats.frames = frames;
        }
    }
    // Cleared only after the frame was shown, so the first back-buffer operation of the next frame
    // follows the window's size again.
    session->swapchainChecked = false;
}

bool TimersSupported() {
    Session *session = G().session.get();
    return session != nullptr && session->device->TimersSupported();
}

// The id is the caller's tag for the measurement, and PollTimer hands a tag back with the time.
// False without a session, so no timer was begun.
bool BeginTimer(unsigned long long id) {
    Session *session = G().session.get();
    return session != nullptr && session->device->BeginTimer(id);
}

void EndTimer() {
    Session *session = G().session.get();
    if (session != nullptr) session->device->EndTimer();
}

bool PollTimer(unsigned long long *id, unsigned long long *nanoseconds) {
    Session *session = G().session.get();
    // The pointers are checked before the device is asked, so no result is fetched without a place
    // to put it.
    if (session == nullptr || id == nullptr || nanoseconds == nullptr) return false;
    // The device writes into locals, so the caller's variables stay unchanged when no result is
    // ready.
    unsigned long long tag = 0, ns = 0;
    if (!session->device->PollTimer(tag, ns)) return false;
    *id = tag;
    *nanoseconds = ns;
    return true;
}

}  // namespace emu

}  // namespace infra::rhi
