// The fitting room's sounds on SDL's disk driver: a grenade fired in the room
// plays the shot through the game's own voices and reaches the device.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "infra/audio/sound/audio_state.h"
#include "infra/audio/sound/sound_packs.h"
#include "infra/ui/pages/fitting_room_world.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/sound_packs/sound_assets.h"

namespace zm_fitting_room_audio_test {

namespace eq = infra::ui::equipment;

// What the disk driver wrote: 32-bit float stereo.
float Peak(const std::string& path) {
    // A file that is missing or empty yields no samples and a peak of 0, which fails the caller's
    // threshold instead of passing unnoticed.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division drops an incomplete sample at the end. Left and right stay interleaved, as the
    // largest absolute value does not depend on the channel.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    float peak = 0.0f;
    for (const float s : samples) peak = std::fmax(peak, std::fabs(s));
    return peak;
}

TEST(FittingRoomAudio, AShotInTheRoomReachesTheDevice) {
    // The recording lies in this folder too, so the folder has to live until Peak has read it.
    sound_test::SoundFolder folder;
    folder.LegacyPack(4800);
    const std::string pcm = (folder.path() / "out.raw").string();
    // Both variables must be set before InitAudio, since SDL picks its driver when the audio is
    // opened.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
    infra::InitAudio();
    ASSERT_TRUE(infra::IsAudioReady());

    const Rectangle room{0, 0, 600, 400};
    infra::ui::GetFrameContext() = infra::ui::FrameContext{};
    // The pointer is inside the room, to the right of its middle, so the shot has a direction.
    infra::ui::GetFrameContext().position = Vector2{450, 200};
    eq::WorkshopWorld world;
    eq::BuildWorkshopWorld(world);
    const application::client::MenuViewState view;
    const application::CosmeticLoadout loadout{};
    eq::FittingRoomFrame frame;
    frame.hovered = true;
    // The frame is reused from call to call; the time and the fire button are all that change.
    const auto advance = [&](double now, bool fire) {
        frame.now = now;
        frame.input.fire = fire ? 1 : 0;
        eq::AdvanceFittingRoom(world, room, loadout, view, frame, {}, eq::GameSounds());
    };
    double now = 10.0;
    advance(now, false);
    for (int i = 0; i < 10; ++i) advance(now += 0.02, false);
    const auto& voices = infra::audio_detail::State().shot.own.voices;
    // Silence after ten idle frames proves that a voice heard later comes from the shot.
    for (const Sound& voice : voices) ASSERT_FALSE(IsSoundPlaying(voice));
    advance(now += 0.02, true);
    bool playing = false;
    for (const Sound& voice : voices) playing = playing || IsSoundPlaying(voice);
    EXPECT_TRUE(playing);

    // The deadline ends the wait even if a voice never stops.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto busy = [&] {
        for (const Sound& voice : voices) {
            if (IsSoundPlaying(voice)) return true;
        }
        return false;
    };
    while (busy() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The device is closed before the file is read, so that the recording is complete.
    infra::ShutdownAudio();
    infra::ui::GetFrameContext() = infra::ui::FrameContext{};
    EXPECT_GT(Peak(pcm), 0.05f);
}

}  // namespace zm_fitting_room_audio_test
