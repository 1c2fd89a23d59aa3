#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "infra/render/cpu_profiler.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/terrain/decor_batch.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/decor_sprites.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/map_drawings.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

namespace gl = infra::rhi::gl;
using namespace decor_batch;

constexpr uint64_t kMaxLayers = uint64_t{1} << 24;
constexpr float kCullShare = 0.75f;
constexpr float kOnRequestOpacity = 0.5f;
constexpr float kSwayPhasePerUnit = 0.01f;
constexpr unsigned kDrawBuffer0 = 0x8825;

CpuScopeSite gRejectEmpty{"decor.batch.reject.empty"};
CpuScopeSite gRejectOther{"decor.batch.reject.other"};
CpuScopeSite gRejectWind{"decor.batch.reject.wind"};
CpuScopeSite gRejectLayer{"decor.batch.reject.layer"};
CpuScopeSite gRejectReceiver{"decor.batch.reject.receiver"};
CpuScopeSite gPreflightSites[3] = {CpuScopePlaceholder(), {"decor.terrain.batch.preflight"},
                                    CpuScopePlaceholder()};

bool Refuse(CpuScopeSite& site) {
    CountCpuEvent(site);
    return false;
}

bool TakesPart(const application::DecorLayer& layer, application::LayerPlane plane, bool onRequestLayers) {
    return layer.plane == plane && layer.visible && (!layer.hiddenInGame || onRequestLayers);
}

Camera2D LayerCamera(Camera2D camera, const application::DecorLayer& layer) {
    camera.target.x *= layer.parallax;
    camera.target.y *= layer.parallax;
    return camera;
}

bool IsIdentity(const Matrix& m) {
    const Matrix identity = MatrixIdentity();
    return std::memcmp(&m, &identity, sizeof(Matrix)) == 0;
}

// A decor bound to an enabled wind region takes the foliage receiver of the
// per-layer path, which the batch does not have.
bool UsableMesh(const Mesh& mesh) {
    return mesh.vaoId != 0 && mesh.vertices != nullptr && mesh.indices == nullptr && mesh.vertexCount >= 0 &&
           mesh.vertexCount % 3 == 0;
}

bool UsableMaterial(const Material& material) {
    if (material.maps == nullptr) return false;
    const MaterialMap& diffuse = material.maps[MATERIAL_MAP_DIFFUSE];
    const Color c = diffuse.color;
    return diffuse.texture.id != 0 && c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
}

uint32_t ModeBit(const DecorBatchLayer& layer) {
    if (!layer.lit) return kModeRaw;
    return layer.receiver.softFog ? kModePremultiplied : kModeLit;
}

void Put(DecorBatchVertex& v, Vector2 p, float u, float t, Color c, float layer, float image) {
    v.x = p.x;
    v.y = p.y;
    v.z = 0.0f;
    v.u = u;
    v.v = t;
    v.r = c.r;
    v.g = c.g;
    v.b = c.b;
    v.a = c.a;
    v.layer = layer;
    v.image = image;
}

// Where the whole image lies in the texture a sprite samples.
struct ImageRect {
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
};

ImageRect AtlasRect(const DecorAtlasEntry& entry, const Texture2D& page) {
    const auto w = static_cast<float>(page.width);
    const auto h = static_cast<float>(page.height);
    return {static_cast<float>(entry.x) / w, static_cast<float>(entry.y) / h,
            static_cast<float>(entry.x + entry.width) / w, static_cast<float>(entry.y + entry.height) / h};
}

// The quad raylib draws for the whole texture at the decor's place, size and
// angle: corners top-left, bottom-left, bottom-right, top-right.
void AppendSprite(DecorBatchState::Impl& impl, const application::MapDecor& decor, Color colour, float degrees,
                  uint64_t slots, const ImageRect& rect) {
    const float w = std::fabs(decor.size.x);
    const float h = std::fabs(decor.size.y);
    const float ox = decor.size.x * 0.5f;
    const float oy = decor.size.y * 0.5f;
    const float x = decor.position.x;
    const float y = decor.position.y;
    Vector2 tl, tr, bl, br;
    if (degrees == 0.0f) {
        const float left = x - ox;
        const float top = y - oy;
        tl = {left, top};
        tr = {left + w, top};
        bl = {left, top + h};
        br = {left + w, top + h};
    } else {
        const float s = std::sin(degrees * DEG2RAD);
        const float c = std::cos(degrees * DEG2RAD);
        const float dx = -ox;
        const float dy = -oy;
        tl = {x + dx * c - dy * s, y + dx * s + dy * c};
        tr = {x + (dx + w) * c - dy * s, y + (dx + w) * s + dy * c};
        bl = {x + dx * c - (dy + h) * s, y + dx * s + (dy + h) * c};
        br = {x + (dx + w) * c - (dy + h) * s, y + (dx + w) * s + (dy + h) * c};
    }
    const float u0 = decor.flipX ? rect.u1 : rect.u0;
    const float u1 = decor.flipX ? rect.u0 : rect.u1;
    const float v0 = decor.flipY ? rect.v1 : rect.v0;
    const float v1 = decor.flipY ? rect.v0 : rect.v1;
    const auto layerSlot = static_cast<float>(slots & 0xFFFFFFFFu);
    const auto imageSlot = static_cast<float>(slots >> 32);
    const auto first = static_cast<uint16_t>(impl.vertices.size());
    impl.vertices.resize(impl.vertices.size() + 4);
    DecorBatchVertex* v = &impl.vertices[first];
    Put(v[0], tl, u0, v0, colour, layerSlot, imageSlot);
    Put(v[1], bl, u0, v1, colour, layerSlot, imageSlot);
    Put(v[2], br, u1, v1, colour, layerSlot, imageSlot);
    Put(v[3], tr, u1, v0, colour, layerSlot, imageSlot);
    for (const uint16_t k : {0, 1, 2, 0, 2, 3}) impl.indices.push_back(static_cast<uint16_t>(first + k));
}

// The texture a layer's drawing mesh samples, and the one spot of it every
// vertex reads when it is the atlas's white cell standing in for the plain
// white texture.
struct DrawingTexture {
    uint32_t id = 0;
    bool whiteCell = false;
    float u = 0.0f, v = 0.0f;
};

void ConvertMeshVertex(const Mesh& mesh, int i, float layer, float image, const DrawingTexture& texture,
                       DecorBatchVertex& out) {
    out.x = mesh.vertices[3 * i];
    out.y = mesh.vertices[3 * i + 1];
    out.z = mesh.vertices[3 * i + 2];
    if (texture.whiteCell) {
        out.u = texture.u;
        out.v = texture.v;
    } else {
        out.u = mesh.texcoords != nullptr ? mesh.texcoords[2 * i] : 0.0f;
        out.v = mesh.texcoords != nullptr ? mesh.texcoords[2 * i + 1] : 0.0f;
    }
    if (mesh.colors != nullptr) {
        out.r = mesh.colors[4 * i];
        out.g = mesh.colors[4 * i + 1];
        out.b = mesh.colors[4 * i + 2];
        out.a = mesh.colors[4 * i + 3];
    } else {
        out.r = out.g = out.b = out.a = 255;
    }
    out.layer = layer;
    out.image = image;
}

void StreamMesh(DecorBatchState::Impl& impl, const DecorBatchLayer& record, const Mesh& mesh,
                const DrawingTexture& texture) {
    const auto n = static_cast<uint32_t>(mesh.vertexCount);
    uint32_t at = 0;
    while (at < n) {
        const uint64_t slots = impl.Record(record, texture.id, 3, 3);
        uint32_t room = std::min({kMaxIndices - static_cast<uint32_t>(impl.indices.size()),
                                  kMaxDynamicVertices - static_cast<uint32_t>(impl.vertices.size()), n - at});
        room -= room % 3;
        const auto layerSlot = static_cast<float>(slots & 0xFFFFFFFFu);
        const auto imageSlot = static_cast<float>(slots >> 32);
        const size_t first = impl.vertices.size();
        impl.vertices.resize(first + room);
        for (uint32_t i = 0; i < room; ++i) {
            ConvertMeshVertex(mesh, static_cast<int>(at + i), layerSlot, imageSlot, texture, impl.vertices[first + i]);
            impl.indices.push_back(static_cast<uint16_t>(first + i));
        }
        impl.modeBits |= ModeBit(record);
        at += room;
    }
}

void DrawMeshLayer(DecorBatchState::Impl& impl, const DecorBatchLayer& record, const Mesh& mesh,
                   const DrawingTexture& texture, uint64_t tag) {
    const auto n = static_cast<uint32_t>(mesh.vertexCount);
    if (n > kMaxResidentVertices) {
        StreamMesh(impl, record, mesh, texture);
        return;
    }
    impl.Record(record, texture.id, n, 0);
    for (size_t e = 0; e < impl.residentCount; ++e) {
        const DecorBatchState::Impl::Resident& entry = impl.resident[e];
        if (entry.vertexArray == mesh.vaoId && entry.vertexCount == n && entry.tag == tag &&
            entry.whiteCell == texture.whiteCell) {
            for (uint32_t i = 0; i < n; ++i) {
                impl.indices.push_back(static_cast<uint16_t>(kResidentBase + entry.first + i));
            }
            impl.modeBits |= ModeBit(record);
            ++impl.stats.residentReuses;
            return;
        }
    }
    ++impl.stats.residentMisses;
    if (impl.residentCount == kMaxResidentEntries || impl.residentFill + n > kMaxResidentVertices) {
        StreamMesh(impl, record, mesh, texture);
        return;
    }
    if (impl.vertices.size() + n > kMaxDynamicVertices) {
        impl.Flush();
        impl.Record(record, texture.id, n, 0);
    }
    std::vector<DecorBatchVertex> converted(n);
    for (uint32_t i = 0; i < n; ++i) {
        ConvertMeshVertex(mesh, static_cast<int>(i), static_cast<float>(tag), -1.0f, texture, converted[i]);
    }
    const uint64_t fill = impl.residentFill;
    const uint64_t bytes = static_cast<uint64_t>(kVertexBytes) * n;
    if (n > 0) {
        rlUpdateVertexBuffer(impl.vertexBuffer, converted.data(), static_cast<int>(bytes),
                             static_cast<int>(kVertexBytes * (kResidentBase + fill)));
    }
    impl.resident[impl.residentCount++] = {mesh.vaoId, n, static_cast<uint32_t>(tag), fill, texture.whiteCell};
    for (uint32_t i = 0; i < n; ++i) impl.indices.push_back(static_cast<uint16_t>(kResidentBase + fill + i));
    impl.modeBits |= ModeBit(record);
    impl.residentFill = fill + n;
    impl.stats.residentBytes = kVertexBytes * impl.residentFill;
    impl.stats.residentUploadBytes += bytes;
    impl.stats.uploadBytes += bytes;
}

// Drawing meshes wind either way, so none may be culled as a back face.
class FacesBothWays {
public:
    FacesBothWays() : culling_(gl::IsEnabled(gl_enum::kCullFace)) {
        if (culling_) rlDisableBackfaceCulling();
    }
    ~FacesBothWays() {
        if (culling_) rlEnableBackfaceCulling();
    }
    FacesBothWays(const FacesBothWays&) = delete;
    FacesBothWays& operator=(const FacesBothWays&) = delete;

private:
    bool culling_;
};

void ChooseDualSource(DecorBatchState& batch) {
    DecorBatchState::Impl& impl = *batch.impl;
    impl.dualSource = false;
    if (!batch.preferUnified || !impl.unifiedAvailable) return;
    impl.dualSource = true;
    for (int i = 1; i < impl.maxDrawBuffers; ++i) {
        int buffer = 0;
        gl::GetIntegerv(kDrawBuffer0 + static_cast<unsigned>(i), &buffer);
        if (buffer != 0) {
            impl.dualSource = false;
            ++impl.stats.unifiedRefusals;
            return;
        }
    }
}

}  // namespace

bool TryDrawDecorBatch(MapVisualRenderState& state, const application::MapVisual& visual, Camera2D camera,
                       application::LayerPlane plane, float time, bool onRequestLayers) {
    if (state.decorBatch && state.decorBatch->impl->disabled) return Refuse(gRejectOther);
    if (!state.decorBatchEnabled || !IsWindowReady() || rlIsStereoRenderEnabled() ||
        gl::IsEnabled(gl_enum::kDepthTest)) {
        return Refuse(gRejectOther);
    }
    if (visual.layers.size() > kMaxLayers) return Refuse(gRejectOther);
    if (!gl::IsEnabled(gl_enum::kBlend)) return Refuse(gRejectOther);
    if (!IsIdentity(rlGetMatrixTransform())) return Refuse(gRejectOther);
    if (GetDecorLightingStats(state).failed) return Refuse(gRejectOther);
    if (!state.decorBatch || state.decorBatch->impl->vertexBuffer == 0) {
        PrepareDecorBatch(state, visual);
        if (!state.decorBatch || state.decorBatch->impl->disabled || state.decorBatch->impl->vertexBuffer == 0) {
            return Refuse(gRejectOther);
        }
    }
    DecorBatchState& batch = *state.decorBatch;
    DecorBatchState::Impl& impl = *batch.impl;

    CpuScope preflight(gPreflightSites, CpuScopeDecorPlane);
    impl.sprites.clear();
    if (visual.layers.empty()) return Refuse(gRejectEmpty);
    const LivingWorldRules& rules = LivingRules();
    const float screenWidth = static_cast<float>(GetScreenWidth());
    const float screenHeight = static_cast<float>(GetScreenHeight());
    bool work = false;
    uint64_t examined = 0;
    for (size_t li = 0; li < visual.layers.size(); ++li) {
        const application::DecorLayer& layer = visual.layers[li];
        if (!TakesPart(layer, plane, onRequestLayers)) continue;
        if ((state.vegetationCache && state.vegetationCache->cachedLayers.count(layer.id) != 0) ||
            (state.drawingChunks && state.drawingChunks->layers.count(layer.id) != 0)) {
            return Refuse(gRejectLayer);
        }
        const auto decorIt = state.decorIndex.find(layer.id);
        const std::vector<uint64_t>* decor =
            decorIt != state.decorIndex.end() && !decorIt->second.empty() ? &decorIt->second : nullptr;
        const auto meshIt = state.drawingMeshes.find(layer.id);
        const Mesh* mesh = meshIt != state.drawingMeshes.end() ? &meshIt->second : nullptr;
        if (mesh != nullptr && decor == nullptr) {
            if (!UsableMesh(*mesh) || !UsableMaterial(state.drawingMaterial)) return Refuse(gRejectOther);
            if (mesh->vertexCount > 0) work = true;
            continue;
        }
        if (decor == nullptr) continue;
        if (LayerSpritesTakeFoliageLight(rules, layer, visual, *decor)) return Refuse(gRejectReceiver);
        if (mesh != nullptr) return Refuse(gRejectLayer);
        const Camera2D layerCamera = LayerCamera(camera, layer);
        const Vector2 topLeft = GetScreenToWorld2D(Vector2{0.0f, 0.0f}, layerCamera);
        const Vector2 bottomRight = GetScreenToWorld2D(Vector2{screenWidth, screenHeight}, layerCamera);
        for (const uint64_t index : *decor) {
            ++examined;
            const application::MapDecor& item = visual.decor[index];
            // Sizes count by magnitude: a sprite stored with negative sizes is
            // as large as its mirror image.
            const float r = kCullShare * std::max(std::fabs(item.size.x), std::fabs(item.size.y));
            const float x = item.position.x;
            const float y = item.position.y;
            if (x + r < topLeft.x || y + r < topLeft.y || x - r > bottomRight.x || y - r > bottomRight.y) continue;
            // The per-layer path draws these as wind meshes.
            if (DecorIsWindBound(item)) return Refuse(gRejectWind);
            if (impl.sprites.size() >= kMaxSprites) return Refuse(gRejectOther);
            if (item.surface.asset.empty()) return Refuse(gRejectOther);
            const Texture2D texture = MapImage(state, visual, item.surface.asset);
            if (texture.id == 0) return Refuse(gRejectOther);
            impl.sprites.push_back(DecorBatchSprite{li + 1, index, texture});
            work = true;
        }
    }
    if (!work) return Refuse(gRejectEmpty);
    if (preflight.site() >= 0) preflight.Stop();

    StateGuard guard;
    RefreshDecorBatchAtlas(state, visual);
    FacesBothWays faces;
    ChooseDualSource(batch);
    int viewport[4] = {};
    gl::GetIntegerv(gl_enum::kViewport, viewport);
    const Matrix projection = rlGetMatrixProjection();
    const Matrix transform = rlGetMatrixTransform();
    DrawingTexture drawingTexture;
    drawingTexture.id =
        state.drawingMaterial.maps != nullptr ? state.drawingMaterial.maps[MATERIAL_MAP_DIFFUSE].texture.id : 0;
    // Drawings are plain colours on the white texture: the atlas's white
    // cell reads the same and saves the plane a sampler.
    const DecorAtlasEntry* white = batch.useAtlas ? impl.atlas.Find(kDecorAtlasWhite) : nullptr;
    if (white != nullptr && drawingTexture.id != 0 && drawingTexture.id == rlGetTextureIdDefault()) {
        const Texture2D& page = impl.atlas.pages[static_cast<size_t>(white->page)];
        drawingTexture = {page.id, true,
                          (static_cast<float>(white->x) + 0.5f * static_cast<float>(white->width)) /
                              static_cast<float>(page.width),
                          (static_cast<float>(white->y) + 0.5f * static_cast<float>(white->height)) /
                              static_cast<float>(page.height)};
    }
    size_t nextSprite = 0;
    for (size_t li = 0; li < visual.layers.size(); ++li) {
        const application::DecorLayer& layer = visual.layers[li];
        if (!TakesPart(layer, plane, onRequestLayers)) continue;
        const uint64_t p = li + 1;
        const Camera2D layerCamera = LayerCamera(camera, layer);
        DecorBatchLayer record;
        record.tag = p;
        record.mvp = MatrixMultiply(MatrixMultiply(GetCameraMatrix2D(layerCamera), transform), projection);
        record.lit = ReadDecorReceiverParameters(state, layer, layerCamera, viewport[0], viewport[1], viewport[2],
                                                 viewport[3], record.receiver);
        const float swayTime = DecorLightingTime(state, layer, time);
        const float opacity = layer.hiddenInGame ? kOnRequestOpacity : 1.0f;
        for (; nextSprite < impl.sprites.size() && impl.sprites[nextSprite].layerPosition == p; ++nextSprite) {
            const DecorBatchSprite& sprite = impl.sprites[nextSprite];
            const application::MapDecor& item = visual.decor[sprite.decor];
            const Color colour = VisualColor(item.surface.tint, item.surface.opacity * opacity);
            const float degrees =
                item.rotation + std::sin(swayTime * kDecorSwayRate + kSwayPhasePerUnit * item.position.x) * item.sway;
            // From the atlas when the image is there and drawn large enough
            // to read the same from it; from its own texture otherwise.
            const DecorAtlasEntry* packed = batch.useAtlas ? impl.atlas.Find(sprite.texture.id) : nullptr;
            if (packed != nullptr &&
                !DecorAtlasHolds(*packed, Vector2{item.size.x, item.size.y}, record.mvp, viewport[2], viewport[3])) {
                packed = nullptr;
            }
            const Texture2D& page = packed != nullptr ? impl.atlas.pages[static_cast<size_t>(packed->page)]
                                                      : sprite.texture;
            const uint64_t slots = impl.Record(record, page.id, 6, 4);
            AppendSprite(impl, item, colour, degrees, slots, packed != nullptr ? AtlasRect(*packed, page) : ImageRect{});
            if (packed != nullptr) ++impl.stats.atlasSprites;
            impl.modeBits |= ModeBit(record);
            MarkDecorDrawn(state, sprite.decor);
        }
        if (state.decorIndex.count(layer.id) != 0 && !state.decorIndex.at(layer.id).empty()) continue;
        const auto meshIt = state.drawingMeshes.find(layer.id);
        if (meshIt == state.drawingMeshes.end() || meshIt->second.vertexCount <= 0) continue;
        DrawMeshLayer(impl, record, meshIt->second, drawingTexture, p);
        for (uint64_t i = 0; i < visual.drawings.size(); ++i) {
            if (visual.drawings[i].layer == layer.id) MarkDrawingDrawn(state, visual, i);
        }
    }
    impl.Flush();
    state.decorVisited += examined;
    guard.restoreDefault = true;
    return true;
}

}  // namespace infra::render_internal
