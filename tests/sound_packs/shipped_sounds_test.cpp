// The shipped sounds: the generator writes the same bytes on every run, the
// committed files are its output, and the self test plays them.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "infra/audio/sound/gameplay_audio.h"
#include "infra/audio/sound/sound_packs.h"
#include "tests/build_paths.h"
#include "tests/server/temp_dir.h"

// POSIX leaves it to the program to declare this variable. Generate hands it on so that the child
// runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector and no exception, so a missing sound shows
// up as a byte mismatch in the comparing test.
std::vector<char> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file under `root`, by relative path.
std::map<std::string, std::vector<char>> Tree(const fs::path& root) {
    std::map<std::string, std::vector<char>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Keys are relative to `root`, so trees written into two different temporary folders can
        // compare equal and each key can be joined to the source folder.
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = Bytes(entry.path());
    }
    return files;
}

// Runs the generator without a shell, so spaces in either path need no quoting. The result is the
// program's exit code, or -1 when it cannot be started, cannot be waited for or is ended by a
// signal.
int Generate(const fs::path& root) {
    const std::string program = std::string(ZM_BINARY_DIR) + "/tools/make_sounds";
    // argv wants writable char pointers, so the path is copied into a local string that stays
    // alive through the spawn.
    std::string dir = root.string();
    char* argv[] = {const_cast<char*>(program.c_str()), dir.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(SoundPacksShipped, TheGeneratorWritesTheSameBytesAsTheCommittedSounds) {
    zm_test::TempDir first;
    zm_test::TempDir second;
    ASSERT_EQ(Generate(first.path()), 0);
    ASSERT_EQ(Generate(second.path()), 0);
    const auto a = Tree(first.path());
    const auto b = Tree(second.path());
    // 33 files in all. The count also keeps the loop below from passing over an empty tree.
    EXPECT_EQ(a.size(), 17u + 7u + 7u + 2u);
    EXPECT_TRUE(a == b);
    for (const auto& [relative, bytes] : a) {
        EXPECT_TRUE(Bytes(fs::path(ZM_SOURCE_DIR) / relative) == bytes) << relative << " differs from the generator's";
    }
    // The thrust loop reaches the mixer's loop end, 216,000 frames at 48 kHz (16-bit mono after a 44-byte header).
    EXPECT_GE(a.at("assets/audio/sfx/gameplay-20261103/rocket_thrust.wav").size(), 44u + 2u * 216000u);
}

// Reads the raw bytes as native floats. memcpy avoids any alignment question, and the integer
// division drops an incomplete last sample.
std::vector<float> Pcm(const std::string& path) {
    const std::vector<char> bytes = Bytes(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Cue starts: a 5 ms block half again as loud as any in the 30 to 80 ms before
// it, at least 150 ms after the previous start. The cues overlap, so silence
// cannot separate them.
std::vector<size_t> CueStarts(const std::vector<float>& samples) {
    // 240 frames are 5 ms at 48 kHz. The output is stereo, so one block spans 480 floats.
    constexpr size_t kBlock = 240;
    std::vector<double> rms;
    for (size_t at = 0; at + 2 * kBlock <= samples.size(); at += 2 * kBlock) {
        double sum = 0.0;
        for (size_t i = at; i < at + 2 * kBlock; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        rms.push_back(std::sqrt(sum / (2 * kBlock)));
    }
    std::vector<size_t> starts;
    for (size_t i = 0; i < rms.size(); ++i) {
        double before = 0.0;
        // For block 100 this scans blocks 84 to 93, which covers 80 to 30 ms earlier. The first
        // seven blocks have nothing to compare with, so only the 0.005 floor below decides for
        // them.
        for (size_t j = i >= 16 ? i - 16 : 0; j + 6 < i; ++j) before = std::fmax(before, rms[j]);
        // The floor keeps faint noise after silence from counting as a start, and 30 blocks make
        // the 150 ms gap.
        if (rms[i] > 0.005 && rms[i] > 1.5 * before && (starts.empty() || i - starts.back() >= 30)) starts.push_back(i);
    }
    return starts;
}

TEST(SoundPacksShipped, TheSelfTestPlaysTheShippedSoundsAsFiveOrSixCues) {
    zm_test::TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(ZM_SOURCE_DIR);
    struct Case {
        const char* pack;
        size_t cues;
    };
    for (const Case c : {Case{"legacy", 5}, Case{"recreated", 6}}) {
        SCOPED_TRACE(c.pack);
        const std::string pcm = (dir.path() / (std::string(c.pack) + ".raw")).string();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
        setenv("ZELMORAN_SFX_PACK", c.pack, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(infra::CheckGameplayAudio(), 0);
        // The expected text begins with a newline, so the message has to start a line of its own
        // after earlier output.
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "\nGameplay audio: supplied gameplay pack with movement cues loaded and played; no window, "
                      "network or settings writes.\n"),
                  std::string::npos);
        EXPECT_EQ(CueStarts(Pcm(pcm)).size(), c.cues);
    }
    unsetenv("ZELMORAN_SFX_PACK");
    fs::current_path(previous);
}

}  // namespace
