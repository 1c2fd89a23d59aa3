// The settings reader on arbitrary text: it never crashes, and whatever it
// accepts is written back in a form that reads again to the same file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "infra/adapters/client_files/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using application::client::ClientSettings;
    ClientSettings settings;
    const ClientSettings before = settings;
    if (!infra::adapters::ParseSettingsText(std::string_view(reinterpret_cast<const char*>(data), size), settings)) {
        if (!(settings == before)) std::abort();
        return 0;
    }
    const std::string text = infra::adapters::FormatSettingsText(settings);
    ClientSettings again;
    if (!infra::adapters::ParseSettingsText(text, again)) std::abort();
    if (infra::adapters::FormatSettingsText(again) != text) std::abort();
    return 0;
}
