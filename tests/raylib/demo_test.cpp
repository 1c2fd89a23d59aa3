/*
 * Runs the sprite_demo program as a separate process and judges it by its exit status, its printed
 * figures and the files it leaves. One test reads back a screenshot and counts pixels, the other
 * looks for dumped shader sources. Both work in a temporary directory of their own and remove it
 * at the end.
 */
#include "tests/raylib/display.h"

#include "raylib_core/raylib.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Runs the command through the shell and returns what it writes to standard output; error output
// is not collected. If the pipe cannot be opened, status is left as it was, so callers start it at
// -1 to have that case fail their check for 0.
std::string RunCapturing(const std::string &command, int *status) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    *status = pclose(pipe);
    return output;
}

TEST(SpriteDemo, DrawsSpritesAndTextAndReportsItsFigures) {
    char dir[] = "/tmp/zm_demo_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string shot = std::string(dir) + "/frame.png";
    // The demo is a separate process; the GL driver's lifetime allocations are not its leaks.
    std::string command = "ASAN_OPTIONS=detect_leaks=0 " ZM_BINARY_DIR "/tools/sprite_demo --frames 3 --sprites 3000 --screenshot " + shot;
    int status = -1;
    std::string output = RunCapturing(command, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("draw calls per frame"), std::string::npos) << output;
    EXPECT_NE(output.find("sprites: 3000"), std::string::npos) << output;

    Image image = LoadImage(shot.c_str());
    ASSERT_TRUE(IsImageValid(image));
    EXPECT_EQ(image.width, 960);
    EXPECT_EQ(image.height, 540);
    // The banner: its colour away from the text, and text ink on it.
    Color banner = GetImageColor(image, 480, 2);
    EXPECT_EQ(banner.r, 20);
    EXPECT_EQ(banner.b, 70);
    int ink = 0, sprite = 0;
    // The banner's red is 20, so in its top left 200x40 pixels a red above 150 can only come from
    // the text.
    for (int y = 0; y < 40; y++) for (int x = 0; x < 200; x++) ink += GetImageColor(image, x, y).r > 150;
    // Every second pixel in both directions: 480 x 240 = 115200 samples, of which the 20000 asked
    // for below are about 17 percent.
    for (int y = 60; y < 540; y += 2) {
        for (int x = 0; x < 960; x += 2) {
            Color c = GetImageColor(image, x, y);
            sprite += (c.r > 100 || c.g > 100 || c.b > 100);
        }
    }
    EXPECT_GT(ink, 100);
    // 3000 discs of 16 pixels cover a good share of the lower area.
    EXPECT_GT(sprite, 20000);
    UnloadImage(image);
    remove(shot.c_str());
    rmdir(dir);
}

// A file that cannot be opened gives an empty string, which lets the dump test check for a missing
// file without a separate call.
std::string ReadWhole(const std::string &path) {
    std::string text;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
    fclose(file);
    return text;
}

// The dump directory is read once per process, so each case runs the demo anew.
TEST(RlglShaderDump, WritesEachShaderCompiledOnOpenGlWhenAsked) {
    char dir[] = "/tmp/zm_dump_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    struct Case {
        std::string value;
        bool written;
    };
    // Both cases share one directory, so the one that expects no files has to run first; after the
    // other, its files would already be there.
    for (const Case &c : { Case{ "", false }, Case{ dir, true } }) {
        std::string command = "ZELMORAN_SHADER_DUMP_DIR='" + c.value + "' ASAN_OPTIONS=detect_leaks=0 " ZM_BINARY_DIR
                              "/tools/sprite_demo --frames 1 --sprites 1";
        int status = -1;
        std::string output = RunCapturing(command, &status);
        ASSERT_EQ(status, 0) << output;
        std::string vert = ReadWhole(std::string(dir) + "/0000.vert");
        std::string frag = ReadWhole(std::string(dir) + "/0001.frag");
        EXPECT_EQ(!vert.empty(), c.written) << "'" << c.value << "'";
        if (c.written) {
            // Searching backwards from position 0 can match only at the very start, so this checks
            // how the source begins.
            EXPECT_EQ(vert.rfind("#version 330", 0), 0u);
            EXPECT_NE(vert.find("gl_Position"), std::string::npos);
            EXPECT_NE(frag.find("texture0"), std::string::npos);
            EXPECT_EQ(vert.back(), '\n');  // the source as it is, without its terminating zero
        }
    }
    // The directory has to be empty before rmdir can remove it.
    remove((std::string(dir) + "/0000.vert").c_str());
    remove((std::string(dir) + "/0001.frag").c_str());
    rmdir(dir);
}

}  // namespace
