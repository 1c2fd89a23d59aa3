#pragma once

// The client's audio device and every loaded sound: the two music streams,
// one of two one-shot sound packs with ten-voice pools per gameplay sound,
// positional playback around a listener, the twelve volumes and the 48 kHz
// gameplay stream with its mixer when the supplied WAV set is present.
// Main thread only.

#include "core/vec2.h"

namespace infra {

void InitAudio();
void ShutdownAudio();
bool IsAudioReady();

// Ignored while audio is not ready.
void SetMasterVolume(float volume);
float GetMasterVolume();

// Clamped to 0..1; stored whether or not audio is ready.
void SetShootVolume(float volume);
void SetEnemyShootVolume(float volume);
void SetJumpVolume(float volume);
void SetEnemyJumpVolume(float volume);
void SetLandVolume(float volume);
void SetEnemyLandVolume(float volume);
void SetHookVolume(float volume);
void SetEnemyHookVolume(float volume);
void SetExplosionVolume(float volume);
void SetEnemyExplosionVolume(float volume);
void SetKillVolume(float volume);
void SetUiVolume(float volume);

void SetListenerPosition(core::Vec2 listener);

// Sounds at a world position; `enemy` picks the enemy pool and volume.
void PlayShootSound(core::Vec2 position, bool enemy);
void PlayExplosionSound(core::Vec2 position, bool enemy);
void PlayHookGrabSound(core::Vec2 position, bool enemy);
void PlayHookRejectSound(core::Vec2 position, bool enemy);
void PlayJumpSound(core::Vec2 position, bool enemy);
void PlayLandSound(core::Vec2 position, bool enemy);
void PlayImpactSound(core::Vec2 position, bool enemy);

void PlayKillSound();
void PlayUiClickSound();
void PlayMatchFoundFeedback();

}  // namespace infra
