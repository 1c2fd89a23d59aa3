// The settings reader on arbitrary text: it never crashes, and whatever it
// accepts is written back in a form that reads again to the same file. The
// recovery of a damaged file never crashes either, keeps all a whole file
// gives, and what it keeps is written back in the same way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "infra/adapters/client_files/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using application::client::ClientSettings;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ClientSettings recovered;
    const infra::adapters::SettingsRecovery recovery = infra::adapters::RecoverSettingsText(input, recovered);
    const std::string kept = infra::adapters::FormatSettingsText(recovered);
    ClientSettings rewritten;
    if (!infra::adapters::ParseSettingsText(kept, rewritten)) std::abort();
    if (infra::adapters::FormatSettingsText(rewritten) != kept) std::abort();

    ClientSettings settings;
    const ClientSettings before = settings;
    if (!infra::adapters::ParseSettingsText(input, settings)) {
        if (!(settings == before)) std::abort();
        if (recovery.problem.empty()) std::abort();
        return 0;
    }
    if (!recovery.problem.empty() || !(recovered == settings)) std::abort();
    const std::string text = infra::adapters::FormatSettingsText(settings);
    ClientSettings again;
    if (!infra::adapters::ParseSettingsText(text, again)) std::abort();
    if (infra::adapters::FormatSettingsText(again) != text) std::abort();
    return 0;
}
