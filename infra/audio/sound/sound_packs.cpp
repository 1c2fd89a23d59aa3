/*
 * Loads the client's music, effects and gameplay samples into one shared AudioState and plays them
 * by two routes. InitAudio opens the device, fills the voice pools and then tries to open the
 * mixer stream. Shots and explosions go to the mixer when it exists and to a pool otherwise, while
 * jumps, landings, impacts and hook rejects always use pools. The setters only store volumes and
 * the listener, which the play functions read at the moment a sound starts. ShutdownAudio releases
 * everything in dependency order: stream, pools, then the sounds the pools borrow from.
 */
#include "infra/audio/sound/sound_packs.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "infra/audio/sound/audio_state.h"
#include "infra/audio/sound/cave_acoustics.h"
#include "infra/files/data_folders.h"

namespace infra {
namespace audio_detail {
namespace {

constexpr const char* kRecreatedDir = "assets/audio/sfx/recreated-20261102/";
constexpr const char* kGameplayDir = "assets/audio/sfx/gameplay-20261103/";
constexpr const char* kMenuMusicPath = "assets/audio/music/echoes-of-a-lost-civilization.ogg";
constexpr const char* kFilmSoundPath = "assets/ui/main_menu/cinematic-sound.ogg";
// Positions in the mono 48 kHz thrust samples: 48000 / 48000 = 1.0 s and 216000 / 48000 = 4.5 s,
// so the looped stretch lasts 3.5 s.
constexpr uint64_t kThrustLoopStart = 48000;
constexpr uint64_t kThrustLoopEnd = 216000;

// Resolves the path through DataFile exactly as the loaders do, so the check and the load look at
// the same place. A directory of that name does not count.
bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(DataFile(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Only the exact word asks for the recreated pack, and only a complete pack is used.
bool RecreatedPackWanted() {
    const char* wanted = std::getenv("ZELMORAN_SFX_PACK");
    if (wanted == nullptr || std::strcmp(wanted, "recreated") != 0) return false;
    for (const char* name : {"pack.json", "shoot.ogg", "explosion.ogg", "impact.ogg", "land.ogg", "hook_grab.ogg",
                             "ui_confirm.ogg"}) {
        // One missing file drops the whole pack to the legacy set. Only existence is tested here,
        // so a file that fails to decode still leaves the pack chosen.
        if (!FileExists(std::string(kRecreatedDir) + name)) return false;
    }
    return true;
}

bool Usable(const Sound& sound) { return sound.stream.buffer != nullptr && sound.frameCount > 0; }

Sound Load(const std::string& path) { return LoadSound(DataFile(path).c_str()); }

// Voice i takes alternate i mod 3 where it has frames; voices 0, 3, 6, 9 keep the base.
void BuildPool(VoicePool& pool, const PooledSound& sound) {
    // Overwrites the voices without unloading them, so a pool that still holds aliases must go
    // through UnloadPool first.
    pool = {};
    if (!Usable(sound.base)) return;
    for (int i = 0; i < kPoolVoices; ++i) {
        // Alternate 1 sits at index 0, hence the minus one below: voice 4 gives 4 % 3 = 1 and
        // takes alternates[0], voice 5 takes alternates[1], voice 6 is back on the base.
        const int alternate = i % 3;
        const Sound& source =
            alternate != 0 && HasFrames(sound.alternates[static_cast<size_t>(alternate - 1)])
                ? sound.alternates[static_cast<size_t>(alternate - 1)]
                : sound.base;
        // An alias has its own playback state but shares the source's samples, so base and
        // alternates must outlive the pool.
        pool.voices[static_cast<size_t>(i)] = LoadSoundAlias(source);
    }
    pool.loaded = true;
}

// Frees only the aliases; the shared samples stay with the base and alternate sounds.
void UnloadPool(VoicePool& pool) {
    for (Sound& voice : pool.voices) {
        if (voice.stream.buffer != nullptr) UnloadSoundAlias(voice);
    }
    pool = {};
}

// Clearing the struct afterwards makes a second call do nothing and lets a later InitAudio start
// from an empty sound.
void UnloadSoundIfLoaded(Sound& sound) {
    if (sound.stream.buffer != nullptr) UnloadSound(sound);
    sound = {};
}

// Mono float at 48 kHz, or empty.
std::vector<float> LoadMonoSamples(const std::string& path) {
    std::vector<float> out;
    Wave wave = LoadWave(DataFile(path).c_str());
    if (wave.data != nullptr && wave.frameCount > 0) {
        WaveFormat(&wave, 48000, 32, 1);
        // WaveFormat returns no status, so the format is read back before the samples are trusted
        // to be 48 kHz mono.
        if (wave.sampleRate == 48000 && wave.sampleSize == 32 && wave.channels == 1 && wave.data != nullptr) {
            float* samples = LoadWaveSamples(wave);
            if (samples != nullptr) {
                // With one channel a frame is a single float, so frameCount is also the number of
                // samples.
                out.assign(samples, samples + wave.frameCount);
                UnloadWaveSamples(samples);
            }
        }
    }
    UnloadWave(wave);
    return out;
}

// The stream stops and loses its callback before the mixer goes, so the
// audio thread never renders a mixer being freed.
void CloseGameplayStream(AudioState& s) {
    if (s.stream.buffer != nullptr) {
        StopAudioStream(s.stream);
        SetAudioStreamCallback(s.stream, nullptr);
        UnloadAudioStream(s.stream);
    }
    s.stream = {};
    // The callback's mixer pointer is cleared before reset() destroys the object it points to.
    BindGameplayMixer(nullptr);
    s.mixer.reset();
    s.suppliedHookWavs = false;  // they play through the mixer only
}

// Any early return leaves s.mixer null, and that is what sends shots and explosions to the voice
// pools. The three core WAVs are required; the hook WAVs are optional.
void OpenGameplayStream(AudioState& s) {
    CloseGameplayStream(s);
    const std::string dir = kGameplayDir;
    for (const char* name : {"shoot.wav", "explode.wav", "rocket_thrust.wav"}) {
        if (!FileExists(dir + name)) return;
    }
    GameplaySamples samples;
    samples.shot = LoadMonoSamples(dir + "shoot.wav");
    samples.explosion = LoadMonoSamples(dir + "explode.wav");
    samples.thrustLoop = LoadMonoSamples(dir + "rocket_thrust.wav");
    if (samples.shot.empty() || samples.explosion.empty() || samples.thrustLoop.empty()) return;

    const char* hookNames[] = {"hook_deploy.wav", "hook_hit_hookable_stone.wav", "hook_hit_hookable_grass.wav",
                               "hook_miss_surface.wav"};
    // The four hook samples count as a set. If one is absent or decodes to nothing, all four stay
    // empty and the stream still opens, with hook grabs played from the pool.
    bool allHooks = true;
    for (const char* name : hookNames) allHooks = allHooks && FileExists(dir + name);
    if (allHooks) {
        samples.hookDeploy = LoadMonoSamples(dir + hookNames[0]);
        samples.hookHitStone = LoadMonoSamples(dir + hookNames[1]);
        samples.hookHitVegetation = LoadMonoSamples(dir + hookNames[2]);
        samples.hookMiss = LoadMonoSamples(dir + hookNames[3]);
        const bool complete = !samples.hookDeploy.empty() && !samples.hookHitStone.empty() &&
                              !samples.hookHitVegetation.empty() && !samples.hookMiss.empty();
        if (!complete) {
            samples.hookDeploy.clear();
            samples.hookHitStone.clear();
            samples.hookHitVegetation.clear();
            samples.hookMiss.clear();
        }
        // Set before the stream is known to open, so the failure path below has to take it back.
        s.suppliedHookWavs = complete;
    }

    // Stereo 32-bit float at 48 kHz, the same rate LoadMonoSamples converts to.
    s.stream = LoadAudioStream(48000, 32, 2);
    if (s.stream.buffer == nullptr) {
        s.stream = {};
        s.suppliedHookWavs = false;
        return;
    }
    s.mixer = std::make_unique<GameplayMixer>();
    // The loop bounds must be filled in before SetSamples, because the struct is moved away there.
    samples.loopStart = kThrustLoopStart;
    samples.loopEnd = kThrustLoopEnd;
    s.mixer->SetSamples(std::move(samples));
    ResetSceneProducer();
    // The mixer has its samples and is bound before the callback is installed and the stream
    // starts, since the audio thread may ask for frames from then on.
    BindGameplayMixer(s.mixer.get());
    SetAudioStreamCallback(s.stream, RenderGameplayAudio);
    PlayAudioStream(s.stream);
    TraceLog(LOG_INFO, "AUDIO: Supplied gameplay WAVs, moving thrust and local cave acoustics enabled");
}

float PackClamp01(float v) {
    if (!(v > 0.0f)) return 0.0f;  // also NaN
    return v > 1.0f ? 1.0f : v;
}

void SetVolume(Volume which, float v) { State().volumes[static_cast<size_t>(which)] = PackClamp01(v); }

VoicePool& PoolOf(PooledSound& sound, bool enemy) { return enemy ? sound.enemy : sound.own; }
Volume Pick(bool enemy, Volume own, Volume foe) { return enemy ? foe : own; }

}  // namespace

// Built on first use, so volumes and the listener can be set before InitAudio runs.
AudioState& State() {
    static AudioState state;
    return state;
}

float VolumeOf(Volume v) { return State().volumes[static_cast<size_t>(v)]; }

bool HasFrames(const Sound& sound) { return sound.frameCount > 0; }

// Gain falls linearly with distance: 1 at the listener, 0.5 at half of kHearingRange. At the full
// range or beyond, or for a NaN position, nothing plays and the result is false.
bool PlaySpatial(VoicePool& pool, core::Vec2 position, float volume) {
    AudioState& s = State();
    const core::Vec2 d = position - s.listener;
    const float g = 1.0f - std::sqrt(core::LengthSquared(d)) / kHearingRange;
    if (!(g > 0.0f)) return false;
    int playing = 0;
    for (const Sound& voice : pool.voices) {
        if (voice.stream.buffer != nullptr && IsSoundPlaying(voice)) ++playing;
    }
    // The cursor persists between calls, so successive sounds step through the base and its
    // alternates. Busy or empty voices are skipped and none is cut off; when no voice is free the
    // sound is dropped.
    for (int tries = 0; tries < kPoolVoices; ++tries) {
        Sound& voice = pool.voices[static_cast<size_t>(pool.cursor)];
        pool.cursor = (pool.cursor + 1) % kPoolVoices;
        if (voice.stream.buffer == nullptr || IsSoundPlaying(voice)) continue;
        // Dividing by the root of the voice count keeps overlapping sounds from piling up. With
        // volume 0.8, g 0.5 and three voices already playing, the result is 0.8 * 0.5 / sqrt(4) =
        // 0.2.
        SetSoundVolume(voice, volume * g / std::sqrt(static_cast<float>(playing) + 1.0f));
        // Taken only once a free voice is found, so a dropped sound uses up no pitch from the
        // sequence.
        SetSoundPitch(voice, NextGameplayPitch(s.pitchSequence));
        SetSoundPan(voice, RaylibSpatialPan(position, s.listener));
        PlaySound(voice);
        return true;
    }
    return false;
}

// The enclosure at the source is worked out only when a map is set and the listener is itself
// enclosed; otherwise it counts as 0 and the map is not queried.
float EventSend(core::Vec2 position) {
    const AudioState& s = State();
    const float e = s.map != nullptr && s.listenerEnclosure > 0.0f ? CaveEnclosure(*s.map, position) : 0.0f;
    return CaveReflectionSend(s.listenerEnclosure, e);
}

// Volume, send and pitch are fixed when the event is queued, so later changes to the listener or
// the volumes do not alter it. The callers here use kind 0 for shots, 1 for explosions and 3 for
// hook grabs.
void QueueMixerEvent(uint32_t kind, core::Vec2 position, float volume) {
    AudioState& s = State();
    if (!s.mixer) return;
    GameplayAudioEvent event;
    event.position = position;
    event.kind = kind;
    event.volume = volume;
    event.send = EventSend(position);
    event.generation = s.staged.generation;
    event.pitch = NextGameplayPitch(s.pitchSequence);
    s.mixer->QueueEvent(event);  // a full ring loses it
}

// Forgets the map and everything derived from it, but leaves the mixer, volumes, listener position
// and pitch sequence as they are.
void ResetSceneProducer() {
    AudioState& s = State();
    s.staged = GameplayAudioScene{};
    s.map = nullptr;
    s.mapRevision = 0;
    s.mapGeometry = nullptr;
    s.listenerEnclosure = 0.0f;
    s.enclosureTimer = 0.1f;
    s.sourceEnclosure.fill(0.0f);
    s.publishedThisFrame = false;
    s.tracker.Reset();
}

}  // namespace audio_detail

using namespace audio_detail;

// If the device does not open, ready stays false, the play functions return at once, and a later
// call may try again.
void InitAudio() {
    AudioState& s = State();
    // A second start would open the device again over the sounds of the first and lose them.
    if (s.ready) return;
    // Registered after the state exists, so it runs before the state's
    // destructor: an exit that never reaches ShutdownAudio (the window
    // system's error handler, a restart from an exit hook) still stops the
    // audio thread before the mixer it renders is destroyed.
    static const bool stopsAtExit = [] {
        // Both registrations are needed because quick_exit does not run atexit handlers. The
        // static makes this happen once even if audio is shut down and started again, and a
        // handler that runs after a normal shutdown returns at the ready check.
        std::atexit(ShutdownAudio);
        std::at_quick_exit(ShutdownAudio);
        return true;
    }();
    (void)stopsAtExit;
    InitAudioDevice();
    if (!IsAudioDeviceReady()) return;
    // Set before any file is loaded: a sound that fails to load is left empty and skipped when
    // played, without turning audio off.
    s.ready = true;
    ::SetMasterVolume(s.master);

    s.filmSound = LoadMusicStream(DataFile(kFilmSoundPath).c_str());
    s.filmSound.looping = false;
    s.menuMusic = LoadMusicStream(DataFile(kMenuMusicPath).c_str());
    s.menuLoaded = s.menuMusic.stream.buffer != nullptr;
    if (s.menuLoaded) {
        s.menuMusic.looping = true;
        // The menu track starts silent, in step with menuGain being 0 below.
        SetMusicVolume(s.menuMusic, 0.0f);
    }
    s.menuPlaying = s.menuStarted = false;
    s.menuGain = 0.0f;

    s.recreatedPack = RecreatedPackWanted();
    const std::string dir = kRecreatedDir;
    TraceLog(LOG_INFO, "AUDIO: Gameplay SFX pack: %s", s.recreatedPack ? "recreated-20261102" : "legacy-v3");
    if (s.recreatedPack) {
        s.shot.base = Load(dir + "shoot.ogg");
        s.explosion0.base = Load(dir + "explosion.ogg");
        // This pack has a single explosion file, loaded into both slots so that the random choice
        // in PlayExplosionSound works with either pack. Each slot owns its copy and is unloaded
        // separately.
        s.explosion1.base = Load(dir + "explosion.ogg");
        // Only this pack has an impact sound. With the legacy pack the base stays empty and
        // PlayImpactSound does nothing.
        s.impact.base = Load(dir + "impact.ogg");
    } else {
        s.shot.base = Load("assets/sfx/shoot.ogg");
        s.explosion0.base = Load("assets/sfx/explosion_0.ogg");
        s.explosion1.base = Load("assets/sfx/explosion_1.ogg");
    }
    s.jump.base = Load("assets/sfx/jump.ogg");
    s.land.base = Load(s.recreatedPack ? dir + "land.ogg" : "assets/sfx/land.ogg");
    s.hookGrab.base = Load(s.recreatedPack ? dir + "hook_grab.ogg" : "assets/sfx/hook_grab.ogg");
    s.hookReject.base = Load("assets/sfx/hook_reject.ogg");
    s.kill = Load("assets/sfx/kill_notification.ogg");
    s.uiClick = Load(s.recreatedPack ? dir + "ui_confirm.ogg" : "assets/sfx/ui_click.ogg");
    // An alias of the kill sound with its own volume and pitch, so it must be unloaded before
    // s.kill.
    if (s.kill.stream.buffer != nullptr) s.matchFound = LoadSoundAlias(s.kill);

    s.jump.alternates = {Load("assets/sfx/jump_1.ogg"), Load("assets/sfx/jump_2.ogg")};
    // With the recreated pack these alternates stay empty, and BuildPool gives every land and grab
    // voice the base.
    if (!s.recreatedPack) {
        s.land.alternates = {Load("assets/sfx/land_1.ogg"), Load("assets/sfx/land_2.ogg")};
        s.hookGrab.alternates = {Load("assets/sfx/hook_grab_1.ogg"), Load("assets/sfx/hook_grab_2.ogg")};
    }
    s.hookReject.alternates = {Load("assets/sfx/hook_reject_1.ogg"), Load("assets/sfx/hook_reject_2.ogg")};

    // Runs after all bases and alternates are loaded, since the aliases point at their samples.
    // Separate own and enemy pools mean a burst of enemy sounds cannot use up the player's voices.
    for (bool enemy : {false, true}) {
        for (PooledSound* sound : {&s.shot, &s.explosion0, &s.explosion1, &s.jump, &s.land, &s.hookGrab, &s.hookReject}) {
            BuildPool(PoolOf(*sound, enemy), *sound);
        }
    }
    if (HasFrames(s.impact.base)) {
        BuildPool(s.impact.own, s.impact);
        BuildPool(s.impact.enemy, s.impact);
    }
    OpenGameplayStream(s);
}

// Does nothing unless audio is ready, so the explicit call and the exit handlers can both run.
void ShutdownAudio() {
    AudioState& s = State();
    if (!s.ready) return;
    // Goes first, so the audio thread has left the mixer before anything else is torn down.
    CloseGameplayStream(s);
    s.map = nullptr;

    if (s.filmSound.stream.buffer != nullptr) {
        StopMusicStream(s.filmSound);
        UnloadMusicStream(s.filmSound);
    }
    s.filmSound = {};
    s.filmPlaying = s.filmShown = false;
    if (s.menuMusic.stream.buffer != nullptr) {
        StopMusicStream(s.menuMusic);
        UnloadMusicStream(s.menuMusic);
    }
    s.menuMusic = {};
    s.menuPlaying = s.menuStarted = s.menuLoaded = false;
    s.menuGain = 0.0f;

    // All aliases go before the bases and alternates whose samples they share.
    for (PooledSound* sound : {&s.shot, &s.explosion0, &s.explosion1, &s.jump, &s.land, &s.hookGrab, &s.hookReject, &s.impact}) {
        UnloadPool(sound->own);
        UnloadPool(sound->enemy);
    }
    for (PooledSound* sound : {&s.shot, &s.explosion0, &s.explosion1, &s.jump, &s.land, &s.hookGrab, &s.hookReject, &s.impact}) {
        UnloadSoundIfLoaded(sound->base);
    }
    if (s.matchFound.stream.buffer != nullptr) UnloadSoundAlias(s.matchFound);
    s.matchFound = {};
    UnloadSoundIfLoaded(s.kill);
    UnloadSoundIfLoaded(s.uiClick);
    for (PooledSound* sound : {&s.shot, &s.explosion0, &s.explosion1, &s.jump, &s.land, &s.hookGrab, &s.hookReject, &s.impact}) {
        for (Sound& alternate : sound->alternates) UnloadSoundIfLoaded(alternate);
    }
    // Closed last, because the unload calls above still work on buffers belonging to the device.
    CloseAudioDevice();
    s.ready = s.recreatedPack = s.suppliedHookWavs = false;
    s.tracker.Reset();
}

bool IsAudioReady() { return State().ready; }

// Unlike the category volumes, a value given before InitAudio is lost. One set while ready is kept
// across a shutdown and applied again at the next start.
void SetMasterVolume(float volume) {
    AudioState& s = State();
    if (!s.ready) return;
    s.master = PackClamp01(volume);
    ::SetMasterVolume(s.master);
}

float GetMasterVolume() { return State().master; }

void SetShootVolume(float v) { SetVolume(Volume::Shot, v); }
void SetEnemyShootVolume(float v) { SetVolume(Volume::EnemyShot, v); }
void SetJumpVolume(float v) { SetVolume(Volume::Jump, v); }
void SetEnemyJumpVolume(float v) { SetVolume(Volume::EnemyJump, v); }
void SetLandVolume(float v) { SetVolume(Volume::Land, v); }
void SetEnemyLandVolume(float v) { SetVolume(Volume::EnemyLand, v); }
void SetHookVolume(float v) { SetVolume(Volume::Hook, v); }
void SetEnemyHookVolume(float v) { SetVolume(Volume::EnemyHook, v); }
void SetExplosionVolume(float v) { SetVolume(Volume::Explosion, v); }
void SetEnemyExplosionVolume(float v) { SetVolume(Volume::EnemyExplosion, v); }
void SetKillVolume(float v) { SetVolume(Volume::Kill, v); }
void SetUiVolume(float v) { SetVolume(Volume::Ui, v); }

void SetListenerPosition(core::Vec2 listener) { State().listener = listener; }

void PlayShootSound(core::Vec2 position, bool enemy) {
    AudioState& s = State();
    if (!s.ready) return;
    const float volume = VolumeOf(Pick(enemy, Volume::Shot, Volume::EnemyShot));
    if (s.mixer) {
        QueueMixerEvent(0, position, volume);
    } else {
        PlaySpatial(PoolOf(s.shot, enemy), position, volume);
    }
}

void PlayExplosionSound(core::Vec2 position, bool enemy) {
    AudioState& s = State();
    if (!s.ready) return;
    const float volume = VolumeOf(Pick(enemy, Volume::Explosion, Volume::EnemyExplosion));
    if (s.mixer) {
        QueueMixerEvent(1, position, volume);
    } else {
        // Each explosion picks one of the two variants at random. This happens only on the pool
        // route; the mixer has one explosion sample.
        PooledSound& sound = GetRandomValue(0, 1) == 1 ? s.explosion1 : s.explosion0;
        PlaySpatial(PoolOf(sound, enemy), position, volume);
    }
}

void PlayHookGrabSound(core::Vec2 position, bool enemy) {
    AudioState& s = State();
    if (!s.ready) return;
    const float volume = VolumeOf(Pick(enemy, Volume::Hook, Volume::EnemyHook));
    // The mixer alone is not enough, as it also opens without the hook WAVs; the pool then plays
    // the grab.
    if (s.mixer && s.suppliedHookWavs) {
        QueueMixerEvent(3, position, volume);
    } else {
        PlaySpatial(PoolOf(s.hookGrab, enemy), position, volume);
    }
}

// Played from the pool even when the mixer is running, and governed by the same hook volumes as
// the grab.
void PlayHookRejectSound(core::Vec2 position, bool enemy) {
    AudioState& s = State();
    if (!s.ready) return;
    PlaySpatial(PoolOf(s.hookReject, enemy), position, VolumeOf(Pick(enemy, Volume::Hook, Volume::EnemyHook)));
}

void PlayJumpSound(core::Vec2 position, bool enemy) {
    AudioState& s = State();
    if (!s.ready) return;
    PlaySpatial(PoolOf(s.jump, enemy), position, VolumeOf(Pick(enemy, Volume::Jump, Volume::EnemyJump)));
}

void PlayLandSound(core::Vec2 position, bool enemy) {
    AudioState& s = State();
    if (!s.ready) return;
    PlaySpatial(PoolOf(s.land, enemy), position, VolumeOf(Pick(enemy, Volume::Land, Volume::EnemyLand)));
}

// Has no volume of its own: it follows the explosion volume of the side concerned.
void PlayImpactSound(core::Vec2 position, bool enemy) {
    AudioState& s = State();
    if (!s.ready || !HasFrames(s.impact.base)) return;
    PlaySpatial(PoolOf(s.impact, enemy), position, VolumeOf(Pick(enemy, Volume::Explosion, Volume::EnemyExplosion)));
}

// There is one voice and no pool, so a second kill during playback restarts the sound.
void PlayKillSound() {
    AudioState& s = State();
    if (!s.ready || s.kill.stream.buffer == nullptr) return;
    SetSoundVolume(s.kill, VolumeOf(Volume::Kill));
    SetSoundPan(s.kill, 0.5f);
    SetSoundPitch(s.kill, NextGameplayPitch(s.pitchSequence));
    PlaySound(s.kill);
}

void PlayUiClickSound() {
    AudioState& s = State();
    if (!s.ready || s.uiClick.stream.buffer == nullptr) return;
    SetSoundVolume(s.uiClick, VolumeOf(Volume::Ui));
    SetSoundPan(s.uiClick, 0.5f);
    SetSoundPitch(s.uiClick, NextGameplayPitch(s.pitchSequence));
    PlaySound(s.uiClick);
}

// Replays the kill sample lower and slower at a fixed pitch, outside the varying pitch sequence,
// and at half the UI volume: a setting of 0.8 plays at 0.4. With the UI volume at 0 nothing is
// started.
void PlayMatchFoundFeedback() {
    AudioState& s = State();
    if (!s.ready || s.matchFound.stream.buffer == nullptr || !(VolumeOf(Volume::Ui) > 0.0f)) return;
    SetSoundVolume(s.matchFound, VolumeOf(Volume::Ui) * 0.5f);
    SetSoundPitch(s.matchFound, 0.79f);
    PlaySound(s.matchFound);
}

}  // namespace infra
