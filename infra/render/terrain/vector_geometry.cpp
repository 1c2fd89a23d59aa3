#include "infra/render/terrain/vector_geometry.h"

#include <algorithm>
#include <map>

#include "application/terrain_material_signature.h"
#include "infra/render/terrain/map_image.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr uint8_t kStoneRecipe = 1;
constexpr uint8_t kSpikeRecipe = 2;
constexpr int kColorSlot = 0;
constexpr int kNormalSlot = 1;
constexpr int kDaylightSlot = 2;
constexpr int kReliefSlots[3] = {3, 4, 5};
constexpr int kExactHaloSlot = 7;
constexpr int kOccupancySlot = 8;
constexpr float kCullFeatherScale = 5.0f;

struct OcclusionLocations {
    int32_t pointOccupancy = -1;
    int32_t bounds = -1;
    int32_t grid = -1;
};

// Looked up once per program.
const OcclusionLocations& OcclusionLocationsOf(unsigned int shader) {
    static std::map<unsigned int, OcclusionLocations> cache;
    auto [it, inserted] = cache.try_emplace(shader);
    if (inserted) {
        it->second.pointOccupancy = rlGetLocationUniform(shader, "pointOccupancy");
        it->second.bounds = rlGetLocationUniform(shader, "pointOcclusionBounds");
        it->second.grid = rlGetLocationUniform(shader, "pointOcclusionGrid");
    }
    return it->second;
}

void SetInt(int32_t location, int value) {
    if (location >= 0) rlSetUniform(location, &value, RL_SHADER_UNIFORM_INT, 1);
}

void SetFloat(int32_t location, float value) {
    if (location >= 0) rlSetUniform(location, &value, RL_SHADER_UNIFORM_FLOAT, 1);
}

void SetVec4(int32_t location, const float* value) {
    if (location >= 0) rlSetUniform(location, value, RL_SHADER_UNIFORM_VEC4, 1);
}

void BindSlot(int slot, unsigned int id) {
    rlActiveTextureSlot(slot);
    if (id != 0) {
        rlEnableTexture(id);
    } else {
        rlDisableTexture();
    }
}

core::MapBounds CullBounds(const VectorMapChunk& chunk, float grow, const Matrix* transform) {
    core::MapBounds b{chunk.bounds.minX - grow, chunk.bounds.minY - grow, chunk.bounds.maxX + grow,
                      chunk.bounds.maxY + grow};
    if (transform == nullptr) return b;
    const Vector2 corners[4] = {{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}};
    core::MapBounds out{};
    for (int i = 0; i < 4; ++i) {
        const Vector2 p = Vector2Transform(corners[i], *transform);
        if (i == 0) {
            out = {p.x, p.y, p.x, p.y};
        } else {
            out.minX = std::min(out.minX, p.x);
            out.minY = std::min(out.minY, p.y);
            out.maxX = std::max(out.maxX, p.x);
            out.maxY = std::max(out.maxY, p.y);
        }
    }
    return out;
}

bool Overlaps(const core::MapBounds& b, Rectangle view) {
    return b.maxX >= view.x && b.minX <= view.x + view.width && b.maxY >= view.y && b.minY <= view.y + view.height;
}

void SetMaterialUniforms(const VectorMapRenderState& state, const TerrainChunkMaterial& m) {
    const TerrainMaterialLocations& l = state.materialLocations;
    SetVec4(l.materialEffects, m.effects.data());
    SetInt(l.materialRecipe, m.recipe);
    SetFloat(l.materialDepth, m.depth);
    SetFloat(l.stoneInteriorStrength, m.interiorStrength);
    SetInt(state.materialSurfaceLocation, m.surface);
    SetFloat(l.materialScale, m.scale);
    SetInt(l.materialSeed, m.seed);
    SetFloat(l.materialRotation, m.rotation);
    BindSlot(kNormalSlot, m.normalMap.id);
    SetInt(l.normalMap, kNormalSlot);
    SetInt(l.normalMode, m.normalMode);
    BindSlot(kColorSlot, m.texture.id);
    SetInt(state.drawLocations.texture0, kColorSlot);
    SetInt(state.drawLocations.textureMode, m.textureMode);
}

struct Group {
    const Mesh* mesh = nullptr;
    const std::vector<VectorMapChunk>* chunks = nullptr;
    int flatColor = 0;
    int layer = -1;  // rim chunks of this layer only; -1 every chunk
};

struct Run {
    int32_t first = 0;
    int32_t count = 0;
    bool open = false;
    std::string texture;
    uint64_t key = 0;
    float rotation = 0.0f;
    bool tiled = false;
    int32_t page = -1;

    void Flush() {
        if (open && count > 0) rlDrawVertexArray(first, count);
        open = false;
        count = 0;
    }
};

void DrawGroup(VectorMapRenderState& state, MapVisualRenderState& visual, const Group& group, Rectangle view,
               const Matrix* transform, float feather, bool coveragePass) {
    if (group.mesh->vaoId == 0 || group.chunks->empty()) return;
    SetInt(state.drawLocations.flatColor, group.flatColor);
    SetFloat(state.drawLocations.rimFeather, feather);
    rlEnableVertexArray(group.mesh->vaoId);
    rlDisableBackfaceCulling();
    Run run;
    int32_t lastShape = -2;
    for (const VectorMapChunk& chunk : *group.chunks) {
        if (group.layer >= 0 && chunk.layer != group.layer) {
            run.Flush();
            continue;
        }
        if (coveragePass && group.flatColor == 0 && chunk.shape < 0) {
            run.Flush();
            continue;
        }
        if (!Overlaps(CullBounds(chunk, feather * kCullFeatherScale, transform), view)) {
            run.Flush();
            continue;
        }
        if (state.scorchCount > 0 && chunk.shape != lastShape) {
            run.Flush();
            SetInt(state.materialLocations.terrainShape, chunk.shape);
            lastShape = chunk.shape;
        }
        const TerrainChunkMaterial m = ChunkMaterialValues(state, visual, chunk);
        if (run.open && chunk.first == run.first + run.count && chunk.material == run.texture && m.materialKey == run.key &&
            m.keyRotation == run.rotation && chunk.tiled == run.tiled && chunk.stonePage == run.page) {
            run.count += chunk.count;
            continue;
        }
        run.Flush();
        SetMaterialUniforms(state, m);
        run.open = true;
        run.first = chunk.first;
        run.count = chunk.count;
        run.texture = chunk.material;
        run.key = m.materialKey;
        run.rotation = m.keyRotation;
        run.tiled = chunk.tiled;
        run.page = chunk.stonePage;
    }
    run.Flush();
    BindSlot(kNormalSlot, 0);
    BindSlot(kColorSlot, 0);
    rlEnableBackfaceCulling();
    rlDisableVertexArray();
}

void SetLightUniforms(const VectorMapRenderState& state, const PointLightData& lights) {
    const TerrainLightLocations& l = state.lightLocations;
    const int count = std::clamp(lights.count, 0, kMaxPointLights);
    SetInt(l.lightCount, count);
    if (count <= 0) return;
    if (l.positions >= 0) rlSetUniform(l.positions, lights.positions.data(), RL_SHADER_UNIFORM_VEC2, count);
    if (l.radii >= 0) rlSetUniform(l.radii, lights.radii.data(), RL_SHADER_UNIFORM_FLOAT, count);
    if (l.intensities >= 0) rlSetUniform(l.intensities, lights.intensities.data(), RL_SHADER_UNIFORM_FLOAT, count);
    if (l.colors >= 0) rlSetUniform(l.colors, lights.colors.data(), RL_SHADER_UNIFORM_VEC3, count);
    if (l.responses >= 0) rlSetUniform(l.responses, lights.responses.data(), RL_SHADER_UNIFORM_VEC2, count);
    if (l.sourceSurfaceRadii >= 0) {
        rlSetUniform(l.sourceSurfaceRadii, lights.sourceSurfaceRadii.data(), RL_SHADER_UNIFORM_FLOAT, count);
    }
}

// Daylight, static relief, exact halo and the point occupancy: each is bound
// when its product exists and otherwise announced as absent to the shader.
void SetLightingTextures(const VectorMapRenderState& state) {
    const TerrainDaylightLocations& d = state.daylightLocations;
    const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    BindSlot(kDaylightSlot, state.daylightTexture.id);
    SetInt(d.daylightMap, kDaylightSlot);
    SetVec4(d.daylightBounds, zeros);
    SetVec4(d.platformShading, state.platformShading.data());
    const TerrainStaticLightLocations& s = state.staticLightLocations;
    SetVec4(s.staticReliefScreen, zeros);
    const int32_t relief[3] = {s.staticLightR, s.staticLightG, s.staticLightB};
    for (int i = 0; i < 3; ++i) {
        BindSlot(kReliefSlots[i], 0);
        SetInt(relief[i], kReliefSlots[i]);
    }
    BindSlot(kExactHaloSlot, 0);
    SetInt(s.exactHalo, kExactHaloSlot);
    SetVec4(s.exactHaloScreen, zeros);
    const OcclusionLocations& o = OcclusionLocationsOf(state.terrainShader.id);
    BindSlot(kOccupancySlot, 0);
    SetInt(o.pointOccupancy, kOccupancySlot);
    SetVec4(o.bounds, zeros);
    if (o.grid >= 0) rlSetUniform(o.grid, zeros, RL_SHADER_UNIFORM_VEC3, 1);
}

}  // namespace

float RimFeather(float zoom) { return zoom < 0.01f ? 75.0f : 0.75f / zoom; }

TerrainChunkMaterial ChunkMaterialValues(VectorMapRenderState& state, MapVisualRenderState& visual,
                                         const VectorMapChunk& chunk) {
    TerrainChunkMaterial out;
    const application::ShapeAppearance& look = state.visual.Shape(static_cast<size_t>(chunk.shape));
    const application::TerrainMaterial& m = look.material;
    out.materialKey = application::TerrainMaterialSignature(m);
    out.keyRotation = look.surface.rotation;
    if (chunk.shape >= 0 && m.enabled) {
        out.effects = {m.toneA, m.toneB, m.toneC, m.spikeJitter};
        out.recipe = m.kind == kStoneRecipe || m.kind == kSpikeRecipe ? m.kind : 0;
        out.depth = m.edgeDepth;
        out.interiorStrength = m.kind == kStoneRecipe && m.detailEnabled ? m.detailStrength : 0.0f;
        out.scale = m.cellSize;
        out.seed = static_cast<int32_t>(m.seed);
        out.rotation = look.surface.rotation * kDegreesToRadians;
    }
    out.texture = MapImage(visual, state.visual, chunk.material);
    out.textureMode = out.texture.id == 0 ? 0 : chunk.tiled ? 1 : 2;
    if (chunk.shape >= 0 && m.enabled && m.kind != kSpikeRecipe && m.toneC > 0.0f) {
        if (!m.secondaryAsset.empty()) {
            out.normalMap = MapImage(visual, state.visual, m.secondaryAsset);
        } else if (const auto it = visual.images.find(chunk.material); it != visual.images.end()) {
            out.normalMap = it->second.normalMap;
        }
        out.normalMode = out.normalMap.id == 0 ? 0 : chunk.tiled ? 1 : 2;
    }
    return out;
}

void DrawVectorGeometry(VectorMapRenderState& state, Camera2D camera, Rectangle view, const PointLightData& lights,
                        const Matrix* transform, MapVisualRenderState* visual, bool drawEdges, bool skipFills,
                        bool featherEdges, bool coveragePass) {
    if (state.terrainShader.id == 0) return;
    // The caller's visual-layer state only lends its image cache.
    MapVisualRenderState& images = visual != nullptr ? *visual : state.visualState;

    BeginMode2D(camera);
    rlDrawRenderBatchActive();
    rlEnableShader(state.terrainShader.id);
    SetInt(state.drawLocations.coveragePass, coveragePass ? 1 : 0);
    const int scorchCount = coveragePass ? 0 : std::clamp(state.scorchCount, 0, 16);
    SetInt(state.materialLocations.scorchCount, scorchCount);
    if (scorchCount > 0) {
        if (state.materialLocations.scorchData >= 0) {
            rlSetUniform(state.materialLocations.scorchData, state.scorches.data.data(), RL_SHADER_UNIFORM_VEC4,
                         scorchCount);
        }
        if (state.materialLocations.scorchDetails >= 0) {
            rlSetUniform(state.materialLocations.scorchDetails, state.scorches.details.data(),
                         RL_SHADER_UNIFORM_VEC4, scorchCount);
        }
    }

    const Matrix model = transform != nullptr ? *transform : MatrixIdentity();
    const Matrix modelView = MatrixMultiply(model, MatrixMultiply(rlGetMatrixTransform(), rlGetMatrixModelview()));
    const int* locs = state.terrainShader.locs;
    if (locs[SHADER_LOC_MATRIX_MVP] >= 0) {
        rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_MVP], MatrixMultiply(modelView, rlGetMatrixProjection()));
    }
    if (locs[SHADER_LOC_MATRIX_MODEL] >= 0) rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_MODEL], model);

    SetLightUniforms(state, lights);
    if (!coveragePass) SetLightingTextures(state);
    const float identity[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float origin[2] = {0.0f, 0.0f};
    SetVec4(state.drawLocations.uvTransform, identity);
    if (state.drawLocations.uvOffset >= 0) rlSetUniform(state.drawLocations.uvOffset, origin, RL_SHADER_UNIFORM_VEC2, 1);

    const float feather = featherEdges ? RimFeather(camera.zoom) : 0.0f;
    if (!skipFills) {
        DrawGroup(state, images, Group{&state.fillMesh, &state.fillChunks, 0, -1}, view, transform, 0.0f,
                  coveragePass);
    }
    if (drawEdges) {
        const bool bands = state.materialMesh.vaoId != 0 && !state.materialDrawChunks.empty();
        if (bands) {
            DrawGroup(state, images, Group{&state.rimMesh, &state.rimDrawChunks, 1, 0}, view, transform, feather,
                      coveragePass);
            DrawGroup(state, images, Group{&state.materialMesh, &state.materialDrawChunks, 2, -1}, view, transform,
                      feather, coveragePass);
            DrawGroup(state, images, Group{&state.rimMesh, &state.rimDrawChunks, 1, 1}, view, transform, feather,
                      coveragePass);
        } else {
            DrawGroup(state, images, Group{&state.rimMesh, &state.rimDrawChunks, 1, -1}, view, transform, feather,
                      coveragePass);
        }
    }

    if (!coveragePass) {
        for (int slot = kDaylightSlot; slot <= kOccupancySlot; ++slot) BindSlot(slot, 0);
        rlActiveTextureSlot(0);
    }
    rlDisableShader();
    EndMode2D();
}

}  // namespace infra::render_internal
