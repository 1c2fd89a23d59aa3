#pragma once

// The desktop's open and save dialogs (zenity, else kdialog) as a blocking call.

#include <filesystem>

#include "application/client/session/file_picker_port.h"

namespace infra::adapters {

// `path` is read as the proposal of a save, then replaced by the chosen file
// (empty when nothing was chosen). False without an owner window, when the
// user cancels, when the dialog fails (one line on standard error with its
// code) and when neither dialog program is installed.
bool OpenNativeFileDialog(application::client::FilePickerKind kind, void* ownerWindow, std::filesystem::path& path);

}  // namespace infra::adapters
