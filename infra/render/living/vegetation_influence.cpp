/*
 * Works out how hard one timed disturbance pushes foliage at a point, and holds the process-wide
 * pointer to the frame of disturbances in force. Sampling first rejects unusable input, then finds
 * the nearest point q of the shape, turns the distance to it into a falloff, and multiplies that
 * by a curve over age chosen by kind. It reads nothing but its arguments; the installed frame is
 * only stored and handed out here.
 */
#include "infra/render/living/vegetation_influence.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace infra::render_internal {
namespace {

// A squared length, so a segment shorter than 0.001 units counts as a point.
constexpr float kDegenerateSquared = 0.000001f;
constexpr float kMaxStrength = 12.0f;

std::atomic<const VegetationInteractionFrame*> interactionFrame{nullptr};

bool Finite(core::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

core::Vec2 Normalised(core::Vec2 v) {
    const float length = std::sqrt(core::LengthSquared(v));
    if (!(length > 0.0f)) return {0.0f, 0.0f};
    return {v.x / length, v.y / length};
}

core::Vec2 Scaled(core::Vec2 v, float k) { return {v.x * k, v.y * k}; }

// The closest point of the path's segments (finite points only) and that segment; false without one.
bool ClosestOnPath(const VegetationInfluence& influence, core::Vec2 p, core::Vec2& anchor, core::Vec2& direction) {
    const size_t count = std::min<size_t>(influence.pointCount, kInfluencePathPoints);
    bool found = false;
    float best = 0.0f;
    const core::Vec2* previous = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const core::Vec2& point = influence.points[i];
        // A bad point is skipped without touching previous, so A, NaN, C is measured as the single
        // segment A to C.
        if (!Finite(point)) continue;
        if (previous != nullptr) {
            const core::Vec2 q = ClosestVegetationPointOnSegment(p, *previous, point);
            const float d = core::LengthSquared({p.x - q.x, p.y - q.y});
            if (!found || d < best) {
                found = true;
                best = d;
                anchor = q;
                direction = {point.x - previous->x, point.y - previous->y};
            }
        }
        previous = &point;
    }
    return found;
}

}  // namespace

core::Vec2 ClosestVegetationPointOnSegment(core::Vec2 point, core::Vec2 a, core::Vec2 b) {
    const core::Vec2 d{b.x - a.x, b.y - a.y};
    const float lengthSquared = core::LengthSquared(d);
    if (lengthSquared <= kDegenerateSquared) return a;
    // For a = (0, 0), b = (4, 0) and point (1, 3), u is 4 / 16 = 0.25 and the result is (1, 0).
    const float u = ((point.x - a.x) * d.x + (point.y - a.y) * d.y) / lengthSquared;
    if (u < 0.0f) return a;
    if (u > 1.0f) return b;
    return {a.x + u * d.x, a.y + u * d.y};
}

core::Vec2 SampleVegetationInfluence(const VegetationInfluence& f, core::Vec2 p) {
    if (!Finite(p) || !Finite(f.start) || !Finite(f.end) || !Finite(f.direction) || !std::isfinite(f.reach) ||
        !std::isfinite(f.strength) || !std::isfinite(f.age) || !std::isfinite(f.lifetime)) {
        return {};
    }
    if (!(f.reach > 0.0f) || !(f.strength > 0.0f) || !(f.lifetime > 0.0f) || f.age < 0.0f || f.age >= f.lifetime) {
        return {};
    }
    if (f.kind > 3) return {};
    core::Vec2 q = f.start;
    core::Vec2 direction = f.direction;
    if (f.kind == 0 || f.kind == 3) {
        // If no segment is found, ClosestOnPath leaves q and direction untouched, and the path is
        // treated as the segment from start to end.
        const bool onPath = f.kind == 3 && f.pointCount >= 2 && ClosestOnPath(f, p, q, direction);
        if (!onPath) q = ClosestVegetationPointOnSegment(p, f.start, f.end);
    }
    const core::Vec2 away{p.x - q.x, p.y - q.y};
    const float dist = std::sqrt(core::LengthSquared(away));
    if (dist >= f.reach) return {};
    const float s = dist / f.reach;
    // Falls smoothly from 1 at the shape to 0 at the reach; halfway, s = 0.5 gives 1 - 0.25 * 2 =
    // 0.5.
    const float falloff = 1.0f - s * s * (3.0f - 2.0f * s);
    core::Vec2 u = Normalised(direction);
    if (core::LengthSquared(u) < kDegenerateSquared) u = Normalised({f.end.x - f.start.x, f.end.y - f.start.y});
    const float w = f.age / f.lifetime;
    const float k = std::min(f.strength, kMaxStrength);
    // Starts at 1 and reaches 0 with w = 1, so kinds 0 and 3 end without a jump.
    const float settle = (1.0f - w) * (1.0f - w) * (1.0f + 3.0f * w) * std::exp(-3.0f * w);
    switch (f.kind) {
        case 0:
            return Scaled(core::Vec2{0.24f * u.x, 1.0f}, falloff * k * settle);
        case 1: {
            const core::Vec2 n = Normalised(away);
            const core::Vec2 v = Normalised({0.58f * n.x + 0.85f * u.x, 0.58f * n.y + 0.85f * u.y});
            // The cosine turns negative near w = 0.31, so the push reverses before the squared
            // factor brings it to rest.
            return Scaled(v, falloff * k * std::exp(-3.0f * w) * std::cos(5.0f * w) * (1.0f - w) * (1.0f - w));
        }
        case 2: {
            // The wave front needs 28% of the lifetime to reach the edge: at s = 0.5 and lifetime
            // 0.6 the point waits 0.084 seconds. As s is below 1, the divisor below stays above
            // zero.
            const float arrival = 0.28f * s * f.lifetime;
            if (f.age <= arrival) return {};
            const float b = (f.age - arrival) / (f.lifetime - arrival);
            const float c = std::clamp(b / 0.06f, 0.0f, 1.0f);
            const float wave = 2.0f * std::sin(7.5398226f * b) * std::exp(-1.7f * b) * std::pow(1.0f - b, 1.5f) *
                               c * c * (3.0f - 2.0f * c);
            return Scaled(Normalised(away), falloff * k * wave);
        }
        default:
            return Scaled(u, falloff * k * settle);
    }
}

const VegetationInteractionFrame* SetVegetationInteractionFrame(const VegetationInteractionFrame* frame) {
    return interactionFrame.exchange(frame);
}

const VegetationInteractionFrame* VegetationInteraction() { return interactionFrame.load(); }

}  // namespace infra::render_internal
