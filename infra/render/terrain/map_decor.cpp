/*
 * Draws one plane of a map's decor. DrawMapDecor refreshes the per-layer index, then offers the
 * plane to the single-draw batch unless a fire is on screen; if the batch does not take it, the
 * layers go one by one in map order through DrawDecorLayer. That call picks the blend and receiver
 * shader, opens the parallax camera and draws foliage or sprites, then fires, then drawings. Two
 * things are carried from layer to layer by reference: whether the blend is premultiplied, and the
 * texture saved from the vegetation unit. Quads wait in rlgl's batch while meshes, uniforms and
 * texture bindings act at once, so the order of flushes and state changes decides what each quad
 * is drawn with.
 */
#include "infra/render/terrain/map_decor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "infra/render/brazier/brazier_fire.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/vegetation_influence.h"
#include "infra/render/state/render_debug_state.h"
#include "infra/render/terrain/decor_batch.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/decor_sprites.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/map_drawings.h"
#include "infra/render/terrain/vegetation_lighting_frame.h"
#include "infra/render/vegetation/gl/vegetation_drawing.h"
#include "infra/render/vegetation/gl/vegetation_lighting.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr char kAtmospherePrefix[] = "ZIV5 - Atmosphere - ";
// sizeof counts the terminating zero of the literal, which a layer name does not repeat after the
// prefix, so it is taken off.
constexpr size_t kAtmospherePrefixLength = sizeof(kAtmospherePrefix) - 1;
constexpr float kBoundsMargin = 12.0f;
// Pi / 180, from degrees to the radians that std::cos and std::sin take.
constexpr float kDegrees = 0.017453292f;

}  // namespace

// A NaN factor fails both range tests and then the comparison with itself, and becomes 0; without
// that last test a NaN would reach the cast to unsigned char, whose result is undefined. Alpha 255
// at factor 0.5 gives 127.5, stored as 127.
Color VisualColor(uint32_t rgba, float factor) {
    const float f = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : (factor == factor ? factor : 0.0f));
    const float alpha = static_cast<float>(rgba & 0xFFu) * f;
    // Each cast keeps the low eight bits of the shifted value, so no masks are needed for red,
    // green and blue.
    return Color{static_cast<unsigned char>(rgba >> 24), static_cast<unsigned char>(rgba >> 16),
                 static_cast<unsigned char>(rgba >> 8), static_cast<unsigned char>(alpha)};
}

DecorBounds SpriteBounds(const application::MapDecor& decor) {
    // Flips are stored as negative sizes by some tools; the sprite's extent
    // is the same either way.
    const float w = std::fabs(decor.size.x);
    const float h = std::fabs(decor.size.y);
    float halfX = 0.0f;
    float halfY = 0.0f;
    // The rotation is left out for a swaying sprite because the half diagonal covers every angle:
    // 30 by 40 has a diagonal of 50, so both half extents are 25 + 12 = 37.
    if (decor.sway > 0.0f) {
        halfX = halfY = 0.5f * std::sqrt(w * w + h * h) + kBoundsMargin;
    } else {
        // The box of a turned rectangle: each side adds its projection on each axis, and the
        // absolute values make it hold in every quadrant. A sprite of 100 by 20 turned by 90
        // degrees gets 10 + 12 = 22 across and 50 + 12 = 62 down.
        const float theta = decor.rotation * kDegrees;
        const float c = std::fabs(std::cos(theta));
        const float s = std::fabs(std::sin(theta));
        halfX = (w * c + h * s) * 0.5f + kBoundsMargin;
        halfY = (w * s + h * c) * 0.5f + kBoundsMargin;
    }
    return DecorBounds{decor.position.x - halfX, decor.position.y - halfY, decor.position.x + halfX,
                       decor.position.y + halfY};
}

// The corners run top left, bottom left, bottom right, top right, which is the winding rlgl treats
// as front-facing with y pointing down. Another order would be culled while back-face culling is
// on. The coordinates span the whole texture.
void Quad(Rectangle r) {
    rlTexCoord2f(0.0f, 0.0f);
    rlVertex2f(r.x, r.y);
    rlTexCoord2f(0.0f, 1.0f);
    rlVertex2f(r.x, r.y + r.height);
    rlTexCoord2f(1.0f, 1.0f);
    rlVertex2f(r.x + r.width, r.y + r.height);
    rlTexCoord2f(1.0f, 0.0f);
    rlVertex2f(r.x + r.width, r.y);
}

// The comparison covers only the prefix, so whatever follows it in the name is free. A name
// shorter than the prefix compares unequal rather than reading past its end.
bool IsAtmosphereLayer(const application::DecorLayer& layer) {
    return layer.name.compare(0, kAtmospherePrefixLength, kAtmospherePrefix) == 0;
}

namespace {

// About 2.10; multiplied by a flame's width it gives one candidate for how far the fire reaches
// from its bowl point.
constexpr float kFireFlameShare = 145.0f / 68.92308f;
// A layer whose parallax differs from 1 by less than this counts as moving with the world, so its
// plants may react to the interaction frame.
constexpr float kWorldParallaxSlack = 0.0001f;
constexpr float kFireMargin = 12.0f;
constexpr float kSmallestZoom = 0.01f;

// Per-plane profiler sites: background, terrain, and none for the foreground.
CpuScopeSite gIndexSites[3] = {{"decor.bg.index"}, {"decor.terrain.index"}, CpuScopePlaceholder()};
CpuScopeSite gLayersSites[3] = {{"decor.bg.layers"}, {"decor.terrain.layers"}, CpuScopePlaceholder()};
CpuScopeSite gOpenSites[3] = {{"decor.bg.open"}, {"decor.terrain.open"}, CpuScopePlaceholder()};
CpuScopeSite gClassifySites[3] = {{"decor.bg.classify"}, {"decor.terrain.classify"}, CpuScopePlaceholder()};
CpuScopeSite gSpritesSites[3] = {{"decor.bg.sprites"}, {"decor.terrain.sprites"}, CpuScopePlaceholder()};
// The background counts its baked vegetation with its sprites.
CpuScopeSite gVegCacheSites[3] = {{"decor.bg.sprites"}, {"decor.terrain.vegcache"}, CpuScopePlaceholder()};
CpuScopeSite gDrawingsSites[3] = {{"decor.bg.drawings"}, {"decor.terrain.drawings"}, CpuScopePlaceholder()};
// Only the terrain plane has a name here, because IsDrawingChunkLayer accepts no layer of another
// plane.
CpuScopeSite gChunksSites[3] = {CpuScopePlaceholder(), {"decor.terrain.chunks"}, CpuScopePlaceholder()};
CpuScopeSite gSubmitSites[3] = {{"decor.bg.submit"}, {"decor.terrain.submit"}, CpuScopePlaceholder()};
// The background counts the setup of its foliage light with the opening of its layers.
CpuScopeSite gReceiverSites[3] = {{"decor.bg.open"}, {"decor.terrain.receiver"}, CpuScopePlaceholder()};
CpuScopeSite gBatchSites[3] = {{"decor.bg.batch"}, {"decor.terrain.batch"}, CpuScopePlaceholder()};
CpuScopeSite gSkipFire{"decor.batch.skip_fire"};

// The request flag lifts only the hidden-in-game mark; a layer that is not visible stays out
// either way.
bool LayerAdmitted(const application::DecorLayer& layer, application::LayerPlane plane, bool onRequestLayers) {
    return layer.plane == plane && layer.visible && (!layer.hiddenInGame || onRequestLayers);
}

// The first layer with the id wins when an id is listed twice; null when no layer has it.
const application::DecorLayer* FirstLayer(const application::MapVisual& visual, uint32_t id) {
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

// A fire on screen draws over decor in a way the single-draw batch cannot
// order, so the plane goes layer by layer.
bool FireOnScreen(const MapVisualRenderState& state, const application::MapVisual& visual, const Camera2D& camera,
                  application::LayerPlane plane, bool onRequestLayers) {
    const float width = static_cast<float>(GetScreenWidth());
    const float height = static_cast<float>(GetScreenHeight());
    for (const BrazierAnchor& anchor : BrazierAnchorsView(state)) {
        // A fire belongs to the plane of the layer that receives it, so one on a layer this pass
        // does not draw does not hold back the batch.
        const application::DecorLayer* layer = FirstLayer(visual, anchor.receiverLayerId);
        if (layer == nullptr || !LayerAdmitted(*layer, plane, onRequestLayers)) continue;
        const Vector2 at = GetWorldToScreen2D(Vector2{anchor.bowlPoint.x, anchor.bowlPoint.y}, camera);
        const float s1 = anchor.flameWidth;
        const float s2 = anchor.flameHeight;
        // World reach turned into pixels. A flame 20 wide and 30 high at zoom 2 reaches (42.08 +
        // 12) * 2, about 108 pixels, to each side of the bowl point; the height only counts when
        // it is the largest of the three.
        const float half = (std::max({s1 * kFireFlameShare, s1, s2}) + kFireMargin) * std::fabs(camera.zoom);
        // A fire that merely touches the edge of the screen counts as on it, as the comparisons
        // include equality.
        if (at.x + half >= 0.0f && at.x - half <= width && at.y + half >= 0.0f && at.y - half <= height) return true;
    }
    return false;
}

// Drawings wind either way, so none may be culled as a back face.
class DecorFacesBothWays {
public:
    // The current state is asked from GL and remembered, so culling is turned back on only where
    // it was on before. The object has to be made after the waiting sprites are flushed, or they
    // would be drawn without culling too.
    DecorFacesBothWays() : culling_(rhi::gl::IsEnabled(gl_enum::kCullFace)) {
        if (culling_) rlDisableBackfaceCulling();
    }
    // Runs on every way out of the scope, including the early return after the chunks.
    ~DecorFacesBothWays() {
        if (culling_) rlEnableBackfaceCulling();
    }
    DecorFacesBothWays(const DecorFacesBothWays&) = delete;
    DecorFacesBothWays& operator=(const DecorFacesBothWays&) = delete;

private:
    bool culling_;
};

// Culls whole chunks against the layer camera's view and draws the rest in the order they were
// built, which is map order. The caller has already flushed the sprites and opened the camera.
void DrawDrawingChunks(MapVisualRenderState& state, const application::MapVisual& visual,
                       const std::vector<DrawingChunk>& chunks, const Camera2D& layerCamera) {
    CpuScope scope(gChunksSites, CpuScopeDecorPlane);
    const float width = static_cast<float>(GetScreenWidth());
    const float height = static_cast<float>(GetScreenHeight());
    // All four screen corners are converted because under a rotated camera the top left and bottom
    // right alone do not bound the view.
    const Vector2 corners[4] = {GetScreenToWorld2D(Vector2{0.0f, 0.0f}, layerCamera),
                                GetScreenToWorld2D(Vector2{width, 0.0f}, layerCamera),
                                GetScreenToWorld2D(Vector2{0.0f, height}, layerCamera),
                                GetScreenToWorld2D(Vector2{width, height}, layerCamera)};
    float minX = corners[0].x, minY = corners[0].y, maxX = corners[0].x, maxY = corners[0].y;
    for (const Vector2& c : corners) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
        maxX = std::max(maxX, c.x);
        maxY = std::max(maxY, c.y);
    }
    // The floor keeps the division below finite: at zoom 0 the margin is 1 / 0.01 + 1 = 101 units.
    const float zoom = std::fabs(layerCamera.zoom) > kSmallestZoom ? std::fabs(layerCamera.zoom) : kSmallestZoom;
    // One screen pixel in world units plus one whole unit, so that rounding at the edge does not
    // drop a chunk that still shows. At zoom 2 this is 1.5 units.
    const float margin = 1.0f / zoom + 1.0f;
    minX -= margin;
    minY -= margin;
    maxX += margin;
    maxY += margin;
    for (const DrawingChunk& chunk : chunks) {
        // A chunk without valid bounds is skipped rather than drawn unculled; one that just
        // touches the view is kept.
        if (!chunk.boundsValid || chunk.maxX < minX || chunk.minX > maxX || chunk.maxY < minY || chunk.minY > maxY) {
            continue;
        }
        // The vertices are already in world coordinates, so the mesh needs no transform beyond the
        // camera that BeginMode2D set.
        DrawMesh(chunk.mesh, state.drawingMaterial, MatrixIdentity());
        for (const uint64_t index : chunk.drawings) MarkDrawingDrawn(state, visual, index);
    }
}

void DrawLayerDrawings(MapVisualRenderState& state, const application::MapVisual& visual, uint32_t layerId,
                       const Camera2D& layerCamera) {
    // DrawMesh reads the material's maps, so nothing can be drawn until they exist.
    // UnloadDrawingMeshes clears them, which also brings later draws to this return.
    if (state.drawingMaterial.maps == nullptr) return;
    // Chunks take precedence over the layer's single mesh; the two builders use the same test, so
    // a layer is normally found in only one of them.
    const std::vector<DrawingChunk>* chunks = nullptr;
    if (state.drawingChunks) {
        const auto it = state.drawingChunks->layers.find(layerId);
        if (it != state.drawingChunks->layers.end()) chunks = &it->second;
    }
    const auto mesh = state.drawingMeshes.find(layerId);
    // Leaves before the flush below, so a layer without drawings does not break up the sprite
    // batch.
    if (chunks == nullptr && mesh == state.drawingMeshes.end()) return;
    CpuScope scope(gDrawingsSites, CpuScopeDecorPlane);
    // Meshes draw at once; the layer's sprites still wait in the batch.
    rlDrawRenderBatchActive();
    DecorFacesBothWays faces;
    if (chunks != nullptr) {
        DrawDrawingChunks(state, visual, *chunks, layerCamera);
        return;
    }
    // The single mesh is not culled, so every drawing of the layer is reported as drawn, on screen
    // or not.
    for (uint64_t i = 0; i < visual.drawings.size(); ++i) {
        if (visual.drawings[i].layer == layerId) MarkDrawingDrawn(state, visual, i);
    }
    // The iterator is valid here: with no chunks, a missing mesh has already returned above.
    DrawMesh(mesh->second, state.drawingMaterial, MatrixIdentity());
}

// Texture unit of the layer's light; unit 0 stays with the texture of the sprites themselves.
constexpr int kLightUnit = 1;

// The factors are set before the mode begins, because beginning a custom mode applies the stored
// ones. Alpha has its own source factor of one so that coverage adds up properly in the target:
// half over half gives 0.5 + 0.5 * 0.5 = 0.75, where the source alpha as factor would give 0.5.
void SetSeparateBlend(int sourceColour) {
    rlSetBlendFactorsSeparate(sourceColour, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD,
                              RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
}

// Puts the layer's light, atmosphere and fog on the receiver shader and
// begins it; atmosphere layers blend premultiplied.
bool BeginReceiver(MapVisualRenderState& state, const application::DecorLayer& layer, const Camera2D& layerCamera,
                   bool& premultiplied, DecorReceiverParameters& p) {
    const DecorLightingState* lighting = DecorLightingOf(state);
    const bool wanted = IsCustomLitLayer(layer) && lighting != nullptr && lighting->receiver.id != 0;
    if (wanted) {
        // Quads still waiting go out first, since the uniforms and the texture on unit 1 are about
        // to change under them.
        rlDrawRenderBatchActive();
        int viewport[4] = {};
        // The viewport comes from GL rather than the window size, so its origin and extent are
        // right for whatever target is bound.
        rhi::gl::GetIntegerv(gl_enum::kViewport, viewport);
        ReadDecorReceiverParameters(state, layer, layerCamera, viewport[0], viewport[1], viewport[2], viewport[3], p);
    }
    // An atmosphere layer that gets no receiver keeps straight alpha; the premultiplied blend goes
    // only with the receiver shader.
    const bool atmosphere = wanted && IsAtmosphereLayer(layer);
    // The blend is touched only when the kind of layer changes, so a run of ordinary layers does
    // not switch it again and again.
    if (atmosphere != premultiplied) {
        EndBlendMode();
        SetSeparateBlend(atmosphere ? RL_ONE : RL_SRC_ALPHA);
        premultiplied = atmosphere;
    }
    // Stands after the blend switch on purpose: a plain layer that follows an atmosphere layer
    // must still get straight alpha back.
    if (!wanted) return false;
    const Shader& receiver = lighting->receiver;
    // The flags are passed as whole integers because SetShaderValue reads a full int from the
    // address for this uniform type.
    const int softFog = p.softFog ? 1 : 0;
    const int hasLight = p.hasLight ? 1 : 0;
    const int unit = kLightUnit;
    const float atmosphereValues[4] = {p.atmosphere.x, p.atmosphere.y, p.atmosphere.z, 0.0f};
    SetShaderValue(receiver, lighting->receiverSoftFog, &softFog, SHADER_UNIFORM_INT);
    SetShaderValue(receiver, lighting->receiverWorldOrigin, &p.worldOrigin, SHADER_UNIFORM_VEC2);
    SetShaderValue(receiver, lighting->receiverWorldX, &p.worldX, SHADER_UNIFORM_VEC2);
    SetShaderValue(receiver, lighting->receiverWorldY, &p.worldY, SHADER_UNIFORM_VEC2);
    SetShaderValue(receiver, lighting->receiverViewportOrigin, &p.viewportOrigin, SHADER_UNIFORM_VEC2);
    SetShaderValue(receiver, lighting->receiverAtmosphere, atmosphereValues, SHADER_UNIFORM_VEC4);
    SetShaderValue(receiver, lighting->receiverFogColor, &p.fogColor, SHADER_UNIFORM_VEC3);
    SetShaderValue(receiver, lighting->receiverLightBounds, &p.lightBounds, SHADER_UNIFORM_VEC4);
    SetShaderValue(receiver, lighting->receiverHasLight, &hasLight, SHADER_UNIFORM_INT);
    // A sampler uniform takes the number of the texture unit, not the id of the texture.
    SetShaderValue(receiver, lighting->receiverLayerLight, &unit, SHADER_UNIFORM_INT);
    BeginShaderMode(receiver);
    // The light is bound on its own unit, then unit 0 is made active again, because later texture
    // binds go to whichever unit is active.
    rlActiveTextureSlot(kLightUnit);
    rlEnableTexture(p.lightTexture.id);
    rlActiveTextureSlot(0);
    // DrawMesh uses the shader in its material and ignores the shader mode, so the drawings need
    // the receiver put there as well. DrawDecorLayer puts the former shader back.
    if (state.drawingMaterial.maps != nullptr) state.drawingMaterial.shader = receiver;
    return true;
}

// The texture unit 8 held when the first layer took the foliage light, put
// back once the plane is drawn; -1 until then.
struct FoliageUnit {
    int saved = -1;

    void Save() {
        // Only the first call in a plane records anything; by a later layer the unit may hold what
        // this pass left there.
        if (saved >= 0) return;
        int texture = 0;
        // The binding query answers for the active unit, so the unit is selected before it and
        // unit 0 is selected again after it.
        rlActiveTextureSlot(kVegetationOccupancyUnit);
        rhi::gl::GetIntegerv(gl_enum::kTextureBinding2D, &texture);
        rlActiveTextureSlot(0);
        saved = texture;
    }
    void Restore() const {
        // Nothing was saved when no layer tried the foliage light. A saved 0 is a real value, an
        // empty unit, and is put back like any other.
        if (saved < 0) return;
        rlActiveTextureSlot(kVegetationOccupancyUnit);
        rlEnableTexture(static_cast<unsigned int>(saved));
        rlActiveTextureSlot(0);
    }
};

// Binds the foliage light receiver for one layer; false, with nothing bound,
// without a window or a program.
bool BeginFoliageLight(MapVisualRenderState& state, const Camera2D& layerCamera, const VegetationLightingStyle& style,
                       FoliageUnit& unit) {
    // Without a window there is no GL context to query or to build a program in.
    if (!IsWindowReady()) return false;
    // Saved before the light begins, as EndFoliageLight leaves that unit empty.
    unit.Save();
    // Made on first use and then kept in the render state, so later layers and frames share it.
    if (!state.vegetationLighting) state.vegetationLighting = std::make_shared<VegetationLightingState>();
    return BeginVegetationLighting(*state.vegetationLighting, layerCamera, state.vegetationLightingFrame, style);
}

// Ends the foliage light receiver and puts the layer's own decor receiver
// back, when it had one.
void EndFoliageLight(MapVisualRenderState& state, const DecorReceiverParameters* receiver) {
    // The shader ends first, which sends out the waiting foliage while its textures are still
    // bound; only then are the units emptied.
    EndShaderMode();
    rlActiveTextureSlot(kVegetationOccupancyUnit);
    rlDisableTexture();
    rlActiveTextureSlot(kLightUnit);
    rlDisableTexture();
    if (receiver != nullptr) {
        BeginShaderMode(DecorLightingOf(state)->receiver);
        // Unit 1 is still the active one, so the light texture returns to where the layer's
        // receiver samples it.
        rlEnableTexture(receiver->lightTexture.id);
    }
    rlActiveTextureSlot(0);
}

// The layer's baked vegetation, or its sprites when the cache does not
// replace it, through the foliage light receiver when the layer's foliage
// takes the frame's lights; the layer's own receiver, when it had one, is
// put back afterwards.
void DrawLayerFoliage(MapVisualRenderState& state, const application::MapVisual& visual, DecorSpriteLayer sprites,
                      const Camera2D& layerCamera, Vector2 viewMin, Vector2 viewMax,
                      const DecorReceiverParameters* receiver, FoliageUnit& unit) {
    const application::DecorLayer& layer = *sprites.layer;
    const LivingWorldRules& rules = LivingRules();
    bool baked = false;
    bool foliage = false;
    {
        CpuScope scope(gClassifySites, CpuScopeDecorPlane);
        const VegetationCacheState* cache = state.vegetationCache.get();
        baked = cache != nullptr && cache->cachedLayers.count(layer.id) != 0;
        // A baked layer is judged as a whole by the rules, an unbaked one by the sprites it holds.
        // With neither baked tiles nor sprites there is no foliage and no light is begun.
        if (baked) {
            foliage = LayerTakesFoliageLight(rules, layer);
        } else if (sprites.decor != nullptr) {
            foliage = LayerSpritesTakeFoliageLight(rules, layer, visual, *sprites.decor);
        }
    }
    bool lit = false;
    if (foliage) {
        CpuScope scope(gReceiverSites, CpuScopeDecorPlane);
        // The style is built from the layer's own receiver values, or from null when it has none;
        // only the baked form also takes the plant emission.
        lit = BeginFoliageLight(state, layerCamera,
                                baked ? VegetationLayerStyle(receiver, rules.plantEmission)
                                      : VegetationSpriteStyle(receiver),
                                unit);
    }
    // The shader handed to the cache to go on with: the foliage light when it is running, else the
    // layer's receiver, else an empty shader with id 0. A lit layer has its lighting state, since
    // BeginFoliageLight made it.
    const Shader resume = lit ? state.vegetationLighting->shader
                              : (receiver != nullptr ? DecorLightingOf(state)->receiver : Shader{});
    // A layer the vegetation cache replaces shows its baked tiles instead of its moss and plants.
    bool replaced = false;
    if (baked) {
        CpuScope scope(gVegCacheSites, CpuScopeDecorPlane);
        replaced = DrawVegetationCache(state, visual, layer.id, viewMin, viewMax, sprites.time, lit, resume);
    }
    // Being listed as cached is not enough to leave the sprites out: when the cache draw returns
    // false they are drawn here as usual.
    if (!replaced && sprites.decor != nullptr) {
        if (lit) {
            // A borrowed pointer, used for this draw; the render state keeps the object alive.
            sprites.foliage = state.vegetationLighting.get();
            if (receiver != nullptr) {
                sprites.foliageAtmosphere[0] = receiver->atmosphere.x;
                sprites.foliageAtmosphere[1] = receiver->atmosphere.y;
                sprites.foliageAtmosphere[2] = receiver->atmosphere.z;
            }
        }
        CpuScope scope(gSpritesSites, CpuScopeDecorPlane);
        DrawDecorSprites(state, visual, sprites);
    }
    // The foliage light ends here because the fires and drawings that follow use the layer's own
    // receiver.
    if (lit) {
        CpuScope scope(gSubmitSites, CpuScopeDecorPlane);
        EndFoliageLight(state, receiver);
    }
}

void DrawDecorLayer(MapVisualRenderState& state, const application::MapVisual& visual,
                    const application::DecorLayer& layer, const Camera2D& camera, float time,
                    bool& premultiplied, FoliageUnit& unit) {
    // Foliage on a layer that does not move with the world would bend where
    // no player is; the frame comes back when the layer is drawn.
    const bool apart = layer.hiddenInGame || IsAtmosphereLayer(layer) ||
                       std::fabs(layer.parallax - 1.0f) >= kWorldParallaxSlack;
    const ScopedVegetationInteraction interaction(apart ? nullptr : VegetationInteraction());
    Camera2D layerCamera = camera;
    // Only the target is scaled, not zoom or offset. With the target at x = 1000 and a parallax of
    // 0.5 the layer is seen from 500, so it moves at half the speed of the world; at 0 it stands
    // still.
    layerCamera.target.x *= layer.parallax;
    layerCamera.target.y *= layer.parallax;
    const Vector2 topLeft = GetScreenToWorld2D(Vector2{0.0f, 0.0f}, layerCamera);
    const Vector2 bottomRight = GetScreenToWorld2D(
        Vector2{static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight())}, layerCamera);
    const Rectangle visible{topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
    // Remembered before BeginReceiver may replace it in the drawing material.
    const Shader materialShader = state.drawingMaterial.shader;
    bool receiver = false;
    DecorReceiverParameters light;
    {
        CpuScope scope(gOpenSites, CpuScopeDecorPlane);
        receiver = BeginReceiver(state, layer, layerCamera, premultiplied, light);
    }
    // The sway runs on a time chosen per layer, while the fires below keep the plain scene time;
    // the sprites are handed both.
    const float swayTime = DecorLightingTime(state, layer, time);
    {
        CpuScope scope(gOpenSites, CpuScopeDecorPlane);
        BeginMode2D(layerCamera);
    }
    const std::vector<uint64_t>* decor = nullptr;
    {
        CpuScope scope(gClassifySites, CpuScopeDecorPlane);
        // The index has entries only for layers that own items. A null list means no sprites, but
        // baked vegetation, fires and drawings still get their turn.
        const auto it = state.decorIndex.find(layer.id);
        if (it != state.decorIndex.end() && !it->second.empty()) decor = &it->second;
    }
    // The receiver values are passed on only when the receiver was begun; otherwise they hold
    // their defaults, and null tells the callees so.
    DrawLayerFoliage(state, visual, DecorSpriteLayer{&layer, decor, visible, swayTime, time}, layerCamera, topLeft,
                     bottomRight, receiver ? &light : nullptr, unit);
    // Fires go over the layer's sprites and under its drawings.
    DrawBrazierFires(state, visual, layer.id, time, visible, receiver ? DecorLightingOf(state)->receiver : Shader{});
    DrawLayerDrawings(state, visual, layer.id, layerCamera);
    CpuScope scope(gSubmitSites, CpuScopeDecorPlane);
    // Ending the 2D mode sends out the waiting quads, so it has to come while the receiver and its
    // light texture are still in place.
    EndMode2D();
    if (receiver) {
        EndShaderMode();
        rlActiveTextureSlot(kLightUnit);
        rlDisableTexture();
        rlActiveTextureSlot(0);
        // Without this the drawings of the next layer without a receiver would still go through
        // this one's shader.
        state.drawingMaterial.shader = materialShader;
    }
}

}  // namespace

void MarkDrawingDrawn(MapVisualRenderState& state, const application::MapVisual& visual, uint64_t index) {
    RenderDebugState* debug = state.renderDebug;
    // The flag per drawing makes repeated calls harmless, and an index beyond the collected flags
    // is ignored.
    if (debug == nullptr || index >= debug->drawingDrawn.size() || debug->drawingDrawn[index] != 0) return;
    const application::MapDrawing& d = visual.drawings[index];
    // A closed, filled outline of two points yields no triangle, so it is not counted even though
    // its layer was drawn.
    if (d.points.size() < (d.closed && d.filled ? 3u : 2u)) return;
    debug->drawingDrawn[index] = 1;
    ++debug->frame.objects[static_cast<size_t>(application::client::RenderObjectKind::Drawings)].drawn;
}

// The index holds positions in the decor list, not copies, so items can move or change colour
// without a rebuild; only the sequence of layer ids matters. Items on layers 2, 1, 2 give layer 1
// the list [1] and layer 2 the list [0, 2].
void UpdateDecorIndex(MapVisualRenderState& state, const application::MapVisual& visual) {
    state.decorIndexCompared = 0;
    state.decorIndexBuilt = 0;
    state.decorVisited = 0;
    // A different item count settles the matter at once, and the ids are then not compared.
    bool current = state.decorLayerIds.size() == visual.decor.size();
    if (current) {
        for (size_t i = 0; i < visual.decor.size(); ++i) {
            ++state.decorIndexCompared;
            if (state.decorLayerIds[i] != visual.decor[i].layer) {
                current = false;
                break;
            }
        }
    }
    if (current) return;
    // Both tables are filled as locals and moved in at the end, so running out of memory while
    // filling them leaves the former index whole.
    std::vector<uint32_t> ids;
    std::map<uint32_t, std::vector<uint64_t>> index;
    ids.reserve(visual.decor.size());
    for (size_t i = 0; i < visual.decor.size(); ++i) {
        ids.push_back(visual.decor[i].layer);
        // Positions are added in rising order, which is what keeps each layer's list in map order.
        index[visual.decor[i].layer].push_back(i);
    }
    state.decorLayerIds = std::move(ids);
    state.decorIndex = std::move(index);
    state.decorIndexBuilt = visual.decor.size();
}

void DrawMapDecor(MapVisualRenderState& state, const application::MapVisual& visual, Camera2D camera,
                  application::LayerPlane plane, float time, bool onRequestLayers) {
    // Helpers shared by the planes report under this plane's names; every
    // return below puts the caller's plane back.
    const CpuScopeDecorPlaneGuard profiled(static_cast<int>(plane));
    bool fire = false;
    {
        CpuScope scope(gIndexSites, CpuScopeDecorPlane);
        // Comes before the batch attempt and the layer loop, as the loop looks its sprites up in
        // this index.
        UpdateDecorIndex(state, visual);
        fire = FireOnScreen(state, visual, camera, plane, onRequestLayers);
        if (fire) CountCpuEvent(gSkipFire);
    }
    if (!fire) {
        CpuScope scope(gBatchSites, CpuScopeDecorPlane);
        // True means the plane is done. No blend mode or texture has been changed here yet, so
        // this return has nothing to undo.
        if (TryDrawDecorBatch(state, visual, camera, plane, time, onRequestLayers)) return;
    }
    CpuScope layersScope(gLayersSites, CpuScopeDecorPlane);
    {
        CpuScope scope(gOpenSites, CpuScopeDecorPlane);
        // Straight alpha is the starting state and has to agree with the false flag below;
        // BeginReceiver switches only when the flag and the layer differ.
        SetSeparateBlend(RL_SRC_ALPHA);
    }
    bool premultiplied = false;
    FoliageUnit unit;
    for (const application::DecorLayer& layer : visual.layers) {
        if (LayerAdmitted(layer, plane, onRequestLayers)) {
            DrawDecorLayer(state, visual, layer, camera, time, premultiplied, unit);
        }
    }
    CpuScope scope(gSubmitSites, CpuScopeDecorPlane);
    // Closes whichever blend the last layer left, straight or premultiplied, and only then goes
    // the saved texture back to its unit.
    EndBlendMode();
    unit.Restore();
}

}  // namespace infra::render_internal
