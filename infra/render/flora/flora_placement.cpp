/*
 * Grows a map's flora by proposing many plants and keeping those that fit. Three growers, for
 * floors, walls and solid faces, send points through one Emitter, which sizes each plant and tests
 * it against the map. BuildFlora then walks the candidates in key order, drops those too close to
 * a kept plant and turns a few into giants. Draws are hashes of positions and the seed, so equal
 * input gives equal flora. A plant must be sized before it is tested for room or spacing, because
 * both read its width and body.
 */
#include "infra/render/flora/flora_placement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "infra/maps/rims/exposed_edges.h"

namespace infra::render_internal {
namespace {

using core::Vec2;

// Shared by the three growers in the order they run, so floor clusters take slots before wall
// fungi and moss pairs.
constexpr size_t kMaxCandidates = 16384;
constexpr uint32_t kMaxPlants = 4096;
constexpr uint32_t kMaxPlacedGiants = 2;
constexpr uint32_t kMaxWallSupports = 128;
constexpr uint32_t kMaxFaceSites = 10;
// Must not be less than the upper limit in SpacingRadius, or the search of neighbouring cells in
// BuildFlora would miss conflicts.
constexpr float kGridCell = 24.0f;  // the largest spacing radius
constexpr float kGiantApart = 1000.0f;
constexpr float kMaxCoordinate = 100000.0f;

// A support picked for a moss pair, with the hash that decides its turn.
struct FaceSite {
    Vec2 a;
    Vec2 b;
    uint32_t key = 0;
};

void Mirror(float& left, float& right) {
    // The old left edge is saved because it is overwritten before the right edge needs it. A range
    // of 0.2 to 0.5 becomes 0.5 to 0.8.
    const float l = left;
    left = 1.0f - right;
    right = 1.0f - l;
}

bool Inside(const core::MapBounds& box, const core::MapBounds& allowed) {
    return box.minX >= allowed.minX && box.minY >= allowed.minY && box.maxX <= allowed.maxX &&
           box.maxY <= allowed.maxY;
}

float DistanceSquared(Vec2 a, Vec2 b) { return core::LengthSquared(a - b); }

using GridCell = std::pair<int64_t, int64_t>;

GridCell CellOf(Vec2 p) {
    // Rounds down, not towards zero, so cells stay 24 wide across the origin: x = -10 falls in
    // cell -1 and x = 10 in cell 0.
    return {static_cast<int64_t>(std::floor(p.x / kGridCell)), static_cast<int64_t>(std::floor(p.y / kGridCell))};
}

// Makes candidates: drops a family out of range, a full list and a point
// already emitted (the key stays taken even when the plant is then refused).
class Emitter {
public:
    Emitter(const core::GameMap& map, const FloraCatalog& catalog, uint32_t seed, const FloraRules& rules)
        : map_(map), catalog_(catalog), seed_(seed), rules_(rules) {}

    // The position gives the plant its key, while x drives its variant, flip and size. An
    // out-of-range family is how a draw that found none arrives here.
    void Emit(Vec2 position, uint32_t family, uint32_t x, uint32_t group, float angle, bool mossRooted) {
        if (family >= catalog_.families.size() || candidates_.size() >= kMaxCandidates) return;
        const uint32_t key = flora::Key(position, seed_);
        if (!emitted_.insert(key).second) return;
        FloraInstance plant;
        plant.position = position;
        plant.family = family;
        plant.variant = flora::Mix(x ^ 0xa913u) % 3;
        plant.key = key;
        plant.group = group;
        plant.angle = angle;
        plant.mossRooted = mossRooted;
        // A non-zero angle marks a wall plant, so floor growers must pass exactly 0.
        plant.attached = mossRooted || angle != 0.0f;
        plant.flipped = (flora::Mix(x ^ 0x51f1u) & 1u) != 0;
        const float u = flora::Unit(x ^ 0x633fu);
        const FloraFamily& f = catalog_.families[family];
        // Moss-rooted plants ignore the family's height and come out 6 to 9 units tall before
        // scaling; others vary from 0.82 to 1.2 times it.
        const float size = mossRooted ? 6.0f + 3.0f * u : (0.82f + 0.38f * u) * f.height;
        flora::SizePlant(plant, f, size * rules_.sizeScale);
        if (flora::Clear(map_, plant)) candidates_.push_back(plant);
    }

    std::vector<FloraInstance>& Candidates() { return candidates_; }

private:
    // The map, catalog and rules are held by reference and must outlive the emitter.
    const core::GameMap& map_;
    const FloraCatalog& catalog_;
    uint32_t seed_;
    const FloraRules& rules_;
    std::vector<FloraInstance> candidates_;
    std::unordered_set<uint32_t> emitted_;
};

// Divides each near-flat exposed edge into cells along world x and tries one cluster of three to
// eight plants per cell. The cells are counted from the world origin, not from the edge's start.
void GrowClusters(const core::GameMap& map, const FloraCatalog& catalog, uint32_t seed, const FloraRules& rules,
                  Emitter& emitter) {
    // A spacing that is not a number takes the narrowest cells rather than an undefined cell count.
    const float t = std::isnan(rules.clusterSpacing) ? 96.0f : std::clamp(rules.clusterSpacing, 96.0f, 256.0f);
    // Even the highest setting leaves roughly 18% of the cells without a cluster.
    const float chance = std::min(rules.clusterChance, 0.82f);
    std::vector<map_rims::Edge> edges = map_rims::ExposedEdges(map, false);
    for (map_rims::Edge& e : edges) {
        // Edges are turned left to right and then sorted, so the order of emission, which decides
        // duplicates and the cap, does not depend on how the edges were listed.
        if (e.b.x < e.a.x || (e.b.x == e.a.x && e.b.y < e.a.y)) std::swap(e.a, e.b);
    }
    std::sort(edges.begin(), edges.end(), [](const map_rims::Edge& p, const map_rims::Edge& q) {
        return std::tie(p.a.x, p.a.y, p.b.x, p.b.y) < std::tie(q.a.x, q.a.y, q.b.x, q.b.y);
    });
    for (const map_rims::Edge& e : edges) {
        const float x0 = e.a.x, y0 = e.a.y, x1 = e.b.x, y1 = e.b.y;
        const float d = x1 - x0;
        // The minimum width also keeps the division in onEdge away from zero.
        if (d < 28.0f || std::fabs(y1 - y0) > 0.3f * d) continue;
        auto onEdge = [&](float x) { return y0 + (x - x0) * (y1 - y0) / d; };
        const auto first = static_cast<int64_t>(std::floor(x0 / t));
        const auto last = static_cast<int64_t>(std::floor(x1 / t));
        for (int64_t i = first; i <= last; ++i) {
            const float cell = static_cast<float>(i);
            const uint32_t c = flora::Key({cell, y0}, seed ^ 0x1193u);
            // The centre falls between 15% and 85% of its cell, so centres in neighbouring cells
            // are at least 0.3 of a cell apart, or 28.8 units at a spacing of 96.
            const float cx = (cell + 0.15f + 0.7f * flora::Unit(c)) * t;
            if (cx < x0 + 12.0f || cx > x1 - 12.0f) continue;
            const float cy = onEdge(cx);
            const uint32_t b = flora::Key({cx, cy}, seed);
            if (flora::Unit(b ^ 0x1abc3u) > chance) continue;
            // Three clusters in four share the family of their 720 x 640 region.
            const uint32_t region = flora::Key({std::floor(cx / 720.0f), std::floor(cy / 640.0f)}, seed ^ 0x5627u);
            const uint32_t clusterFamily = flora::Family(catalog, (b & 3u) != 0 ? region : b, false, false);
            const uint32_t n = flora::Mix(b ^ 0x712au) % 6 + 3;
            // Index of the plant nearest the centre. For n = 6 it is 2, so the plants range from
            // two steps left to three steps right.
            const uint32_t m = (n - 1) / 2;
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t k = flora::Mix(b ^ (j * 0x9e3779b9u));
                // Each plant draws its own step of 9 to 18 units and a shift of up to 3.5. Two
                // places from the middle, with a draw of 0.5, it stands 27 units out before the
                // shift.
                const float x = cx + (static_cast<float>(j) - static_cast<float>(m)) * (9.0f + 9.0f * flora::Unit(k)) +
                                7.0f * (flora::Unit(k ^ 0x775u) - 0.5f);
                if (x < x0 + 8.0f || x > x1 - 8.0f) continue;
                uint32_t family = clusterFamily;
                // Plant 0 keeps the cluster's family; each later one has an 18% chance of drawing
                // its own.
                if (j > 0 && flora::Unit(k ^ 0x7cu) < 0.18f) family = flora::Family(catalog, k, false, false);
                emitter.Emit({x, onEdge(x)}, family, k, b, 0.0f, false);
            }
        }
    }
}

// Picks about a quarter of the steep supports and casts short horizontal rays at each to find the
// exact wall surface, with one fungus proposed per hit.
void GrowWallFungi(const core::GameMap& map, const FloraCatalog& catalog, const std::vector<FloraSupport>& supports,
                   uint32_t seed, Emitter& emitter) {
    uint32_t yielding = 0;
    for (const FloraSupport& support : supports) {
        const Vec2 d = support.b - support.a;
        // Only supports at least 1.5 times as tall as wide count as walls; those shorter than one
        // unit have no usable direction.
        if (std::fabs(d.y) < 1.5f * std::fabs(d.x) || core::LengthSquared(d) < 1.0f) continue;
        const uint32_t g = flora::Key((support.a + support.b) * 0.5f, seed ^ 0xa71u);
        if (flora::Unit(g) > 0.24f || yielding >= kMaxWallSupports) continue;
        // Stays within the middle 60% of the support, away from its corners.
        const Vec2 p = support.a + d * (0.2f + 0.6f * flora::Unit(g ^ 0x77u));
        const uint32_t family = flora::Family(catalog, g, true, false);
        // Tries the left side first. The first side that is open and gives a hit ends the search,
        // so a wall carries fungi on one side only.
        for (const float s : {-1.0f, 1.0f}) {
            if (map.IsSolid(p.x + 20.0f * s, p.y)) continue;
            const uint32_t rays = flora::Mix(g) % 3 + 2;
            bool hitAny = false;
            for (uint32_t i = 0; i < rays; ++i) {
                // Two to four rays, 8 units apart, starting 8 above the point: offsets -8, 0, 8
                // and 16.
                const float y = p.y + (static_cast<float>(i) - 1.0f) * 8.0f;
                Vec2 hit, before;
                if (!map.IntersectLine({p.x + 20.0f * s, y}, {p.x - 20.0f * s, y}, &hit, &before)) continue;
                // Set by the hit itself, so a wall counts towards the limit even if the emitter
                // refuses its fungi.
                hitAny = true;
                // The point is moved 0.1 unit out of the wall. Adding i gives each fungus its own
                // look, while the group stays the wall's.
                emitter.Emit({hit.x + 0.1f * s, hit.y}, family, g + i, g, 90.0f * s, false);
            }
            if (hitAny) {
                ++yielding;
                break;
            }
        }
    }
}

// Places pairs of small fungi on the solid face of about 8% of the supports, up to ten sites that
// yield something.
void GrowMossRootedPairs(const FloraCatalog& catalog, const std::vector<FloraSupport>& supports, uint32_t seed,
                         const FloraRules& rules, Emitter& emitter) {
    std::vector<FaceSite> sites;
    for (const FloraSupport& support : supports) {
        const uint32_t f = flora::Key((support.a + support.b) * 0.5f, seed ^ 0xfac37u);
        if (flora::Unit(f ^ 0x791bu) < 0.08f) sites.push_back({support.a, support.b, f});
    }
    // Key order spreads the ten sites by hash, not by the order of the supports. The coordinates
    // settle equal keys.
    std::sort(sites.begin(), sites.end(), [](const FaceSite& p, const FaceSite& q) {
        return std::tie(p.key, p.a.x, p.a.y, p.b.x, p.b.y) < std::tie(q.key, q.a.x, q.a.y, q.b.x, q.b.y);
    });
    const float s = rules.sizeScale;
    uint32_t yielded = 0;
    for (const FaceSite& site : sites) {
        if (yielded >= kMaxFaceSites) break;
        const uint32_t family = flora::Family(catalog, site.key, true, false);
        const Vec2 p = site.a + (site.b - site.a) * (0.25f + 0.5f * flora::Unit(site.key ^ 0x371u));
        const bool flat = std::fabs(site.b.x - site.a.x) >= std::fabs(site.b.y - site.a.y);
        // On a flat support the two stand side by side, 8 units apart at scale 1. On a steep one
        // they are offset by 4 across and 8 down, so they follow the face.
        const Vec2 first = flat ? Vec2{-4.0f * s, 0.0f} : Vec2{-2.0f * s, -4.0f * s};
        const Vec2 second = flat ? Vec2{4.0f * s, 0.0f} : Vec2{2.0f * s, 4.0f * s};
        const size_t before = emitter.Candidates().size();
        emitter.Emit(p + first, family, site.key, site.key, 0.0f, true);
        emitter.Emit(p + second, family, site.key + 1, site.key, 0.0f, true);
        // Emit reports no result, so growth of the list shows whether at least one of the pair was
        // accepted.
        if (emitter.Candidates().size() > before) ++yielded;
    }
}

}  // namespace

namespace flora {

// The common gate of both builders. After it passes, the catalog has its thirty families with
// measured bodies, and the chance and scale are finite and positive.
bool Grows(const core::GameMap& map, const FloraCatalog& catalog, const FloraRules& rules) {
    std::string error;
    return map.vectorMode && ValidateFloraCatalog(catalog, error) && rules.plantBudget > 0 &&
           std::isfinite(rules.clusterChance) && rules.clusterChance > 0.0f && std::isfinite(rules.sizeScale) &&
           rules.sizeScale > 0.0f;
}

// Rounds to quarter units before hashing, so nearby points share a key: 9.9 and 10.1 both become
// 40, while 10.2 becomes 41.
uint32_t Key(Vec2 point, uint32_t seed) {
    // The signed step gives negative coordinates a defined wrap to unsigned, which a direct cast
    // from float would not.
    const auto x = static_cast<uint32_t>(static_cast<int32_t>(std::lroundf(point.x * 4.0f)));
    const auto y = static_cast<uint32_t>(static_cast<int32_t>(std::lroundf(point.y * 4.0f)));
    return Mix(seed ^ (x * 0x9e3779b9u) ^ (y * 0x85ebca6bu));
}

// Turns a visible height into the size of the whole sprite cell. With size 10 the foot is 2 deep;
// if the body runs from 0.2 to a pivot at 1.0, the cell is 12 / 0.8 = 15 high and, at aspect 0.67,
// 10.05 wide.
void SizePlant(FloraInstance& plant, const FloraFamily& family, float size) {
    // Starts from the family's body each time, so sizing a plant again, as for a giant, does not
    // mirror it twice.
    plant.body = family.body[plant.variant];
    if (plant.flipped) {
        FloraSpriteBody& b = plant.body;
        Mirror(b.body.left, b.body.right);
        Mirror(b.bounds.left, b.bounds.right);
        Mirror(b.root.left, b.root.right);
        Mirror(b.baseLeft, b.baseRight);
        b.pivotX = 1.0f - b.pivotX;
    }
    plant.size = size;
    plant.footDepth = std::clamp(0.1f * size, 2.0f, 3.0f);
    plant.height = (size + plant.footDepth) / std::max(plant.body.pivotY - plant.body.body.top, 0.01f);
    plant.width = plant.height * family.aspect[plant.variant];
}

// Tests that the plant has valid numbers, lies within the allowed box, has the right ground at its
// foot and has room for its body. Moss-rooted plants need the opposite of room: solid map behind
// them.
bool Clear(const core::GameMap& map, const FloraInstance& plant) {
    const Vec2 p = plant.position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxCoordinate ||
        std::fabs(p.y) > kMaxCoordinate || !std::isfinite(plant.width) || !(plant.width > 0.0f) ||
        !std::isfinite(plant.height) || !(plant.height > 0.0f) || !plant.body.measured) {
        return false;
    }
    // A world map's playable box is exactly the union of its shapes, so it has
    // no room above its highest floor: plants there would all be refused and
    // the top island (a one-island map: the whole map) would stay bare. Its
    // extent is the box robots can live in instead.
    core::MapBounds allowed = map.vectorMode && map.world ? map.DeathBounds() : map.PlayableBounds();
    // Widened to the shapes' bounds, so a plant on a shape outside the base box is not refused for
    // that alone.
    if (map.vectorMode && map.hasShapeBounds) {
        allowed.minX = std::min(allowed.minX, map.shapeBounds.minX);
        allowed.minY = std::min(allowed.minY, map.shapeBounds.minY);
        allowed.maxX = std::max(allowed.maxX, map.shapeBounds.maxX);
        allowed.maxY = std::max(allowed.maxY, map.shapeBounds.maxY);
    }
    core::MapBounds box = FloraBodyBounds(plant);
    if (!Inside(box, allowed)) return false;
    if (plant.mossRooted) {
        // Samples the corners, edge middles and centre of the body box; a single open point
        // refuses the plant.
        for (const float fy : {0.0f, 0.5f, 1.0f}) {
            for (const float fx : {0.0f, 0.5f, 1.0f}) {
                if (!map.IsSolid(box.minX + (box.maxX - box.minX) * fx, box.minY + (box.maxY - box.minY) * fy)) {
                    return false;
                }
            }
        }
        return true;
    }
    if (plant.attached) {
        // A positive angle grows to the right. The wall must be solid one unit behind the point
        // and open two units in front.
        const float s = plant.angle > 0.0f ? 1.0f : -1.0f;
        if (!map.IsSolid(p.x - s, p.y) || map.IsSolid(p.x + 2.0f * s, p.y)) return false;
        if (s > 0.0f) {
            // The foot is sunk 2 to 3 units into the wall, so that part is cut off before the room
            // test, which it would always fail.
            box.minX = std::max(box.minX, p.x + 1.0f);
        } else {
            box.maxX = std::min(box.maxX, p.x - 1.0f);
        }
    } else {
        if (!map.IsSolid(p.x, p.y + 1.0f) || map.IsSolid(p.x, p.y - 2.0f)) return false;
        // The same cut for floor plants: the box ends one unit above the ground point.
        box.maxY = std::min(box.maxY, p.y - 1.0f);
    }
    const float w = box.maxX - box.minX;
    const float h = box.maxY - box.minY;
    // A body that lay wholly in the cut part leaves an empty box and is refused.
    if (!(w > 0.0f) || !(h > 0.0f)) return false;
    return !map.TestBox({(box.minX + box.maxX) * 0.5f, (box.minY + box.maxY) * 0.5f}, {w + 1.0f, h + 1.0f});
}

// Takes 0.3 of the summed body widths, so bodies 20 and 30 wide must stand 15 apart. Each width
// counts as 40 at most, which makes 24 the ceiling however large a giant is.
float SpacingRadius(const FloraInstance& p, const FloraInstance& q) {
    const float wp = (p.body.body.right - p.body.body.left) * p.width;
    const float wq = (q.body.body.right - q.body.body.left) * q.width;
    return std::clamp(0.3f * (std::min(wp, 40.0f) + std::min(wq, 40.0f)), 8.0f, 24.0f);
}

bool Conflict(const FloraInstance& p, const FloraInstance& q) {
    const float r = SpacingRadius(p, q);
    return DistanceSquared(p.position, q.position) < r * r;
}

}  // namespace flora

// The point where the sprite's pivot goes, sunk into the ground or the wall by the foot depth.
// Moss-rooted plants use the floor rule.
Vec2 FloraFootRoot(const FloraInstance& plant) {
    const Vec2 p = plant.position;
    if (plant.attached && !plant.mossRooted) {
        return plant.angle > 0.0f ? Vec2{p.x - plant.footDepth, p.y} : Vec2{p.x + plant.footDepth, p.y};
    }
    return {p.x, p.y + plant.footDepth};
}

// Rotates the four corners of the solid body around the pivot and takes their extent. At 90
// degrees a corner 15 above the pivot ends up 15 to its right.
core::MapBounds FloraBodyBounds(const FloraInstance& plant) {
    const Vec2 root = FloraFootRoot(plant);
    const float a = plant.angle * (std::numbers::pi_v<float> / 180.0f);
    const float cosA = std::cos(a);
    const float sinA = std::sin(a);
    const FloraSpriteBody& b = plant.body;
    // Starts inside out, so the first corner sets all four sides.
    core::MapBounds box{1e30f, 1e30f, -1e30f, -1e30f};
    for (const float u : {b.body.left, b.body.right}) {
        for (const float v : {b.body.top, b.body.bottom}) {
            const float dx = (u - b.pivotX) * plant.width;
            const float dy = (v - b.pivotY) * plant.height;
            const float x = root.x + dx * cosA - dy * sinA;
            const float y = root.y + dy * cosA + dx * sinA;
            box.minX = std::min(box.minX, x);
            box.minY = std::min(box.minY, y);
            box.maxX = std::max(box.maxX, x);
            box.maxY = std::max(box.maxY, y);
        }
    }
    auto clamp = [](float v) { return std::clamp(v, -1e30f, 1e30f); };
    return {clamp(box.minX), clamp(box.minY), clamp(box.maxX), clamp(box.maxY)};
}

// Gives nine even rows plus one at the pivot and one at the root's top, so up to eleven must fit
// in the list. With a pivot at 1.0 and a root top at 0.9, ten remain once the repeated 1.0 is
// dropped.
FloraStripRowList FloraStripRows(const FloraInstance& plant) {
    FloraStripRowList list;
    for (uint32_t i = 0; i <= 8; ++i) list.rows[list.count++] = static_cast<float>(i) / 8.0f;
    list.rows[list.count++] = plant.body.pivotY;
    list.rows[list.count++] = plant.body.root.top;
    // Sorting must come first, as unique removes only neighbouring equals.
    std::sort(list.rows, list.rows + list.count);
    list.count = static_cast<uint32_t>(std::unique(list.rows, list.rows + list.count) - list.rows);
    return list;
}

std::vector<FloraInstance> BuildFlora(const core::GameMap& map, const FloraCatalog& catalog,
                                      const std::vector<FloraSupport>& supports, uint32_t seed,
                                      const FloraRules& rules) {
    if (!flora::Grows(map, catalog, rules)) return {};
    Emitter emitter(map, catalog, seed, rules);
    GrowClusters(map, catalog, seed, rules, emitter);
    GrowWallFungi(map, catalog, supports, seed, emitter);
    GrowMossRootedPairs(catalog, supports, seed, rules, emitter);
    std::vector<FloraInstance>& candidates = emitter.Candidates();
    // Key order is scattered over the map, so the plant limit does not favour one area. The
    // emitter lets each key through once, so there are no ties to make the order uncertain.
    std::sort(candidates.begin(), candidates.end(),
              [](const FloraInstance& p, const FloraInstance& q) { return p.key < q.key; });

    const uint32_t giantBudget =
        rules.giantsElectedLater
            ? 0
            : std::min({rules.giantBudget, kMaxPlacedGiants, static_cast<uint32_t>(candidates.size() / 180)});
    // The limit counts giants and ordinary plants together.
    const uint32_t limit = std::min(rules.plantBudget, kMaxPlants);
    std::vector<FloraInstance> kept;
    // Holds indexes into kept, which stay valid when that vector reallocates.
    std::map<GridCell, std::vector<uint32_t>> grid;
    uint32_t giants = 0;
    for (const FloraInstance& candidate : candidates) {
        if (kept.size() >= limit) break;
        const GridCell cell = CellOf(candidate.position);
        bool conflict = false;
        // Nine cells are enough because no spacing radius exceeds one cell.
        for (int64_t dy = -1; dy <= 1 && !conflict; ++dy) {
            for (int64_t dx = -1; dx <= 1 && !conflict; ++dx) {
                const auto found = grid.find({cell.first + dx, cell.second + dy});
                if (found == grid.end()) continue;
                for (uint32_t index : found->second) {
                    if (flora::Conflict(candidate, kept[index])) {
                        conflict = true;
                        break;
                    }
                }
            }
        }
        if (conflict) continue;
        FloraInstance plant = candidate;
        // Upgrades an accepted plant on the spot. If no giant family exists, or the giant is
        // blocked or lacks room, the ordinary plant is kept instead.
        if (!candidate.attached && giants < giantBudget) {
            const uint32_t giantFamily = flora::Family(catalog, candidate.key ^ 0xb471u, false, true);
            if (giantFamily < catalog.families.size()) {
                FloraInstance giant = candidate;
                giant.family = giantFamily;
                // Giants are 168 to 196 units tall and do not follow the size scale of the rules.
                flora::SizePlant(giant, catalog.families[giantFamily], 168.0f + 28.0f * flora::Unit(candidate.key ^ 0x669u));
                bool blocked = false;
                // Goes through the whole kept list, since the distance of 1000 between giants
                // reaches far beyond the neighbouring grid cells.
                for (const FloraInstance& other : kept) {
                    if (other.giant ? DistanceSquared(giant.position, other.position) < kGiantApart * kGiantApart
                                    : flora::Conflict(giant, other)) {
                        blocked = true;
                        break;
                    }
                }
                if (!blocked && flora::Clear(map, giant)) {
                    giant.giant = true;
                    // Gives the giant a group of its own, apart from the cluster it came from; its
                    // key remains the candidate's.
                    giant.group = flora::Mix(candidate.key ^ 0xb1749u);
                    plant = giant;
                    ++giants;
                }
            }
        }
        // Must run before the push, while the size of kept is still the new plant's index.
        grid[CellOf(plant.position)].push_back(static_cast<uint32_t>(kept.size()));
        kept.push_back(plant);
    }
    return kept;
}

}  // namespace infra::render_internal
