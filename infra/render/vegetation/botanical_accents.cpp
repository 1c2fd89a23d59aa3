/*
 * Plans where small plants grow along the moss supports and what each looks like.
 * BuildVegetationAccents spreads candidate points over every support, thins them by hash, moves
 * each root onto stone and drops roots inside clearings around visible vegetation decor. Survivors
 * get kind, size, angle and tint from further hashes of their position, then are sorted by a
 * hashed key and accepted greedily while SpacingGrid finds room. No random state is kept, so equal
 * input gives equal plants. AccentPivot and AccentBounds turn a finished accent into its geometry.
 */
#include "infra/render/vegetation/botanical_accents.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/maps/rims/neighbor_index.h"
#include "infra/render/effects/effect_hash.h"

namespace infra::render_internal {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMinimumStep = 32.0f;
constexpr float kShortSupport = 8.0f;
constexpr float kEndMargin = 7.0f;
constexpr float kMinimumSupportAlpha = 0.75f;

// Repeated entries act as weights: among grounded accents, kinds 0, 1 and 4 are each twice as
// likely as 3 or 5. All values must be valid palette positions.
constexpr uint32_t kGroundedKinds[8] = {0, 1, 4, 0, 5, 4, 1, 3};
constexpr uint32_t kOtherKinds[4][6] = {
    {2, 2, 3, 5, 2, 3}, {5, 5, 2, 3, 5, 2}, {3, 2, 3, 2, 3, 5}, {3, 3, 2, 5, 5, 2}};

uint32_t H(uint32_t v) { return EffectHash(v); }

// The step through int64_t makes negative coordinates wrap: -1 becomes 0xFFFFFFFF. Converting a
// negative float straight to an unsigned type is undefined.
uint32_t RoundWord(float v) { return static_cast<uint32_t>(static_cast<int64_t>(std::lround(v))); }
uint32_t FloorWord(float v) { return static_cast<uint32_t>(static_cast<int64_t>(std::floor(v))); }

struct Ground {
    const core::GameMap& map;
    const application::MapVisual& visual;
    map_rims::NeighborIndex index;
    // Scratch list reused between queries to save allocations. Contains changes it although it is
    // const, so one Ground must not be used by several threads at once.
    mutable std::vector<const core::MapShape*> near;

    Ground(const core::GameMap& m, const application::MapVisual& v) : map(m), visual(v), index(m) {}

    bool Contains(core::Vec2 p) const {
        if (index.Nodes().empty()) return false;
        near.clear();
        index.Query(0, core::MapBounds{p.x, p.y, p.x, p.y}, near);
        for (const core::MapShape* shape : near) {
            const size_t i = static_cast<size_t>(shape - map.shapes.data());
            // The index only narrows the choice by bounds; material and exact outline are tested
            // here.
            if (IsStoneGround(visual.Shape(i)) && shape->Contains(p)) return true;
        }
        return false;
    }
};

struct Clearing {
    float minX, minY, maxX, maxY;
    // Points on the border are outside, so a root may stand exactly on the edge of a clearing.
    bool StrictlyContains(core::Vec2 p) const { return p.x > minX && p.x < maxX && p.y > minY && p.y < maxY; }
};

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

const application::DecorLayer* FindLayer(const application::MapVisual& visual, uint32_t id) {
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

std::vector<Clearing> Clearings(const application::MapVisual& visual) {
    std::map<std::string, const application::MapAsset*> assets;
    // If two assets share an id, the later one wins.
    for (const application::MapAsset& asset : visual.assets) assets[asset.id] = &asset;
    std::vector<Clearing> out;
    for (const application::MapDecor& decor : visual.decor) {
        const std::string& name = decor.surface.asset;
        const auto asset = assets.find(name);
        if (asset == assets.end() || asset->second->category != "ZIV5 - Vegetation") continue;
        // The negated test also rejects a NaN opacity.
        if (Has(name, "moss-") || Has(name, "mortar-") || !(decor.surface.opacity > 0.0f)) continue;
        const application::DecorLayer* layer = FindLayer(visual, decor.layer);
        if (layer == nullptr || !layer->visible || layer->hiddenInGame || layer->parallax != 1.0f) continue;
        // The box reaches a quarter of the decor's size to each side, within limits: a decor of 60
        // by 200 gives hx = 15 and hy = 34, as 50 is over the limit.
        const float hx = std::clamp(decor.size.x / 4.0f, 10.0f, 28.0f);
        const float hy = std::clamp(decor.size.y / 4.0f, 10.0f, 34.0f);
        out.push_back({decor.position.x - hx, decor.position.y - hy, decor.position.x + hx, decor.position.y + hy});
    }
    return out;
}

// The candidate points of one support along its longer axis.
std::vector<core::Vec2> SupportPoints(const MossCapsule& support, uint32_t seed, float step) {
    const float dx = support.b.x - support.a.x;
    const float dy = support.b.y - support.a.y;
    // A point or a support under 8 units gives its end a as the single candidate, without jitter
    // or margins.
    if (support.point || std::sqrt(dx * dx + dy * dy) < kShortSupport) return {support.a};
    const bool vertical = std::fabs(dy) > std::fabs(dx);
    const float a = vertical ? std::min(support.a.y, support.b.y) : std::min(support.a.x, support.b.x);
    const float b = vertical ? std::max(support.a.y, support.b.y) : std::max(support.a.x, support.b.x);
    const float c = vertical ? support.a.x : support.a.y;
    std::vector<core::Vec2> out;
    // Cells are counted from the world origin, not from the support's end. Two overlapping
    // supports on the same line therefore produce the same points, and lengthening one leaves its
    // other points where they were.
    const int64_t first = static_cast<int64_t>(std::floor(a / step));
    const int64_t last = static_cast<int64_t>(std::floor(b / step));
    for (int64_t i = first; i <= last; ++i) {
        const uint32_t h = H(seed ^ (RoundWord(2.0f * c) * 0x85EBCA6Bu) ^ (static_cast<uint32_t>(i) * 0x9E3779B9u) ^
                             0x7EF41u);
        // One jittered point per cell: with step 32, i = 3 and a hash value of 0.25 the position
        // is 104.
        const float position = (HashUnit(h) + static_cast<float>(i)) * step;
        // Keeps roots 7 units away from both ends, so a support spanning under 14 units along its
        // longer axis yields nothing here.
        if (position < a + kEndMargin || position > b - kEndMargin) continue;
        out.push_back(vertical ? core::Vec2{c, position} : core::Vec2{position, c});
    }
    return out;
}

struct Candidate {
    BotanicalAccent accent;
    uint32_t order = 0;
};

// The hashed order mixes candidates from all supports, so the limits on number and distance don't
// favour those listed first. Position and then kind settle equal hashes.
bool Before(const Candidate& a, const Candidate& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.accent.position.x != b.accent.position.x) return a.accent.position.x < b.accent.position.x;
    if (a.accent.position.y != b.accent.position.y) return a.accent.position.y < b.accent.position.y;
    return a.accent.kind < b.accent.kind;
}

// Accepted accents in a grid of d-sized cells; a candidate looks at the nine around it.
class SpacingGrid {
public:
    explicit SpacingGrid(float d) : d(d) {}

    // Cells are d wide, so a point closer than d is at most one cell away on each axis and nine
    // cells are enough. A distance of exactly d is allowed.
    bool Free(core::Vec2 p) const {
        const int64_t cx = Cell(p.x);
        const int64_t cy = Cell(p.y);
        for (int64_t y = cy - 1; y <= cy + 1; ++y) {
            for (int64_t x = cx - 1; x <= cx + 1; ++x) {
                const auto it = cells.find(Key(x, y));
                if (it == cells.end()) continue;
                for (core::Vec2 q : it->second) {
                    const float ex = q.x - p.x;
                    const float ey = q.y - p.y;
                    if (ex * ex + ey * ey < d * d) return false;
                }
            }
        }
        return true;
    }

    void Add(core::Vec2 p) { cells[Key(Cell(p.x), Cell(p.y))].push_back(p); }

private:
    int64_t Cell(float v) const { return static_cast<int64_t>(std::floor(v / d)); }
    static uint64_t Key(int64_t x, int64_t y) {
        // The mask keeps only the low 32 bits of y. Without it a negative y, sign-extended to 64
        // bits, would flip the bits that hold x. Should distant cells share a key, the distance
        // test still decides.
        return (static_cast<uint64_t>(x) << 32) ^ (static_cast<uint64_t>(y) & 0xFFFFFFFFull);
    }

    float d;
    std::unordered_map<uint64_t, std::vector<core::Vec2>> cells;
};

}  // namespace

// An accent's kind is its position in this table. The kind tables above and the two hanging kinds,
// 6 and 7, rely on the order, so moving an entry changes which plants grow where.
const std::array<AccentSprite, kAccentKinds>& AccentPalette() {
    static const std::array<AccentSprite, kAccentKinds> palette{{
        {"broad-fern", {8, 130, 416, 334}, {210, 395}, 27},
        {"fine-fern", {440, 144, 310, 320}, {586, 400}, 26},
        {"round-creeper", {780, 250, 392, 214}, {970, 409}, 14},
        {"pointed-rosette", {1190, 215, 330, 245}, {1346, 405}, 16},
        {"seed-grass", {45, 580, 345, 370}, {207, 897}, 27},
        {"small-clover", {425, 660, 350, 300}, {610, 917}, 16},
        {"round-trail", {880, 540, 220, 455}, {976, 566}, 44},
        {"pointed-trail", {1240, 532, 235, 453}, {1357, 554}, 46},
    }};
    return palette;
}

bool IsStoneGround(const application::ShapeAppearance& appearance) {
    return appearance.material.kind == 1 && appearance.material.enabled;
}

std::vector<BotanicalAccent> BuildVegetationAccents(const core::GameMap& map, const application::MapVisual& visual,
                                                    const std::vector<MossCapsule>& supports, uint32_t seed,
                                                    const AccentRules& rules) {
    // A density of zero, below zero or NaN yields no accents.
    if (!rules.enabled || !(rules.density > 0.0f)) return {};
    const Ground ground(map, visual);
    const std::vector<Clearing> clearings = Clearings(visual);
    const float step = std::max(rules.spacing, kMinimumStep);
    const auto& palette = AccentPalette();

    std::vector<Candidate> candidates;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    for (const MossCapsule& support : supports) {
        const bool verticalSupport = std::fabs(support.b.y - support.a.y) > std::fabs(support.b.x - support.a.x);
        for (core::Vec2 p : SupportPoints(support, seed, step)) {
            // Leaves only the inner loop. Once the candidate limit is reached, each later support
            // stops at its first point; a faint support stops there too, since alpha is the same
            // for all its points.
            if (candidates.size() >= kMaxAccentCandidates || support.alpha < kMinimumSupportAlpha) break;
            const uint32_t rx = RoundWord(2.0f * p.x);
            const uint32_t ry = RoundWord(2.0f * p.y);
            // Points count as equal when they round to the same half unit, but only among supports
            // with the same seed.
            if (!seen.insert({support.seed, rx, ry}).second) continue;
            // Depends on position and the global seed, not on the support. Later choices hash g
            // again with a different constant each, so changing one of them leaves the others as
            // they are.
            const uint32_t g = H((ry * 0x85EBCA6Bu) ^ (rx * 0x9E3779B9u) ^ seed);
            // The same for every point in a 480 by 400 area, so neighbouring plants share a
            // density and a mix of kinds.
            const uint32_t r = H((FloorWord(p.y / 400.0f) * 0x85EBCA6Bu) ^ (FloorWord(p.x / 480.0f) * 0x9E3779B9u) ^
                                 seed ^ 0xE31A7239u);
            // With a regional hash value of 0.25 and density 1 the limit is 0.2 + 0.55 = 0.75, and
            // points hashing above it are dropped. The cap of 0.95 leaves some gaps even at high
            // density.
            if (HashUnit(g) > std::min((HashUnit(r) * 0.8f + 0.55f) * rules.density, 0.95f)) continue;

            core::Vec2 root = p;
            bool rooted = ground.Contains(p);
            // A support often runs along the edge of the stone, where p itself may miss it. The
            // first of four neighbours 2 units away that hits stone becomes the root; if none
            // does, the point is dropped.
            for (core::Vec2 offset : {core::Vec2{0, 2}, core::Vec2{0, -2}, core::Vec2{2, 0}, core::Vec2{-2, 0}}) {
                if (rooted) break;
                root = {p.x + offset.x, p.y + offset.y};
                rooted = ground.Contains(root);
            }
            if (!rooted) continue;
            if (std::any_of(clearings.begin(), clearings.end(),
                            [&](const Clearing& c) { return c.StrictlyContains(root); })) {
                continue;
            }

            BotanicalAccent accent;
            accent.layer = support.seed;
            accent.position = root;
            accent.verticalSupport = verticalSupport;
            if (ground.Contains({root.x, root.y + 4.0f})) accent.grounded = !map.CheckPoint({root.x, root.y - 5.0f});
            // Needs stone at 20 and at 38 units further along y, so that a long trail has stone
            // behind it. Hanging takes precedence over grounded when the kind is chosen, but
            // doesn't clear the grounded flag.
            const bool hanging = !verticalSupport && ground.Contains({root.x, root.y + 20.0f}) &&
                                 ground.Contains({root.x, root.y + 38.0f}) &&
                                 HashUnit(H(g ^ 0x551836BDu)) < 0.24f;
            if (hanging) {
                accent.kind = 6 + (H(g ^ 0x81497u) & 1u);
            } else if (accent.grounded) {
                accent.kind = kGroundedKinds[H(g ^ 0x4A1u) & 7u];
            } else {
                accent.kind = kOtherKinds[r & 3u][H(g ^ 0xF8C13u) % 6u];
            }
            const AccentSprite& sprite = palette[accent.kind];
            // For a base height of 27, scale 1 and a hash value of 0.5 the height is 1.005 * 27,
            // about 27.1. The width follows from the sprite's proportions, about 33.8 for the
            // first palette entry.
            accent.height = (HashUnit(H(g ^ 0xACC01u)) * 0.45f + 0.78f) * rules.scale * sprite.baseHeight;
            accent.width = accent.height * sprite.rectangle.width / sprite.rectangle.height;
            accent.angle = (HashUnit(H(g ^ 0x41Fu)) - 0.5f) * (hanging ? 12.0f : 22.0f);
            accent.flipped = (g & 1u) != 0;
            // One factor for all three channels darkens the tint without shifting its hue: 0.94
            // turns 180 into 169.
            const float f = HashUnit(H(g ^ 0x11DEu)) * 0.12f + 0.88f;
            const auto channel = [f](float base) { return static_cast<uint32_t>(base * f); };
            accent.tint = (channel(180.0f) << 24) | (channel(202.0f) << 16) | (channel(201.0f) << 8) | 0xFFu;
            candidates.push_back({accent, H(g ^ 0x17A831u)});
        }
    }
    std::sort(candidates.begin(), candidates.end(), Before);

    // The lower limit also keeps the grid from dividing by zero.
    const float d = std::clamp(rules.minimumSeparation, 24.0f, 96.0f);
    SpacingGrid grid(d);
    std::vector<BotanicalAccent> out;
    for (const Candidate& candidate : candidates) {
        if (out.size() >= kMaxAccents) break;
        // Greedy choice: an accepted accent blocks all later ones closer than d, so the sort above
        // must come first.
        if (!grid.Free(candidate.accent.position)) continue;
        grid.Add(candidate.accent.position);
        out.push_back(candidate.accent);
    }
    return out;
}

// Scales the pivot from atlas pixels to world units, measured from the accent's upper left corner.
// In the first palette entry fx is (210 - 8) / 416, about 0.486; flipping mirrors it to 0.514, so
// the plant still stands on its root. An excessive kind falls back to the last sprite.
core::Vec2 AccentPivot(const BotanicalAccent& accent) {
    const AccentSprite& sprite = AccentPalette()[std::min(accent.kind, kAccentKinds - 1)];
    float fx = (sprite.pivot.x - sprite.rectangle.x) / sprite.rectangle.width;
    if (accent.flipped) fx = 1.0f - fx;
    const float fy = (sprite.pivot.y - sprite.rectangle.y) / sprite.rectangle.height;
    return {fx * accent.width, fy * accent.height};
}

// Turns the four corners about the pivot, which lands on accent.position, and takes their
// extremes. The angle must be final: turning the accent afterwards makes the box stale.
Rectangle AccentBounds(const BotanicalAccent& accent) {
    const core::Vec2 pivot = AccentPivot(accent);
    const float a = accent.angle * kDegreesToRadians;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const core::Vec2 corners[4] = {{-pivot.x, -pivot.y},
                                   {accent.width - pivot.x, -pivot.y},
                                   {accent.width - pivot.x, accent.height - pivot.y},
                                   {-pivot.x, accent.height - pivot.y}};
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (core::Vec2 k : corners) {
        const float x = k.x * c - k.y * s + accent.position.x;
        const float y = k.x * s + k.y * c + accent.position.y;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Unlike an accent, a decor turns about its centre, so half extents are enough. The absolute
// values make all quadrants alike: 40 by 10 turned by 90 degrees gives hw = 5 and hh = 20.
Rectangle Bounds(const application::MapDecor& decor) {
    const float a = decor.rotation * kDegreesToRadians;
    const float c = std::fabs(std::cos(a));
    const float s = std::fabs(std::sin(a));
    const float hw = (decor.size.x * c + decor.size.y * s) / 2.0f;
    const float hh = (decor.size.x * s + decor.size.y * c) / 2.0f;
    return {decor.position.x - hw, decor.position.y - hh, 2.0f * hw, 2.0f * hh};
}

}  // namespace infra::render_internal
