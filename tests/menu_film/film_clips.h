// Film clips for the film tests, written by the film generator's clip mode
// into a temporary folder that lives as long as the test process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/build_paths.h"

namespace zm_film_test {

inline std::filesystem::path ClipFolder() {
    // Never destroyed, so that the exit handler can still read it.
    static const std::filesystem::path* folder = [] {
        auto* path = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                               ("zm_film_clips_" + std::to_string(::getpid())));
        std::filesystem::create_directories(*path);
        std::atexit([] { std::filesystem::remove_all(ClipFolder()); });
        return path;
    }();
    return *folder;
}

// A clip of a gradient with a white bar along its top whose length counts the
// frame: frame i of n spans (i + 1) * width / n pixels. Made once per name.
inline std::string Clip(const std::string& name, int width, int height, double seconds, int fps) {
    const std::string path = (ClipFolder() / (name + ".mp4")).string();
    if (!std::filesystem::exists(path)) {
        const std::string command = std::string(ZM_BINARY_DIR) + "/tools/make_menu_films --clip " + path + " " +
                                    std::to_string(width) + " " + std::to_string(height) + " " +
                                    std::to_string(seconds) + " " + std::to_string(fps);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return path;
}

// Polls until the condition holds; the deadline only keeps a broken decoder
// from hanging the test, it is no measure of speed.
inline bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace zm_film_test
