#pragma once
// Named, nestable CPU timing scopes and event counters of the world renderer.
// Off by default: a process-wide switch and the calling thread's own switch
// must both be on, and a disabled scope costs one byte test and no call.
#include <cstdint>

namespace infra::render_internal {

constexpr int kCpuScopeRows = 128;

// One per instrumented place, usually a function-local static. The name must
// live as long as the process (a string literal): the table keeps the pointer.
struct CpuScopeSite {
    const char* name = nullptr;
    int32_t index = -2;  // -2 unregistered, -1 never recorded, else its row
};

// A site with no name that records nothing, for planes that are not timed.
constexpr CpuScopeSite CpuScopePlaceholder() { return CpuScopeSite{nullptr, -1}; }

struct CpuScopeTable {
    const char* names[kCpuScopeRows] = {};
    int64_t nanoseconds[kCpuScopeRows] = {};
    int32_t counts[kCpuScopeRows] = {};
    int32_t parents[kCpuScopeRows] = {};  // -2 once seen under two parents
    uint8_t eventFlags[kCpuScopeRows] = {};
    int32_t siteCount = 0;
    int32_t dropped = 0;
    uint8_t enabled = 0;
    int32_t current = -1;
};

extern CpuScopeTable gCpuScopes;
extern thread_local uint8_t gCpuScopesThread;

// The decor plane being drawn on this thread: 0 background, 1 terrain,
// 2 foreground; -1 outside a plane's drawing. Helpers shared by the planes
// pass it to the three-site scope so each plane reports under its own names.
extern thread_local int CpuScopeDecorPlane;

class CpuScope {
public:
    explicit CpuScope(CpuScopeSite& site) {
        if (gCpuScopes.enabled) Open(site);
    }
    // Opens the entry of a per-plane site triple (background, terrain,
    // foreground); a plane outside 0..2 or a nameless entry opens nothing.
    CpuScope(CpuScopeSite (&sites)[3], int plane) {
        if (gCpuScopes.enabled && plane >= 0 && plane <= 2) Open(sites[plane]);
    }
    ~CpuScope() {
        if (site_ >= 0) Stop();
    }
    CpuScope(const CpuScope&) = delete;
    CpuScope& operator=(const CpuScope&) = delete;

    // Ends the scope early; does nothing when it is not open.
    void Stop();
    int32_t site() const { return site_; }

private:
    void Open(CpuScopeSite& site);

    int32_t site_ = -1;
    int32_t parent_ = -1;
    int64_t start_ = 0;
};

void CountCpuEvent(CpuScopeSite& site);

// Makes `plane` the current decor plane while this thread profiles and puts
// the previous plane back when it goes out of scope.
class CpuScopeDecorPlaneGuard {
public:
    explicit CpuScopeDecorPlaneGuard(int plane) {
        if (!gCpuScopes.enabled || !gCpuScopesThread) return;
        set_ = true;
        previous_ = CpuScopeDecorPlane;
        CpuScopeDecorPlane = plane;
    }
    ~CpuScopeDecorPlaneGuard() {
        if (set_) CpuScopeDecorPlane = previous_;
    }
    CpuScopeDecorPlaneGuard(const CpuScopeDecorPlaneGuard&) = delete;
    CpuScopeDecorPlaneGuard& operator=(const CpuScopeDecorPlaneGuard&) = delete;

private:
    bool set_ = false;
    int previous_ = -1;
};

// Clears every row, for a debugging session that starts a new measurement.
// Sites registered before keep their old rows, so only fresh sites follow.
void ResetCpuScopes();

}  // namespace infra::render_internal
