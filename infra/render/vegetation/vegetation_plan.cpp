/*
 * Turns the visible vegetation layers of a map into a plan of atlas tiles that respects fixed tile
 * and byte limits. Plan picks the layers it can take over, builds moss supports, accents and
 * ground triangles into the state, and filters the accents by their roots. TryCellSize then lays
 * the same inputs out on a grid of one cell size, packs the tiles into atlas pages and returns
 * nothing when a limit is broken. Plan moves the cheapest attempt into the state, or calls
 * Fallback when no size fits. The state has to arrive fresh with its rules set, since counters,
 * layer sets and triangles are added to, not cleared.
 */
#include "infra/render/vegetation/vegetation_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/content/atomic_write.h"
#include "infra/maps/image_size.h"
#include "infra/maps/rims/neighbor_index.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/vegetation/accent_roots.h"
#include "infra/render/vegetation/atlas_packing.h"
#include "infra/render/vegetation/botanical_accents.h"
#include "infra/render/vegetation/live_shadows.h"
#include "infra/render/vegetation/vegetation_report.h"

namespace infra::render_internal {
namespace {

constexpr char kVegetationGroup[] = "ZIV5 - Vegetation";
constexpr char kGrowthPrefix[] = "ziv5-growth-";
constexpr char kAtmospherePrefix[] = "ZIV5 - Atmosphere - ";
constexpr float kPlanDegreesToRadians = 0.017453292f;
constexpr float kSupportRegionExtra = 2.0f;  // the finishing region reaches 2 units beyond the cell search
// A glow anchor sits at this share of the binding's reach, measured from the anchor along the
// axis.
constexpr float kGlowTipShare = 0.42f;
// Smallest y component of the axis that still earns a glow anchor; larger y points further down.
constexpr float kGlowMinimumDrop = 0.25f;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsVegetationAsset(const application::MapAsset& asset) {
    return asset.category == kVegetationGroup || StartsWith(asset.id, kGrowthPrefix);
}

// An opacity of zero counts as switched off, so such rules claim no scratch memory in the byte
// budget and do not by themselves subject a tile to the scratch size limit.
bool OutlineActive(const VegetationContactRules& c) { return c.outlineEnabled && c.outlineOpacity > 0.0f; }
bool ShadowActive(const VegetationContactRules& c) { return c.contactShadows && c.contactShadowOpacity > 0.0f; }

// A NaN side fails the comparison, so such a rectangle counts as empty.
bool HasArea(const Rectangle& r) { return r.width > 0.0f && r.height > 0.0f; }

bool Finite(const Rectangle& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

Rectangle GrownPlan(Rectangle r, float by) { return {r.x - by, r.y - by, r.width + 2.0f * by, r.height + 2.0f * by}; }

Rectangle FromBounds(const core::MapBounds& b) { return {b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY}; }

const application::DecorLayer* FindPlanLayer(const application::MapVisual& visual, uint32_t id) {
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

// What the plan takes over: per cached layer, the decor items it bakes as sprites.
struct Selection {
    // The values are indices into visual.decor. A layer whose items were all replaced by generated
    // growth still has an entry, with an empty list.
    std::map<uint32_t, std::vector<uint64_t>> kept;
    // Points into visual.assets, so the visual must stay unchanged while the selection is in use.
    std::map<std::string, const application::MapAsset*> assets;
};

// Takes over a layer completely or not at all, because a layer half baked and half drawn from its
// sources would lose its drawing order. Besides the returned selection it fills the state's layer
// sets and counters.
Selection SelectLayers(VegetationCacheState& state, const application::MapVisual& visual) {
    Selection out;
    for (const application::MapAsset& asset : visual.assets) out.assets[asset.id] = &asset;
    const VegetationRules& rules = state.rules;
    for (const application::DecorLayer& layer : visual.layers) {
        if (!layer.visible || layer.hiddenInGame || Custom(layer)) continue;
        std::vector<uint64_t> items;
        bool qualifies = true;
        for (size_t i = 0; i < visual.decor.size() && qualifies; ++i) {
            const application::MapDecor& decor = visual.decor[i];
            if (decor.layer != layer.id) continue;
            const auto asset = out.assets.find(decor.surface.asset);
            // One item with an unknown asset, an asset outside the vegetation group or a sway of
            // its own disqualifies the whole layer. The loop then stops, and the partly filled
            // list is discarded below.
            qualifies = asset != out.assets.end() && IsVegetationAsset(*asset->second) && decor.sway == 0.0f;
            items.push_back(i);
        }
        if (!qualifies || items.empty()) continue;
        state.cachedLayers.insert(layer.id);
        state.cachedDecorCount += static_cast<uint32_t>(items.size());
        std::vector<uint64_t>& kept = out.kept[layer.id];
        // Only a Terrain layer with a parallax of exactly 1 moves in step with the ground, which
        // is what ties moss and contact shadows to the map shapes.
        const bool terrain = layer.plane == application::LayerPlane::Terrain && layer.parallax == 1.0f;
        if (terrain) state.terrainLayers.insert(layer.id);
        const bool moss = terrain && rules.natural;
        if (moss) state.mossLayers.insert(layer.id);
        for (uint64_t i : items) {
            // Items dropped here still count as cached but are not kept as sprites. With 10 items
            // of which 4 are moss, natural growth on and replaceLegacyPlants off, cachedDecorCount
            // grows by 10 and retainedSourceSprites by 6.
            if (moss && (rules.replaceLegacyPlants || IsMoss(visual.decor[i]))) continue;
            kept.push_back(i);
        }
        state.retainedSourceSprites += static_cast<uint32_t>(kept.size());
    }
    return out;
}

bool SolidGround(const core::MapShape& shape, const application::ShapeAppearance& appearance) {
    return (shape.type == 1 || shape.type == 2) && IsStoneGround(appearance);
}

// Appends a plain triangle list, three floats per vertex, for the shapes that count as solid stone
// ground. The layout has no index buffer, so shared corners are repeated.
void BuildGroundTriangles(VegetationCacheState& state, const core::GameMap& map,
                          const application::MapVisual& visual) {
    std::vector<float>& out = state.groundTriangles;
    const auto vertex = [&out](float x, float y) { out.insert(out.end(), {x, y, 0.0f}); };
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        const core::MapShape& shape = map.shapes[i];
        if (!SolidGround(shape, visual.Shape(i))) continue;
        // Rectangles take precedence over the shape's own triangles; using both would cover the
        // same ground twice. Each rectangle becomes two triangles, 6 vertices or 18 floats.
        if (!shape.rectangles.empty()) {
            for (const core::MapBounds& b : shape.rectangles) {
                vertex(b.minX, b.minY);
                vertex(b.maxX, b.minY);
                vertex(b.maxX, b.maxY);
                vertex(b.minX, b.minY);
                vertex(b.maxX, b.maxY);
                vertex(b.minX, b.maxY);
            }
            continue;
        }
        for (uint16_t index : shape.triangles) {
            if (index < shape.points.size()) vertex(shape.points[index].x, shape.points[index].y);
        }
    }
}

// The opaque part of each wind decor's image, in the unit square, by asset name.
std::map<std::string, Rectangle> OpaqueAreas(const Selection& selection, const application::MapVisual& visual,
                                             const LivingWorldRules& living) {
    std::map<std::string, Rectangle> out;
    for (const auto& [layer, items] : selection.kept) {
        for (uint64_t i : items) {
            const application::MapDecor& decor = visual.decor[i];
            // Only decor moved by the wind needs the tighter box, and one decode serves all items
            // that share an asset. An image that is skipped or fails to decode gets no entry, and
            // TryCellSize then uses the full bounds of the decor.
            if (!HasDecorWind(living, decor) || out.count(decor.surface.asset) != 0) continue;
            const auto asset = selection.assets.find(decor.surface.asset);
            if (asset == selection.assets.end() || asset->second->data == nullptr) continue;
            const std::vector<uint8_t>& bytes = *asset->second->data;
            // The bytes come from the server: an image too large to decode is skipped.
            uint32_t width = 0;
            uint32_t height = 0;
            if (!ImageSize(bytes, width, height) || width == 0 || height == 0 ||
                width > application::kMaxMapImageSide || height > application::kMaxMapImageSide) {
                continue;
            }
            Image image = LoadImageFromMemory(".png", bytes.data(), static_cast<int>(bytes.size()));
            if (image.data == nullptr || image.width <= 0 || image.height <= 0) {
                UnloadImage(image);
                continue;
            }
            // With a threshold of 0, pixels of even the faintest alpha belong to the border.
            const Rectangle border = GetImageAlphaBorder(image, 0.0f);
            const float w = static_cast<float>(image.width);
            const float h = static_cast<float>(image.height);
            // Dividing by the image size makes the area independent of resolution: a border
            // starting at 50 and 100 wide in an image 200 wide becomes 0.25 and 0.5.
            out[decor.surface.asset] = {border.x / w, border.y / h, border.width / w, border.height / h};
            UnloadImage(image);
        }
    }
    return out;
}

// The box of the opaque area of a decor's image, placed as the decor draws it.
Rectangle OpaqueBox(const application::MapDecor& decor, const Rectangle& area) {
    float u0 = area.x;
    float u1 = area.x + area.width;
    float v0 = area.y;
    float v1 = area.y + area.height;
    // Mirroring swaps the two edges as well as moving them: 0.1 to 0.4 becomes 0.6 to 0.9.
    // make_pair computes both values before tie assigns them, so u0 is not overwritten too early.
    if (decor.flipX) std::tie(u0, u1) = std::make_pair(1.0f - u1, 1.0f - u0);
    if (decor.flipY) std::tie(v0, v1) = std::make_pair(1.0f - v1, 1.0f - v0);
    const float a = decor.rotation * kPlanDegreesToRadians;
    const float c = std::cos(a);
    const float s = std::sin(a);
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& [u, v] : {std::pair{u0, v0}, std::pair{u1, v0}, std::pair{u1, v1}, std::pair{u0, v1}}) {
        // Subtracting 0.5 puts the origin at the image centre, so the rotation turns around
        // decor.position. The result is the upright box around the four turned corners, which can
        // be larger than the area itself.
        const float lx = (u - 0.5f) * decor.size.x;
        const float ly = (v - 0.5f) * decor.size.y;
        const float x = lx * c - ly * s + decor.position.x;
        const float y = lx * s + ly * c + decor.position.y;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Uses the rule's main region, or none when no rule matches the decor.
application::WindBinding DecorBinding(const application::MapDecor& decor, const LivingWorldRules& living) {
    const AssetWindRule* rule = WindRule(living, decor);
    return DecorWindBinding(decor, rule != nullptr ? &rule->region : nullptr);
}

// What the attempts read, shared by all cell sizes. The state is const here, so a failed attempt
// leaves nothing behind in it. The members are references, so the objects behind them must outlive
// the attempts and the glow anchor pass.
struct Inputs {
    const VegetationCacheState& state;
    const core::GameMap& map;
    const application::MapVisual& visual;
    const LivingWorldRules& living;
    const Selection& selection;
    const std::map<std::string, Rectangle>& opaque;
    const map_rims::NeighborIndex& neighbours;
    // The contact reach of something that does not hang; it is also the margin by which moss is
    // allowed to extend past its ground.
    float baseReach = 0.0f;
    // When set, accents of the species enabled in botanicalSpecies become moving tiles instead of
    // parts of static ones.
    bool liveAccents = false;
};

// The complete outcome of one cell size. It stays apart from the state until Plan has compared it
// with the others.
struct Attempt {
    float cell = 0.0f;
    std::vector<Tile> tiles;
    std::vector<VegetationCacheState::Atlas> atlases;
    std::vector<VegetationCacheState::Atlas> liveAtlases;
    std::vector<float> receiverPlan;
    uint64_t atlasBytes = 0;
    uint64_t liveBytes = 0;
    uint32_t maxSupports = 0;
};

using CellKey = std::tuple<uint32_t, int64_t, int64_t>;  // layer, column, row

// A tile being collected, with the union of the clipped boxes placed in its cell. FinishStaticTile
// later uses that union as the outer limit of the tile.
struct CellTile {
    Tile tile;
    Rectangle firstPass{};
};

// Spreads boxes over square cells of side s, separately for each layer. The ordered map makes the
// sequence of tiles depend only on layer, column and row, not on the order of insertion.
class CellGrid {
public:
    explicit CellGrid(float s) : s(s) {}

    // Adds `add` to every cell tile that the box reaches; false once the attempt is over its bounds.
    template <typename Add>
    bool Place(uint32_t layer, Rectangle box, float reach, Add&& add) {
        // A box without area or with values that are not finite is simply left out and does not
        // fail the attempt. It also has to be caught before the casts below, which are undefined
        // for infinity and NaN.
        if (!Finite(box) || !HasArea(box)) return true;
        // floor, unlike a plain cast, keeps negative coordinates in their own cell: with s = 128,
        // x = -10 falls in column -1, not 0.
        const int64_t c0 = static_cast<int64_t>(std::floor(box.x / s));
        const int64_t c1 = static_cast<int64_t>(std::floor((box.x + box.width) / s));
        const int64_t r0 = static_cast<int64_t>(std::floor(box.y / s));
        const int64_t r1 = static_cast<int64_t>(std::floor((box.y + box.height) / s));
        for (int64_t row = r0; row <= r1; ++row) {
            for (int64_t column = c0; column <= c1; ++column) {
                const Rectangle part = Intersect(
                    box, {static_cast<float>(column) * s, static_cast<float>(row) * s, s, s});
                // A box ending exactly on a cell edge reaches the next index with a part of zero
                // width; skipping it avoids an empty tile.
                if (!HasArea(part)) continue;
                auto [it, created] = cells.try_emplace(CellKey{layer, column, row});
                CellTile& cell = it->second;
                if (created) {
                    cell.tile.layer = layer;
                    cell.firstPass = part;
                } else {
                    const float x = std::min(cell.firstPass.x, part.x);
                    const float y = std::min(cell.firstPass.y, part.y);
                    const float r = std::max(cell.firstPass.x + cell.firstPass.width, part.x + part.width);
                    const float b = std::max(cell.firstPass.y + cell.firstPass.height, part.y + part.height);
                    cell.firstPass = {x, y, r - x, b - y};
                }
                // The widest reach among the contents decides how much padding the whole tile
                // needs.
                cell.tile.contactReach = std::max(cell.tile.contactReach, reach);
                add(cell.tile);
                // The limits are tested after the insertion, so the grid of a failed attempt is
                // already partly filled and must be discarded. One large box counts once for each
                // cell it covers.
                if (++assignments > kMaxCellAssignments || cells.size() > kMaxVegetationTiles) return false;
            }
        }
        return true;
    }

    std::map<CellKey, CellTile> cells;
    size_t assignments = 0;

private:
    float s;
};

void WriteDump(const char* path, float cell, uint64_t bytes, const std::vector<Tile>& tiles) {
    nlohmann::json rectangles = nlohmann::json::array();
    // The sizes include the border of one texel on each side, as they do for the packing.
    for (const Tile& tile : tiles) rectangles.push_back({tile.texelWidth + 2, tile.texelHeight + 2});
    const nlohmann::json dump = {{"cellWorld", cell}, {"currentBytes", bytes}, {"rectangles", rectangles}};
    const std::string text = dump.dump();
    content::AtomicWrite(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The union of a static tile's contents clipped to its first-pass bounds, and
// the moss supports that really reach it; false when it has too many.
bool FinishStaticTile(const Inputs& in, float s, Tile& tile, const Rectangle& b, bool& keep) {
    // The result and keep answer different questions. A false result rejects the whole cell size,
    // either for too many supports or for a tile too large for the scratch target; true with keep
    // unset means only that this tile turned out empty and is dropped.
    const VegetationRules& rules = in.state.rules;
    std::sort(tile.supports.begin(), tile.supports.end());
    tile.supports.erase(std::unique(tile.supports.begin(), tile.supports.end()), tile.supports.end());
    VegetationBounds bounds;
    for (uint64_t i : tile.decor) {
        const application::MapDecor& decor = in.visual.decor[i];
        // The contact margin is added before clipping, so an outline or shadow that spills over
        // from an item in a neighbouring cell is still part of this tile.
        bounds.Add(Intersect(ContactBounds(Bounds(decor), rules, Hanging(decor, in.living)), b));
    }
    for (uint32_t k : tile.accents) {
        const BotanicalAccent& accent = in.state.accents[k];
        bounds.Add(Intersect(ContactBounds(AccentBounds(accent), rules, accent.kind > kLastStandingAccentKind), b));
    }
    // Moss slightly outside the tile can still cast contact effects into it, so supports are
    // judged against the bounds grown by that reach.
    const Rectangle g = GrownPlan(b, in.baseReach);
    const float r = MossSupportReach(rules) + kSupportRegionExtra;
    std::vector<uint32_t> supports;
    for (uint32_t index : tile.supports) {
        const MossCapsule& support = in.state.mossSupports[index];
        const float x0 = std::min(support.a.x, support.b.x);
        const float x1 = std::max(support.a.x, support.b.x);
        const float y0 = std::min(support.a.y, support.b.y);
        const float y1 = std::max(support.a.y, support.b.y);
        // The gap between the support's box and the grown bounds on each axis, zero where they
        // overlap. With r = 10, gaps of 6 and 8 give 36 + 64 = 100, which is not below r * r, so
        // the support is dropped.
        const float gx = std::max(std::max(g.x - x1, x0 - (g.x + g.width)), 0.0f);
        const float gy = std::max(std::max(g.y - y1, y0 - (g.y + g.height)), 0.0f);
        if (gx * gx + gy * gy >= r * r) continue;
        // How far the support's reach still extends on one axis after the gap on the other is used
        // up: r = 10 and gy = 6 leave 8. The test above keeps both roots positive.
        const float ex = std::sqrt(r * r - gy * gy);
        const float ey = std::sqrt(r * r - gx * gx);
        Rectangle region = Intersect({x0 - ex, y0 - ey, x1 - x0 + 2.0f * ex, y1 - y0 + 2.0f * ey}, g);
        if (!HasArea(region)) continue;
        // Clipping to the grown bounds comes first, then the contact margin, then the tile's own
        // bounds. Clipping to the tile at once would lose the effect of moss just beyond its edge.
        region = Intersect(ContactBounds(region, rules, false), b);
        if (!HasArea(region)) continue;
        supports.push_back(index);
        bounds.Add(region);
    }
    tile.supports = std::move(supports);
    keep = bounds.hasBounds;
    if (!keep) return true;
    if (tile.supports.size() > kMaxSupportsPerTile) {
        TraceLog(LOG_WARNING, "MOSS: cell %.0f needs %u supports", static_cast<double>(s),
                 static_cast<unsigned>(tile.supports.size()));
        return false;
    }
    const float t = rules.texelsPerWorldUnit;
    const Rectangle& u = bounds.bounds;
    // Edges are rounded outward to whole texels so that neighbouring tiles share one world grid.
    // At t = 2, an extent from 3.3 to 5.1 becomes texels 6 to 11, a world start of 3.0 and a width
    // of 5 texels.
    const float x0 = std::floor(u.x * t);
    const float y0 = std::floor(u.y * t);
    const float x1 = std::ceil((u.x + u.width) * t);
    const float y1 = std::ceil((u.y + u.height) * t);
    tile.texelWidth = static_cast<int32_t>(std::lroundf((x1 / t - x0 / t) * t));
    tile.texelHeight = static_cast<int32_t>(std::lroundf((y1 / t - y0 / t) * t));
    tile.world = {x0 / t, y0 / t, static_cast<float>(tile.texelWidth) / t, static_cast<float>(tile.texelHeight) / t};
    // Contact effects need this margin around the tile, plus one texel, while they are drawn. At t
    // = 2 and a reach of 3.2 the pad is 7, so each side of the tile grows by 16 texels in total.
    // Tiles without supports, outline or shadow are exempt from the limit.
    const int32_t pad = static_cast<int32_t>(std::ceil(t * tile.contactReach));
    const bool bounded = !tile.supports.empty() || OutlineActive(rules.contact) || ShadowActive(rules.contact);
    return !bounded || (tile.texelWidth + 2 * (pad + 1) <= kVegetationScratchSide &&
                        tile.texelHeight + 2 * (pad + 1) <= kVegetationScratchSide);
}

// Collects static contents cell by cell, appends the moving tiles, trims and packs everything,
// then checks the budget and the live shadows. An empty result means that this cell size cannot be
// used, not that the map has no vegetation.
std::optional<Attempt> TryCellSize(const Inputs& in, float s) {
    const VegetationCacheState& state = in.state;
    const VegetationRules& rules = state.rules;
    CellGrid grid(s);
    for (const auto& [layer, items] : in.selection.kept) {
        for (uint64_t i : items) {
            const application::MapDecor& decor = in.visual.decor[i];
            const Rectangle box = Bounds(decor);
            // The negated form also rejects a NaN size, which would pass a plain greater-than
            // test.
            if (!(box.width <= kMaxPlannedDecorSide && box.height <= kMaxPlannedDecorSide)) return std::nullopt;
            if (HasDecorWind(in.living, decor)) continue;
            const bool hanging = Hanging(decor, in.living);
            if (!grid.Place(layer, ContactBounds(box, rules, hanging), ContactReach(rules, hanging),
                            [i](Tile& tile) { tile.decor.push_back(i); })) {
                return std::nullopt;
            }
        }
    }
    for (size_t k = 0; k < state.accents.size(); ++k) {
        const BotanicalAccent& accent = state.accents[k];
        // These accents are added later as moving tiles; placing them here too would draw them
        // twice. The same condition, inverted, guards the loop further down, and the two must stay
        // in step.
        if (in.liveAccents && in.living.botanicalSpecies[accent.kind % kAccentKinds]) continue;
        const bool hanging = accent.kind > kLastStandingAccentKind;
        if (!grid.Place(accent.layer, ContactBounds(AccentBounds(accent), rules, hanging),
                        ContactReach(rules, hanging),
                        [k](Tile& tile) { tile.accents.push_back(static_cast<uint32_t>(k)); })) {
            return std::nullopt;
        }
    }
    std::vector<const core::MapShape*> near;
    for (size_t index = 0; index < state.mossSupports.size(); ++index) {
        const MossCapsule& support = state.mossSupports[index];
        const Rectangle region = ContactBounds(MossSupportBox(support, rules), rules, false);
        if (!Finite(region) || in.neighbours.Nodes().empty()) continue;
        near.clear();
        in.neighbours.Query(0, {region.x, region.y, region.x + region.width, region.y + region.height}, near);
        for (const core::MapShape* shape : near) {
            // The subtraction is valid only because the neighbour index was built from this same
            // map and hands back pointers into its shapes.
            const size_t shapeIndex = static_cast<size_t>(shape - in.map.shapes.data());
            if (!SolidGround(*shape, in.visual.Shape(shapeIndex))) continue;
            // Moss is planned only near solid ground: the region of the support is cut to the
            // ground's box plus the contact margin, which spares tiles that would hang in empty
            // space.
            const Rectangle part = Intersect(GrownPlan(FromBounds(shape->bounds), in.baseReach), region);
            const auto add = [index](Tile& tile) {
                // Several shapes can bring the same support to one tile. Supports are handled in
                // rising index order, so a repeat can only be the last entry.
                if (tile.supports.empty() || tile.supports.back() != index) {
                    tile.supports.push_back(static_cast<uint32_t>(index));
                }
            };
            // Place takes the layer as its first argument, so support.seed has to hold a layer id
            // here.
            if (!grid.Place(support.seed, part, in.baseReach, add)) return std::nullopt;
        }
    }

    Attempt attempt;
    attempt.cell = s;
    std::vector<Rectangle> firstPass;
    for (auto& [key, cell] : grid.cells) {
        attempt.tiles.push_back(std::move(cell.tile));
        firstPass.push_back(cell.firstPass);
    }
    // Static tiles come first and moving ones are appended after them. This boundary also marks
    // where firstPass ends, since only static tiles have an entry in it.
    const size_t staticCount = attempt.tiles.size();

    bool valid = true;
    for (size_t k = 0; k < state.accents.size() && valid; ++k) {
        const BotanicalAccent& accent = state.accents[k];
        if (!in.liveAccents || !in.living.botanicalSpecies[accent.kind % kAccentKinds]) continue;
        // The index k refers to state.accents because of the true that follows it; the decor loop
        // below passes false and an index into visual.decor.
        AddMovingSource(attempt.tiles, valid, state, AccentBounds(accent), accent.layer, k, true,
                        BotanicalWindBinding(in.living, accent), accent.kind > kLastStandingAccentKind);
    }
    for (const auto& [layer, items] : in.selection.kept) {
        for (uint64_t i : items) {
            const application::MapDecor& decor = in.visual.decor[i];
            if (!valid) break;
            if (!HasDecorWind(in.living, decor)) continue;
            const auto area = in.opaque.find(decor.surface.asset);
            const Rectangle box = area != in.opaque.end() ? OpaqueBox(decor, area->second) : Bounds(decor);
            AddMovingSource(attempt.tiles, valid, state, box, layer, i, false, DecorBinding(decor, in.living),
                            Hanging(decor, in.living));
        }
    }
    if (!valid) return std::nullopt;

    std::vector<Tile> finished;
    finished.reserve(attempt.tiles.size());
    for (size_t t = 0; t < attempt.tiles.size(); ++t) {
        Tile& tile = attempt.tiles[t];
        // Moving tiles skip the trimming and are all retained. Kept tiles go to a second list so
        // that t still matches firstPass while empty ones drop out.
        if (t < staticCount) {
            bool keep = false;
            if (!FinishStaticTile(in, s, tile, firstPass[t], keep)) return std::nullopt;
            if (!keep) continue;
        }
        attempt.maxSupports = std::max(attempt.maxSupports, static_cast<uint32_t>(tile.supports.size()));
        finished.push_back(std::move(tile));
    }
    attempt.tiles = std::move(finished);

    std::vector<std::pair<int32_t, int32_t>> rectangles;
    // Two extra texels per axis leave a border around each tile, so filtering at its edge does not
    // pick up a neighbour. placements[t] belongs to tiles[t], hence no reordering before the
    // positions are stored.
    for (const Tile& tile : attempt.tiles) rectangles.push_back({tile.texelWidth + 2, tile.texelHeight + 2});
    const ShelfPacking packing = PackShelves(rectangles, NewShelfPage::LeastRemainingHeight);
    for (size_t t = 0; t < attempt.tiles.size(); ++t) {
        attempt.tiles[t].atlasPage = static_cast<uint32_t>(packing.placements[t].page);
        attempt.tiles[t].atlasPosition = {static_cast<float>(packing.placements[t].x),
                                          static_cast<float>(packing.placements[t].y)};
    }
    for (const PackedPage& page : packing.pages) {
        VegetationCacheState::Atlas atlas;
        atlas.width = page.width;
        atlas.height = page.height;
        attempt.atlases.push_back(atlas);
        // Four bytes per texel: a page of 2048 by 1024 takes 8388608 bytes.
        attempt.atlasBytes += static_cast<uint64_t>(page.width) * static_cast<uint64_t>(page.height) * 4u;
    }

    // Written before the budget check, so a layout that is about to be refused can be examined
    // too. Plan gets to a cell of 64 only when no size tried before it has fitted.
    if (const char* dump = std::getenv("ZELMORAN_VEGETATION_PACKING_DUMP"); dump != nullptr && s == 64.0f) {
        WriteDump(dump, s, attempt.atlasBytes, attempt.tiles);
    }
    // Shadows take precedence when both effects are on; the two amounts are not added together.
    const uint64_t scratch = ShadowActive(rules.contact)    ? kContactScratchBytes
                             : OutlineActive(rules.contact) ? kOutlineScratchBytes
                                                            : 0;
    if (rules.byteBudget < attempt.atlasBytes + scratch) {
        TraceLog(LOG_WARNING, "MOSS: cell %.0f needs %llu bytes plus contact scratch, %u zones",
                 static_cast<double>(s), static_cast<unsigned long long>(attempt.atlasBytes),
                 static_cast<unsigned>(attempt.tiles.size()));
        return std::nullopt;
    }
    // Sorting is possible from here on because every tile now carries its own atlas page and
    // position.
    SortTiles(attempt.tiles);
    if (!PlanLiveShadows(state, attempt.tiles, attempt.liveAtlases, attempt.receiverPlan, attempt.liveBytes)) {
        TraceLog(LOG_WARNING, "VEGETATION: moving shadows exceed the bounded receiver plan");
        return std::nullopt;
    }
    return attempt;
}

void AddGlowAnchor(const Inputs& in, const application::WindBinding& binding, uint32_t layerId,
                   std::map<std::pair<int64_t, int64_t>, core::Vec2>& tips) {
    const application::DecorLayer* layer = FindPlanLayer(in.visual, layerId);
    if (layer == nullptr || !layer->visible || layer->hiddenInGame || layer->parallax != 1.0f ||
        StartsWith(layer->name, kAtmospherePrefix)) {
        return;
    }
    // Written as a negation so that a NaN axis is turned away as well.
    if (!(binding.axis.y >= kGlowMinimumDrop)) return;
    // With an anchor at y = 100, a reach of 50 and an axis pointing straight down, the tip lies at
    // 100 + 0.42 * 50 = 121.
    const core::Vec2 tip{binding.anchor.x + kGlowTipShare * binding.reach * binding.axis.x,
                         binding.anchor.y + kGlowTipShare * binding.reach * binding.axis.y};
    // A tip for which the map's point check holds gets no anchor.
    if (!std::isfinite(tip.x) || !std::isfinite(tip.y) || in.map.CheckPoint(tip)) return;
    const float c = in.living.plantClusterWorld;
    // Only the first tip in each square of side plantClusterWorld is kept, which limits how
    // densely anchors can stand. With a side of 40, tips at x = 85 and x = 95 share column 2, and
    // the later one is ignored if the rows match.
    tips.try_emplace({static_cast<int64_t>(std::floor(tip.x / c)), static_cast<int64_t>(std::floor(tip.y / c))}, tip);
}

// Animated tiles are visited before the decor, so their tips win a shared square. The decor loop
// runs over the whole visual, including items that the plan did not take over; AddGlowAnchor
// filters by layer.
std::vector<core::Vec2> GlowAnchors(const Inputs& in, const std::vector<Tile>& tiles) {
    std::map<std::pair<int64_t, int64_t>, core::Vec2> tips;
    for (const Tile& tile : tiles) {
        if (tile.animated) AddGlowAnchor(in, tile.wind, tile.layer, tips);
    }
    for (const application::MapDecor& decor : in.visual.decor) {
        const AssetWindRule* rule = WindRule(in.living, decor);
        // The main region must be enabled even when the rule lists further regions.
        if (rule == nullptr || !rule->region.enabled || rule->pendulum) continue;
        if (rule->regions.empty()) {
            // A rule without a region list yields an anchor for this one asset only.
            if (decor.surface.asset == "ba4f5ebe-ff02") {
                AddGlowAnchor(in, DecorWindBinding(decor, &rule->region), decor.layer, tips);
            }
            continue;
        }
        for (size_t r = 0; r < rule->regions.size(); ++r) {
            // Region 0 of this asset is passed over, while its other enabled regions still give
            // anchors.
            if (!rule->regions[r].enabled || (r == 0 && decor.surface.asset == "bf0cd543-b325")) continue;
            AddGlowAnchor(in, DecorWindBinding(decor, &rule->regions[r]), decor.layer, tips);
        }
    }
    std::vector<core::Vec2> out;
    // The map's order, by column and then row, fixes the order of the anchors.
    for (const auto& [key, tip] : tips) out.push_back(tip);
    return out;
}

}  // namespace

// True for a layer with its own light settings or an atmosphere name. SelectLayers leaves such
// layers to their source drawing. The comparisons are exact, so any departure from 1 and 0 counts.
bool Custom(const application::DecorLayer& layer) {
    return layer.receivesLight || layer.lightOpacity != 1.0f || layer.lightMix != 0.0f ||
           StartsWith(layer.name, kAtmospherePrefix);
}

// Needs a matching foliage rule and an axis that points clearly downward; an axis.y of exactly
// 0.25 does not count as hanging.
bool Hanging(const application::MapDecor& decor, const LivingWorldRules& living) {
    const AssetWindRule* rule = WindRule(living, decor);
    if (rule == nullptr || !rule->foliage) return false;
    return DecorWindBinding(decor, &rule->region).axis.y > 0.25f;
}

bool Hanging(const application::MapDecor& decor) { return Hanging(decor, LivingRules()); }

// Rectangles that do not meet give a size of zero, never a negative one: 0 to 10 against 20 to 30
// yields x = 20 and width 0. Callers detect this with HasArea.
Rectangle Intersect(Rectangle a, Rectangle b) {
    const float x = std::max(a.x, b.x);
    const float y = std::max(a.y, b.y);
    const float w = std::max(std::min(a.x + a.width, b.x + b.width) - x, 0.0f);
    const float h = std::max(std::min(a.y + a.height, b.y + b.height) - y, 0.0f);
    return {x, y, w, h};
}

// Needs state.rules in place beforehand. It ends either with a full set of tiles and atlas sizes
// or in Fallback; the atlases it stores have dimensions but no render targets yet.
void Plan(VegetationCacheState& state, const core::GameMap& map, const application::MapVisual& visual,
          const LivingWorldRules& living) {
    const VegetationRules& rules = state.rules;
    const Selection selection = SelectLayers(state, visual);

    // The supports are built once, on behalf of the first moss layer in the visual's order, with
    // the complete set of moss layers passed along.
    for (const application::DecorLayer& layer : visual.layers) {
        if (state.mossLayers.count(layer.id) == 0) continue;
        state.mossSupports = BuildMossSupports(visual, state.mossLayers, layer.id);
        break;
    }
    state.supports = static_cast<uint32_t>(state.mossSupports.size());
    state.accents = BuildVegetationAccents(map, visual, state.mossSupports, rules.seed ^ kAccentSeedSalt,
                                           rules.accents);
    // Counted before the root filter, whereas plants below counts what is left after it.
    state.accentsBuilt = static_cast<uint32_t>(state.accents.size());

    // Ground is needed where moss grows on it or contact shadows fall on it; otherwise the list
    // stays empty.
    if (!state.mossSupports.empty() || (rules.contact.contactShadows && !state.terrainLayers.empty())) {
        BuildGroundTriangles(state, map, visual);
    }

    // Accents stay only where the moss shader roots them; a moss failure's own
    // message is the one reported.
    if (!FilterAccentRoots(state, map, visual)) {
        // The earliest known cause wins: a failure already pending, then the state's error text,
        // then the general message.
        if (state.pendingFailure.empty()) state.pendingFailure = state.error.empty() ? kMossCheckFailure : state.error;
        Fallback(state);
        return;
    }
    state.plants = static_cast<uint32_t>(state.accents.size());
    state.accentKinds = {};
    for (const BotanicalAccent& accent : state.accents) {
        if (accent.kind < state.accentKinds.size()) ++state.accentKinds[accent.kind];
    }

    // Decoding images and indexing shapes do not depend on the cell size, so both are done once,
    // ahead of the search.
    const std::map<std::string, Rectangle> opaque = OpaqueAreas(selection, visual, living);
    const map_rims::NeighborIndex neighbours(map);
    const Inputs in{state,     map,        visual, living, selection, opaque, neighbours, ContactReach(rules, false),
                    living.wind.enabled && living.botanicalWind};

    std::optional<Attempt> best;
    for (float s : kVegetationCellSizes) {
        // Sizes below 96 are a last resort, tried only while nothing has fitted. Larger sizes are
        // compared with one another, and the first fit at 96 or less ends the search.
        if (s < 96.0f && best) break;
        std::optional<Attempt> attempt = TryCellSize(in, s);
        if (!attempt) continue;
        // Live shadow pages count too, so a size with smaller atlases can still lose. On equal
        // bytes the plan with fewer tiles wins: 40 tiles beat 55.
        const uint64_t total = attempt->atlasBytes + attempt->liveBytes;
        const bool better = !best || total < best->atlasBytes + best->liveBytes ||
                            (total == best->atlasBytes + best->liveBytes && attempt->tiles.size() < best->tiles.size());
        if (better) best = std::move(attempt);
        if (s <= 96.0f) break;
    }
    if (!best) {
        TraceLog(LOG_WARNING, "VEGETATION: cushion plan exceeds bounded cache; retaining complete source layers");
        Fallback(state);
        return;
    }

    // The lists are moved out, but the plain numbers in best stay valid and are read below.
    state.tiles = std::move(best->tiles);
    state.atlases = std::move(best->atlases);
    state.liveShadowAtlases = std::move(best->liveAtlases);
    state.receiverPlan = std::move(best->receiverPlan);
    state.cacheBytes = best->atlasBytes + best->liveBytes;
    state.liveShadowBytes = best->liveBytes;
    state.cellSize = best->cell;
    state.texelsPerWorldUnit = rules.texelsPerWorldUnit;
    state.maxSupportsPerTile = best->maxSupports;
    state.tileCount = static_cast<uint32_t>(state.tiles.size());
    state.staticAtlasCount = static_cast<uint32_t>(state.atlases.size());
    state.liveShadowTiles = 0;
    state.liveTileCount = 0;
    for (const Tile& tile : state.tiles) {
        if (tile.receiver >= 0) ++state.liveShadowTiles;
        if (tile.animated) ++state.liveTileCount;
    }
    state.maxReceiverTriangles = 0;
    // The plan holds four floats per receiver, and the second is its triangle count; receiver 2 is
    // read at index 9. Receivers are taken to be numbered from 0 without gaps, so the number of
    // tiles that have one is also the loop's limit.
    for (size_t r = 0; r < static_cast<size_t>(state.liveShadowTiles); ++r) {
        state.maxReceiverTriangles =
            std::max(state.maxReceiverTriangles, static_cast<uint32_t>(state.receiverPlan[r * 4 + 1]));
    }
    state.glowAnchors = GlowAnchors(in, state.tiles);
    // Without tiles there is nothing to bake, so the cache is ready at once; otherwise it is
    // marked as not ready here.
    state.ready = state.tiles.empty();
}

void Plan(VegetationCacheState& state, const core::GameMap& map, const application::MapVisual& visual) {
    Plan(state, map, visual, LivingRules());
}

}  // namespace infra::render_internal
