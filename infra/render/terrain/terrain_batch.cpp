/*
 * Draws the terrain's fills, rims and material bands from one shared vertex buffer, with many
 * chunks to a draw call. PrepareTerrainBatch loads the programs and rebuilds the geometry when a
 * mesh generation changes; TryDrawTerrainBatch then culls the chunks, packs their material values
 * into records, uploads an index list and draws one range per record. Each vertex carries a record
 * id that the vertex shader looks up among the record's uniforms. A false result comes before any
 * drawing, so the caller can draw the frame chunk by chunk instead. Programs, buffers, texture
 * arrays and per-frame lists live in TerrainBatchState, and the warming functions use the folds
 * and record kinds noted there by earlier frames.
 */
#include "infra/render/terrain/terrain_batch.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "application/stone_layout.h"
#include "infra/render/state/render_debug_state.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/halo_composition.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/render/terrain/static_relief.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/terrain/vector_geometry.h"
#include "infra/rhi/gl_queries.h"
#include "infra/rhi/graphics_log.h"
#include "infra/rhi/native_graphics.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

namespace terrain_batch_shader {
namespace {

// Borrowed, not copied: the string must outlive every program load that happens while it is set.
const std::string* gFragmentOverride = nullptr;

const std::string& TerrainFragment() { return gFragmentOverride != nullptr ? *gFragmentOverride : fragmentShaderSource; }

// For a negative part the shader reads the part from the vertex. For a given part both names
// become constants, so the GLSL compiler can drop the other parts' branches. Part 0, the fills,
// gets no feather; part 2 gives flatColor 2 and rimFeather frameFeather.
std::string PartDefines(int part) {
    if (part < 0) return "#define flatColor batchPart\n#define rimFeather (batchPart==0?0.0:frameFeather)\n";
    return "#define flatColor " + std::to_string(part) + "\n#define rimFeather " + (part == 0 ? "0.0" : "frameFeather") +
           "\n";
}

}  // namespace

// Replaces all occurrences and throws when there are none, so a changed terrain text stops the
// load instead of giving a program that draws something else.
void Replace(std::string& source, const std::string& find, const std::string& replacement) {
    size_t at = source.find(find);
    if (find.empty() || at == std::string::npos) {
        throw std::runtime_error("Terrain batch shader source contract changed: " + find);
    }
    while (at != std::string::npos) {
        source.replace(at, find.size(), replacement);
        // Continues behind the inserted text. Several replacements contain the text they replace,
        // such as the one for the opening of main, and would otherwise be found again without end.
        at = source.find(find, at + replacement.size());
    }
}

// Turns the per-chunk vertex shader into the batch's: the chunk uniforms become arrays of sixteen,
// and main starts by searching recordIds for the vertex's id. When no id matches, slot 0 is used.
std::string VertexSource() {
    std::string s = terrainVertexShader;
    Replace(s, "uniform int flatColor;",
            "layout(location=6) in vec2 batchMeta;\nuniform int recordIds[16];uniform float frameFeather;\n"
            "uniform vec4 batchEffects[16],batchUv[16],batchScalars[16];\n"
            "uniform vec2 batchOffset[16];uniform ivec4 batchFlags[16],batchModes[16];\n"
            "flat out int batchPart;\nflat out vec4 recordEffects,recordUv,recordScalars;\n"
            "flat out vec2 recordOffset;flat out ivec4 recordFlags,recordModes;");
    // The declaration has to go before the name is replaced further down, or it would turn into a
    // second declaration of frameFeather.
    Replace(s, "uniform float rimFeather;", "");
    Replace(s, "void main() {",
            "void main() {\nint batchSlot=0;for(int i=0;i<16;++i)if(recordIds[i]==int(batchMeta.x)){batchSlot=i;break;}\n"
            "batchPart=int(batchMeta.y);\n"
            "recordEffects=batchEffects[batchSlot];recordUv=batchUv[batchSlot];\n"
            "recordScalars=batchScalars[batchSlot];recordOffset=batchOffset[batchSlot];\n"
            "recordFlags=batchFlags[batchSlot];recordModes=batchModes[batchSlot];");
    // Done after the uniform's declaration has been replaced above, so just the uses remain and
    // now read the vertex's part.
    Replace(s, "flatColor", "batchPart");
    Replace(s, "rimFeather", "frameFeather");
    return s;
}

namespace {

// The terrain text without the uniforms the records carry and with the batch's
// samplers: the same for every batch program, so made once per terrain text
// (a map's preparation loads a dozen programs, and each search runs through
// the whole text).
const std::string& BatchBody(const std::string& terrainFragment) {
    // Kept per thread and compared by full text, so an overriding fragment rebuilds it. The
    // returned reference holds until this thread asks with another text.
    thread_local std::string made;
    thread_local std::string from;
    thread_local bool ready = false;
    if (ready && from == terrainFragment) return made;
    std::string s = terrainFragment;
    static const char* const kRemoved[] = {
        "uniform sampler2D texture0;",    "uniform sampler2D normalMap;",  "uniform int normalMode;",
        "uniform int textureMode;",       "uniform int flatColor;",        "uniform int coveragePass;",
        "uniform float rimFeather;",      "uniform vec4 uvTransform;",     "uniform vec2 uvOffset;",
        "uniform vec4 materialEffects;",  "uniform float materialScale;",  "uniform float materialRotation;",
        "uniform int materialSeed;",      "uniform int materialSurface;",  "uniform int materialRecipe;",
        "uniform float materialDepth;",   "uniform float stoneInteriorStrength;"};
    // The names come back as macros over the record's values. A declaration left in place would be
    // rewritten by its macro into a clash with the record input.
    for (const char* declaration : kRemoved) Replace(s, declaration, "");
    // terrainShape shares its declaration with scorchCount, which stays a uniform, so the line is
    // shortened and not removed.
    Replace(s, "uniform int scorchCount,terrainShape;", "uniform int scorchCount;");
    Replace(s, "textureSize(texture0,0).y", "batchColorHeight()");
    Replace(s, "texture(texture0,", "batchSampleColor(");
    Replace(s, "texture(normalMap,", "batchSampleNormal(");
    // A text that breaks the contract throws above and keeps nothing; the
    // pair is marked ready only once both halves are in place.
    ready = false;
    made = std::move(s);
    from = terrainFragment;
    ready = true;
    return made;
}

}  // namespace

// Puts the samplers, record inputs and macros for one variant in front of the shared body. A slot
// count of 0 or less means as many texture pairs as the pass allows, and a larger count is capped
// to that. With `arrays` the slot count plays no part, as there is one pair of arrays.
std::string FragmentSource(const std::string& terrainFragment, bool coverage, int part, int slotCount, bool arrays) {
    std::string s = BatchBody(terrainFragment);

    const int slots = slotCount > 0 ? std::min(slotCount, coverage ? kBatchCoverageSlots : kBatchDrawSlots)
                                    : coverage ? kBatchCoverageSlots : kBatchDrawSlots;
    std::string prelude =
        std::string("flat in int batchPart;uniform float frameFeather;\n"
        "flat in vec4 recordEffects,recordUv,recordScalars;\n"
        "flat in vec2 recordOffset;flat in ivec4 recordFlags,recordModes;\n") +
        PartDefines(part) +
        "#define materialEffects recordEffects\n#define uvTransform recordUv\n#define uvOffset recordOffset\n"
        "#define materialScale recordScalars.x\n#define materialRotation recordScalars.y\n"
        "#define materialDepth recordScalars.z\n#define stoneInteriorStrength recordScalars.w\n"
        "#define materialSeed recordFlags.x\n#define materialRecipe recordFlags.y\n"
        "#define materialSurface recordFlags.z\n#define textureMode recordFlags.w\n"
        "#define normalMode recordModes.x\n#define terrainShape recordModes.y\n";
    // The pass is a constant in each program, so the coverage program needs no uniform to tell it
    // apart.
    prelude += std::string("#define coveragePass ") + (coverage ? "1" : "0") + "\n";
    if (arrays) {
        // One pair of arrays; a layer below 0 stands for no texture, as a
        // slot below 0 does.
        prelude += "uniform sampler2DArray batchColor0,batchNormal0;\n"
                   "int batchColorHeight(){return recordModes.z<0?1:textureSize(batchColor0,0).y;}\n";
        for (const char* name : {"Color", "Normal"}) {
            const std::string layer = std::string(name) == "Color" ? "recordModes.z" : "recordModes.w";
            // The derivatives are taken before the branch and handed to textureGrad. Inside the
            // branch neighbouring pixels may take different paths, and GLSL leaves implicit
            // derivatives undefined there.
            prelude += std::string("vec4 batchSample") + name + "(vec2 point){\nvec2 dx=dFdx(point),dy=dFdy(point);\n" +
                       "if(" + layer + "<0)return vec4(1.0);\nreturn textureGrad(batch" + name + "0,vec3(point,float(" +
                       layer + ")),dx,dy);}\n";
        }
        // The macros act on the text from this function on and leave the declarations ahead of it
        // alone. The replacement ends with the same signature, so the function itself stays.
        Replace(s, "vec2 pointOccupancyPixel(vec2 worldPoint){", prelude + "\nvec2 pointOccupancyPixel(vec2 worldPoint){");
        return s;
    }
    for (int d = 0; d < slots; ++d) {
        prelude += "uniform sampler2D batchColor" + std::to_string(d) + ",batchNormal" + std::to_string(d) + ";\n";
    }
    // modes.z holds the slot of the record's texture pair. For -1 no test matches and the height
    // is 1, as for a single texel.
    prelude += "int batchColorHeight(){int slot=recordModes.z;\n";
    for (int d = 0; d < slots; ++d) {
        const std::string n = std::to_string(d);
        prelude += "if(slot==" + n + ")return textureSize(batchColor" + n + ",0).y;\n";
    }
    prelude += "return 1;}\n";
    // Written as a chain of comparisons because the slot varies between fragments, and GLSL gives
    // no defined result for a sampler array indexed that way. An entry without textures falls
    // through to white.
    for (const char* name : {"Color", "Normal"}) {
        prelude += std::string("vec4 batchSample") + name +
                   "(vec2 point){\nvec2 dx=dFdx(point),dy=dFdy(point);int slot=recordModes.z;\n";
        for (int d = 0; d < slots; ++d) {
            const std::string n = std::to_string(d);
            prelude += "if(slot==" + n + ")return textureGrad(batch" + name + n + ",point,dx,dy);\n";
        }
        prelude += "return vec4(1.0);}\n";
    }
    Replace(s, "vec2 pointOccupancyPixel(vec2 worldPoint){", prelude + "\nvec2 pointOccupancyPixel(vec2 worldPoint){");
    return s;
}

// Null goes back to the built-in text. Programs already loaded keep the text they were made from.
void OverrideTerrainFragment(const std::string* text) { gFragmentOverride = text; }

}  // namespace terrain_batch_shader

namespace {

// These units, their normal partners below and the frame's own units 2 to 5, 7 and 8 take up 0 to
// 15 exactly once. That is why PrepareTerrainBatch asks for sixteen units, and why adding a
// sampler means giving up a slot.
constexpr int kDrawColorUnits[kBatchDrawSlots] = {0, 6, 10, 12, 14};
constexpr int kDrawNormalUnits[kBatchDrawSlots] = {1, 9, 11, 13, 15};
constexpr int kDaylightUnit = 2;
constexpr int kReliefUnits[3] = {3, 4, 5};
constexpr int kExactHaloUnit = 7;
constexpr int kOccupancyUnit = 8;
// Position 12, texture coordinates 8, normal 12, colour 4, tangent 16, second coordinates 8,
// record id and part 8. AppendVertex and the attribute table in BuildGeometry must change together
// with it.
constexpr int kVertexBytes = 68;
// With this limit the highest index is 65534, which fits the 16-bit index type.
constexpr uint64_t kMaxVertices = 65535;
constexpr int kGpuMarkerTerrain = 13;
constexpr float kCullFeatherScale = 5.0f;
constexpr const char* kRejected = "TERRAIN BATCH: %s rejected; bytes=%i expected=%i local=0x%x; using legacy geometry";

// The coverage pass binds none of the frame's textures, so its pairs sit side by side: slot 3 uses
// units 6 and 7.
int ColorUnit(bool coverage, int slot) { return coverage ? 2 * slot : kDrawColorUnits[slot]; }
int NormalUnit(bool coverage, int slot) { return coverage ? 2 * slot + 1 : kDrawNormalUnits[slot]; }

// The vertex array, array buffer and program bindings, put back on exit.
class BufferState {
public:
    // Held around builds and uploads that may run in the middle of a frame, so the caller's
    // bindings are as before when the scope ends.
    BufferState() {
        infra::rhi::gl::GetIntegerv(gl_enum::kVertexArrayBinding, &vertexArray_);
        infra::rhi::gl::GetIntegerv(gl_enum::kArrayBufferBinding, &arrayBuffer_);
        infra::rhi::gl::GetIntegerv(gl_enum::kCurrentProgram, &program_);
    }
    ~BufferState() { RebindBuffersAndProgram(vertexArray_, arrayBuffer_, program_); }
    BufferState(const BufferState&) = delete;
    BufferState& operator=(const BufferState&) = delete;

private:
    int vertexArray_ = 0;
    int arrayBuffer_ = 0;
    int program_ = 0;
};

// Returns the first pending error, or 0. It is called with preExisting before an operation to
// clear errors that others left, then without it to learn what the operation itself caused.
unsigned DrainBufferErrors(const char* step, bool preExisting) {
    if (infra::rhi::NativeGraphicsActive()) return 0;
    unsigned first = infra::rhi::gl::GetError();
    if (first == 0) return 0;
    // Stops after sixteen errors, so a context that keeps reporting one cannot hold the loop
    // forever.
    unsigned count = 1;
    while (count < 16 && infra::rhi::gl::GetError() != 0) ++count;
    TraceLog(LOG_WARNING, "TERRAIN BATCH: %s OpenGL error at %s: 0x%x (%u)%s", preExisting ? "pre-existing" : "local",
             step, first, count, preExisting ? "; validating optional buffers independently" : "");
    return first;
}

// The allocated size of a buffer; binds it as the array buffer to ask. A
// native device keeps no such record, so there the expected size stands.
int AllocatedBufferBytes(unsigned id, int expected) {
    if (infra::rhi::NativeGraphicsActive()) return expected;
    if (id == 0) return 0;
    // Index buffers are bound here as array buffers too, which leaves the element binding of the
    // current vertex array untouched.
    rlEnableVertexBuffer(id);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    return size;
}

// An id of 0 clears the unit. The unit stays active afterwards, so callers go back to unit 0 when
// they are done.
void BindUnit(int unit, unsigned id) {
    rlActiveTextureSlot(unit);
    if (id != 0) {
        rlEnableTexture(id);
    } else {
        rlDisableTexture();
    }
}

// Counts capacity rather than size, since the vectors keep their memory between frames.
uint64_t CpuBytes(const TerrainBatchState& b) {
    uint64_t bytes = b.records.capacity() * sizeof(TerrainBatchRecord) + b.items.capacity() * sizeof(TerrainBatchItem) +
                     b.pendingIndices.capacity() * sizeof(uint16_t);
    for (const TerrainBatchIndexBuffer& slot : b.indexBuffers) bytes += slot.uploaded.capacity() * sizeof(uint16_t);
    return bytes;
}

TerrainBatchRecord FreshRecord() {
    TerrainBatchRecord record;
    // Vertices carry ids of 0 and up, so -1 in an unused entry matches none of them in the vertex
    // shader's search.
    record.ids.fill(-1);
    return record;
}

// raylib may hand back its default shader when a compile fails. That one must be neither used for
// the batch nor unloaded.
bool BatchShaderUsable(const Shader& shader) { return shader.id != 0 && shader.id != rlGetShaderIdDefault(); }

void UnloadProgram(TerrainBatchProgram& program) {
    if (BatchShaderUsable(program.shader)) UnloadShader(program.shader);
    // Clears the uniform locations along with the shader, so nothing from the old program is used
    // with the next.
    program = TerrainBatchProgram{};
}

// The passes in the order the per-chunk path draws them.
struct Pass {
    // Both pointers refer into the render state and are used at once while the geometry is built.
    const Mesh* mesh = nullptr;
    const std::vector<VectorMapChunk>* chunks = nullptr;
    int32_t pass = 0;
    int32_t layer = -1;  // rims of this layer only; -1 every chunk
};

// As the per-chunk path decides: a band mesh without draw chunks leaves the rims in one pass.
bool HasMaterialPass(const VectorMapRenderState& state) {
    return state.materialMesh.vaoId != 0 && !state.materialDrawChunks.empty();
}

// With material bands the rims are split around them: layer 0 is drawn before the bands and layer
// 1 after. Since blending depends on the order, the items keep this sequence in the buffer.
std::vector<Pass> Passes(const VectorMapRenderState& state) {
    std::vector<Pass> passes{{&state.fillMesh, &state.fillChunks, 0, -1}};
    if (HasMaterialPass(state)) {
        passes.push_back({&state.rimMesh, &state.rimDrawChunks, 1, 0});
        passes.push_back({&state.materialMesh, &state.materialDrawChunks, 2, -1});
        passes.push_back({&state.rimMesh, &state.rimDrawChunks, 3, 1});
    } else {
        passes.push_back({&state.rimMesh, &state.rimDrawChunks, 1, -1});
    }
    return passes;
}

// Passes 1 and 3 read the same list. An item's chunk index therefore counts the whole list,
// including the chunks its layer left out.
const std::vector<VectorMapChunk>& ChunksOf(const VectorMapRenderState& state, int32_t pass) {
    switch (pass) {
    case 0: return state.fillChunks;
    case 2: return state.materialDrawChunks;
    default: return state.rimDrawChunks;
    }
}

// Writes one interleaved vertex. Attributes the mesh does not have stay zero, apart from the
// colour, which becomes opaque white so that it does not darken the result.
void AppendVertex(std::vector<uint8_t>& out, const Mesh& mesh, int v, float recordId, float part) {
    uint8_t bytes[kVertexBytes] = {};
    float* f = reinterpret_cast<float*>(bytes);
    std::memcpy(f, mesh.vertices + 3 * v, 12);
    if (mesh.texcoords != nullptr) std::memcpy(f + 3, mesh.texcoords + 2 * v, 8);
    if (mesh.normals != nullptr) std::memcpy(f + 5, mesh.normals + 3 * v, 12);
    if (mesh.colors != nullptr) {
        std::memcpy(bytes + 32, mesh.colors + 4 * v, 4);
    } else {
        std::memset(bytes + 32, 255, 4);
    }
    if (mesh.tangents != nullptr) std::memcpy(bytes + 36, mesh.tangents + 4 * v, 16);
    if (mesh.texcoords2 != nullptr) std::memcpy(bytes + 52, mesh.texcoords2 + 2 * v, 8);
    std::memcpy(bytes + 60, &recordId, 4);
    std::memcpy(bytes + 64, &part, 4);
    out.insert(out.end(), bytes, bytes + kVertexBytes);
}

// Fails the build with the rejection line and no geometry.
bool Check(TerrainBatchState& b, const char* step, int allocated, int expected, unsigned error) {
    // Both the size the driver reports and its error state must agree with the request. On failure
    // the whole geometry goes, so callers can simply return.
    if (allocated == expected && error == 0) return true;
    TraceLog(LOG_WARNING, kRejected, step, allocated, expected, error);
    b.ReleaseGeometry();
    return false;
}

// Copies the chunks of all passes into one vertex buffer and makes three index buffers that are
// filled per frame. geometryReady is set at the very end, so any early return leaves the batch
// without geometry and the terrain drawn per chunk.
void BuildGeometry(TerrainBatchState& b, const VectorMapRenderState& state) {
    BufferState bindings;
    b.ReleaseGeometry();
    b.items.clear();
    b.pendingIndices.clear();
    b.recordsUsed = 0;
    // Stored before anything can fail, so a build that is rejected is not repeated each frame but
    // waits until one of the meshes changes.
    b.geometryKey = {state.fillGeneration, state.materialMeshGeneration, state.rimMeshGeneration};

    std::vector<uint8_t> vertices;
    std::vector<TerrainBatchItem> items;
    // Id 0 is kept for the rims, which have no material values of their own and so can all share
    // one entry.
    int32_t nextRecord = 1;
    uint64_t total = 0;
    for (const Pass& pass : Passes(state)) {
        const Mesh& mesh = *pass.mesh;
        if (mesh.vaoId == 0 || mesh.vertices == nullptr) continue;
        const bool rim = pass.pass == 1 || pass.pass == 3;
        for (size_t c = 0; c < pass.chunks->size(); ++c) {
            const VectorMapChunk& chunk = (*pass.chunks)[c];
            if (pass.layer >= 0 && chunk.layer != pass.layer) continue;
            // The sum is made in 64 bits, so a large first and count cannot wrap around and pass
            // the test.
            if (chunk.first < 0 || chunk.count < 0 ||
                static_cast<int64_t>(chunk.first) + chunk.count > mesh.vertexCount ||
                total + static_cast<uint64_t>(chunk.count) > kMaxVertices) {
                return;  // indices are 16-bit; no geometry until a mesh changes
            }
            const int32_t recordId = rim ? 0 : nextRecord++;
            const float part = rim ? 1.0f : pass.pass == 0 ? 0.0f : 2.0f;
            for (int v = chunk.first; v < chunk.first + chunk.count; ++v) {
                AppendVertex(vertices, mesh, v, static_cast<float>(recordId), part);
            }
            // The start is the chunk's place in the batch's own buffer, not in the mesh it was
            // copied from.
            items.push_back({c, pass.pass, static_cast<int32_t>(total), chunk.count, recordId});
            total += static_cast<uint64_t>(chunk.count);
        }
    }
    if (total == 0) return;

    b.vertexCount = total;
    // At the limit this is 65535 * 68 = 4456260 bytes, well within an int.
    const int vertexBytes = static_cast<int>(total) * kVertexBytes;
    DrainBufferErrors("geometry allocation", true);
    b.vertexArray = rlLoadVertexArray();
    if (b.vertexArray != 0) {
        // The attribute pointers and the element buffer belong to the bound vertex array, so it is
        // bound before the buffers are made.
        rlEnableVertexArray(b.vertexArray);
        b.vertexBuffer = rlLoadVertexBuffer(vertices.data(), vertexBytes, false);
    }
    const int allocated = b.vertexArray != 0 && b.vertexBuffer != 0 ? AllocatedBufferBytes(b.vertexBuffer, vertexBytes) : 0;
    const unsigned error = DrainBufferErrors("vertex allocation", false);
    if (!Check(b, "vertex allocation", b.vertexArray != 0 && b.vertexBuffer != 0 ? allocated : 0, vertexBytes, error)) {
        return;
    }
    b.stats.uploadedBytes += static_cast<uint64_t>(vertexBytes);
    b.stats.uploads += 1;
    rlEnableVertexBuffer(b.vertexBuffer);
    struct Attribute {
        int size;
        int type;
        bool normalised;
        int offset;
    };
    // Locations 0 to 6 in order. Location 3 holds four normalised colour bytes; location 6 is
    // batchMeta, the record id and the part.
    const Attribute attributes[7] = {{3, RL_FLOAT, false, 0},         {2, RL_FLOAT, false, 12},
                                     {3, RL_FLOAT, false, 20},        {4, RL_UNSIGNED_BYTE, true, 32},
                                     {4, RL_FLOAT, false, 36},        {2, RL_FLOAT, false, 52},
                                     {2, RL_FLOAT, false, 60}};
    for (unsigned i = 0; i < 7; ++i) {
        rlSetVertexAttribute(i, attributes[i].size, attributes[i].type, attributes[i].normalised, kVertexBytes,
                             attributes[i].offset);
        rlEnableVertexAttribute(i);
    }
    // The two sizes are the same on purpose: this step allocates nothing, so just the error
    // decides.
    if (!Check(b, "vertex attributes", vertexBytes, vertexBytes, DrainBufferErrors("vertex attributes", false))) return;

    // Room for an index per vertex, enough for a view that shows every chunk.
    const int indexBytes = static_cast<int>(total) * 2;
    for (TerrainBatchIndexBuffer& slot : b.indexBuffers) {
        slot.id = rlLoadVertexBufferElement(nullptr, indexBytes, true);
        const int size = slot.id != 0 ? AllocatedBufferBytes(slot.id, indexBytes) : 0;
        if (!Check(b, "index allocation", size, indexBytes, DrainBufferErrors("index allocation", false))) return;
        // Reserved once, so that the copies made at each upload need no allocation.
        slot.uploaded.reserve(total);
    }
    b.pendingIndices.reserve(total);
    b.items = std::move(items);
    // Three more than a mixed record needs: a record holds one part, and the
    // part changes three times (fills, backing rims, bands, rims).
    b.records.resize((b.items.size() + 4) / 5 + 2 + 3, FreshRecord());
    // 68 bytes of vertex plus one 2-byte index in each of the three buffers: 68 + 6 = 74 per
    // vertex.
    b.stats.gpuBytes = total * 74;
    b.stats.cpuBytes = CpuBytes(b);
    b.geometryReady = true;
    // The kinds noted so far came from the old chunks and say nothing about the new ones.
    b.seenRecords.clear();
}

bool StonePage(const VectorMapRenderState& state, const VectorMapChunk& chunk);

// Arrays help where a record holds a single texture pair, since entries with different images can
// then share a draw. A failed array program clears useTextureArrays, which keeps them off from
// then on.
bool ArraysWanted(const TerrainBatchState& b) {
    return b.geometryReady && b.partProgramsReady && b.oneTexturePerDraw && b.useTextureArrays &&
           !infra::rhi::NativeGraphicsActive();
}

// Each level halves both sides, down to one texel: three levels of a 4 x 1 image are 4 x 1, 2 x 1
// and 1 x 1.
uint64_t LevelBytes(int width, int height, int format, int mipmaps) {
    uint64_t bytes = 0;
    for (int level = 0; level < mipmaps; ++level) {
        bytes += static_cast<uint64_t>(GetPixelDataSize(std::max(width >> level, 1), std::max(height >> level, 1), format));
    }
    return bytes;
}

// Copies the map images the batch's fills and bands may draw with (stone
// pages come and go, and stay 2D) into texture arrays, one per size and
// format; again whenever the image cache made or released a texture.
// Textures an array cannot take stay 2D: their entries keep records of
// their own pair.
void PrepareTextureArrays(TerrainBatchState& b, VectorMapRenderState& state) {
    // The two counters stand for the state of the image cache; while they are unchanged, the
    // arrays still match and nothing is looked up.
    const std::array<uint64_t, 2> current{state.visualState.imageChanges,
                                          static_cast<uint64_t>(state.visualState.derivedNormalMaps)};
    if (current == b.textureArrayKey) return;
    std::vector<Texture2D> textures;
    const auto add = [&](const Texture2D& t) {
        // Compressed formats come last in raylib's list, so this comparison leaves all of them
        // out.
        if (t.id == 0 || t.format >= PIXELFORMAT_COMPRESSED_DXT1_RGB) return;
        for (const Texture2D& known : textures) {
            if (known.id == t.id) return;
        }
        textures.push_back(t);
    };
    for (const TerrainBatchItem& item : b.items) {
        if (item.pass != 0 && item.pass != 2) continue;
        const std::vector<VectorMapChunk>& chunks = ChunksOf(state, item.pass);
        if (item.chunk >= chunks.size()) continue;
        const VectorMapChunk& chunk = chunks[item.chunk];
        // A stone page stays a 2D texture, and a group that draws with it gets records of its own
        // pair.
        if (item.pass == 0 && StonePage(state, chunk)) continue;
        const TerrainChunkMaterial m = ChunkMaterialValues(state, state.visualState, chunk);
        add(m.texture);
        add(m.normalMap);
    }
    // Looking the images up may have loaded some.
    const std::array<uint64_t, 2> key{state.visualState.imageChanges,
                                      static_cast<uint64_t>(state.visualState.derivedNormalMaps)};
    // Textures are sorted into arrays by width, height, format and mipmap count, which all layers
    // must share. A texture's position in `sources` becomes its layer.
    std::vector<TerrainBatchTextureArray> wanted;
    for (const Texture2D& t : textures) {
        auto it = std::find_if(wanted.begin(), wanted.end(), [&](const TerrainBatchTextureArray& a) {
            return a.width == t.width && a.height == t.height && a.format == t.format && a.mipmaps == t.mipmaps;
        });
        if (it == wanted.end()) {
            TerrainBatchTextureArray array;
            array.width = t.width;
            array.height = t.height;
            array.format = t.format;
            array.mipmaps = t.mipmaps;
            wanted.push_back(array);
            it = wanted.end() - 1;
        }
        it->sources.push_back(t.id);
    }
    // Copied again even when the ids are the same: a released texture's id
    // may come back with other content.
    b.ReleaseTextureArrays();
    // Releasing resets the key, so the new one has to be set after it.
    b.textureArrayKey = key;
    BufferState bindings;
    DrainBufferErrors("texture arrays", true);
    for (TerrainBatchTextureArray& array : wanted) {
        array.id = rlLoadTextureArray(array.sources.data(), static_cast<int>(array.sources.size()), array.width,
                                      array.height, array.format, array.mipmaps);
        // A failed array is left out; ArrayLayer then finds nothing for its textures and they are
        // drawn as 2D pairs.
        if (array.id == 0) continue;
        array.bytes = LevelBytes(array.width, array.height, array.format, array.mipmaps) * array.sources.size();
        b.textureArrays.push_back(std::move(array));
    }
    if (DrainBufferErrors("texture arrays", false) != 0) {
        b.ReleaseTextureArrays();  // their layers may be incomplete
        // Set again after the release, so the failed copy is not tried anew until the image cache
        // changes.
        b.textureArrayKey = key;
    }
    rlActiveTextureSlot(0);
    // Geometry at 74 bytes per vertex, plus the arrays.
    uint64_t bytes = b.vertexCount * 74;
    for (const TerrainBatchTextureArray& array : b.textureArrays) bytes += array.bytes;
    b.stats.gpuBytes = bytes;
}

// The array and layer holding a texture; false when none does.
bool ArrayLayer(const TerrainBatchState& b, uint32_t texture, uint32_t& array, int32_t& layer) {
    if (texture == 0) return false;
    for (const TerrainBatchTextureArray& a : b.textureArrays) {
        for (size_t i = 0; i < a.sources.size(); ++i) {
            if (a.sources[i] != texture) continue;
            array = a.id;
            layer = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

// Points an entry at the arrays holding its textures, when every texture it
// has is held.
void UseArrays(const TerrainBatchState& b, TerrainBatchEntry& e) {
    // All or nothing: the entry is written after both lookups have succeeded, so it cannot mix an
    // array with a 2D texture. An entry that has a normal map but no colour texture stays 2D.
    uint32_t colorArray = 0, normalArray = 0;
    int32_t colorLayer = -1, normalLayer = -1;
    if (!ArrayLayer(b, e.colorTexture, colorArray, colorLayer)) return;
    if (e.normalTexture != 0 && !ArrayLayer(b, e.normalTexture, normalArray, normalLayer)) return;
    e.colorArray = colorArray;
    e.normalArray = normalArray;
    e.colorLayer = colorLayer;
    e.normalLayer = normalLayer;
}

}  // namespace

// Builds one variant and looks up its uniforms. It returns false when folding or compiling fails,
// and throws when the terrain text lacks something the substitutions need, so callers handle both.
// It leaves its own program enabled; the callers restore the earlier one through BufferState.
bool TerrainBatchProgram::Load(bool coverage, int part, bool mapOnly, unsigned folds, int slotCount, bool arrays) {
    if (arrays) slotCount = 1;
    const std::string vertex = terrain_batch_shader::VertexSource();
    std::string fragment = terrain_batch_shader::FragmentSource(terrain_batch_shader::TerrainFragment(), coverage, part,
                                                                slotCount, arrays);
    if (!FoldTerrainInputs(fragment, folds)) return false;
    if (mapOnly) {
        // GLSL wants the #version line first, so the define goes directly behind it.
        const size_t line = fragment.find('\n');
        if (line == std::string::npos) return false;
        fragment.insert(line + 1, "#define POINT_MAP_ONLY\n");
    }
    shader = LoadShaderFromMemory(vertex.c_str(), fragment.c_str());
    if (!BatchShaderUsable(shader)) {
        shader = Shader{};  // raylib's default program is not ours
        return false;
    }
    // A uniform the compiler has removed gets location -1, which is common in the folded variants.
    const auto at = [this](const char* name) { return GetShaderLocation(shader, name); };
    mvp = at("mvp");
    matModel = at("matModel");
    frameFeather = at("frameFeather");
    recordIds = at("recordIds[0]");
    batchEffects = at("batchEffects[0]");
    batchUv = at("batchUv[0]");
    batchOffset = at("batchOffset[0]");
    batchScalars = at("batchScalars[0]");
    batchFlags = at("batchFlags[0]");
    batchModes = at("batchModes[0]");
    lights = {at("lightCount"),  at("positions[0]"), at("radii[0]"),           at("intensities[0]"),
              at("colors[0]"),   at("responses[0]"), at("sourceSurfaceRadii[0]"), at("lightTileGrid"),
              at("lightTileShift"), at("lightTileMasks[0]")};
    daylightMap = at("daylightMap");
    daylightBounds = at("daylightBounds");
    platformShading = at("platformShading");
    staticReliefScreen = at("staticReliefScreen");
    exactHalo = at("exactHalo");
    exactHaloScreen = at("exactHaloScreen");
    pointOccupancy = at("pointOccupancy");
    pointOcclusionBounds = at("pointOcclusionBounds");
    pointOcclusionGrid = at("pointOcclusionGrid");
    scorchCount = at("scorchCount");
    scorchData = at("scorchData[0]");
    scorchDetails = at("scorchDetails[0]");
    staticLightR = at("staticLightR");
    staticLightG = at("staticLightG");
    staticLightB = at("staticLightB");
    // The same rule as in FragmentSource; the two must agree, or samplers in the text would be
    // left without a unit.
    slots = slotCount > 0 ? std::min(slotCount, coverage ? kBatchCoverageSlots : kBatchDrawSlots)
                          : coverage ? kBatchCoverageSlots : kBatchDrawSlots;
    for (int d = 0; d < slots; ++d) {
        colorLocations[d] = at(("batchColor" + std::to_string(d)).c_str());
        normalLocations[d] = at(("batchNormal" + std::to_string(d)).c_str());
    }
    // Sampler units are stored in the program, so setting them once here is enough for later
    // draws.
    rlEnableShader(shader.id);
    for (int d = 0; d < slots; ++d) {
        SetUniformInt(colorLocations[d], ColorUnit(coverage, d));
        SetUniformInt(normalLocations[d], NormalUnit(coverage, d));
    }
    // In the coverage program these unit numbers belong to texture pairs, so the frame's samplers
    // are left alone.
    if (!coverage) {
        SetUniformInt(daylightMap, kDaylightUnit);
        SetUniformInt(staticLightR, kReliefUnits[0]);
        SetUniformInt(staticLightG, kReliefUnits[1]);
        SetUniformInt(staticLightB, kReliefUnits[2]);
        SetUniformInt(exactHalo, kExactHaloUnit);
        SetUniformInt(pointOccupancy, kOccupancyUnit);
    }
    return true;
}

TerrainBatchState::~TerrainBatchState() {
    if (!IsWindowReady()) return;  // the context and its objects are gone
    ReleaseGeometry();
    UnloadProgram(drawProgram);
    UnloadProgram(coverageProgram);
    for (TerrainBatchProgram& program : drawParts) UnloadProgram(program);
    for (TerrainBatchProgram& program : coverageParts) UnloadProgram(program);
    for (TerrainBatchFoldedProgram& folded : foldedParts) UnloadProgram(folded.program);
}

// Sets a key of all ones, which the counters do not reach, so the next PrepareTextureArrays
// rebuilds. The geometry's share of the byte count remains.
void TerrainBatchState::ReleaseTextureArrays() {
    for (const TerrainBatchTextureArray& array : textureArrays) {
        if (array.id != 0) rlUnloadTexture(array.id);
    }
    textureArrays.clear();
    textureArrayKey = {~uint64_t{0}, ~uint64_t{0}};
    stats.gpuBytes = vertexCount * 74;
}

// Frees the vertex and index buffers and the texture arrays but keeps the programs. The geometry
// key is kept as well, so a release after an error is not followed by a rebuild until a mesh
// changes.
void TerrainBatchState::ReleaseGeometry() {
    if (vertexArray != 0) rlUnloadVertexArray(vertexArray);
    if (vertexBuffer != 0) rlUnloadVertexBuffer(vertexBuffer);
    vertexArray = 0;
    vertexBuffer = 0;
    for (TerrainBatchIndexBuffer& slot : indexBuffers) {
        if (slot.id != 0) rlUnloadVertexBuffer(slot.id);
        slot.id = 0;
        slot.count = 0;
        // An emptied list no longer matches the next frame's, which would otherwise be taken as
        // already uploaded to a buffer that is gone.
        slot.uploaded.clear();
    }
    // Done before the count is cleared, and followed by a zero byte total that replaces the one it
    // computes.
    ReleaseTextureArrays();
    vertexCount = 0;
    geometryReady = false;
    stats.gpuBytes = 0;
    stats.cpuBytes = CpuBytes(*this);
}

// Brings programs, geometry and texture arrays up to date, and costs a few comparisons when
// nothing changed. Once the batch is disabled, it stays so for the life of this state object.
void PrepareTerrainBatch(VectorMapRenderState& state) {
    if (!IsWindowReady() || state.terrainShader.id == 0) return;
    if (!state.terrainBatch) state.terrainBatch = std::make_shared<TerrainBatchState>();
    TerrainBatchState& b = *state.terrainBatch;
    if (b.disabled) return;
    if (!b.programsReady) {
        BufferState bindings;
        int units = 0;
        infra::rhi::gl::GetIntegerv(gl_enum::kMaxTextureImageUnits, &units);
        // The drawing program binds units 0 to 15, so a device with fewer than sixteen cannot run
        // it.
        if (units <= 15) {
            b.disabled = true;
            return;
        }
        b.oneTexturePerDraw = IsSoftwareRendererName(infra::rhi::gl::GetString(GL_RENDERER));
        try {
            // The coverage program is tried after the drawing one has loaded, and both are needed
            // for programsReady.
            if (b.drawProgram.Load(false)) b.programsReady = b.coverageProgram.Load(true);
        } catch (const std::exception& e) {
            TraceLog(LOG_WARNING, "TERRAIN: optional batch shader unavailable: %s", e.what());
        }
        if (!b.programsReady) {
            b.disabled = true;
            UnloadProgram(b.drawProgram);
            UnloadProgram(b.coverageProgram);
            TraceLog(LOG_WARNING, "TERRAIN: using legacy rendering after optional batch shader failure");
            return;
        }
        bool parts = true;
        try {
            // Three drawing and three coverage programs, kept all together or not at all, so
            // partProgramsReady covers any part. Without them the generic pair draws every record.
            for (int part = 0; part < 3 && parts; ++part) {
                parts = b.drawParts[part].Load(false, part) && b.coverageParts[part].Load(true, part);
            }
        } catch (const std::exception&) {
            parts = false;  // the two programs above passed the same substitutions
        }
        if (!parts) {
            for (TerrainBatchProgram& program : b.drawParts) UnloadProgram(program);
            for (TerrainBatchProgram& program : b.coverageParts) UnloadProgram(program);
        }
        b.partProgramsReady = parts;
    }
    // A failed build has stored this key too, so it is not tried again here.
    const std::array<int32_t, 3> key{state.fillGeneration, state.materialMeshGeneration, state.rimMeshGeneration};
    if (key != b.geometryKey) BuildGeometry(b, state);
    if (ArraysWanted(b)) {
        PrepareTextureArrays(b, state);
    } else if (!b.textureArrays.empty()) {
        b.ReleaseTextureArrays();
    }
}

namespace {

// Packs items into the state's records in drawing order. Only the last record is ever extended:
// going back to an earlier one would draw the item too soon. Place allows several texture pairs in
// a record, PlaceInGroup one pair or one pair of arrays.
struct Placement {
    TerrainBatchState& b;
    int slots;

    // The record the item goes into, with its entry; null when the records ran out.
    TerrainBatchRecord* Place(int32_t recordId, int32_t part, const TerrainBatchEntry& entry, bool& declined) {
        TerrainBatchRecord* record = b.recordsUsed > 0 ? &b.records[b.recordsUsed - 1] : nullptr;
        if (record != nullptr && record->part != part) record = nullptr;
        if (record != nullptr) {
            for (int i = 0; i < record->entryCount; ++i) {
                // The values are already there. All rims share id 0, so after the first one the
                // others in a row add indices but no entry.
                if (record->ids[i] == recordId) return record;
            }
        }
        const bool textured = entry.colorTexture != 0 || entry.normalTexture != 0;
        int slot = -1;
        if (record != nullptr && textured) slot = FindSlot(*record, entry);
        const bool needsSlot = textured && slot < 0;
        // A new record starts when the part changes, when the entries are full, or when a new
        // texture pair finds no free slot. With five slots, a sixth distinct pair opens the next
        // record, while another use of one of the five does not.
        if (record == nullptr || record->entryCount == kBatchRecordEntries || (needsSlot && record->slotCount == slots)) {
            if (b.recordsUsed == b.records.size()) {
                if (!b.oneTexturePerDraw) {
                    // Nothing has been bound yet, so the frame can still be drawn per chunk.
                    declined = true;
                    return nullptr;
                }
                b.records.push_back(FreshRecord());  // a record per texture pair: as many as the view has
            }
            // Taken after any push_back, which may move the records.
            record = &b.records[b.recordsUsed++];
            record->entryCount = 0;
            record->slotCount = 0;
            record->indexCount = 0;
            // The caller appends the item's indices after placing it, so a record's range runs
            // from here up to the start of the next.
            record->firstIndex = static_cast<uint32_t>(b.pendingIndices.size());
            record->ids.fill(-1);
            record->part = part;
            record->arrays = false;
            record->group = -1;
            slot = -1;
        }
        if (textured && slot < 0) {
            slot = record->slotCount++;
            record->slots[slot] = {entry.colorTexture, entry.normalTexture};
        }
        const int n = record->entryCount++;
        record->ids[n] = recordId;
        record->entries[n] = entry;
        // The record's slot replaces the one in the item's entry; -1 marks an entry without
        // textures, which the shader draws with white.
        record->entries[n].modes[2] = slot;
        return record;
    }

    // With one pair a record: the record of the item's draw group, a new
    // one when the group changes or the record is full.
    TerrainBatchRecord* PlaceInGroup(int32_t recordId, const TerrainBatchVisible& v) {
        TerrainBatchRecord* record = b.recordsUsed > 0 ? &b.records[b.recordsUsed - 1] : nullptr;
        if (record != nullptr && record->group != v.group) record = nullptr;
        if (record != nullptr) {
            for (int i = 0; i < record->entryCount; ++i) {
                if (record->ids[i] == recordId) return record;
            }
        }
        if (record == nullptr || record->entryCount == kBatchRecordEntries) {
            if (b.recordsUsed == b.records.size()) b.records.push_back(FreshRecord());
            record = &b.records[b.recordsUsed++];
            // Uses the group's textures and not the item's: the first item may have none, or lack
            // the normal map that a later one brings.
            const TerrainBatchGroup& group = b.groups[static_cast<size_t>(v.group)];
            record->entryCount = 0;
            record->indexCount = 0;
            record->firstIndex = static_cast<uint32_t>(b.pendingIndices.size());
            record->ids.fill(-1);
            record->part = v.part;
            record->group = v.group;
            record->arrays = group.arrays;
            record->slotCount = group.textured ? 1 : 0;
            record->slots[0] = {group.colorTexture, group.normalTexture};
        }
        const int n = record->entryCount++;
        record->ids[n] = recordId;
        TerrainBatchEntry& e = record->entries[n];
        e = v.entry;
        // With arrays the shader reads two layers from modes. With a 2D pair it reads a slot,
        // which can only be 0 here.
        if (record->arrays) {
            e.modes[2] = e.colorLayer;
            e.modes[3] = e.normalLayer;
        } else {
            e.modes[2] = e.colorTexture != 0 || e.normalTexture != 0 ? 0 : -1;
        }
        return record;
    }

    static int FindSlot(const TerrainBatchRecord& record, const TerrainBatchEntry& entry) {
        for (int s = 0; s < record.slotCount; ++s) {
            // Both textures must match. The same colour with another normal map needs a slot of
            // its own.
            if (record.slots[s][0] == entry.colorTexture && record.slots[s][1] == entry.normalTexture) return s;
        }
        return -1;
    }
};

// Collects a chunk's material values in the layout of the shader's record uniforms. A rim returns
// the default entry. The slot in modes is -1 for now and is set when the item is placed.
TerrainBatchEntry EntryOf(VectorMapRenderState& state, const VectorMapChunk& chunk, bool rim) {
    TerrainBatchEntry e;
    if (rim) return e;
    const TerrainChunkMaterial m = ChunkMaterialValues(state, state.visualState, chunk);
    e.effects = m.effects;
    e.scalars = {m.scale, m.rotation, m.depth, m.interiorStrength};
    e.flags = {m.seed, m.recipe, m.surface, m.textureMode};
    e.modes = {m.normalMode, chunk.shape, -1, 0};
    e.colorTexture = m.texture.id;
    e.normalTexture = m.normalMap.id;
    return e;
}

// The fixed set's textures of a chunk's stone page; ids of 0 when the set
// holds none for it.
StoneTextures ServedStoneTextures(VectorMapRenderState& state, const VectorMapChunk& chunk) {
    // Serves pages just from a cache in preparation mode with a fixed level, so the page stays the
    // same over the chunk's draws. An empty result makes ServeStonePage give up.
    StoneTextureCache* stones = state.visualState.stoneTextures.get();
    if (stones == nullptr || stones->Mode() != StoneCacheMode::Preparation || stones->FixedLevel() < 0 ||
        chunk.shape < 0 || static_cast<size_t>(chunk.shape) >= state.stoneDescriptors.size()) {
        return StoneTextures{};
    }
    const StoneDescriptor& d = TerrainStoneDescriptor(state, chunk.shape);
    const uint64_t key = StonePageKey(d, chunk.stonePage, stones->FixedLevel());
    return key == 0 ? StoneTextures{} : stones->Find(key);
}

// A stone page's entry from the arena's fixed set of resident pages, held at
// one level from its preparation through its match; false when the page
// cannot be served, which sends the whole frame per chunk. Pages that may
// come and go (a given-up preparation, streaming) are left to the chunks,
// whose lookups request the missing ones.
bool ServeStonePage(VectorMapRenderState& state, const VectorMapChunk& chunk, TerrainBatchEntry& e) {
    const StoneTextures textures = ServedStoneTextures(state, chunk);
    // Both textures are required; a page with one of them is not drawn through the batch.
    if (textures.color.id == 0 || textures.normal.id == 0) return false;
    const int level = state.visualState.stoneTextures->FixedLevel();
    const StoneDescriptor& d = TerrainStoneDescriptor(state, chunk.shape);
    const application::StonePage base = application::PageStone(d.layout, chunk.stonePage, 0);
    const application::StonePage lod = application::PageStone(d.layout, chunk.stonePage, level);
    if (base.width <= 0 || base.height <= 0 || lod.width <= 0 || lod.height <= 0 || !(lod.worldWidth > 0.0f) ||
        !(lod.worldHeight > 0.0f)) {
        return false;
    }
    // The chunk's coordinates run over the level-0 page; the level's page
    // covers its aligned block.
    e.uv = {base.worldWidth / lod.worldWidth, 0.0f, 0.0f, base.worldHeight / lod.worldHeight};
    // A level-0 page 64 units wide that starts at 64, inside a coarser page covering 0 to 128,
    // gets scale 64 / 128 = 0.5 and offset 64 / 128 = 0.5: the far half of the coarser page.
    e.offset = {(base.worldX - lod.worldX) / lod.worldWidth, (base.worldY - lod.worldY) / lod.worldHeight};
    // The page replaces the material's own image, so the rotation is dropped and both modes are
    // set to 2. Normal mode 2 with a strength above 0 is also what makes EntryMaterialFolds keep
    // the stone interior code.
    e.scalars[1] = 0.0f;
    if (d.interiorField) e.scalars[3] = d.interiorField->strength;
    e.flags[3] = 2;
    e.modes[0] = 2;
    e.colorTexture = textures.color.id;
    e.normalTexture = textures.normal.id;
    return true;
}

// Such a chunk draws with a generated page instead of its material's image. The test on kind and
// enabled matches the one used when the descriptors are made.
bool StonePage(const VectorMapRenderState& state, const VectorMapChunk& chunk) {
    if (chunk.stonePage < 0 || chunk.shape < 0) return false;
    const application::TerrainMaterial& m = state.visual.Shape(static_cast<size_t>(chunk.shape)).material;
    return m.enabled && m.kind == 1;
}

// Widens the chunk on all sides by `grow`, in world units, before the test.
bool Visible(const VectorMapChunk& chunk, Rectangle view, float grow) {
    const core::MapBounds b{chunk.bounds.minX - grow, chunk.bounds.minY - grow, chunk.bounds.maxX + grow,
                            chunk.bounds.maxY + grow};
    return b.Overlaps(core::MapBounds{view.x, view.y, view.x + view.width, view.y + view.height});
}

// The index list goes into one of three rotating buffers, unless one of them
// already holds it.
int ChooseIndexBuffer(TerrainBatchState& b) {
    // Compares whole lists, so a still camera finds last frame's buffer and uploads nothing.
    for (int i = 0; i < 3; ++i) {
        if (b.indexBuffers[i].uploaded == b.pendingIndices) return i;
    }
    BufferState bindings;
    DrainBufferErrors("index update", true);
    // A buffer is written again after two others have had their turn, which lowers the chance of
    // the driver waiting for a draw that still reads it.
    const int slot = static_cast<int>(b.nextIndexBuffer % 3);
    ++b.nextIndexBuffer;
    TerrainBatchIndexBuffer& buffer = b.indexBuffers[slot];
    // The element binding belongs to the vertex array, so that one is bound first.
    rlEnableVertexArray(b.vertexArray);
    rlEnableVertexBufferElement(buffer.id);
    const int bytes = static_cast<int>(b.pendingIndices.size() * sizeof(uint16_t));
    if (!b.pendingIndices.empty()) rlUpdateVertexBufferElements(buffer.id, b.pendingIndices.data(), bytes, 0);
    const int expected = static_cast<int>(b.vertexCount) * 2;
    // The size is asked from the driver just when the number of indices differs from the slot's
    // last upload, as the query costs time.
    const int allocated = b.pendingIndices.size() == buffer.count ? expected : AllocatedBufferBytes(buffer.id, expected);
    const unsigned error = DrainBufferErrors("index update", false);
    if (allocated != expected || error != 0) {
        TraceLog(LOG_WARNING, kRejected, "index update", allocated, expected, error);
        // Gives up the geometry, and with it the batch, until a mesh changes; the caller sees -1
        // and draws per chunk.
        b.ReleaseGeometry();
        return -1;
    }
    buffer.count = b.pendingIndices.size();
    b.stats.uploads += 1;
    b.stats.uploadedBytes += static_cast<uint64_t>(bytes);
    // Recorded after the upload is known to have worked, since the search above trusts this copy.
    buffer.uploaded = b.pendingIndices;
    return slot;
}

// Keeps the part and material folds of a record drawn since the geometry
// was built, the cases the arena preparation links for the match.
void NoteSeenRecord(TerrainBatchState& b, int32_t part, unsigned materialFolds, bool arrays) {
    for (const TerrainBatchSeenRecord& seen : b.seenRecords) {
        if (seen.part == part && seen.materialFolds == materialFolds && seen.arrays == arrays) return;
    }
    b.seenRecords.push_back({part, materialFolds, arrays});
}

// The material code no entry of the record runs (kMaterialFolds bits).
unsigned EntryMaterialFolds(const TerrainBatchEntry& e);

unsigned MaterialFoldsOf(const TerrainBatchRecord& record) {
    // Starts with all folds and keeps those that every entry allows. If one entry uses spikes and
    // another normal maps, just the stone interior code can be left out.
    unsigned folds = kMaterialFolds;
    for (int i = 0; i < record.entryCount; ++i) folds &= EntryMaterialFolds(record.entries[static_cast<size_t>(i)]);
    return folds;
}

// Touching edges count as overlap, which errs towards keeping the order.
bool Overlap(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// The material code an entry runs (kMaterialFolds bits clear).
unsigned EntryMaterialFolds(const TerrainBatchEntry& e) {
    // flags[1] is the recipe, modes[0] the normal mode, effects[2] a value that must be above 0
    // for normal maps to matter, and scalars[3] the interior strength. A bit that stays set means
    // the program may be built without that code.
    unsigned folds = kMaterialFolds;
    if (e.flags[1] == 2) folds &= ~kFoldSpikes;
    if (e.modes[0] != 0 && e.effects[2] > 0.0f) folds &= ~kFoldNormalMaps;
    if (e.modes[0] == 2 && e.scalars[3] > 0.0f) folds &= ~kFoldStoneInterior;
    return folds;
}

// The texture pair an entry draws with as a group sees it: its arrays when
// it has them, else its 2D textures.
struct PairOf {
    // The members are initialised in the order they are declared, and color and normal read
    // arrays, so arrays must stay ahead of them.
    bool textured = false;
    bool arrays = false;
    uint32_t color = 0;
    uint32_t normal = 0;
    explicit PairOf(const TerrainBatchEntry& e)
        : textured(e.colorTexture != 0 || e.normalTexture != 0),
          arrays(e.colorArray != 0),
          color(arrays ? e.colorArray : e.colorTexture),
          normal(arrays ? e.normalArray : e.normalTexture) {}
};

// Whether an item may be drawn by a group's record. Two pairs of 2D
// textures agree only when equal; arrays also when one has no normal map.
// Material code must agree, so that a record runs only what its entries use.
bool Joins(const TerrainBatchGroup& group, const TerrainBatchVisible& v) {
    if (group.part != v.part) return false;
    // Rims run no material code, so for them the folds are not compared.
    if (v.part != 1 && group.materialFolds != EntryMaterialFolds(v.entry)) return false;
    const PairOf pair(v.entry);
    if (!pair.textured || !group.textured) return true;
    if (pair.arrays != group.arrays || pair.color != group.colorTexture) return false;
    if (!pair.arrays) return pair.normal == group.normalTexture;
    // A normal map of 0 on either side agrees with any other, because an array entry states by its
    // own layer that it has none.
    return pair.normal == group.normalTexture || pair.normal == 0 || group.normalTexture == 0;
}

// The order the visible items are placed in: as they come, or, with one
// texture pair a record, grouped by pair and material code. An item joins
// the latest group it may join unless a group after it overlaps the item:
// the draws it moves ahead of never touch its pixels, so blending gives the
// same bytes. An item without textures joins any group of its part and
// material code.
void OrderForDrawing(TerrainBatchState& b) {
    // With several pairs to a record the items keep the order of the geometry, and drawOrder
    // simply counts up.
    b.drawOrder.resize(b.visible.size());
    if (!b.oneTexturePerDraw) {
        for (size_t i = 0; i < b.visible.size(); ++i) b.drawOrder[i] = static_cast<uint32_t>(i);
        return;
    }
    b.groups.clear();
    for (TerrainBatchVisible& v : b.visible) {
        int32_t joined = -1;
        // Searches from the newest group back. Joining is tested before overlap, because an item
        // added to a group still comes after what that group holds; overlap matters for the groups
        // it would jump over.
        for (size_t g = b.groups.size(); g-- > 0;) {
            if (Joins(b.groups[g], v)) {
                joined = static_cast<int32_t>(g);
                break;
            }
            if (Overlap(b.groups[g].bounds, v.bounds)) break;
        }
        if (joined < 0) {
            TerrainBatchGroup group;
            group.part = v.part;
            group.materialFolds = v.part == 1 ? 0u : EntryMaterialFolds(v.entry);
            group.bounds = v.bounds;
            b.groups.push_back(group);
            joined = static_cast<int32_t>(b.groups.size() - 1);
        }
        TerrainBatchGroup& group = b.groups[static_cast<size_t>(joined)];
        const PairOf pair(v.entry);
        // A group begun by an item without textures takes those of the first textured item that
        // joins.
        if (pair.textured && !group.textured) {
            group.textured = true;
            group.arrays = pair.arrays;
            group.colorTexture = pair.color;
            group.normalTexture = pair.normal;
        } else if (pair.arrays && group.normalTexture == 0) {
            // Fills in the normal array that earlier items of the group did not need; if it is set
            // already, nothing changes.
            group.normalTexture = pair.normal;
        }
        // The box covers all members and may include empty space. A false overlap costs an extra
        // draw but does not change the picture.
        group.bounds = {std::min(group.bounds[0], v.bounds[0]), std::min(group.bounds[1], v.bounds[1]),
                        std::max(group.bounds[2], v.bounds[2]), std::max(group.bounds[3], v.bounds[3])};
        v.group = joined;
    }
    // Stable by group: each group's items keep their order.
    std::vector<uint32_t> starts(b.groups.size() + 1, 0);
    // A counting sort. For items in groups 0, 1, 0 the sums give starts 0, 2, 3, so the draw order
    // becomes items 0, 2, 1.
    for (const TerrainBatchVisible& v : b.visible) ++starts[static_cast<size_t>(v.group) + 1];
    for (size_t g = 1; g < starts.size(); ++g) starts[g] += starts[g - 1];
    for (size_t i = 0; i < b.visible.size(); ++i) {
        b.drawOrder[starts[static_cast<size_t>(b.visible[i].group)]++] = static_cast<uint32_t>(i);
    }
}

// Whether the lights read the shadow map rather than walk the grid.
bool ReadsShadowMap(const VectorMapRenderState& state, const PointLightData& lights) {
    // All three are needed: a light, the occupancy texture and the shadow map. Otherwise the
    // program must keep the grid walk.
    return lights.count > 0 && PointOcclusionGpuTexture(state).id != 0 && PointShadowMapTexture(state, lights).id != 0;
}

// The program of `part` for a frame without the `folds` inputs (drawing
// only) and records of at most `slots` texture pairs, built on first use;
// the part's plain program when it cannot be built, or null for records of
// texture arrays.
const TerrainBatchProgram* PartProgram(TerrainBatchState& b, bool coverage, int32_t part, unsigned folds,
                                       bool mapOnly, int slots, bool arrays, bool& usedMapOnly) {
    // Looks up a variant and builds it when it is first asked for. The returned pointer may refer
    // into foldedParts, so a later call that adds a variant can invalidate it.
    const TerrainBatchProgram& plain = (coverage ? b.coverageParts : b.drawParts)[static_cast<size_t>(part)];
    // Coverage has no folded or map-only variants. Clearing both here also keeps one coverage
    // program from being stored under several keys.
    if (coverage) {
        folds = 0;
        mapOnly = false;
    }
    // Brings equal requests to the same key: more slots than the plain program has mean the plain
    // number, and arrays always count as one.
    if (slots >= plain.slots) slots = plain.slots;
    if (arrays) slots = 1;
    if (folds == 0 && !mapOnly && slots == plain.slots && !arrays) return &plain;
    auto it = std::find_if(b.foldedParts.begin(), b.foldedParts.end(), [&](const TerrainBatchFoldedProgram& f) {
        return f.coverage == coverage && f.part == part && f.folds == folds && f.mapOnly == mapOnly &&
               f.slots == slots && f.arrays == arrays;
    });
    if (it == b.foldedParts.end()) {
        TerrainBatchFoldedProgram folded;
        folded.coverage = coverage;
        folded.part = part;
        folded.folds = folds;
        folded.mapOnly = mapOnly;
        folded.slots = slots;
        folded.arrays = arrays;
        BufferState bindings;
        try {
            folded.usable = folded.program.Load(coverage, part, mapOnly, folds, slots, arrays);
        } catch (const std::exception&) {
            folded.usable = false;  // the plain parts passed the same substitutions
        }
        if (!folded.usable) UnloadProgram(folded.program);
        // Stored even when it could not be built, so the failed compile is not repeated every
        // frame.
        b.foldedParts.push_back(folded);
        it = b.foldedParts.end() - 1;
    }
    if (!it->usable) return arrays ? nullptr : &plain;  // the plain parts sample no arrays
    // Set just when a map-only program is really returned, not when the plain one stands in for
    // it.
    usedMapOnly = usedMapOnly || mapOnly;
    return &it->program;
}

// Sets the uniforms and textures that are the same for all records of a frame. It binds units 2 to
// 8, which TryDrawTerrainBatch clears again after a drawing pass.
void SetDrawUniforms(VectorMapRenderState& state, const TerrainBatchProgram& p, const PointLightData& lights,
                     const PointLightTiles& tiles) {
    SetPointLightUniforms(p.lights, lights, tiles);
    // The upload length follows this clamped count, matching the limit of sixteen that
    // TryDrawTerrainBatch accepts.
    const int scorches = std::clamp(state.scorchCount, 0, 16);
    SetUniformInt(p.scorchCount, scorches);
    if (scorches > 0) {
        if (p.scorchData >= 0) rlSetUniform(p.scorchData, state.scorches.data.data(), RL_SHADER_UNIFORM_VEC4, scorches);
        if (p.scorchDetails >= 0) {
            rlSetUniform(p.scorchDetails, state.scorches.details.data(), RL_SHADER_UNIFORM_VEC4, scorches);
        }
    }
    const std::array<float, 4> daylight = DaylightBounds(state);
    SetUniformVec4(p.daylightBounds, daylight.data());
    SetUniformVec4(p.platformShading, state.platformShading.data());
    BindUnit(kDaylightUnit, state.daylightTexture.id);
    // When the relief is not ready its three units are cleared and the sample rect is all zeros.
    const StaticReliefGpuState* relief = StaticReliefReady(state) ? FindStaticRelief(state) : nullptr;
    SetUniformVec4(p.staticReliefScreen, StaticReliefSampleRect(state).data());
    for (int i = 0; i < 3; ++i) BindUnit(kReliefUnits[i], relief != nullptr ? relief->targets[i].texture.id : 0);
    SetUniformVec4(p.exactHaloScreen, ExactHaloSampleRect(state).data());
    BindUnit(kExactHaloUnit, ExactHaloTexture(state).id);
    const PointOcclusionBinding occlusion = BindPointOcclusion(state, lights);
    SetUniformVec4(p.pointOcclusionBounds, occlusion.bounds);
    BindUnit(kOccupancyUnit, occlusion.texture);
    // The grid has three components and no helper here, so its location is tested by hand.
    if (p.pointOcclusionGrid >= 0) rlSetUniform(p.pointOcclusionGrid, occlusion.grid, RL_SHADER_UNIFORM_VEC3, 1);
}

// One texture pair of each kind the arena's fills and bands bind, a pair of
// fallbacks first. A software rasteriser builds a program's code apart for
// each kind of texture it samples (sides a power of two or not, with or
// without mipmaps), at the first draw that binds it.
std::vector<std::array<uint32_t, 2>> WarmTexturePairs(VectorMapRenderState& state, const TerrainBatchState& b) {
    // Packs the kind into four bits: 1 for present, 2 for a width and 4 for a height that is a
    // power of two, 8 for mipmaps. A 256 x 100 texture with mipmaps gives 1 + 2 + 8 = 11.
    const auto kind = [](const Texture2D& t) -> unsigned {
        const auto whole = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
        if (t.id == 0) return 0;  // the fallback's
        return 1u | (whole(t.width) ? 2u : 0u) | (whole(t.height) ? 4u : 0u) | (t.mipmaps > 1 ? 8u : 0u);
    };
    // Kind 0 and the pair of zeros go in first; drawRecord binds raylib's default texture for an
    // id of 0.
    std::vector<unsigned> kinds{0};
    std::vector<std::array<uint32_t, 2>> pairs{{0, 0}};
    for (const TerrainBatchItem& item : b.items) {
        if (item.pass != 0 && item.pass != 2) continue;
        const std::vector<VectorMapChunk>& chunks = ChunksOf(state, item.pass);
        if (item.chunk >= chunks.size()) continue;
        const VectorMapChunk& chunk = chunks[item.chunk];
        Texture2D color{}, normal{};
        if (item.pass == 0 && StonePage(state, chunk)) {
            const StoneTextures served = ServedStoneTextures(state, chunk);
            color = served.color;
            normal = served.normal;
        } else {
            const TerrainChunkMaterial m = ChunkMaterialValues(state, state.visualState, chunk);
            color = m.texture;
            normal = m.normalMap;
        }
        // The normal map's kind sits above the colour's four bits, so 11 for the colour and 15 for
        // the normal map give 11 + 240 = 251.
        const unsigned k = kind(color) | kind(normal) << 4;
        if (std::find(kinds.begin(), kinds.end(), k) != kinds.end()) continue;
        kinds.push_back(k);
        pairs.push_back({color.id, normal.id});
    }
    return pairs;
}

}  // namespace

// Draws the visible terrain in one go and returns true, also when nothing is visible. All the
// cases that return false lie ahead of BeginMode2D, so the caller starts from an undisturbed
// state.
bool TryDrawTerrainBatch(VectorMapRenderState& state, Camera2D camera, Rectangle view, const PointLightData& lights,
                         const Matrix* transform, const MapVisualRenderState* visual, bool drawEdges, bool skipFills,
                         bool featherEdges, bool coveragePass) {
    // The batch draws with an identity model matrix and the state's own images, so a transform or
    // another visual goes per chunk. The limits on lights and scorches are those of the shader's
    // arrays.
    if (!state.useTerrainBatch || transform != nullptr || visual != nullptr || !IsWindowReady() ||
        !std::isfinite(camera.zoom) || camera.zoom <= 0.0f || lights.count > kMaxPointLights ||
        state.scorchCount > 16) {
        return false;
    }
    PrepareTerrainBatch(state);
    if (!state.terrainBatch || !state.terrainBatch->geometryReady) return false;
    TerrainBatchState& b = *state.terrainBatch;

    b.pendingIndices.clear();
    b.recordsUsed = 0;
    const TerrainBatchProgram& generic = coveragePass ? b.coverageProgram : b.drawProgram;
    const int slots = b.oneTexturePerDraw ? 1 : coveragePass ? kBatchCoverageSlots : kBatchDrawSlots;
    // Remembered for WarmTerrainBatch, which repeats the latest drawing frame. Coverage passes do
    // not count as one.
    if (!coveragePass) {
        b.lastView = view;
        b.lastLights = lights;
        b.lastDrawEdges = drawEdges;
        b.lastSkipFills = skipFills;
        b.lastFeather = featherEdges;
        b.lastFrameValid = true;
    }
    const float feather = featherEdges ? RimFeather(camera.zoom) : 0.0f;

    const auto inView = [&](const TerrainBatchItem& item, const VectorMapChunk& chunk) {
        // Fills are not grown, as they have no feather. The coverage pass leaves out fills that
        // belong to no shape.
        if (item.pass == 0) return !skipFills && !(coveragePass && chunk.shape < 0) && Visible(chunk, view, 0.0f);
        // Rims and bands reach beyond their bounds by the feather, so a feather of 0.5 units
        // widens the test by 2.5.
        return drawEdges && Visible(chunk, view, feather > 0.0f ? kCullFeatherScale * feather : 0.0f);
    };

    b.visible.clear();
    for (size_t i = 0; i < b.items.size(); ++i) {
        const TerrainBatchItem& item = b.items[i];
        const std::vector<VectorMapChunk>& chunks = ChunksOf(state, item.pass);
        // The chunk list no longer fits the geometry the items were built from.
        if (item.chunk >= chunks.size()) return false;
        const VectorMapChunk& chunk = chunks[item.chunk];
        if (!inView(item, chunk)) continue;
        const bool rim = item.pass == 1 || item.pass == 3;
        TerrainBatchVisible v;
        v.item = static_cast<uint32_t>(i);
        v.part = item.pass == 0 ? 0 : rim ? 1 : 2;
        v.entry = EntryOf(state, chunk, rim);
        // One page that cannot be served gives up the whole frame, since mixing batch and
        // per-chunk draws would lose the order.
        if (item.pass == 0 && StonePage(state, chunk) && !ServeStonePage(state, chunk, v.entry)) return false;
        // Rims and bands are pushed out by the feather; a margin of two
        // pixels covers the rasteriser's rounding.
        const float grow = (item.pass == 0 ? 0.0f : kCullFeatherScale * feather) + 2.0f / camera.zoom;
        // Used by OrderForDrawing to find items that could share pixels. The two extra pixels are
        // converted to world units: at zoom 2 they are one unit.
        v.bounds = {chunk.bounds.minX - grow, chunk.bounds.minY - grow, chunk.bounds.maxX + grow,
                    chunk.bounds.maxY + grow};
        b.visible.push_back(v);
    }
    if (ArraysWanted(b)) {
        // Looking the entries up may have loaded images, whose ids may be
        // those of released ones: the arrays follow first.
        PrepareTextureArrays(b, state);
        for (TerrainBatchVisible& v : b.visible) UseArrays(b, v.entry);
    }
    // Runs after the arrays have been assigned, because the groups compare array ids where an
    // entry has them.
    OrderForDrawing(b);
    Placement placement{b, slots};
    for (const uint32_t at : b.drawOrder) {
        const TerrainBatchVisible& v = b.visible[at];
        const TerrainBatchItem& item = b.items[v.item];
        bool declined = false;
        TerrainBatchRecord* record = b.oneTexturePerDraw ? placement.PlaceInGroup(item.recordId, v)
                                                         : placement.Place(item.recordId, v.part, v.entry, declined);
        if (declined) return false;
        // The vertices were copied unindexed, so an item's indices are consecutive numbers, and
        // the vertex limit keeps them within 16 bits.
        for (int k = 0; k < item.count; ++k) b.pendingIndices.push_back(static_cast<uint16_t>(item.first + k));
        record->indexCount += static_cast<uint32_t>(item.count);
    }
    // Nothing to draw counts as drawn; false would make the caller try again per chunk.
    if (b.recordsUsed == 0) return true;

    const int indexSlot = ChooseIndexBuffer(b);
    if (indexSlot < 0) return false;

    // The map-only program has no grid walk, so it is chosen just when the lights can read the
    // shadow map.
    const bool mapOnly = !coveragePass && b.partProgramsReady && b.useMapParts && ReadsShadowMap(state, lights);
    const unsigned folds = coveragePass ? 0u : TerrainFrameFolds(state, lights.count, std::clamp(state.scorchCount, 0, 16));
    if (!coveragePass) {
        // Kept for TerrainBatchWarmCases, which starts from the folds of the last drawn frame.
        b.lastFolds = folds;
        b.lastFoldsValid = true;
    }
    bool usedMapOnly = false;
    // Happens in one frame per request. A coverage pass, or a frame without the part programs,
    // leaves the request pending.
    const bool warmDraws = !coveragePass && b.warmDrawsPending && b.partProgramsReady;
    std::vector<TerrainBatchWarmCase> warmCases;
    std::vector<std::array<uint32_t, 2>> warmPairs;
    if (warmDraws) {
        b.warmDrawsPending = false;
        warmCases = TerrainBatchWarmCases(state);
        warmPairs = WarmTexturePairs(state, b);
        // Built before the records' programs are chosen: a build moves the ones chosen before it.
        bool warmMapOnly = false;
        for (const TerrainBatchWarmCase& c : warmCases) {
            PartProgram(b, false, c.part, c.folds, c.mapOnly, slots, c.arrays, warmMapOnly);
        }
    }
    // Chosen (and built if need be) before anything is bound for drawing:
    // each record's program also leaves out the material code none of its
    // entries uses. Twice: a program built for a later record may move those
    // chosen before it.
    b.recordPrograms.assign(b.recordsUsed, &generic);
    for (int round = 0; round < 2 && b.partProgramsReady; ++round) {
        for (uint64_t r = 0; r < b.recordsUsed; ++r) {
            const TerrainBatchRecord& record = b.records[r];
            // Rims carry no material values, so their program depends on the frame's folds alone.
            const unsigned recordFolds = record.part == 1 ? folds : folds | MaterialFoldsOf(record);
            // Noted in the first round and without the frame's own folds, which the warm cases
            // vary themselves.
            if (!coveragePass && round == 0) NoteSeenRecord(b, record.part, recordFolds & kMaterialFolds, record.arrays);
            b.recordPrograms[r] =
                PartProgram(b, coveragePass, record.part, recordFolds, mapOnly, slots, record.arrays, usedMapOnly);
            if (b.recordPrograms[r] == nullptr) {
                // Without its program the arrays are of no use: 2D pairs from the next frame.
                b.useTextureArrays = false;
                b.ReleaseTextureArrays();
                return false;
            }
        }
    }

    // Saves the higher texture units before anything is bound and puts them back when the function
    // ends.
    TerrainBatchTextureScope textures(coveragePass);
    int savedArrayBuffer = 0;
    infra::rhi::gl::GetIntegerv(gl_enum::kArrayBufferBinding, &savedArrayBuffer);
    BeginMode2D(camera);
    // Flushes what raylib has collected so far, so earlier 2D drawing lands beneath the terrain
    // and is not drawn with the state set below.
    rlDrawRenderBatchActive();
    const Matrix mvp = MatrixMultiply(MatrixMultiply(rlGetMatrixTransform(), rlGetMatrixModelview()),
                                      rlGetMatrixProjection());
    const PointLightTiles tiles = coveragePass ? PointLightTiles{} : CurrentPointLightTiles(lights);
    unsigned current = 0;
    // The frame-wide uniforms go to each program when it is first enabled.
    const auto enable = [&](const TerrainBatchProgram& p) {
        // Consecutive records with the same program skip the frame's uniforms. `current` starts at
        // 0, which no loaded program has, so the first record sets them.
        if (p.shader.id == current) return;
        current = p.shader.id;
        rlEnableShader(p.shader.id);
        if (p.mvp >= 0) rlSetUniformMatrix(p.mvp, mvp);
        if (p.matModel >= 0) rlSetUniformMatrix(p.matModel, MatrixIdentity());
        if (p.frameFeather >= 0) rlSetUniform(p.frameFeather, &feather, RL_SHADER_UNIFORM_FLOAT, 1);
        if (!coveragePass) SetDrawUniforms(state, p, lights, tiles);
    };

    rlEnableVertexArray(b.vertexArray);
    rlEnableVertexBufferElement(b.indexBuffers[indexSlot].id);
    // Triangles of either winding are drawn.
    rlDisableBackfaceCulling();
    std::array<unsigned, 16> bound{};
    // A value no texture has, so the first record binds all its units whatever they held before.
    bound.fill(~0u);
    std::array<unsigned, 16> boundArrays{};  // what each unit holds as its texture array
    const unsigned fallback = rlGetTextureIdDefault();
    const auto drawRecord = [&](const TerrainBatchRecord& record, const TerrainBatchProgram& program) {
        enable(program);
        const int n = record.entryCount;
        // All sixteen ids are sent, including the -1 of unused entries; otherwise ids of a larger
        // record drawn before could still match.
        if (program.recordIds >= 0) rlSetUniform(program.recordIds, record.ids.data(), RL_SHADER_UNIFORM_INT, 16);
        std::array<float, 4 * kBatchRecordEntries> effects{}, uv{}, scalars{};
        std::array<float, 2 * kBatchRecordEntries> offset{};
        std::array<int32_t, 4 * kBatchRecordEntries> flags{}, modes{};
        for (int i = 0; i < n; ++i) {
            const TerrainBatchEntry& e = record.entries[i];
            std::copy(e.effects.begin(), e.effects.end(), effects.begin() + 4 * i);
            std::copy(e.uv.begin(), e.uv.end(), uv.begin() + 4 * i);
            std::copy(e.scalars.begin(), e.scalars.end(), scalars.begin() + 4 * i);
            std::copy(e.offset.begin(), e.offset.end(), offset.begin() + 2 * i);
            std::copy(e.flags.begin(), e.flags.end(), flags.begin() + 4 * i);
            std::copy(e.modes.begin(), e.modes.end(), modes.begin() + 4 * i);
        }
        // Just the first n elements are uploaded. Entries beyond them are not reached, as their
        // ids are -1.
        if (n > 0) {
            if (program.batchEffects >= 0) rlSetUniform(program.batchEffects, effects.data(), RL_SHADER_UNIFORM_VEC4, n);
            if (program.batchUv >= 0) rlSetUniform(program.batchUv, uv.data(), RL_SHADER_UNIFORM_VEC4, n);
            if (program.batchScalars >= 0) rlSetUniform(program.batchScalars, scalars.data(), RL_SHADER_UNIFORM_VEC4, n);
            if (program.batchOffset >= 0) rlSetUniform(program.batchOffset, offset.data(), RL_SHADER_UNIFORM_VEC2, n);
            if (program.batchFlags >= 0) rlSetUniform(program.batchFlags, flags.data(), RL_SHADER_UNIFORM_IVEC4, n);
            if (program.batchModes >= 0) rlSetUniform(program.batchModes, modes.data(), RL_SHADER_UNIFORM_IVEC4, n);
        }
        // Records with arrays exist only with one pair per draw, so this runs once, for slot 0.
        for (int s = 0; s < slots && record.arrays; ++s) {
            // A record without a normal map samples the colours' array in its place.
            const unsigned color = record.slots[0][0];
            const unsigned normal = record.slots[0][1] != 0 ? record.slots[0][1] : color;
            const int colorUnit = ColorUnit(coveragePass, 0);
            const int normalUnit = NormalUnit(coveragePass, 0);
            for (const auto& [unit, id] : {std::pair{colorUnit, color}, std::pair{normalUnit, normal}}) {
                if (boundArrays[unit] == id) continue;
                rlActiveTextureSlot(unit);
                rlEnableTextureArray(id);
                boundArrays[unit] = id;
            }
        }
        // Slots the record does not use get the default texture, so no unit keeps one from an
        // earlier record.
        for (int s = 0; s < slots && !record.arrays; ++s) {
            const bool used = s < record.slotCount;
            const unsigned color = used && record.slots[s][0] != 0 ? record.slots[s][0] : fallback;
            const unsigned normal = used && record.slots[s][1] != 0 ? record.slots[s][1] : fallback;
            const int colorUnit = ColorUnit(coveragePass, s);
            const int normalUnit = NormalUnit(coveragePass, s);
            // Neighbouring records often share textures, and the comparison saves binding them
            // again.
            if (bound[colorUnit] != color) {
                BindUnit(colorUnit, color);
                bound[colorUnit] = color;
            }
            if (bound[normalUnit] != normal) {
                BindUnit(normalUnit, normal);
                bound[normalUnit] = normal;
            }
        }
        rlDrawVertexArrayElements(static_cast<int>(record.firstIndex), static_cast<int>(record.indexCount), nullptr);
    };
    // Drawing follows the order of placement, on which blending relies.
    for (uint64_t r = 0; r < b.recordsUsed; ++r) {
        drawRecord(b.records[r], *b.recordPrograms[r]);
        b.stats.draws += 1;
    }
    // What the rasteriser builds also depends on the kinds of texture its
    // units hold: each case draws a visible record of its part with each
    // kind of pair the arena binds, in every slot.
    for (const TerrainBatchWarmCase& c : warmCases) {
        // Records beyond recordsUsed are left over from larger frames and point at index ranges
        // that no longer hold.
        const auto end = b.records.begin() + static_cast<std::ptrdiff_t>(b.recordsUsed);
        const auto found = std::find_if(b.records.begin(), end, [&](const TerrainBatchRecord& r) {
            return r.part == c.part && r.arrays == c.arrays;
        });
        if (found == end) continue;
        bool warmMapOnly = false;
        const TerrainBatchProgram* program =
            PartProgram(b, false, c.part, c.folds, c.mapOnly, slots, c.arrays, warmMapOnly);
        if (program == nullptr) continue;
        if (c.arrays) {
            drawRecord(*found, *program);
            continue;
        }
        // Works on a copy, so the frame's own record keeps its textures.
        TerrainBatchRecord record = *found;
        for (const std::array<uint32_t, 2>& pair : warmPairs) {
            record.slotCount = slots;
            for (int s = 0; s < slots; ++s) record.slots[s] = pair;
            drawRecord(record, *program);
        }
    }
    if (usedMapOnly) b.stats.mapOnlyFrames += 1;
    const RenderDebugState* debug = state.visualState.renderDebug;
    // Repeats the same visibility test for the debug counts. Passes 1 and 3 are both reported as
    // rims.
    if (!coveragePass && debug != nullptr && debug->collect) {
        for (const TerrainBatchItem& item : b.items) {
            if (!inView(item, ChunksOf(state, item.pass)[item.chunk])) continue;
            RecordTerrainChunk(state, item.pass == 0 ? 0 : item.pass == 2 ? 2 : 1, item.chunk);
        }
    }

    // Units 0 and 1 are cleared in both passes; the texture scope does not cover them.
    BindUnit(0, 0);
    BindUnit(1, 0);
    for (int unit = 0; unit < 16; ++unit) {
        if (boundArrays[unit] == 0) continue;
        rlActiveTextureSlot(unit);
        rlDisableTextureArray();
    }
    rlEnableBackfaceCulling();
    rlDisableVertexArray();
    // Binding the vertex buffers has changed this, and raylib's own drawing goes on after the
    // terrain.
    rlEnableVertexBuffer(static_cast<unsigned>(savedArrayBuffer));
    if (!coveragePass) {
        // The drawing pass clears units 2 to 8 here, and the texture scope restores 9 and up. In
        // the coverage pass the scope restores everything from 2.
        for (int unit = 2; unit <= 8; ++unit) BindUnit(unit, 0);
    }
    rlActiveTextureSlot(0);
    rlDisableShader();
    EndMode2D();
    return true;
}

// Counts a chunk and its shapes once per cleared record, however often they are drawn. Kind 0 is a
// fill, 1 a rim and 2 a band.
void RecordTerrainChunk(VectorMapRenderState& state, int kind, uint64_t index) {
    RenderDebugState* debug = state.visualState.renderDebug;
    if (debug == nullptr || !debug->collect) return;
    uint64_t at = index;
    // The flags lie one list after another: fills, rims, bands. With 10 fills and 4 rims, band 2
    // is at 10 + 4 + 2 = 16.
    if (kind >= 1) at += state.fillChunks.size();
    if (kind == 2) at += state.rimDrawChunks.size();
    if (at >= debug->chunkDrawn.size() || debug->chunkDrawn[at] != 0) return;
    debug->chunkDrawn[at] = 1;
    ++debug->terrainChunksDrawn;

    const std::vector<VectorMapChunk>& list =
        kind == 0 ? state.fillChunks : kind == 1 ? state.rimDrawChunks : state.materialDrawChunks;
    if (index >= list.size()) return;
    uint32_t& shapesDrawn =
        debug->frame.objects[static_cast<size_t>(application::client::RenderObjectKind::MapShapes)].drawn;
    for (const int32_t shape : list[index].shapes) {
        const size_t s = static_cast<size_t>(shape);
        // A shape can lie in several chunks and in several lists, so it has a flag of its own.
        if (shape < 0 || s >= debug->shapeDrawn.size() || debug->shapeDrawn[s] != 0) continue;
        debug->shapeDrawn[s] = 1;
        ++shapesDrawn;
    }
}

namespace {

// The record kinds the arena's entries can make, beside those seen: for the
// fills and the material bands, every material fold set of an entry and of a
// group of entries (their intersection), for each use of texture arrays seen.
std::vector<TerrainBatchSeenRecord> PossibleRecords(VectorMapRenderState& state, const TerrainBatchState& b) {
    // Starts from the kinds really drawn. Rims come from there alone, as they have no material
    // folds to combine.
    std::vector<TerrainBatchSeenRecord> records = b.seenRecords;
    std::vector<bool> arrays;
    for (const TerrainBatchSeenRecord& seen : b.seenRecords) {
        if (std::find(arrays.begin(), arrays.end(), seen.arrays) == arrays.end()) arrays.push_back(seen.arrays);
    }
    for (const int32_t part : {0, 2}) {
        std::vector<unsigned> kinds;
        for (const TerrainBatchItem& item : b.items) {
            if (item.pass != (part == 0 ? 0 : 2)) continue;
            const std::vector<VectorMapChunk>& chunks = ChunksOf(state, item.pass);
            if (item.chunk >= chunks.size()) continue;
            const VectorMapChunk& chunk = chunks[item.chunk];
            TerrainBatchEntry entry = EntryOf(state, chunk, false);
            // A page that cannot be served sends the frame per chunk.
            if (item.pass == 0 && StonePage(state, chunk) && !ServeStonePage(state, chunk, entry)) continue;
            const unsigned folds = EntryMaterialFolds(entry);
            if (std::find(kinds.begin(), kinds.end(), folds) == kinds.end()) kinds.push_back(folds);
        }
        // At most the eight subsets of the three material bits.
        for (size_t i = 0; i < kinds.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                const unsigned both = kinds[i] & kinds[j];
                if (std::find(kinds.begin(), kinds.end(), both) == kinds.end()) kinds.push_back(both);
            }
        }
        for (const unsigned folds : kinds) {
            for (const bool withArrays : arrays) {
                const bool seen = std::any_of(records.begin(), records.end(), [&](const TerrainBatchSeenRecord& r) {
                    return r.part == part && r.materialFolds == folds && r.arrays == withArrays;
                });
                if (!seen) records.push_back({part, folds, withArrays});
            }
        }
    }
    return records;
}

}  // namespace

// Lists the programs a later frame may need: each possible record with and without lights and
// scorches. It is empty until a drawing frame has set the frame folds, because the rest of the
// folds are taken from there.
std::vector<TerrainBatchWarmCase> TerrainBatchWarmCases(VectorMapRenderState& state) {
    std::vector<TerrainBatchWarmCase> cases;
    if (!state.terrainBatch) return cases;
    const TerrainBatchState& b = *state.terrainBatch;
    if (!b.geometryReady || !b.partProgramsReady || !b.lastFoldsValid) return cases;
    // Clears the bits that the loops below set for each case.
    const unsigned base = b.lastFolds & ~(kFoldPointLights | kFoldScorches | kMaterialFolds);
    for (const TerrainBatchSeenRecord& seen : PossibleRecords(state, b)) {
        for (int lit = 0; lit < 2; ++lit) {
            for (int scorched = 0; scorched < 2; ++scorched) {
                // The map-only variant makes sense just with lights. With useMapParts a record
                // gives (1 + 2) * 2 = 6 cases, without it 4.
                for (int mapOnly = 0; mapOnly < 1 + (lit != 0 && b.useMapParts ? 1 : 0); ++mapOnly) {
                    TerrainBatchWarmCase c;
                    c.part = seen.part;
                    c.folds = base | seen.materialFolds | (lit ? 0u : kFoldPointLights) |
                              (scorched ? 0u : kFoldScorches);
                    c.mapOnly = mapOnly != 0;
                    c.arrays = seen.arrays;
                    cases.push_back(c);
                }
            }
        }
    }
    return cases;
}

// Builds the program of one case without drawing, so a caller can spread the work. The part is
// tested first because it indexes the three part programs.
void WarmTerrainBatchCase(VectorMapRenderState& state, const TerrainBatchWarmCase& c) {
    if (!state.terrainBatch || c.part < 0 || c.part > 2) return;
    TerrainBatchState& b = *state.terrainBatch;
    if (!b.geometryReady || !b.partProgramsReady) return;
    // Must match the slot count in TryDrawTerrainBatch, or the program would be stored under a key
    // the frame does not ask for.
    const int slots = b.oneTexturePerDraw ? 1 : kBatchDrawSlots;
    bool usedMapOnly = false;
    PartProgram(b, false, c.part, c.folds, c.mapOnly, slots, c.arrays, usedMapOnly);
}

void DrawTerrainBatchWarmCasesNextFrame(VectorMapRenderState& state, bool draw) {
    // Makes sure the batch exists before the request is set on it. Passing false withdraws a
    // request that has not been served.
    if (draw) PrepareTerrainBatch(state);
    if (state.terrainBatch) state.terrainBatch->warmDrawsPending = draw;
}

// Draws the terrain again the way the last drawing frame did, but for the given camera. It returns
// true in all cases, also when there is nothing to repeat.
bool WarmTerrainBatch(VectorMapRenderState& state, Camera2D camera) {
    PrepareTerrainBatch(state);
    if (!state.terrainBatch || !state.terrainBatch->geometryReady || !state.terrainBatch->lastFrameValid) return true;
    const TerrainBatchState& b = *state.terrainBatch;
    const Matrix projection = rlGetMatrixProjection();
    // An orthographic projection has 2 / width in m0, so 0.0015625 means 1280. The sign is dropped
    // because m5 is negative when y points down.
    const float w = 2.0f / std::fabs(projection.m0);
    const float h = 2.0f / std::fabs(projection.m5);
    const Vector2 corners[4] = {GetScreenToWorld2D({0.0f, 0.0f}, camera), GetScreenToWorld2D({w, 0.0f}, camera),
                                GetScreenToWorld2D({0.0f, h}, camera), GetScreenToWorld2D({w, h}, camera)};
    // The box around all four corners also covers the view of a rotated camera.
    float minX = corners[0].x, minY = corners[0].y, maxX = corners[0].x, maxY = corners[0].y;
    for (const Vector2& c : corners) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
        maxX = std::max(maxX, c.x);
        maxY = std::max(maxY, c.y);
    }
    const Rectangle view{minX, minY, maxX - minX, maxY - minY};
    // Copied first, because TryDrawTerrainBatch writes these fields of the same state.
    const PointLightData lights = b.lastLights;
    const bool drawEdges = b.lastDrawEdges;
    const bool skipFills = b.lastSkipFills;
    const bool feather = b.lastFeather;
    if (TryDrawTerrainBatch(state, camera, view, lights, nullptr, nullptr, drawEdges, skipFills, feather, false)) {
        return true;
    }
    // A frame that skipped the fills is repeated per chunk with the halo and relief surfaces
    // prepared for this camera and without point lights.
    if (skipFills) {
        PrepareExactHaloSurface(state, camera);
        PrepareStaticReliefGpu(state, camera);
        DrawVectorGeometry(state, camera, view, PointLightData{}, nullptr, nullptr, true, true, feather, false);
    } else {
        DrawVectorGeometry(state, camera, view, lights, nullptr, nullptr, drawEdges, false, true, false);
    }
    return true;
}

// Without a batch the result is a fresh, default set of counts.
TerrainBatchStats ReadTerrainBatchStats(const VectorMapRenderState& state) {
    return state.terrainBatch ? state.terrainBatch->stats : TerrainBatchStats{};
}

namespace {
// Nested scopes on one thread are counted, so that just the outermost one saves and restores.
thread_local int textureScopeDepth = 0;
}

// Remembers the 2D textures of the units a pass is about to use. A drawing pass starts at unit 9,
// as TryDrawTerrainBatch clears the lower ones itself; a coverage pass starts at 2.
TerrainBatchTextureScope::TerrainBatchTextureScope(bool coverage) {
    outermost_ = textureScopeDepth++ == 0;
    if (!outermost_) return;
    first_ = coverage ? 2 : 9;
    for (int unit = first_; unit < 16; ++unit) {
        rlActiveTextureSlot(unit);
        infra::rhi::gl::GetIntegerv(gl_enum::kTextureBinding2D, &saved_[unit]);
    }
    rlActiveTextureSlot(0);
}

TerrainBatchTextureScope::~TerrainBatchTextureScope() {
    // Counted down in nested scopes too, even though they restore nothing.
    --textureScopeDepth;
    if (!outermost_) return;
    for (int unit = first_; unit < 16; ++unit) BindUnit(unit, static_cast<unsigned>(saved_[unit]));
    rlActiveTextureSlot(0);
}

// The surfaces and the occupancy are prepared first, since drawing the geometry only reads them,
// and before the GPU marker opens, so the marker covers the terrain draw alone.
void DrawVectorMap(VectorMapRenderState& state, Camera2D camera, Rectangle view, const PointLightData& lights,
                   const Matrix* transform, MapVisualRenderState* visual, bool drawEdges) {
    PrepareExactHaloSurface(state, camera);
    PrepareStaticReliefGpu(state, camera);
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    RenderGpuScope marker(kGpuMarkerTerrain);
    DrawVectorGeometry(state, camera, view, lights, transform, visual, drawEdges, false, true, false);
}

}  // namespace infra::render_internal
