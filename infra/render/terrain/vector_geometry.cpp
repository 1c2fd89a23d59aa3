/*
 * Draws the vector terrain as up to four groups of chunks, each group one mesh with one flatColor
 * mode, when the terrain batch does not take the call. For each group it works out which shader
 * code its visible chunks can go without, fetches or builds a program with that code folded out,
 * uploads the values that hold for the whole call when the program changes, then walks the chunks
 * and joins neighbours into single draw calls. Built programs are cached per terrain program for
 * the life of the process, until ReleaseTerrainVariants drops them. Uniforms and texture bindings
 * are GL state that outlives each draw, so much of the ordering here serves to change them only
 * after pending vertices are drawn.
 */
#include "infra/render/terrain/vector_geometry.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "application/terrain_material_signature.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/halo_composition.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/point_light_tiles.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/render/terrain/static_relief.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/rhi/gl_queries.h"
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
// The three relief targets take consecutive texture units between the daylight map and the exact
// halo. The cleanup at the end of DrawVectorGeometry unbinds units 2 to 8 as one range, so a
// lighting texture moved outside that range would stay bound.
constexpr int kReliefSlots[3] = {3, 4, 5};
constexpr int kExactHaloSlot = 7;
constexpr int kOccupancySlot = 8;
// Chunk bounds grow by this many feathers before culling. At zoom 1 the feather is 0.75, so a
// feathered chunk is still drawn when it lies up to 3.75 world units outside the view.
constexpr float kCullFeatherScale = 5.0f;

struct OcclusionLocations {
    int32_t pointOccupancy = -1;
    int32_t bounds = -1;
    int32_t grid = -1;
};

// Where one program takes each uniform the per-chunk path sets.
struct ProgramBinding {
    // A location of -1 means that the program has no such uniform. This is normal for a variant,
    // because folding removes inputs and the compiler drops uniforms that nothing reads.
    unsigned int id = 0;
    int32_t mvp = -1;
    int32_t model = -1;
    TerrainMaterialLocations material;
    int32_t materialSurface = -1;
    TerrainLightLocations lights;
    TerrainStaticLightLocations statics;
    TerrainDaylightLocations daylight;
    TerrainDrawLocations draw;
    OcclusionLocations occlusion;
};

// The terrain program as the vector map state holds it; the occlusion
// uniforms are looked up once per program.
ProgramBinding BindingOfState(const VectorMapRenderState& state) {
    static std::map<unsigned int, OcclusionLocations> occlusion;
    const unsigned int id = state.terrainShader.id;
    // try_emplace leaves an existing entry alone, so the three lookups by name run only the first
    // time an id is seen.
    auto [it, inserted] = occlusion.try_emplace(id);
    if (inserted) {
        it->second.pointOccupancy = rlGetLocationUniform(id, "pointOccupancy");
        it->second.bounds = rlGetLocationUniform(id, "pointOcclusionBounds");
        it->second.grid = rlGetLocationUniform(id, "pointOcclusionGrid");
    }
    ProgramBinding b;
    b.id = id;
    b.mvp = state.terrainShader.locs[SHADER_LOC_MATRIX_MVP];
    b.model = state.terrainShader.locs[SHADER_LOC_MATRIX_MODEL];
    b.material = state.materialLocations;
    b.materialSurface = state.materialSurfaceLocation;
    b.lights = state.lightLocations;
    b.statics = state.staticLightLocations;
    b.daylight = state.daylightLocations;
    b.draw = state.drawLocations;
    b.occlusion = it->second;
    return b;
}

ProgramBinding QueryBinding(unsigned int id) {
    // The braced lists below fill their structs by position, so the names must stay in the order
    // in which the structs declare their fields. A swapped pair still compiles and sends values to
    // the wrong uniforms.
    auto at = [id](const char* name) { return rlGetLocationUniform(id, name); };
    ProgramBinding b;
    b.id = id;
    b.mvp = at("mvp");
    b.model = at("matModel");
    b.material = {at("materialEffects"), at("materialScale"), at("materialSeed"), at("materialRotation"),
                  at("materialRecipe"), at("materialDepth"), at("normalMap"), at("normalMode"),
                  at("stoneInteriorStrength"), at("scorchCount"), at("scorchData[0]"), at("scorchDetails[0]"),
                  at("terrainShape")};
    b.materialSurface = at("materialSurface");
    b.lights = {at("lightCount"), at("positions"), at("radii"), at("intensities"),
                at("colors"), at("responses"), at("sourceSurfaceRadii"), at("lightTileGrid"),
                at("lightTileShift"), at("lightTileMasks")};
    b.statics = {at("staticLightR"), at("staticLightG"), at("staticLightB"),
                 at("exactHalo"), at("exactHaloScreen"), at("staticReliefScreen")};
    b.daylight = {at("daylightMap"), at("daylightBounds"), at("platformShading")};
    b.draw = {at("textureMode"), at("texture0"), at("flatColor"), at("coveragePass"),
              at("uvTransform"), at("uvOffset"), at("rimFeather")};
    b.occlusion = {at("pointOccupancy"), at("pointOcclusionBounds"), at("pointOcclusionGrid")};
    return b;
}

// The rasteriser here runs every branch of a fragment program whatever its
// uniforms, so each pass draws with a copy of the terrain text in which the
// values it holds for the whole pass are constants and the inputs the frame
// goes without are folded out: the compiler drops the code they switch off.
// The text is otherwise the same, and so are the pixels.
struct VariantKey {
    int flatColor = 0;
    unsigned folds = 0;    // TerrainFold bits
    bool mapOnly = false;  // the lights read the shadow map: no grid walk
    bool operator<(const VariantKey& o) const {
        // Each field that changes the program text must take part in this order. Otherwise two
        // different keys would compare equal and share whichever program was built first.
        return std::tie(flatColor, folds, mapOnly) < std::tie(o.flatColor, o.folds, o.mapOnly);
    }
};

struct Variant {
    Shader shader{};
    ProgramBinding binding;
    // Set once the program has compiled and its locations are known. While it is false, binding
    // holds only defaults and must not be drawn with.
    bool usable = false;
};

struct VariantSet {
    std::map<VariantKey, Variant> variants;
};

std::map<unsigned int, VariantSet>& VariantCache() {
    static std::map<unsigned int, VariantSet> cache;
    return cache;
}

// Replaces the first exact match only, spacing included, and leaves the text untouched when there
// is none. The false result makes ProgramFor fall back to the terrain program.
bool Substitute(std::string& text, const std::string& find, const std::string& replacement) {
    const size_t at = text.find(find);
    if (at == std::string::npos) return false;
    text.replace(at, find.size(), replacement);
    return true;
}

std::string VariantText(VariantKey key, bool& ok) {
    std::string text = fragmentShaderSource;
    // The uniform becomes a constant under the same name, so the rest of the text compiles as it
    // stands; for the bands the line reads "const int flatColor=2;". The && skips the folding when
    // the declaration is not found.
    ok = Substitute(text, "uniform int flatColor;", "const int flatColor=" + std::to_string(key.flatColor) + ";") &&
         FoldTerrainInputs(text, key.folds);
    if (key.mapOnly) {
        // GLSL wants a #version directive ahead of other code, so the define goes in after the
        // first line and not at the very start.
        const size_t line = text.find('\n');
        ok = ok && line != std::string::npos;
        if (ok) text.insert(line + 1, "#define POINT_MAP_ONLY\n");
    }
    return text;
}

// The variant for a pass, or the terrain program itself when the variant
// cannot be built (logged once).
bool gPassVariants = true;

ProgramBinding ProgramFor(const VectorMapRenderState& state, VariantKey key) {
    if (!gPassVariants) return BindingOfState(state);
    // Rims return before any lighting, so their variant needs no other folding.
    if (key.flatColor == 1) {
        key.folds = 0;
        key.mapOnly = false;
    }
    // Operator [] creates an empty entry on first use. An id of 0 together with usable false
    // therefore means that no build has been tried yet.
    Variant& variant = VariantCache()[state.terrainShader.id].variants[key];
    if (variant.shader.id == 0 && !variant.usable) {
        bool ok = false;
        const std::string text = VariantText(key, ok);
        if (ok) variant.shader = LoadShaderFromMemory(terrainVertexShader, text.c_str());
        // raylib hands back its default shader when a custom one fails to build, so that id counts
        // as a failure as well as 0.
        if (!ok || variant.shader.id == 0 || variant.shader.id == rlGetShaderIdDefault()) {
            TraceLog(LOG_WARNING, "TERRAIN: a pass variant of the terrain program is unavailable; using the program itself");
            // The default shader's id marks the entry as tried: it is not 0, so later calls skip
            // the build and the warning and go straight to the terrain program. usable stays
            // false, which also keeps ReleaseTerrainVariants from unloading raylib's own shader.
            variant.shader = Shader{rlGetShaderIdDefault(), nullptr};
        } else {
            variant.binding = QueryBinding(variant.shader.id);
            variant.usable = true;
        }
    }
    return variant.usable ? variant.binding : BindingOfState(state);
}

// Leaves the given unit active. An id of 0 clears the unit, so a texture from an earlier chunk
// cannot linger there.
void BindSlot(int slot, unsigned int id) {
    rlActiveTextureSlot(slot);
    if (id != 0) {
        rlEnableTexture(id);
    } else {
        rlDisableTexture();
    }
}

// The growth is applied before the transform, in the chunk's own units. With a transform, all four
// corners are moved and boxed again, because a rotation can make any of them the extreme one: a
// unit square turned by 45 degrees gets a box about 1.41 wide. The box may be larger than the
// shape, never smaller.
core::MapBounds CullBounds(const VectorMapChunk& chunk, float grow, const Matrix* transform) {
    core::MapBounds b{chunk.bounds.minX - grow, chunk.bounds.minY - grow, chunk.bounds.maxX + grow,
                      chunk.bounds.maxY + grow};
    if (transform == nullptr) return b;
    const Vector2 corners[4] = {{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}};
    core::MapBounds out{};
    for (int i = 0; i < 4; ++i) {
        const Vector2 p = Vector2Transform(corners[i], *transform);
        // The first corner seeds the box. Starting from the zeroed box would wrongly pull the
        // world origin into it.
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
    // Boxes that only touch count as overlapping, so a chunk lying exactly on the view's edge is
    // drawn.
    return b.maxX >= view.x && b.minX <= view.x + view.width && b.maxY >= view.y && b.minY <= view.y + view.height;
}

void SetMaterialUniforms(const ProgramBinding& b, const TerrainChunkMaterial& m) {
    const TerrainMaterialLocations& l = b.material;
    SetUniformVec4(l.materialEffects, m.effects.data());
    SetUniformInt(l.materialRecipe, m.recipe);
    SetUniformFloat(l.materialDepth, m.depth);
    SetUniformFloat(l.stoneInteriorStrength, m.interiorStrength);
    SetUniformInt(b.materialSurface, m.surface);
    SetUniformFloat(l.materialScale, m.scale);
    SetUniformInt(l.materialSeed, m.seed);
    SetUniformFloat(l.materialRotation, m.rotation);
    // The normal map is bound before the colour texture, which leaves unit 0 active as raylib's
    // own drawing expects.
    BindSlot(kNormalSlot, m.normalMap.id);
    SetUniformInt(l.normalMap, kNormalSlot);
    SetUniformInt(l.normalMode, m.normalMode);
    BindSlot(kColorSlot, m.texture.id);
    SetUniformInt(b.draw.texture0, kColorSlot);
    SetUniformInt(b.draw.textureMode, m.textureMode);
}

constexpr float kIdentityUv[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr float kNoUvOffset[2] = {0.0f, 0.0f};

void SetPageCoordinates(const ProgramBinding& b, const float* transform, const float* offset) {
    SetUniformVec4(b.draw.uvTransform, transform);
    if (b.draw.uvOffset >= 0) rlSetUniform(b.draw.uvOffset, offset, RL_SHADER_UNIFORM_VEC2, 1);
}

// The level a page is drawn at: the cache's fixed one, else the view's.
int StoneDrawLevel(const MapVisualRenderState& visual, int viewLevel) {
    // A fixed level of 0 or more overrides the view's level, and a negative one means that none is
    // fixed. Without a stone cache the view's level stands.
    const StoneTextureCache* stones = visual.stoneTextures.get();
    return stones != nullptr && stones->FixedLevel() >= 0 ? stones->FixedLevel() : viewLevel;
}

// A piece's coordinates run over its level-0 page; at a coarser level the
// texture covers the page's aligned block, so they are mapped into it.
void SetStonePageCoordinates(const ProgramBinding& b, const VectorMapRenderState& state, const VectorMapChunk& chunk,
                             int level) {
    const StoneDescriptor& d = TerrainStoneDescriptor(state, chunk.batchShape);
    const application::StonePage base = application::PageStone(d.layout, chunk.stonePage, 0);
    const application::StonePage lod = application::PageStone(d.layout, chunk.stonePage, level);
    // Level 0 needs no mapping, since the piece and its texture cover the same page. The negated
    // comparisons also catch NaN sizes, and an empty page falls back to identity here instead of
    // being divided by.
    if (level <= 0 || !(lod.worldWidth > 0.0f) || !(lod.worldHeight > 0.0f)) {
        SetPageCoordinates(b, kIdentityUv, kNoUvOffset);
        return;
    }
    // Scale and offset place the level-0 page inside the coarser block. For a page 64 wide at x
    // 192 in a block 128 wide at x 128, the scale is 64 / 128 = 0.5 and the offset (192 - 128) /
    // 128 = 0.5, so coordinates 0 to 1 become 0.5 to 1, the block's right half.
    const float transform[4] = {base.worldWidth / lod.worldWidth, 0.0f, 0.0f, base.worldHeight / lod.worldHeight};
    const float offset[2] = {(base.worldX - lod.worldX) / lod.worldWidth, (base.worldY - lod.worldY) / lod.worldHeight};
    SetPageCoordinates(b, transform, offset);
}

struct Group {
    const Mesh* mesh = nullptr;
    const std::vector<VectorMapChunk>* chunks = nullptr;
    int flatColor = 0;
    int layer = -1;  // rim chunks of this layer only; -1 every chunk
};

// A range of consecutive vertices that draws with one set of uniforms. The uniforms are set when
// the run opens but the vertices are drawn only in Flush, so anything that changes a uniform or a
// texture must flush first. The fields after open record what the run was opened with, to compare
// the next chunk against.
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
        // Flushing a closed or empty run does nothing, so callers may flush without checking.
        if (open && count > 0) rlDrawVertexArray(first, count);
        open = false;
        count = 0;
    }
};

// Whether the group draws the chunk in this pass.
bool DrawsChunk(const Group& group, const VectorMapChunk& chunk, Rectangle view, const Matrix* transform, float feather,
                bool coveragePass) {
    // Both mesh passes over a group, the fold scan and the drawing, decide through this function.
    // If they disagreed, a chunk could be drawn by a program whose code for it had been folded
    // out.
    if (group.layer >= 0 && chunk.layer != group.layer) return false;
    // In a coverage pass, fill chunks that belong to no shape are left out; rims and bands are not
    // filtered this way.
    if (coveragePass && group.flatColor == 0 && chunk.shape < 0) return false;
    return Overlaps(CullBounds(chunk, feather * kCullFeatherScale, transform), view);
}

// The material code none of the chunks the group draws runs (kMaterialFolds
// bits). A stone page may bring a normal map and an interior of its own.
unsigned GroupMaterialFolds(VectorMapRenderState& state, MapVisualRenderState& visual, const Group& group,
                            Rectangle view, const Matrix* transform, float feather, bool coveragePass) {
    // Starts with all material code folded out and gives back what each visible chunk needs, so a
    // single spiked chunk restores the spike code for the whole group. If no chunk is visible,
    // everything stays folded.
    unsigned folds = kMaterialFolds;
    for (const VectorMapChunk& chunk : *group.chunks) {
        if (folds == 0) break;
        if (!DrawsChunk(group, chunk, view, transform, feather, coveragePass)) continue;
        const TerrainChunkMaterial m = ChunkMaterialValues(state, visual, chunk);
        // The same test as in DrawGroup, range check included. DrawGroup swaps in the page's
        // textures after ChunkMaterialValues, so the values in m cannot tell here whether a normal
        // map will be used.
        const bool stonePage = chunk.stonePage >= 0 && chunk.batchShape >= 0 &&
                               static_cast<size_t>(chunk.batchShape) < state.stoneDescriptors.size();
        if (m.recipe == kSpikeRecipe) folds &= ~kFoldSpikes;
        if (stonePage || (m.normalMode != 0 && m.effects[2] > 0.0f)) folds &= ~kFoldNormalMaps;
        if (stonePage || (m.normalMode == 2 && m.interiorStrength > 0.0f)) folds &= ~kFoldStoneInterior;
    }
    return folds;
}

void DrawGroup(VectorMapRenderState& state, MapVisualRenderState& visual, const ProgramBinding& b, const Group& group,
               Rectangle view, const Matrix* transform, float feather, bool coveragePass, int stoneLevel) {
    // Matters when the terrain program itself is drawing. In a variant flatColor is a constant,
    // and the lookup finds no uniform of that name.
    SetUniformInt(b.draw.flatColor, group.flatColor);
    SetUniformFloat(b.draw.rimFeather, feather);
    rlEnableVertexArray(group.mesh->vaoId);
    rlDisableBackfaceCulling();
    Run run;
    // Matches neither a shape index nor -1, so the first chunk drawn always uploads its shape when
    // there are scorches.
    int32_t lastShape = -2;
    bool pageCoordinates = false;  // a stone page's coordinate mapping is set
    for (const VectorMapChunk& chunk : *group.chunks) {
        if (!DrawsChunk(group, chunk, view, transform, feather, coveragePass)) {
            // A culled chunk leaves a gap in the vertex range, so the run ends here. Chunks 0 to 6
            // and 12 to 18 with a culled one between them take two draws.
            run.Flush();
            continue;
        }
        if (!coveragePass) {
            // The index comes from the chunk's address, so the loop must iterate by reference; a
            // copy would give a meaningless offset.
            RecordTerrainChunk(state, group.flatColor, static_cast<uint64_t>(&chunk - group.chunks->data()));
        }
        // The shape is a uniform, so runs cannot cross shapes while scorches are present. Without
        // scorches this block is skipped, and neighbouring shapes with equal materials can share a
        // draw.
        if (state.scorchCount > 0 && !coveragePass && chunk.shape != lastShape) {
            run.Flush();
            SetUniformInt(b.material.terrainShape, chunk.shape);
            lastShape = chunk.shape;
        }
        TerrainChunkMaterial m = ChunkMaterialValues(state, visual, chunk);
        const bool stonePage = chunk.stonePage >= 0 && chunk.batchShape >= 0 &&
                               static_cast<size_t>(chunk.batchShape) < state.stoneDescriptors.size();
        if (stonePage) {
            // Each page has textures of its own: the placeholder until resident.
            const StoneTextures page = TerrainStoneTextures(state, chunk.batchShape, chunk.stonePage, stoneLevel, &visual);
            m.texture = page.color;
            // An id of 0 means that there is no texture to sample, so the mode drops to 0;
            // otherwise a page is clamped, as it covers its piece exactly once.
            m.textureMode = page.color.id != 0 ? 2 : 0;
            m.normalMap = page.normal;
            m.normalMode = page.normal.id != 0 ? 2 : 0;
            // The page's normals are already in world orientation.
            m.rotation = 0.0f;
            const StoneDescriptor& d = TerrainStoneDescriptor(state, chunk.batchShape);
            if (d.interiorField) m.interiorStrength = d.interiorField->strength;
        }
        // Extends the run only when the vertices follow on directly and the image, material key,
        // rotation, tiling and page all agree. A run with first 0 and count 6 takes a chunk
        // starting at 6 with 12 vertices and then draws 18 at once. A stone page never extends a
        // run, because its textures and coordinates are its own.
        if (run.open && !stonePage && chunk.first == run.first + run.count && chunk.material == run.texture &&
            m.materialKey == run.key && m.keyRotation == run.rotation && chunk.tiled == run.tiled &&
            chunk.stonePage == run.page) {
            run.count += chunk.count;
            continue;
        }
        // The old run must be drawn before the new chunk's uniforms replace the ones it was opened
        // with.
        run.Flush();
        SetMaterialUniforms(b, m);
        if (stonePage) {
            SetStonePageCoordinates(b, state, chunk, StoneDrawLevel(visual, stoneLevel));
            pageCoordinates = true;
        } else if (pageCoordinates) {
            // Ordinary chunks carry complete coordinates, so the mapping of the last stone page
            // must be undone before one of them is drawn.
            SetPageCoordinates(b, kIdentityUv, kNoUvOffset);
            pageCoordinates = false;
        }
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
    // The next group may use the same program without passing through EnableProgram again, so it
    // has to find the identity mapping here.
    if (pageCoordinates) SetPageCoordinates(b, kIdentityUv, kNoUvOffset);
    BindSlot(kNormalSlot, 0);
    BindSlot(kColorSlot, 0);
    rlEnableBackfaceCulling();
    rlDisableVertexArray();
}

// Daylight, static relief, exact halo and the point occupancy: each is bound
// when its product exists and otherwise announced as absent to the shader.
void SetLightingTextures(VectorMapRenderState& state, const ProgramBinding& b, const PointLightData& lights) {
    const std::array<float, 4> daylight = DaylightBounds(state);
    BindSlot(kDaylightSlot, state.daylightTexture.id);
    // The sampler is pointed at its unit even when no daylight map is bound. A sampler left unset
    // reads unit 0, which holds the colour texture.
    SetUniformInt(b.daylight.daylightMap, kDaylightSlot);
    SetUniformVec4(b.daylight.daylightBounds, daylight.data());
    SetUniformVec4(b.daylight.platformShading, state.platformShading.data());
    // The same two conditions decide kFoldStaticRelief in TerrainFrameFolds, and they must stay in
    // step: a program with the relief folded out would ignore textures bound here.
    const StaticReliefGpuState* relief = StaticReliefReady(state) ? FindStaticRelief(state) : nullptr;
    SetUniformVec4(b.statics.staticReliefScreen, StaticReliefSampleRect(state).data());
    const int32_t reliefLocations[3] = {b.statics.staticLightR, b.statics.staticLightG, b.statics.staticLightB};
    for (int i = 0; i < 3; ++i) {
        BindSlot(kReliefSlots[i], relief != nullptr ? relief->targets[i].texture.id : 0);
        SetUniformInt(reliefLocations[i], kReliefSlots[i]);
    }
    BindSlot(kExactHaloSlot, ExactHaloTexture(state).id);
    SetUniformInt(b.statics.exactHalo, kExactHaloSlot);
    SetUniformVec4(b.statics.exactHaloScreen, ExactHaloSampleRect(state).data());
    const PointOcclusionBinding occlusion = BindPointOcclusion(state, lights);
    BindSlot(kOccupancySlot, occlusion.texture);
    SetUniformInt(b.occlusion.pointOccupancy, kOccupancySlot);
    SetUniformVec4(b.occlusion.bounds, occlusion.bounds);
    if (b.occlusion.grid >= 0) rlSetUniform(b.occlusion.grid, occlusion.grid, RL_SHADER_UNIFORM_VEC3, 1);
}

// Everything that holds for the whole call, set once per program used.
struct FrameUniforms {
    Matrix mvp{};
    Matrix model{};
    const PointLightData* lights = nullptr;
    PointLightTiles tiles;
    int scorchCount = 0;
    bool coveragePass = false;
};

// The program must be enabled before anything is uploaded, because uniforms go to the active
// program and stay with it. Later groups that use the same program rely on the values set here.
void EnableProgram(VectorMapRenderState& state, const ProgramBinding& b, const FrameUniforms& frame) {
    rlEnableShader(b.id);
    SetUniformInt(b.draw.coveragePass, frame.coveragePass ? 1 : 0);
    SetUniformInt(b.material.scorchCount, frame.scorchCount);
    if (frame.scorchCount > 0) {
        if (b.material.scorchData >= 0) {
            rlSetUniform(b.material.scorchData, state.scorches.data.data(), RL_SHADER_UNIFORM_VEC4, frame.scorchCount);
        }
        if (b.material.scorchDetails >= 0) {
            rlSetUniform(b.material.scorchDetails, state.scorches.details.data(), RL_SHADER_UNIFORM_VEC4,
                         frame.scorchCount);
        }
    }
    if (b.mvp >= 0) rlSetUniformMatrix(b.mvp, frame.mvp);
    if (b.model >= 0) rlSetUniformMatrix(b.model, frame.model);
    SetPointLightUniforms(b.lights, *frame.lights, frame.tiles);
    if (!frame.coveragePass) SetLightingTextures(state, b, *frame.lights);
    const float identity[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float origin[2] = {0.0f, 0.0f};
    // DrawGroup assumes an identity mapping when it starts and only changes it for stone pages, so
    // each program has to begin with one.
    SetUniformVec4(b.draw.uvTransform, identity);
    if (b.draw.uvOffset >= 0) rlSetUniform(b.draw.uvOffset, origin, RL_SHADER_UNIFORM_VEC2, 1);
}

}  // namespace

// At zoom 2 the feather is 0.375 world units. Below zoom 0.01 it is held at 75, the value the
// formula reaches there, so there is no jump, and a zoom of 0 is never divided by.
float RimFeather(float zoom) { return zoom < 0.01f ? 75.0f : 0.75f / zoom; }

void SetPointLightUniforms(const TerrainLightLocations& l, const PointLightData& lights, const PointLightTiles& tiles) {
    // The count is clamped to the number of lights the uniform arrays are sized for, since it is
    // also the element count of the uploads below.
    const int count = std::clamp(lights.count, 0, kMaxPointLights);
    SetUniformInt(l.lightCount, count);
    // With no lights only the count is sent; the arrays keep their old contents.
    if (count <= 0) return;
    if (l.lightTileGrid >= 0) rlSetUniform(l.lightTileGrid, tiles.grid.data(), RL_SHADER_UNIFORM_IVEC4, 1);
    // The grid is uploaded even when its third component is 0, so the program can see that there
    // are no tiles; shift and masks are sent only when there are some.
    if (tiles.grid[2] > 0) {
        SetUniformInt(l.lightTileShift, tiles.shift);
        if (l.lightTileMasks >= 0) {
            rlSetUniform(l.lightTileMasks, tiles.masks.data(), RL_SHADER_UNIFORM_IVEC4, kPointLightTileWords);
        }
    }
    if (l.positions >= 0) rlSetUniform(l.positions, lights.positions.data(), RL_SHADER_UNIFORM_VEC2, count);
    if (l.radii >= 0) rlSetUniform(l.radii, lights.radii.data(), RL_SHADER_UNIFORM_FLOAT, count);
    if (l.intensities >= 0) rlSetUniform(l.intensities, lights.intensities.data(), RL_SHADER_UNIFORM_FLOAT, count);
    if (l.colors >= 0) rlSetUniform(l.colors, lights.colors.data(), RL_SHADER_UNIFORM_VEC3, count);
    if (l.responses >= 0) rlSetUniform(l.responses, lights.responses.data(), RL_SHADER_UNIFORM_VEC2, count);
    if (l.sourceSurfaceRadii >= 0) {
        rlSetUniform(l.sourceSurfaceRadii, lights.sourceSurfaceRadii.data(), RL_SHADER_UNIFORM_FLOAT, count);
    }
}

std::array<float, 4> DaylightBounds(const VectorMapRenderState& state) {
    if (state.daylightTexture.id == 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    const application::TerrainDaylight& d = state.daylight;
    // The origin is the centre of the first texel, so the outer edge lies half a spacing before
    // it. With origin 10, spacing 4 and 5 columns, the map starts at 8 and is 20 wide, ending at
    // 28, half a spacing past the last centre at 26.
    return {d.origin.x - d.spacing.x * 0.5f, d.origin.y - d.spacing.y * 0.5f,
            static_cast<float>(d.columns) * d.spacing.x, static_cast<float>(d.rows) * d.spacing.y};
}

// Each bit must rest on the same test that decides what is bound or uploaded. A bit set too
// eagerly removes visible light from the picture, while one left out only costs speed.
unsigned TerrainFrameFolds(const VectorMapRenderState& state, int lightCount, int scorchCount) {
    unsigned folds = 0;
    if (lightCount <= 0) folds |= kFoldPointLights;
    if (scorchCount <= 0) folds |= kFoldScorches;
    if (state.daylightTexture.id == 0) folds |= kFoldDaylight;
    if (!ExactHaloReady(state)) folds |= kFoldExactHalo;
    if (!StaticReliefReady(state) || FindStaticRelief(state) == nullptr) folds |= kFoldStaticRelief;
    return folds;
}

TerrainChunkMaterial ChunkMaterialValues(VectorMapRenderState& state, MapVisualRenderState& visual,
                                         const VectorMapChunk& chunk) {
    TerrainChunkMaterial out;
    const application::ShapeAppearance& look = state.visual.Shape(static_cast<size_t>(chunk.shape));
    const application::TerrainMaterial& m = look.material;
    // Key and rotation are filled in even when the material is disabled, because DrawGroup
    // compares them for each chunk. keyRotation stays in the unit of the appearance, while the
    // rotation sent to the shader is in radians.
    out.materialKey = application::TerrainMaterialSignature(m);
    out.keyRotation = look.surface.rotation;
    // A band without an image of its own shows the surface image under it, at
    // the surface coordinates its vertices carry.
    out.surface = m.primaryAsset.empty() ? 1 : 0;
    // Without a shape or an enabled material the effect values keep their zero defaults, but the
    // chunk still gets its image below.
    if (chunk.shape >= 0 && m.enabled) {
        out.effects = {m.toneA, m.toneB, m.toneC, m.spikeJitter};
        // Kinds other than stone and spikes reach the shader as recipe 0.
        out.recipe = m.kind == kStoneRecipe || m.kind == kSpikeRecipe ? m.kind : 0;
        out.depth = m.spikeSpacing;
        out.interiorStrength = m.kind == kStoneRecipe && m.detailEnabled ? m.detailStrength : 0.0f;
        out.scale = m.cellSize;
        out.seed = static_cast<int32_t>(m.seed);
        out.rotation = look.surface.rotation * kDegreesToRadians;
    }
    out.texture = MapImage(visual, state.visual, chunk.material);
    out.textureMode = out.texture.id == 0 ? 0 : chunk.tiled ? 1 : 2;
    // Normal maps are looked up only when they would show: spikes take none, and a strength of 0
    // switches them off. The material's second image wins, and otherwise the normal map stored
    // with the chunk's own image is used, if there is one. For a tiled chunk with strength 0.5 and
    // a map found, the mode is 1; with no map it is 0.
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
    // The batch gets the first try, and a true result means that the whole call has been drawn.
    if (TryDrawTerrainBatch(state, camera, view, lights, transform, visual, drawEdges, skipFills, featherEdges,
                            coveragePass)) {
        return;
    }
    MapVisualRenderState& images = visual != nullptr ? *visual : state.visualState;
    int stoneLevel = 0;
    if (StoneTextureCache* stones = images.stoneTextures.get()) {
        stones->Poll();
        // The level is settled once per call, so all groups draw their stone pages at the same
        // one.
        stoneLevel = stones->FixedLevel() >= 0 ? stones->FixedLevel()
                                               : StoneLevelForView(state, view, camera.zoom, transform);
    }

    BeginMode2D(camera);
    // Shapes that raylib has queued are drawn now, under its own shader and in their proper order,
    // before the GL state changes below.
    rlDrawRenderBatchActive();
    FrameUniforms frame;
    frame.coveragePass = coveragePass;
    // Sixteen is the most scorches that are uploaded; further ones are ignored. A coverage pass
    // takes none.
    frame.scorchCount = coveragePass ? 0 : std::clamp(state.scorchCount, 0, 16);
    // A coverage pass stops before any light.
    const PointLightData none;
    // The frame keeps a pointer, so the empty light set must live as long as the frame does.
    frame.lights = coveragePass ? &none : &lights;
    frame.model = transform != nullptr ? *transform : MatrixIdentity();
    // Read after BeginMode2D so that the camera is included. raymath applies the left operand
    // first, so a vertex goes through the model, then raylib's transform and the camera, and last
    // the projection.
    const Matrix modelView =
        MatrixMultiply(frame.model, MatrixMultiply(rlGetMatrixTransform(), rlGetMatrixModelview()));
    frame.mvp = MatrixMultiply(modelView, rlGetMatrixProjection());
    if (!coveragePass) frame.tiles = CurrentPointLightTiles(lights);
    const unsigned folds = TerrainFrameFolds(state, frame.lights->count, frame.scorchCount);
    // The rasteriser runs the walk beside the map lookup unless it is gone
    // from the program text.
    const bool mapOnly = !coveragePass && state.useMapVariants && frame.lights->count > 0 &&
                         PointOcclusionGpuTexture(state).id != 0 && PointShadowMapTexture(state, lights).id != 0;

    const float feather = featherEdges ? RimFeather(camera.zoom) : 0.0f;
    std::vector<Group> groups;
    if (!skipFills) groups.push_back(Group{&state.fillMesh, &state.fillChunks, 0, -1});
    if (drawEdges) {
        // Rims are split into two layers only when there are bands to put between them. Without
        // bands one group with layer -1 draws all rims in their stored order.
        if (state.materialMesh.vaoId != 0 && !state.materialDrawChunks.empty()) {
            groups.push_back(Group{&state.rimMesh, &state.rimDrawChunks, 1, 0});
            groups.push_back(Group{&state.materialMesh, &state.materialDrawChunks, 2, -1});
            groups.push_back(Group{&state.rimMesh, &state.rimDrawChunks, 1, 1});
        } else {
            groups.push_back(Group{&state.rimMesh, &state.rimDrawChunks, 1, -1});
        }
    }
    unsigned int current = 0;
    for (const Group& group : groups) {
        if (group.mesh->vaoId == 0 || group.chunks->empty()) continue;
        // Fills take no feather, which also means that their bounds are not grown for culling. The
        // bands and rims use the full one.
        const float groupFeather = group.flatColor == 0 ? 0.0f : feather;
        // The chunk scan is skipped where its result would go unused: ProgramFor clears the folds
        // for rims, and without variants there is nothing to fold.
        const unsigned groupFolds =
            group.flatColor == 1 || !gPassVariants
                ? folds
                : folds | GroupMaterialFolds(state, images, group, view, transform, groupFeather, coveragePass);
        const ProgramBinding b = ProgramFor(state, VariantKey{group.flatColor, groupFolds, mapOnly});
        // Counts only the groups that got a map-only variant, not those that fell back to the
        // terrain program.
        if (mapOnly && group.flatColor != 1 && b.id != state.terrainShader.id) state.mapVariantDraws += 1;
        // Fills, rims, bands and rims again change programs at each step when variants are in use,
        // while with variants off one setup serves all four groups.
        if (b.id != current) {
            EnableProgram(state, b, frame);
            current = b.id;
        }
        DrawGroup(state, images, b, group, view, transform, groupFeather, coveragePass, stoneLevel);
    }

    if (!coveragePass) {
        // The lighting textures stay bound across the groups, so they are released once here;
        // DrawGroup has already cleared units 0 and 1. Unit 0 is then made active again, since
        // raylib binds its textures there.
        for (int slot = kDaylightSlot; slot <= kOccupancySlot; ++slot) BindSlot(slot, 0);
        rlActiveTextureSlot(0);
    }
    rlDisableShader();
    EndMode2D();
}

// Affects later draws only. Variants already built stay cached and are used again when this is
// switched back on.
void UseTerrainPassVariants(bool enabled) { gPassVariants = enabled; }

// Call it while the GL context still exists, because unloading deletes GL programs. An id with no
// variants is ignored, so a second call does no harm.
void ReleaseTerrainVariants(unsigned int terrainProgram) {
    auto it = VariantCache().find(terrainProgram);
    if (it == VariantCache().end()) return;
    for (auto& [key, variant] : it->second.variants) {
        if (variant.usable) UnloadShader(variant.shader);
    }
    // The entry goes last, as the loop above still reads from it. A later draw with the same id
    // finds an empty set and builds its variants anew.
    VariantCache().erase(it);
}

}  // namespace infra::render_internal
