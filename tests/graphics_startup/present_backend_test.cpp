// The present back end's names, and the refusal of every DXGI kind on a
// platform without OpenGL and Direct3D interop.
#include "infra/rhi/present_backend.h"

#include "raylib_core/raylib.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace zm_test {
namespace {

using infra::render_internal::PresentBackendKind;

// The log callback has no parameter for a caller's own data, so captured lines live in this one
// static list, shared by the callback and the refusal test.
std::vector<std::string> &PresentLogs() {
    static std::vector<std::string> logs;
    return logs;
}

// Level and text are joined into one string, so a single comparison checks both. A message longer
// than 511 characters is cut to fit the buffer.
void CapturePresentLog(int level, const char *text, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof(line), text, args);
    PresentLogs().push_back(std::to_string(level) + " " + line);
}

TEST(GraphicsStartupPresentBackend, NamesAreExactAndCaseSensitive) {
    const struct {
        const char *text;
        bool parsed;
        PresentBackendKind kind;
    } cases[] = {
        {"opengl", true, PresentBackendKind::OpenGL},
        {"dxgi", true, PresentBackendKind::Dxgi},
        {"dxgi-fence", true, PresentBackendKind::DxgiFence},
        {"dxgi-nv", true, PresentBackendKind::DxgiNv},
        {"DXGI", false, PresentBackendKind::DxgiFence},
        {"OpenGL", false, PresentBackendKind::DxgiFence},
        {"dxgi ", false, PresentBackendKind::DxgiFence},
        {"", false, PresentBackendKind::DxgiFence},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at the kind the refused rows expect, so those rows check that a failed parse
        // leaves the output alone: "DXGI" returns false and kind is still DxgiFence.
        PresentBackendKind kind = PresentBackendKind::DxgiFence;
        EXPECT_EQ(infra::render_internal::ParsePresentBackend(c.text, kind), c.parsed);
        EXPECT_EQ(kind, c.kind);
        // Refused rows carry only the starting kind, whose name is not their text, so the way back
        // from kind to name is checked for parsed rows alone.
        if (c.parsed) { EXPECT_STREQ(infra::render_internal::PresentBackendName(c.kind), c.text); }
    }
    // Values cast from outside the named kinds must still yield a usable string, and both 4 and -1
    // are expected to give "opengl".
    EXPECT_STREQ(infra::render_internal::PresentBackendName(static_cast<PresentBackendKind>(4)), "opengl");
    EXPECT_STREQ(infra::render_internal::PresentBackendName(static_cast<PresentBackendKind>(-1)), "opengl");
}

TEST(GraphicsStartupPresentBackend, DxgiKindsAreRefusedAndFramesStayOnTheOpenGLSwap) {
    // Lets messages of every level reach the callback, so the later count of one line also rules
    // out extra debug or info output.
    SetTraceLogLevel(LOG_ALL);
    SetTraceLogCallback(CapturePresentLog);
    const struct {
        PresentBackendKind kind;
        const char *error;
    } cases[] = {
        {PresentBackendKind::Dxgi, "GL_EXT_memory_object_win32 and GL_EXT_semaphore_win32 are required"},
        {PresentBackendKind::DxgiFence, "GL_EXT_memory_object_win32 and GL_EXT_semaphore_win32 are required"},
        {PresentBackendKind::DxgiNv, "WGL_NV_DX_interop2 is not supported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        PresentLogs().clear();
        infra::render_internal::PresentBackendOptions options;
        options.kind = c.kind;
        options.vsync = true;
        std::string error;
        EXPECT_FALSE(infra::render_internal::StartPresentBackend(options, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(infra::render_internal::ActivePresentBackend(), PresentBackendKind::OpenGL);
        ASSERT_EQ(PresentLogs().size(), 1u);
        EXPECT_EQ(PresentLogs()[0], std::to_string(LOG_WARNING) + " PRESENT: " + c.error + "; back to the OpenGL swap");
        const infra::render_internal::PresentBackendStats stats = infra::render_internal::ReadPresentBackendStats();
        // The statistics name the kind that was asked for, while ActivePresentBackend names the
        // one in use: after a refused DxgiNv they differ, DxgiNv against OpenGL.
        EXPECT_EQ(stats.kind, c.kind);
        EXPECT_EQ(stats.lastError, c.error);
        EXPECT_EQ(stats.presentedFrames, 0u);
    }

    // Kind opengl stops nothing that runs and succeeds; the last error stays readable.
    infra::render_internal::SetPresentBackendSync(false);
    infra::render_internal::RequestPresentVerification();
    std::string error;
    EXPECT_TRUE(infra::render_internal::StartPresentBackend({}, error));
    EXPECT_EQ(error, "");
    infra::render_internal::StopPresentBackend();
    EXPECT_EQ(infra::render_internal::ActivePresentBackend(), PresentBackendKind::OpenGL);
    // The text comes from the table's last row, DxgiNv, so reordering the rows changes what is
    // expected here.
    EXPECT_EQ(infra::render_internal::ReadPresentBackendStats().lastError, "WGL_NV_DX_interop2 is not supported");
    SetTraceLogCallback(nullptr);
}

}  // namespace
}  // namespace zm_test
