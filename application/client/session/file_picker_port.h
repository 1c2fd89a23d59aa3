#pragma once

// The native file dialog as the map tools reach it.

#include <filesystem>

namespace application::client {

enum class FilePickerKind : int {
    ImportImage = 0,
    OpenMap = 1,
    ImportDdnetMap = 2,
    SaveMap = 3,
};

class ClientFilePickerPort {
public:
    virtual ~ClientFilePickerPort() = default;
    // True with the chosen file in `path`; false with `path` empty. Saving
    // reads `path` first as the proposed name and folder.
    virtual bool PickFile(FilePickerKind kind, std::filesystem::path& path) = 0;
};

}  // namespace application::client
