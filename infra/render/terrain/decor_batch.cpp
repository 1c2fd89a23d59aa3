/*
 * Collects decor geometry of several layers and images and draws it with as few calls as the
 * texture slots, buffers and blend modes allow. Record reserves a layer and its textures in the
 * pending batch, flushing first when they do not fit, and Flush uploads the queued vertices and
 * indices and draws them with the program chosen from modeBits. PrepareDecorBatch must have
 * succeeded before that: it creates the state, runs Initialize once and refreshes the atlas. Flush
 * changes the program, blending, texture and buffer bindings without putting them back; StateGuard
 * is what saves and restores them.
 */
#include "infra/render/terrain/decor_batch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/rhi/gl_queries.h"
#include "infra/rhi/graphics_log.h"
#include "infra/rhi/native_graphics.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

namespace gl = infra::rhi::gl;
using namespace decor_batch;
using Program = DecorBatchState::Impl::Program;

constexpr unsigned kMaxDualSourceDrawBuffers = 0x88FC;
constexpr unsigned kRenderer = 0x1F01;
// What a program build that failed reports; the lit and raw programs name
// themselves in the rejection reason.
constexpr const char* kLinkFailure = "shader compilation/link";
// Initialize recognises this failure by comparing pointers, so Build must return this very
// constant and not an equal text.
constexpr const char* kLocationsFailure = "uniform locations";
constexpr int kGlOne = 1;
constexpr int kGlSrcAlpha = 0x0302;
constexpr int kGlOneMinusSrcAlpha = 0x0303;
constexpr int kGlSrc1Alpha = 0x8589;
constexpr int kGlFuncAdd = 0x8006;
constexpr int kGlFloat = 0x1406;
constexpr int kGlUnsignedByte = 0x1401;
constexpr int kMaxInheritedErrors = 16;
// These numbers must agree with the attribute locations of the vertex shader. Slot 2, which raylib
// uses for normals, stays unused.
constexpr int kAttributePosition = 0;
constexpr int kAttributeTexCoord = 1;
constexpr int kAttributeColour = 3;
constexpr int kAttributeRecord = 4;

// A uniform the linker dropped reads as -1, which AllFound then judges. The flags say which groups
// the program kind has; locations outside them are not read.
void ReadLocations(const Shader& shader, DecorBatchState::Impl::Locations& l, bool receiver, bool diffuse) {
    l.layerMvp = GetShaderLocation(shader, "layerMvp[0]");
    l.images = GetShaderLocation(shader, "images[0]");
    l.recordIds = GetShaderLocation(shader, "recordIds[0]");
    l.layerImageSlots = GetShaderLocation(shader, "layerImageSlots[0]");
    if (receiver) {
        l.worldOriginX = GetShaderLocation(shader, "worldOriginX[0]");
        l.worldYViewport = GetShaderLocation(shader, "worldYViewport[0]");
        l.lightBounds = GetShaderLocation(shader, "lightBounds[0]");
        l.atmospheres = GetShaderLocation(shader, "atmospheres[0]");
        l.fogModes = GetShaderLocation(shader, "fogModes[0]");
        l.receiverModes = GetShaderLocation(shader, "receiverModes[0]");
    }
    if (diffuse) l.colDiffuse = GetShaderLocation(shader, "colDiffuse");
}

// With one sampler the image slot is never read and the linker drops its table.
bool AllFound(const DecorBatchState::Impl::Locations& l, bool receiver, bool diffuse, int32_t slots) {
    bool ok = l.layerMvp >= 0 && l.images >= 0 && l.recordIds >= 0 && (l.layerImageSlots >= 0 || slots == 1);
    if (receiver) {
        ok = ok && l.worldOriginX >= 0 && l.worldYViewport >= 0 && l.lightBounds >= 0 && l.atmospheres >= 0 &&
             l.fogModes >= 0 && l.receiverModes >= 0;
    }
    return ok && (!diffuse || l.colDiffuse >= 0);
}

// Sampler i reads unit i, and samplers past `used` point at unit 0: three textures give 0, 1, 2,
// 0, 0 and so on. No sampler is then left on a unit the draw did not bind. The program is left
// enabled.
void SetSamplers(const Program& program, int used) {
    int units[kSlots] = {};
    for (int i = 0; i < used && i < program.slots; ++i) units[i] = i;
    rlEnableShader(program.shader.id);
    rlSetUniform(program.at.images, units, RL_SHADER_UNIFORM_INT, program.slots);
}

// raylib sets this tint in its own draws, but the batch draws through rlgl directly. The value
// stays with the program, so setting it once after the build is enough.
void SetDiffuse(const Shader& shader, int32_t location) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    rlEnableShader(shader.id);
    rlSetUniform(location, white, RL_SHADER_UNIFORM_VEC4, 1);
}

}  // namespace

StateGuard::StateGuard() {
    // Geometry raylib has queued must be drawn before the state changes, or it would come out with
    // the batch's program and blending.
    rlDrawRenderBatchActive();
    gl::GetIntegerv(gl_enum::kCurrentProgram, &program_);
    gl::GetIntegerv(gl_enum::kVertexArrayBinding, &vertexArray_);
    gl::GetIntegerv(gl_enum::kArrayBufferBinding, &arrayBuffer_);
    gl::GetIntegerv(gl_enum::kActiveTexture, &activeTexture_);
    // The order is that of the arguments of rlSetBlendFactorsSeparate, which the destructor fills
    // from blend_[0] to blend_[5].
    const unsigned names[6] = {gl_enum::kBlendSrcRgb,   gl_enum::kBlendDstRgb,      gl_enum::kBlendSrcAlpha,
                               gl_enum::kBlendDstAlpha, gl_enum::kBlendEquationRgb, gl_enum::kBlendEquationAlpha};
    for (int i = 0; i < 6; ++i) gl::GetIntegerv(names[i], &blend_[i]);
    blending_ = gl::IsEnabled(gl_enum::kBlend);
    // A texture binding can only be queried for the active unit, so the loop walks through the
    // units Flush may use and the line after it goes back to the saved one.
    for (int unit = 0; unit < kSlots; ++unit) {
        rlActiveTextureSlot(unit);
        gl::GetIntegerv(gl_enum::kTextureBinding2D, &textures_[unit]);
    }
    // The query gives an enum, rlgl wants an index: kTexture0 + 2 becomes 2. The max covers a
    // query that returned less than kTexture0.
    rlActiveTextureSlot(std::max(0, activeTexture_ - static_cast<int>(gl_enum::kTexture0)));
}

StateGuard::~StateGuard() {
    for (int unit = 0; unit < kSlots; ++unit) {
        rlActiveTextureSlot(unit);
        rlEnableTexture(static_cast<unsigned>(textures_[unit]));
    }
    rlActiveTextureSlot(std::max(0, activeTexture_ - static_cast<int>(gl_enum::kTexture0)));
    if (vertexArray_ != 0) {
        rlEnableVertexArray(static_cast<unsigned>(vertexArray_));
    } else {
        rlDisableVertexArray();
    }
    rlEnableVertexBuffer(static_cast<unsigned>(arrayBuffer_));
    // With restoreDefault set, raylib's plain alpha blending is left behind instead of the saved
    // factors.
    if (restoreDefault) {
        rlSetBlendMode(RL_BLEND_ALPHA);
    } else {
        // The factors go first: rlgl passes them to OpenGL only when the custom mode is set after
        // them.
        rlSetBlendFactorsSeparate(blend_[0], blend_[1], blend_[2], blend_[3], blend_[4], blend_[5]);
        rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
    }
    if (blending_) {
        rlEnableColorBlend();
    } else {
        rlDisableColorBlend();
    }
    if (program_ != 0) {
        rlEnableShader(static_cast<unsigned>(program_));
    } else {
        rlDisableShader();
    }
}

int AllocatedBufferBytes(unsigned buffer) { return gl::BufferBytes(buffer); }

DecorBatchState::DecorBatchState() : impl(std::make_unique<Impl>()) {}

DecorBatchState::~DecorBatchState() {
    if (!impl) return;
    // Deleting GPU objects needs a live graphics context; without a window only the CPU side is
    // freed.
    if (IsWindowReady()) {
        StateGuard guard;
        if (impl->vertexBuffer != 0) rlUnloadVertexBuffer(impl->vertexBuffer);
        if (impl->indexBuffer != 0) rlUnloadVertexBuffer(impl->indexBuffer);
        if (impl->vertexArray != 0) rlUnloadVertexArray(impl->vertexArray);
        UnloadDecorAtlas(impl->atlas);
        for (auto& kind : impl->programs) {
            for (Program& program : kind) {
                // Variants that were not built or failed to build hold an empty shader and are
                // skipped.
                if (UsableShader(program.shader)) UnloadShader(program.shader);
            }
        }
    }
}

// Builds what every flush relies on, in order: the largest lit and raw programs, the optional
// unified one, the buffers, then the vertex layout. A failure sets `disabled`, so
// PrepareDecorBatch does not try again; objects already made stay until the destructor.
bool DecorBatchState::Impl::Initialize() {
    StateGuard guard;
    unsigned inherited = 0;
    unsigned inheritedCount = 0;
    if (!infra::rhi::NativeGraphicsActive()) {
        // OpenGL keeps an error until it is read. Errors left by earlier code are taken out here,
        // or the checks below would blame the batch for them. The count is bounded in case the
        // error does not clear.
        for (int i = 0; i < kMaxInheritedErrors; ++i) {
            const unsigned error = gl::GetError();
            if (error == 0) break;
            if (inheritedCount == 0) inherited = error;
            ++inheritedCount;
        }
        if (inheritedCount > 0) {
            TraceLog(LOG_WARNING,
                     "DECOR BATCH: pre-existing OpenGL error before initialization: 0x%x (%u); validating batch "
                     "resources independently",
                     inherited, inheritedCount);
        }
    }
    int bufferBytes = 0;
    int indexBytes = 0;
    unsigned local = 0;
    // Captures by reference, so the log shows how far the setup got: ids and sizes of steps not
    // reached are still 0.
    auto reject = [&](const char* reason) {
        disabled = true;
        TraceLog(LOG_WARNING,
                 "DECOR BATCH: initialization rejected (%s); shader=%u vao=%u vbo=%u ebo=%u bufferBytes=%i "
                 "indexBytes=%i inherited=0x%x (%u) local=0x%x",
                 reason, programs[static_cast<size_t>(DecorBatchProgram::Lit)][kVariants - 1].shader.id, vertexArray,
                 vertexBuffer, indexBuffer, bufferBytes, indexBytes, inherited, inheritedCount, local);
        return false;
    };

    int units = 0;
    gl::GetIntegerv(gl_enum::kMaxTextureImageUnits, &units);
    // One flush can bind kSlots textures, so fewer units rule the batch out.
    if (units < kSlots) return reject("fragment texture units");

    // The warning names which program failed and how, in the words the
    // rejection reasons are known by.
    Program& lit = programs[static_cast<size_t>(DecorBatchProgram::Lit)][kVariants - 1];
    // The largest variants are built up front because ProgramFor falls back on them when a smaller
    // one fails. The smaller ones are built at first use.
    if (const char* failure = Build(lit, DecorBatchProgram::Lit, kSlots)) {
        return reject(failure == kLocationsFailure ? "receiver uniform locations" : failure);
    }
    Program& raw = programs[static_cast<size_t>(DecorBatchProgram::Raw)][kVariants - 1];
    if (const char* failure = Build(raw, DecorBatchProgram::Raw, kSlots)) {
        return reject(failure == kLocationsFailure ? "raw uniform locations" : "raw shader compilation/link");
    }

    // On a software renderer, Record starts a new draw rather than add another texture to a batch
    // that already has some.
    oneTexturePerDraw = IsSoftwareRendererName(gl::GetString(kRenderer));
    int dualSource = 0;
    gl::GetIntegerv(kMaxDualSourceDrawBuffers, &dualSource);
    gl::GetIntegerv(gl_enum::kMaxDrawBuffers, &maxDrawBuffers);
    if (dualSource > 0) {
        Program& unified = programs[static_cast<size_t>(DecorBatchProgram::Unified)][kVariants - 1];
        // A failure here does not disable the batch: Flush then keeps to the lit and raw programs.
        unifiedAvailable = Build(unified, DecorBatchProgram::Unified, kSlots) == nullptr;
        if (!unifiedAvailable) {
            TraceLog(LOG_WARNING, "DECOR BATCH: dual-source program unavailable; retaining ordered split programs");
        }
    }

    // Reserved at the limits Record flushes at, so appending within the counts given to Record
    // does not reallocate.
    if (vertices.capacity() < kMaxDynamicVertices) vertices.reserve(kMaxDynamicVertices);
    indices.reserve(kMaxIndices);
    sprites.reserve(kMaxSprites);

    vertexArray = rlLoadVertexArray();
    rlEnableVertexArray(vertexArray);
    // A null pointer allocates the storage without filling it; the data comes with the flushes.
    vertexBuffer = rlLoadVertexBuffer(nullptr, kVertexBufferBytes, true);
    // An index buffer binding belongs to the bound vertex array, so without one it is not created
    // and the test below rejects the setup.
    if (vertexArray != 0) indexBuffer = rlLoadVertexBufferElement(nullptr, kIndexBufferBytes, true);
    // The sizes are read back because a buffer can have a valid name and still no storage when
    // memory ran out.
    if (vertexBuffer != 0) bufferBytes = AllocatedBufferBytes(vertexBuffer);
    if (indexBuffer != 0) indexBytes = AllocatedBufferBytes(indexBuffer);
    local = gl::GetError();
    if (vertexArray == 0 || vertexBuffer == 0 || indexBuffer == 0 || bufferBytes != kVertexBufferBytes ||
        indexBytes != kIndexBufferBytes || local != 0) {
        return reject("vertex/index buffer allocation");
    }

    rlEnableVertexArray(vertexArray);
    rlEnableVertexBuffer(vertexBuffer);
    // One vertex is three position floats at 0, two texture floats at 12, four colour bytes at 20
    // and two record floats at 24, 32 bytes in all. The colour bytes are normalised, so 255
    // reaches the shader as 1.0. A change of the vertex type must be repeated here.
    rlSetVertexAttribute(kAttributePosition, 3, kGlFloat, false, kVertexBytes, 0);
    rlEnableVertexAttribute(kAttributePosition);
    rlSetVertexAttribute(kAttributeTexCoord, 2, kGlFloat, false, kVertexBytes, 12);
    rlEnableVertexAttribute(kAttributeTexCoord);
    rlSetVertexAttribute(kAttributeColour, 4, kGlUnsignedByte, true, kVertexBytes, 20);
    rlEnableVertexAttribute(kAttributeColour);
    rlSetVertexAttribute(kAttributeRecord, 2, kGlFloat, false, kVertexBytes, 24);
    rlEnableVertexAttribute(kAttributeRecord);
    // The index buffer stays bound to this vertex array.
    rlEnableVertexBufferElement(indexBuffer);
    local = gl::GetError();
    // Unbound so that index buffers bound later by other code do not replace the one recorded in
    // this vertex array.
    rlDisableVertexArray();
    if (local != 0) return reject("vertex attribute setup");

    stats.gpuBytes = static_cast<uint64_t>(kVertexBufferBytes) + kIndexBufferBytes;
    stats.stateBytes = sizeof(Impl);
    stats.cpuBytes =
        kVertexBytes * vertices.capacity() + 2 * indices.capacity() + sprites.capacity() * sizeof(DecorBatchSprite);
    stats.unifiedAvailable = unifiedAvailable ? 1 : 0;
    return true;
}

// Returns null on success, else one of the two failure constants. A failed program is left empty
// and marked failed, which keeps ProgramFor from compiling it again at each flush.
const char* DecorBatchState::Impl::Build(Program& program, DecorBatchProgram kind, int32_t slots) {
    const bool receiver = kind != DecorBatchProgram::Raw;
    const bool diffuse = kind != DecorBatchProgram::Lit;
    program.slots = slots;
    program.samplers = -1;
    const std::string fragment = DecorBatchFragmentText(kind, slots);
    program.shader = LoadShaderFromMemory(decorBatchVertexShader.c_str(), fragment.c_str());
    const char* failure = nullptr;
    if (!UsableShader(program.shader)) {
        failure = kLinkFailure;
    } else {
        ReadLocations(program.shader, program.at, receiver, diffuse);
        if (!AllFound(program.at, receiver, diffuse, slots)) failure = kLocationsFailure;
    }
    if (failure != nullptr) {
        if (UsableShader(program.shader)) UnloadShader(program.shader);
        program.shader = Shader{};
        program.failed = true;
        return failure;
    }
    SetSamplers(program, 0);
    // Every unit 0 is already the table of a one-texture draw.
    program.samplers = 1;
    if (diffuse) SetDiffuse(program.shader, program.at.colDiffuse);
    return nullptr;
}

// Picks the first variant with enough samplers, or the last one, and builds it if this is its
// first use. The caller must ask only for kinds whose largest variant was built: Initialize
// requires that of lit and raw, and Flush checks unifiedAvailable before it asks for the unified
// one.
DecorBatchState::Impl::Program& DecorBatchState::Impl::ProgramFor(DecorBatchProgram kind, int32_t textures) {
    auto& sizes = programs[static_cast<size_t>(kind)];
    size_t variant = 0;
    while (variant + 1 < kVariants && kDecorBatchSlotVariants[variant] < textures) ++variant;
    Program& program = sizes[variant];
    if (program.shader.id != 0) return program;
    if (!program.failed) {
        const char* failure = Build(program, kind, kDecorBatchSlotVariants[variant]);
        if (failure == nullptr) return program;
        TraceLog(LOG_WARNING,
                 "DECOR BATCH: %i-sampler program unavailable (%s); its flushes use the %i-sampler one",
                 kDecorBatchSlotVariants[variant], failure, kSlots);
    }
    // A variant that failed lands here each time, but its warning is logged once, since `failed`
    // skips the build.
    return sizes[kVariants - 1];
}

// Makes room for one sprite or drawing and returns its image slot in the high 32 bits and its
// layer index in the low 32: slot 2 and layer 5 give 0x200000005. Both hold only until the next
// Flush, so the geometry must be queued before another Record. The counts must fit an empty batch,
// because they are not checked again after a flush.
uint64_t DecorBatchState::Impl::Record(const DecorBatchLayer& layer, uint32_t texture, uint32_t indexCount,
                                       uint32_t vertexCount) {
    const bool premultiplied = layer.lit && layer.receiver.softFog;
    if (premultiplied != currentPremultiplied || layer.lit != currentLit) {
        if (!indices.empty()) {
            ++stats.modeChanges;
            // One draw has one blend function, so without dual-source blending a change of mode
            // ends the batch. With it the modes stay together, and in order.
            if (!dualSource) {
                ++stats.modeFlushes;
                Flush();
            }
        }
        currentPremultiplied = premultiplied;
        currentLit = layer.lit;
    }
    auto hasTexture = [this](uint32_t id) {
        for (int32_t i = 0; i < textureCount; ++i) {
            if (textures[static_cast<size_t>(i)] == id) return true;
        }
        return false;
    };
    const uint32_t lightId = layer.receiver.lightTexture.id;
    // A light texture that is also the image needs no slot of its own.
    const bool needsLight = layer.receiver.hasLight && lightId != 0 && lightId != texture;
    // Between 0 and 2 new slots, for the image and for its light.
    const int32_t needed = (hasTexture(texture) ? 0 : 1) + (needsLight && !hasTexture(lightId) ? 1 : 0);
    bool layerKnown = false;
    for (int32_t i = 0; i < layerCount; ++i) {
        // Layers are told apart by tag alone. Within a batch the first layer of a tag stays in
        // force, so a changed matrix or receiver needs a new tag or a flush before it.
        if (layers[static_cast<size_t>(i)].tag == layer.tag) layerKnown = true;
    }
    if (indices.size() + indexCount > kMaxIndices || vertices.size() + vertexCount > kMaxDynamicVertices ||
        textureCount + needed > kSlots || (layerCount == kSlots && !layerKnown)) {
        // Flush also runs with nothing queued, to empty the texture and layer lists, but that is
        // not counted as a capacity flush.
        if (!indices.empty()) ++stats.capacityFlushes;
        // An image and its light may still share this draw, as both are added after the flush.
        Flush();
    } else if (oneTexturePerDraw && needed > 0 && textureCount > 0) {
        Flush();
    }
    // Finds the texture's slot or takes the next free one. The checks above have made sure there
    // is room.
    auto slotOf = [this](uint32_t id) {
        for (int32_t i = 0; i < textureCount; ++i) {
            if (textures[static_cast<size_t>(i)] == id) return i;
        }
        textures[static_cast<size_t>(textureCount)] = id;
        return textureCount++;
    };
    const int32_t imageSlot = slotOf(texture);
    // Slot 0 stands in when there is no light to sample.
    const int32_t lightSlot =
        needsLight ? slotOf(lightId) : (layer.receiver.hasLight && lightId == texture ? imageSlot : 0);
    // Searched again instead of trusting layerKnown, because a flush above may have emptied the
    // list.
    for (int32_t i = 0; i < layerCount; ++i) {
        if (layers[static_cast<size_t>(i)].tag == layer.tag) {
            return (static_cast<uint64_t>(imageSlot) << 32) | static_cast<uint32_t>(i);
        }
    }
    const auto slot = static_cast<size_t>(layerCount++);
    layers[slot] = layer;
    layerLightSlots[slot] = lightSlot;
    // The layer keeps the image slot of its first record; a later image of the same layer is told
    // only by the returned value.
    layerImageSlots[slot] = imageSlot;
    return (static_cast<uint64_t>(imageSlot) << 32) | static_cast<uint32_t>(slot);
}

void DecorBatchState::Impl::Flush() {
    // Record may have noted textures and layers without any geometry following; they are dropped
    // so the next batch starts empty.
    if (indices.empty()) {
        textureCount = 0;
        layerCount = 0;
        modeBits = 0;
        vertices.clear();
        return;
    }
    // Clearing the lowest set bit leaves something only when two or more modes are mixed: 3 & 2 is
    // 2, but 2 & 1 is 0. A batch of a single mode uses the simpler program.
    const bool useUnified = dualSource && unifiedAvailable && (modeBits & (modeBits - 1)) != 0;
    const bool litMode = (modeBits & (kModeLit | kModePremultiplied)) != 0;
    const DecorBatchProgram kind =
        useUnified ? DecorBatchProgram::Unified : (litMode ? DecorBatchProgram::Lit : DecorBatchProgram::Raw);
    // This may compile a variant and enable it, so it comes before the uniforms and bindings of
    // the draw are set.
    Program& program = ProgramFor(kind, textureCount);
    const Locations& at = program.at;
    const int n = layerCount;

    Matrix mvp[kSlots];
    int tags[kSlots] = {};
    int imageSlots[kSlots] = {};
    float worldOriginX[kSlots * 4] = {};
    float worldYViewport[kSlots * 4] = {};
    float bounds[kSlots * 4] = {};
    float atmospheres[kSlots * 4] = {};
    float fogModes[kSlots * 4] = {};
    float receiverModes[kSlots * 4] = {};
    // Packs each layer into groups of four floats, layer i at 4 * i. Flags ride in spare
    // components as 0 or 1: the light in the atmosphere's fourth, soft fog in the fog colour's
    // fourth. The light slot travels as a float beside the lit flag.
    for (int i = 0; i < n; ++i) {
        const DecorBatchLayer& l = layers[static_cast<size_t>(i)];
        const DecorReceiverParameters& p = l.receiver;
        mvp[i] = l.mvp;
        tags[i] = static_cast<int>(l.tag);
        imageSlots[i] = layerImageSlots[static_cast<size_t>(i)];
        float* w = worldOriginX + 4 * i;
        w[0] = p.worldOrigin.x, w[1] = p.worldOrigin.y, w[2] = p.worldX.x, w[3] = p.worldX.y;
        float* v = worldYViewport + 4 * i;
        v[0] = p.worldY.x, v[1] = p.worldY.y, v[2] = p.viewportOrigin.x, v[3] = p.viewportOrigin.y;
        float* b = bounds + 4 * i;
        b[0] = p.lightBounds.x, b[1] = p.lightBounds.y, b[2] = p.lightBounds.z, b[3] = p.lightBounds.w;
        float* a = atmospheres + 4 * i;
        a[0] = p.atmosphere.x, a[1] = p.atmosphere.y, a[2] = p.atmosphere.z, a[3] = p.hasLight ? 1.0f : 0.0f;
        float* f = fogModes + 4 * i;
        f[0] = p.fogColor.x, f[1] = p.fogColor.y, f[2] = p.fogColor.z, f[3] = p.softFog ? 1.0f : 0.0f;
        float* r = receiverModes + 4 * i;
        r[0] = l.lit ? 1.0f : 0.0f, r[1] = static_cast<float>(layerLightSlots[static_cast<size_t>(i)]);
    }

    if (useUnified) {
        // The colour is scaled by the alpha of the second shader output. At 1 that is the
        // premultiplied blend, at the fragment's own alpha the straight one, so one draw can hold
        // both.
        rlSetBlendFactorsSeparate(kGlSrc1Alpha, kGlOneMinusSrcAlpha, kGlOne, kGlOneMinusSrcAlpha, kGlFuncAdd,
                                  kGlFuncAdd);
    } else if (modeBits == kModePremultiplied) {
        // Premultiplied colour already contains its alpha: 0.4 at alpha 0.5 over 0.2 gives 0.4 +
        // 0.1 = 0.5, the same as straight 0.8 through the branch below.
        rlSetBlendFactorsSeparate(kGlOne, kGlOneMinusSrcAlpha, kGlOne, kGlOneMinusSrcAlpha, kGlFuncAdd, kGlFuncAdd);
    } else {
        rlSetBlendFactorsSeparate(kGlSrcAlpha, kGlOneMinusSrcAlpha, kGlOne, kGlOneMinusSrcAlpha, kGlFuncAdd,
                                  kGlFuncAdd);
    }
    rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
    rlEnableColorBlend();

    rlEnableShader(program.shader.id);
    rlSetUniformMatrices(at.layerMvp, mvp, n);
    rlSetUniform(at.recordIds, tags, RL_SHADER_UNIFORM_INT, n);
    // A one-sampler program may have -1 here; OpenGL ignores a write to that location.
    rlSetUniform(at.layerImageSlots, imageSlots, RL_SHADER_UNIFORM_INT, n);
    if (kind != DecorBatchProgram::Raw) {
        rlSetUniform(at.worldOriginX, worldOriginX, RL_SHADER_UNIFORM_VEC4, n);
        rlSetUniform(at.worldYViewport, worldYViewport, RL_SHADER_UNIFORM_VEC4, n);
        rlSetUniform(at.lightBounds, bounds, RL_SHADER_UNIFORM_VEC4, n);
        rlSetUniform(at.atmospheres, atmospheres, RL_SHADER_UNIFORM_VEC4, n);
        rlSetUniform(at.fogModes, fogModes, RL_SHADER_UNIFORM_VEC4, n);
        rlSetUniform(at.receiverModes, receiverModes, RL_SHADER_UNIFORM_VEC4, n);
    }
    // Slot i goes to unit i, the same numbering SetSamplers gives the program.
    for (int32_t i = 0; i < textureCount; ++i) {
        rlActiveTextureSlot(i);
        rlEnableTexture(textures[static_cast<size_t>(i)]);
    }
    // Uniform values stay with the program, so the sampler table is rewritten only when the number
    // of textures differs from its last draw.
    if (program.samplers != textureCount) {
        SetSamplers(program, textureCount);
        program.samplers = textureCount;
    }
    // Back to unit 0, where rlgl code that does not choose a unit expects to bind.
    rlActiveTextureSlot(0);

    // Must come before the index upload, which binds the index buffer and would otherwise attach
    // it to another vertex array.
    rlEnableVertexArray(vertexArray);
    const uint64_t vertexBytes = vertices.size() * kVertexBytes;
    const uint64_t indexBytes = indices.size() * sizeof(uint16_t);
    // Indices without queued vertices are allowed: the draw then reads what the buffer already
    // holds.
    if (!vertices.empty()) {
        rlUpdateVertexBuffer(vertexBuffer, vertices.data(), static_cast<int>(vertexBytes), 0);
    }
    rlUpdateVertexBufferElements(indexBuffer, indices.data(), static_cast<int>(indexBytes), 0);
    rlDrawVertexArrayElements(0, static_cast<int>(indices.size()), nullptr);
    rlDisableVertexArray();

    ++stats.draws;
    stats.texturesBound += static_cast<uint64_t>(textureCount);
    stats.indices += indices.size();
    stats.uploadBytes += vertexBytes + indexBytes;
    stats.vertexUploadBytes += vertexBytes;
    stats.indexUploadBytes += indexBytes;
    if (useUnified) {
        ++stats.unifiedDraws;
    } else if (litMode) {
        ++stats.litDraws;
        if (modeBits == kModePremultiplied) ++stats.premultipliedDraws;
    } else {
        ++stats.rawDraws;
    }
    // Clearing keeps the reserved capacity. The current lit and premultiplied modes are kept too;
    // with no indices queued, Record replaces them without a flush.
    vertices.clear();
    indices.clear();
    textureCount = 0;
    layerCount = 0;
    modeBits = 0;
}

void PrepareDecorBatch(MapVisualRenderState& state, const application::MapVisual& visual) {
    if (!state.decorBatchEnabled || !IsWindowReady()) return;
    if (visual.decor.empty() && visual.drawings.empty()) return;
    if (!state.decorBatch) state.decorBatch = std::make_shared<DecorBatchState>();
    DecorBatchState::Impl& impl = *state.decorBatch->impl;
    // Tested before the buffer, because a rejected setup can leave a vertex buffer behind and
    // would then pass for a finished one.
    if (impl.disabled) return;
    if (impl.vertexBuffer == 0 && !impl.Initialize()) return;
    RefreshDecorBatchAtlas(state, visual);
}

void RefreshDecorBatchAtlas(MapVisualRenderState& state, const application::MapVisual& visual) {
    if (!state.decorBatch || !state.decorBatch->impl || !IsWindowReady()) return;
    DecorBatchState::Impl& impl = *state.decorBatch->impl;
    // The early return comes before the guard, whose construction draws raylib's pending batch and
    // queries a lot of state. An unchanged image cache costs one comparison.
    if (impl.disabled || impl.atlas.imageChanges == state.imageChanges) return;
    StateGuard guard;
    // Kept from before the refresh, since a rebuild shows only as a different key.
    const uint64_t key = impl.atlas.key;
    RefreshDecorAtlas(impl.atlas, state, visual);
    // Resident drawings may point at the old atlas's white cell.
    if (impl.atlas.key != key) ForgetDecorBatchResidents(state);
    impl.stats.atlasPages = impl.atlas.pages.size();
    impl.stats.atlasBytes = impl.atlas.bytes;
}

// Returns a copy, or default values while no batch state exists.
DecorBatchStats GetDecorBatchStats(const MapVisualRenderState& state) {
    if (!state.decorBatch || !state.decorBatch->impl) return DecorBatchStats{};
    return state.decorBatch->impl->stats;
}

void ForgetDecorBatchResidents(MapVisualRenderState& state) {
    if (!state.decorBatch || !state.decorBatch->impl) return;
    DecorBatchState::Impl& impl = *state.decorBatch->impl;
    // Only the counts are reset; the vertex buffer keeps its storage and contents.
    impl.residentCount = 0;
    impl.residentFill = 0;
    impl.stats.residentBytes = 0;
}

}  // namespace infra::render_internal
