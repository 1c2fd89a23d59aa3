/*
 * Answers the present back end's calls on a platform where only the OpenGL swap can run. A start
 * of any other kind is refused: it records the kind and the reason, logs a warning and returns the
 * reason to the caller, who goes on with the normal swap. ReadPresentBackendStats copies that
 * record under the same mutex, so it may be called from another thread.
 */
#include "infra/rhi/present_backend.h"

#include "raylib_core/raylib.h"

#include <mutex>

namespace infra::render_internal {

namespace {

// The back end's record on a platform where it can never run: the kind of the
// last start and the error that refused it stay readable.
struct Presenter {
    std::mutex mutex;
    PresentBackendStats stats;
};

Presenter &P() {
    static Presenter presenter;
    return presenter;
}

// Dxgi and DxgiFence share the second text; OpenGL does not get here because its start returns
// earlier.
const char *MissingInterop(PresentBackendKind kind) {
    if (kind == PresentBackendKind::DxgiNv) return "WGL_NV_DX_interop2 is not supported";
    return "GL_EXT_memory_object_win32 and GL_EXT_semaphore_win32 are required";
}

}  // namespace

// The match is exact and case-sensitive: "DXGI" returns false and leaves kind unchanged.
bool ParsePresentBackend(const std::string &text, PresentBackendKind &kind) {
    static const struct {
        const char *name;
        PresentBackendKind kind;
    } names[] = {
        {"opengl", PresentBackendKind::OpenGL},
        {"dxgi", PresentBackendKind::Dxgi},
        {"dxgi-fence", PresentBackendKind::DxgiFence},
        {"dxgi-nv", PresentBackendKind::DxgiNv},
    };
    for (const auto &entry : names) {
        if (text == entry.name) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

const char *PresentBackendName(PresentBackendKind kind) {
    switch (kind) {
    case PresentBackendKind::Dxgi: return "dxgi";
    case PresentBackendKind::DxgiFence: return "dxgi-fence";
    case PresentBackendKind::DxgiNv: return "dxgi-nv";
    default: return "opengl";
    }
}

bool StartPresentBackend(const PresentBackendOptions &options, std::string &error) {
    // Succeeds without touching error or the record, so an earlier refusal stays readable.
    if (options.kind == PresentBackendKind::OpenGL) {
        StopPresentBackend();
        return true;
    }
    const std::string reason = MissingInterop(options.kind);
    {
        // One lock covers all three writes, so a reader cannot see the new kind with an old error.
        std::lock_guard<std::mutex> lock(P().mutex);
        P().stats = PresentBackendStats{};
        P().stats.kind = options.kind;
        P().stats.lastError = reason;
    }
    TraceLog(LOG_WARNING, "PRESENT: %s; back to the OpenGL swap", reason.c_str());
    error = reason;
    return false;
}

// Nothing ever runs, so there is nothing to stop, to resynchronise or to verify.
void StopPresentBackend() {}
PresentBackendKind ActivePresentBackend() { return PresentBackendKind::OpenGL; }
void SetPresentBackendSync(bool) {}
void RequestPresentVerification() {}

PresentBackendStats ReadPresentBackendStats() {
    std::lock_guard<std::mutex> lock(P().mutex);
    return P().stats;
}

}  // namespace infra::render_internal
