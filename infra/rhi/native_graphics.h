// The choice between OpenGL and a native render device, and the life of the
// one native device: raylib's rlgl calls reach the emulation through the
// native table that SelectGraphicsApi installs.
#pragma once

#include "infra/rhi/device.h"

#include <cstdint>
#include <memory>
#include <string>

namespace infra::rhi {

enum class GraphicsApi : int32_t { OpenGL = 0, Direct3D11 = 1, Vulkan = 2 };

// "Direct3D 11", "Vulkan", or "OpenGL" for 0 and every other value.
const char *GraphicsApiLabel(GraphicsApi api);

// Whether the API can start on this machine; a Vulkan success leaves the
// chosen adapter's description in the text. Logs nothing.
bool ProbeGraphicsApi(GraphicsApi api, std::string &error);

// Records the API and installs the native table for Direct3D 11 and Vulkan,
// or removes it for OpenGL. Must run before the window opens.
void SelectGraphicsApi(GraphicsApi api);
GraphicsApi SelectedGraphicsApi();
bool NativeGraphicsActive();
Device *NativeDevice();  // the live session's device, or null
const std::string &NativeGraphicsFailure();
void SetNativeSwapInterval(int interval);
int NativeSwapInterval();
bool NativeGraphicsBuilt();

// One device factory per native API: it returns an initialised device, or
// null with the reason in error when one is known. The Vulkan and Direct3D 11
// devices plug in here; tests install a fake. Null restores the built-in.
using DeviceFactory = std::unique_ptr<Device> (*)(const DeviceCreateInfo &info, std::string &error);
void SetDeviceFactory(GraphicsApi api, DeviceFactory factory);

// The probe of a native API (true: usable, with a description in text).
using ApiProbe = bool (*)(std::string &text);
void SetApiProbe(GraphicsApi api, ApiProbe probe);

// The program compiler the emulated link uses; null restores the cross-compiler.
using ProgramCompiler = bool (*)(const std::string &vertexSource, const std::string &fragmentSource,
                                 ShaderTarget target, CrossCompiledProgram &out, const CrossCompileOptions &options);
void SetProgramCompiler(ProgramCompiler compiler);

// What Init and the per-frame size check read of the window: its handle, its
// client size when it has a non-empty one, and raylib's render size.
struct WindowSurface {
    void *handle = nullptr;
    bool hasClientSize = false;
    int clientWidth = 0;
    int clientHeight = 0;
    int renderWidth = 0;
    int renderHeight = 0;
};
using WindowSurfaceQuery = WindowSurface (*)();
void SetWindowSurfaceQuery(WindowSurfaceQuery query);  // null: raylib's window

// Flags of the render platform: on when set, not empty and not exactly "0".
bool EnvironmentFlagOn(const char *value);

}  // namespace infra::rhi
