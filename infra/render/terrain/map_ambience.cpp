/*
 * Keeps a field of drifting particles filled around the camera and draws it. Each frame
 * DrawMapAmbient turns the screen into a world box, packs the numbers of the frame into a Frame,
 * moves the held particles and drops those that left the box. Fill then searches the grid for
 * particles to add, and DrawParticles paints the list. The list lives on between frames in
 * AmbientRenderState, so the order matters: the survivors must be settled before Fill, which reads
 * them to avoid duplicates and to know how much room is left.
 */
#include "infra/render/terrain/map_ambience.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <tuple>

#include "infra/render/effects/effect_hash.h"

namespace infra::render_internal {
namespace {

constexpr uint32_t kSeedSalt = 0x616d6269u;
constexpr uint32_t kGolden = 0x9e3779b9u;
constexpr uint32_t kColumnPrime = 73856093u;
constexpr uint32_t kRowPrime = 19349663u;
constexpr uint32_t kKindPrime = 83492791u;
constexpr uint32_t kExistSalt = 2641u;
constexpr float kMaxProbability = 0.16f;
constexpr float kMaxSpeed = 4.0f;
constexpr float kDriftX = 12.0f;
constexpr float kFallStreak = 200.0f;
constexpr float kFallOther = 30.0f;
constexpr float kSwayAmplitude = 9.0f;
constexpr float kSwayRate = 0.7f;
// Twice kSwayAmplitude, as the two sines in PositionOf differ by at most 2. Fill widens its column
// search by this, so the two constants must change together.
constexpr float kSwayReach = 18.0f;  // the most a flake's sway moves it
constexpr float kBoxMargin = 16.0f;
// Keeps cell indices within int32_t, to which Fill narrows them, and keeps the product of columns,
// rows and four places within 64 bits.
constexpr int64_t kCellLimit = 100000000;
constexpr int kStrideTries = 64;
constexpr float kTwoPi = 6.28318531f;
constexpr uint8_t kMotes = 1;
constexpr uint8_t kFlakes = 2;
constexpr uint8_t kStreaks = 3;
constexpr uint8_t kSparks = 4;

// Maps a hash to [0, 1). A float holds 24 bits exactly, so the largest result is 16777215 /
// 16777216 and 1 is never reached.
float H24(uint32_t v) { return static_cast<float>(EffectHash(v) & 0xFFFFFFu) / 16777216.0f; }

struct Frame {
    float probability = 0.0f;
    float drift = 0.0f;
    float fall = 0.0f;
    float time = 0.0f;
    uint8_t kind = 0;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;  // grown box
};

// Depends only on seed and probability, so a particle does not flicker between frames. Raising the
// density keeps those already there and adds more, since only the threshold moves.
bool Exists(const Frame& f, uint32_t seed) { return H24(seed + kExistSalt) < f.probability; }

// The cell is where the particle started, not where it is now. In column 2 with a hash of 0.5 and
// a drift of 10, x is 64 * 2.5 + 12 * 10 = 280. Subtracting sin(phase) makes the sway zero at time
// 0.
Vector2 PositionOf(const Frame& f, int32_t cellX, int32_t cellY, uint32_t seed) {
    float x = kAmbientCell * (static_cast<float>(cellX) + H24(seed)) + kDriftX * f.drift;
    const float y = kAmbientCell * (static_cast<float>(cellY) + H24(seed + 1)) + f.fall * f.drift;
    if (f.kind == kFlakes) {
        const float phase = kTwoPi * H24(seed + 7);
        x += kSwayAmplitude * (std::sin(kSwayRate * f.time + phase) - std::sin(phase));
    }
    return Vector2{x, y};
}

bool InBox(const Frame& f, Vector2 p) { return p.x >= f.left && p.x <= f.right && p.y >= f.top && p.y <= f.bottom; }

// Floors instead of truncating, so -10 lands in cell -1 and the cells on both sides of zero stay
// equally wide.
int64_t CellIndex(float world) {
    return std::clamp(static_cast<int64_t>(std::floor(static_cast<double>(world) / kAmbientCell)), -kCellLimit,
                      kCellLimit);
}

void Fill(AmbientRenderState& ambient, const Frame& f, uint32_t mapSeed) {
    const float reach = f.kind == kFlakes ? kSwayReach : 0.0f;
    // Undoes the drift to find the starting cells of particles that are in the box now. With a
    // left edge at 0, a drift of 10 and no sway, -120 / 64 gives column -2.
    const int64_t firstColumn = CellIndex(f.left - kDriftX * f.drift - reach);
    const int64_t lastColumn = CellIndex(f.right - kDriftX * f.drift + reach);
    const int64_t firstRow = CellIndex(f.top - f.fall * f.drift);
    const int64_t lastRow = CellIndex(f.bottom - f.fall * f.drift);
    const uint64_t nx = static_cast<uint64_t>(lastColumn - firstColumn + 1);
    const uint64_t ny = static_cast<uint64_t>(lastRow - firstRow + 1);
    const uint64_t places = 4u * nx * ny;

    const uint32_t columnHash = static_cast<uint32_t>(firstColumn) * kColumnPrime;
    const uint32_t rowHash = static_cast<uint32_t>(firstRow) * kRowPrime;
    const uint64_t start = EffectHash(rowHash ^ mapSeed ^ f.kind ^ columnHash) % places;
    uint64_t stride = 1;
    // A stride that shares no factor with places visits each place once before repeating: 8 places
    // from 0 by 3 go 0, 3, 6, 1, 4, 7, 2, 5. If no try succeeds, the stride of 1 still has that
    // property, only less scattered.
    const uint64_t first = EffectHash(mapSeed ^ static_cast<uint32_t>(f.kind) * kGolden) % places + 1;
    for (int t = 0; t < kStrideTries; ++t) {
        if (std::gcd(first + t, places) == 1) {
            stride = first + t;
            break;
        }
    }

    // Sorted for the binary search below. New particles need not be added, because the walk never
    // returns to a place within one call.
    std::vector<std::tuple<int32_t, int32_t, uint8_t>> held;
    held.reserve(ambient.particles.size());
    for (const AmbientParticle& p : ambient.particles) held.emplace_back(p.cellX, p.cellY, p.place);
    std::sort(held.begin(), held.end());

    const uint32_t kindSeed = static_cast<uint32_t>(f.kind) * kKindPrime ^ EffectHash(mapSeed);
    // Bounds the work of a frame: 32 by 18 cells hold 2304 places, of which 2048 are tried.
    const uint64_t visits = std::min<uint64_t>(places, kAmbientVisits);
    uint64_t i = start;
    for (uint64_t k = 0; k < visits && ambient.particles.size() < kAmbientCapacity; ++k, i = (i + stride) % places) {
        // Splits the index into place and row-major cell: with 10 columns, 47 is place 3 of cell
        // 11, at column 1 and row 1 of the range.
        const uint8_t place = static_cast<uint8_t>(i % 4);
        const int32_t cellX = static_cast<int32_t>(firstColumn + static_cast<int64_t>((i / 4) % nx));
        const int32_t cellY = static_cast<int32_t>(firstRow + static_cast<int64_t>((i / 4) / nx));
        if (std::binary_search(held.begin(), held.end(), std::make_tuple(cellX, cellY, place))) continue;
        const uint32_t seed = EffectHash(static_cast<uint32_t>(place) * kGolden ^ kindSeed ^
                                         static_cast<uint32_t>(cellX) * kColumnPrime ^
                                         static_cast<uint32_t>(cellY) * kRowPrime);
        if (!Exists(f, seed)) continue;
        const Vector2 at = PositionOf(f, cellX, cellY, seed);
        if (!InBox(f, at)) continue;
        ambient.particles.push_back(AmbientParticle{cellX, cellY, place, f.kind, mapSeed, seed, true, at});
    }
}

void DrawParticles(const AmbientRenderState& ambient, const Camera2D& camera) {
    BeginMode2D(camera);
    for (const AmbientParticle& p : ambient.particles) {
        switch (p.kind) {
            case kStreaks:
                DrawLineEx(p.position, Vector2{p.position.x - 3.0f, p.position.y + 12.0f}, 1.0f,
                           Color{100, 160, 200, 60});
                break;
            case kSparks:
                DrawCircleV(p.position, 1.0f, Color{245, 160, 70, 90});
                break;
            case kFlakes:
                DrawCircleV(p.position, 2.0f, Color{200, 220, 240, 65});
                break;
            default:
                DrawCircleV(p.position, 1.0f, Color{200, 220, 240, 65});
                break;
        }
    }
    EndMode2D();
}

}  // namespace

float AmbientProbability(float density) { return kMaxProbability * std::min(density, 1.0f); }

void DrawMapAmbient(const application::MapVisual& visual, const Camera2D& camera, float time,
                    MapVisualRenderState* state) {
    // The negated test also turns away a NaN density.
    if (visual.ambience == 0 || !(visual.ambienceDensity > 0.0f)) {
        if (state != nullptr) state->ambient.reset();
        return;
    }
    static AmbientRenderState fallback;
    if (state != nullptr && !state->ambient) state->ambient = std::make_shared<AmbientRenderState>();
    AmbientRenderState& ambient = state != nullptr ? *state->ambient : fallback;
    const uint64_t drawingHash = state != nullptr ? state->drawingHash : 0;
    const uint32_t revision = state != nullptr ? state->mapRevision : 0;
    const uint32_t mapSeed =
        (static_cast<uint32_t>(drawingHash >> 32) ^ static_cast<uint32_t>(drawingHash)) ^ kSeedSalt;
    if (!ambient.valid || ambient.kind != visual.ambience || ambient.mapRevision != revision ||
        ambient.drawingHash != drawingHash || time < ambient.lastTime) {
        ambient.particles.clear();
        ambient.kind = visual.ambience;
        ambient.mapRevision = revision;
        ambient.drawingHash = drawingHash;
        ambient.valid = true;
    }
    ambient.lastTime = time;

    const float width = static_cast<float>(GetScreenWidth());
    const float height = static_cast<float>(GetScreenHeight());
    const Vector2 corners[4] = {GetScreenToWorld2D(Vector2{0.0f, 0.0f}, camera),
                                GetScreenToWorld2D(Vector2{width, 0.0f}, camera),
                                GetScreenToWorld2D(Vector2{0.0f, height}, camera),
                                GetScreenToWorld2D(Vector2{width, height}, camera)};
    Frame f;
    // All four corners are needed because a rotated camera can put any of them at an extreme.
    f.left = f.right = corners[0].x;
    f.top = f.bottom = corners[0].y;
    for (const Vector2& c : corners) {
        f.left = std::min(f.left, c.x);
        f.right = std::max(f.right, c.x);
        f.top = std::min(f.top, c.y);
        f.bottom = std::max(f.bottom, c.y);
    }
    const uint8_t kind = visual.ambience;
    const bool finite = std::isfinite(visual.ambienceDensity) && std::isfinite(visual.ambienceSpeed) &&
                        std::isfinite(time) && std::isfinite(f.left) && std::isfinite(f.right) &&
                        std::isfinite(f.top) && std::isfinite(f.bottom);
    if (kind < kMotes || kind > kSparks || !finite) {
        ambient.particles.clear();
        ambient.count = 0;
        return;
    }
    f.kind = kind;
    f.time = time;
    f.probability = AmbientProbability(visual.ambienceDensity);
    f.drift = std::clamp(visual.ambienceSpeed, 0.0f, kMaxSpeed) * time;
    f.fall = kind == kStreaks ? kFallStreak : kFallOther;
    // Covers what a particle draws beyond its position, such as a streak that hangs 12 units below
    // it.
    f.left -= kBoxMargin;
    f.top -= kBoxMargin;
    f.right += kBoxMargin;
    f.bottom += kBoxMargin;

    // Compacts the list in place; kept never passes the element being read. Existence is tested
    // again because the density may have fallen.
    size_t kept = 0;
    for (AmbientParticle& p : ambient.particles) {
        if (p.kind != kind || p.mapSeed != mapSeed || !Exists(f, p.seed)) continue;
        const Vector2 at = PositionOf(f, p.cellX, p.cellY, p.seed);
        if (!InBox(f, at)) continue;
        p.position = at;
        ambient.particles[kept++] = p;
    }
    ambient.particles.resize(kept);
    Fill(ambient, f, mapSeed);
    ambient.count = static_cast<uint32_t>(ambient.particles.size());
    DrawParticles(ambient, camera);
}

}  // namespace infra::render_internal
