/*
 * Hashes the map's solid geometry and lights, and turns a changed hash into one background build
 * of the light field at a time. A step updates the request, polls for a finished task, then
 * advances to the next launch, all on the state it is handed. The requested, launched, applied and
 * failed signatures decide whether work is left, with 0 standing for none. The shared generation
 * counter ties a result to the geometry it was launched with, so a task overtaken by a geometry
 * change is dropped.
 */
#include "infra/render/static_light_field.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "infra/render/cpu_profiler.h"

namespace infra::render_internal {
namespace {

constexpr uint64_t kBasis = 0x14650fb0739d0383ull;
constexpr uint64_t kPrime = 0x100000001b3ull;
constexpr int kLoweredNice = 5;

struct Fnv {
    uint64_t value = kBasis;
    void Byte(uint8_t b) { value = (value ^ b) * kPrime; }
    void Raw(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) Byte(bytes[i]);
    }
    // Low byte first by shifting, so the key does not depend on the machine's byte order.
    void U64(uint64_t v) {
        for (int shift = 0; shift < 64; shift += 8) Byte(static_cast<uint8_t>(v >> shift));
    }
    void U32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<uint8_t>(v >> shift));
    }
    // Hashes the bits, not the value: -0.0 and 0.0 give different keys, while a NaN whose bits
    // stay the same keeps its key and does not ask for a rebuild each frame.
    void F32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    // The state's signature fields start at 0, so a real key of 0 would look like no request or no
    // failure.
    uint64_t NeverZero() const { return value == 0 ? 1 : value; }
};

bool SolidKind(uint8_t kind) { return kind == 1 || kind == 2; }

// The field task must not compete with the frame: on Linux a nice value set
// for a thread id applies to that thread alone.
void LowerOwnPriority() {
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    // -1 is also a valid nice value, so errno has to be cleared first to tell it from a failed
    // call.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) return;
    (void)::setpriority(PRIO_PROCESS, thread, current + kLoweredNice);
}

application::StaticMapLightField BuildField(std::vector<application::MapLight> lights,
                                            std::shared_ptr<const core::GameMap> map,
                                            std::shared_ptr<const application::LightOcclusionGeometry> geometry,
                                            std::shared_ptr<std::atomic<uint64_t>> generation, uint64_t launched) {
    // Runs on the task's own thread, so the main thread keeps its priority.
    LowerOwnPriority();
    // Made from the copy directly: a default map would first fill a whole
    // default-sized tile grid, only to be overwritten.
    if (!geometry) {
        // The geometry is null after a geometry change until a result has been applied; a change
        // of the lights alone hands in the finished one and skips this step.
        geometry = std::make_shared<application::LightOcclusionGeometry>(application::LightOcclusionGeometry{*map});
    }
    application::StaticMapLightField field;
    // The field returned here has no occlusion, which the poll also refuses.
    if (generation->load() != launched) return field;  // cancelled: the geometry is dropped
    field.occlusion = std::move(geometry);
    field.sources.reserve(lights.size());
    for (const application::MapLight& light : lights) {
        application::StaticLightSource source;
        // Assigns the MapLight part alone; what StaticLightSource adds keeps its defaults.
        static_cast<application::MapLight&>(source) = light;
        field.sources.push_back(source);
    }
    return field;
}

// Call it with no task pending: assigning over the future of a running std::async task would block
// the frame until that task ends. The signature and generation are noted here because both may
// move on before the result is collected.
void Launch(StaticLightFieldState& state, const application::MapVisual& visual) {
    state.launchedSignature = state.requestedSignature;
    state.debounceArmed = false;
    ++state.launchCount;
    state.launchedGeneration = state.generation->load();
    // The list of lights is made here on the main thread and passed by value, so the task never
    // reads `visual`.
    state.pending = std::async(std::launch::async, BuildField, application::StaticLightsOf(visual), state.mapCopy,
                               state.occlusionGeometry, state.generation, state.launchedGeneration);
}

}  // namespace

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

StaticLightFieldState::~StaticLightFieldState() { CancelStaticLightTask(*this); }

void CancelStaticLightTask(StaticLightFieldState& state) {
    // Raised before the wait, so a task that has not reached its check yet returns early. The
    // future stays valid, and a later poll would collect the result and drop it for its old
    // generation.
    state.generation->fetch_add(1);
    if (state.pending.valid()) state.pending.wait();
}

uint64_t StaticLightGeometrySignature(const core::GameMap& map) {
    Fnv key;
    key.Byte(map.vectorMode ? 1 : 0);
    if (map.vectorMode) {
        for (const core::MapShape& shape : map.shapes) {
            // Shapes that are not solid leave no trace in the key, so editing them rebuilds
            // nothing. The kind itself is not hashed either: a change from 1 to 2 keeps the key.
            if (!SolidKind(shape.type)) continue;
            // The counts go in before the data, so points moving from one shape or ring to the
            // next cannot produce the same run of bytes.
            key.U64(shape.points.size());
            for (const core::Vec2 p : shape.points) {
                key.F32(p.x);
                key.F32(p.y);
            }
            key.U64(shape.ringEnds.size());
            for (const uint16_t end : shape.ringEnds) {
                key.Byte(static_cast<uint8_t>(end));
                key.Byte(static_cast<uint8_t>(end >> 8));
            }
        }
    } else {
        // The size tells grids with equal tile runs apart: 2 by 6 and 3 by 4 both have 12 tiles.
        key.U32(static_cast<uint32_t>(map.width));
        key.U32(static_cast<uint32_t>(map.height));
        for (const core::MapTile tile : map.tiles) key.Byte(SolidKind(tile.type) ? 1 : 0);
    }
    return key.NeverZero();
}

uint64_t StaticLightSignature(const application::MapVisual& visual, uint64_t geometrySignature) {
    Fnv key;
    uint64_t count = 0;
    // Lights on other layers are left out of the count and the loop below, so changing them starts
    // no task.
    for (const application::MapLight& light : visual.lights) count += light.layer == 0 ? 1 : 0;
    key.U64(count);
    for (const application::MapLight& light : visual.lights) {
        if (light.layer != 0) continue;
        key.F32(light.position.x);
        key.F32(light.position.y);
        key.F32(light.radius);
        key.F32(light.intensity);
        key.U32(light.color);
        key.Byte(light.enabled ? 1 : 0);
        key.Byte(static_cast<uint8_t>(light.type));
    }
    // With the geometry mixed in, a changed wall alone makes a new request even when no light
    // changed.
    key.U64(geometrySignature);
    return key.NeverZero();
}

StaticLightFieldChange UpdateStaticLightRequest(StaticLightFieldState& state, const core::GameMap& map,
                                                const application::MapVisual& visual, int64_t now) {
    StaticLightFieldChange change;
    uint64_t geometry = 0;
    {
        static CpuScopeSite site{"static_lights.geometry_signature"};
        CpuScope scope(site);
        geometry = StaticLightGeometrySignature(map);
    }
    uint64_t lights = 0;
    {
        static CpuScopeSite site{"static_lights.signature"};
        CpuScope scope(site);
        lights = StaticLightSignature(visual, geometry);
    }
    // Always true on the first call, as the stored signature is 0 and a real one never is; this
    // gives the state its map copy before the first launch.
    if (geometry != state.geometrySignature) {
        state.geometrySignature = geometry;
        // The task copies this map while the main thread may query it: its
        // lazily built shape index must exist before it is shared.
        auto copy = std::make_shared<core::GameMap>(map);
        if (copy->vectorMode) copy->PrepareShapeIndex();
        state.mapCopy = std::move(copy);
        state.occlusionGeometry.reset();
        // Makes the result of a task still working on the old geometry stale, so the poll drops
        // it.
        state.generation->fetch_add(1);
        // The old field goes at once, not when the new one is ready, so it is not used with the
        // changed geometry.
        state.field = application::StaticMapLightField{};
        change.geometryChanged = true;
    }
    if (!state.hasRequest || lights != state.requestedSignature) {
        state.hasRequest = true;
        state.requestedSignature = lights;
        // The wait counts from the first change, not the last. Changes at 0, 10 and 30 ms allow a
        // launch at 35 ms, so a light dragged without pause still gets updates.
        if (!state.debounceArmed) {
            state.firstRequestTime = now;
            state.debounceArmed = true;
        }
    }
    return change;
}

StaticLightFieldChange PollStaticLightField(StaticLightFieldState& state) {
    StaticLightFieldChange change;
    if (!state.pending.valid() ||
        state.pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return change;
    }
    application::StaticMapLightField result;
    try {
        // Leaves `pending` invalid even when it throws, which frees the slot for the next launch.
        result = state.pending.get();
    } catch (...) {
        // Thrown only by an allocation in the task, which is no reason to end
        // the game by throwing on into the frame: the frame goes on with the
        // old field and the same request is not tried again until it changes.
        state.failedSignature = state.launchedSignature;
        change.taskFailed = true;
        return change;
    }
    const bool current = state.launchedGeneration == state.generation->load() && result.occlusion != nullptr;
    // A result for older lights is still applied while the request is unmet: with 1 applied, 2
    // launched and 3 requested, field 2 is shown and 3 is built next. If the lights went back to 1
    // meanwhile, field 2 is dropped.
    const bool wanted =
        state.requestedSignature != state.appliedSignature || state.requestedSignature == state.launchedSignature;
    if (!current || !wanted) return change;
    // Kept for later builds where just the lights change, and copied before the move below empties
    // `result`.
    state.occlusionGeometry = result.occlusion;
    state.field = std::move(result);
    state.appliedSignature = state.launchedSignature;
    ++state.appliedCount;
    change.fieldApplied = true;
    return change;
}

StaticLightFieldChange AdvanceStaticLightField(StaticLightFieldState& state, const application::MapVisual& visual,
                                               int64_t now) {
    StaticLightFieldChange change;
    if (state.requestedSignature == state.appliedSignature) {
        // The lights may have changed and changed back within the wait; disarming gives the next
        // change a full wait of its own.
        state.debounceArmed = false;
        return change;
    }
    // One task at a time; a newer request stays recorded and is looked at again on a later call,
    // after the poll has emptied the slot.
    if (state.pending.valid() || state.requestedSignature == state.failedSignature) return change;
    if (application::HasDrawableStaticLight(visual)) {
        if (now - state.firstRequestTime < kStaticLightDebounceNs) return change;
        Launch(state, visual);
    } else if (!state.occlusionGeometry) {
        // No light to draw, but the geometry is still unknown, so a task is needed to build it.
        // There is no wait here, as it would not merge any visible light changes.
        Launch(state, visual);
    } else {
        state.field = application::StaticMapLightField{};
        state.field.occlusion = state.occlusionGeometry;
        state.appliedSignature = state.requestedSignature;
        state.debounceArmed = false;
        change.fieldApplied = true;
    }
    return change;
}

StaticLightFieldChange StepStaticLightField(StaticLightFieldState& state, const core::GameMap& map,
                                            const application::MapVisual& visual,
                                            const std::function<void()>& afterCollect) {
    // One reading serves both the arming and the check of the debounce.
    const int64_t now = state.clock();
    // The update comes before the poll, so a geometry change seen in this frame already rejects a
    // task finished for the old one. The poll comes before the advance, so a collected task makes
    // room for a new launch in the same frame.
    StaticLightFieldChange change = UpdateStaticLightRequest(state, map, visual, now);
    const auto merge = [&change](const StaticLightFieldChange& more) {
        change.geometryChanged |= more.geometryChanged;
        change.fieldApplied |= more.fieldApplied;
        change.taskFailed |= more.taskFailed;
    };
    {
        static CpuScopeSite site{"static_lights.halo_cache"};
        CpuScope scope(site);
        merge(PollStaticLightField(state));
        if (afterCollect) afterCollect();
    }
    merge(AdvanceStaticLightField(state, visual, now));
    return change;
}

}  // namespace infra::render_internal
