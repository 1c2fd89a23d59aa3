/*
 * Computes the 64-bit signatures that tell one vegetation content from another, keeps a short ring
 * of recent identities, and frees the GPU and CPU memory a cache state holds. Signature feeds the
 * map, the visual, the rules and the living-world settings into one ContentKey in a fixed order,
 * through small fold helpers. RememberIdentity writes the ring and KnowsIdentity searches it, both
 * steered by the identityWrites counter. ReleaseBaking drops what the baking needs while the
 * atlases and live shadow objects stay; the destructor calls it first and then releases those too,
 * or frees only CPU memory once the window is gone.
 */
#include "infra/render/vegetation/vegetation_cache_state.h"

#include <algorithm>
#include <cstring>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/terrain/content_key.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// The default program is shared through raylib, so it is never unloaded here. Like the other
// overloads, this one leaves an empty handle behind, which turns a second release into a no-op.
void Release(Shader& shader) {
    if (shader.id != 0 && shader.id != rlGetShaderIdDefault()) UnloadShader(shader);
    shader = Shader{};
}

void Release(RenderTexture2D& target) {
    if (target.id != 0) UnloadRenderTexture(target);
    target = RenderTexture2D{};
}

void Release(Texture2D& texture) {
    if (texture.id != 0) UnloadTexture(texture);
    texture = Texture2D{};
}

// A mesh may hold CPU arrays without having been uploaded, so a sign of either kind of memory is
// enough to unload it.
void Release(Mesh& mesh) {
    if (mesh.vaoId != 0 || mesh.vboId != nullptr || mesh.vertices != nullptr) UnloadMesh(mesh);
    mesh = Mesh{};
}

void Release(Material& material) {
    if (material.maps != nullptr) UnloadMaterial(material);
    material = Material{};
}

// The length goes in first so that neighbouring texts cannot run together: "ab" then "c" and "a"
// then "bc" would otherwise feed the same bytes.
void Text(ContentKey& key, const std::string& text) {
    key.U64(text.size());
    key.Bytes(text);
}

void Flag(ContentKey& key, bool value) { key.Byte(value ? 1 : 0); }

void Point(ContentKey& key, core::Vec2 p) {
    key.F32(p.x);
    key.F32(p.y);
}

// Folds where the data lives and not what it holds, so data edited in place keeps the same value.
void Address(ContentKey& key, const void* address) { key.U64(reinterpret_cast<uintptr_t>(address)); }

// Counts precede the points and the ring ends for the same reason as in Text: without them the end
// of one list could pass for the start of the next.
void FoldShapes(ContentKey& key, const core::GameMap& map) {
    for (const core::MapShape& shape : map.shapes) {
        key.Byte(shape.type);
        key.Byte(shape.flags);
        key.U64(shape.points.size());
        for (core::Vec2 p : shape.points) Point(key, p);
        key.U64(shape.ringEnds.size());
        for (uint16_t end : shape.ringEnds) key.U16(end);
    }
}

void FoldDecor(ContentKey& key, const application::MapDecor& d) {
    key.U32(d.layer);
    Point(key, d.position);
    Point(key, d.size);
    key.F32(d.rotation);
    Flag(key, d.flipX);
    Flag(key, d.flipY);
    key.U32(d.tag);
    key.F32(d.sway);
    key.U32(d.surface.tint);
    key.F32(d.surface.opacity);
    Point(key, d.surface.scale);
    Point(key, d.surface.offset);
    key.F32(d.surface.rotation);
    Flag(key, d.surface.enabled);
    Text(key, d.surface.asset);
}

void FoldRegion(ContentKey& key, const AssetWindRegion& region) {
    Flag(key, region.enabled);
    Point(key, region.anchor);
    Point(key, region.axis);
    Point(key, region.regionOrigin);
    Point(key, region.regionSize);
    key.F32(region.amplitude);
    key.F32(region.stiffness);
}

void FoldLiving(ContentKey& key, const LivingWorldRules& living) {
    Flag(key, living.wind.enabled);
    Flag(key, living.botanicalWind);
    Flag(key, living.dustEnabled);
    Flag(key, living.sporesEnabled);
    Flag(key, living.plantLighting);
    Flag(key, living.contactShadow);
    for (bool species : living.botanicalSpecies) Flag(key, species);
    key.F32(living.plantClusterWorld);
    for (const AssetWindRule& rule : living.assetWind) {
        Text(key, rule.asset);
        Flag(key, rule.pendulum);
        Flag(key, rule.foliage);
        FoldRegion(key, rule.region);
        key.U64(rule.regions.size());
        for (const AssetWindRegion& region : rule.regions) FoldRegion(key, region);
    }
}

// A rule left out of this list can change without changing the key, so a new field that affects
// the result has to be folded here as well.
void FoldRules(ContentKey& key, const VegetationRules& r) {
    Flag(key, r.enabled);
    Flag(key, r.natural);
    Flag(key, r.replaceLegacyPlants);
    key.U32(r.seed);
    key.F32(r.texelsPerWorldUnit);
    key.F32(r.mossSpread);
    key.F32(r.mossPatch);
    key.F32(r.mossBrightness);
    key.F32(r.mossMaterial);
    key.U64(r.byteBudget);
    const AccentRules& a = r.accents;
    Flag(key, a.enabled);
    for (float v : {a.density, a.spacing, a.minimumSeparation, a.scale, a.mossCover, a.rootBurial}) key.F32(v);
    const VegetationContactRules& c = r.contact;
    Flag(key, c.outlineEnabled);
    Flag(key, c.contactShadows);
    for (float v : {c.outlineOpacity, c.contactShadowOpacity, c.contactShadowOffsetX, c.contactShadowOffsetY,
                    c.hangingTipOffsetX, c.hangingTipOffsetY}) {
        key.F32(v);
    }
}

}  // namespace

VegetationCacheState::~VegetationCacheState() {
    if (!IsWindowReady()) {
        // The GPU objects went with the window; the CPU copies of the terrain
        // mesh, the material's map table and the programs' location tables
        // are still ours.
        MemFree(terrainMesh.vertices);
        MemFree(terrainMesh.colors);
        MemFree(terrainMesh.vboId);
        MemFree(terrainMaterial.maps);
        // Only programs of their own are kept, never the default one, whose table is shared.
        for (Shader* shader : {&mossShader, &accentShader, &contactShader, &liveShadowShader}) MemFree(shader->locs);
        return;
    }
    ReleaseBaking();
    rlDrawRenderBatchActive();
    Release(liveShadowShader);
    Release(liveShadowTexture);
    for (Atlas& atlas : liveShadowAtlases) Release(atlas.target);
    for (Atlas& atlas : atlases) Release(atlas.target);
}

void VegetationCacheState::ReleaseBaking() {
    if (!IsWindowReady()) return;
    // Queued draws may still refer to these textures and shaders, so the batch is flushed before
    // they go.
    rlDrawRenderBatchActive();
    Release(mossShader);
    Release(accentShader);
    Release(contactShader);
    Release(colourScratch);
    Release(shadowScratch);
    Release(rootBedTarget);
    Release(coverageTarget);
    Release(mossTexture);
    Release(accentTexture);
    Release(terrainMesh);
    Release(terrainMaterial);
    contactScratchBytes = 0;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<float>().swap(groundTriangles);
}

uint64_t Signature(const core::GameMap& map, const application::MapVisual& visual, const VegetationRules& rules,
                   const LivingWorldRules& living, bool quick) {
    ContentKey key;
    key.U32(map.revision);
    key.U64(map.shapes.size());
    key.U64(visual.appearances.size());
    key.U64(visual.decor.size());
    // The two forms feed different data, so a key can be compared only with keys of the same form.
    // The quick form notices an edit made in place only through the revision or a changed count.
    if (quick) {
        Address(key, map.shapes.data());
        Address(key, visual.appearances.data());
        Address(key, visual.decor.data());
    } else {
        FoldShapes(key, map);
        for (const application::ShapeAppearance& appearance : visual.appearances) {
            Flag(key, appearance.material.enabled);
            key.Byte(appearance.material.kind);
        }
        for (const application::MapDecor& decor : visual.decor) FoldDecor(key, decor);
    }
    FoldLiving(key, living);
    FoldRules(key, rules);
    for (const application::MapAsset& asset : visual.assets) {
        // The image bytes are not read: their address, the dimensions and the stored crc represent
        // them. The same image held at another address therefore gives a new key in both forms.
        Address(key, asset.data.get());
        key.U32(asset.width);
        key.U32(asset.height);
        key.U32(asset.crc);
        Text(key, asset.id);
        Text(key, asset.name);
        Text(key, asset.category);
    }
    for (const application::DecorLayer& layer : visual.layers) {
        key.U32(layer.id);
        Flag(key, layer.visible);
        Flag(key, layer.hiddenInGame);
        key.Byte(static_cast<uint8_t>(layer.plane));
        key.F32(layer.parallax);
        Flag(key, layer.receivesLight);
        key.F32(layer.lightOpacity);
        key.F32(layer.lightMix);
        Text(key, layer.name);
    }
    return key.value;
}

uint64_t Signature(const core::GameMap& map, const application::MapVisual& visual, const VegetationRules& rules,
                   bool quick) {
    return Signature(map, visual, rules, LivingRules(), quick);
}

bool KnowsIdentity(const VegetationCacheState& state, uint64_t identity) {
    // Slots never written hold no identity, even one that hashes to zero.
    const size_t filled = std::min<size_t>(static_cast<size_t>(std::max(state.identityWrites, 0)),
                                           kVegetationIdentityRing);
    // With 3 writes only slots 0 to 2 are searched; from 8 writes on, the whole ring is.
    return std::find(state.recentIdentities.begin(), state.recentIdentities.begin() + filled, identity) !=
           state.recentIdentities.begin() + filled;
}

void RememberIdentity(VegetationCacheState& state, uint64_t identity) {
    state.identitySignature = identity;
    // The write count picks the slot, so the ninth write (8 % 8 = 0) replaces the oldest entry.
    // Repeats are not looked for: remembering an identity twice takes two slots.
    state.recentIdentities[static_cast<uint32_t>(state.identityWrites) % kVegetationIdentityRing] = identity;
    ++state.identityWrites;
}

}  // namespace infra::render_internal
