#pragma once

// The request side of the map's static lights: content keys of the lights
// and of the solid geometry, a 35 ms debounce, and the light field built on a
// background task at lowered priority, collected without blocking. Everything
// here runs on the main thread apart from the task, which reads only what it
// was handed and the shared cancel counter.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>

#include "application/map_visual.h"
#include "application/static_map_lights.h"
#include "core/game_map.h"

namespace infra::render_internal {

using NanosecondClock = int64_t (*)();
int64_t SteadyNanoseconds();

struct StaticLightFieldState {
    application::StaticMapLightField field;  // the applied field
    std::future<application::StaticMapLightField> pending;
    // Shared with every task started from here; raising it cancels them.
    std::shared_ptr<std::atomic<uint64_t>> generation = std::make_shared<std::atomic<uint64_t>>(0);
    uint64_t requestedSignature = 0;
    uint64_t launchedSignature = 0;
    uint64_t appliedSignature = 0;
    uint64_t launchedGeneration = 0;
    uint64_t launchCount = 0;
    uint64_t appliedCount = 0;
    uint64_t geometrySignature = 0;  // 0 before the first request
    std::shared_ptr<const core::GameMap> mapCopy;
    std::shared_ptr<const application::LightOcclusionGeometry> occlusionGeometry;
    bool hasRequest = false;
    bool debounceArmed = false;
    int64_t firstRequestTime = 0;  // steady-clock nanoseconds
    // A request whose task failed is not started again until the lights or
    // the geometry change; 0 when none failed.
    uint64_t failedSignature = 0;
    NanosecondClock clock = SteadyNanoseconds;

    StaticLightFieldState() = default;
    StaticLightFieldState(const StaticLightFieldState&) = delete;
    StaticLightFieldState& operator=(const StaticLightFieldState&) = delete;
    ~StaticLightFieldState();
};

inline constexpr int64_t kStaticLightDebounceNs = 35'000'000;

// The solid kinds' outlines of a shape map, or the solid tiles of a tile
// map; never 0.
uint64_t StaticLightGeometrySignature(const core::GameMap& map);
// The static lights' first 22 bytes each, then the geometry; never 0.
uint64_t StaticLightSignature(const application::MapVisual& visual, uint64_t geometrySignature);

// What a call changed, so that the caller can invalidate what depends on
// the applied field.
struct StaticLightFieldChange {
    bool geometryChanged = false;
    bool fieldApplied = false;
    bool taskFailed = false;  // the task threw; its request waits for a change
};

// Signatures, the map copy on a geometry change and the debounce.
StaticLightFieldChange UpdateStaticLightRequest(StaticLightFieldState& state, const core::GameMap& map,
                                                const application::MapVisual& visual, int64_t now);
// Never blocks: takes a finished task's field and applies it when it is
// still current. A task that failed is logged once and dropped.
StaticLightFieldChange PollStaticLightField(StaticLightFieldState& state);
// Starts a task when one is due, or applies an empty field at once when the
// map has no drawable light and the geometry is known.
StaticLightFieldChange AdvanceStaticLightField(StaticLightFieldState& state, const application::MapVisual& visual,
                                               int64_t now);

// One frame's request in order: keys, collection of a finished task (with
// `afterCollect`, the step that works from the collected field, timed with
// it), then a new task or an immediate empty field.
StaticLightFieldChange StepStaticLightField(StaticLightFieldState& state, const core::GameMap& map,
                                            const application::MapVisual& visual,
                                            const std::function<void()>& afterCollect = {});

// Raises the generation and waits for a running task.
void CancelStaticLightTask(StaticLightFieldState& state);

}  // namespace infra::render_internal
