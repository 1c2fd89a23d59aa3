// Which graphics API the client starts with, once per process and before the
// window opens: the command-line option, the environment and the saved
// setting; a probe of a native API behind a marker that outlives a driver
// crash; the start-pending marker that makes a start which never showed its
// first frame fall back to OpenGL next time; and the restart request of the
// settings screen. Main thread only (the restart and the confirmation also run
// from the exit path).
#pragma once

#include "application/client/settings/client_settings.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace infra {

enum class GraphicsApiSource : int32_t { Default = 0, SavedSetting = 1, Environment = 2, CommandLine = 3 };

// Takes every "--graphics-api VALUE" and "--graphics-api=VALUE" out of the
// vector (argv[0] stays, argv[argc] becomes null); value receives the last
// one's. False when any occurrence lacked a value; true when there is none.
bool TakeGraphicsApiOption(int &argc, char **argv, std::string &value);

// The API to try: the option value, then ZELMORAN_GRAPHICS_API, then the
// saved 0..2, else OpenGL. A name that matches no API is reported on standard
// error and the next source decides.
application::client::GraphicsApi RequestedGraphicsApi(const std::string &option_value, int saved,
                                                      GraphicsApiSource &source);

// Matches "opengl", "gl", "direct3d11", "direct3d", "d3d11" and "vulkan", whole
// and with ASCII case folded.
bool ParseGraphicsApiName(const std::string &text, application::client::GraphicsApi &api);
// "opengl", "direct3d11" or "vulkan" (every other value is "opengl").
const char *GraphicsApiWrittenForm(application::client::GraphicsApi api);
// "OpenGL", "Direct3D 11" or "Vulkan".
const char *GraphicsApiDisplayLabel(application::client::GraphicsApi api);

bool GraphicsApiBuilt(application::client::GraphicsApi api);
// Whether the API can start; a native API is probed at most once per process
// and later questions get the same answer and reason. reason may be null.
bool GraphicsApiAvailable(application::client::GraphicsApi api, std::string *reason);
void SelectGraphicsApi(application::client::GraphicsApi api);
application::client::GraphicsApi ActiveGraphicsApi();

std::filesystem::path GraphicsStartPendingPath();
void MarkGraphicsStartPending(const std::filesystem::path &path, application::client::GraphicsApi api);
// True, with api set, when the marker was left by an earlier run that never
// confirmed its start; a marker of a process that still runs stays.
bool TakeUnconfirmedGraphicsStart(const std::filesystem::path &path, application::client::GraphicsApi &api);
// Deletes this process's marker; does nothing once done or without one.
void ConfirmGraphicsStart();

void RequestGraphicsRestart(application::client::GraphicsApi api);
bool TakeGraphicsRestart(application::client::GraphicsApi &api);

}  // namespace infra
