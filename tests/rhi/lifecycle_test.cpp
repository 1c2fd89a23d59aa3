// The native back end's life: the table and its firewall, device creation and
// its failures, the session's starting state, presenting, statistics, blending
// and the GPU timers.
#include "tests/rhi/rhi_fixture.h"

#include "infra/rhi/safe_call.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zm_test {
namespace {

using infra::rhi::BlendFactor;
using infra::rhi::G;
using infra::rhi::GraphicsApi;

// Drives the native back end through the table that raylib calls and reads the results from a
// scripted device, a scripted window and a captured log. Most tests script the fakes, call Init,
// act through the table or rl functions, then compare the device's journal or the session's
// fields. Init replaces an existing session, so a test can call it repeatedly. The fakes keep
// their records across those calls, and tests clear them before the step they measure. The
// throwing functions below feed the exception firewall.
int ThrowsForLocation(unsigned int, const char *) { throw std::runtime_error("bad name"); }
bool ThrowsForBool() { throw std::logic_error("no"); }
void *ThrowsForPointer(int) { throw 7; }
float ThrowsForFloat() { throw std::bad_alloc(); }
Matrix ThrowsForMatrix() { throw std::runtime_error("matrix"); }
int Answers(int x) { return x + 1; }

TEST_F(RhiTest, RhiFirewallAnswersTheZeroValueAndLogsOnce) {
    using infra::rhi::Safe;
    // A location query answers 0 here, not -1: the value means nothing either way.
    EXPECT_EQ((Safe<&ThrowsForLocation>::Call(1u, "mvp")), 0);
    EXPECT_FALSE(Safe<&ThrowsForBool>::Call());
    // The thrown int is no std::exception and carries no text, so the log can name it only as an
    // unknown exception.
    EXPECT_EQ(Safe<&ThrowsForPointer>::Call(3), nullptr);
    EXPECT_EQ(Safe<&ThrowsForFloat>::Call(), 0.0f);
    EXPECT_EQ(Safe<&ThrowsForMatrix>::Call().m0, 0.0f);
    EXPECT_EQ(Safe<&Answers>::Call(41), 42);
    // Comparing the whole list checks the order too, and shows that the successful call to Answers
    // logs nothing.
    const std::vector<std::string> expected = {
        "RHI: native rlgl: bad name", "RHI: native rlgl: no", "RHI: native rlgl: unknown exception",
        "RHI: native rlgl: std::bad_alloc", "RHI: native rlgl: matrix"};
    EXPECT_EQ(Logs(), expected);
}

// An exception from the device must not travel out through a table slot into raylib. The slot
// answers its zero value instead, so a failed link looks to the caller like an ordinary failure
// with program 0.
TEST_F(RhiTest, RhiFirewallStopsADeviceThatThrowsInsideATableSlot) {
    ASSERT_TRUE(Table().Init(640, 360));
    const unsigned int vs = rlCompileShader("lights", 0x8B31);
    const unsigned int fs = rlCompileShader("void main(){}", 0x8B30);
    struct Case {
        // True makes the device throw something without a readable message, which takes the
        // firewall's other branch.
        bool foreign;
        const char *line;
    } cases[] = {{false, "RHI: native rlgl: CreateProgram failed on purpose"},
                 {true, "RHI: native rlgl: unknown exception"}};
    for (const Case &c : cases) {
        Logs().clear();
        Fake().throwOn = "CreateProgram";
        Fake().throwForeign = c.foreign;
        EXPECT_EQ(rlLoadShaderProgram(vs, fs), 0u);
        EXPECT_EQ(Logs(), std::vector<std::string>{c.line});
    }
    // The session goes on: the next link works and takes the next name.
    Fake().throwOn.clear();
    // The two shaders took names 1 and 2. The failed links used up none, so this program gets 3.
    EXPECT_EQ(rlLoadShaderProgram(vs, fs), 3u);
    Fake().throwOn = "Present";
    Fake().throwForeign = false;
    Table().Present();
    // Present returns nothing, so the log line is the one visible sign that the exception was
    // caught.
    EXPECT_EQ(LogCount("RHI: native rlgl: Present failed on purpose"), 1u);
}

// The device's own error text wins when there is one. With an empty text, or with no factory
// registered, a fixed text for the API takes its place. The same text must reach both
// NativeGraphicsFailure and the log.
TEST_F(RhiTest, RhiLifecycleFailureTextsNameTheApi) {
    struct Case {
        GraphicsApi api;
        bool factory;
        const char *error;
        const char *failure;
    } cases[] = {
        {GraphicsApi::Vulkan, true, "", "Vulkan initialization failed"},
        {GraphicsApi::Vulkan, true, "no Vulkan device", "no Vulkan device"},
        {GraphicsApi::Direct3D11, true, "", "Direct3D 11: the device could not be created"},
        {GraphicsApi::Direct3D11, false, "", "Direct3D 11: the device could not be created"},
        {GraphicsApi::Direct3D11, true, "DXGI 1.2 is required for the swap chain", "DXGI 1.2 is required for the swap chain"},
    };
    for (const Case &c : cases) {
        Logs().clear();
        Fake().failCreation = true;
        Fake().creationError = c.error;
        infra::rhi::SetDeviceFactory(c.api, c.factory ? MakeFakeDevice : nullptr);
        infra::rhi::SelectGraphicsApi(c.api);
        EXPECT_FALSE(Table().Init(640, 360)) << c.failure;
        EXPECT_EQ(infra::rhi::NativeGraphicsFailure(), c.failure);
        // A failed Init leaves no half-made device behind for later calls to find.
        EXPECT_EQ(infra::rhi::NativeDevice(), nullptr);
        const std::string line =
            std::string("RHI: ") + infra::rhi::GraphicsApiLabel(c.api) + " unavailable: " + c.failure;
        EXPECT_EQ(Logs(), std::vector<std::string>{line});
        // Registration outlasts a failed Init, so the row without a factory must put it back, or
        // the successful Init after the loop would fail as well.
        infra::rhi::SetDeviceFactory(c.api, MakeFakeDevice);
    }
    // A success clears the failure.
    Fake().failCreation = false;
    ASSERT_TRUE(Table().Init(640, 360));
    EXPECT_EQ(infra::rhi::NativeGraphicsFailure(), "");
    EXPECT_NE(infra::rhi::NativeDevice(), nullptr);
}

// Device objects belong to the device that made them, so they must be destroyed while it is still
// alive. The journal shows the full order: textures, buffer, program, the old device itself, and
// then the new device.
TEST_F(RhiTest, RhiLifecycleSecondInitReleasesTheOldObjectsBeforeTheNewDevice) {
    ASSERT_TRUE(Table().Init(640, 360));
    infra::rhi::Session &s = S();
    infra::rhi::TextureObject texture;
    // The entry is built by hand so that it owns two device textures. Releasing it must destroy
    // the companion as well as the main one.
    texture.alive = texture.named = true;
    texture.texture = s.device->CreateTexture({4, 4, 1}, nullptr);
    texture.companion = s.device->CreateTexture({4, 4, 1}, nullptr);
    s.textures.push_back(texture);
    infra::rhi::emu::CreateBufferName(s, nullptr, 64, false, true);
    const unsigned int vs = rlCompileShader("lights", 0x8B31);
    const unsigned int fs = rlCompileShader("f", 0x8B30);
    ASSERT_NE(rlLoadShaderProgram(vs, fs), 0u);
    // Two textures, one buffer and one program. The two compiled shaders add nothing, since they
    // exist on the session's side and hold no device object.
    ASSERT_EQ(Dev().LiveObjects(), 4u);

    Fake().journal.clear();
    ASSERT_TRUE(Table().Init(800, 600));
    // The number before the colon tells the devices apart. The new one is 640x360 although Init
    // was given 800x600, because the device takes its size from the window and not from Init's
    // arguments.
    const std::vector<std::string> expected = {
        "1:DestroyTexture 1", "1:DestroyTexture 2", "1:DestroyBuffer 3", "1:DestroyProgram 4",
        "1:delete live=0",    "2:new 640x360"};
    EXPECT_EQ(Fake().journal, expected);
    // The new session starts its names again at 1.
    EXPECT_EQ(rlCompileShader("v", 0x8B31), 1u);
}

TEST_F(RhiTest, RhiLifecycleCreateRecordComesFromTheWindowAndTheViewportFromInit) {
    struct Case {
        bool handle;
        bool client;
        int expectWidth;
        int expectHeight;
    } cases[] = {
        {true, true, 1024, 576},   // the window's client size
        {true, false, 640, 360},   // an empty client rectangle: raylib's render size
        {false, true, 640, 360},   // no window handle: the render size too
    };
    // Just the address matters: it serves as a unique non-null window handle to compare against.
    static int window = 0;
    for (const Case &c : cases) {
        Fake().createInfos.clear();
        ScriptedWindow().handle = c.handle ? &window : nullptr;
        ScriptedWindow().hasClientSize = c.client;
        ScriptedWindow().clientWidth = c.client ? 1024 : 0;
        ScriptedWindow().clientHeight = c.client ? 576 : 0;
        // Must come before Init, because the create record takes its vsync value from the interval
        // set at that moment.
        infra::rhi::SetNativeSwapInterval(c.handle ? 1 : 0);
        // 300 by 200 matches none of the window sizes, so a viewport taken from the window, or a
        // device size taken from Init, would show up.
        ASSERT_TRUE(Table().Init(300, 200));
        ASSERT_EQ(Fake().createInfos.size(), 1u);
        const infra::rhi::DeviceCreateInfo &info = Fake().createInfos[0];
        EXPECT_EQ(info.window, c.handle ? (void *)&window : nullptr);
        EXPECT_EQ(info.width, c.expectWidth);
        EXPECT_EQ(info.height, c.expectHeight);
        EXPECT_EQ(info.vsync, c.handle);
        const int box[4] = {0, 0, 300, 200};
        EXPECT_TRUE(std::equal(box, box + 4, S().viewport));
        EXPECT_TRUE(std::equal(box, box + 4, S().scissorBox));
    }
}

// A fresh session must answer like a fresh GL context, because raylib relies on those defaults
// without setting them first. The second half checks how the device's description becomes the GL
// strings and the log line.
TEST_F(RhiTest, RhiLifecycleNewSessionStartsInGlDefaultsAndDescribesTheDevice) {
    Fake().description.software = true;
    ASSERT_TRUE(Table().Init(320, 240));
    const infra::rhi::Session &s = S();
    EXPECT_EQ(s.textureGeneration, 1u);
    EXPECT_EQ(s.uniformGeneration, 0u);
    EXPECT_EQ(s.colorMask, 15);
    EXPECT_EQ(s.depthFunc, 0x0203u);
    EXPECT_TRUE(s.depthMask);
    EXPECT_EQ(s.packAlignment, 4);
    EXPECT_EQ(s.unpackAlignment, 4);
    EXPECT_EQ(s.cullFace, 0x0405u);
    EXPECT_EQ(s.frontFace, 0x0901u);
    EXPECT_EQ(s.polygonMode, 0x1B02u);
    // An attribute without an array reads as 0, 0, 0, 1. Index 15 is checked to show that the
    // defaults reach that far.
    EXPECT_EQ(s.attributeDefaults[15][3], 1.0f);
    EXPECT_EQ(s.attributeDefaults[15][0], 0.0f);
    // Entry 0 of each table exists and names nothing.
    EXPECT_EQ(s.textures.size(), 1u);
    EXPECT_FALSE(s.textures[0].alive);
    EXPECT_EQ(s.buffers.size(), 1u);
    EXPECT_EQ(s.nameSlots.size(), 1u);
    EXPECT_EQ(s.framebuffers.size(), 1u);
    EXPECT_EQ(s.framebuffers[0], nullptr);
    EXPECT_EQ(s.vertexArray, s.vertexArrays[0].get());
    // Room for 256 draw calls is reserved at the start, which is the number one batch may submit.
    EXPECT_GE(s.batchDraws.capacity(), 256u);
    // The bytes are the enabled flag, four factors, two operations and the write mask: blending
    // off, One and Zero for both colour and alpha, and all four channels written.
    const uint8_t blend[8] = {0, 1, 0, 1, 0, 0, 0, 15};
    EXPECT_EQ(std::memcmp(&s.blend, blend, 8), 0);
    EXPECT_EQ(s.caps.maxTextureSize, 4096u);

    EXPECT_EQ(G().glVendor, "Mesa");
    EXPECT_EQ(G().glRenderer, "Fake Adapter");
    // Built as the GL version, the API label, the device's version and then the driver. The
    // software mark goes into the log line and stays out of this string.
    EXPECT_EQ(G().glVersion, "3.3.0 Vulkan 1.3 (device 1.3.255) - driver fake 1.0");
    EXPECT_EQ(LogCount("RHI: Vulkan on Fake Adapter (1.3 (device 1.3.255), driver fake 1.0) [software]"), 1u);

    // Empty version and driver texts are left out of the version string.
    Fake().description.version.clear();
    Fake().description.driver.clear();
    ASSERT_TRUE(Table().Init(320, 240));
    EXPECT_EQ(G().glVersion, "3.3.0 Vulkan");
}

// Tearing needs both an interval of exactly 0 and a device that supports it. The row with -1 shows
// that a negative interval counts as synchronised.
TEST_F(RhiTest, RhiPresentAllowsTearingOnlyWithoutSyncOnADeviceThatCan) {
    ASSERT_TRUE(Table().Init(320, 240));
    struct Case {
        int interval;
        bool supported;
        bool allowed;
    } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}, {-1, true, false}};
    for (const Case &c : cases) {
        Fake().presents.clear();
        Fake().tearing = c.supported;
        Table().SwapInterval(c.interval);
        // Set by hand so that the check after Present can see it cleared; the next frame then
        // looks at the window size again.
        S().swapchainChecked = true;
        Table().Present();
        ASSERT_EQ(Fake().presents.size(), 1u);
        EXPECT_EQ(Fake().presents[0], std::make_pair(c.interval, c.allowed));
        EXPECT_FALSE(S().swapchainChecked);
    }
    Table().Close();
    Fake().presents.clear();
    Table().Present();  // no session: nothing
    EXPECT_TRUE(Fake().presents.empty());
}

TEST_F(RhiTest, RhiPresentFollowsTheWindowSizeOncePerFrame) {
    ASSERT_TRUE(Table().Init(640, 360));
    static int window = 0;
    ScriptedWindow().handle = &window;
    ScriptedWindow().hasClientSize = true;
    ScriptedWindow().clientWidth = 800;
    ScriptedWindow().clientHeight = 450;
    // Drops the device's creation entry, so the final comparison holds resizes alone.
    Fake().journal.clear();
    infra::rhi::EnsureSwapchainSize(S());
    EXPECT_TRUE(S().swapchainChecked);
    infra::rhi::EnsureSwapchainSize(S());  // same size: no resize
    // A minimised window with no render size leaves the device alone.
    ScriptedWindow().hasClientSize = false;
    ScriptedWindow().renderWidth = 0;
    infra::rhi::EnsureSwapchainSize(S());
    // A single resize accounts for all three calls above.
    EXPECT_EQ(Fake().journal, std::vector<std::string>{"1:Resize 800x450"});
}

// Statistics are read once per process, so each value runs in a child.
int PresentAFewFramesWithStats(const char *value) {
    // Must be set before anything in this process reads the flag, since a later change would go
    // unnoticed.
    setenv("ZELMORAN_RHI_STATS", value, 1);
    const rlNativeBackend &table = *rlGetNativeBackend();
    // Exit code 2 fails the parent's expectation of 0, so a failed Init cannot pass as a run with
    // no reports.
    if (!table.Init(320, 240)) return 2;
    // Totals are divided by 240 frames: 480 clears give 2.00 per frame, and 24 texels give 0.1,
    // which prints as 0.
    infra::rhi::Stats().clears = 480;
    infra::rhi::Stats().grayTexels = 24;
    // 480 presents reach the reporting point twice. The first report carries the totals set above
    // and matches the text counted below; the second does not.
    for (int i = 0; i < 480; i++) table.Present();
    // Death tests match their pattern against the child's stderr, so the count has to be printed
    // there.
    fprintf(stderr, "reports=%zu\n",
            LogCount("RHI: per frame: 0.00 gray conversions (0 texels), 2.00 clears (0.00 scissored, 0.00 masked), "
                     "0.00 blits, 0.00 copies, 0.00 mipmaps"));
    fflush(stderr);
    infra::rhi::emu::Close();
    return 0;
}

TEST_F(RhiTest, RhiStatsReportEvery240PresentsOnlyWhenTheFlagIsOn) {
    // The threadsafe style runs the test binary again for each child, so no child inherits a flag
    // value that this process has already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The counters reset after each report, so the second report shows zeros.
    EXPECT_EXIT(_exit(PresentAFewFramesWithStats("0")), ::testing::ExitedWithCode(0), "reports=0");
    EXPECT_EXIT(_exit(PresentAFewFramesWithStats("00")), ::testing::ExitedWithCode(0), "reports=1");
    EXPECT_EXIT(_exit(PresentAFewFramesWithStats("1")), ::testing::ExitedWithCode(0), "reports=1");
}

// The text is compared, not parsed as a number: only an exact "0" turns the flag off, so "00",
// "0x" and even "no" turn it on.
TEST(RhiFlags, OnWhenSetNotEmptyAndNotExactlyZero) {
    struct Case {
        const char *value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"00", true}, {"1", true}, {"0x", true}, {"no", true}};
    for (const Case &c : cases) EXPECT_EQ(infra::rhi::EnvironmentFlagOn(c.value), c.on) << (c.value ? c.value : "null");
}

// BlendFunc stores factors and equations as two separate groups, each accepted or refused as a
// whole, and then derives the device state from what is stored. The rows build on one another, so
// their order matters.
TEST_F(RhiTest, RhiBlendStoresOnlyAcceptedFactorsAndNeutralisesMinMax) {
    ASSERT_TRUE(Table().Init(320, 240));
    infra::rhi::Session &s = S();
    // Written straight into the session; the BlendFunc call in the loop then rebuilds the device
    // state with it.
    s.blendEnabled = true;
    constexpr int kSrcAlpha = 0x0302, kOneMinusSrcAlpha = 0x0303, kAdd = 0x8006, kMin = 0x8007, kMax = 0x8008,
                  kSubtract = 0x800A;
    struct Case {
        int factors[4];
        int equations[2];
        uint8_t expected[8];  // enabled, four factors, two operations, mask
    } cases[] = {
        {{kSrcAlpha, kOneMinusSrcAlpha, 1, kOneMinusSrcAlpha}, {kAdd, kAdd}, {1, 6, 7, 1, 7, 0, 0, 15}},
        // The colour equation Min forces One, Zero on colour; alpha keeps its factors.
        {{kSrcAlpha, kOneMinusSrcAlpha, 1, kOneMinusSrcAlpha}, {kMin, kAdd}, {1, 1, 0, 1, 7, 3, 0, 15}},
        {{kSrcAlpha, kOneMinusSrcAlpha, 1, kOneMinusSrcAlpha}, {kSubtract, kMax}, {1, 6, 7, 1, 0, 1, 4, 15}},
        // Factor 5 is no GL factor: the factors stay, the equations change.
        {{5, 0, 1, 0}, {kAdd, kSubtract}, {1, 6, 7, 1, 7, 0, 1, 15}},
        // An unknown equation keeps both equations; the factors change.
        {{0x88F9, 0x8589, 0, 1}, {kAdd, 0x1234}, {1, 15, 17, 0, 1, 0, 1, 15}},
    };
    for (const Case &c : cases) {
        Table().BlendFunc(c.factors[0], c.factors[1], c.factors[2], c.factors[3], c.equations[0], c.equations[1]);
        uint8_t actual[8];
        // BlendState is compared as eight raw bytes, so its field order and size are part of what
        // this test fixes.
        std::memcpy(actual, &s.blend, 8);
        EXPECT_EQ(std::vector<uint8_t>(actual, actual + 8), std::vector<uint8_t>(c.expected, c.expected + 8));
    }
    // The stored GL values come from the last row's accepted factors and, for the equation, from
    // the row before it. Forcing One and Zero for Min or Max changes the derived state alone:
    // alpha shows 1, 0 under Max and returns to 1, 7 in the next row.
    EXPECT_EQ(s.blendSrcRgb, 0x88F9u);
    EXPECT_EQ(s.blendEquationAlpha, (uint32_t)kSubtract);
    // With blending off the device sees the neutral state, the mask still applies.
    s.blendEnabled = false;
    s.colorMask = 7;
    Table().BlendFunc(kSrcAlpha, kOneMinusSrcAlpha, 1, 1, kAdd, kAdd);
    EXPECT_FALSE(s.blend.enabled);
    EXPECT_EQ(s.blend.srcColor, BlendFactor::One);
    EXPECT_EQ(s.blend.dstColor, BlendFactor::Zero);
    EXPECT_EQ(s.blend.writeMask, 7);
    // The accepted source factor is still remembered in device form as 6, although the device is
    // shown One while blending is off.
    EXPECT_EQ(s.deviceBlend[0], 6);
}

TEST_F(RhiTest, RhiTimersForwardToTheDeviceAndNeedBothOutputs) {
    unsigned long long id = 0, ns = 0;
    EXPECT_FALSE(Table().TimersSupported());  // no session
    EXPECT_FALSE(Table().BeginTimer(1));
    EXPECT_FALSE(Table().PollTimer(&id, &ns));
    ASSERT_TRUE(Table().Init(320, 240));
    Fake().timers = true;
    EXPECT_TRUE(Table().TimersSupported());
    EXPECT_TRUE(Table().BeginTimer(9));
    Table().EndTimer();
    Fake().journal.clear();
    // Both outputs are checked before the device is asked. Polling first would take the finished
    // timer and lose its result; the successful poll below shows that it is still there.
    EXPECT_FALSE(Table().PollTimer(nullptr, &ns));
    EXPECT_FALSE(Table().PollTimer(&id, nullptr));
    EXPECT_TRUE(Fake().journal.empty());  // the device was not asked
    EXPECT_TRUE(Table().PollTimer(&id, &ns));
    EXPECT_EQ(id, 9u);
    // The fake reports 1000 nanoseconds for each unit of the id, so 9 gives 9000.
    EXPECT_EQ(ns, 9000u);
    id = ns = 5;
    EXPECT_FALSE(Table().PollTimer(&id, &ns));
    EXPECT_EQ(id, 5u);  // untouched without a finished timer
}

TEST_F(RhiTest, RhiSelectRemovesAndReinstallsTheSameTable) {
    // A copy by value, because selecting OpenGL takes the installed table away before the
    // comparison.
    const rlNativeBackend first = Table();
    infra::rhi::SelectGraphicsApi(GraphicsApi::OpenGL);
    EXPECT_EQ(rlGetNativeBackend(), nullptr);
    EXPECT_FALSE(infra::rhi::NativeGraphicsActive());
    infra::rhi::SelectGraphicsApi(GraphicsApi::Direct3D11);
    ASSERT_NE(rlGetNativeBackend(), nullptr);
    EXPECT_EQ(std::memcmp(&first, rlGetNativeBackend(), sizeof(first)), 0);
    EXPECT_EQ(infra::rhi::SelectedGraphicsApi(), GraphicsApi::Direct3D11);
    // Every slot is filled: raylib calls them without testing.
    const void *const *slots = reinterpret_cast<const void *const *>(rlGetNativeBackend());
    for (size_t i = 0; i < sizeof(rlNativeBackend) / sizeof(void *); i++) EXPECT_NE(slots[i], nullptr) << i;
}

bool ProbeFinds(std::string &text) {
    text = "llvmpipe (Vulkan 1.3.255)";
    return true;
}

TEST(RhiProbe, AnswersPerApi) {
    // Old text shows that a successful probe overwrites the string even when it has nothing to
    // say.
    std::string text = "stale";
    EXPECT_TRUE(infra::rhi::ProbeGraphicsApi(GraphicsApi::OpenGL, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(infra::rhi::ProbeGraphicsApi(GraphicsApi::Direct3D11, text));
    EXPECT_EQ(text, "d3d11.dll unavailable");
    infra::rhi::SetApiProbe(GraphicsApi::Vulkan, ProbeFinds);
    EXPECT_TRUE(infra::rhi::ProbeGraphicsApi(GraphicsApi::Vulkan, text));
    EXPECT_EQ(text, "llvmpipe (Vulkan 1.3.255)");
    // The probe is registered for the whole process, so it is removed here to keep it from
    // answering in later tests.
    infra::rhi::SetApiProbe(GraphicsApi::Vulkan, nullptr);
    // A value outside the enum falls back to the OpenGL label.
    EXPECT_STREQ(infra::rhi::GraphicsApiLabel(GraphicsApi(7)), "OpenGL");
}

}  // namespace
}  // namespace zm_test
