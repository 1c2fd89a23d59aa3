// The client's graphics start in its calling order, down to the first frame
// of a real window, with the two fallbacks to OpenGL: the relaunch when a
// native start ends the process, and the next start after one that never
// confirmed. Prints "selected <API>" once chosen and "started <API>" after
// the first frame; "Graphics: " lines go to standard error.
//   ZM_HARNESS_SAVED_API  the saved setting (default 0)
//   ZM_HARNESS_HANG       on: stop forever once a native start is marked
#include "infra/rhi/graphics_startup.h"
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/relaunch.h"

#include "raylib_core/raylib.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

using application::client::GraphicsApi;

bool armed = false;
GraphicsApi startingApi = GraphicsApi::OpenGL;

bool IsNative(GraphicsApi api) { return api == GraphicsApi::Direct3D11 || api == GraphicsApi::Vulkan; }

bool FallBackToOpenGl() {
    armed = false;
    infra::ConfirmGraphicsStart();
    const GraphicsApi openGl = GraphicsApi::OpenGL;
    std::string error;
    if (infra::RelaunchClient(&openGl, error)) return true;
    std::fprintf(stderr, "Graphics: restart with OpenGL failed (%s).\n", error.c_str());
    return false;
}

void FallBackOnExit() {
    if (!armed) return;
    std::fprintf(stderr, "Graphics: %s ended the game while starting; restarting with OpenGL.\n",
                 infra::GraphicsApiDisplayLabel(startingApi));
    FallBackToOpenGl();
}

}  // namespace

int main(int argc, char **argv) {
    infra::SaveProcessArguments(argc, argv);
    std::string option;
    if (!infra::TakeGraphicsApiOption(argc, argv, option)) {
        std::fprintf(stderr, "Graphics: %s needs opengl, direct3d11 or vulkan.\n", "--graphics-api");
    }
    const char *saved = std::getenv("ZM_HARNESS_SAVED_API");
    infra::GraphicsApiSource source = infra::GraphicsApiSource::Default;
    GraphicsApi api = infra::RequestedGraphicsApi(option, saved != nullptr ? std::atoi(saved) : 0, source);

    const std::filesystem::path marker = infra::GraphicsStartPendingPath();
    GraphicsApi recorded = GraphicsApi::OpenGL;
    if (infra::TakeUnconfirmedGraphicsStart(marker, recorded) && recorded == api && IsNative(api)) {
        std::fprintf(stderr, "Graphics: the last start with %s did not show its first frame; OpenGL instead.\n",
                     infra::GraphicsApiDisplayLabel(api));
        api = GraphicsApi::OpenGL;
    }
    std::string reason;
    if (IsNative(api) && !infra::GraphicsApiAvailable(api, &reason)) {
        std::fprintf(stderr, "Graphics: %s unavailable (%s); OpenGL instead.\n", infra::GraphicsApiDisplayLabel(api),
                     reason.c_str());
        api = GraphicsApi::OpenGL;
    }
    infra::SelectGraphicsApi(api);
    std::printf("selected %s\n", infra::GraphicsApiDisplayLabel(api));
    std::fflush(stdout);
    if (IsNative(api)) {
        infra::MarkGraphicsStartPending(marker, api);
        startingApi = api;
        armed = true;
        std::atexit(FallBackOnExit);
        if (infra::rhi::EnvironmentFlagOn(std::getenv("ZM_HARNESS_HANG"))) {
            std::fflush(stderr);
            for (;;) pause();
        }
    }

    SetTraceLogLevel(LOG_WARNING);
    InitWindow(320, 240, "Zelmoran");
    armed = false;
    if (!IsWindowReady()) {
        if (!IsNative(api)) {
            std::fprintf(stderr, "Graphics: OpenGL could not create the window.\n");
            return 1;
        }
        std::fprintf(stderr, "Graphics: %s could not start (%s); restarting with OpenGL.\n",
                     infra::GraphicsApiDisplayLabel(api), infra::rhi::NativeGraphicsFailure().c_str());
        return FallBackToOpenGl() ? 0 : 1;
    }
    BeginDrawing();
    ClearBackground(DARKBLUE);
    EndDrawing();
    infra::ConfirmGraphicsStart();
    std::printf("started %s\n", infra::GraphicsApiDisplayLabel(infra::ActiveGraphicsApi()));
    std::fflush(stdout);
    CloseWindow();
    return 0;
}
