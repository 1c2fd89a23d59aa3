/*
 * Builds a temporary client folder of generated tones and makes it the working directory while the
 * object lives, so code that loads sounds by relative path finds these files. The writers take
 * paths relative to that folder, and Prepare creates missing parent directories before anything is
 * written. The pack methods are fixed lists of calls to those writers, and a test can then remove
 * single files to get an incomplete pack.
 */
#include "sound_assets.h"

#include <fstream>

#include "tests/raylib_audio/sound_files.h"

namespace sound_test {

SoundFolder::SoundFolder() {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
}

SoundFolder::~SoundFolder() {
    // The error_code overload keeps the destructor from throwing. The working directory moves away
    // here, before the member `dir_` is destroyed.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

static std::filesystem::path Prepare(const std::filesystem::path& root, const std::string& relative) {
    const std::filesystem::path file = root / relative;
    std::filesystem::create_directories(file.parent_path());
    return file;
}

void SoundFolder::Ogg(const std::string& relative, int frames, float hz) {
    test_audio::WriteOgg(Prepare(path(), relative).string(), test_audio::Tone(48000, frames, hz, 0.5f), 48000, 1);
}

void SoundFolder::Wav(const std::string& relative, int frames, int rate, float hz) {
    test_audio::WriteWav16(Prepare(path(), relative).string(), test_audio::Tone(rate, frames, hz, 0.5f), rate, 1);
}

void SoundFolder::Text(const std::string& relative, const std::string& text) {
    std::ofstream(Prepare(path(), relative)) << text;
}

void SoundFolder::Remove(const std::string& relative) { std::filesystem::remove(path() / relative); }

void SoundFolder::LegacyPack(int frames) {
    for (const char* name : {"shoot", "explosion_0", "explosion_1", "land", "hook_grab", "hook_reject", "jump",
                             "kill_notification", "ui_click"}) {
        Ogg(std::string("assets/sfx/") + name + ".ogg", frames);
    }
    for (const char* name : {"jump", "land", "hook_grab", "hook_reject"}) {
        // With 2400 frames the alternates get 4800 and 7200, so a loaded sound's length tells
        // which file it came from.
        Ogg(std::string("assets/sfx/") + name + "_1.ogg", 2 * frames);
        Ogg(std::string("assets/sfx/") + name + "_2.ogg", 3 * frames);
    }
}

void SoundFolder::RecreatedPack(int frames) {
    const std::string dir = "assets/audio/sfx/recreated-20261102/";
    Text(dir + "pack.json", "{}\n");
    for (const char* name : {"shoot", "explosion", "impact", "land", "hook_grab", "ui_confirm"}) {
        Ogg(dir + name + ".ogg", frames);
    }
}

void SoundFolder::GameplayWavs(bool hooks) {
    const std::string dir = "assets/audio/sfx/gameplay-20261103/";
    // The one file here at 44.1 kHz; the others use the default 48 kHz.
    Wav(dir + "shoot.wav", 4800, 44100);
    Wav(dir + "explode.wav", 9600);
    // Five seconds are 240,000 frames, which is past the mixer's loop end at frame 216,000.
    Wav(dir + "rocket_thrust.wav", 48000 * 5);
    if (hooks) {
        for (const char* name : {"hook_deploy", "hook_hit_hookable_stone", "hook_hit_hookable_grass", "hook_miss_surface"}) {
            Wav(dir + name + ".wav", 2400);
        }
    }
}

}  // namespace sound_test
