/*
 * Simulates the liquids that map markers place in a level: dripping sources, basins of 96 columns,
 * streams over their lips, and stains. PrepareLevelLiquids reloads the scene when the markers or
 * the terrain change, feeds in players and explosions, then runs fixed steps of 1/120 s. Each step
 * moves the drops, lets sources drip, levels the basins and finally moves the streams, so liquid
 * spilled by the levelling can leave in the same step. Falling liquid goes back into a basin of
 * its own fluid or starts a stain, which is a basin too. Everything works on the one scene object
 * that LevelLiquidScene returns, with y growing downward.
 */
#include "infra/render/level_liquids/level_liquids.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "core/game_state.h"
#include "infra/render/level_liquids/level_liquid_scene.h"
#include "infra/render/terrain/content_key.h"

namespace infra::render_internal {
namespace {

// The scene is large (fixed arrays) and lives for the whole process.
std::unique_ptr<LevelLiquidRenderState> liquid = std::make_unique<LevelLiquidRenderState>();

constexpr std::string_view kMarkerPrefix = "zelmoran-liquid-";
// Speed gained per step: 4.125 * 120 steps is 495 units per second squared.
constexpr float kGravityPerStep = 4.125f;
constexpr float kMaxFallSpeed = 720.0f;
// A longer frame is cut to this, which is 12 steps and so matches kMaxStepsPerFrame.
constexpr float kMaxFrameTime = 0.1f;
constexpr int kMaxStepsPerFrame = 12;
// Just under three seconds of simulated time.
constexpr int kSettlingSteps = 359;
constexpr float kFlowGain = 680.0f;
constexpr float kFlowDamping = 0.987f;
constexpr float kMaxFlow = 120.0f;
// Part of the depth above a drain's cap that vanishes per step; after 120 steps about 9 percent of
// the excess is left.
constexpr float kDrainShare = 0.020000001f;
constexpr float kStainColumnWidth = 8.0f;
// 198 steps. With one packet per three steps a lip has about 66 alive at once, which stays under
// kMaxFallingPackets.
constexpr float kPacketLife = 1.65f;
// Four and a half steps, longer than the three between two packets, so a steady stream renews its
// mark before it runs out.
constexpr float kLandingMarkLife = 0.0375f;
constexpr float kSplitSplashCooldown = 0.11f;
constexpr float kStainDripInterval = 0.85f;
constexpr float kBodyRadius = 14.0f;
constexpr float kExplosionPushRadius = 86.0f;
constexpr float kCraterReach = 82.0f;
constexpr int kEjecta = 18;
// Obstacle velocity from one step's displacement.
constexpr float kPerStep = 119.99999f;

enum class MarkerKind { None, Basin, Level, Film, Drain, Inlet, Drip };

struct Marker {
    MarkerKind kind = MarkerKind::None;
    LiquidColor fluid = kLiquidWater;
};

struct V2 {
    float x = 0.0f;
    float y = 0.0f;
};

V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float Length(V2 a) { return std::sqrt(Dot(a, a)); }
core::Vec2 ToCore(V2 a) { return core::Vec2{a.x, a.y}; }

bool IsStone(const core::GameMap& map, V2 p) { return map.CheckPoint(ToCore(p)); }

// Segment against blocking terrain; on a hit fills the hit point and the last free point.
bool HitsStone(const core::GameMap& map, V2 from, V2 to, V2* hit, V2* before = nullptr) {
    core::Vec2 h{};
    core::Vec2 b{};
    const uint8_t result = map.IntersectLine(ToCore(from), ToCore(to), &h, &b);
    // Results other than 1 and 2 count as a miss and leave both outputs untouched, so callers must
    // test the return value before they read them.
    if (result != 1 && result != 2) return false;
    if (hit) *hit = {h.x, h.y};
    if (before) *before = {b.x, b.y};
    return true;
}

const application::DecorLayer* FindLayer(const application::MapVisual& visual, uint32_t id) {
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

// Decides which decor items take part at all. The marker's position is used directly as a world
// position, hence the demand for a terrain layer with parallax 1. An item whose layer is not found
// is no marker.
bool IsLiquidMarker(const application::MapVisual& visual, const application::MapDecor& item) {
    if (std::string_view(item.surface.asset).substr(0, kMarkerPrefix.size()) != kMarkerPrefix) return false;
    const application::DecorLayer* layer = FindLayer(visual, item.layer);
    return layer != nullptr && layer->visible && layer->plane == application::LayerPlane::Terrain &&
           !layer->hiddenInGame && std::fabs(layer->parallax - 1.0f) <= 0.0001f;
}

// The whole name must match. A name with the right prefix but no entry gives None, which
// LoadMarkers ignores although the item still counts in the content key.
Marker ClassifyMarker(std::string_view name) {
    struct Entry {
        std::string_view name;
        MarkerKind kind;
        LiquidColor fluid;
    };
    static constexpr Entry kNames[] = {
        {"zelmoran-liquid-basin-water-v1", MarkerKind::Basin, kLiquidWater},
        {"zelmoran-liquid-basin-blood-v1", MarkerKind::Basin, kLiquidBlood},
        {"zelmoran-liquid-level-water-v1", MarkerKind::Level, kLiquidWater},
        {"zelmoran-liquid-level-blood-v1", MarkerKind::Level, kLiquidBlood},
        {"zelmoran-liquid-film-water-v1", MarkerKind::Film, kLiquidWater},
        {"zelmoran-liquid-film-blood-v1", MarkerKind::Film, kLiquidBlood},
        {"zelmoran-liquid-drain-water-v1", MarkerKind::Drain, kLiquidWater},
        {"zelmoran-liquid-drain-blood-v1", MarkerKind::Drain, kLiquidBlood},
        {"zelmoran-liquid-inlet-water-v1", MarkerKind::Inlet, kLiquidWater},
        {"zelmoran-liquid-inlet-blood-v1", MarkerKind::Inlet, kLiquidBlood},
        {"zelmoran-liquid-drip-water-v1", MarkerKind::Drip, kLiquidWater},
        {"zelmoran-liquid-drip-blood-v1", MarkerKind::Drip, kLiquidBlood},
    };
    for (const Entry& entry : kNames) {
        if (entry.name == name) return {entry.kind, entry.fluid};
    }
    return {};
}

// Hashes what the loaded scene depends on: the markers in decor order, then the terrain that
// columns and lips are measured on. Two maps with equal keys keep the running simulation.
uint64_t LiquidContentKey(const core::GameMap& map, const application::MapVisual& visual) {
    ContentKey hasher;
    bool fed = false;
    for (const application::MapDecor& item : visual.decor) {
        if (!IsLiquidMarker(visual, item)) continue;
        fed = true;
        hasher.Bytes(item.surface.asset);
        hasher.F32(item.position.x);
        hasher.F32(item.position.y);
        hasher.F32(item.size.x);
        hasher.F32(item.size.y);
        hasher.F32(item.surface.scale.x);
        hasher.F32(item.surface.scale.y);
    }
    // Zero is reserved for a scene without markers. It spares hashing the terrain and tells
    // PrepareLevelLiquids that terrain changes do not matter.
    if (!fed) return 0;
    for (const core::MapShape& shape : map.shapes) {
        hasher.Byte(static_cast<uint8_t>(shape.type));
        // The count goes in before the points, so the same points divided differently among shapes
        // feed different data.
        hasher.U64(shape.points.size());
        for (const core::Vec2& point : shape.points) {
            hasher.F32(point.x);
            hasher.F32(point.y);
        }
        for (uint16_t end : shape.ringEnds) hasher.U16(end);
    }
    if (!map.vectorMode) {
        for (const core::MapTile& tile : map.tiles) hasher.Byte(static_cast<uint8_t>(tile.type));
    }
    return hasher.value;
}

// The column under x, or -1.
int ColumnUnder(const Basin& basin, float x) {
    // The range is half open, and a non-finite x must be turned away before the cast, which is
    // undefined for it. With left 0 and width 8, x = 20 is in column 2.
    if (!std::isfinite(x) || x < basin.left || x >= basin.Right()) return -1;
    const int c = static_cast<int>((x - basin.left) / basin.columnWidth);
    // Division close to the right edge can round up to 96, hence the second check.
    return c >= 0 && c < kBasinColumns ? c : -1;
}

// Casts a ray down the centre of every column from the basin's top to its bottom. A column that
// starts in stone or meets none stays ungrounded and can hold no liquid. The liquid surface of a
// grounded column is at floorY - depth.
void FindColumns(Basin& basin, const core::GameMap& map) {
    for (int i = 0; i < kBasinColumns; ++i) {
        const float cx = basin.ColumnCentre(i);
        BasinColumn& column = basin.columns[i];
        V2 hit;
        if (!IsStone(map, {cx, basin.top}) && HitsStone(map, {cx, basin.top}, {cx, basin.bottom}, &hit)) {
            column.grounded = 1;
            column.floorY = hit.y;
            column.depth = 0.0f;
            column.cap = std::numeric_limits<float>::infinity();
        }
    }
}

int GroundedCount(const Basin& basin) {
    int count = 0;
    for (const BasinColumn& column : basin.columns) count += column.grounded ? 1 : 0;
    return count;
}

// Creates a runoff at each place where a grounded column borders an ungrounded one and notes its
// index in lips, where -1 means no lip. Needs FindColumns to have run.
void BuildRunoff(Basin& basin, const core::GameMap& map) {
    basin.lips.fill(-1);
    for (int k = 0; k < kBasinPairs; ++k) {
        if (basin.columns[k].grounded == basin.columns[k + 1].grounded) continue;
        const int source = basin.columns[k].grounded ? k : k + 1;
        const int outside = source == k ? k + 1 : k;
        Runoff runoff;
        runoff.direction = source == k ? 1.0f : -1.0f;
        runoff.sourceColumn = static_cast<uint64_t>(source);
        float a = basin.ColumnCentre(source);
        float b = basin.ColumnCentre(outside);
        V2 lip{a, basin.columns[source].floorY};
        // Halves the gap eight times: a stays on ground, b stays beyond it. The lip ends up within
        // 1/256 of a column width of the true edge, about 0.03 units for columns 8 wide.
        for (int i = 0; i < 8; ++i) {
            const float m = (a + b) * 0.5f;
            V2 hit;
            if (IsStone(map, {m, basin.top}) || !HitsStone(map, {m, basin.top}, {m, basin.bottom}, &hit)) {
                b = m;
            } else {
                a = m;
                lip = hit;
            }
        }
        runoff.lipX = lip.x;
        runoff.lipY = lip.y;
        const float s = std::min(basin.columnWidth * 0.5f, 4.0f);
        const float px = lip.x - runoff.direction * s;
        V2 hit;
        if (!IsStone(map, {px, basin.top}) && HitsStone(map, {px, basin.top}, {px, basin.bottom}, &hit)) {
            // Positive when the floor falls toward the lip: one unit down over four gives 0.25. If
            // the inner probe finds no floor, the slope stays 0.
            runoff.slope = std::clamp((lip.y - hit.y) / s, -0.45f, 1.25f);
        }
        basin.lips[k] = static_cast<int32_t>(basin.runoffs.size());
        basin.runoffs.push_back(runoff);
    }
}

// Liquid entering column c: depth, then a push away from the impact on both sides.
void AddToColumn(Basin& basin, int c, float volume, float impulse) {
    // Volume is an area in the side view, so a volume of 64 raises a column 8 wide by 8. Callers
    // pass positive, finite volumes; a NaN here would spread through the flows to the neighbouring
    // columns.
    basin.columns[c].depth += volume / basin.columnWidth;
    const float d = std::clamp(2.0f * std::sqrt(volume), 0.0f, 32.0f);
    // flows[k] belongs to the border between columns k and k + 1 and is positive to the right.
    // Column c therefore touches flows c - 1 and c, while an end column has one border. The
    // impulse shifts both the same way and d pushes them apart.
    if (c == 0) {
        basin.flows[0] += impulse + d;
    } else if (c == kBasinColumns - 1) {
        basin.flows[kBasinPairs - 1] += impulse - d;
    } else {
        basin.flows[c - 1] += impulse - d;
        basin.flows[c] += impulse + d;
    }
}

// Returns null when all slots are in use. The negated comparison also gives out a slot whose life
// is NaN.
LiquidDrop* FreeDrop(LevelLiquidRenderState& state) {
    for (LiquidDrop& drop : state.drops) {
        if (!(drop.life > 0.0f)) return &drop;
    }
    return nullptr;
}

// Throws four droplets alternately left and right, each faster than the one before. At k = 1 the
// last starts with vx 67 and vy -54. When no slot is free, the droplet is left out.
void ReleaseDroplets(LevelLiquidRenderState& state, V2 point, LiquidColor fluid, float k) {
    for (int i = 0; i < 4; ++i) {
        LiquidDrop* drop = FreeDrop(state);
        if (!drop) continue;
        const float q = i % 2 == 0 ? -1.0f : 1.0f;
        *drop = LiquidDrop{};
        drop->x = point.x;
        drop->y = point.y;
        drop->vx = static_cast<float>(17 * i + 16) * q * k;
        drop->vy = -static_cast<float>(8 * i + 30) * k;
        drop->fluid = fluid;
        drop->life = 0.025f * static_cast<float>(i) + 0.32f;
        // Without volume a droplet passes through bodies and basin surfaces and ends at the first
        // stone, so a splash adds no liquid to the scene.
        drop->volume = 0.0f;
        drop->radius = i < 2 ? 1.08f : 0.68f;
    }
}

void Splash(LevelLiquidRenderState& state, V2 point, LiquidColor fluid, float speed) {
    // A NaN speed releases nothing too: its droplets would fly with NaN velocities.
    if (!(speed >= 55.0f)) return;
    // Strength grows linearly: 55 gives 0.125, and from 440 on it is full.
    ReleaseDroplets(state, point, fluid, std::min(speed / 440.0f, 1.0f));
}

// Gives liquid that met stone at p to a basin of the same fluid whose floor lies there, or starts
// a stain around p. Returns false when neither worked and the volume is still the caller's;
// MoveRunoff then lets the parcel bounce.
bool DepositOnStone(LevelLiquidRenderState& state, const core::GameMap& map, LiquidColor fluid, V2 p, float volume,
                    float impulse) {
    if (state.basinCount > 0 && std::isfinite(p.x) && std::isfinite(p.y)) {
        for (uint64_t i = 0; i < state.basinCount; ++i) {
            Basin& basin = state.basins[i];
            if (basin.fluid != fluid) continue;
            const int c = ColumnUnder(basin, p.x);
            if (c < 0 || !basin.columns[c].grounded) continue;
            if (std::fabs(basin.columns[c].floorY - p.y) > 0.65f * basin.columnWidth) continue;
            if (!(volume > 0.0f) || !std::isfinite(volume)) return false;
            AddToColumn(basin, c, volume, impulse);
            return true;
        }
    }
    // Stains stay until the scene is loaded again or reset. With at most three marker basins, at
    // least nine slots remain for them.
    if (state.basinCount >= kMaxBasins) return false;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(volume > 0.0f) || !std::isfinite(volume)) return false;
    V2 ground;
    // Probes straight down past the hit to confirm that there is ground close to it before a basin
    // is built.
    if (!HitsStone(map, {p.x, p.y - 9.0f}, {p.x, p.y + 8.0f}, &ground) || std::fabs(ground.y - p.y) > 5.0f) {
        return false;
    }
    Basin stain;
    // 96 columns of 8 units are 768 wide, so p lies on the left edge of column 48, which is the
    // column ColumnUnder finds for it.
    stain.left = p.x - 384.0f;
    stain.columnWidth = kStainColumnWidth;
    stain.top = p.y - 48.0f;
    stain.bottom = p.y + 80.0f;
    stain.fluid = fluid;
    stain.stain = 1;
    FindColumns(stain, map);
    constexpr int kMiddle = kBasinColumns / 2;
    // The tolerance of 5.2 is 0.65 times the column width of 8, the same as in the search above,
    // so the next drop on this spot finds the stain again instead of starting another.
    if (GroundedCount(stain) < 3 || !stain.columns[kMiddle].grounded ||
        std::fabs(stain.columns[kMiddle].floorY - p.y) > 5.2f) {
        return false;
    }
    // 0.125 is one over the column width. This is AddToColumn for a column that is never at an
    // end.
    stain.columns[kMiddle].depth += volume * 0.125f;
    const float d = std::clamp(2.0f * std::sqrt(volume), 0.0f, 32.0f);
    stain.flows[kMiddle - 1] += impulse - d;
    stain.flows[kMiddle] += impulse + d;
    BuildRunoff(stain, map);
    // The basins live in a fixed array, so references that StepRunoff holds to other basins stay
    // valid while a stain is added.
    state.basins[state.basinCount++] = std::move(stain);
    return true;
}

struct ObstacleHit {
    bool hit = false;
    float t = 1.0f;
    V2 contact;
    V2 normal;
    V2 velocity;  // the obstacle's
};

// A blob of radius r moving from p0 to p1 against moving ellipses.
ObstacleHit SweepObstacles(const LiquidObstacle* obstacles, uint64_t count, V2 p0, V2 p1, float r,
                           float stepsPerFrame) {
    // best.t starts at 1, the end of the step, and shrinks with each closer hit, so the earliest
    // contact wins. At equal times the later obstacle in the list does.
    ObstacleHit best;
    int bestIndex = -1;
    V2 bestU;
    V2 bestW;
    for (uint64_t i = 0; i < count; ++i) {
        const LiquidObstacle& o = obstacles[i];
        const float rx = o.radiusX + r;
        const float ry = o.radiusY + r;
        const V2 d0{p0.x - o.startX, p0.y - o.startY};
        const V2 d1{p1.x - o.endX, p1.y - o.endY};
        if (std::min(d0.x, d1.x) > rx || std::max(d0.x, d1.x) < -rx) continue;
        if (std::min(d0.y, d1.y) > ry || std::max(d0.y, d1.y) < -ry) continue;
        // Works relative to the obstacle and divides by the radii grown by r, which turns the
        // ellipse into a unit circle. With radii of 16, a blob going from 32 above the centre to
        // the centre has u = (0, -2) and w = (0, 2), and the equation |u + w * t| = 1 gives t =
        // 0.5.
        const V2 u{d0.x / rx, d0.y / ry};
        const V2 w{(d1.x - d0.x) / rx, (d1.y - d0.y) / ry};
        float t = 0.0f;
        const float uu = Dot(u, u) - 1.0f;
        // A blob that already overlaps keeps t = 0 and is pushed out at once.
        if (uu > 0.0f) {
            const float ww = Dot(w, w);
            const float uw = Dot(u, w);
            // Without relative motion, or while moving away, there can be no contact.
            if (ww < 1e-8f || uw >= 0.0f) continue;
            const float disc = uw * uw - ww * uu;
            if (disc < 0.0f) continue;
            t = (-uw - std::sqrt(disc)) / ww;
        }
        if (t > best.t) continue;
        best.t = t;
        bestIndex = static_cast<int>(i);
        bestU = u;
        bestW = w;
    }
    if (bestIndex < 0) return ObstacleHit{};
    const LiquidObstacle& o = obstacles[bestIndex];
    const float rx = o.radiusX + r;
    const float ry = o.radiusY + r;
    V2 e = bestU + bestW * best.t;
    const float e2 = Dot(e, e);
    // At the very centre there is no direction to take, so the blob leaves upward.
    if (e2 < 1e-12f) {
        e = {0.0f, -1.0f};
    } else {
        e = e * (1.0f / std::sqrt(e2));
        if (Dot(e, e) < 0.01f) e = {0.0f, -1.0f};
    }
    const V2 start{o.startX, o.startY};
    const V2 move{o.endX - o.startX, o.endY - o.startY};
    best.hit = true;
    best.contact = start + move * best.t + V2{e.x * rx, e.y * ry};
    // The normal of an ellipse is the direction divided once more by the radii; only for a round
    // body is it the same as e.
    V2 n{e.x / rx, e.y / ry};
    const float n2 = Dot(n, n);
    best.normal = n2 < 1e-12f ? V2{} : n * (1.0f / std::sqrt(n2));
    // The factor is one over the time the obstacle's motion covers: 120 per second for a motion of
    // one step, 120 / frameSteps for that of a whole frame.
    best.velocity = move * stepsPerFrame;
    return best;
}

struct SurfaceCrossing {
    Basin* basin = nullptr;
    int column = -1;
    V2 entry;
};

// The first basin surface of the fluid that the step from start to target crosses.
SurfaceCrossing FindSurface(LevelLiquidRenderState& state, LiquidColor fluid, V2 start, V2 target, float limit,
                            float minDepth) {
    // Looks in the column under the target for the whole step, so the entry point has target.x.
    // Crossings later than limit are ignored, which keeps a surface behind a stone hit from
    // counting; a limit of 2 switches that off, as fractions end at 1. A hugely negative minDepth
    // accepts dry columns too.
    SurfaceCrossing found;
    float bestFraction = std::numeric_limits<float>::infinity();
    const float dy = target.y - start.y;
    for (uint64_t i = 0; i < state.basinCount; ++i) {
        Basin& basin = state.basins[i];
        if (basin.fluid != fluid) continue;
        const int c = ColumnUnder(basin, target.x);
        if (c < 0 || !basin.columns[c].grounded || !(basin.columns[c].depth >= minDepth)) continue;
        const float surface = basin.columns[c].floorY - basin.columns[c].depth;
        if (surface < std::min(start.y, target.y) || surface > std::max(start.y, target.y)) continue;
        // The part of the vertical move done at the surface: from y 100 to 106 with the surface at
        // 103 it is 0.5. A nearly level step counts as 0 and avoids dividing by almost nothing.
        const float fraction = std::fabs(dy) < 0.0001f ? 0.0f : std::clamp((surface - start.y) / dy, 0.0f, 1.0f);
        if (fraction > limit || fraction > bestFraction) continue;
        bestFraction = fraction;
        found = {&basin, c, {target.x, surface}};
    }
    return found;
}

// Uses the same measure and the same rule for level steps as FindSurface, so the result can be
// passed to it as the limit.
float VerticalFraction(V2 start, V2 target, V2 hit) {
    const float dy = target.y - start.y;
    return std::fabs(dy) < 0.0001f ? 0.0f : (hit.y - start.y) / dy;
}

// A drop landing in column c of a basin dies there.
void EnterBasin(LevelLiquidRenderState& state, LiquidDrop& drop, Basin& basin, int c, V2 entry) {
    // Read now because the slot is free from the next line on: Splash may put its first droplet
    // into it, and drop must not be read after that.
    const float vy = drop.vy;
    drop.life = 0.0f;
    if (!std::isfinite(drop.volume)) return;
    AddToColumn(basin, c, drop.volume, drop.vx * 0.25f);
    Splash(state, {entry.x, entry.y - 1.6f}, drop.fluid, vy);
}

// Moves one drop by a step in a fixed order: age, gravity, bodies, stone, basin surface. The first
// basin or stone it meets ends it, while a body only deflects it.
void StepDrop(LevelLiquidRenderState& state, const core::GameMap& map, LiquidDrop& drop,
              const std::array<LiquidObstacle, kMaxLiquidObstacles>& obstacles) {
    drop.life -= kLiquidStep;
    if (!(drop.life > 0.0f)) return;
    drop.vy = std::min(drop.vy + kGravityPerStep, kMaxFallSpeed);
    V2 position{drop.x, drop.y};
    V2 target = position + V2{drop.vx, drop.vy} * kLiquidStep;
    if (drop.volume > 0.0f && state.obstacleCount > 0) {
        const ObstacleHit hit =
            SweepObstacles(obstacles.data(), state.obstacleCount, position, target, drop.radius, kPerStep);
        if (hit.hit) {
            const V2 old{drop.vx, drop.vy};
            // The new speed along the body grows with the impact speed relative to it: 200 gives
            // 200 * 0.48 + 33 = 129.
            const float s = std::clamp(Length(old - hit.velocity) * 0.48f + 33.0f, 42.0f, 185.0f);
            // Picks the way down the side the drop hit. On the exact top, where the normal has no
            // x part, the drop keeps its own horizontal direction.
            float q = hit.normal.x > 0.0f ? 1.0f : hit.normal.x < 0.0f ? -1.0f : (drop.vx < 0.0f ? -1.0f : 1.0f);
            const V2 v = V2{-hit.normal.y, hit.normal.x} * (q * s) + hit.normal * 3.0f + hit.velocity;
            drop.vx = v.x;
            drop.vy = v.y;
            // The small gap keeps the next sweep from starting inside the body.
            position = hit.contact + hit.normal * 0.32f;
            drop.x = position.x;
            drop.y = position.y;
            Splash(state, position, drop.fluid, Length(old) * 0.62f);
            // Only the rest of the step is flown with the new velocity. It is still tested against
            // stone below, but not against bodies again.
            target = position + v * ((1.0f - hit.t) * kLiquidStep);
        }
    }
    V2 stone;
    if (HitsStone(map, position, target, &stone)) {
        // Splash droplets, and drops that meet stone while not falling, end without leaving
        // liquid.
        if (!(drop.volume > 0.0f) || !(drop.vy > 0.0f)) {
            drop.life = 0.0f;
            return;
        }
        // Liquid standing above the stone catches the drop first; the stone hit is the limit.
        const SurfaceCrossing crossing =
            FindSurface(state, drop.fluid, position, target, VerticalFraction(position, target, stone), -1e30f);
        if (crossing.basin) {
            EnterBasin(state, drop, *crossing.basin, crossing.column, crossing.entry);
            return;
        }
        // The surface test looked under the target, while the stone may have been hit in another
        // column. That column's floor gets a try before a new stain does.
        for (uint64_t i = 0; i < state.basinCount; ++i) {
            Basin& basin = state.basins[i];
            if (basin.fluid != drop.fluid) continue;
            const int c = ColumnUnder(basin, stone.x);
            if (c < 0 || !basin.columns[c].grounded) continue;
            if (std::fabs(basin.columns[c].floorY - stone.y) > 0.65f * basin.columnWidth) continue;
            EnterBasin(state, drop, basin, c, stone);
            return;
        }
        const float vy = drop.vy;
        // The result is not needed: the drop ends with a splash whether or not the stone took its
        // volume.
        if (std::isfinite(drop.volume)) DepositOnStone(state, map, drop.fluid, stone, drop.volume, drop.vx * 0.25f);
        drop.life = 0.0f;
        Splash(state, {stone.x, stone.y - 1.6f}, drop.fluid, vy);
        return;
    }
    // Only falling drops with volume enter a surface, so ejecta can rise out of a basin without
    // being caught on the way.
    if (drop.volume > 0.0f && drop.vy > 0.0f && state.basinCount > 0) {
        const SurfaceCrossing crossing = FindSurface(state, drop.fluid, position, target, 2.0f, -1e30f);
        if (crossing.basin) {
            EnterBasin(state, drop, *crossing.basin, crossing.column, crossing.entry);
            return;
        }
    }
    drop.x = target.x;
    drop.y = target.y;
}

// Releases a drop whenever the timer runs out. Size, drift and pause vary with the release count
// instead of random numbers, so a source repeats the same sequence after every load.
void StepDripSource(LevelLiquidRenderState& state, LiquidDripSource& source) {
    source.timer -= kLiquidStep;
    if (source.timer > 0.0f) return;
    LiquidDrop* drop = FreeDrop(state);
    if (!drop) {
        // With no slot free it tries again in 0.12 s; released stays as it is, so the sequence
        // skips nothing.
        source.timer = 0.12f;
        return;
    }
    const uint32_t n = source.released;
    const float radius = (std::sqrt(source.size) * 0.52f + 0.48f) * (static_cast<float>(n % 3) * 0.12f + 1.88f);
    *drop = LiquidDrop{};
    drop->x = source.x;
    drop->y = source.y + 1.03f * radius;
    drop->vx = (static_cast<float>(n % 7) - 3.0f) * 1.25f;
    drop->vy = 8.0f;
    drop->fluid = source.fluid;
    drop->life = 4.0f;
    // Runs through the 21 values from 48 to 68 before repeating, scaled by the source's size.
    drop->volume = static_cast<float>((n * 17) % 21 + 48) * source.size;
    drop->radius = radius;
    source.released = n + 1;
    // Adding to the negative rest instead of overwriting it keeps the rhythm from drifting.
    source.timer += source.interval + static_cast<float>(n % 3) * 0.11f;
}

// Levels a basin: each border between two columns has a flow that the height difference speeds up
// and damping slows down, and the flow carries part of the higher side across. Liquid crossing to
// an ungrounded column goes to the runoff of that lip.
void StepBasinFlow(Basin& basin) {
    for (const Basin::Inlet& inlet : basin.inlets) basin.columns[inlet.column].depth += inlet.rate;
    // Changes are collected and applied after the loop, so every border sees the depths from
    // before the exchange and the result does not lean toward the direction of the loop.
    std::array<float, kBasinColumns> delta{};
    const float width = basin.columnWidth;
    for (int k = 0; k < kBasinPairs; ++k) {
        const BasinColumn& l = basin.columns[k];
        const BasinColumn& r = basin.columns[k + 1];
        float aL = 0.0f;
        float aR = 0.0f;
        if (l.grounded && r.grounded) {
            // Only liquid above the neighbour's floor can cross. With the left floor at 110
            // holding 6 and the right floor at 106, 2 of the 6 count.
            aL = std::max(l.depth - std::max(l.floorY - r.floorY, 0.0f), 0.0f);
            aR = std::max(r.depth - std::max(r.floorY - l.floorY, 0.0f), 0.0f);
        } else if (l.grounded) {
            aL = std::max(l.depth, 0.0f);
        } else if (r.grounded) {
            aR = std::max(r.depth, 0.0f);
        }
        const float flow = ((aL - aR) / width * kFlowGain * kLiquidStep + basin.flows[k]) * kFlowDamping;
        // At the flow limit of 120 the liquid moves one unit per step, so 1 / width of a column
        // passes.
        const float share = std::min(1.0f / width, 0.25f);
        float amount = 0.0f;
        bool rightward = true;
        if (flow < -kMaxFlow) {
            basin.flows[k] = -kMaxFlow;
            amount = share * aR;
            rightward = false;
        } else if (flow > kMaxFlow) {
            basin.flows[k] = kMaxFlow;
            amount = share * aL;
        } else {
            basin.flows[k] = flow;
            // Flow 60 over a width of 8 moves 0.0625 of the available depth. A column feeds two
            // borders at most, so with the limit of a quarter no more than half its depth leaves
            // in a step and the exchange cannot make it negative.
            const float fraction = std::min(std::fabs(flow) * kLiquidStep / width, 0.25f);
            rightward = flow >= 0.0f;
            amount = fraction * (rightward ? aL : aR);
        }
        const int from = rightward ? k : k + 1;
        const int to = rightward ? k + 1 : k;
        delta[from] -= amount;
        if (basin.columns[to].grounded) {
            delta[to] += amount;
        } else if (amount > 0.0f) {
            // Stored as volume, because the runoff does not work in column widths.
            basin.spills[k] += amount * width;
        }
        if (basin.spills[k] > 0.0f && basin.lips[k] != -1) {
            Runoff& runoff = basin.runoffs[basin.lips[k]];
            // A stain lets its overflow gather and drip, while a marker basin sends it off as a
            // stream with the speed of this border.
            if (basin.stain) {
                runoff.stainPool += basin.spills[k];
            } else {
                runoff.pendingSpill += basin.spills[k];
                runoff.outflowSpeed = std::fabs(basin.flows[k]);
            }
            basin.spills[k] = 0.0f;
        }
    }
    for (int i = 0; i < kBasinColumns; ++i) {
        BasinColumn& column = basin.columns[i];
        column.depth += delta[i];
        // A drain is gradual: depth 10 over a cap of 5 falls to 9.9 in one step. The liquid leaves
        // the scene. Without a drain the cap is infinite and the test never passes.
        if (column.depth > column.cap) column.depth -= (column.depth - column.cap) * kDrainShare;
    }
}

void SetLanding(Runoff& runoff, const FallingLiquid::Parcel& parcel, V2 point) {
    // The channel value doubles as the index: the stream and its two halves have a mark each.
    LandingMark& mark = runoff.landings[static_cast<size_t>(parcel.channel)];
    mark.x = point.x;
    mark.y = point.y;
    mark.timer = kLandingMarkLife;
}

// Moves a parcel toward the target; false once a basin or the stone took it.
bool MoveRunoff(LevelLiquidRenderState& state, const core::GameMap& map, LiquidColor fluid, Runoff& runoff,
                FallingLiquid::Parcel& parcel, V2 target) {
    // Tries a basin surface first, then a deposit on the stone, then a bounce. Callers must set
    // the amount to 0 on false, as the liquid already belongs to a basin.
    const V2 position{parcel.x, parcel.y};
    V2 hit;
    V2 before;
    const bool stone = HitsStone(map, position, target, &hit, &before);
    if (parcel.vy > 0.0f && state.basinCount > 0) {
        const float limit = stone ? VerticalFraction(position, target, hit) : 2.0f;
        // A film thinner than 0.055 is no surface here; the parcel goes on to the stone, where
        // DepositOnStone can still add it to the same basin.
        const SurfaceCrossing crossing = FindSurface(state, fluid, position, target, limit, 0.055f);
        if (crossing.basin) {
            const float m = parcel.amount;
            if (m > 0.0f && std::isfinite(m)) AddToColumn(*crossing.basin, crossing.column, m, parcel.vx * 0.22f);
            SetLanding(runoff, parcel, crossing.entry);
            return false;
        }
    }
    if (stone && parcel.vy > 0.0f &&
        DepositOnStone(state, map, fluid, hit, parcel.amount, parcel.vx * 0.22f)) {
        SetLanding(runoff, parcel, hit);
        return false;
    }
    if (stone) {
        // Goes back to the last free point, so that the next step does not start in stone.
        parcel.x = before.x;
        parcel.y = before.y;
        // If the target's x is free at the old height, the way sideways is open and the floor or
        // ceiling was hit, so vy turns round. Otherwise a wall was hit and vx does.
        if (!IsStone(map, {target.x, position.y})) {
            parcel.vy *= -0.27f;
        } else {
            parcel.vx *= -0.32f;
        }
        return true;
    }
    parcel.x = target.x;
    parcel.y = target.y;
    return true;
}

// Takes the amount as a strip as long as the way flown between two packets, 0.025 s. Amount 6 at
// speed 80 is 2 long and 3 thick, giving a radius of 2.16. Up to speed 20 the length stays at 0.5,
// which also avoids dividing by zero.
float ParcelRadius(const FallingLiquid::Parcel& parcel) {
    const float v = Length({parcel.vx, parcel.vy});
    const float r = v > 20.0f ? parcel.amount / (v * 0.025f) : parcel.amount / 0.5f;
    return std::min(r * 0.5f + 0.66f, 4.8f);
}

// t is the part of the step used up before the contact; only the rest is flown.
void MoveHalf(LevelLiquidRenderState& state, const core::GameMap& map, LiquidColor fluid, Runoff& runoff,
              FallingLiquid::Parcel& half, float t) {
    const V2 target = V2{half.x, half.y} + V2{half.vx, half.vy} * ((1.0f - t) * kLiquidStep);
    if (!MoveRunoff(state, map, fluid, runoff, half, target)) half.amount = 0.0f;
}

// Moves one parcel by a step. A stream that meets a body splits into a left and a right half,
// while a half that meets one only slides along it, so a packet never needs more than its three
// parcels.
void StepParcel(LevelLiquidRenderState& state, const core::GameMap& map, LiquidColor fluid, Runoff& runoff,
                FallingLiquid& packet, FallingLiquid::Parcel& parcel) {
    parcel.vy = std::min(parcel.vy + kGravityPerStep, kMaxFallSpeed);
    const V2 position{parcel.x, parcel.y};
    const V2 target = position + V2{parcel.vx, parcel.vy} * kLiquidStep;
    const float r = ParcelRadius(parcel);
    // Streams meet the bodies over the whole frame; the body's speed is spread over the frame's steps.
    const float perStep = 120.0f / static_cast<float>(std::max<uint32_t>(state.frameSteps, 1));
    const ObstacleHit hit = SweepObstacles(state.obstacles.data(), state.obstacleCount, position, target, r, perStep);
    if (!hit.hit) {
        if (!MoveRunoff(state, map, fluid, runoff, parcel, target)) parcel.amount = 0.0f;
        return;
    }
    const float u = Length(V2{parcel.vx, parcel.vy} - hit.velocity);
    const float s = std::clamp(u * 0.48f + 33.0f, 42.0f, 185.0f);
    const V2 n = hit.normal;
    // The two tangents of the contact. For a hit on the top, with normal (0, -1), they point left
    // and right.
    const V2 leftVelocity = V2{n.y, -n.x} * s + n * 3.0f + hit.velocity;
    const V2 rightVelocity = V2{-n.y, n.x} * s + n * 3.0f + hit.velocity;
    const V2 start = hit.contact + n * 0.32f;
    if (parcel.channel != FallingLiquid::kStream) {
        const V2 v = parcel.channel == FallingLiquid::kLeftHalf ? leftVelocity : rightVelocity;
        parcel.vx = v.x;
        parcel.vy = v.y;
        parcel.x = start.x;
        parcel.y = start.y;
        MoveHalf(state, map, fluid, runoff, parcel, hit.t);
        return;
    }
    packet.splitX = hit.contact.x;
    packet.splitY = hit.contact.y;
    // Setting splitAge makes StepRunoff move parcels 1 and 2 from the next step on instead of the
    // stream.
    packet.splitAge = packet.age;
    // The side that faces the impact gets more: n.x = 0 shares equally, 0.5 sends 78.5 percent
    // right, and from about 0.88 on one side gets it all. The two amounts add up to a.
    const float f = std::clamp(n.x * 0.57f + 0.5f, 0.0f, 1.0f);
    const float a = parcel.amount;
    parcel.amount = 0.0f;
    FallingLiquid::Parcel& left = packet.parcels[1];
    FallingLiquid::Parcel& right = packet.parcels[2];
    left = {start.x, start.y, leftVelocity.x, leftVelocity.y, (1.0f - f) * a, FallingLiquid::kLeftHalf};
    right = {start.x, start.y, rightVelocity.x, rightVelocity.y, f * a, FallingLiquid::kRightHalf};
    // The halves fly the rest of this step here. An empty half is skipped.
    if (left.amount > 0.0f) MoveHalf(state, map, fluid, runoff, left, hit.t);
    if (right.amount > 0.0f) MoveHalf(state, map, fluid, runoff, right, hit.t);
    // The cooldown belongs to the lip and limits how often a stream hitting a body takes slots
    // from the shared drops. The strength stops growing at speed 370.
    if (!(runoff.splashCooldown > 0.0f) && u >= 95.0f) {
        ReleaseDroplets(state, hit.contact, fluid, u < 370.0f ? u / 440.0f : 0.84090906f);
        runoff.splashCooldown = kSplitSplashCooldown;
    }
}

// Turns the gathered overflow into single drops of at most 18. A pool of 40 without further inflow
// falls as 18, 18 and 4, with kStainDripInterval between them; below 4 it waits.
void StepStainRunoff(LevelLiquidRenderState& state, Basin& basin, Runoff& runoff) {
    if (!(runoff.stainPool >= 4.0f)) return;
    runoff.stainDripTimer -= kLiquidStep;
    if (runoff.stainDripTimer > 0.0f) return;
    // When no slot is free the timer stays at zero, so the drop is tried again at the next step
    // and the pool loses nothing.
    runoff.stainDripTimer = 0.0f;
    LiquidDrop* drop = FreeDrop(state);
    if (!drop) return;
    const float pool = runoff.stainPool;
    *drop = LiquidDrop{};
    drop->x = runoff.lipX + 1.5f * runoff.direction;
    drop->y = runoff.lipY + 0.5f;
    drop->vx = 12.0f * runoff.direction;
    drop->vy = 4.0f;
    drop->life = 4.0f;
    drop->fluid = basin.fluid;
    drop->volume = std::min(pool, 18.0f);
    drop->radius = pool < 18.0f ? std::clamp(std::sqrt(pool) * 0.25f + 0.75f, 1.2f, 1.85f) : 1.8106601f;
    runoff.stainPool -= drop->volume;
    runoff.stainDripTimer = kStainDripInterval;
}

// Ages and moves the packets of each lip, then sends out a new one every third step with what has
// spilled since. Relies on StepBasinFlow having filled pendingSpill and outflowSpeed.
void StepRunoff(LevelLiquidRenderState& state, const core::GameMap& map, Basin& basin) {
    for (Runoff& runoff : basin.runoffs) {
        if (basin.stain) {
            StepStainRunoff(state, basin, runoff);
            continue;
        }
        runoff.splashCooldown -= kLiquidStep;
        for (LandingMark& mark : runoff.landings) mark.timer -= kLiquidStep;
        // Even the slowest overflow leaves at 10, so it gets clear of the lip. The slope then sets
        // the vertical part: 0.25 at speed 80 gives 20 downward.
        const float speed = std::clamp(runoff.outflowSpeed, 10.0f, 95.0f);
        const float startVy = std::clamp(runoff.slope * speed, -24.0f, 68.0f);
        const float sourceDepth = basin.columns[runoff.sourceColumn].depth;
        uint64_t kept = 0;
        for (uint64_t i = 0; i < runoff.packetCount; ++i) {
            FallingLiquid& packet = runoff.packets[i];
            packet.age += kLiquidStep;
            // A packet that landed nowhere in its lifetime disappears with its liquid.
            if (packet.age >= kPacketLife) continue;
            if (packet.splitAge < 0.0f) {
                if (packet.parcels[0].amount > 0.0f) {
                    StepParcel(state, map, basin.fluid, runoff, packet, packet.parcels[0]);
                }
            } else {
                for (int c = 1; c <= 2; ++c) {
                    if (packet.parcels[c].amount > 0.0f) {
                        StepParcel(state, map, basin.fluid, runoff, packet, packet.parcels[c]);
                    }
                }
            }
            const bool live = packet.parcels[0].amount > 0.0f || packet.parcels[1].amount > 0.0f ||
                              packet.parcels[2].amount > 0.0f;
            if (!live) continue;
            // Closes the gaps in place and keeps the packets in order of age; nothing is copied
            // while no packet has ended.
            if (kept != i) runoff.packets[kept] = packet;
            ++kept;
        }
        runoff.packetCount = kept;
        if (++runoff.emissionCounter < 3) continue;
        runoff.emissionCounter = 0;
        // With all packets in use the spill stays pending and leaves later in a larger packet.
        if (!(runoff.pendingSpill > 0.0f) || runoff.packetCount >= kMaxFallingPackets) continue;
        FallingLiquid packet;
        FallingLiquid::Parcel& stream = packet.parcels[0];
        stream.x = runoff.lipX;
        // Starts halfway up the liquid standing in the lip's column.
        stream.y = runoff.lipY - sourceDepth * 0.5f;
        stream.vx = speed * runoff.direction;
        stream.vy = startVy;
        stream.amount = runoff.pendingSpill;
        runoff.packets[runoff.packetCount++] = packet;
        runoff.pendingSpill = 0.0f;
    }
}

// a and b are the start and end of this step as fractions of the frame. Drops meet each body over
// that slice only: in step 1 of 4, a body going from 0 to 8 covers 2 to 4.
void StepScene(LevelLiquidRenderState& state, const core::GameMap& map, float a, float b) {
    std::array<LiquidObstacle, kMaxLiquidObstacles> stepObstacles{};
    for (uint64_t i = 0; i < state.obstacleCount; ++i) {
        const LiquidObstacle& o = state.obstacles[i];
        LiquidObstacle& s = stepObstacles[i];
        s = o;
        s.startX = o.startX + (o.endX - o.startX) * a;
        s.startY = o.startY + (o.endY - o.startY) * a;
        s.endX = o.startX + (o.endX - o.startX) * b;
        s.endY = o.startY + (o.endY - o.startY) * b;
    }
    for (LiquidDrop& drop : state.drops) {
        if (drop.life > 0.0f) StepDrop(state, map, drop, stepObstacles);
    }
    for (uint64_t i = 0; i < state.dripCount; ++i) StepDripSource(state, state.drips[i]);
    for (uint64_t i = 0; i < state.basinCount; ++i) StepBasinFlow(state.basins[i]);
    // The count is read again each time round, so a stain made by one basin's stream is already
    // stepped in this loop.
    for (uint64_t i = 0; i < state.basinCount; ++i) StepRunoff(state, map, state.basins[i]);
}

// The grounded columns on each side of x nearest to `target` away, at least `minimum` away.
struct SideColumns {
    int left = -1;
    int right = -1;
};

SideColumns FindSideColumns(const Basin& basin, float x, float minimum, float target, float scoreStart) {
    // A side without a grounded column that scores better than scoreStart stays -1, and callers
    // must check for that.
    SideColumns sides;
    float leftScore = scoreStart;
    float rightScore = scoreStart;
    for (int i = 0; i < kBasinColumns; ++i) {
        if (!basin.columns[i].grounded) continue;
        const float centre = basin.ColumnCentre(i);
        const float distance = std::fabs(centre - x);
        if (distance < minimum) continue;
        const float score = std::fabs(distance - target);
        if (centre < x) {
            if (score < leftScore) {
                leftScore = score;
                sides.left = i;
            }
        } else if (score < rightScore) {
            rightScore = score;
            sides.right = i;
        }
    }
    return sides;
}

bool Grounded(const Basin& basin, int i) { return i >= 0 && i < kBasinColumns && basin.columns[i].grounded; }

// Displaced liquid piles up around a side column and kicks the flow outward.
void PlaceWave(Basin& basin, int column, float amount, bool leftSide) {
    // With all neighbours grounded, 18 percent goes to the inner one, 30 to the outer, 12 to the
    // one beyond, and 40 stays. Shares without a place remain in rest, so the whole amount is
    // always kept. The amount is a depth, which can be moved as it is because the columns are
    // equally wide.
    const int inner = leftSide ? column + 1 : column - 1;
    const int outer = leftSide ? column - 1 : column + 1;
    const int far = leftSide ? column - 2 : column + 2;
    float rest = amount;
    if (Grounded(basin, inner)) {
        basin.columns[inner].depth += 0.18f * amount;
        rest -= 0.18f * amount;
    }
    if (Grounded(basin, outer)) {
        basin.columns[outer].depth += 0.3f * amount;
        rest -= 0.3f * amount;
        // Nested in the test of the outer column, so that no liquid jumps over a gap.
        if (Grounded(basin, far)) {
            basin.columns[far].depth += 0.12f * amount;
            rest -= 0.12f * amount;
        }
    }
    basin.columns[column].depth += rest;
    const float kick = std::min(9.0f * amount, 95.0f);
    // The border on the inner side is pushed outward, which keeps the wave from falling straight
    // back into the hollow.
    if (leftSide && column < kBasinPairs) basin.flows[column] -= kick;
    if (!leftSide && column > 0) basin.flows[column - 1] += kick;
}

void ColumnRange(const Basin& basin, float from, float to, int& first, int& last) {
    // Parts outside the basin are clamped to its end columns. For 78 to 122 in a basin at 0 with
    // width 8 the range is 9 to 15.
    first = std::clamp(static_cast<int>((from - basin.left) / basin.columnWidth), 0, kBasinColumns - 1);
    last = std::clamp(static_cast<int>((to - basin.left) / basin.columnWidth), 0, kBasinColumns - 1);
}

// Takes liquid from under a player's feet and piles it up on both sides. Sideways speed raises the
// share taken from 0.2 to 0.39 and a fall adds up to 0.24, so no column loses more than 63
// percent.
void MakeWaves(LevelLiquidRenderState& state, Basin& basin, V2 feet, V2 velocity, bool entered) {
    if (!(basin.columnWidth > 0.0f) || feet.x < basin.left - 22.0f || feet.x > basin.Right() + 22.0f) return;
    const float ex = std::clamp(velocity.x / 420.0f, -1.0f, 1.0f);
    const float strength = 0.2f + 0.19f * std::fabs(ex);
    const float ey = std::clamp(velocity.y / 520.0f, 0.0f, 1.0f);
    const float lift = 0.24f * ey;
    int first = 0;
    int last = 0;
    ColumnRange(basin, feet.x - 22.0f, feet.x + 22.0f, first, last);
    const SideColumns sides = FindSideColumns(basin, feet.x, 14.08f, 20.24f, 44.0f + basin.columnWidth);
    // Must come before anything is taken, as the liquid would have no column to go to.
    if (sides.left < 0 && sides.right < 0) return;
    float total = 0.0f;
    for (int i = first; i <= last; ++i) {
        BasinColumn& column = basin.columns[i];
        if (!column.grounded || !(column.depth > 0.0f)) continue;
        const float q = std::fabs(basin.ColumnCentre(i) - feet.x) / 22.0f;
        // Falls smoothly from 1 under the feet to 0.5 at 11 units and 0 at 22.
        const float g = q <= 1.0f ? 1.0f - q * q * (3.0f - 2.0f * q) : 0.0f;
        const float moved = (strength + lift) * column.depth * g;
        column.depth -= moved;
        total += moved;
    }
    if (total > 0.0f) {
        if (sides.left >= 0 && sides.right >= 0) {
            // Running right at full speed puts 81 percent in front and 19 behind; standing still
            // shares equally.
            const float right = (0.5f + 0.31f * ex) * total;
            PlaceWave(basin, sides.right, right, false);
            PlaceWave(basin, sides.left, total - right, true);
        } else if (sides.left >= 0) {
            PlaceWave(basin, sides.left, total, true);
        } else {
            PlaceWave(basin, sides.right, total, false);
        }
    }
    // Small amounts make no splash, and without having just entered the player must move faster
    // than 147. The speed passed is at least 85, above the threshold in Splash.
    if (basin.columnWidth * total > 8.0f && (entered || std::fabs(ex) > 0.35f)) {
        Splash(state, {feet.x, feet.y - 3.0f}, basin.fluid, std::max(std::fabs(ex), ey) * 145.0f + 85.0f);
    }
}

// Turns each living, free player into a body for the coming steps and makes waves for those
// wading. The wader remembers the last feet position and where the last wake was made.
void TakePlayers(LevelLiquidRenderState& state, const core::GameWorld& world, float dt) {
    for (int i = 0; i < kLiquidPlayerSlots; ++i) {
        LiquidWader& wader = state.waders[i];
        const core::Position* position = world.TryGetPlayerPosition(i);
        const core::Velocity* velocity = world.TryGetPlayerVelocity(i);
        const core::Health* health = world.TryGetPlayerHealth(i);
        const core::PlayerStateComponent* player = world.TryGetPlayerState(i);
        const core::CaptureState* capture = world.TryGetPlayerCapture(i);
        if (!position || !velocity || !health || !player || !health->alive || (capture && capture->isCaptured)) {
            // Forgetting everything here means that a player who comes back starts afresh instead
            // of sweeping over from the old place.
            wader = LiquidWader{};
            state.inLiquid[i] = 0;
            continue;
        }
        const V2 p{position->value.x, position->value.y};
        const V2 v{velocity->value.x, velocity->value.y};
        const V2 feet = p + V2{0.0f, kBodyRadius};
        Basin* immersion = nullptr;
        for (uint64_t b = 0; b < state.basinCount && !immersion; ++b) {
            Basin& basin = state.basins[b];
            const int c = ColumnUnder(basin, feet.x);
            if (c < 0 || !basin.columns[c].grounded) continue;
            const BasinColumn& column = basin.columns[c];
            // Counts as wading from 3 units above the surface to 5 below the floor, so small
            // differences between feet and ground do not end it.
            if (column.depth > 0.45f && column.floorY - column.depth - 3.0f <= feet.y &&
                feet.y <= column.floorY + 5.0f) {
                immersion = &basin;
            }
        }
        // Compares with the previous call before the flag is overwritten; entered is true just for
        // the first frame in the liquid.
        const bool entered = immersion && state.inLiquid[i] == 0;
        state.inLiquid[i] = immersion ? 1 : 0;
        auto addObstacle = [&](V2 from, V2 to) {
            if (state.obstacleCount >= kMaxLiquidObstacles) return;
            LiquidObstacle& o = state.obstacles[state.obstacleCount++];
            o = LiquidObstacle{from.x, from.y, to.x, to.y, kBodyRadius, kBodyRadius};
        };
        if (!std::isfinite(feet.x) || !std::isfinite(feet.y)) {
            wader = LiquidWader{};
            addObstacle(p, p);
            continue;
        }
        const float w = std::min(dt, 0.25f);
        // The longest believable move for this frame: 600 units per second over 0.1 s allow 174,
        // and 88 is always allowed.
        const float reach = std::max(Length(v) * w * 2.5f + 24.0f, 88.0f);
        // The first sight, a respawn or a jump beyond reach gives a body at rest. Otherwise the
        // obstacle would sweep across the map and hit everything between.
        if (!wader.valid || wader.spawnCounter != player->spawnCount ||
            Length(V2{wader.lastX, wader.lastY} - feet) > reach) {
            wader = LiquidWader{feet.x, feet.y, feet.x, feet.y, 0.12f, player->spawnCount, 1};
            addObstacle(p, p);
            continue;
        }
        const V2 previous{wader.lastX, wader.lastY};
        wader.lastX = feet.x;
        wader.lastY = feet.y;
        wader.wakeTimer = std::max(wader.wakeTimer - w, 0.0f);
        // previous is a feet position, so the radius is taken off again to get the body's centre.
        addObstacle(previous - V2{0.0f, kBodyRadius}, p);
        bool waves = false;
        if (!immersion) {
            wader.wakeX = feet.x;
            wader.wakeY = feet.y;
        } else if (std::fabs(v.x) <= 18.0f) {
            wader.wakeX = feet.x;
            wader.wakeY = feet.y;
            waves = entered;
        } else if (wader.wakeTimer > 0.0f || Length(feet - V2{wader.wakeX, wader.wakeY}) < 11.0f) {
            waves = entered;
        } else {
            wader.wakeTimer = 0.14f;
            wader.wakeX = feet.x;
            wader.wakeY = feet.y;
            waves = true;
        }
        if (waves) MakeWaves(state, *immersion, feet, v, entered);
    }
}

void PushRunoffs(Basin& basin, V2 x) {
    constexpr float kRadius2 = kExplosionPushRadius * kExplosionPushRadius;
    for (Runoff& runoff : basin.runoffs) {
        for (uint64_t i = 0; i < runoff.packetCount; ++i) {
            for (FallingLiquid::Parcel& parcel : runoff.packets[i].parcels) {
                if (!(parcel.amount > 0.0f)) continue;
                const V2 d = V2{parcel.x, parcel.y} - x;
                const float d2 = Dot(d, d);
                if (!(d2 < kRadius2)) continue;
                // Full at the centre, 0.5625 at half the radius and 0 at its edge.
                const float fall = (1.0f - d2 / kRadius2) * (1.0f - d2 / kRadius2);
                // A parcel exactly at the centre has no direction and goes straight up.
                V2 impulse{0.0f, -425.0f};
                if (d2 >= 1e-12f) {
                    const V2 n = d * (1.0f / std::sqrt(d2));
                    // The extra 65 upward lifts even parcels pushed sideways.
                    if (Dot(n, n) >= 0.01f) impulse = {n.x * 360.0f, n.y * 360.0f - 65.0f};
                }
                parcel.vx = std::clamp(parcel.vx + impulse.x * fall, -400.0f, 400.0f);
                parcel.vy = std::clamp(parcel.vy + impulse.y * fall, -300.0f, 720.0f);
            }
        }
    }
}

struct Lcg {
    uint32_t x = 0;
    float Next() {
        x = x * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the result is at least 0 and stays below 1.
        return static_cast<float>(x >> 8) / 16777216.0f;
    }
};

// Digs a hollow into the basin around an explosion at x, throws part of the liquid out as drops
// and piles the rest up at both sides. How strongly depends on the distance to the nearest surface
// with a free line to the blast.
void BlastCrater(LevelLiquidRenderState& state, const core::GameMap& map, Basin& basin, V2 x, int markerSlot,
                 int basinIndex) {
    if (x.x < basin.left - kCraterReach || x.x > basin.Right() + kCraterReach || x.y < basin.top - kCraterReach ||
        x.y > basin.bottom + 2.0f) {
        return;
    }
    int target = -1;
    float nearest = kCraterReach;
    V2 surface;
    for (int i = 0; i < kBasinColumns; ++i) {
        const BasinColumn& column = basin.columns[i];
        if (!column.grounded || !(column.depth >= 0.45f) || !(column.floorY + 1.0f >= x.y)) continue;
        const V2 s{basin.ColumnCentre(i), column.floorY - column.depth};
        const float distance = Length(s - x);
        if (!(distance < nearest)) continue;
        const V2 probe = distance > 0.65f ? x + (s - x) * (0.65f / distance) : s;
        if (IsStone(map, probe) || HitsStone(map, probe, s, nullptr)) continue;
        nearest = distance;
        target = i;
        surface = s;
    }
    if (target < 0) return;
    // 1 up to a distance of 24, 0.5 at 53 and 0 at 82. At 0.5 the hollow has a radius of 95 and
    // its flat middle one of 20.
    const float s = std::clamp((kCraterReach - nearest) / 58.0f, 0.0f, 1.0f);
    const float radius = 68.0f + 54.0f * s;
    const float inner = 40.0f * s;
    if (!std::isfinite(x.x) || !(basin.columnWidth > 0.0f) || x.x < basin.left - radius ||
        x.x > basin.Right() + radius) {
        return;
    }
    int first = 0;
    int last = 0;
    ColumnRange(basin, x.x - radius, x.x + radius, first, last);
    const SideColumns sides =
        FindSideColumns(basin, x.x, 0.64f * radius, 0.92f * radius, 2.0f * radius + basin.columnWidth);
    // Leaves before any depth is taken, since without a side column it could not be put back.
    if ((sides.left < 0 && sides.right < 0) || first > last) return;
    float total = 0.0f;
    for (int i = first; i <= last; ++i) {
        BasinColumn& column = basin.columns[i];
        if (!column.grounded || !(column.depth > 0.0f)) continue;
        const float q = (std::fabs(basin.ColumnCentre(i) - x.x) - inner) / (radius - inner);
        const float g = q < 0.0f ? 1.0f : q > 1.0f ? 0.0f : 1.0f - q * q * (3.0f - 2.0f * q);
        // At full strength the columns within inner are emptied completely; toward the radius the
        // share falls smoothly to 0.
        const float moved = s * column.depth * g;
        column.depth -= moved;
        total += moved;
    }
    const float volume = basin.columnWidth * total;
    if (total > 0.0f && volume >= 4.0f) {
        const float speed = std::clamp(6.2f * std::sqrt(volume), 65.0f, 265.0f);
        // Between 16 and 27 percent of the displaced volume is divided among the 18 drops.
        const float each = (s * 0.11f + 0.16f) * volume / 18.0f;
        // Seeded from the marker's slot and the basin's index, so the same explosion always throws
        // the same pattern.
        Lcg random{static_cast<uint32_t>(31 * markerSlot + 1 + basinIndex)};
        float ejected = 0.0f;
        for (int j = 0; j < kEjecta; ++j) {
            const float r1 = random.Next();
            const float r2 = random.Next();
            const float q = j % 2 == 0 ? -1.0f : 1.0f;
            // The drops go out in pairs, left and right, and each pair takes the next ninth of the
            // way outward. Outer ones fly faster sideways and less high.
            const float f = (r1 + static_cast<float>(j >> 1)) / 9.0f;
            const V2 point{x.x + (f * 34.0f + 5.0f) * q, surface.y - 1.4f - 3.0f * r2};
            if (IsStone(map, point)) continue;
            const float r3 = random.Next();
            const float r4 = random.Next();
            const float r5 = random.Next();
            LiquidDrop* drop = FreeDrop(state);
            if (!drop) continue;
            *drop = LiquidDrop{};
            drop->x = point.x;
            drop->y = point.y;
            drop->vx = (r3 * 70.0f + f * 163.0f + 37.0f) * q;
            drop->vy = -speed * (r4 * 0.65f + 0.69f - f * 0.35f);
            drop->radius = std::clamp((r5 * 0.14f + 0.12f) * std::sqrt(each) + 0.9f, 0.9f, 2.85f);
            drop->fluid = basin.fluid;
            drop->life = 3.4f;
            drop->volume = each;
            // Counts only drops that were really released. What stone or a lack of slots held back
            // stays in total and goes into the side waves.
            ejected += each;
        }
        total -= ejected / basin.columnWidth;
    }
    if (total > 0.0f) {
        if (sides.left >= 0 && sides.right >= 0) {
            PlaceWave(basin, sides.left, total * 0.5f, true);
            PlaceWave(basin, sides.right, total * 0.5f, false);
        } else if (sides.left >= 0) {
            PlaceWave(basin, sides.left, total, true);
        } else {
            PlaceWave(basin, sides.right, total, false);
        }
    }
    if (s > 0.0f) {
        for (int k = first; k < last; ++k) {
            if (!basin.columns[k].grounded || !basin.columns[k + 1].grounded) continue;
            // Signed distance from the blast to the border between the two columns. It gives the
            // direction of the outward push; a border almost under the blast has no clear side and
            // is skipped.
            const float b = basin.left + static_cast<float>(k + 1) * basin.columnWidth - x.x;
            if (std::fabs(b) < 0.2f * basin.columnWidth) continue;
            basin.flows[k] += (b > 0.0f ? 1.0f : -1.0f) * s * 105.0f * std::max(1.0f - std::fabs(b) / radius, 0.0f);
        }
    }
}

// Applies each explosion once, although its marker stays active over many frames, by comparing
// every slot with its copy from the previous call.
void TakeExplosions(LevelLiquidRenderState& state, const core::GameMap& map, const core::GameState& game) {
    for (int i = 0; i < kLiquidTimedMarkers; ++i) {
        const core::ExplosionMarker& marker = game.explosions[static_cast<size_t>(i)];
        const LiquidTimedMarker copy = state.timedMarkers[i];
        state.timedMarkers[i] = {marker.position.x, marker.position.y, marker.timeLeft, marker.ownerId,
                                 static_cast<uint8_t>(marker.active ? 1 : 0)};
        if (!marker.active) continue;
        const V2 x{marker.position.x, marker.position.y};
        // The same explosion keeps its owner and place, and its time does not rise. A slot reused
        // on the same spot shows by its time jumping up and counts as new.
        const bool same = copy.active && copy.ownerId == marker.ownerId &&
                          Length(x - V2{copy.x, copy.y}) <= 1.0f && marker.timeLeft <= copy.time + 0.025f;
        if (same) continue;
        for (uint64_t b = 0; b < state.basinCount; ++b) {
            PushRunoffs(state.basins[b], x);
            BlastCrater(state, map, state.basins[b], x, i, static_cast<int>(b));
        }
    }
}

float InletRate(float p1, float columnWidth) {
    // f is the volume per second, limited to 200. For p1 = 30 and a width of 8 it is 60, or 0.5
    // per step, and the depth rises by 0.0625 per step.
    const float f = 2.0f * p1;
    const float rate = f < 0.0f ? 0.0f : f <= 200.0f ? f / 120.0f : 1.6666667f;
    return rate / columnWidth;
}

// The walk of a level or film marker: the contiguous grounded stretch under y around column c.
void FillStretch(Basin& basin, int c, float y, float limit) {
    // y is the wanted surface, so a column takes part while its floor lies below it. A column
    // without floor, or one rising above y, ends the stretch.
    auto below = [&](int i) { return basin.columns[i].grounded && y < basin.columns[i].floorY; };
    if (!below(c)) return;
    while (c > 0 && below(c - 1)) --c;
    for (; c < kBasinColumns && below(c); ++c) {
        BasinColumn& column = basin.columns[c];
        // Never lowers what another marker has filled. With y at 100 and a floor at 106, a level
        // gives depth 6 and a film with limit 2 gives 2.
        column.depth = std::max(column.depth, std::min(limit, column.floorY - y));
    }
}

// Builds the scene anew from the markers. The first pass makes sources and basins, the second
// applies levels, films, drains and inlets, which need the basins and may come before them in the
// decor list.
void LoadMarkers(LevelLiquidRenderState& state, const core::GameMap& map, const application::MapVisual& visual,
                 float time, uint64_t key) {
    // Drops, stains, waders and leftover time go as well. The storage pointers are cleared too,
    // and PrepareLevelLiquids sets them afterwards.
    state = LevelLiquidRenderState{};
    state.lastTime = time;
    state.contentKey = key;
    if (key == 0) return;
    uint64_t markerBasins = 0;
    for (const application::MapDecor& item : visual.decor) {
        if (!IsLiquidMarker(visual, item)) continue;
        const Marker marker = ClassifyMarker(item.surface.asset);
        const float p1 = item.surface.scale.x;
        const float p2 = item.surface.scale.y;
        if (marker.kind == MarkerKind::Drip) {
            if (state.dripCount >= kMaxDripSources || IsStone(map, {item.position.x, item.position.y})) continue;
            const uint64_t index = state.dripCount++;
            // Spreads the sources over the cycle by their index, so they do not drip in unison.
            // Index 1 gives t = 0.32, and with h = 1 a first drop after 0.62 s and an interval of
            // 1.49 s.
            const float t = static_cast<float>((index * 17) % 53) / 53.0f;
            const float h = std::clamp(p2, 0.5f, 24.0f);
            LiquidDripSource& source = state.drips[index];
            source.x = item.position.x;
            source.y = item.position.y;
            source.fluid = marker.fluid;
            source.timer = 1.45f * t * h + 0.15f;
            source.interval = (0.78f * t + 1.24f) * h;
            source.size = std::clamp(p1, 0.08f, 2.0f);
        } else if (marker.kind == MarkerKind::Basin) {
            if (markerBasins >= kMaxMarkerBasins) continue;
            const float width = item.size.x;
            const float height = item.size.y;
            // Keeps the columns between 1 and 24 units wide; NaN sizes fail the test as well.
            if (!(width >= 96.0f && width <= 2304.0f && height >= 4.0f && height <= 256.0f)) continue;
            Basin basin;
            basin.left = item.position.x - width * 0.5f;
            basin.columnWidth = width / static_cast<float>(kBasinColumns);
            basin.top = item.position.y - height * 0.5f;
            basin.bottom = item.position.y + height * 0.5f;
            basin.fluid = marker.fluid;
            FindColumns(basin, map);
            // A basin with hardly any floor is dropped and does not use up one of the places for
            // marker basins.
            if (GroundedCount(basin) < 3) continue;
            BuildRunoff(basin, map);
            state.basins[state.basinCount++] = std::move(basin);
            ++markerBasins;
        }
    }
    for (const application::MapDecor& item : visual.decor) {
        if (!IsLiquidMarker(visual, item)) continue;
        const Marker marker = ClassifyMarker(item.surface.asset);
        if (marker.kind == MarkerKind::None || marker.kind == MarkerKind::Basin || marker.kind == MarkerKind::Drip) {
            continue;
        }
        const float x = item.position.x;
        const float y = item.position.y;
        for (uint64_t b = 0; b < state.basinCount; ++b) {
            Basin& basin = state.basins[b];
            if (basin.fluid != marker.fluid || !(basin.top <= y && y <= basin.bottom)) continue;
            const int c = ColumnUnder(basin, x);
            switch (marker.kind) {
                case MarkerKind::Level:
                    if (c >= 0) FillStretch(basin, c, y, std::numeric_limits<float>::infinity());
                    break;
                case MarkerKind::Film:
                    if (c >= 0) FillStretch(basin, c, y, item.size.y);
                    break;
                case MarkerKind::Drain:
                    for (int i = 0; i < kBasinColumns; ++i) {
                        BasinColumn& column = basin.columns[i];
                        if (!column.grounded) continue;
                        if (std::fabs(basin.ColumnCentre(i) - x) > item.size.x * 0.5f) continue;
                        if (std::fabs(column.floorY - y) > item.size.y * 0.5f) continue;
                        // The cap is the depth at which the surface stands at the marker's y,
                        // never below 0. Where several drains overlap, the lowest cap holds.
                        column.cap = std::min(column.cap, std::max(column.floorY - y, 0.0f));
                    }
                    break;
                case MarkerKind::Inlet:
                    if (c >= 0 && basin.columns[c].grounded && basin.inlets.size() < kMaxInlets) {
                        basin.inlets.push_back({static_cast<uint64_t>(c), InletRate(item.surface.scale.x, basin.columnWidth)});
                    }
                    break;
                default:
                    break;
            }
        }
    }
    // Basins with an inlet are run ahead, so their streams are already flowing in the first frame.
    // No bodies exist yet at this point, and stains created on the way have no inlets and are
    // skipped.
    for (uint64_t b = 0; b < state.basinCount; ++b) {
        if (state.basins[b].inlets.empty()) continue;
        for (int i = 0; i < kSettlingSteps; ++i) {
            StepBasinFlow(state.basins[b]);
            StepRunoff(state, map, state.basins[b]);
        }
    }
}

}  // namespace

const LevelLiquidRenderState& LevelLiquidScene() { return *liquid; }

// Clears the content key and pointers too, so the next preparation with markers loads them from
// scratch.
void ResetLevelLiquids() { *liquid = LevelLiquidRenderState{}; }

// Called with the current time: checks for changes, takes in players and explosions, then steps
// the scene. The inputs come first because the steps use the obstacles gathered from them. A time
// that is not finite leaves the scene as it was.
void PrepareLevelLiquids(const core::GameMap& map, const application::MapVisual& visual, float time,
                         const core::GameState* game) {
    if (!std::isfinite(time)) return;
    LevelLiquidRenderState& state = *liquid;
    // Compares addresses, sizes and the revision, which is far cheaper than hashing the content
    // every frame. Without markers the terrain is not compared, as nothing depends on it.
    const bool same = state.decorList == visual.decor.data() && state.decorCount == visual.decor.size() &&
                      state.layerList == visual.layers.data() &&
                      (state.contentKey == 0 ||
                       (state.shapeList == map.shapes.data() && state.shapeCount == map.shapes.size() &&
                        state.tileStorage == map.tiles.data() && state.mapRevision == map.revision));
    if (same) {
        // A clock that has gone back means a restart. The content is the same, so the known key
        // serves.
        if (time < state.lastTime) LoadMarkers(state, map, visual, time, state.contentKey);
    } else {
        const uint64_t key = LiquidContentKey(map, visual);
        // Moved storage with equal content keeps the simulation running.
        if (key != state.contentKey || time < state.lastTime) LoadMarkers(state, map, visual, time, key);
    }
    state.decorList = visual.decor.data();
    state.decorCount = visual.decor.size();
    state.layerList = visual.layers.data();
    state.shapeList = map.shapes.data();
    state.shapeCount = map.shapes.size();
    state.tileStorage = map.tiles.data();
    state.mapRevision = map.revision;
    if (state.dripCount == 0 && state.basinCount == 0) return;
    const float dt = std::clamp(time - state.lastTime, 0.0f, kMaxFrameTime);
    state.accumulator += static_cast<double>(dt);
    state.lastTime = time;
    // Bodies are gathered anew each frame; without this, old ones would stay when no game is
    // passed.
    state.obstacleCount = 0;
    if (game && state.basinCount > 0) {
        if (game->world && dt > 0.0f) TakePlayers(state, *game->world, dt);
        TakeExplosions(state, map, *game);
    }
    // The tiny addition makes up for rounding, so time that is a hair short of a whole step still
    // counts. Whatever is not stepped stays in the accumulator for the next frame; at 60 frames
    // per second this gives two steps.
    const int n = std::min(static_cast<int>((state.accumulator + 1e-8) / static_cast<double>(kLiquidStep)),
                           kMaxStepsPerFrame);
    // StepParcel divides by this, so it is at least 1 even in a frame without steps.
    state.frameSteps = static_cast<uint32_t>(std::max(n, 1));
    for (int i = 0; i < n; ++i) {
        state.accumulator -= static_cast<double>(kLiquidStep);
        StepScene(state, map, static_cast<float>(i) / static_cast<float>(n),
                  static_cast<float>(i + 1) / static_cast<float>(n));
    }
}

}  // namespace infra::render_internal
