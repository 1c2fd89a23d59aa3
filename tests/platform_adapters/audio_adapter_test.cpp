/*
 * Checks that a master volume set through the audio adapter reaches the running device held
 * between 0 and 1, so 1.5 becomes 1 and -0.2 becomes 0.
 */
#include "infra/client_platform/raylib_audio_adapter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "infra/audio/sound/sound_packs.h"

namespace {

TEST(AudioAdapter, TheMasterVolumeReachesTheRunningDeviceClamped) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    infra::InitAudio();
    ASSERT_TRUE(infra::IsAudioReady());
    infra::adapters::RaylibAudioAdapter audio;
    application::client::AudioVolumes volumes;
    volumes.master = 1.5f;
    audio.SetVolumes(volumes);
    EXPECT_EQ(infra::GetMasterVolume(), 1.0f);
    volumes.master = -0.2f;
    audio.SetVolumes(volumes);
    EXPECT_EQ(infra::GetMasterVolume(), 0.0f);
    volumes.master = 0.35f;
    audio.SetVolumes(volumes);
    EXPECT_FLOAT_EQ(infra::GetMasterVolume(), 0.35f);
    // Nothing is checked here beyond both calls returning.
    audio.UpdateMenuMusic(true, 0.016f);
    audio.PlayKillSound();
    infra::ShutdownAudio();
}

}  // namespace
