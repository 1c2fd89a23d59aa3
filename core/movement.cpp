#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/game_map.h"

namespace core {

namespace {

// One substep moves less than a unit, so a call costs one substep per unit of travel.
// Legal motion stays far below this; a corrupt or hostile velocity beyond it only runs
// this many substeps (a partial move with the same per-substep rules) instead of billions.
constexpr int64_t kMaxMoveSubsteps = 1024;

// Bounds of the swept fast path: it proves free movement with two tree walks.
constexpr int kSweepMinSubsteps = 16;
constexpr int kSweepMaxSubsteps = 256;
constexpr float kSweepMaxCoordinate = 100000.0f;
// How far below the box the ground probe of a slope substep looks.
constexpr float kGroundProbe = 1.5f;

bool Usable(float v) { return std::isfinite(v) && std::fabs(v) <= kSweepMaxCoordinate; }

// Any blocking leaf whose box overlaps counts, without the exact polygon test: a false
// answer proves the exact test would be false too.
bool SweptBoxMayHit(const GameMap& map, int node, const MapBounds& box) {
    while (node >= 0) {
        const GameMap::ShapeNode& current = map.shapeNodes[node];
        if (!current.bounds.Overlaps(box)) {
            return false;
        }
        if (current.shape < 0) {
            if (SweptBoxMayHit(map, current.left, box)) {
                return true;
            }
            node = current.right;
            continue;
        }
        return IsBlockingType(map.shapes[current.shape].type);
    }
    return false;
}

MapBounds SweptBox(Vec2 a, Vec2 b, Vec2 half) {
    return {std::fmin(a.x, b.x) - half.x, std::fmin(a.y, b.y) - half.y, std::fmax(a.x, b.x) + half.x,
            std::fmax(a.y, b.y) + kGroundProbe + half.y};
}

// The substep loop's end point in one go, when nothing blocking lies anywhere near the
// path. Returns false when it cannot prove that, and the substep loop runs instead.
bool TrySweptMove(const GameMap& map, Vec2* pos, Vec2 vel, Vec2 step, Vec2 size, int n) {
    const Vec2 start = *pos;
    if (!Usable(start.x) || !Usable(start.y) || !Usable(vel.x) || !Usable(vel.y) || !Usable(size.x) ||
        !Usable(size.y)) {
        return false;
    }
    const Vec2 half{std::fmax(size.x * 0.5f - 0.5f, 0.0f), std::fmax(size.y * 0.5f - 0.5f, 0.0f)};
    const int root = map.RootNode();
    if (SweptBoxMayHit(map, root, SweptBox(start, start + vel, half))) {
        return false;
    }
    // The same float additions, in the same order, as the substeps would make.
    Vec2 end = start;
    for (int i = 0; i <= n; ++i) {
        end = end + step;
    }
    const MapBounds box = SweptBox(start, end, half);
    if (!Usable(end.x) || !Usable(end.y) || !Usable(box.minX) || !Usable(box.minY) || !Usable(box.maxX) ||
        !Usable(box.maxY) || SweptBoxMayHit(map, root, box)) {
        return false;
    }
    *pos = end;
    return true;
}

}  // namespace

void GameMap::MoveBox(Vec2* pos, Vec2* vel, Vec2 size, Vec2 e, bool* contact) const {
    if (pos == nullptr || vel == nullptr) {
        return;
    }
    if (contact != nullptr) {
        *contact = false;
    }
    auto touch = [contact]() {
        if (contact != nullptr) {
            *contact = true;
        }
    };
    auto test = [this, size](Vec2 q) { return TestBox(q, size); };

    const float len = std::sqrt(vel->x * vel->x + vel->y * vel->y);
    const int n = (len >= 0.0f && len < 2147483648.0f) ? static_cast<int>(len) : -1;
    const float k = 1.0f / (static_cast<float>(n) + 1.0f);
    Vec2 step = len <= 1e-4f ? *vel : *vel * k;

    bool slopeMode = false;
    if (vectorMode) {
        PrepareShapeIndex();
        slopeMode = hasSlopes;
        if (n >= kSweepMinSubsteps && n <= kSweepMaxSubsteps && TrySweptMove(*this, pos, *vel, step, size, n)) {
            return;
        }
    }
    if (n < 0) {
        return;
    }

    auto blockVertical = [&](Vec2 p, Vec2& c) {
        if (step.y > 0.0f) {
            touch();
        }
        vel->y = -e.y * vel->y;
        c.y = p.y;
        step.y = vel->y * k;
    };
    auto blockHorizontal = [&](Vec2 p, Vec2& c) {
        vel->x = -e.x * vel->x;
        c.x = p.x;
        step.x = vel->x * k;
    };
    // Takes back the blocked components of a candidate that ran into terrain.
    auto resolve = [&](Vec2 p, Vec2& c) {
        const bool yHit = test({p.x, c.y});
        if (yHit) {
            blockVertical(p, c);
        }
        const float testY = step.y > 0.0f ? p.y - 1.0f : p.y;
        const bool xHit = test({c.x, testY});
        if (xHit) {
            blockHorizontal(p, c);
        }
        if (!yHit && !xHit) {
            // Only the diagonal is blocked: give up the larger component.
            if (std::fabs(step.y) >= std::fabs(step.x)) {
                blockVertical(p, c);
            } else {
                blockHorizontal(p, c);
            }
        }
    };
    auto commit = [&](Vec2 c) {
        if (!vectorMode || !test(c)) {
            *pos = c;
        }
    };
    // Keeps a walking box on a downward slope and finishes a climb on the surface.
    auto snap = [&](Vec2 c) {
        const float depth = std::fabs(step.x) + 0.1f;
        if (!test(c) && test({c.x, c.y + depth})) {
            float lo = 0.0f;
            float hi = depth;
            for (int i = 0; i < 8; ++i) {
                const float mid = (lo + hi) * 0.5f;
                if (test({c.x, c.y + mid})) {
                    hi = mid;
                } else {
                    lo = mid;
                }
            }
            c.y += lo;
            vel->y = 0.0f;
            step.y = 0.0f;
            touch();
        }
        commit(c);
    };

    const int64_t substeps = std::min<int64_t>(static_cast<int64_t>(n) + 1, kMaxMoveSubsteps);
    for (int64_t i = 0; i < substeps; ++i) {
        const Vec2 p = *pos;
        Vec2 c = p + step;
        if (slopeMode && step.x != 0.0f && step.y >= 0.0f && test({p.x, p.y + kGroundProbe})) {
            if (test(c)) {
                const float climbY = p.y - (std::fabs(step.x) + 0.05f);
                if (!test({c.x, climbY}) && !test({p.x, climbY})) {
                    c.y = climbY;
                    touch();
                }
            }
            if (test(c)) {
                resolve(p, c);
            }
            snap(c);
            continue;
        }
        if (!test(c)) {
            *pos = c;
            continue;
        }
        resolve(p, c);
        commit(c);
    }
}

void GameMap::MovePoint(Vec2* pos, Vec2* vel, float e) const {
    if (pos == nullptr || vel == nullptr) {
        return;
    }
    const Vec2 p = *pos;
    const Vec2 next = p + *vel;
    if (vectorMode) {
        Vec2 hit{};
        Vec2 before{};
        Vec2 normal{};
        if (VectorIntersectLine(p, next, &hit, &before, &normal) != 0) {
            *pos = before;
            const float dot = vel->x * normal.x + vel->y * normal.y;
            if (dot < 0.0f) {
                // Reflect with restitution e.
                *vel = *vel - normal * ((e + 1.0f) * dot);
            }
        } else {
            *pos = p + *vel;
        }
        return;
    }
    const bool a = IsSolid(next.x, p.y);
    const bool b = IsSolid(p.x, next.y);
    const bool c = IsSolid(next.x, next.y);
    if (b) {
        vel->y *= -e;
        if (a) {
            vel->x *= -e;
        }
    } else if (c) {
        if (a) {
            vel->x *= -e;
        } else {
            vel->x *= -e;
            vel->y *= -e;
        }
    } else if (a) {
        vel->x *= -e;
    } else {
        *pos = next;
    }
}

}  // namespace core
