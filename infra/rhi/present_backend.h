// Presenting OpenGL frames through a DXGI flip-model swap chain instead of
// the OpenGL buffer swap. That needs OpenGL to share textures and fences with
// Direct3D 11 (WGL_NV_DX_interop2, or the Win32 memory objects and
// semaphores), which no driver of this platform offers: every dxgi kind is
// refused at start with the text of the missing extension, and frames keep
// going to the OpenGL swap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace infra::render_internal {

enum class PresentBackendKind : int32_t { OpenGL = 0, Dxgi = 1, DxgiFence = 2, DxgiNv = 3 };

struct PresentBackendOptions {
    PresentBackendKind kind = PresentBackendKind::OpenGL;
    bool vsync = false;
    int32_t bufferCount = 2;          // swap-chain buffers, clamped to 2..4
    int32_t maximumFrameLatency = 0;  // applied when 1 or more
    bool latencySampling = false;
};

struct PresentBackendStats {
    PresentBackendKind kind = PresentBackendKind::OpenGL;
    bool tearing = false;
    uint64_t presentedFrames = 0;
    uint64_t skippedFrames = 0;
    uint64_t verifiedFrames = 0;
    uint64_t mismatchedFrames = 0;
    uint64_t mismatchedPixels = 0;
    std::vector<float> latencySamples;  // milliseconds
    double waitMs = 0.0;
    double blitMs = 0.0;
    double handOffMs = 0.0;
    double copyMs = 0.0;
    double presentMs = 0.0;
    double threadWaitMs = 0.0;
    std::string lastError;
};

// "opengl", "dxgi", "dxgi-fence" or "dxgi-nv", exactly and case-sensitively;
// false (kind untouched) for anything else.
bool ParsePresentBackend(const std::string &text, PresentBackendKind &kind);
// The name; every value other than 1 to 3 is "opengl".
const char *PresentBackendName(PresentBackendKind kind);

// Kind opengl stops any running back end and succeeds; any other kind starts
// it, or fails with the reason (logged as a "PRESENT: " warning).
bool StartPresentBackend(const PresentBackendOptions &options, std::string &error);
void StopPresentBackend();
PresentBackendKind ActivePresentBackend();
void SetPresentBackendSync(bool vsync);
PresentBackendStats ReadPresentBackendStats();
void RequestPresentVerification();

}  // namespace infra::render_internal
