/*
 * Hands each call of the audio port straight to the sound services and keeps no state of its own,
 * so values take effect in the order the calls arrive.
 */
#include "infra/client_platform/raylib_audio_adapter.h"

#include "infra/audio/sound/gameplay_audio.h"
#include "infra/audio/sound/sound_packs.h"

namespace infra::adapters {

void RaylibAudioAdapter::SetVolumes(const application::client::AudioVolumes& volumes) {
    infra::SetMasterVolume(volumes.master);
    infra::SetShootVolume(volumes.shoot);
    infra::SetExplosionVolume(volumes.explosion);
    infra::SetJumpVolume(volumes.jump);
    infra::SetLandVolume(volumes.land);
    infra::SetHookVolume(volumes.hook);
    infra::SetKillVolume(volumes.kill);
    infra::SetUiVolume(volumes.ui);
    infra::SetEnemyShootVolume(volumes.enemy_shoot);
    infra::SetEnemyExplosionVolume(volumes.enemy_explosion);
    infra::SetEnemyJumpVolume(volumes.enemy_jump);
    infra::SetEnemyLandVolume(volumes.enemy_land);
    infra::SetEnemyHookVolume(volumes.enemy_hook);
}

// The infra:: prefix is required here and in PlayKillSound: without it the name would find the
// method itself and recurse without end.
void RaylibAudioAdapter::UpdateMenuMusic(bool wanted, float frameSeconds) { infra::UpdateMenuMusic(wanted, frameSeconds); }

void RaylibAudioAdapter::PlayKillSound() { infra::PlayKillSound(); }

}  // namespace infra::adapters
