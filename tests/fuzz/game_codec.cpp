// Feeds arbitrary packets to the game message decoder. Whatever it accepts must
// re-encode, and the re-encoded bytes must decode to the same message and
// encode to the same bytes again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "infra/adapters/game_codec.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool SameRecord(const application::NetworkMessage& a, const application::NetworkMessage& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // Floats that the codec carries unchecked may be NaN, which never
            // compares equal; for those records the bytes are the comparison.
            constexpr bool kMayHoldNaN = std::is_same_v<T, application::MsgInput> ||
                                         std::is_same_v<T, application::MsgServerTelemetry>;
            if constexpr (!kMayHoldNaN && requires { x == x; }) {
                return x == std::get<T>(b);
            } else {
                return true;
            }
        },
        a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    application::NetworkMessage first;
    if (!infra::adapters::DecodeNetworkMessage(data, size, first)) return 0;

    const std::vector<uint8_t> encoded = infra::adapters::EncodeNetworkMessage(first);
    Check(!encoded.empty());

    application::NetworkMessage second;
    Check(infra::adapters::DecodeNetworkMessage(encoded.data(), encoded.size(), second));
    Check(SameRecord(first, second));
    Check(infra::adapters::EncodeNetworkMessage(second) == encoded);
    return 0;
}
