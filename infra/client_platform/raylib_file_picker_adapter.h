#pragma once

// The file picker port around a native dialog: while the dialog is open the
// game window is windowed, uncaptured, not always on top and shows the
// cursor; afterwards everything is as it was and the click that closed the
// dialog does not reach the game.

#include <filesystem>
#include <functional>

#include "application/client/session/file_picker_port.h"

namespace infra::adapters {

class RaylibInputAdapter;

class RaylibFilePickerAdapter final : public application::client::ClientFilePickerPort {
public:
    // (kind, native window handle, path to fill) -> a file was chosen.
    using DialogFunction = std::function<bool(application::client::FilePickerKind, void*, std::filesystem::path&)>;

    RaylibFilePickerAdapter(RaylibInputAdapter* input, DialogFunction dialog);
    ~RaylibFilePickerAdapter() override {}

    bool PickFile(application::client::FilePickerKind kind, std::filesystem::path& path) override;

private:
    RaylibInputAdapter* input_ = nullptr;
    DialogFunction dialog_;
};

}  // namespace infra::adapters
