// The Direct3D 11 device on the real runtime: start-up on a window and
// without one, textures, buffers, read-back, programs and the bytecode
// cache. Prints one line per failed check and "N passed, M failed"; the exit
// code is 1 when a check failed.
#include "tests/d3d11_windows/test_support.h"

#include "infra/rhi/d3d11/windows/d3d11_device.h"
#include "tests/d3d11_windows/test_programs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing::internal {

// Puts the file and line in front of the text only on failure, since Check prints nothing for a
// pass.
void Report(bool ok, const char *file, int line, const std::string &what) {
    if (ok) zm_test::d3d11::Check(true, what);
    else zm_test::d3d11::Check(false, std::string(file) + ":" + std::to_string(line) + ": " + what);
}

}  // namespace testing::internal

namespace zm_test::d3d11 {

using namespace infra::rhi;
namespace dx = infra::rhi::d3d11;

// These counters have external linkage and are shared by every check in the process. main compares
// gFailed before and after a group to label it, and Crashed prints both.
int gPassed = 0, gFailed = 0;

// A failed check is counted and printed but does not stop the caller. Code that goes on to use a
// pointer it has just checked therefore needs its own null test.
void Check(bool ok, const std::string &what) {
    if (ok) {
        ++gPassed;
    } else {
        ++gFailed;
        std::printf("FAILED: %s\n", what.c_str());
    }
    // Flushed after each check so that lines already printed survive if the process ends abruptly.
    std::fflush(stdout);
}

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

// Width and height are the size of the client area, not of the outer window. The function may be
// called more than once: registering the class again fails, that result is ignored, and the window
// is created from the class already registered. The caller destroys the window and has to handle a
// null return.
HWND OpenWindow(int width, int height) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZelmoranD3D11Test";
    RegisterClassW(&windowClass);
    RECT rect{0, 0, width, height};
    // Grows the rectangle by the frame and caption, which moves left and top below zero. The outer
    // size must therefore be taken as right - left: with a frame of, say, 8 on each side, 320
    // becomes -8..328, so 336.
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Zelmoran Direct3D 11 test", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    if (window != nullptr) ShowWindow(window, SW_SHOW);
    return window;
}

// A null window with size 0 x 0 starts the device without a swap chain. The constant-buffer choice
// is made before Initialize. A failed start is already counted here as a failed check, so callers
// just return when they get null.
std::unique_ptr<D3D11Device> StartDevice(void *window, int width, int height, bool wholeConstantBuffers) {
    auto device = std::make_unique<D3D11Device>();
    if (wholeConstantBuffers) device->UseWholeConstantBuffers();
    std::string error;
    DeviceCreateInfo info;
    info.window = window;
    info.width = width;
    info.height = height;
    if (!device->Initialize(info, error)) {
        Check(false, "Initialize: " + error);
        return nullptr;
    }
    return device;
}

namespace {

// The bytes of a buffer through a staging copy.
std::vector<uint8_t> BufferBytes(D3D11Device &device, uint32_t id) {
    dx::Buffer *buffer = device.FindBuffer(id);
    if (buffer == nullptr) return {};
    // The size comes from the D3D buffer itself, not from what CreateBuffer was asked for, so
    // callers see the padding too. A 20-byte request comes back as 32 bytes. Any failure returns
    // an empty vector.
    D3D11_BUFFER_DESC desc{};
    buffer->buffer->GetDesc(&desc);
    D3D11_BUFFER_DESC staging{};
    // CopyResource needs both buffers to have the same size. BindFlags stays 0 because a staging
    // resource cannot be bound to the pipeline.
    staging.ByteWidth = desc.ByteWidth;
    staging.Usage = D3D11_USAGE_STAGING;
    staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    dx::Com<ID3D11Buffer> copy;
    if (FAILED(device.NativeDevice()->CreateBuffer(&staging, nullptr, &copy))) return {};
    device.NativeContext()->CopyResource(copy.Get(), buffer->buffer.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Mapping for read without the do-not-wait flag blocks until the GPU has finished the copy, so
    // no explicit wait is needed.
    if (FAILED(device.NativeContext()->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return {};
    const auto *p = static_cast<const uint8_t *>(mapped.pData);
    // The bytes are copied out before Unmap, after which the mapped pointer is no longer valid.
    std::vector<uint8_t> bytes(p, p + desc.ByteWidth);
    device.NativeContext()->Unmap(copy.Get(), 0);
    return bytes;
}

// True for an empty vector as well, so callers either check the size first or pass a buffer of
// fixed size prefilled with 0xEE.
bool AllZero(const std::vector<uint8_t> &bytes) {
    for (uint8_t b : bytes)
        if (b != 0) return false;
    return true;
}

void WindowStart() {
    HWND window = OpenWindow(320, 240);
    Check(window != nullptr, "a Win32 window opens");
    if (window == nullptr) return;
    std::unique_ptr<D3D11Device> device = StartDevice(window, 320, 240);
    if (device) {
        const DeviceDescription &d = device->Description();
        std::printf("device: %s, %s, %s, driver %s, %s%s\n", d.api.c_str(), d.adapter.c_str(), d.vendor.c_str(),
                    d.driver.c_str(), d.version.c_str(), d.software ? ", software" : "");
        Check(d.api == "Direct3D 11", "API name");
        Check(d.version == "feature level 11_0" || d.version == "feature level 11_1", "feature level text: " + d.version);
        const DeviceCaps &caps = device->Caps();
        Check(caps.target == ShaderTarget::Direct3D11 && !caps.options.demoteDiscard && !caps.textureSwizzle &&
                  caps.dualSourceBlend && caps.nonSolidFill,
              "capability flags");
        CheckEq(caps.maxTextureSize, 16384u, "maximum texture size");
        CheckEq(caps.maxColorTargets, 8u, "colour targets");
        CheckEq(device->SwapchainWidth(), 320, "swap-chain width");
        CheckEq(device->SwapchainHeight(), 240, "swap-chain height");
        // DXGI accepts sync intervals 0 to 4. The calls with 7 and -1 can succeed only if the
        // device does not hand those numbers on unchanged.
        Check(device->Present(1, false), "Present on the window");
        Check(device->Present(7, true), "Present with an interval above 4");
        Check(device->Present(-1, true), "Present with a negative interval");

        RenderTargets back;
        back.backbuffer = true;
        std::vector<uint8_t> pixels(4 * 4 * 4, 0xEE);
        // Only the success of the read is checked, not the colours. Index 1 must fail because the
        // back buffer is a single colour target.
        Check(device->ReadTarget(back, 0, Rect{0, 0, 4, 4}, pixels.data()), "back buffer reads back");
        Check(!device->ReadTarget(back, 1, Rect{0, 0, 4, 4}, pixels.data()), "back buffer index 1 is refused");

        device->Resize(320, 240);
        // One zero side is enough to drop the whole request: the height of 100 must not be taken
        // on its own.
        device->Resize(0, 100);
        CheckEq(device->SwapchainWidth(), 320, "resize to the same size or to 0 does nothing");
        device->Resize(160, 120);
        CheckEq(device->SwapchainWidth(), 160, "resized width");
        CheckEq(device->SwapchainHeight(), 120, "resized height");
        Check(device->Present(0, true), "Present after a resize");
        device->Finish();
    }
    // The device goes before the window, because its swap chain still refers to that window.
    device.reset();
    DestroyWindow(window);
}

void Headless() {
    std::unique_ptr<D3D11Device> device = StartDevice(nullptr, 0, 0);
    if (!device) return;
    Check(!device->Present(1, false), "Present without a swap chain is false");
    CheckEq(device->SwapchainWidth(), 0, "no swap-chain width");
    device->Finish();
    Check(device->TimersSupported() && device->TimestampsSupported(), "timers and timestamps without a window");
}

void Textures() {
    std::unique_ptr<D3D11Device> device = StartDevice(nullptr, 0, 0);
    if (!device) return;
    D3D11Device &d = *device;
    // One texel above the 16384 limit that WindowStart checks. Id 0 stands for failure, which is
    // why valid ids start at 1.
    CheckEq(d.CreateTexture({16385, 1, 1, PixelFormat::Rgba8, Swizzle::None}, nullptr), 0u, "16385 x 1 is refused");

    const uint32_t a = d.CreateTexture({1, 1, 1, PixelFormat::Rgba8, Swizzle::None}, nullptr);
    const uint32_t b = d.CreateTexture({1, 1, 1, PixelFormat::Rgba8, Swizzle::None}, nullptr);
    const uint32_t c = d.CreateTexture({1, 1, 1, PixelFormat::Rgba8, Swizzle::None}, nullptr);
    Check(a == 1 && b == 2 && c == 3, "first ids 1, 2, 3");
    // Freed in the order 3, 1 and expected back as 1, 3, so ids are not handed out oldest-freed
    // first. The third request finds no freed id left and takes the next new one, 4.
    d.DestroyTexture(3);
    d.DestroyTexture(1);
    const uint32_t again[3] = {d.CreateTexture({1, 1, 1, PixelFormat::Rgba8, Swizzle::None}, nullptr),
                               d.CreateTexture({1, 1, 1, PixelFormat::Rgba8, Swizzle::None}, nullptr),
                               d.CreateTexture({1, 1, 1, PixelFormat::Rgba8, Swizzle::None}, nullptr)};
    Check(again[0] == 1 && again[1] == 3 && again[2] == 4, "freed ids come back 1, then 3, then 4");

    // A full chain halves the longer side down to 1: 256, 128, 64, 32, 16, 8, 4, 2, 1 makes 9
    // levels, so the 20 asked for is cut to 9. The height reaches 1 at level 4 and stays there.
    const uint32_t chain = d.CreateTexture({256, 16, 20, PixelFormat::Rgba8, Swizzle::None}, nullptr);
    dx::Texture *chainRecord = d.FindTexture(chain);
    Check(chainRecord != nullptr && chainRecord->info.levels == 9, "256 x 16 with 20 levels asked gets 9");
    // Prefilled with 0xEE so that a zero found later must have been written by the read. The other
    // read-back buffers compared with zero use the same trick.
    std::vector<uint8_t> texel(4, 0xEE);
    Check(d.ReadTexture(chain, 8, Rect{0, 0, 1, 1}, texel.data()) && AllZero(texel), "level 8 is 1 x 1 and cleared");
    Check(!d.ReadTexture(chain, 9, Rect{0, 0, 1, 1}, texel.data()), "no level 9");
    // Level 3 is 256 >> 3 = 32 texels wide and 16 >> 3 = 2 high, at 4 bytes a texel.
    std::vector<uint8_t> level3(32 * 2 * 4, 0xEE);
    Check(d.ReadTexture(chain, 3, Rect{0, 0, 32, 2}, level3.data()) && AllZero(level3), "a middle level reads zeros");
    const uint32_t single = d.CreateTexture({8, 8, 0, PixelFormat::Rgba8, Swizzle::None}, nullptr);
    Check(d.FindTexture(single) != nullptr && d.FindTexture(single)->info.levels == 1, "0 levels asked gets 1");

    uint8_t data[4 * 4 * 4];
    // Red numbers the texels row by row from 1, so texel (x, y) holds y * 4 + x + 1. Texel (2, 1)
    // is 7 and texel (3, 2) is 12.
    for (int i = 0; i < 16; ++i) data[i * 4] = uint8_t(i + 1), data[i * 4 + 1] = 10, data[i * 4 + 2] = 20, data[i * 4 + 3] = 255;
    // A baseline for the upload checks below. They compare with an offset from it, so each further
    // accepted upload adds exactly one.
    const uint64_t uploads = d.Counters().uploads;
    const uint32_t image = d.CreateTexture({4, 4, 1, PixelFormat::Rgba8, Swizzle::None}, data);
    CheckEq(d.Counters().uploads, uploads + 1, "initial data counts one upload");
    std::vector<uint8_t> half(4 * 2 * 4, 0xEE);
    // The rectangle covers columns 2 to 5 of a texture 4 wide. The result keeps the size asked
    // for, tightly packed at 4 * 4 = 16 bytes a row, so the second row starts at half[16].
    Check(d.ReadTexture(image, 0, Rect{2, 1, 4, 2}, half.data()), "a read half outside succeeds");
    // Rows 1 and 2, columns 2..5: texels 7, 8 | 0, 0 and 11, 12 | 0, 0.
    Check(half[0] == 7 && half[4] == 8 && half[16] == 11 && half[20] == 12 && half[1] == 10, "inside texels read");
    bool outsideZero = true;
    // Bytes 8 to 15 of each 16-byte row are columns 4 and 5, which lie beyond the texture.
    for (int row = 0; row < 2; ++row)
        for (int i = 8; i < 16; ++i) outsideZero = outsideZero && half[size_t(row) * 16 + size_t(i)] == 0;
    Check(outsideZero, "the outside half reads zeros");

    const uint8_t patch[4] = {200, 201, 202, 203};
    // Columns 3 and 4 are asked for, and column 4 does not exist. An update is dropped whole
    // instead of being clipped, unlike a read, which fills the outside with zeros.
    d.UpdateTexture(image, 0, Rect{3, 3, 2, 1}, patch);
    CheckEq(d.Counters().uploads, uploads + 1, "an update one texel beyond the level is ignored");
    d.UpdateTexture(image, 0, Rect{3, 3, 1, 1}, patch);
    CheckEq(d.Counters().uploads, uploads + 2, "an update inside counts");
    std::vector<uint8_t> corner(4);
    Check(d.ReadTexture(image, 0, Rect{3, 3, 1, 1}, corner.data()) && corner[0] == 200 && corner[3] == 203,
          "the updated texel reads back");

    const uint32_t depth = d.CreateTexture({16, 16, 4, PixelFormat::Depth, Swizzle::None}, nullptr);
    Check(depth != 0 && d.FindTexture(depth)->info.levels == 1, "depth gets one level");
    Check(!d.ReadTexture(depth, 0, Rect{0, 0, 1, 1}, texel.data()), "depth cannot be read back");
    d.UpdateTexture(depth, 0, Rect{0, 0, 1, 1}, patch);
    // The count stays at the value left by the accepted update of the colour texture, which shows
    // that the depth update was ignored.
    CheckEq(d.Counters().uploads, uploads + 2, "depth cannot be updated");

    // One texture bound at pixel register 3, another as the render target
    // (the runtime itself would unbind a texture bound both ways); both destroyed.
    const uint32_t drawn = d.CreateTexture({4, 4, 1, PixelFormat::Rgba8, Swizzle::None}, nullptr);
    // The binding is followed by a flush so that the context itself holds the view at register 3,
    // where PSGetShaderResources reads it back.
    d.BindResource(1, 3, image, d.LevelView(*d.FindTexture(image), 0), 1);
    d.FlushResources(1);
    RenderTargets targets;
    targets.colors[0] = drawn;
    targets.colorCount = 1;
    // ResolveTargets turns the texture ids into this set, which BindTargets then puts on the
    // context.
    dx::TargetSet set;
    Check(d.ResolveTargets(targets, set), "a texture resolves as a target");
    d.BindTargets(set);
    ID3D11ShaderResourceView *view = nullptr;
    d.NativeContext()->PSGetShaderResources(3, 1, &view);
    Check(view != nullptr, "register 3 holds the texture before");
    // The D3D getters add a reference to what they return. Without this release the view would
    // outlive the texture's destruction. The same goes for the render target view below.
    if (view != nullptr) view->Release();
    ID3D11RenderTargetView *target = nullptr;
    d.NativeContext()->OMGetRenderTargets(1, &target, nullptr);
    Check(target != nullptr, "the render target is bound before");
    if (target != nullptr) target->Release();
    d.DestroyTexture(image);
    // An empty slot makes the getter write null, so the pointer released above is overwritten and
    // can be reused as the result.
    d.NativeContext()->PSGetShaderResources(3, 1, &view);
    Check(view == nullptr, "destroying empties register 3");
    if (view != nullptr) view->Release();
    d.DestroyTexture(drawn);
    d.NativeContext()->OMGetRenderTargets(1, &target, nullptr);
    Check(target == nullptr, "destroying unbinds the render target");
    if (target != nullptr) target->Release();

    const uint32_t s1 = d.Scratch(PixelFormat::Rgba8, 64, 64);
    // Each side grows on its own to the larger of the old and the new request: max(64, 100) = 100
    // and max(64, 50) = 64. The later 80 x 60 request fits inside that and must return the same
    // id.
    const uint32_t s2 = d.Scratch(PixelFormat::Rgba8, 100, 50);
    Check(s1 != 0 && d.FindTexture(s2) != nullptr && d.FindTexture(s2)->info.width == 100 &&
              d.FindTexture(s2)->info.height == 64,
          "a wider scratch request grows to 100 x 64");
    CheckEq(d.Scratch(PixelFormat::Rgba8, 80, 60), s2, "a smaller request reuses the scratch texture");

    const uint32_t floats = d.CreateTexture({2, 1, 1, PixelFormat::Rgba32F, Swizzle::None}, nullptr);
    // Two texels of four 32-bit floats, 16 bytes each.
    std::vector<uint8_t> floatTexels(2 * 16, 0xEE);
    Check(d.ReadTexture(floats, 0, Rect{0, 0, 2, 1}, floatTexels.data()) && AllZero(floatTexels),
          "a float texture reads 16 bytes a texel");
}

void Buffers() {
    std::unique_ptr<D3D11Device> device = StartDevice(nullptr, 0, 0);
    if (!device) return;
    D3D11Device &d = *device;
    uint8_t data[20];
    for (int i = 0; i < 20; ++i) data[i] = uint8_t(i + 1);
    // The size is rounded up to a multiple of 16, so 20 becomes 32. The source array holds only 20
    // bytes, so the remaining 12 must be filled with zeros and not read from it.
    const uint32_t id = d.CreateBuffer(20, false, false, data);
    std::vector<uint8_t> bytes = BufferBytes(d, id);
    CheckEq(bytes.size(), size_t(32), "CreateBuffer(20) is 32 bytes");
    Check(bytes.size() == 32 && std::memcmp(bytes.data(), data, 20) == 0 &&
              AllZero(std::vector<uint8_t>(bytes.begin() + 20, bytes.end())),
          "it holds the 20 bytes and 12 zeros");

    const uint8_t part[4] = {90, 91, 92, 93};
    // Ends at 16 + 4 = 20, exactly the size asked for, and so is still accepted. The next update
    // would end at 22, which fits the 32 allocated bytes but not the recorded 20: the limit is the
    // recorded size.
    d.UpdateBuffer(id, 16, 4, part);
    d.UpdateBuffer(id, 18, 4, part);  // past the recorded size: ignored
    bytes = BufferBytes(d, id);
    // Bytes 15 and 20 are the neighbours of the updated range. They must still hold the original
    // 16 and the zero padding.
    Check(bytes.size() == 32 && bytes[15] == 16 && bytes[16] == 90 && bytes[19] == 93 && bytes[20] == 0,
          "a boxed update lands at its offset; one past the size is ignored");

    uint8_t whole[32];
    for (int i = 0; i < 32; ++i) whole[i] = uint8_t(100 + i);
    // 32 is already a multiple of 16, so here the update covers the whole D3D buffer, unlike the
    // partial one above.
    const uint32_t aligned = d.CreateBuffer(32, true, true, nullptr);
    d.UpdateBuffer(aligned, 0, 32, whole);
    bytes = BufferBytes(d, aligned);
    Check(bytes.size() == 32 && std::memcmp(bytes.data(), whole, 32) == 0, "a whole-buffer update");

    // D3D cannot create a buffer of 0 bytes, so 16 are allocated while the recorded size stays 0.
    // Even an update that would fit the allocation is then refused.
    const uint32_t empty = d.CreateBuffer(0, false, false, nullptr);
    d.UpdateBuffer(empty, 0, 16, whole);
    bytes = BufferBytes(d, empty);
    Check(bytes.size() == 16 && AllZero(bytes), "a 0-byte buffer is 16 bytes and takes no update");
    d.DestroyBuffer(id);
    Check(d.FindBuffer(id) == nullptr, "a destroyed buffer is gone");
    CheckEq(d.CreateBuffer(4, false, false, nullptr), id, "its id is reused");
}

// On failure this prints the compiler's text with the HLSL of both stages, since the error's line
// numbers mean little without the source. It returns 0 then, so callers that look the program up
// must expect null.
uint32_t Create(D3D11Device &d, const CrossCompiledProgram &program, const char *name) {
    std::string error;
    const uint32_t id = d.CreateProgram(program, error);
    if (id == 0)
        std::printf("%s: %s\n--- vertex HLSL ---\n%s\n--- pixel HLSL ---\n%s\n", name, error.c_str(),
                    program.vertexHlsl.c_str(), program.fragmentHlsl.c_str());
    Check(id != 0, std::string("program ") + name + " is created");
    return id;
}

void Programs() {
    const CrossCompiledProgram flat = zm_test::d3d11::FlatProgram();
    const CrossCompiledProgram textured = zm_test::d3d11::TexturedProgram();
    {
        std::unique_ptr<D3D11Device> device = StartDevice(nullptr, 0, 0);
        if (!device) return;
        D3D11Device &d = *device;
        // Taken after the device has started, so that stages handled during start-up do not
        // disturb the count.
        const uint64_t compiled = d.StagesCompiled();
        const uint32_t first = Create(d, flat, "Flat");
        // This relies on the cache folder main creates for the run. A stage found on disk would
        // not count as compiled, so no earlier group may create this same program.
        CheckEq(d.StagesCompiled(), compiled + 2, "a new program compiles both stages");
        const uint32_t second = Create(d, flat, "Flat again");
        CheckEq(d.StagesCompiled(), compiled + 2, "the same program again compiles nothing");
        Check(first != 0 && second != 0 && first != second, "and gets another id");
        dx::Program *a = d.FindProgram(first), *b = d.FindProgram(second);
        // The id names a slot that is reused after a destroy, while the serial belongs to one
        // creation. The layout key below therefore carries the serial.
        Check(a != nullptr && b != nullptr && a->serial != b->serial, "and another serial");
        if (a != nullptr) {
            // With equal counts, each input must have a semantic index equal to some attribute's
            // location. The loop stops at the first input that does not match. Component type 3 is
            // the reflection value for 32-bit float.
            bool matches = a->inputs.size() == flat.attributes.size();
            for (size_t i = 0; matches && i < a->inputs.size(); ++i) {
                bool found = false;
                for (const ShaderAttribute &attribute : flat.attributes)
                    found = found || attribute.location == a->inputs[i].semanticIndex;
                matches = found && a->inputs[i].componentType == 3;
            }
            Check(matches, "the input signature names the attribute locations as float inputs");
            // The key describes a single stream at location 0. The program's other inputs have no
            // stream, and the layout reports through usesGenerics that it supplies them in another
            // way.
            dx::LayoutKey key;
            key.serial = a->serial;
            key.count = 1;
            key.locations[0] = 0;
            key.formats[0] = 2;
            const dx::InputLayout &layout = d.FindInputLayout(*a, key);
            Check(layout.valid && layout.usesGenerics, "a position stream with generic inputs forms a layout");
            // Compares addresses, not contents: a second lookup with an equal key has to return
            // the very same object.
            Check(&d.FindInputLayout(*a, key) == &layout, "the layout is cached");
        }
        const uint32_t tex = Create(d, textured, "Textured");
        if (dx::Program *t = d.FindProgram(tex)) {
            Check(t->layout.units.size() == 1 && t->layout.units[0].pixelRegister == 0 && t->layout.pixelSlots.size() == 1,
                  "the textured program has one unit at t0 with one sampler slot");
            Check(t->layout.driverOffset >= 0, "the textured program has its driver vector");
        }
        d.DestroyProgram(first);
        Check(d.FindProgram(first) == nullptr, "a destroyed program is gone");
        CheckEq(Create(d, flat, "Flat into the freed id"), first, "the freed program id is reused");
        // The textured program was created between the two uses of this id. A serial carried over
        // from the first use would be smaller than the textured one, so the greater-than test
        // exposes any reuse.
        Check(d.FindProgram(first) != nullptr && d.FindProgram(tex) != nullptr &&
                  d.FindProgram(first)->serial > d.FindProgram(tex)->serial,
              "serials are never reused");
    }
    {
        // A new device has an empty memory map: both stages come from the disk cache.
        std::unique_ptr<D3D11Device> device = StartDevice(nullptr, 0, 0);
        if (!device) return;
        // Initialize already loads this shader, and an earlier device of this run has left it in
        // the cache folder.
        Check(device->StagesFromCache() >= 1, "the pass vertex shader comes from the cache");
        // Both counters are read after start-up, so the two checks below see only the stages of
        // the flat program.
        const uint64_t compiled = device->StagesCompiled(), cached = device->StagesFromCache();
        Create(*device, flat, "Flat on a second device");
        CheckEq(device->StagesFromCache(), cached + 2, "a second run loads both stages from the cache");
        CheckEq(device->StagesCompiled(), compiled, "and compiles nothing");
    }
}

void Compiler() {
    std::vector<uint8_t> bytes;
    std::string error;
    // The shader returns an identifier that is not declared, which must fail with a message and
    // not merely with a false result.
    const bool ok = dx::CompileHlsl(dx::Libraries().compile, "float4 main() : SV_Target { return undefined; }",
                                       "ps_5_0", nullptr, bytes, error);
    Check(!ok && !error.empty(), "a compile error gives the compiler's text: " + error);
}

// A crash ends the run with its code, address and module instead of waiting
// in Wine's debugger.
LONG WINAPI Crashed(EXCEPTION_POINTERS *info) {
    void *address = info->ExceptionRecord->ExceptionAddress;
    // Both defaults stay when the address lies in no loaded module. The name then prints as "?"
    // and the offset equals the whole address.
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    // Looks the module up by an address inside it. The reference count is left unchanged, so there
    // is no handle to free.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char *>(address), &module))
        GetModuleFileNameA(module, name, sizeof name);
    // The offset from the module's base stays the same wherever the module is loaded, so it can be
    // matched with symbols. The crash itself counts as one more failure, hence gFailed + 1.
    std::printf("crashed: exception 0x%08lX at %p in %s (+0x%llx)\n%d passed, %d failed\n",
                static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), address, name,
                static_cast<unsigned long long>(static_cast<const char *>(address) -
                                                reinterpret_cast<const char *>(module)),
                gPassed, gFailed + 1);
    // ExitProcess does not return to main, so the buffered text is written out first. Exit code 3
    // tells a crash apart from failed checks, which give 1.
    std::fflush(stdout);
    ExitProcess(3);
}

}  // namespace
}  // namespace zm_test::d3d11

int main() {
    using namespace zm_test::d3d11;
    // Keeps Windows from opening error boxes, which would block an unattended run until someone
    // closed them.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(Crashed);
    // A cache folder of this run's own.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps runs that overlap from sharing a folder, which would upset the counts
    // of compiled and cached stages.
    std::wstring root = std::wstring(temp) + L"zm_d3d11_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root.c_str(), nullptr);
    // Must come before the first device starts, so that all devices of the run use this folder and
    // Programs finds it without its shaders.
    _wputenv_s(L"LOCALAPPDATA", root.c_str());

    // The groups run in this order in one process and share the cache folder. A group that creates
    // the flat program must stay after Programs, or the stages would load from disk and its count
    // of two compiled stages would fail.
    const std::pair<const char *, std::function<void()>> groups[] = {
        {"window start", WindowStart}, {"headless", Headless}, {"textures", Textures},
        {"buffers", Buffers},          {"programs", Programs}, {"compiler", Compiler},
        {"scenes", Scenes},            {"state caches", StateCaches}, {"draws", Draws},
        {"passes", Passes},            {"window passes", WindowPasses}, {"timers", Timers},
    };
    for (const auto &group : groups) {
        // A group is labelled failed when the shared counter rose while it ran. The remaining
        // groups still run.
        const int failed = gFailed;
        group.second();
        std::printf("%s: %s\n", group.first, gFailed == failed ? "ok" : "failed");
    }
    std::printf("%d passed, %d failed\n", gPassed, gFailed);
    return gFailed == 0 ? 0 : 1;
}
