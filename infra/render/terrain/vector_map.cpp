/*
 * Keeps the terrain of a vector map ready to draw and rebuilds only what has changed.
 * PrepareVectorMap first runs the static light and map visual passes, then compares cheap hints:
 * revision, storage addresses and rim style. When a hint differs, a signature over the contents
 * decides whether the fill mesh has to be built again. The fill hints are written after the
 * daylight and stone steps, because those steps still compare against the old values. Products and
 * keys live in the caller's VectorMapRenderState, while the platform shading settings are read
 * once and kept for the process.
 */
#include "infra/render/terrain/vector_map.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "application/terrain_material_signature.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/fill_geometry.h"
#include "infra/render/terrain/content_key.h"
#include "infra/render/terrain/map_background.h"
#include "infra/render/terrain/map_drawings.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/terrain/map_visual_preparation.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/stone_materials.h"
#include "infra/render/terrain/terrain_stone_pieces.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/vector_geometry.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

constexpr const char* kPlatformShadingPath = "assets/config/platform-shading.json";
constexpr const char* kPlatformShadingWarning = "LIGHT: invalid platform-shading.json; using defaults";

// Resetting the struct after the unload makes a second call harmless: the pointers are null again,
// so nothing is freed twice.
void ReleaseMesh(Mesh& mesh) {
    if (mesh.vertices != nullptr || mesh.vboId != nullptr) UnloadMesh(mesh);
    mesh = Mesh{};
}

// Has to run before BuildFill, which overwrites the mesh pointers without freeing what they held.
void ClearChunks(VectorMapRenderState& state) {
    ReleaseMesh(state.fillMesh);
    state.fillChunks.clear();
}

// Compares addresses and the revision, never contents, so a true result costs no walk over the
// shapes. A false result proves no change; the caller then compares signatures. A missing terrain
// program also fails the test, which sends every call on to the full path until one has loaded.
bool FastPathHolds(const VectorMapRenderState& state, const core::GameMap& map, const application::MapVisual& visual) {
    return state.fillRevision == static_cast<int32_t>(map.revision) && state.fillShapes == map.shapes.data() &&
           state.fillAppearances == visual.appearances.data() && state.terrainShader.id != 0 &&
           SameRimStyle(visual.rimStyle, state.rimStyle);
}

void LoadTerrainProgram(VectorMapRenderState& state) {
    Shader shader = LoadShaderFromMemory(terrainVertexShader, fragmentShader);
    if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) {
        // raylib hands back its default program on failure; drawing terrain
        // with it would be wrong, so the next full preparation tries again.
        TraceLog(LOG_WARNING, "TERRAIN: the terrain program did not compile");
        return;
    }
    // The copy shares the locs array with the local shader, so the matrix location stored below
    // through the local one is seen through the state as well.
    state.terrainShader = shader;
    auto at = [&](const char* name) { return GetShaderLocation(shader, name); };
    shader.locs[SHADER_LOC_MATRIX_MODEL] = at("matModel");
    TerrainMaterialLocations& m = state.materialLocations;
    m.materialEffects = at("materialEffects");
    m.materialScale = at("materialScale");
    m.materialSeed = at("materialSeed");
    m.materialRotation = at("materialRotation");
    m.materialRecipe = at("materialRecipe");
    m.materialDepth = at("materialDepth");
    m.normalMap = at("normalMap");
    m.normalMode = at("normalMode");
    m.stoneInteriorStrength = at("stoneInteriorStrength");
    m.scorchCount = at("scorchCount");
    // The name with [0] asks for the first element of a uniform array; the location of that
    // element serves to upload the whole array.
    m.scorchData = at("scorchData[0]");
    m.scorchDetails = at("scorchDetails[0]");
    m.terrainShape = at("terrainShape");
    state.materialSurfaceLocation = at("materialSurface");
    TerrainLightLocations& l = state.lightLocations;
    l.lightCount = at("lightCount");
    l.positions = at("positions");
    l.radii = at("radii");
    l.intensities = at("intensities");
    l.colors = at("colors");
    l.responses = at("responses");
    l.sourceSurfaceRadii = at("sourceSurfaceRadii");
    l.lightTileGrid = at("lightTileGrid");
    l.lightTileShift = at("lightTileShift");
    l.lightTileMasks = at("lightTileMasks");
    TerrainStaticLightLocations& s = state.staticLightLocations;
    s.staticLightR = at("staticLightR");
    s.staticLightG = at("staticLightG");
    s.staticLightB = at("staticLightB");
    s.exactHalo = at("exactHalo");
    s.exactHaloScreen = at("exactHaloScreen");
    s.staticReliefScreen = at("staticReliefScreen");
    TerrainDaylightLocations& d = state.daylightLocations;
    d.daylightMap = at("daylightMap");
    d.daylightBounds = at("daylightBounds");
    d.platformShading = at("platformShading");
    TerrainDrawLocations& w = state.drawLocations;
    w.textureMode = at("textureMode");
    w.texture0 = at("texture0");
    w.flatColor = at("flatColor");
    w.coveragePass = at("coveragePass");
    w.uvTransform = at("uvTransform");
    w.uvOffset = at("uvOffset");
    w.rimFeather = at("rimFeather");
}

// Baked once per map: a failed bake keeps the old keys and is tried again.
void PrepareDaylight(VectorMapRenderState& state, const core::GameMap& map) {
    const int32_t revision = static_cast<int32_t>(map.revision);
    const void* shapes = map.shapes.data();
    // The fill keys are tested together with the daylight keys, so dropping either set of hints
    // leads to a new bake. Appearances are not compared: a change of looks alone keeps the baked
    // daylight.
    if (state.daylightRevision == revision && state.fillRevision == revision && state.daylightShapes == shapes &&
        state.fillShapes == shapes) {
        return;
    }
    // The first preparation of a new or unloaded state also takes over the shading settings. Only
    // element 2, the exponent, goes into the bake below.
    if (!state.daylightGpu) {
        state.platformShading = DefaultPlatformShading();
        state.daylightGpu = std::make_shared<TerrainDaylightGpu>();
    }
    if (BakeTerrainDaylightGpu(*state.daylightGpu, map, state.daylight, state.daylightTexture,
                               state.platformShading[2])) {
        state.daylightRevision = revision;
        state.daylightShapes = shapes;
    }
}

// The copy comes from raylib's allocator because the mesh takes ownership and UnloadMesh later
// frees its arrays with the matching call; memory from new or a vector must not be put there.
template <typename T>
T* CopyToMesh(const std::vector<T>& values) {
    T* out = static_cast<T*>(MemAlloc(static_cast<unsigned int>(values.size() * sizeof(T))));
    std::copy(values.begin(), values.end(), out);
    return out;
}

void BuildFill(VectorMapRenderState& state, const core::GameMap& map, const application::MapVisual& visual) {
    FillGeometry fill = BuildFillGeometry(map, visual);
    // The stone pages have to see the whole fill, before the moves below empty its chunks and
    // surfaces.
    CutTerrainStonePages(state, fill);
    state.fillShapeCount = fill.shapeCount;
    state.fillChunks = std::move(fill.chunks);
    state.shapeSurfaces = std::move(fill.shapeSurfaces);
    // Positions are x, y, z triples without an index buffer, and three vertices in a row make one
    // triangle: 18 floats give 6 vertices and 2 triangles.
    const size_t n = fill.positions.size() / 3;
    // A map without fill keeps the empty mesh left by ClearChunks, and nothing is uploaded.
    if (n == 0) return;
    Mesh& mesh = state.fillMesh;
    mesh.vertexCount = static_cast<int>(n);
    mesh.triangleCount = static_cast<int>(n / 3);
    mesh.vertices = CopyToMesh(fill.positions);
    mesh.texcoords = CopyToMesh(fill.texcoords);
    mesh.colors = CopyToMesh(fill.colors);
    std::vector<float> normals(n * 3, 0.0f);
    // The normal attribute does not hold a direction here: z carries the receiver value of the
    // vertex, x and y stay 0. For vertex 2 the value lands at index 8.
    for (size_t k = 0; k < n; ++k) normals[k * 3 + 2] = fill.receivers[k];
    mesh.normals = CopyToMesh(normals);
    UploadMesh(&mesh, false);
}

// A missing field yields the fallback and leaves valid alone; a field of another type yields
// nothing and clears valid. The flag is never set back to true here, so one bad field still counts
// after later good ones.
std::optional<float> NumberField(const nlohmann::json& root, const char* name, float fallback, bool& valid) {
    const auto it = root.find(name);
    if (it == root.end()) return fallback;
    if (!it->is_number()) {
        valid = false;
        return std::nullopt;
    }
    return it->get<float>();
}

}  // namespace

// Neither the revision nor an address goes into the key, so a map loaded again into other storage
// with equal contents gives the same value and keeps its fill. Shapes are keyed in list order, so
// the order matters too. Anything new that BuildFillGeometry comes to depend on must be added
// here, or a change to it would leave the old mesh standing.
uint64_t VectorMapContentSignature(const core::GameMap& map, const application::MapVisual& visual) {
    ContentKey key;
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        const core::MapShape& shape = map.shapes[i];
        const application::ShapeAppearance& look = visual.Shape(i);
        const application::MapSurface& surface = look.surface;
        key.Byte(shape.type);
        key.U32(look.fillColor);
        // Every variable-length run carries its length, so that content
        // moved from one run into the next cannot give an equal signature.
        key.U64(shape.points.size());
        for (const core::Vec2 p : shape.points) {
            key.F32(p.x);
            key.F32(p.y);
        }
        key.U64(shape.ringEnds.size());
        for (const uint16_t end : shape.ringEnds) key.U16(end);
        key.U32(look.stoneLink);
        key.U64(application::TerrainMaterialSignature(look.material));
        key.U64(surface.asset.size());
        key.Bytes(surface.asset);
        KeySurfacePlacement(key, look, visual);
    }
    return key.value;
}

void PrepareVectorMap(VectorMapRenderState& state, const core::GameMap& map, const application::MapVisual& visual) {
    // Set before the early return, so that a tile map clears the pointer instead of leaving one to
    // the shapes of an earlier map.
    state.preparedShapes = map.vectorMode ? map.shapes.data() : nullptr;
    state.preparedShapeCount = map.vectorMode ? map.shapes.size() : 0;
    if (!map.vectorMode) return;
    {
        static CpuScopeSite staticLights{"vector_map.static_lights"};
        CpuScope scope(staticLights);
        PrepareStaticMapLights(state, map, visual);
    }
    {
        static CpuScopeSite mapVisual{"vector_map.map_visual"};
        CpuScope scope(mapVisual);
        PrepareMapVisual(state.visualState, map, visual);
    }
    // The two passes above run on every call for a vector map, because this test says nothing
    // about whether their products are current.
    if (FastPathHolds(state, map, visual)) {
        static CpuScopeSite fastPath{"vector_map.terrain_fast_path"};
        CpuScope scope(fastPath);
        PrepareTerrainBatch(state);
        return;
    }
    // The state keeps its own copy of the visual layer, and the rim step below reads its style
    // from that copy.
    state.visual = visual;
    // Must come before the fill hints are updated, since it compares fillRevision and fillShapes
    // with the map.
    PrepareDaylight(state, map);
    // The stone pages also follow what the fill signature leaves out (the
    // bytes of a surface image, the shapes' flags), so they are brought up to
    // date whenever the map or its appearances may have changed, not only
    // when the fill is rebuilt; a frame that differs only by a rim style that
    // never compares equal (a NaN) redoes no stone work.
    const uint64_t signature = VectorMapContentSignature(map, visual);
    const bool mapChanged = state.fillRevision != static_cast<int32_t>(map.revision) ||
                            state.fillShapes != map.shapes.data() ||
                            state.fillAppearances != visual.appearances.data() ||
                            signature != state.contentSignature;
    if (mapChanged) {
        state.shapes = map.shapes;
        static CpuScopeSite stoneMaterials{"vector_map.stone_materials"};
        CpuScope scope(stoneMaterials);
        PrepareStoneMaterials(state, map, visual);
    }
    PrepareTerrainRims(state, map, state.visual.rimStyle);

    // Equal contents under new hints: the mesh stays, and only the address and revision are noted
    // so that the next call can take the fast path. Without a program this branch is skipped even
    // for an equal signature, which lets the load below be tried again.
    if (state.terrainShader.id != 0 && signature == state.contentSignature) {
        state.fillShapes = map.shapes.data();
        state.fillAppearances = visual.appearances.data();
        state.fillRevision = static_cast<int32_t>(map.revision);
        PrepareTerrainBatch(state);
        return;
    }
    ClearChunks(state);
    state.contentSignature = signature;
    if (state.terrainShader.id == 0) LoadTerrainProgram(state);
    BuildFill(state, map, visual);
    state.fillShapes = map.shapes.data();
    state.fillAppearances = visual.appearances.data();
    // Counts builds rather than content, so it also grows when the new fill turns out empty.
    ++state.fillGeneration;
    state.fillRevision = static_cast<int32_t>(map.revision);
    PrepareTerrainBatch(state);
}

// The built meshes and contentSignature stay, so a next map with equal contents gets through
// PrepareVectorMap without a new fill. Daylight is keyed by these hints alone and is baked again
// for a map with shapes.
void ForgetVectorMapHints(VectorMapRenderState& state) {
    state.fillRevision = 0;
    state.fillShapes = nullptr;
    state.fillAppearances = nullptr;
    state.materialRevision = 0;
    state.materialShapes = nullptr;
    state.materialAppearances = nullptr;
    state.normalMapRevision = 0;
    state.normalMapAssets = nullptr;
    state.rimRevision = 0;
    state.rimShapes = nullptr;
    state.daylightRevision = 0;
    state.daylightShapes = nullptr;
    ForgetMapVisualKeys(state.visualState);
}

void UnloadVectorMap(VectorMapRenderState& state) {
    state.terrainBatch.reset();
    ClearChunks(state);
    ReleaseMesh(state.rimMesh);
    ReleaseMesh(state.materialMesh);
    if (state.terrainShader.id != 0) {
        // The variants are found by the program's id, so they go while that id still names this
        // program.
        ReleaseTerrainVariants(state.terrainShader.id);
        UnloadShader(state.terrainShader);
    }
    if (state.daylightTexture.id != 0) UnloadTexture(state.daylightTexture);
    MapVisualRenderState& visual = state.visualState;
    visual.decorBatch.reset();
    visual.decorLighting.reset();
    // Drawing commands of the images may still wait in raylib's batch.
    if (IsWindowReady()) rlDrawRenderBatchActive();
    visual.vegetationCache.reset();
    visual.flora.reset();
    UnloadMapBackground(visual);
    UnloadDrawingMeshes(visual);
    UnloadMapImages(visual);
    // The assignment drops the remaining shared sub-states and clears every id and key, so a
    // second unload finds no GPU object left to release.
    state = VectorMapRenderState{};
}

// A file that cannot be opened gives the defaults silently; only one that opens but breaks a rule
// is reported. One bad field rejects the whole file, so settings are never partly applied.
PlatformShading ReadPlatformShading(const std::string& path, std::string* warning) {
    std::ifstream file(DataPath(path), std::ios::binary);
    if (!file) return kDefaultPlatformShading;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The two false arguments turn off exceptions and comments: malformed text, or JSON with
    // comments in it, comes back as a discarded value.
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false, false);
    bool valid = !root.is_discarded() && root.is_object();
    PlatformShading result = kDefaultPlatformShading;
    if (valid) {
        const auto top = NumberField(root, "topBrightness", kDefaultPlatformShading[0], valid);
        const auto bottom = NumberField(root, "bottomBrightness", kDefaultPlatformShading[1], valid);
        const auto exponent = NumberField(root, "exponent", kDefaultPlatformShading[2], valid);
        bool enabled = true;
        if (const auto it = root.find("enabled"); it != root.end()) {
            if (it->is_boolean()) {
                enabled = it->get<bool>();
            } else {
                valid = false;
            }
        }
        // The optionals may be read only now, because a field that failed its type check holds no
        // value.
        if (valid) {
            const float t = *top;
            const float b = *bottom;
            const float e = *exponent;
            // Comes before the range test because comparisons with NaN are false, so a NaN would
            // pass every limit there.
            if (!std::isfinite(t) || !std::isfinite(b) || !std::isfinite(e)) {
                valid = false;  // nonfinite setting
            } else if (b < 0.1f || t < b || t > 2.0f || e < 0.1f || e > 12.0f) {
                valid = false;  // out of range
            } else {
                result = {t, b, e, enabled ? 1.0f : 0.0f};
            }
        }
    }
    if (!valid) {
        if (warning != nullptr) *warning = kPlatformShadingWarning;
        TraceLog(LOG_WARNING, "%s", kPlatformShadingWarning);
        return kDefaultPlatformShading;
    }
    return result;
}

// The first call reads the file and later calls return the same object, so an edit to the file
// shows only after a restart. No warning string is passed; an invalid file is still logged.
const PlatformShading& DefaultPlatformShading() {
    static const PlatformShading settings = ReadPlatformShading(kPlatformShadingPath, nullptr);
    return settings;
}

}  // namespace infra::render_internal
