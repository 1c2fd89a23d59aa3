// Feeds arbitrary bytes to the snapshot decoders: the netcode messages (ids
// 20, 21 and 22 in every version, fragmented ones included) and the legacy
// form. Whatever a decoder accepts must re-encode to bytes that decode and
// encode the same again, and a decoded snapshot is written into a match state
// and stepped once, as a client's prediction would, which must terminate.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>
#include <vector>

#include "application/apply_snapshot.h"
#include "core/game_state.h"
#include "core/simulation_step.h"
#include "infra/adapters/netcode_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition) {
    if (!condition) std::abort();
}

Bytes Encode(const application::NetworkMessage& message) {
    if (const auto* s = std::get_if<application::MsgSnapshot>(&message)) {
        return infra::adapters::EncodeNetcodeMessage(*s);
    }
    if (const auto* b = std::get_if<application::MsgInputBatch>(&message)) {
        return infra::adapters::EncodeInputBatch(*b);
    }
    if (const auto* c = std::get_if<application::MsgNetworkCapabilities>(&message)) {
        return infra::adapters::EncodeNetworkCapabilities(*c);
    }
    return {};
}

void Step(const application::MsgSnapshot& snapshot) {
    static core::GameState state = core::CreateGameState();
    application::ApplySnapshot(state, snapshot);
    core::InputTable inputs;
    core::UpdatePhysics(state, 0.02f, inputs);
}

void CheckNetcode(const uint8_t* data, size_t size) {
    application::NetworkMessage first;
    if (!infra::adapters::DecodeNetcodeMessage(data, size, first)) return;
    const Bytes encoded = Encode(first);
    Check(!encoded.empty());
    application::NetworkMessage second;
    Check(infra::adapters::DecodeNetcodeMessage(encoded.data(), encoded.size(), second));
    Check(second.index() == first.index());
    Check(Encode(second) == encoded);
    if (const auto* snapshot = std::get_if<application::MsgSnapshot>(&second)) Step(*snapshot);
}

void CheckLegacy(const uint8_t* data, size_t size) {
    application::NetworkMessage first;
    if (!infra::adapters::DecodeLegacySnapshot(data, size, first)) return;
    const auto& snapshot = std::get<application::MsgSnapshot>(first);
    const Bytes encoded = infra::adapters::EncodeLegacySnapshot(snapshot);
    Check(!encoded.empty());
    application::NetworkMessage second;
    Check(infra::adapters::DecodeLegacySnapshot(encoded.data(), encoded.size(), second));
    Check(infra::adapters::EncodeLegacySnapshot(std::get<application::MsgSnapshot>(second)) == encoded);
    Step(snapshot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckNetcode(data, size);
    CheckLegacy(data, size);
    return 0;
}
