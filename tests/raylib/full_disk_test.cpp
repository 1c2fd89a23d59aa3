// Pictures written to a disk that fills up: a small tmpfs mounted in a mount
// namespace of the test thread's own, so nothing else on the machine sees it.
// A picture that does not fit leaves no cut file, keeps the old one whole and
// is logged as a failure; one that fits is written whole.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "raylib_core/raylib.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> &FullDiskLog() {
    static std::vector<std::string> lines;
    return lines;
}

void KeepFullDiskLog(int, const char *text, va_list args) {
    char line[1024];
    vsnprintf(line, sizeof line, text, args);
    FullDiskLog().push_back(line);
}

bool FullDiskLogged(const std::string &part) {
    for (const std::string &line : FullDiskLog()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

std::string FullDiskRead(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Noise, which PNG cannot shrink: 160 x 160 pixels make a file of about 100 KiB.
Image NoiseImage(int side) {
    Image image = GenImageColor(side, side, BLANK);
    unsigned state = 12345;
    unsigned char *bytes = (unsigned char *)image.data;
    for (int i = 0; i < side * side * 4; i++) {
        state = state * 1103515245u + 12345u;
        bytes[i] = (unsigned char)(state >> 16);
    }
    return image;
}

std::vector<std::string> Names(const fs::path &folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Fills the file system until nothing is free; the filler's size.
uintmax_t Fill(const fs::path &filler) {
    FILE *file = fopen(filler.c_str(), "wb");
    if (file == nullptr) return 0;
    std::vector<char> block(4096, 'x');
    while (fwrite(block.data(), 1, block.size(), file) == block.size()) {
    }
    fclose(file);
    return fs::file_size(filler);
}

// Runs `body` on a thread of its own with a 64 KiB tmpfs at `folder`, seen by
// that thread alone. False with the reason when the thread may not mount.
bool OnSmallDisk(const fs::path &folder, const std::function<void()> &body, std::string &reason) {
    bool mounted = false;
    std::thread([&] {
        if (unshare(CLONE_NEWNS) != 0) {
            reason = std::string("unshare: ") + strerror(errno);
            return;
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("zm_full_disk", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
            reason = std::string("mount: ") + strerror(errno);
            return;
        }
        mounted = true;
        body();
        umount(folder.c_str());
    }).join();
    return mounted;
}

TEST(FullDisk, APictureThatDoesNotFitLeavesNoCutFileAndIsLoggedAsAFailure) {
    char dir[] = "/tmp/zm_full_disk_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const fs::path folder = dir;
    SetTraceLogLevel(LOG_INFO);
    SetTraceLogCallback(KeepFullDiskLog);
    std::string reason;
    const bool ran = OnSmallDisk(folder, [&] {
        const Image large = NoiseImage(160);
        const std::string shot = (folder / "screenshot001.png").string();

        // Nothing free at all.
        const uintmax_t filled = Fill(folder / "filler");
        ASSERT_GT(filled, 0u);
        FullDiskLog().clear();
        EXPECT_FALSE(ExportImage(large, shot.c_str()));
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"filler"}));
        EXPECT_TRUE(FullDiskLogged("Failed to export image")) << "no failure logged";
        EXPECT_FALSE(FullDiskLogged("exported successfully"));

        // Room for part of it; an earlier picture under the same name stays whole.
        fs::remove(folder / "filler");
        const std::string earlier = "an earlier picture";
        std::ofstream(shot, std::ios::binary) << earlier;
        FullDiskLog().clear();
        EXPECT_FALSE(ExportImage(large, shot.c_str()));
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"screenshot001.png"}));
        EXPECT_EQ(FullDiskRead(shot), earlier);
        EXPECT_TRUE(FullDiskLogged("Failed to export image")) << "no failure logged";
        EXPECT_FALSE(FullDiskLogged("exported successfully"));

        // One that fits replaces it, whole.
        const Image small = NoiseImage(40);
        FullDiskLog().clear();
        EXPECT_TRUE(ExportImage(small, shot.c_str()));
        EXPECT_TRUE(FullDiskLogged("Image exported successfully"));
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"screenshot001.png"}));
        Image back = LoadImage(shot.c_str());
        ASSERT_TRUE(IsImageValid(back));
        EXPECT_EQ(back.width, 40);
        ImageFormat(&back, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        EXPECT_EQ(memcmp(back.data, small.data, 40 * 40 * 4), 0);
        UnloadImage(back);
        UnloadImage(small);
        UnloadImage(large);
    }, reason);
    SetTraceLogCallback(nullptr);
    fs::remove_all(folder);
    if (!ran) GTEST_SKIP() << "no private mount here: " << reason;
}

}  // namespace
