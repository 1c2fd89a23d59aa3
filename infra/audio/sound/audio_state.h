#pragma once

// The file-level audio state shared by the sound packs, the gameplay audio
// update and the self test. Main thread only; tests read it to see which
// voices play.

#include <array>
#include <cstdint>
#include <memory>

#include "core/vec2.h"
#include "infra/audio/gameplay_mixer.h"
#include "infra/audio/sound/hook_audio.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameMap;
}

namespace infra::audio_detail {

inline constexpr int kPoolVoices = 10;
inline constexpr float kHearingRange = 816.0f;

struct VoicePool {
    std::array<Sound, kPoolVoices> voices{};
    bool loaded = false;
    int cursor = 0;
};

enum class Volume : int {
    Shot,
    EnemyShot,
    Jump,
    EnemyJump,
    Land,
    EnemyLand,
    Hook,
    EnemyHook,
    Explosion,
    EnemyExplosion,
    Kill,
    Ui,
    Count,
};

// One gameplay sound: the base, up to two alternates, own and enemy pools.
struct PooledSound {
    Sound base{};
    std::array<Sound, 2> alternates{};
    VoicePool own;
    VoicePool enemy;
};

struct AudioState {
    bool ready = false;
    bool recreatedPack = false;
    bool suppliedHookWavs = false;
    std::array<float, static_cast<size_t>(Volume::Count)> volumes = [] {
        std::array<float, static_cast<size_t>(Volume::Count)> v{};
        v.fill(1.0f);
        return v;
    }();
    float master = 0.5f;
    core::Vec2 listener;
    unsigned pitchSequence = 0;

    PooledSound shot;
    PooledSound explosion0;
    PooledSound explosion1;
    PooledSound jump;
    PooledSound land;
    PooledSound hookGrab;
    PooledSound hookReject;
    PooledSound impact;
    Sound kill{};
    Sound uiClick{};
    Sound matchFound{};

    Music menuMusic{};
    bool menuLoaded = false;
    bool menuPlaying = false;
    bool menuStarted = false;
    float menuGain = 0.0f;
    Music filmSound{};
    bool filmShown = false;
    bool filmPlaying = false;
    double filmLastTime = 0.0;

    AudioStream stream{};
    std::unique_ptr<GameplayMixer> mixer;

    // The scene producer of the gameplay audio update.
    GameplayAudioScene staged;
    const core::GameMap* map = nullptr;
    uint32_t mapRevision = 0;
    const void* mapGeometry = nullptr;
    float listenerEnclosure = 0.0f;
    float enclosureTimer = 0.1f;
    std::array<float, kGameplaySourceCount> sourceEnclosure{};
    bool publishedThisFrame = false;
    HookAudioTracker tracker;
};

AudioState& State();

float VolumeOf(Volume v);
bool HasFrames(const Sound& sound);
// Plays one voice of the pool at a world position; false when nothing played.
bool PlaySpatial(VoicePool& pool, core::Vec2 position, float volume);
// The cave send of a one-shot at `position` under the current listener.
float EventSend(core::Vec2 position);
void QueueMixerEvent(uint32_t kind, core::Vec2 position, float volume);
void ResetSceneProducer();

}  // namespace infra::audio_detail
