// Starting the client again: on OpenGL after a native start failed, or with
// the saved settings after the player changed the graphics API. The new run
// replaces this process's image in place, with the same process id and
// environment, and gets this one's arguments without the graphics-API option,
// plus the given API.
#pragma once

#include "application/client/settings/client_settings.h"

#include <string>
#include <vector>

namespace infra {

// Keeps a copy of the arguments as the process received them, and the signal
// mask it started with; main calls it before anything takes options out of
// argv.
void SaveProcessArguments(int argc, const char *const *argv);

// The arguments of the new process after the program: the saved ones without
// "--graphics-api" and its value, then "--graphics-api" and the API's written
// form when api is given.
std::vector<std::string> RelaunchArguments(const std::vector<std::string> &arguments,
                                           const application::client::GraphicsApi *api);

// Replaces the running image with a new run of the program: only the
// standard streams stay open, and the signal mask is the one of the start.
// Returns only when that failed (false, with the error). The caller shuts
// down first what the quit path would: the window, audio, network, local
// server and workers. A null api leaves the choice to the saved setting:
// ZELMORAN_GRAPHICS_API is removed from this process's environment first,
// and stays removed when the exec fails.
bool RelaunchClient(const application::client::GraphicsApi *api, std::string &error);

}  // namespace infra
