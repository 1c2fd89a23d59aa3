// The local collection reader on arbitrary text: it never crashes, gives a
// choice inside the ranges, and writes back a line that reads the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "infra/adapters/client_files/local_collection_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using infra::adapters::LocalCollectionPreference;
    const LocalCollectionPreference p =
        infra::adapters::ParseLocalCollectionText(std::string_view(reinterpret_cast<const char*>(data), size));
    const bool launcher = p.launcherStyle == -1 || (p.launcherStyle >= 2 && p.launcherStyle <= 10);
    const auto choice = [](int32_t v) { return v >= -1 && v <= 1; };
    if (!launcher || !choice(p.wings) || !choice(p.ammunition) || !choice(p.aura)) std::abort();
    const std::string line = "1 " + std::to_string(p.launcherStyle) + ' ' + std::to_string(p.wings) + ' ' +
                             std::to_string(p.ammunition) + ' ' + std::to_string(p.aura) + '\n';
    if (!(infra::adapters::ParseLocalCollectionText(line) == p)) std::abort();
    return 0;
}
