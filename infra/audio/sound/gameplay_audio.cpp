/*
 * Feeds the sound of a running match, the menu music and the home film from per-frame calls that
 * share one AudioState. A match frame copies the projectile slots into a staged scene, publishes
 * it to the mixer when there is one, then turns hook changes into one-shot sounds. It also sets
 * publishedThisFrame, which the music update reads and clears: when no match frame has run since
 * its last call, the staged scene is emptied and the hook tracks are forgotten. The film update
 * records filmShown, which makes the music update hold the menu music silent. A separate check
 * mode plays a fixed run of cues and shuts audio down.
 */
#include "infra/audio/sound/gameplay_audio.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/audio/sound/audio_state.h"
#include "infra/audio/sound/cave_acoustics.h"
#include "infra/audio/sound/hook_surfaces.h"
#include "infra/audio/sound/sound_packs.h"

namespace infra {
namespace {

using namespace audio_detail;

// Seconds between enclosure refreshes. Setting the timer to this value makes the next match frame
// refresh at once.
constexpr float kEnclosurePeriod = 0.1f;
constexpr float kListenerMoveSquared = 64.0f * 64.0f;
constexpr float kMaxFrameStep = 0.1f;
constexpr float kMusicFadeIn = 1.8f;
constexpr float kMusicFadeOut = 0.65f;
constexpr float kMusicPeak = 0.1f;
// Seconds the film's sound may drift from its picture before it is moved, so small clock
// differences cause no seek.
constexpr double kFilmSlack = 0.25;

// Keeps a bad or long frame from upsetting the timers: NaN, infinity and negatives become 0, and a
// 0.5 s hitch counts as 0.1 s, so the music fades in by 0.056 rather than 0.28.
float FrameStep(float frameTime) {
    if (!std::isfinite(frameTime) || frameTime < 0.0f) return 0.0f;
    return frameTime > kMaxFrameStep ? kMaxFrameStep : frameTime;
}

// An address used as identity and not read through: it changes when the map's storage is replaced,
// even if the map object and revision stay the same.
const void* GeometryOf(const core::GameMap& map) {
    return map.vectorMode ? static_cast<const void*>(map.shapes.data()) : static_cast<const void*>(map.tiles.data());
}

// Counts in unsigned so that the step past the largest int32_t wraps instead of being undefined
// signed overflow.
void NextGeneration(GameplayAudioScene& scene) {
    scene.generation = static_cast<int32_t>(static_cast<uint32_t>(scene.generation) + 1u);
}

// One pitch per projectile for its whole flight, from its own seed, so the
// shared sequence of one-shots is left alone.
float SourcePitch(int32_t owner, int32_t generation, uint32_t id) {
    // The products are unsigned, so a negative owner or generation wraps in a defined way.
    unsigned seed = (static_cast<uint32_t>(owner) * 0x85EBCA6Bu) ^ (static_cast<uint32_t>(generation) * 0xC2B2AE35u) ^ id;
    return NextGameplayPitch(seed);
}

// Steps the hook tracker once and plays what it reports; a missing visual is replaced by an empty
// one, since the tracker takes a reference.
void PlayHookEvents(AudioState& s, const core::GameState& state, const application::MapVisual* visual, int localPlayer) {
    static const application::MapVisual kNoVisual;
    const HookAudioEvents events = s.tracker.Update(state, visual != nullptr ? *visual : kNoVisual, localPlayer);
    for (int i = 0; i < events.count; ++i) {
        const HookAudioEvent& e = events.events[static_cast<size_t>(i)];
        const float volume = VolumeOf(e.enemy ? Volume::EnemyHook : Volume::Hook);
        if (e.kind == kHookReject) {
            PlaySpatial(e.enemy ? s.hookReject.enemy : s.hookReject.own, e.position, volume);
        } else if (s.suppliedHookWavs && s.mixer) {
            // Hook cues follow the two cues 0 and 1 in the mixer's numbering: launch 0 becomes 2,
            // stone 3, vegetation 4 and miss 5. Rejects were handled above. Without the supplied
            // hook sounds, launches and misses stay silent and both contacts share the grab sound.
            QueueMixerEvent(e.kind + 2, e.position, volume);
        } else if (e.kind == kHookContactStone || e.kind == kHookContactVegetation) {
            PlaySpatial(e.enemy ? s.hookGrab.enemy : s.hookGrab.own, e.position, volume);
        }
    }
}

void SleepMilliseconds(long ms) {
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    // An interrupted sleep writes the remaining time back into `left`, so the loop sleeps just the
    // rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Waits until the device has mixed `ms` more of sound, so the cues keep their
// spacing in what is heard however late the audio thread runs. A device that
// stops mixing is waited for at most a hundred times as long.
void WaitForPlayback(long ms) {
    constexpr unsigned long long kFramesPerMs = 48;
    // Counts at 48 frames per millisecond: 250 ms waits for 12000 more frames, and gives up after
    // 25 s.
    const unsigned long long target = ZelmoranAudioFramesMixed() + static_cast<unsigned long long>(ms) * kFramesPerMs;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(100 * ms);
    while (ZelmoranAudioFramesMixed() < target && std::chrono::steady_clock::now() < giveUp) SleepMilliseconds(2);
}

}  // namespace

void UpdateGameplayAudio(const core::GameState& state, core::Vec2 listener, int localPlayer, float frameTime,
                         const application::MapVisual* visual) {
    SetListenerPosition(listener);
    AudioState& s = State();
    if (!s.ready) return;
    s.publishedThisFrame = true;

    const core::GameMap& map = state.map;
    bool mapChanged = false;
    // A new map, a new revision or replaced geometry starts afresh. Old hook tracks would
    // otherwise be compared with hooks on another map, and preparing the surfaces here spares the
    // first hook contact that cost. The full timer forces an enclosure refresh in this same frame.
    if (s.map != &map || s.mapRevision != map.revision || s.mapGeometry != GeometryOf(map)) {
        s.tracker.Reset();
        if (visual != nullptr) audio_detail::PrepareHookSurfaces(*visual);
        NextGeneration(s.staged);
        s.enclosureTimer = kEnclosurePeriod;
        s.sourceEnclosure.fill(0.0f);
        mapChanged = true;
        s.map = &map;
        s.mapRevision = map.revision;
        s.mapGeometry = GeometryOf(map);
    }

    if (s.mixer) {
        s.enclosureTimer += FrameStep(frameTime);
        bool refresh = false;
        // The staged listener is still the one last published, so the distance test catches a jump
        // between two frames; slower movement waits for the timer.
        if (s.enclosureTimer >= kEnclosurePeriod || core::LengthSquared(listener - s.staged.listener) > kListenerMoveSquared) {
            s.listenerEnclosure = CaveEnclosure(map, listener);
            s.enclosureTimer = 0.0f;
            refresh = true;
        }
        s.staged.active = true;
        s.staged.listener = listener;
        const float ownVolume = VolumeOf(Volume::Shot);
        const float enemyVolume = VolumeOf(Volume::EnemyShot);
        // Source i mirrors projectile slot i, so state.projectiles must have at least as many
        // entries as the scene has sources.
        for (size_t i = 0; i < s.staged.sources.size(); ++i) {
            const core::ProjectileSnapshot& slot = state.projectiles[i];
            GameplayAudioSource& source = s.staged.sources[i];
            const uint32_t id = static_cast<uint32_t>(slot.serial);
            // A slot may be reused by another projectile. A changed serial or owner, or a source
            // that was inactive, draws the pitch again; a projectile coming back into range gets
            // the same seed as before.
            const bool fresh = !source.active || source.id != id || source.owner != slot.ownerId;
            const float pitch = fresh || mapChanged ? SourcePitch(slot.ownerId, s.staged.generation, id) : source.pitch;
            // Used just to drop sources at or beyond the hearing range; the gain itself is not
            // published.
            const float gain = 1.0f - std::sqrt(core::LengthSquared(slot.position - listener)) / kHearingRange;
            const bool active = slot.active && gain > 0.0f;
            float& enclosure = s.sourceEnclosure[i];
            // With the listener in the open the send is 0 whatever the source's value, so the map
            // query is skipped. The listener's value changes on a refresh, which also recomputes
            // the active sources.
            if (!active || !(s.listenerEnclosure > 0.0f)) {
                enclosure = 0.0f;
            } else if (fresh || refresh) {
                enclosure = CaveEnclosure(map, slot.position);
            }
            source.position = slot.position;
            source.id = id;
            source.owner = slot.ownerId;
            source.volume = slot.ownerId == localPlayer ? ownVolume : enemyVolume;
            // For a listener at 0.8, a source in the open sends 0.28 and a fully enclosed one 0.8.
            source.send = CaveReflectionSend(s.listenerEnclosure, enclosure);
            source.active = active;
            source.pitch = pitch;
        }
        s.mixer->PublishScene(s.staged);
    }
    PlayHookEvents(s, state, visual, localPlayer);
}

void UpdateMenuMusic(bool menuMusicWanted, float frameTime) {
    AudioState& s = State();
    if (menuMusicWanted || !s.publishedThisFrame) {
        s.tracker.Reset();
        if (!s.mixer) {
            // Forgetting the map makes the next match frame take the map-changed path.
            s.map = nullptr;
        } else if (s.staged.active) {
            // Runs once on leaving a match: clearing `active` keeps later menu frames from
            // publishing the empty scene again.
            NextGeneration(s.staged);
            s.staged.active = false;
            s.staged.sources = {};
            s.mixer->PublishScene(s.staged);
            s.map = nullptr;
            s.listenerEnclosure = 0.0f;
            s.enclosureTimer = kEnclosurePeriod;
        }
    }
    s.publishedThisFrame = false;
    if (!s.ready || !s.menuLoaded) return;
    if (s.filmShown) {
        if (s.menuPlaying) PauseMusicStream(s.menuMusic);
        s.menuPlaying = false;
        // Zero gain makes the music fade in from silence once the film is gone.
        s.menuGain = 0.0f;
        return;
    }
    const float dt = FrameStep(frameTime);
    float gain = s.menuGain + (menuMusicWanted ? dt / kMusicFadeIn : -dt / kMusicFadeOut);
    gain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
    s.menuGain = gain;
    // Smooths the linear gain so that the fade starts and ends gently: 0.25 gives about 0.016 and
    // 0.5 gives 0.05, half the peak.
    const float volume = gain >= 1.0f ? kMusicPeak : (gain <= 0.0f ? 0.0f : (3.0f - 2.0f * gain) * gain * gain * kMusicPeak);
    SetMusicVolume(s.menuMusic, volume);
    if (menuMusicWanted) {
        if (!s.menuPlaying) {
            // Resuming continues where the music was paused; playing is for the first start.
            if (s.menuStarted) {
                ResumeMusicStream(s.menuMusic);
            } else {
                PlayMusicStream(s.menuMusic);
            }
        }
        s.menuPlaying = s.menuStarted = true;
        UpdateMusicStream(s.menuMusic);
    } else if (s.menuPlaying) {
        // The stream still needs refilling during the fade-out, so it is paused when the gain
        // reaches zero and not before.
        UpdateMusicStream(s.menuMusic);
        if (gain <= 0.0f) {
            PauseMusicStream(s.menuMusic);
            s.menuPlaying = false;
        }
    }
}

void UpdateHomeFilmAudio(bool filmShown, bool filmPlaying, double filmTime) {
    AudioState& s = State();
    // Set before the early returns, because the menu music depends on it even when the film has no
    // sound.
    s.filmShown = filmShown;
    if (!s.ready) return;
    const bool loaded = s.filmSound.stream.buffer != nullptr;
    if (filmShown && filmPlaying && std::isfinite(filmTime) && loaded) {
        const double t = filmTime > 0.0 ? filmTime : 0.0;
        if (t < static_cast<double>(GetMusicTimeLength(s.filmSound))) {
            if (!s.filmPlaying) {
                PlayMusicStream(s.filmSound);
                SeekMusicStream(s.filmSound, static_cast<float>(t));
            } else if (filmTime < s.filmLastTime || filmTime - s.filmLastTime > kFilmSlack) {
                SeekMusicStream(s.filmSound, static_cast<float>(t));
            } else if (std::fabs(t - static_cast<double>(GetMusicTimePlayed(s.filmSound))) > kFilmSlack) {
                SeekMusicStream(s.filmSound, static_cast<float>(t));
            }
            s.filmPlaying = true;
            s.filmLastTime = filmTime;
            UpdateMusicStream(s.filmSound);
            return;
        }
    } else if (!loaded) {
        return;
    }
    // Reached when the film is hidden, paused, at an invalid time or past the end of its sound.
    // The next start seeks, so no position needs keeping.
    if (s.filmPlaying) {
        StopMusicStream(s.filmSound);
        s.filmPlaying = false;
    }
}

int CheckGameplayAudio() {
    InitAudio();
    AudioState& s = State();
    // The impact sound is required just for the recreated pack; elsewhere its cue may be a silent
    // gap.
    const bool sounds = HasFrames(s.shot.base) && HasFrames(s.explosion0.base) && HasFrames(s.explosion1.base) &&
                        HasFrames(s.land.base) && HasFrames(s.hookGrab.base) && HasFrames(s.uiClick) &&
                        (!s.recreatedPack || HasFrames(s.impact.base));
    if (!s.ready || !sounds) {
        std::fputs("Gameplay audio: device or required sounds unavailable.\n", stderr);
        if (s.ready) ShutdownAudio();
        return 1;
    }
    const core::Vec2 origin{};
    SetListenerPosition(origin);
    if (s.mixer) {
        NextGeneration(s.staged);
        s.staged.active = true;
        s.staged.listener = origin;
        s.mixer->PublishScene(s.staged);
    }
    const auto cue = [](auto play) {
        play();
        WaitForPlayback(250);
    };
    cue([&] {
        if (s.mixer) {
            QueueMixerEvent(0, origin, VolumeOf(Volume::Shot));
        } else {
            PlaySpatial(s.shot.own, origin, VolumeOf(Volume::Shot));
        }
    });
    cue([&] {
        if (s.mixer) {
            QueueMixerEvent(1, origin, VolumeOf(Volume::Explosion));
        } else {
            PlaySpatial(GetRandomValue(0, 1) == 1 ? s.explosion1.own : s.explosion0.own, origin, VolumeOf(Volume::Explosion));
        }
    });
    cue([&] {
        if (HasFrames(s.impact.base)) PlaySpatial(s.impact.own, origin, VolumeOf(Volume::Explosion));
    });
    cue([&] {
        if (s.mixer && s.suppliedHookWavs) {
            // Cue 3 is a stone contact, kHookContactStone plus 2, as in PlayHookEvents.
            QueueMixerEvent(3, origin, VolumeOf(Volume::Hook));
        } else {
            PlaySpatial(s.hookGrab.own, origin, VolumeOf(Volume::Hook));
        }
    });
    cue([&] { PlaySpatial(s.land.own, origin, VolumeOf(Volume::Land)); });
    cue([] { PlayUiClickSound(); });
    // Leaves the last click time to be heard before the device is closed.
    WaitForPlayback(400);
    const char* what = s.mixer ? "supplied gameplay pack with movement cues"
                               : (s.recreatedPack ? "six recreated cues" : "legacy pack");
    std::printf("Gameplay audio: %s loaded and played; no window, network or settings writes.\n", what);
    std::fflush(stdout);
    ShutdownAudio();
    return 0;
}

}  // namespace infra
