/*
 * Draws one decor layer's sprites in two loops over a work list. The first loop culls the layer's
 * items, looks up tint and image, and gives each wind-bound item a slot; the wind meshes are then
 * recorded, on render workers when there are some, and the second loop draws in map order on the
 * calling thread. The list lives in the one DecorWindPass of the render state, so a call must
 * finish before the next layer starts. The foliage helpers decide which layers and items take the
 * frame's lights, and with what glow and point-light response.
 */
#include "infra/render/terrain/decor_sprites.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "infra/render/cpu_profiler.h"
#include "infra/render/living/gl/wind_decor.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/render_workers.h"
#include "infra/render/state/render_debug_state.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/vegetation/gl/vegetation_lighting.h"

namespace infra::render_internal {
namespace {

// Half the diagonal of a square is about 0.707 of its side, so 0.75 of the larger side covers the
// sprite at any angle about its centre: a 100 by 100 sprite reaches 70.7 and gets a margin of 75.
constexpr float kSpriteCullShare = 0.75f;
constexpr float kSpriteOnRequestOpacity = 0.5f;
constexpr float kMissingLineWidth = 2.0f;
// Radians of phase per world unit of x, so that neighbours do not swing in step: items 100 units
// apart are one radian apart.
constexpr float kSpriteSwayPhasePerUnit = 0.01f;
// A binding whose axis points down the screen (y grows downward) by more
// than this hangs from its anchor; only hanging foliage glows.
constexpr float kHangingAxis = 0.25f;

DecorWindPass& WindPass(MapVisualRenderState& state) {
    // Created by the first layer drawn with this state and reused by the following ones.
    if (!state.decorWind) state.decorWind = std::make_shared<DecorWindPass>();
    return *state.decorWind;
}

void DrawMissingImage(const application::MapDecor& decor) {
    const float w = decor.size.x;
    const float h = decor.size.y;
    const float left = decor.position.x - w * 0.5f;
    const float top = decor.position.y - h * 0.5f;
    DrawRectangleLinesEx(Rectangle{left, top, w, h}, kMissingLineWidth, kMissingDecorColour);
    DrawLine(static_cast<int>(left), static_cast<int>(top), static_cast<int>(decor.position.x + w * 0.5f),
             static_cast<int>(decor.position.y + h * 0.5f), kMissingDecorColour);
}

// The sites of the wind recording and replay, per plane.
CpuScopeSite gWindRecordSites[3] = {{"decor.bg.wind.record"}, {"decor.terrain.wind.record"}, CpuScopePlaceholder()};
CpuScopeSite gWindReplaySites[3] = {{"decor.bg.wind"}, {"decor.terrain.wind.replay"}, CpuScopePlaceholder()};
CpuScopeSite gUniformSites[3] = {{"decor.bg.uniform_flush"}, {"decor.terrain.uniform_flush"},
                                 CpuScopePlaceholder()};

// An axis of (0, 1) hangs; one of (0.98, 0.2) runs almost sideways and does not.
bool HangingBinding(const application::MapDecor& decor, const AssetWindRegion& region) {
    return DecorWindBinding(decor, &region).axis.y > kHangingAxis;
}

// Each change flushes the sprites drawn so far, so only changes are sent.
void SetItemFoliage(const DecorSpriteLayer& layer, const DecorFoliageLight& light, float& lastResponse) {
    VegetationLightingState& foliage = *layer.foliage;
    // The emission is compared with the value the receiver itself holds, while the response is
    // compared with the last one this layer sent, which the caller keeps in lastResponse.
    const bool emission = foliage.shader.id != 0 && light.emission != foliage.emissionIntensity;
    const bool response = light.response != lastResponse;
    if (!emission && !response) return;
    CpuScope scope(gUniformSites, CpuScopeDecorPlane);
    SetVegetationEmission(foliage, light.emission);
    if (response) SetVegetationPointResponse(foliage, layer.foliageAtmosphere, light.response);
    lastResponse = light.response;
}

// The work function of the parallel recording. Slot n writes windRecords[n] and nothing else in
// the pass, so ranges can run at the same time without a lock, provided that the vectors are not
// resized meanwhile.
void RecordWindRange(void* user, uint64_t begin, uint64_t end) {
    DecorWindPass& pass = *static_cast<DecorWindPass*>(user);
    for (uint64_t slot = begin; slot < end; ++slot) {
        const DecorSpriteItem& item = pass.items[pass.windItems[slot]];
        RecordWindDecor(item.texture, pass.visual->decor[item.decor], item.color, pass.windTime,
                        pass.windRecords[slot]);
    }
}

}  // namespace

void MarkDecorDrawn(MapVisualRenderState& state, uint64_t index) {
    // This tally counts each call, with or without render debug; an index without a layer id, or
    // with an id beyond the tally's layers, is left out.
    if (index < state.decorLayerIds.size() && state.decorLayerIds[index] < WorldPassTally::kLayers) {
        ++state.tally.decorByLayer[state.decorLayerIds[index]];
    }
    RenderDebugState* debug = state.renderDebug;
    // The per-item flag makes a second draw of the same index count once in the debug figures.
    if (debug == nullptr || index >= debug->decorDrawn.size() || debug->decorDrawn[index] != 0) return;
    debug->decorDrawn[index] = 1;
    ++debug->frame.objects[static_cast<size_t>(application::client::RenderObjectKind::Decor)].drawn;
}

bool DecorIsWindBound(const application::MapDecor& decor) {
    const AssetWindRule* rule = WindRule(decor);
    // A leaf rig counts only when it has both a texture and pieces; otherwise ground clusters or
    // the plain wind test decide.
    if (rule != nullptr && ((rule->hasLeafRig && !rule->leafRig.texture.empty() && !rule->leafRig.pieces.empty()) ||
                            !rule->groundClusters.empty())) {
        return true;
    }
    return HasDecorWind(decor);
}

bool WindRuleLightsFoliage(const AssetWindRule* rule) {
    if (rule == nullptr || !rule->region.enabled) return false;
    // The empty list needs its own test, because any_of over no regions is false while a rule
    // without regions is governed by its own region alone.
    return rule->regions.empty() ||
           std::any_of(rule->regions.begin(), rule->regions.end(), [](const AssetWindRegion& r) { return r.enabled; });
}

bool LayerTakesFoliageLight(const LivingWorldRules& rules, const application::DecorLayer& layer) {
    // Layers that do not move with the world would take lights from the wrong place.
    return rules.plantLighting && layer.parallax == 1.0f && !IsAtmosphereLayer(layer);
}

bool LayerSpritesTakeFoliageLight(const LivingWorldRules& rules, const application::DecorLayer& layer,
                                  const application::MapVisual& visual, const std::vector<uint64_t>& decor) {
    if (!LayerTakesFoliageLight(rules, layer)) return false;
    return std::any_of(decor.begin(), decor.end(), [&](uint64_t index) {
        // An index past the end of the visual's decor list counts as no foliage instead of being
        // read.
        return index < visual.decor.size() && WindRuleLightsFoliage(WindRule(rules, visual.decor[index]));
    });
}

DecorFoliageLight DecorFoliageLightOf(const LivingWorldRules& rules, const application::MapDecor& decor) {
    DecorFoliageLight light;
    const AssetWindRule* rule = WindRule(rules, decor);
    if (rule == nullptr) return light;
    // Set before the early return below, so a pendulum or a rule whose region is off keeps its
    // point-light response and merely has no glow.
    light.response = rule->pointLightResponse;
    if (!rule->region.enabled || rule->pendulum) return light;
    // One enabled region that hangs makes the whole item glow, since the emission is set per item
    // and not per region.
    const bool hanging =
        rule->regions.empty()
            ? HangingBinding(decor, rule->region)
            : std::any_of(rule->regions.begin(), rule->regions.end(),
                          [&](const AssetWindRegion& r) { return r.enabled && HangingBinding(decor, r); });
    // The glow is capped at 1, so a plantEmission of 1.5 gives 1; zero or less leaves the item
    // dark.
    if (hanging && rules.plantEmission > 0.0f) light.emission = std::min(rules.plantEmission, 1.0f);
    return light;
}

bool DecorSpriteMayShow(const application::MapDecor& decor, Rectangle visible) {
    // Sizes negated by a flipping tool must not shrink the margin below zero.
    const float r = kSpriteCullShare * std::max(std::fabs(decor.size.x), std::fabs(decor.size.y));
    // A 200 by 40 sprite gets a margin of 150, so at x = -140 it still passes against a view that
    // starts at 0, because -140 + 150 = 10.
    const float x = decor.position.x;
    const float y = decor.position.y;
    return x + r >= visible.x && y + r >= visible.y && x - r <= visible.x + visible.width &&
           y - r <= visible.y + visible.height;
}

float DecorSpriteRotation(const application::MapDecor& decor, float swayTime) {
    // The sine swings the item by at most decor.sway degrees to either side of its own rotation.
    // At swayTime 0 and x = 157 the phase is 1.57, so the item stands at rotation + sway.
    return std::sin(swayTime * kDecorSwayRate + decor.position.x * kSpriteSwayPhasePerUnit) * decor.sway + decor.rotation;
}

void DrawDecorSprites(MapVisualRenderState& state, const application::MapVisual& visual,
                      const DecorSpriteLayer& layer) {
    DecorWindPass& pass = WindPass(state);
    // Clearing keeps the capacity, so later layers refill the same storage.
    pass.items.clear();
    pass.windItems.clear();
    const float opacityFactor = layer.layer->hiddenInGame ? kSpriteOnRequestOpacity : 1.0f;
    for (const uint64_t index : *layer.decor) {
        ++state.decorVisited;
        const application::MapDecor& decor = visual.decor[index];
        // Culling comes before the image lookup, so an item out of view does not ask for its image
        // here.
        if (!DecorSpriteMayShow(decor, layer.visible)) continue;
        DecorSpriteItem item;
        item.decor = index;
        item.color = VisualColor(decor.surface.tint, decor.surface.opacity * opacityFactor);
        if (!decor.surface.asset.empty()) item.texture = MapImage(state, visual, decor.surface.asset);
        // An item without an image gets no slot even when the wind would move it, so the second
        // loop draws its outline.
        if (item.texture.id != 0 && DecorIsWindBound(decor)) {
            item.windSlot = static_cast<int32_t>(pass.windItems.size());
            // The item is appended just below, so the current size is the number it will have;
            // appending first would make this off by one.
            pass.windItems.push_back(pass.items.size());
        }
        pass.items.push_back(item);
    }

    if (!pass.windItems.empty()) {
        CpuScope scope(gWindRecordSites, CpuScopeDecorPlane);
        // Grown before the recording starts, since workers write into it by slot. It may be longer
        // than this layer needs; the surplus slots hold older records that no item here refers to.
        if (pass.windRecords.size() < pass.windItems.size()) pass.windRecords.resize(pass.windItems.size());
        pass.visual = &visual;
        pass.windTime = layer.time;
        if (pass.windItems.size() == 1 || RenderWorkerCount() == 0) {
            RecordWindRange(&pass, 0, pass.windItems.size());
        } else {
            // The replay below reads these records, so the recording has to be finished when this
            // call returns.
            RenderParallelFor(pass.windItems.size(), 1, RecordWindRange, &pass);
        }
    }

    // The receiver starts every layer with the full point-light response.
    float lastResponse = 1.0f;
    const LivingWorldRules* rules = layer.foliage != nullptr ? &LivingRules() : nullptr;
    for (const DecorSpriteItem& item : pass.items) {
        MarkDecorDrawn(state, item.decor);
        const application::MapDecor& decor = visual.decor[item.decor];
        if (rules != nullptr) SetItemFoliage(layer, DecorFoliageLightOf(*rules, decor), lastResponse);
        if (item.texture.id == 0) {
            DrawMissingImage(decor);
            continue;
        }
        if (item.windSlot >= 0) {
            CpuScope scope(gWindReplaySites, CpuScopeDecorPlane);
            // Replayed at the item's own turn, so wind meshes and static sprites overlap in map
            // order whatever order the workers recorded them in.
            ReplayWindDecor(pass.windRecords[static_cast<size_t>(item.windSlot)]);
            ++state.tally.windDecor;
            continue;
        }
        const float tw = static_cast<float>(item.texture.width);
        const float th = static_cast<float>(item.texture.height);
        // A negative source width or height makes raylib mirror the image while the destination
        // stays the same.
        const Rectangle source{0.0f, 0.0f, decor.flipX ? -tw : tw, decor.flipY ? -th : th};
        // The origin passed below is half the size, so this x and y is the sprite's centre and
        // also the point it turns about.
        const Rectangle destination{decor.position.x, decor.position.y, decor.size.x, decor.size.y};
        DrawTexturePro(item.texture, source, destination, Vector2{decor.size.x * 0.5f, decor.size.y * 0.5f},
                       DecorSpriteRotation(decor, layer.swayTime), item.color);
    }
}

}  // namespace infra::render_internal
