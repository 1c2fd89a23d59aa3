// The emulation's test harness: the fake device behind both native APIs, a
// scripted window, a reflection fixture in place of the cross-compiler, and
// the log lines captured as raylib would print them.
#pragma once

#include "tests/rhi/fake_device.h"

#include "infra/rhi/emu.h"
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/native_state.h"

#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace zm_test {

// Gives each test a fake graphics device and lets it check the outcome as log text and recorded
// device calls. SetUp resets the shared state, installs the device factories, window query,
// compiler and log callback, then selects Vulkan, but opens no session: a test that needs one
// calls Init afterwards. TearDown closes the session before it takes the hooks out. The log lines
// and the scripted window are function-local statics that live for the whole process, so state
// would carry from one test to the next if SetUp did not clear it.
inline std::vector<std::string> &Logs() {
    static std::vector<std::string> lines;
    return lines;
}

// The level argument is dropped, so tests compare text only. A message longer than 1023 characters
// is cut, because vsnprintf keeps one byte of the buffer for the terminator.
inline void CaptureLog(int, const char *format, va_list args) {
    char line[1024];
    vsnprintf(line, sizeof(line), format, args);
    Logs().push_back(line);
}

// Compares whole lines, so a test has to spell out the complete message, prefix included.
inline size_t LogCount(const std::string &text) {
    size_t n = 0;
    for (const std::string &line : Logs()) n += line == text ? 1 : 0;
    return n;
}

inline infra::rhi::WindowSurface &ScriptedWindow() {
    static infra::rhi::WindowSurface window;
    return window;
}
// Returns a copy, so a caller holds the window as it was at the time of the query and later edits
// need a new query.
inline infra::rhi::WindowSurface QueryScriptedWindow() { return ScriptedWindow(); }

// Derives the layout from the shape: 4 bytes a component, 16 bytes from one matrix column to the
// next. For bones (offset 112, vecSize 4, columns 4, arraySize 2) this gives size 64, matrixStride
// 16 and arrayStride 64, so its second matrix starts at 176.
inline infra::rhi::ShaderUniform Uniform(const char *name, uint32_t offset, uint32_t vecSize, uint32_t columns = 1,
                                         uint32_t arraySize = 1, bool integer = false, bool active = true) {
    infra::rhi::ShaderUniform u;
    u.name = name;
    u.offset = offset;
    u.vecSize = vecSize;
    u.columns = columns;
    u.size = vecSize * columns * 4;
    u.matrixStride = columns > 1 ? 16 : 0;
    u.arraySize = arraySize;
    // Even scalars are spaced 16 bytes apart in an array: weights[4] at 48 ends at 112, where
    // bones begins.
    u.arrayStride = arraySize > 1 ? (columns > 1 ? 64 : 16) : 0;
    u.isInteger = integer;
    u.active = active;
    return u;
}

inline infra::rhi::ShaderSampler Sampler(const char *name, uint32_t arraySize = 1, uint32_t kind = 0, bool used = true) {
    infra::rhi::ShaderSampler s;
    s.name = name;
    s.arraySize = arraySize;
    s.kind = kind;
    s.used = used;
    return s;
}

// Reflections by the vertex source's text: "lights" is the location fixture,
// "writes" the uniform-write fixture, "broken" fails with two log lines.
inline bool FixtureCompiler(const std::string &vertex, const std::string &, infra::rhi::ShaderTarget,
                            infra::rhi::CrossCompiledProgram &out, const infra::rhi::CrossCompileOptions &) {
    using infra::rhi::CrossCompiledProgram;
    out = CrossCompiledProgram{};
    if (vertex.find("broken") != std::string::npos) {
        // The empty line between the messages is part of the test. The link must yield two error
        // lines, so splitting the log has to drop blank ones.
        out.log = "0:3: 'foo' : undeclared identifier\n\n0:7: syntax error\n";
        return false;
    }
    if (vertex.find("lights") != std::string::npos) {
        // zm_driver fills bytes 0 to 15, mvp 16 to 79 and the sixteen lightSources 80 to 335,
        // hence the block size of 336.
        out.uniforms = {Uniform("zm_driver", 0, 4), Uniform("mvp", 16, 4, 4), Uniform("lightSources", 80, 4, 1, 16)};
        out.samplers = {Sampler("texture0")};
        out.attributes = {{"vertexPosition", 0, 3}, {"vertexColor", 3, 4}};
        out.uniformBlockSize = 336;
        out.driverOffset = 0;
        return true;
    }
    if (vertex.find("writes") != std::string::npos) {
        // The order here fixes the location numbers the shader tests use. scale ends at byte 260
        // and the block size rounds that up to 272.
        out.uniforms = {
            Uniform("zm_driver", 0, 4),
            Uniform("tint", 16, 4),                        // location 0
            Uniform("flags", 32, 2, 1, 1, true),           // 1 (bvec2)
            Uniform("weights", 48, 1, 1, 4),               // 2-5 (float[4])
            Uniform("bones", 112, 4, 4, 2),                // 6-7 (mat4[2])
            Uniform("unused", 240, 4, 1, 1, false, false), // 8, inactive
            Uniform("scale", 256, 1),                      // 9 (float)
        };
        out.samplers = {Sampler("shadow"), Sampler("layers", 3, infra::rhi::kTextureKindCube), Sampler("idle", 1, 0, false)};
        out.uniformBlockSize = 272;
        out.driverOffset = 0;
        return true;
    }
    // Anything else reads like raylib's default program.
    out.uniforms = {Uniform("zm_driver", 0, 4), Uniform("mvp", 16, 4, 4), Uniform("colDiffuse", 80, 4)};
    out.samplers = {Sampler("texture0")};
    out.attributes = {{"vertexPosition", 0, 3}, {"vertexTexCoord", 1, 2}, {"vertexColor", 3, 4}};
    out.uniformBlockSize = 96;
    out.driverOffset = 0;
    return true;
}

class RhiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake().Reset();
        Logs().clear();
        ScriptedWindow() = infra::rhi::WindowSurface{};
        ScriptedWindow().renderWidth = 640;
        ScriptedWindow().renderHeight = 360;
        // raylib drops messages below the current level before it calls the callback, so the level
        // must be open for the expected lines to arrive.
        SetTraceLogLevel(LOG_ALL);
        SetTraceLogCallback(CaptureLog);
        infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Vulkan, MakeFakeDevice);
        infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Direct3D11, MakeFakeDevice);
        infra::rhi::SetWindowSurfaceQuery(QueryScriptedWindow);
        infra::rhi::SetProgramCompiler(FixtureCompiler);
        infra::rhi::SetNativeSwapInterval(0);
        infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Vulkan);
    }
    void TearDown() override {
        // Comes before the hooks are removed, and has to cope with a test that never opened a
        // session. Closing destroys the device, which the count at the end checks.
        infra::rhi::emu::Close();
        infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
        infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Vulkan, nullptr);
        infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Direct3D11, nullptr);
        infra::rhi::SetWindowSurfaceQuery(nullptr);
        infra::rhi::SetProgramCompiler(nullptr);
        SetTraceLogCallback(nullptr);
        EXPECT_EQ(Fake().devicesAlive, 0);
    }
    // The slots exactly as raylib calls them.
    static const rlNativeBackend &Table() { return *rlGetNativeBackend(); }
    // Dereferences the session pointer unchecked, so it may be used only after Init has succeeded.
    static infra::rhi::Session &S() { return *infra::rhi::G().session; }
    // The downcast relies on SetUp registering MakeFakeDevice for both native APIs.
    static FakeDevice &Dev() { return static_cast<FakeDevice &>(*S().device); }
};

}  // namespace zm_test
