#pragma once

// One timed disturbance of the foliage by a player, the push it gives at a
// point, and the frame of them that foliage drawing reads.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/vec2.h"

namespace infra::render_internal {

inline constexpr size_t kMaxVegetationInfluences = 128;
inline constexpr size_t kInfluencePathPoints = 12;

struct VegetationInfluence {
    uint32_t kind = 0;  // 0 segment, 1 burst, 2 wave, 3 path; others push nothing
    core::Vec2 start{0.0f, 0.0f};
    core::Vec2 end{0.0f, 0.0f};
    core::Vec2 direction{0.0f, 0.0f};  // unit, or zero for no motion
    float reach = 0.0f;
    float strength = 0.0f;  // at most 12 is used
    float age = 0.0f;       // seconds, 0 in its first frame
    float lifetime = 0.6f;
    std::array<core::Vec2, kInfluencePathPoints> points{};
    uint32_t pointCount = 0;
};

struct VegetationInteractionFrame {
    std::array<VegetationInfluence, kMaxVegetationInfluences> influences{};
    uint32_t count = 0;
};

core::Vec2 ClosestVegetationPointOnSegment(core::Vec2 point, core::Vec2 a, core::Vec2 b);

// The push of one influence at a point; (0, 0) for none.
core::Vec2 SampleVegetationInfluence(const VegetationInfluence& influence, core::Vec2 point);

// Installs the frame that foliage motion reads from then on (null for none)
// and returns the one installed before. Install before parallel work starts
// and keep it until that work ends.
const VegetationInteractionFrame* SetVegetationInteractionFrame(const VegetationInteractionFrame* frame);
const VegetationInteractionFrame* VegetationInteraction();

// Installs a frame for its own lifetime and puts the previous one back on
// every way out.
class ScopedVegetationInteraction {
public:
    explicit ScopedVegetationInteraction(const VegetationInteractionFrame* frame)
        : previous_(SetVegetationInteractionFrame(frame)) {}
    ~ScopedVegetationInteraction() { SetVegetationInteractionFrame(previous_); }
    ScopedVegetationInteraction(const ScopedVegetationInteraction&) = delete;
    ScopedVegetationInteraction& operator=(const ScopedVegetationInteraction&) = delete;

private:
    const VegetationInteractionFrame* previous_;
};

}  // namespace infra::render_internal
