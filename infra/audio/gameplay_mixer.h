#pragma once

// The match soundscape, mixed on the audio thread: a looping thrust voice per
// projectile in flight, distance-filtered one-shots and a short two-tap cave
// reflection. The game thread never waits on the audio thread: it publishes
// whole scenes through a triple buffer and queues one-shots in a
// single-producer, single-consumer ring.

#include <array>
#include <cstdint>
#include <vector>

#include "core/vec2.h"

namespace infra::audio_detail {

inline constexpr int kGameplaySourceCount = 64;

// Mono 32-bit float buffers at 48 kHz, moved into the mixer once. An empty
// buffer silences whatever would play it.
struct GameplaySamples {
    std::vector<float> shot;
    std::vector<float> explosion;
    std::vector<float> thrustLoop;
    std::vector<float> hookDeploy;
    std::vector<float> hookHitStone;
    std::vector<float> hookHitVegetation;
    std::vector<float> hookMiss;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;  // 0: the end of the thrust buffer
};

// One queued one-shot. Kinds: 0 shot, 1 explosion, 2 hook deploy, 3 hook hit
// on stone, 4 hook hit on vegetation, 5 hook miss; any other kind is dropped.
struct GameplayAudioEvent {
    core::Vec2 position;
    uint32_t kind = 0;
    float volume = 0.0f;      // 0..1; not above 0 is not played
    float send = 0.0f;        // share sent to the cave reflection
    int32_t generation = 0;   // the scene generation it belongs to
    float pitch = 1.0f;       // playback rate, 0.98..1.02
};

// One continuous source: the thrust of the projectile in the same slot.
struct GameplayAudioSource {
    core::Vec2 position;
    uint32_t id = 0;
    int32_t owner = -1;
    float volume = 0.0f;
    float send = 0.0f;
    bool active = false;
    float pitch = 1.0f;
};

struct GameplayAudioScene {
    core::Vec2 listener;
    std::array<GameplayAudioSource, kGameplaySourceCount> sources{};
    int32_t generation = 0;  // changes whenever the match context changes
    bool active = false;     // false fades everything out
};

class GameplayMixer {
public:
    GameplayMixer();
    ~GameplayMixer();
    GameplayMixer(const GameplayMixer&) = delete;
    GameplayMixer& operator=(const GameplayMixer&) = delete;

    // Before the stream callback is installed.
    void SetSamples(GameplaySamples samples);

    // Game thread. Never blocks; only the newest scene between two callbacks is heard.
    void PublishScene(const GameplayAudioScene& scene);
    // Game thread. False when the ring is full: the event is lost, nothing else changes.
    bool QueueEvent(const GameplayAudioEvent& event);

    // Audio thread: `frames` interleaved stereo frames (left, right). Never
    // allocates, never blocks.
    void Render(float* out, unsigned frames);

private:
    struct Impl;
    Impl* impl_;
};

// The mixer the stream callback below forwards to; null leaves it silent.
// Returns once no callback still renders the mixer bound before; a mixer
// being destroyed unbinds itself.
void BindGameplayMixer(GameplayMixer* mixer);

// Audio stream callback: 32-bit float stereo frames from the bound mixer.
void RenderGameplayAudio(void* buffer, unsigned frames);

// The mixer's pan law for the drawing library's sound voices: the left-channel weight.
float RaylibSpatialPan(core::Vec2 source, core::Vec2 listener);

// Advances the pitch sequence and returns a pitch in 0.98..1.02.
float NextGameplayPitch(unsigned& state);

}  // namespace infra::audio_detail
