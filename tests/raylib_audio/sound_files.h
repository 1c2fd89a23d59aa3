#pragma once

// Small sound files written for the tests: WAV by hand, OGG through the
// reference Vorbis encoder.

#include <cstdint>
#include <string>
#include <vector>

namespace test_audio {

// Interleaved samples in -1..1 written as 16-bit PCM.
std::vector<unsigned char> Wav16(const std::vector<float>& samples, int sampleRate, int channels);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
bool WriteWav16(const std::string& path, const std::vector<float>& samples, int sampleRate, int channels);
bool WriteOgg(const std::string& path, const std::vector<float>& samples, int sampleRate, int channels);

std::vector<float> Tone(int sampleRate, int frames, float hz, float amplitude);

}  // namespace test_audio
