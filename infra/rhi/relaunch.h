// Starting the client again: on OpenGL after a native start failed, or with
// the saved settings after the player changed the graphics API. The new
// process gets this one's arguments without the graphics-API option, plus the
// given API; the current process is left to end on its own.
#pragma once

#include "application/client/settings/client_settings.h"

#include <string>
#include <vector>

namespace infra {

// Keeps a copy of the arguments as the process received them; main calls it
// before anything takes options out of argv.
void SaveProcessArguments(int argc, const char *const *argv);

// The arguments of the new process after the program: the saved ones without
// "--graphics-api" and its value, then "--graphics-api" and the API's written
// form when api is given.
std::vector<std::string> RelaunchArguments(const std::vector<std::string> &arguments,
                                           const application::client::GraphicsApi *api);

// Starts the new process and does not wait for it. A null api leaves the
// choice to its saved setting: ZELMORAN_GRAPHICS_API is removed from this
// process's environment first, and stays removed when the start fails.
bool RelaunchClient(const application::client::GraphicsApi *api, std::string &error);

}  // namespace infra
