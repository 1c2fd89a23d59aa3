/*
 * Turns the lowest solid terrain of a map into a black fade across the bottom of the screen.
 * GetWorldAbyssRange derives the fade's start and end in world units and holds them in one
 * process-wide cache entry until the map's key changes or ResetWorldAbyss clears it.
 * DrawWorldAbyss projects that range through the camera, paints it as stacked gradient bands and
 * fills the rows below with black. A range of (0, 0) means no fade, and the draw then returns
 * early.
 */
#include "infra/render/world/world_abyss.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/game_map.h"

namespace infra::render_internal {
namespace {

constexpr float kFadeGap = 32.0f;        // world units between the terrain and the fade
constexpr float kDeathMargin = 64.0f;    // the fade is black this far above the death limit
constexpr float kMaxFadeHeight = 1280.0f;
// Bounds the gradient calls per frame: a taller fade gets taller bands, not more of them.
constexpr int kMaxBands = 64;
constexpr float kMaxRotation = 0.001f;

// Compares addresses, counts, sizes and the revision, never the contents, so an edit made in place
// is noticed through the revision.
struct AbyssKey {
    const core::GameMap* map = nullptr;
    uint32_t revision = 0;
    const void* shapes = nullptr;
    uint64_t shapeCount = 0;
    const void* tiles = nullptr;
    uint64_t tileCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool vectorMode = false;
    bool world = false;
    bool operator==(const AbyssKey&) const = default;
};

struct AbyssCache {
    bool valid = false;
    AbyssKey key;
    AbyssRange range;
};

AbyssCache& Cache() {
    static AbyssCache cache;
    return cache;
}

AbyssKey KeyOf(const core::GameMap& map) {
    return AbyssKey{&map,         map.revision, map.shapes.data(), map.shapes.size(), map.tiles.data(),
                    map.tiles.size(), map.width, map.height,        map.vectorMode,    map.world};
}

bool IsSolidKind(uint8_t kind) {
    return kind == static_cast<uint8_t>(core::TileType::Solid) || kind == static_cast<uint8_t>(core::TileType::NoHook);
}

// World y of the lower edge of the lowest solid terrain, or the playable bottom when there is
// none. In vector mode the result is also capped at the playable bottom.
float TerrainBottom(const core::GameMap& map) {
    const float playableBottom = map.PlayableBounds().maxY;
    if (map.vectorMode) {
        bool found = false;
        float bottom = 0.0f;
        for (const core::MapShape& shape : map.shapes) {
            if (!IsSolidKind(shape.type)) continue;
            bottom = found ? std::max(bottom, shape.bounds.maxY) : shape.bounds.maxY;
            found = true;
        }
        return found ? std::min(bottom, playableBottom) : playableBottom;
    }
    // Tiles are stored row by row, so the first solid one found from the end lies in the lowest
    // solid row. With width 50, index 120 is in row 2 and the bottom is 3 tile sizes.
    for (size_t i = map.tiles.size(); i-- > 0;) {
        if (!IsSolidKind(map.tiles[i].type)) continue;
        if (map.width <= 0) break;
        const size_t row = i / static_cast<size_t>(map.width);
        return static_cast<float>(row + 1) * core::kTileSize;
    }
    return playableBottom;
}

// With bottom 1000 and death limit 3000 the fade runs from 1032 to min(2936, 2312) = 2312. With
// death limit 1500 it ends at 1436, and with 1090 it would end at 1026, above its start, so there
// is none.
AbyssRange ComputeRange(const core::GameMap& map) {
    const float deathLimit = map.DeathBounds().maxY;
    const float bottom = TerrainBottom(map);
    if (!std::isfinite(bottom)) return AbyssRange{};
    const float start = bottom + kFadeGap;
    const float end = std::min(deathLimit - kDeathMargin, start + kMaxFadeHeight);
    if (!std::isfinite(deathLimit) || !(start < end)) return AbyssRange{};
    return AbyssRange{start, end};
}

float Smoothstep(float u) {
    const float t = std::clamp(u, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

AbyssRange GetWorldAbyssRange(const core::GameMap& map) {
    AbyssCache& cache = Cache();
    const AbyssKey key = KeyOf(map);
    if (!cache.valid || !(cache.key == key)) {
        cache.range = ComputeRange(map);
        cache.key = key;
        cache.valid = true;
    }
    return cache.range;
}

void ResetWorldAbyss() { Cache() = AbyssCache{}; }

// Needs top below bottom on screen, as the division has no guard; DrawWorldAbyss checks this
// first. Halfway down s is 0.5, and 127.5 rounds to 128.
unsigned char AbyssAlpha(float row, float top, float bottom) {
    const float s = Smoothstep((row - top) / (bottom - top));
    return static_cast<unsigned char>(std::lround(255.0f * s));
}

void DrawWorldAbyss(const core::GameMap& map, const Camera2D& camera) {
    // The overlay is made of horizontal screen rows, which match a constant world y just while the
    // camera is practically unrotated.
    if (!std::isfinite(camera.rotation) || std::fabs(camera.rotation) > kMaxRotation) return;
    const AbyssRange range = GetWorldAbyssRange(map);
    if (!std::isfinite(range.start) || !std::isfinite(range.end) || range.start >= range.end) return;
    if (!std::isfinite(camera.target.y) || !std::isfinite(camera.offset.y) || !std::isfinite(camera.target.x) ||
        !std::isfinite(camera.offset.x)) {
        return;
    }
    const float top = (range.start - camera.target.y) * camera.zoom + camera.offset.y;
    const float bottom = (range.end - camera.target.y) * camera.zoom + camera.offset.y;
    const int screenWidth = GetScreenWidth();
    const int screenHeight = GetScreenHeight();
    // The negated comparisons also reject NaN, and a fade that starts below the screen ends here.
    if (!std::isfinite(top) || !std::isfinite(bottom) || !(top < bottom) || screenWidth <= 0 || screenHeight <= 0 ||
        !(top < static_cast<float>(screenHeight))) {
        return;
    }
    if (bottom <= 0.0f) {
        DrawRectangle(0, 0, screenWidth, screenHeight, BLACK);
        return;
    }
    // Both ends are clamped to the screen before the cast, so a far-off fade can't overflow an
    // int. The checks above leave a span of at least one row, hence at least one band.
    const int first = top <= 0.0f ? 0 : static_cast<int>(std::floor(top));
    const int last = static_cast<int>(std::ceil(std::min(bottom, static_cast<float>(screenHeight))));
    const int span = last - first;
    const int bands = std::min(span, kMaxBands);
    for (int i = 0; i < bands; ++i) {
        // Neighbouring bands share an edge, so rounding leaves no gap or overlap: a span of 200 in
        // 64 bands gives edges 0, 3, 6, 9, 12, and so on up to 200.
        const int rowTop = first + i * span / bands;
        const int rowBottom = first + (i + 1) * span / bands;
        const Color upper{0, 0, 0, AbyssAlpha(static_cast<float>(rowTop), top, bottom)};
        const Color lower{0, 0, 0, AbyssAlpha(static_cast<float>(rowBottom), top, bottom)};
        DrawRectangleGradientV(0, rowTop, screenWidth, rowBottom - rowTop, upper, lower);
    }
    if (last < screenHeight) DrawRectangle(0, last, screenWidth, screenHeight - last, BLACK);
}

}  // namespace infra::render_internal
