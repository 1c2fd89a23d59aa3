// The Vulkan device on a real window in the test's private Xvfb, with the
// validation layer on: the swap chain, the present copy and back-buffer
// read-back. lavapipe presents to Xvfb by copying.
#include "infra/rhi/vulkan/vulkan_device.h"
#include "tests/build_paths.h"
#include "tests/vulkan_device/device_scenes.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using namespace infra::rhi;
namespace fs = std::filesystem;
using zm_test::scenes::SceneKit;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

class VulkanDeviceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("zm_vulkan_window_" + std::to_string(getpid()));
        fs::create_directories(root_);
        setenv("LOCALAPPDATA", root_.c_str(), 1);
        static const bool glfw = glfwInit() == GLFW_TRUE;
        ASSERT_TRUE(glfw) << "no display";
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        window_ = glfwCreateWindow(kWidth, kHeight, "vulkan device", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        messages_ = VulkanDevice::DebugMessageCount();
        device_ = std::make_unique<VulkanDevice>();
        DeviceCreateInfo info;
        info.window = window_;
        info.width = kWidth;
        info.height = kHeight;
        info.vsync = true;
        info.debug = true;
        std::string error;
        ASSERT_TRUE(device_->Initialize(info, error)) << error;
    }
    void TearDown() override {
        device_.reset();
        if (window_ != nullptr) glfwDestroyWindow(window_);
        EXPECT_EQ(VulkanDevice::DebugMessageCount(), messages_) << "the validation layer reported problems";
        fs::remove_all(root_);
    }
    std::vector<uint8_t> ReadBack(int width, int height) {
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xAB);
        EXPECT_TRUE(device_->ReadTarget(RenderTargets{true}, 0, {0, 0, width, height}, pixels.data()));
        return pixels;
    }
    // The window resized without telling the device, which presents until
    // its swap chain follows; false if it never does.
    bool GrowBehindTheDevice(int width, int height) {
        glfwSetWindowSize(window_, width, height);
        for (int frame = 0; frame < 200 && device_->SwapchainWidth() != width; ++frame) {
            glfwPollEvents();
            ClearBackbuffer(0.0f, 0.0f, 0.0f);
            device_->Present(1, false);
            if (device_->SwapchainWidth() != width) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return device_->SwapchainWidth() == width && device_->SwapchainHeight() == height;
    }
    void ClearBackbuffer(float r, float g, float b) {
        ClearCommand clear;
        clear.targets.backbuffer = true;
        clear.clearColor = true;
        clear.color[0] = r;
        clear.color[1] = g;
        clear.color[2] = b;
        clear.color[3] = 1.0f;
        device_->Clear(clear);
    }

    fs::path root_;
    GLFWwindow *window_ = nullptr;
    uint64_t messages_ = 0;
    std::unique_ptr<VulkanDevice> device_;
};

bool Pixel(const std::vector<uint8_t> &pixels, int width, int x, int y, int r, int g, int b) {
    const uint8_t *p = &pixels[(size_t(y) * width + x) * 4];
    return std::abs(p[0] - r) <= 1 && std::abs(p[1] - g) <= 1 && std::abs(p[2] - b) <= 1 && p[3] == 255;
}

TEST_F(VulkanDeviceWindow, StartsWithASwapChainOfAtLeastThreeImagesAndPresentsInRgbaOrder) {
    ASSERT_TRUE(device_->HasSwapchain());
    EXPECT_GE(device_->SwapchainImageCount(), 3u);
    EXPECT_EQ(device_->SwapchainWidth(), kWidth);
    EXPECT_EQ(device_->SwapchainHeight(), kHeight);
    ClearBackbuffer(0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(device_->Present(1, false));
    // The back buffer keeps what was drawn; blue comes back third whatever the surface order.
    const std::vector<uint8_t> pixels = ReadBack(kWidth, kHeight);
    EXPECT_TRUE(Pixel(pixels, kWidth, 5, 5, 0, 0, 255));
    uint8_t one[4];
    EXPECT_FALSE(device_->ReadTarget(RenderTargets{true}, 0, {kWidth - 1, 0, 2, 1}, one)) << "one pixel outside";

    // Reading marked this frame drawn; the next one draws nothing and presents black.
    EXPECT_TRUE(device_->Present(1, false));
    EXPECT_TRUE(device_->Present(1, false));
    EXPECT_TRUE(Pixel(ReadBack(kWidth, kHeight), kWidth, 5, 5, 0, 0, 0));
}

// The window's pixel as the X server has it, red, green and blue.
std::array<int, 3> ScreenPixel(GLFWwindow *window, int x, int y) {
    Display *display = glfwGetX11Display();
    XImage *image = XGetImage(display, glfwGetX11Window(window), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return {-1, -1, -1};
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)};
}

// A software device's frame is on the screen by the time its present returns,
// in the window's own channel order, and at the window's size once it grows.
TEST_F(VulkanDeviceWindow, ASoftwareFrameIsOnTheScreenWhenItsPresentReturns) {
    if (!device_->Description().software) GTEST_SKIP() << "a hardware device presents in its own time";
    const std::array<std::array<int, 3>, 3> colours{{{255, 0, 0}, {0, 255, 0}, {40, 80, 200}}};
    for (const auto &colour : colours) {
        ClearBackbuffer(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f);
        ASSERT_TRUE(device_->Present(1, false));
        for (const auto &[x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}, std::pair{30, 20}}) {
            const std::array<int, 3> seen = ScreenPixel(window_, x, y);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], colour[c], 1) << "channel " << c << " at " << x << "," << y;
        }
    }
    // Rows of an odd width: a frame put at the wrong row pitch shears.
    constexpr int kGrownWidth = 75, kGrownHeight = 57;
    ASSERT_TRUE(GrowBehindTheDevice(kGrownWidth, kGrownHeight));
    ClearBackbuffer(0.0f, 0.0f, 1.0f);
    SceneKit kit(*device_);
    const uint8_t red[4] = {255, 0, 0, 255};
    DrawCommand draw = kit.DrawInto(0, kGrownWidth, kGrownHeight, kit.Flat());
    draw.targets = RenderTargets{true};
    draw.layout = &SceneKit::PositionColorLayout();
    draw.vertexBuffers[0] = kit.Vertices({-1, -1, 1, -1, -1, 1}, red);
    draw.count = 3;
    device_->Draw(draw);
    ASSERT_TRUE(device_->Present(1, false));
    // The lower left half red, from the top left corner to the bottom right.
    for (const int y : {2, kGrownHeight / 2, kGrownHeight - 3}) {
        const int diagonal = y * kGrownWidth / kGrownHeight;
        if (diagonal >= 4) {
            EXPECT_EQ(ScreenPixel(window_, diagonal - 4, y), (std::array<int, 3>{255, 0, 0})) << "row " << y;
        }
        if (diagonal + 4 < kGrownWidth) {
            EXPECT_EQ(ScreenPixel(window_, diagonal + 4, y), (std::array<int, 3>{0, 0, 255})) << "row " << y;
        }
    }
    EXPECT_EQ(ScreenPixel(window_, kGrownWidth - 1, 0), (std::array<int, 3>{0, 0, 255})) << "the far top corner";
    EXPECT_EQ(ScreenPixel(window_, 0, kGrownHeight - 1), (std::array<int, 3>{255, 0, 0})) << "the far bottom corner";
}

// Another client of the X server (a screen capture, a compositor) sees each
// software frame whole: a frame larger than one request is put in pieces,
// and a capture taken between them would show two frames at once.
TEST_F(VulkanDeviceWindow, AnotherClientNeverSeesASoftwareFrameHalfPut) {
    if (!device_->Description().software) GTEST_SKIP() << "a hardware device presents in its own time";
    constexpr int kSide = 720;
    ASSERT_TRUE(GrowBehindTheDevice(kSide, kSide));
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window window = glfwGetX11Window(window_);
    std::atomic<bool> done{false};
    // Frames go on until the capture has looked often, however the two
    // threads are scheduled.
    constexpr int kCaptures = 50;
    std::atomic<int> captures{0};
    int torn = 0;
    std::thread capture([&] {
        while (!done) {
            // The first and last rows of one column, in one request.
            XImage *column = XGetImage(other, window, 5, 0, 1, kSide, AllPlanes, ZPixmap);
            if (column == nullptr) continue;
            ++captures;
            if ((XGetPixel(column, 0, 0) & 0xffffff) != (XGetPixel(column, 0, kSide - 1) & 0xffffff)) ++torn;
            XDestroyImage(column);
        }
    });
    for (int frame = 0; frame < 120 || (captures < kCaptures && frame < 100000); ++frame) {
        const float red = frame % 2 == 0 ? 1.0f : 0.0f;
        ClearBackbuffer(red, 0.0f, 1.0f - red);
        EXPECT_TRUE(device_->Present(1, false));
    }
    done = true;
    capture.join();
    XCloseDisplay(other);
    EXPECT_GE(captures, kCaptures);
    EXPECT_EQ(torn, 0) << "of " << captures << " captures";
}

TEST_F(VulkanDeviceWindow, ACounterClockwiseTriangleSurvivesBackCullingOnTheBackBuffer) {
    SceneKit kit(*device_);
    const uint8_t red[4] = {255, 0, 0, 255};
    for (const bool counterClockwise : {true, false}) {
        ClearBackbuffer(0.0f, 0.0f, 0.0f);
        DrawCommand draw = kit.DrawInto(0, kWidth, kHeight, kit.Flat());
        draw.targets = RenderTargets{true};
        draw.layout = &SceneKit::PositionColorLayout();
        draw.vertexBuffers[0] = counterClockwise ? kit.Vertices({-1, -1, 1, -1, -1, 1}, red)
                                                 : kit.Vertices({-1, -1, -1, 1, 1, -1}, red);
        draw.count = 3;
        draw.raster.cull = 2;
        draw.raster.frontFace = 1;
        device_->Draw(draw);
        // Read back top row first: GL's lower left half is the bottom left.
        const std::vector<uint8_t> pixels = ReadBack(kWidth, kHeight);
        EXPECT_EQ(Pixel(pixels, kWidth, 2, kHeight - 3, 255, 0, 0), counterClockwise);
        EXPECT_TRUE(Pixel(pixels, kWidth, kWidth - 3, 2, 0, 0, 0));
        EXPECT_TRUE(device_->Present(1, false));
    }
}

TEST_F(VulkanDeviceWindow, AResizeMidFrameClearsTheNewBackBufferBeforeTheCopy) {
    ClearBackbuffer(0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(device_->Present(1, false));
    ClearBackbuffer(1.0f, 0.0f, 0.0f);
    const uint64_t generation = device_->BackbufferGeneration();
    glfwSetWindowSize(window_, 80, 60);
    int width = 0, height = 0;
    for (int i = 0; i < 500 && (width != 80 || height != 60); ++i) {
        glfwPollEvents();
        glfwGetFramebufferSize(window_, &width, &height);
        if (width != 80 || height != 60) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(width, 80);
    device_->Resize(80, 60);
    EXPECT_EQ(device_->SwapchainWidth(), 80);
    EXPECT_EQ(device_->SwapchainHeight(), 60);
    EXPECT_EQ(device_->BackbufferGeneration(), generation + 1);
    EXPECT_TRUE(device_->Present(1, false));
    // What was drawn before the resize went with the old back buffer.
    const std::vector<uint8_t> pixels = ReadBack(80, 60);
    EXPECT_TRUE(Pixel(pixels, 80, 70, 50, 0, 0, 0));
    EXPECT_TRUE(Pixel(pixels, 80, 3, 3, 0, 0, 0));

    // The same size again changes nothing; 0 by 0 only records the size.
    device_->Resize(80, 60);
    device_->Resize(0, 0);
    EXPECT_EQ(device_->BackbufferGeneration(), generation + 1);
    EXPECT_EQ(device_->SwapchainWidth(), 80);
}

// One process per combination: the present variables are read once per process.
// Each also grows its window without telling the device.
TEST_F(VulkanDeviceWindow, EveryPresentModeWithAndWithoutThePresentThreadShowsTheClearedColour) {
    device_.reset();
    const std::string probe = ZM_BINARY_DIR "/tests/vulkan_present_probe";
    for (const char *mode : {"fifo", "mailbox", "immediate"}) {
        // Empty counts as unset: the main thread presents.
        for (const char *thread : {"0", "1", ""}) {
            const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ZELMORAN_VULKAN_PRESENT_MODE=") +
                                        mode + " ZELMORAN_VULKAN_PRESENT_THREAD=" + thread + " '" + probe + "'";
            FILE *pipe = popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            std::string output;
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
            const int status = pclose(pipe);
            SCOPED_TRACE(std::string(mode) + " thread " + thread + ": " + output);
            ASSERT_EQ(status, 0);
            std::istringstream in(output);
            std::string word, presented;
            int immediate = 0, mailbox = 0, relaxed = 0, chosen = -1, r = 0, g = 0, b = 0, a = 0, threaded = -1;
            int width = 0, height = 0;
            unsigned long long messages = 1;
            in >> word >> immediate >> mailbox >> relaxed >> word >> chosen >> word >> presented >> word >> r >> g >>
                b >> a >> word >> threaded >> word >> width >> height >> word >> messages;
            EXPECT_EQ(presented, "111");
            EXPECT_EQ(messages, 0u);
            EXPECT_EQ(threaded, thread[0] == '1' ? 1 : 0);
            EXPECT_NEAR(r, 51, 1);
            EXPECT_NEAR(g, 102, 1);
            EXPECT_NEAR(b, 153, 1);
            EXPECT_EQ(a, 255);
            // A window grown behind the device's back: the present reports it and the swap chain follows.
            EXPECT_EQ(width, 80);
            EXPECT_EQ(height, 60);
            // A mode the surface lacks falls back to FIFO for interval 1.
            const bool offered = std::string(mode) == "fifo" || (std::string(mode) == "mailbox" && mailbox != 0) ||
                                 (std::string(mode) == "immediate" && immediate != 0);
            const int wanted = std::string(mode) == "mailbox"     ? VK_PRESENT_MODE_MAILBOX_KHR
                               : std::string(mode) == "immediate" ? VK_PRESENT_MODE_IMMEDIATE_KHR
                                                                  : VK_PRESENT_MODE_FIFO_KHR;
            EXPECT_EQ(chosen, offered ? wanted : int(VK_PRESENT_MODE_FIFO_KHR));
        }
    }
}

}  // namespace
