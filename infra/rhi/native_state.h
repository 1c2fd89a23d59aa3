// The process-wide record of the native back end and the helpers the
// emulated operations share. Main thread only.
#pragma once

#include "infra/rhi/native_graphics.h"
#include "infra/rhi/session.h"

#include <cstdint>
#include <memory>
#include <string>

namespace infra::rhi {

struct NativeGraphicsState {
    GraphicsApi api = GraphicsApi::OpenGL;
    int swapInterval = 0;
    std::string failure;  // of the last failed Init
    std::string glVendor;
    std::string glRenderer;
    std::string glVersion;
    std::unique_ptr<Session> session;
};

// Created on first use and never freed, so it outlives every static that may
// still close the window at exit.
NativeGraphicsState &G();

// Per-frame averages reported every 240 presents while ZELMORAN_RHI_STATS is on.
struct StatsRecord {
    uint64_t frames = 0;
    uint64_t grayConversions = 0;
    uint64_t grayTexels = 0;
    uint64_t mipmaps = 0;
    uint64_t clears = 0;
    uint64_t scissoredClears = 0;
    uint64_t maskedClears = 0;
    uint64_t blits = 0;
    uint64_t copies = 0;
};
StatsRecord &Stats();
bool StatsEnabled();  // read once per process

// How a raylib pixel format is stored on the device.
struct FormatDescription {
    bool supported = false;
    PixelFormat format = PixelFormat::Rgba8;
    Swizzle swizzle = Swizzle::None;
    int32_t bytesPerPixel = 0;
    bool direct = false;  // the source bytes already have the device layout
    bool expand = false;  // three source components stored as four
};
FormatDescription Describe(int rlPixelFormat);

// Once per frame before the first back-buffer operation: follows the window's size.
void EnsureSwapchainSize(Session &session);
// Asks the device to destroy every object the tables name, then empties them.
void DestroySessionObjects(Session &session);

// The installed program compiler, or null for the built-in one.
ProgramCompiler ActiveProgramCompiler();

}  // namespace infra::rhi
