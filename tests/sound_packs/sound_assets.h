#pragma once

// A client folder with small sound files in the places the game loads them
// from, written for the sound tests; the working directory moves there.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/server/temp_dir.h"

namespace sound_test {

class SoundFolder {
public:
    SoundFolder();
    ~SoundFolder();
    SoundFolder(const SoundFolder&) = delete;
    SoundFolder& operator=(const SoundFolder&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }

    // An OGG tone of `frames` frames at 48 kHz, mono.
    void Ogg(const std::string& relative, int frames, float hz = 440.0f);
    // A 16-bit WAV tone at `rate`, mono.
    void Wav(const std::string& relative, int frames, int rate = 48000, float hz = 300.0f);
    void Text(const std::string& relative, const std::string& text);
    void Remove(const std::string& relative);

    // Every file of the legacy pack, the base sounds `frames` long and the
    // first and second alternates one and two times longer.
    void LegacyPack(int frames);
    void RecreatedPack(int frames);
    // The three required gameplay WAVs, plus the four hook WAVs when asked.
    void GameplayWavs(bool hooks);

private:
    zm_test::TempDir dir_;
    std::filesystem::path previous_;
};

}  // namespace sound_test
