#include "raylib_core/screen_recorder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace zm_test {
namespace {

constexpr int kW = 64, kH = 48;

// A malloc'd picture, as the screen read-back hands them over, of `width`
// by `height` coloured by `colour(x, y, rgb)`.
template <class Colour>
unsigned char *Picture(int width, int height, Colour colour) {
    unsigned char *rgba = (unsigned char *)malloc((size_t)width * height * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            unsigned char *p = rgba + ((size_t)y * width + x) * 4;
            colour(x, y, p);
            p[3] = 255;
        }
    }
    return rgba;
}

unsigned char *Solid(unsigned char r, unsigned char g, unsigned char b) {
    return Picture(kW, kH, [&](int, int, unsigned char *p) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
    });
}

// A picture no code table shortens much: the most bytes a picture costs.
unsigned char *Noise(std::mt19937 &random, int width = kW, int height = kH) {
    return Picture(width, height, [&](int, int, unsigned char *p) {
        for (int c = 0; c < 3; c++) p[c] = (unsigned char)random();
    });
}

// A folder of its own for each test, removed with it.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/zm_recording_XXXXXX";
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~Folder() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path &path() const { return path_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
        return names;
    }

private:
    std::filesystem::path path_;
};

struct Frame {
    int delayMs = 0;
    std::vector<unsigned char> rgb;  // every pixel, three bytes each
};

// The frames of a GIF file as the GIF library reads them back: every frame
// covers the whole screen, so each is its own picture.
std::vector<Frame> Decode(const std::filesystem::path &file, int width = kW, int height = kH) {
    std::vector<Frame> frames;
    int code = 0;
    GifFileType *gif = DGifOpenFileName(file.c_str(), &code);
    EXPECT_NE(gif, nullptr) << GifErrorString(code);
    if (gif == nullptr) return frames;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, width);
    EXPECT_EQ(gif->SHeight, height);
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage &image = gif->SavedImages[i];
        const ColorMapObject *map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        EXPECT_EQ(image.ImageDesc.Left, 0);
        EXPECT_EQ(image.ImageDesc.Top, 0);
        EXPECT_EQ(image.ImageDesc.Width, width);
        EXPECT_EQ(image.ImageDesc.Height, height);
        if (map == nullptr || image.ImageDesc.Width != width || image.ImageDesc.Height != height) break;
        Frame frame;
        GraphicsControlBlock control = {};
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) frame.delayMs = control.DelayTime * 10;
        for (int p = 0; p < width * height; p++) {
            const GifColorType colour = map->Colors[image.RasterBits[p] % map->ColorCount];
            frame.rgb.insert(frame.rgb.end(), { colour.Red, colour.Green, colour.Blue });
        }
        frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &code);
    return frames;
}

uint64_t FileSize(const std::filesystem::path &file) {
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

// One picture a tenth of a second, with one frame of play that took two
// seconds: the picture before it is shown for those two seconds, every other
// for its tenth, each in its place, and the whole plays back as long as the
// play took.
TEST(ScreenRecorder, DelaysFollowTheClockThroughALongFrame) {
    Folder folder;
    const std::filesystem::path file = folder.path() / "clock.gif";
    ScreenRecorder recorder;
    const double start = 1000.0;  // any clock: times count from the start
    ASSERT_TRUE(recorder.Begin(file, kW, kH, start));
    EXPECT_TRUE(recorder.PictureDue(start)) << "the first picture at once";
    std::vector<double> times;
    for (int i = 0; i <= 50; i++) times.push_back(i * 0.1);
    for (int i = 0; i <= 55; i++) times.push_back(7.0 + i * 0.1);
    for (size_t i = 0; i < times.size(); i++) {
        const double now = start + times[i];
        if (i > 0 && times[i] - times[i - 1] < 0.15) {
            EXPECT_FALSE(recorder.PictureDue(now - 0.05)) << "at most ten pictures a second";
        }
        ASSERT_TRUE(recorder.PictureDue(now)) << times[i];
        recorder.AddPicture(Solid((unsigned char)(i * 2), (unsigned char)(255 - i), 7), now);
    }
    const ScreenRecorder::Outcome outcome = recorder.End(start + 12.6);
    EXPECT_FALSE(recorder.Recording());
    ASSERT_TRUE(outcome.saved) << outcome.error;
    EXPECT_EQ(outcome.bytes, FileSize(file));
    const std::vector<Frame> frames = Decode(file);
    ASSERT_EQ(frames.size(), times.size());
    int total = 0;
    for (size_t f = 0; f < frames.size(); f++) {
        total += frames[f].delayMs;
        EXPECT_EQ(frames[f].delayMs, f == 50 ? 2000 : 100) << "frame " << f;
        // A picture of few colours keeps them exactly, and in the order they came.
        const unsigned char *p = frames[f].rgb.data();
        EXPECT_EQ((int)p[0], (int)(f * 2)) << "frame " << f;
        EXPECT_EQ((int)p[1], (int)(255 - f)) << "frame " << f;
        EXPECT_EQ((int)p[2], 7) << "frame " << f;
    }
    EXPECT_EQ(total, 12600);
}

// Pictures that fill a small bound stop going in before the file could pass
// it: the recording reads as full and the file, still whole, keeps the
// pictures that went in, the last shown until the end.
TEST(ScreenRecorder, AFullRecordingStopsBeforeItsByteBound) {
    Folder folder;
    const std::filesystem::path file = folder.path() / "full.gif";
    std::mt19937 random(3);
    const uint64_t bound = 6 * MostGifFrameBytes(kW, kH);
    ScreenRecorder recorder;
    ASSERT_TRUE(recorder.Begin(file, kW, kH, 0.0, bound));
    int offered = 0;
    double now = 0.0;
    // The encoder reads the bound as it goes: pictures are offered until it says so.
    for (; offered < 200 && recorder.PictureDue(now); offered++, now += 0.1) recorder.AddPicture(Noise(random), now);
    ASSERT_TRUE(recorder.Full());
    EXPECT_FALSE(recorder.PictureDue(now + 1.0));
    const ScreenRecorder::Outcome outcome = recorder.End(now);
    ASSERT_TRUE(outcome.saved) << outcome.error;
    EXPECT_LE(FileSize(file), bound);
    const std::vector<Frame> frames = Decode(file);
    EXPECT_GE(frames.size(), 4u);
    EXPECT_LT((int)frames.size(), offered);
    int total = 0;
    for (const Frame &frame : frames) total += frame.delayMs;
    EXPECT_EQ(total, offered * 100) << "the last picture in stays until the end";
}

TEST(ScreenRecorder, ABoundWithNoRoomForOnePictureIsRefused) {
    Folder folder;
    const std::filesystem::path file = folder.path() / "refused.gif";
    ScreenRecorder recorder;
    EXPECT_FALSE(ScreenRecorder::Fits(kW, kH, MostGifFrameBytes(kW, kH)));
    EXPECT_FALSE(recorder.Begin(file, kW, kH, 0.0, MostGifFrameBytes(kW, kH)));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(recorder.Begin(file, 0, kH, 0.0));
    EXPECT_FALSE(recorder.Begin(file, 65536, 1, 0.0));
    EXPECT_TRUE(folder.Names().empty()) << "a refused recording makes no file";
    ASSERT_TRUE(recorder.Begin(file, kW, kH, 0.0));
    recorder.AddPicture(Solid(1, 2, 3), 0.0);
    recorder.Drop();  // the pictures waiting go with it, and the file
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(recorder.End(1.0).saved);
    EXPECT_TRUE(folder.Names().empty());
}

// While it runs, a recording is its ".part" file, already holding what was
// encoded: the pictures are not kept in memory until the end. Ended, the
// file takes its name whole; a leftover ".part" of an earlier run that
// stopped mid-write is replaced.
TEST(ScreenRecorder, TheFileGrowsAsItsPartAndTakesItsNameOnlyWhole) {
    Folder folder;
    const std::filesystem::path file = folder.path() / "screenrec001.gif";
    const std::filesystem::path part = folder.path() / "screenrec001.gif.part";
    std::ofstream(part) << "an earlier run's cut file";
    constexpr int kBigW = 128, kBigH = 96;
    std::mt19937 random(11);
    ScreenRecorder recorder;
    ASSERT_TRUE(recorder.Begin(file, kBigW, kBigH, 0.0));
    constexpr int kPictures = 30;
    for (int i = 0; i < kPictures; i++) recorder.AddPicture(Noise(random, kBigW, kBigH), i * 0.1);
    // The encoder is at most a few pictures behind the last one handed over,
    // and a noise picture takes a byte a pixel or more.
    EXPECT_GE(FileSize(part), (uint64_t)(kPictures - 6) * kBigW * kBigH);
    EXPECT_FALSE(std::filesystem::exists(file));
    const ScreenRecorder::Outcome outcome = recorder.End(kPictures * 0.1);
    ASSERT_TRUE(outcome.saved) << outcome.error;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{ "screenrec001.gif" });
    EXPECT_EQ(Decode(file, kBigW, kBigH).size(), (size_t)kPictures);
}

// What a child process reports of a recording into a folder with less room
// than the recording takes.
struct FullDisk {
    std::string how;  // the kind of full folder the child could make
    bool saved = true;
    bool failedWhileRecording = false;
    std::string error;
    std::string names;  // the folder's files afterwards
};

// In a child: a tmpfs of 96 KiB in a mount namespace of its own when the
// machine lets a user make one, else a file size limit of 96 KiB on the
// child, which fails a write the same way a full disk does.
FullDisk RecordIntoAFullFolder(const std::filesystem::path &folder) {
    int pipes[2];
    if (pipe(pipes) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        std::string how = "file size limit";
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=96k") == 0) {
                how = "tmpfs";
            }
        }
        if (how != "tmpfs") {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{ 96 * 1024, 96 * 1024 };
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::mt19937 random(5);
        ScreenRecorder recorder;
        std::string report = how + "\n";
        if (recorder.Begin(folder / "screenrec002.gif", 128, 96, 0.0)) {
            for (int i = 0; i < 100 && !recorder.Failed(); i++) recorder.AddPicture(Noise(random, 128, 96), i * 0.1);
            report += recorder.Failed() ? "failed\n" : "running\n";
            const ScreenRecorder::Outcome outcome = recorder.End(100.0);
            report += (outcome.saved ? "saved\n" : "not saved\n") + outcome.error + "\n";
        } else {
            report += "not started\nnot saved\n\n";
        }
        for (const auto &entry : std::filesystem::directory_iterator(folder)) report += entry.path().filename().string() + " ";
        const ssize_t written = write(pipes[1], report.data(), report.size());
        _exit(written == (ssize_t)report.size() ? 0 : 1);
    }
    close(pipes[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(pipes[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, (size_t)n);
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    FullDisk result;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
    if (lines.size() < 4) return result;
    result.how = lines[0];
    result.failedWhileRecording = lines[1] == "failed";
    result.saved = lines[2] == "saved";
    result.error = lines[3];
    result.names = text.substr(text.rfind('\n') + 1);
    return result;
}

// A write that fails part way, as on a full disk, ends the recording as a
// failure with the system's reason, and leaves no file behind: neither one
// cut short under the recording's name nor its ".part".
TEST(ScreenRecorder, AFailedWriteLeavesNoFileAndSaysWhy) {
    Folder folder;
    const FullDisk result = RecordIntoAFullFolder(folder.path());
    SCOPED_TRACE("a full folder by " + result.how);
    printf("a full folder by %s: %s\n", result.how.c_str(), result.error.c_str());
    EXPECT_TRUE(result.failedWhileRecording) << "the failure is seen while the recording runs";
    EXPECT_FALSE(result.saved);
    EXPECT_NE(result.error.find(result.how == "tmpfs" ? "No space left" : "too large"), std::string::npos) << result.error;
    EXPECT_EQ(result.names, "");
}

// The colours of one frame as the file gives them back, against the
// screen's: per pixel, and as the eye takes them in, averaged over small
// patches of 4 x 4 pixels.
struct ColourError {
    double mean = 0.0;       // over every channel of every pixel
    double blockMean = 0.0;  // over every channel of every patch's mean
    double blockMost = 0.0;  // the worst channel of any patch's mean
};

ColourError Compare(const unsigned char *screen, const Frame &frame, int width, int height) {
    ColourError error;
    double sum = 0.0;
    for (int i = 0; i < width * height; i++) {
        for (int c = 0; c < 3; c++) sum += std::abs((int)screen[4 * i + c] - (int)frame.rgb[3 * i + c]);
    }
    error.mean = sum / (3.0 * width * height);
    double blockSum = 0.0;
    int blocks = 0;
    for (int by = 0; by + 4 <= height; by += 4) {
        for (int bx = 0; bx + 4 <= width; bx += 4) {
            for (int c = 0; c < 3; c++) {
                int difference = 0;
                for (int y = by; y < by + 4; y++) {
                    for (int x = bx; x < bx + 4; x++) {
                        const int i = y * width + x;
                        difference += (int)screen[4 * i + c] - (int)frame.rgb[3 * i + c];
                    }
                }
                blockSum += std::abs(difference) / 16.0;
                blocks++;
                error.blockMost = std::max(error.blockMost, std::abs(difference) / 16.0);
            }
        }
    }
    error.blockMean = blockSum / blocks;
    return error;
}

// Frames of many shades come back close to the screen's colours: a night
// sky of dark blues, the shades a fixed palette turns teal and purple, and a
// picture like a photograph, smooth fields of every hue under fine grain
// below a flat bar, twice, the second time on the palette of the first.
// Per pixel they differ by the palette's steps at most, and any small patch
// averages to the screen's colour within a few levels.
TEST(ScreenRecorder, ManyShadesComeBackCloseToTheScreensColours) {
    constexpr int kCW = 320, kCH = 180;
    std::mt19937 random(17);
    std::uniform_int_distribution<int> grain(-6, 6);
    unsigned char *sky = Picture(kCW, kCH, [&](int x, int y, unsigned char *p) {
        const double down = (double)y / (kCH - 1), across = (double)x / (kCW - 1);
        p[0] = (unsigned char)std::lround(6 + 18 * down + 6 * across);
        p[1] = (unsigned char)std::lround(10 + 26 * down + 8 * across);
        p[2] = (unsigned char)std::lround(24 + 44 * down + 10 * across);
    });
    unsigned char *photo = Picture(kCW, kCH, [&](int x, int y, unsigned char *p) {
        if (y < 24) {  // a flat bar across the top, as a HUD draws
            p[0] = 200;
            p[1] = 40;
            p[2] = 40;
            return;
        }
        const double field[3] = { 128 + 100 * std::sin(x / 23.0) * std::cos(y / 31.0), 128 + 90 * std::sin((x + y) / 40.0),
                                  128 + 110 * std::cos(x / 17.0 - y / 29.0) };
        for (int c = 0; c < 3; c++) p[c] = (unsigned char)std::clamp((int)std::lround(field[c]) + grain(random), 0, 255);
    });
    // The photograph again, moved by a pixel: the same scene, whose palette it keeps.
    unsigned char *moved = Picture(kCW, kCH, [&](int x, int y, unsigned char *p) {
        memcpy(p, photo + 4 * ((size_t)y * kCW + (x + 1) % kCW), 3);
    });
    const size_t bytes = (size_t)kCW * kCH * 4;
    const std::vector<unsigned char> screens[3] = { { sky, sky + bytes }, { photo, photo + bytes }, { moved, moved + bytes } };
    Folder folder;
    const std::filesystem::path file = folder.path() / "shades.gif";
    ScreenRecorder recorder;
    ASSERT_TRUE(recorder.Begin(file, kCW, kCH, 0.0));
    recorder.AddPicture(sky, 0.0);
    recorder.AddPicture(photo, 0.1);
    recorder.AddPicture(moved, 0.2);
    const ScreenRecorder::Outcome outcome = recorder.End(0.3);
    ASSERT_TRUE(outcome.saved) << outcome.error;
    const std::vector<Frame> frames = Decode(file, kCW, kCH);
    ASSERT_EQ(frames.size(), 3u);
    // A fixed palette of 6 x 7 x 6 levels without diffusion gave: the sky
    // 13.95 a pixel, 13.77 a patch and 25 at worst; the photograph 11.41 a
    // pixel and 7.52 a patch.
    struct Bound {
        const char *name;
        double mean, blockMean, blockMost;
    };
    // The photograph's outermost shades lie beyond what any 256 colours mix
    // at the picture's top edge, where diffusion has nothing to carry yet:
    // its worst patch is not bounded.
    const Bound bounds[3] = { { "night sky", 1.5, 1.0, 2.0 },
                              { "photograph", 10.0, 3.5, -1.0 },
                              { "photograph moved", 10.0, 3.5, -1.0 } };
    for (int f = 0; f < 3; f++) {
        const ColourError error = Compare(screens[f].data(), frames[f], kCW, kCH);
        printf("%s: %.2f a pixel, %.2f a patch, %.2f at worst\n", bounds[f].name, error.mean, error.blockMean,
               error.blockMost);
        EXPECT_LE(error.mean, bounds[f].mean) << bounds[f].name;
        EXPECT_LE(error.blockMean, bounds[f].blockMean) << bounds[f].name;
        if (bounds[f].blockMost >= 0.0) {
            EXPECT_LE(error.blockMost, bounds[f].blockMost) << bounds[f].name;
        }
    }
    // A flat bar of one colour stays flat, on the scene's palette too.
    for (int f = 1; f < 3; f++) {
        int off = 0;
        for (int i = 0; i < kCW * 24; i++) off += frames[f].rgb[3 * i] != 200 || frames[f].rgb[3 * i + 1] != 40 || frames[f].rgb[3 * i + 2] != 40;
        EXPECT_EQ(off, 0) << bounds[f].name;
    }
    // The sky pixel a fixed palette wrote as (0, 0, 51).
    const int x = 200, y = 40;
    const unsigned char *shown = &frames[0].rgb[3 * (y * kCW + x)];
    const unsigned char *drawn = &screens[0][4 * (y * kCW + x)];
    for (int c = 0; c < 3; c++) EXPECT_LE(std::abs((int)shown[c] - (int)drawn[c]), 4) << "channel " << c;
}

}  // namespace
}  // namespace zm_test
