#pragma once

// The simulation raises no hook events, so the client derives them from the
// frame-to-frame change of each player's hook: a launch heard at the player,
// then at the tip a contact on stone or vegetation, a miss, or a reject on a
// surface the hook cannot hold.

#include <array>
#include <cstdint>

#include "core/vec2.h"

namespace core {
struct GameState;
}
namespace application {
struct MapVisual;
}

namespace infra::audio_detail {

enum HookAudioKind : uint32_t {
    kHookLaunch = 0,
    kHookContactStone = 1,
    kHookContactVegetation = 2,
    kHookMiss = 3,
    kHookReject = 4,
};

struct HookAudioEvent {
    uint32_t kind = kHookLaunch;
    core::Vec2 position;  // the player for a launch, the hook's tip otherwise
    bool enemy = false;   // not the local player
};

inline constexpr int kMaxHookAudioEvents = 32;

struct HookAudioEvents {
    std::array<HookAudioEvent, kMaxHookAudioEvents> events{};
    int count = 0;
};

struct HookPlayerTrack {
    bool seen = false;
    bool valid = false;
    bool held = false;
    bool launched = false;  // a launch was heard, its outcome is pending
    int32_t state = 0;
    core::Vec2 tip;
    core::Vec2 direction;
    uint32_t lifeCounter = 0;
};

class HookAudioTracker {
public:
    void Reset();
    // Once per game frame; the events in the order the players were visited.
    HookAudioEvents Update(const core::GameState& state, const application::MapVisual& visual, int localPlayer);

private:
    std::array<HookPlayerTrack, 16> tracks_{};
};

}  // namespace infra::audio_detail
