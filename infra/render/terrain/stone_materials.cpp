/*
 * Turns the loaded map into stone descriptors and keeps the stone texture cache in step with them.
 * PrepareStoneDescriptors first finds the marked shape pairs, then plans a working copy of the map
 * in which marked passable shapes count as solid, and stores one descriptor per shape plus one per
 * override in the render state. The page keys it returns drive PrepareStoneMaterials, which drops,
 * creates or trims the cache and then hands it a residency plan. The descriptors must be in the
 * state before that plan is made, since the plan reads them from there.
 */
#include "infra/render/terrain/stone_materials.h"

#include <map>
#include <optional>
#include <set>
#include <string>

#include "application/stone_regions.h"
#include "application/terrain_material_signature.h"
#include "core/tile_type.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/stone_residency.h"

namespace infra::render_internal {
namespace {

// Marked clears the ignored bit before comparing, so flags of 0xF0 and 0xF2 both pass, while 0xF1
// does not.
constexpr uint8_t kMarkedFlags = 0xF0;
constexpr uint8_t kMarkedFlagsIgnored = 0x02;
constexpr uint8_t kPassable = static_cast<uint8_t>(core::TileType::Empty);
constexpr uint8_t kNoHook = static_cast<uint8_t>(core::TileType::NoHook);

bool GeneratedStone(const application::TerrainMaterial& m) { return m.kind == 1 && m.enabled; }

// Unlike Marked, this takes no account of flags. A passable shape fails here, which is why
// PrepareStoneDescriptors changes the type of marked ones first.
bool StoneShape(const core::MapShape& shape, const application::ShapeAppearance& look) {
    const bool solid = shape.type == static_cast<uint8_t>(core::TileType::Solid) ||
                       shape.type == static_cast<uint8_t>(core::TileType::NoHook);
    return solid && GeneratedStone(look.material);
}

// Marked shapes stand in for a stone face that can be walked through or
// hooked onto differently from its partner.
bool Marked(const core::MapShape& shape, const application::ShapeAppearance& look) {
    return (shape.flags & ~kMarkedFlagsIgnored) == kMarkedFlags &&
           (shape.type == kPassable || shape.type == kNoHook) && GeneratedStone(look.material);
}

// A name without an asset hashes to 0 instead of failing.
uint64_t AssetHashOf(const std::map<std::string, uint64_t>& hashes, const std::string& name) {
    const auto it = hashes.find(name);
    return it != hashes.end() ? it->second : 0;
}

// The linked partner of marked shape `i` whose stone the pair shares, or -1.
int Partner(const core::GameMap& map, const application::MapVisual& visual, size_t i) {
    const application::ShapeAppearance& look = visual.Shape(i);
    int partner = -1;
    // The count includes shape `i` itself, so a valid pair gives 2. A link value shared by three
    // shapes is ambiguous and yields -1.
    int members = 0;
    for (size_t k = 0; k < map.shapes.size(); ++k) {
        if (visual.Shape(k).stoneLink != look.stoneLink) continue;
        ++members;
        if (k != i) partner = static_cast<int>(k);
    }
    if (members != 2 || partner < 0) return -1;
    const core::MapShape& j = map.shapes[static_cast<size_t>(partner)];
    const application::ShapeAppearance& jLook = visual.Shape(static_cast<size_t>(partner));
    // The two must agree on texture asset and on normalised material, because the pair is to look
    // like one piece of stone.
    if (j.type != kNoHook || !GeneratedStone(jLook.material) || jLook.surface.asset != look.surface.asset) return -1;
    if (application::TerrainMaterialSignature(application::NormaliseStoneMaterial(jLook.material)) !=
        application::TerrainMaterialSignature(application::NormaliseStoneMaterial(look.material))) {
        return -1;
    }
    const core::MapBounds& a = map.shapes[i].bounds;
    const core::MapBounds& b = j.bounds;
    // The partner must have the same horizontal extent and start and end at smaller y, touching or
    // overlapping the marked shape. With the marked shape at y 10 to 20, a partner at 5 to 10
    // passes and one at 5 to 9 leaves a gap and fails.
    const bool stacked = b.minX == a.minX && b.maxX == a.maxX && b.minY < a.minY && a.minY <= b.maxY &&
                         b.maxY < a.maxY;
    return stacked ? partner : -1;
}

std::vector<StoneDescriptorOverride> FindOverrides(const core::GameMap& map, const application::MapVisual& visual) {
    std::vector<StoneDescriptorOverride> entries;
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        const core::MapShape& shape = map.shapes[i];
        if (!Marked(shape, visual.Shape(i)) || visual.Shape(i).stoneLink == 0) continue;
        const int partner = Partner(map, visual, i);
        if (partner < 0) continue;
        // One override is kept per distinct flags value, and the shape with the lowest index wins.
        bool taken = false;
        for (const StoneDescriptorOverride& entry : entries) {
            taken = taken || map.shapes[static_cast<size_t>(entry.marked)].flags == shape.flags;
        }
        if (taken) continue;
        StoneDescriptorOverride entry;
        entry.partner = partner;
        entry.marked = static_cast<int32_t>(i);
        // An override for a marked shape of the other type is still stored and planned, but
        // TerrainStoneDescriptor passes over it.
        entry.useOverride = shape.type == kPassable;
        entries.push_back(std::move(entry));
    }
    return entries;
}

core::MapShape WithType(core::MapShape shape, uint8_t type) {
    shape.type = type;
    return shape;
}

// Gathers the keys of all levels, so that a change of level does not make a page foreign to the
// cache. A key of 0 stands for no page.
void AddPageKeys(std::set<uint64_t>& keys, const StoneDescriptor& d) {
    for (int level = 0; level <= application::kMaxStoneLevel; ++level) {
        for (size_t page = 0; page < d.pageKeys.size(); ++page) {
            const uint64_t key = StonePageKey(d, static_cast<int>(page), level);
            if (key != 0) keys.insert(key);
        }
    }
}

}  // namespace

std::set<uint64_t> PrepareStoneDescriptors(VectorMapRenderState& state, const core::GameMap& map,
                                           const application::MapVisual& visual) {
    std::map<std::string, uint64_t> hashes;
    for (const application::MapAsset& asset : visual.assets) hashes[asset.id] = StoneAssetHash(asset.data.get());

    // This has to read the original map: in the working copy a passable marked shape already has
    // another type, and useOverride would come out false.
    std::vector<StoneDescriptorOverride> overrides = FindOverrides(map, visual);

    // A marked passable shape is planned as the solid stone it shows.
    std::optional<core::GameMap> solidified;
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        if (map.shapes[i].type != kPassable || !Marked(map.shapes[i], visual.Shape(i))) continue;
        // The map is copied at the first shape that needs changing; a map without such shapes is
        // planned without a copy.
        if (!solidified) solidified = map;
        solidified->ReplaceShape(i, WithType(map.shapes[i], kNoHook));
    }
    const core::GameMap& working = solidified ? *solidified : map;

    // Resets the whole list, so index i belongs to shape i and a shape that is not stone keeps an
    // empty descriptor.
    state.stoneDescriptors.assign(working.shapes.size(), StoneDescriptor{});
    const auto interiors = application::StoneInteriorRegions(working, visual);
    const auto footprints = application::StoneGenerationRegions(working, visual);
    for (size_t i = 0; i < working.shapes.size(); ++i) {
        const application::ShapeAppearance& look = visual.Shape(i);
        if (!StoneShape(working.shapes[i], look)) continue;
        state.stoneDescriptors[i] = Describe(working.shapes[i], look, AssetHashOf(hashes, look.surface.asset),
                                             footprints[i], interiors[i]);
    }
    // The partner as it looks with the marked shape gone.
    for (StoneDescriptorOverride& entry : overrides) {
        // Each override starts from its own copy of the working map, so taking out one marked
        // shape does not affect the fields computed for another.
        core::GameMap without = working;
        const size_t marked = static_cast<size_t>(entry.marked);
        without.ReplaceShape(marked, WithType(working.shapes[marked], kPassable));
        const auto fields = application::StoneInteriorRegions(without, visual);
        const size_t partner = static_cast<size_t>(entry.partner);
        const application::ShapeAppearance& look = visual.Shape(partner);
        entry.descriptor = Describe(working.shapes[partner], look, AssetHashOf(hashes, look.surface.asset), nullptr,
                                    fields[partner]);
    }
    state.stoneDescriptorOverrides = std::move(overrides);

    std::set<uint64_t> keys;
    for (const StoneDescriptor& d : state.stoneDescriptors) AddPageKeys(keys, d);
    // The partner's own descriptor and its override can have different pages, so the keys of both
    // are kept.
    for (const StoneDescriptorOverride& entry : state.stoneDescriptorOverrides) AddPageKeys(keys, entry.descriptor);
    return keys;
}

void PrepareStoneMaterials(VectorMapRenderState& state, const core::GameMap& map,
                           const application::MapVisual& visual) {
    const std::set<uint64_t> keys = PrepareStoneDescriptors(state, map, visual);
    std::shared_ptr<StoneTextureCache>& cache = state.visualState.stoneTextures;
    if (keys.empty()) {
        // Drops this state's reference to the cache; a later map with stone makes a new one.
        cache.reset();
        return;
    }
    if (!cache) cache = std::make_shared<StoneTextureCache>(StoneCacheMode::Streaming);
    // Trimming comes before the mode test, so a cache in preparation also loses the keys this map
    // does not have.
    cache->Retain(keys);
    // A running arena preparation keeps its own session until it ends.
    if (cache->Mode() == StoneCacheMode::Preparation) return;
    const StoneResidencyPlan plan = PlanStoneResidency(state, kStoneArenaBudget);
    cache->PrepareSession(plan.pageKeys, plan.level, plan.message);
    cache->UsePreparedResources();
}

}  // namespace infra::render_internal
