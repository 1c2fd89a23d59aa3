// rlgl over OpenGL 3.3 core. Every entry point of the native table first asks
// whether a native back end is installed and, when one is, hands it the call
// unchanged; otherwise it runs its OpenGL code and counts the GPU work.
#include <glad/gl.h>

#include "raylib_core/internal.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "raylib_core/raymath.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_set>
#include <vector>

extern "C" {
// Null selects OpenGL; otherwise it points at zelmoranNativeTable below. In this code only
// rlSetNativeBackend changes it. Functions read it afresh on each call, so an object has to be
// released under the same back end that created it, or its id reaches the wrong side.
const rlNativeBackend *zelmoranNative = nullptr;
}

// The one test at the top of every table entry point. Under a table nothing
// else runs: no GL call, no argument check, no counting, no log line. A build
// that defines ZELMORAN_RLGL_NO_DISPATCH measures the plain OpenGL path.
#if defined(ZELMORAN_RLGL_NO_DISPATCH)
#define ZELMORAN_NATIVE(slot, ...) ((void)0)
#else
// The macro contains a return, so in a value-returning function the slot's result becomes the
// function's result. Statements written above it run under both back ends, which rlEnableShader
// and rlUnloadTexture rely on for their bookkeeping; statements below it run for OpenGL only.
#define ZELMORAN_NATIVE(slot, ...)                                          \
    do {                                                                    \
        if (zelmoranNative != nullptr) return zelmoranNative->slot(__VA_ARGS__); \
    } while (0)
#endif

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
// Fallback for a GL header that lacks the anisotropy extension. Defining the name says nothing
// about the driver: texAnisoFilter decides at run time whether the value may be passed.
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif
#ifndef GL_RGB565
#define GL_RGB565 0x8D62
#endif
#ifndef GL_MIRROR_CLAMP_EXT
#define GL_MIRROR_CLAMP_EXT 0x8742
#endif

namespace {

// Textures whose pixels came from the processor (loaded or updated with data
// and never attached to a framebuffer): their mipmaps are made here rather
// than by the driver, whose software rasteriser compiles a new program for
// each format and size class it meets, tens of milliseconds each at start-up.
std::unordered_set<unsigned int> &UploadedTextures() {
    // Built on first use. rlLoadTexture adds the ids it makes; rlUnloadTexture and
    // rlFramebufferAttach take them out. The removal on unload matters because GL may hand the
    // same name to a later texture.
    static std::unordered_set<unsigned int> ids;
    return ids;
}

// The mip chain of the bound 2D texture from its level 0 on the processor;
// false when its format is not one of 8-bit channels.
bool UploadMipChain(int width, int height, int format) {
    // Doubles as the format filter and as the bytes per texel. For an 8x2 GRAY_ALPHA texture the
    // base level takes 8 * 2 * 2 = 32 bytes. A false return leaves the texture unchanged, so
    // rlGenTextureMipmaps can still fall back to the driver.
    int channels = 0;
    switch (format) {
    case RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: channels = 1; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: channels = 2; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8: channels = 3; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: channels = 4; break;
    default: return false;
    }
    unsigned int glInternalFormat = 0, glFormat = 0, glType = 0;
    rlGetGlTextureFormats(format, &glInternalFormat, &glFormat, &glType);
    if (glInternalFormat == 0 || width < 1 || height < 1) return false;
    // Every level must match the stored one, or the chain would be incomplete.
    GLint baseWidth = 0, baseHeight = 0, baseFormat = 0, baseLevel = 0;
    // The sizes and format are read back from the driver rather than trusted from the caller.
    // glGetTexImage below writes the whole stored level, so a caller's width smaller than the real
    // one would overrun the buffer.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &baseWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &baseHeight);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &baseFormat);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &baseLevel);
    if (baseWidth != width || baseHeight != height || (GLuint)baseFormat != glInternalFormat || baseLevel != 0)
        return false;
    // The cast to size_t comes first so the product is not computed in int. `above` holds the
    // level last finished, `below` the one being made.
    std::vector<unsigned char> above((size_t)width * height * channels), below;
    GLint packAlignment = 4;
    // The default alignment of 4 pads rows: a 5 pixel wide R8G8B8 row is 15 bytes but would be
    // written as 16, running past the buffer. The previous value is put back because other code
    // may depend on it.
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, glFormat, glType, above.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    // The generated levels are packed with no row padding either, so GL has to read them that way.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Each side halves, rounding down, and stays at 1 once it gets there. 8x2 gives 4x1, 2x1 and
    // 1x1 as levels 1 to 3. A 1x1 texture never enters the loop and counts as done.
    for (int level = 1, w = width, h = height; w > 1 || h > 1; level++) {
        const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        below.resize((size_t)nw * nh * channels);
        HalveMipLevel(above.data(), w, h, below.data(), nw, nh, channels);
        // Not counted as an upload: the level stands for the driver's mipmap generation.
        glTexImage2D(GL_TEXTURE_2D, level, (GLint)glInternalFormat, nw, nh, 0, glFormat, glType, below.data());
        // The finished level becomes the source of the next one. Swapping reuses both allocations,
        // so after the first pass the resize above needs no new memory.
        above.swap(below);
        w = nw;
        h = nh;
    }
    return true;
}

// Filled from scratch by rlLoadExtensions. Until then everything reads as unsupported, so for
// example rlLoadTextureDepth would choose a renderbuffer over a texture.
struct RlglExtensions {
    bool vao = false;
    bool instancing = false;
    bool texNPOT = false;
    bool texDepth = false;
    bool texFloat32 = false;
    bool texFloat16 = false;
    bool texMirrorClamp = false;
    bool texAnisoFilter = false;
    bool computeShader = false;
    bool ssbo = false;
    // Stays 0 when anisotropic filtering is missing. SetTextureParameter uses that to tell "above
    // the limit, use the limit" from "not supported at all".
    float maxAnisotropyLevel = 0.0f;
    int maxDepthBits = 16;
};

// All mutable state of the immediate mode, the matrices, the shader in use and the blend mode.
// Plain values throughout, so rlglClose resets it by assigning a fresh one; the objects its ids
// and pointers refer to must be released before that.
struct RlglState {
    // Next free vertex index in the current batch's current buffer. It includes the padding
    // between draw calls, so it can exceed the sum of their vertexCount fields. There is one
    // counter for all batches, hence the flush before a batch change.
    int vertexCounter = 0;
    float texcoordx = 0.0f, texcoordy = 0.0f;
    float normalx = 0.0f, normaly = 0.0f, normalz = 1.0f;
    unsigned char colorr = 0, colorg = 0, colorb = 0, colora = 0;

    int currentMatrixMode = RL_MODELVIEW;
    // Points at projection, modelview or transform in this same struct, and is null until rlglInit
    // sets it. The matrix functions write through it without a test, so they are valid only
    // between rlglInit and rlglClose.
    Matrix *currentMatrix = nullptr;
    Matrix modelview = {};
    Matrix projection = {};
    // Applied to vertices and normals on the processor while transformRequired is set. Batched
    // vertices therefore already carry it, and shapes with different transforms can share one GPU
    // draw.
    Matrix transform = {};
    bool transformRequired = false;
    // One stack shared by both matrix modes; an entry does not record which matrix it came from,
    // so pushes and pops have to be paired within the same mode.
    Matrix stack[RL_MAX_MATRIX_STACK_SIZE] = {};
    int stackCounter = 0;

    // A single white pixel. Untextured shapes sample it, which lets them use the same shader as
    // textured ones, since multiplying by white changes nothing.
    unsigned int defaultTextureId = 0;
    // Slot i stands for texture unit 1 + i, because unit 0 belongs to each draw call's own
    // texture. An id of 0 means the slot is free, whatever the program and sampler entries beside
    // it still say.
    unsigned int activeTextureId[RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS] = {};
    // The program each extra texture was given to, and the sampler it was
    // given for (-1 when two samplers share it).
    unsigned int activeTextureProgram[RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS] = {};
    int activeTextureSampler[RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS] = {};
    unsigned int programInUse = 0;  // the last rlEnableShader, 0 after a flush
    unsigned int defaultVShaderId = 0;
    unsigned int defaultFShaderId = 0;
    unsigned int defaultShaderId = 0;
    // Owned here: allocated by LoadShaderDefault and freed by UnloadShaderDefault. An entry of -1
    // means the shader has no such input or uniform.
    int *defaultShaderLocs = nullptr;
    unsigned int currentShaderId = 0;
    // Borrowed, either the default array or the one passed to rlSetShader. A flush reads it, so
    // the caller's array must stay alive for as long as its shader is the current one.
    int *currentShaderLocs = nullptr;

    bool stereoRender = false;
    // rlDrawRenderBatch draws index 0 in the left half of the framebuffer and index 1 in the right
    // half.
    Matrix projectionStereo[2] = {};
    Matrix viewOffsetStereo[2] = {};

    // Remembered so that asking for the mode already set costs no flush.
    int currentBlendMode = RL_BLEND_ALPHA;
    // These three serve RL_BLEND_CUSTOM; the six RGB and Alpha fields after them serve
    // RL_BLEND_CUSTOM_SEPARATE. Setting them changes nothing on the GPU until rlSetBlendMode
    // applies them.
    int glBlendSrcFactor = RL_SRC_ALPHA;
    int glBlendDstFactor = RL_ONE_MINUS_SRC_ALPHA;
    int glBlendEquation = RL_FUNC_ADD;
    int glBlendSrcFactorRGB = RL_SRC_ALPHA;
    int glBlendDestFactorRGB = RL_ONE_MINUS_SRC_ALPHA;
    int glBlendSrcFactorAlpha = RL_SRC_ALPHA;
    int glBlendDestFactorAlpha = RL_ONE_MINUS_SRC_ALPHA;
    int glBlendEquationRGB = RL_FUNC_ADD;
    int glBlendEquationAlpha = RL_FUNC_ADD;
    // Lets rlSetBlendMode apply a custom mode again although the mode number is unchanged. Both
    // factor setters raise it, and applying a mode clears it.
    bool glCustomBlendModeModified = false;

    // The drawing code here reads the size only for stereo, to place the two half-width viewports
    // and to restore the full one afterwards.
    int framebufferWidth = 0;
    int framebufferHeight = 0;
};

struct Rlgl {
    rlRenderBatch defaultBatch = {};
    // Null before rlglInit and after rlglClose. In between it is the default batch or one the
    // caller installed with rlSetRenderBatchActive, which the caller keeps owning.
    rlRenderBatch *currentBatch = nullptr;
    RlglState State;
    RlglExtensions ExtSupported;
};

// The single instance behind every function here. Nothing locks it, so calls belong on one thread,
// the one that holds the GL context.
Rlgl RLGL;

// The installed back end is this copy, so the caller's record need not outlive
// the install and later changes to it have no effect.
rlNativeBackend zelmoranNativeTable = {};

// Kept only for callers to read back; rlFrustum and rlOrtho take their planes as arguments and do
// not look at these.
double rlCullDistanceNear = RL_CULL_DISTANCE_NEAR;
double rlCullDistanceFar = RL_CULL_DISTANCE_FAR;

// Draw calls, triangles, vertices, texture binds, texture uploads.
enum { kCounterDraws = 0, kCounterTriangles, kCounterVertices, kCounterBinds, kCounterUploads, kCounterCount };
// The enum order is the layout ZelmoranReadRenderCounters hands out, so a new counter goes before
// kCounterCount and changes the count its callers must pass. Values grow until
// ZelmoranResetRenderCounters is called.
unsigned long long renderCounters[kCounterCount] = {};
// Custom programs linked since the process started; a link costs a frame's
// worth of time on a software rasterizer.
unsigned long long programLinks = 0;

// The call itself counts even with nothing to draw. Negative amounts are skipped, since converting
// one to unsigned would add an enormous number.
void CountDraw(long long vertices, long long triangles) {
    renderCounters[kCounterDraws] += 1;
    if (vertices > 0) renderCounters[kCounterVertices] += (unsigned long long)vertices;
    if (triangles > 0) renderCounters[kCounterTriangles] += (unsigned long long)triangles;
}

// Texture binds in this code go through here so that the counter stays exact. Binding 0 counts as
// well, so one rlTextureParameters call adds two binds.
void BindTexture(GLenum target, unsigned int id) {
    glBindTexture(target, id);
    renderCounters[kCounterBinds] += 1;
}

// Null data only reserves storage, so it is no upload. Each level, layer or face counts
// separately: a cubemap created with data adds 6.
void CountUpload(const void *data, int width, int height) {
    if (data != nullptr && width > 0 && height > 0) renderCounters[kCounterUploads] += 1;
}

Matrix IdentityMatrix() { return MatrixIdentity(); }

// Column-major float array as GL expects it.
struct Float16 { float v[16]; };
// The Matrix record lies in memory as m0, m4, m8, m12 and so on, row by row, so its address cannot
// go to GL as it is. Listing m0 to m15 in number order yields the columns GL reads.
Float16 ToFloat16(const Matrix &m) {
    Float16 r = { { m.m0, m.m1, m.m2, m.m3, m.m4, m.m5, m.m6, m.m7, m.m8, m.m9, m.m10, m.m11, m.m12, m.m13, m.m14, m.m15 } };
    return r;
}

// Bytes of one level, in 64 bits: a level larger than an int can hold gives 0,
// which the callers take as nothing to upload or read.
long long PixelDataSize(int width, int height, int format) {
    // A negative side gives 0, the same answer as for an unknown uncompressed format, so callers
    // need only one test.
    if (width < 0 || height < 0) return 0;
    int bpp = 0;
    switch (format) {
    case RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: bpp = 8; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
    case RL_PIXELFORMAT_UNCOMPRESSED_R5G6B5:
    case RL_PIXELFORMAT_UNCOMPRESSED_R5G5B5A1:
    case RL_PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: bpp = 16; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: bpp = 32; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8: bpp = 24; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R32: bpp = 32; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32: bpp = 32 * 3; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32: bpp = 32 * 4; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R16: bpp = 16; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16: bpp = 16 * 3; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16A16: bpp = 16 * 4; break;
    case RL_PIXELFORMAT_COMPRESSED_DXT1_RGB:
    case RL_PIXELFORMAT_COMPRESSED_DXT1_RGBA:
    case RL_PIXELFORMAT_COMPRESSED_ETC1_RGB:
    case RL_PIXELFORMAT_COMPRESSED_ETC2_RGB:
    case RL_PIXELFORMAT_COMPRESSED_PVRT_RGB:
    case RL_PIXELFORMAT_COMPRESSED_PVRT_RGBA: bpp = 4; break;
    case RL_PIXELFORMAT_COMPRESSED_DXT3_RGBA:
    case RL_PIXELFORMAT_COMPRESSED_DXT5_RGBA:
    case RL_PIXELFORMAT_COMPRESSED_ETC2_EAC_RGBA:
    case RL_PIXELFORMAT_COMPRESSED_ASTC_4x4_RGBA: bpp = 8; break;
    case RL_PIXELFORMAT_COMPRESSED_ASTC_8x8_RGBA: bpp = 2; break;
    default: break;
    }
    // Widened before the first multiplication. At 32768x32768 with 32 bits per pixel the bit count
    // is 2^35, beyond an int; the result of 4294967296 bytes is then over INT32_MAX and is
    // returned as 0.
    long long bytes = (long long)width * height * bpp / 8;
    // Block formats store whole 4x4 blocks, so a 2x2 DXT1 level occupies 8 bytes where the formula
    // gives 2. Both ranges depend on the order of the pixel format enum.
    if (width < 4 && height < 4) {
        if (format >= RL_PIXELFORMAT_COMPRESSED_DXT1_RGB && format < RL_PIXELFORMAT_COMPRESSED_DXT3_RGBA) bytes = 8;
        else if (format >= RL_PIXELFORMAT_COMPRESSED_DXT3_RGBA && format < RL_PIXELFORMAT_COMPRESSED_ASTC_8x8_RGBA) bytes = 16;
    }
    return bytes > INT32_MAX ? 0 : bytes;
}

bool HasExtension(const char *name) {
    // A core context no longer offers the single extension string, so the names are fetched one by
    // one. The GL functions must already be loaded, which is why rlLoadExtensions calls this only
    // after gladLoadGL.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; i++) {
        const char *ext = (const char *)glGetStringi(GL_EXTENSIONS, (GLuint)i);
        if (ext != nullptr && strcmp(ext, name) == 0) return true;
    }
    return false;
}

// Applies a blend function and equation to colour and alpha separately; every
// blend mode reduces to one such call.
void ApplyBlend(int srcRGB, int dstRGB, int srcAlpha, int dstAlpha, int eqRGB, int eqAlpha) {
    // Only the GPU state changes here. The caller has to flush queued vertices beforehand and
    // record the mode itself, as rlSetBlendMode does. The factors are GL values under a native
    // back end too.
    if (zelmoranNative != nullptr) {
        zelmoranNative->BlendFunc(srcRGB, dstRGB, srcAlpha, dstAlpha, eqRGB, eqAlpha);
        return;
    }
    glBlendFuncSeparate((GLenum)srcRGB, (GLenum)dstRGB, (GLenum)srcAlpha, (GLenum)dstAlpha);
    glBlendEquationSeparate((GLenum)eqRGB, (GLenum)eqAlpha);
}

// Padding that keeps the next quad run starting on a multiple of 4 vertices,
// since quads are drawn with indices computed from the vertex offset.
int DrawCallAlignment(const rlDrawCall &draw) {
    // Lines come in pairs, so the remainder is 0 or 2 and equals the padding needed: 2 vertices
    // get 2 more, 6 get 2 to reach 8, and 4 get none.
    if (draw.mode == RL_LINES) return (draw.vertexCount < 4) ? draw.vertexCount : draw.vertexCount % 4;
    // 3 vertices get 1 and 6 get 2, both ending on a multiple of 4. An exact multiple such as 12
    // gets a full 4, which wastes space but keeps the next run aligned.
    if (draw.mode == RL_TRIANGLES) return (draw.vertexCount < 4) ? 1 : (4 - (draw.vertexCount % 4));
    // Whole quads already end on a multiple of 4.
    return 0;
}

// The input and uniform names are looked up through the RL_DEFAULT_SHADER macros, so they have to
// agree with those. The output names matter too: a custom fragment shader loaded without a vertex
// stage is linked against this one and receives its data under them.
const char *kDefaultVertexShader =
    "#version 330\n"
    "in vec3 vertexPosition;\n"
    "in vec2 vertexTexCoord;\n"
    "in vec4 vertexColor;\n"
    "out vec2 fragTexCoord;\n"
    "out vec4 fragColor;\n"
    "uniform mat4 mvp;\n"
    "void main()\n"
    "{\n"
    "    fragTexCoord = vertexTexCoord;\n"
    "    fragColor = vertexColor;\n"
    "    gl_Position = mvp*vec4(vertexPosition, 1.0);\n"
    "}\n";

// Texel, colDiffuse and vertex colour are multiplied. A batch sets colDiffuse to white, so with
// the white default texture the vertex colour comes out unchanged.
const char *kDefaultFragmentShader =
    "#version 330\n"
    "in vec2 fragTexCoord;\n"
    "in vec4 fragColor;\n"
    "out vec4 finalColor;\n"
    "uniform sampler2D texture0;\n"
    "uniform vec4 colDiffuse;\n"
    "void main()\n"
    "{\n"
    "    vec4 texelColor = texture(texture0, fragTexCoord);\n"
    "    finalColor = texelColor*colDiffuse*fragColor;\n"
    "}\n";

void LoadShaderDefault() {
    RLGL.State.defaultShaderLocs = (int *)RL_CALLOC(RL_MAX_SHADER_LOCATIONS, sizeof(int));
    // The zeros from the allocation would not do, since 0 is a valid location. -1 is what GL
    // itself returns for a missing name, and setting a uniform at -1 has no effect.
    for (int i = 0; i < RL_MAX_SHADER_LOCATIONS; i++) RLGL.State.defaultShaderLocs[i] = -1;
    // Neither this nor the calls below need a back end test, since each dispatches by itself.
    // Unlike custom stages, the two default stages are kept after linking, because
    // rlLoadShaderCode pairs them with a caller's single stage.
    RLGL.State.defaultVShaderId = rlCompileShader(kDefaultVertexShader, GL_VERTEX_SHADER);
    RLGL.State.defaultFShaderId = rlCompileShader(kDefaultFragmentShader, GL_FRAGMENT_SHADER);
    RLGL.State.defaultShaderId = rlLoadShaderProgram(RLGL.State.defaultVShaderId, RLGL.State.defaultFShaderId);
    // When linking fails every location stays -1 and start-up goes on with program 0.
    if (RLGL.State.defaultShaderId > 0) {
        TraceLog(LOG_INFO, "SHADER: [ID %i] Default shader loaded successfully", RLGL.State.defaultShaderId);
        int *locs = RLGL.State.defaultShaderLocs;
        locs[RL_SHADER_LOC_VERTEX_POSITION] = rlGetLocationAttrib(RLGL.State.defaultShaderId, RL_DEFAULT_SHADER_ATTRIB_NAME_POSITION);
        locs[RL_SHADER_LOC_VERTEX_TEXCOORD01] = rlGetLocationAttrib(RLGL.State.defaultShaderId, RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD);
        locs[RL_SHADER_LOC_VERTEX_COLOR] = rlGetLocationAttrib(RLGL.State.defaultShaderId, RL_DEFAULT_SHADER_ATTRIB_NAME_COLOR);
        locs[RL_SHADER_LOC_MATRIX_MVP] = rlGetLocationUniform(RLGL.State.defaultShaderId, RL_DEFAULT_SHADER_UNIFORM_NAME_MVP);
        locs[RL_SHADER_LOC_COLOR_DIFFUSE] = rlGetLocationUniform(RLGL.State.defaultShaderId, RL_DEFAULT_SHADER_UNIFORM_NAME_COLOR);
        locs[RL_SHADER_LOC_MAP_DIFFUSE] = rlGetLocationUniform(RLGL.State.defaultShaderId, RL_DEFAULT_SHADER_SAMPLER2D_NAME_TEXTURE0);
    } else {
        TraceLog(LOG_WARNING, "SHADER: [ID %i] Failed to load default shader", RLGL.State.defaultShaderId);
    }
}

void UnloadShaderDefault() {
    if (zelmoranNative != nullptr) {
        // The device keeps no attachment between shader and program, so nothing is detached.
        rlDisableShader();
        zelmoranNative->DeleteShader(RLGL.State.defaultVShaderId);
        zelmoranNative->DeleteShader(RLGL.State.defaultFShaderId);
        rlUnloadShaderProgram(RLGL.State.defaultShaderId);
        RL_FREE(RLGL.State.defaultShaderLocs);
        RLGL.State.defaultShaderLocs = nullptr;
        TraceLog(LOG_INFO, "SHADER: [ID %i] Default shader unloaded successfully", RLGL.State.defaultShaderId);
        return;
    }
    // GL postpones deleting a program that is still in use, so it is released first.
    glUseProgram(0);
    glDetachShader(RLGL.State.defaultShaderId, RLGL.State.defaultVShaderId);
    glDetachShader(RLGL.State.defaultShaderId, RLGL.State.defaultFShaderId);
    glDeleteShader(RLGL.State.defaultVShaderId);
    glDeleteShader(RLGL.State.defaultFShaderId);
    glDeleteProgram(RLGL.State.defaultShaderId);
    // currentShaderLocs may still hold this same array. rlglClose wipes the whole state soon
    // afterwards, and nothing may draw in between.
    RL_FREE(RLGL.State.defaultShaderLocs);
    RLGL.State.defaultShaderLocs = nullptr;
    TraceLog(LOG_INFO, "SHADER: [ID %i] Default shader unloaded successfully", RLGL.State.defaultShaderId);
}

void ResetBatchAfterDraw(rlRenderBatch *batch);

// A name that is released may come back for another object.
void ForgetExtraTextures(unsigned int texture, unsigned int program) {
    // Passing 0 for either argument means "do not match on this one". Clearing the texture id
    // alone frees the slot. Without it, a new texture that received the old name would look
    // already assigned and be bound at flushes.
    RlglState &s = RLGL.State;
    for (int i = 0; i < RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS; i++) {
        const bool released = (texture != 0 && s.activeTextureId[i] == texture) ||
                              (program != 0 && s.activeTextureProgram[i] == program);
        if (released) s.activeTextureId[i] = 0;
    }
}

const char *GlErrorName(GLenum err) {
    switch (err) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return "GL_UNKNOWN";
    }
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- matrices

void rlMatrixMode(int mode) {
    // Any other mode is recorded but leaves the matrix selection as it was.
    if (mode == RL_PROJECTION) RLGL.State.currentMatrix = &RLGL.State.projection;
    else if (mode == RL_MODELVIEW) RLGL.State.currentMatrix = &RLGL.State.modelview;
    RLGL.State.currentMatrixMode = mode;
}

void rlPushMatrix(void) {
    // On a full stack nothing is saved and the current matrix stays selected.
    if (RLGL.State.stackCounter >= RL_MAX_MATRIX_STACK_SIZE) {
        TraceLog(LOG_ERROR, "RLGL: Matrix stack overflow (RL_MAX_MATRIX_STACK_SIZE)");
        return;
    }
    // While a matrix is pushed in model-view mode, edits go to transform rather than modelview.
    // The uniform sent at the flush thus stays the same for the whole batch, and a push needs no
    // flush.
    if (RLGL.State.currentMatrixMode == RL_MODELVIEW) {
        RLGL.State.transformRequired = true;
        RLGL.State.currentMatrix = &RLGL.State.transform;
    }
    // The redirect above comes first, so the first push in model-view mode saves transform, not
    // modelview, and the matching pop puts transform back to what it was.
    RLGL.State.stack[RLGL.State.stackCounter] = *RLGL.State.currentMatrix;
    RLGL.State.stackCounter++;
}

void rlPopMatrix(void) {
    // A pop on an empty stack restores nothing.
    if (RLGL.State.stackCounter > 0) {
        *RLGL.State.currentMatrix = RLGL.State.stack[RLGL.State.stackCounter - 1];
        RLGL.State.stackCounter--;
    }
    // With the last model-view entry gone, edits reach modelview again and vertices are stored
    // untransformed. The mode test keeps a projection pop from ending this redirect.
    if (RLGL.State.stackCounter == 0 && RLGL.State.currentMatrixMode == RL_MODELVIEW) {
        RLGL.State.currentMatrix = &RLGL.State.modelview;
        RLGL.State.transformRequired = false;
    }
}

void rlLoadIdentity(void) { *RLGL.State.currentMatrix = IdentityMatrix(); }

// The new matrix goes on the left, so the operation given last is applied to vertices first, as in
// classic OpenGL. After rlTranslatef(10, 0, 0) and rlScalef(2, 2, 2), the point (1, 0, 0) is
// scaled to 2 and then moved to 12.
void rlTranslatef(float x, float y, float z) {
    *RLGL.State.currentMatrix = MatrixMultiply(MatrixTranslate(x, y, z), *RLGL.State.currentMatrix);
}

// The angle is in degrees.
void rlRotatef(float angle, float x, float y, float z) {
    Vector3 axis = { x, y, z };
    *RLGL.State.currentMatrix = MatrixMultiply(MatrixRotate(axis, angle * DEG2RAD), *RLGL.State.currentMatrix);
}

void rlScalef(float x, float y, float z) {
    *RLGL.State.currentMatrix = MatrixMultiply(MatrixScale(x, y, z), *RLGL.State.currentMatrix);
}

// matf is column by column, as OpenGL takes it, while the initialiser fills the record row by row.
// matf[12] is therefore fourth in the list and lands in m12, the x translation.
void rlMultMatrixf(const float *matf) {
    Matrix mat = { matf[0], matf[4], matf[8], matf[12], matf[1], matf[5], matf[9], matf[13],
                   matf[2], matf[6], matf[10], matf[14], matf[3], matf[7], matf[11], matf[15] };
    *RLGL.State.currentMatrix = MatrixMultiply(mat, *RLGL.State.currentMatrix);
}

// Here the new matrix goes on the right, so it acts after what is already there. Following
// rlLoadIdentity the order makes no difference.
void rlFrustum(double left, double right, double bottom, double top, double znear, double zfar) {
    *RLGL.State.currentMatrix = MatrixMultiply(*RLGL.State.currentMatrix, MatrixFrustum(left, right, bottom, top, znear, zfar));
}

void rlOrtho(double left, double right, double bottom, double top, double znear, double zfar) {
    *RLGL.State.currentMatrix = MatrixMultiply(*RLGL.State.currentMatrix, MatrixOrtho(left, right, bottom, top, znear, zfar));
}

void rlViewport(int x, int y, int width, int height) {
    ZELMORAN_NATIVE(rlViewport, x, y, width, height);
    glViewport(x, y, width, height);
}

void rlSetClipPlanes(double nearPlane, double farPlane) {
    rlCullDistanceNear = nearPlane;
    rlCullDistanceFar = farPlane;
}
double rlGetCullDistanceNear(void) { return rlCullDistanceNear; }
double rlGetCullDistanceFar(void) { return rlCullDistanceFar; }

Matrix rlGetMatrixModelview(void) { return RLGL.State.modelview; }
Matrix rlGetMatrixProjection(void) { return RLGL.State.projection; }
Matrix rlGetMatrixTransform(void) {
    // Returned whether or not a push is active; vertices pass through it only while
    // transformRequired is set.
    return RLGL.State.transform;
}
// The mask keeps the index within the two entries: 2 reads entry 0 and -1 reads entry 1.
Matrix rlGetMatrixProjectionStereo(int eye) { return RLGL.State.projectionStereo[eye & 1]; }
Matrix rlGetMatrixViewOffsetStereo(int eye) { return RLGL.State.viewOffsetStereo[eye & 1]; }
void rlSetMatrixProjection(Matrix proj) { RLGL.State.projection = proj; }
void rlSetMatrixModelview(Matrix view) { RLGL.State.modelview = view; }
// The first argument is stored at index 0, the eye whose viewport starts at x = 0.
void rlSetMatrixProjectionStereo(Matrix right, Matrix left) {
    RLGL.State.projectionStereo[0] = right;
    RLGL.State.projectionStereo[1] = left;
}
void rlSetMatrixViewOffsetStereo(Matrix right, Matrix left) {
    RLGL.State.viewOffsetStereo[0] = right;
    RLGL.State.viewOffsetStereo[1] = left;
}

// ---------------------------------------------------------------- immediate mode

void rlBegin(int mode) {
    // A draw call is a run of vertices with one mode and one texture. The open one is
    // draws[drawCounter - 1]; drawCounter never falls below 1, so that index is valid.
    rlRenderBatch *batch = RLGL.currentBatch;
    rlDrawCall &last = batch->draws[batch->drawCounter - 1];
    // Starting again in the same mode simply continues the open run with its texture, which is how
    // many shapes end up in one GPU draw.
    if (last.mode != mode) {
        if (last.vertexCount > 0) {
            last.vertexAlignment = DrawCallAlignment(last);
            // When the padding still fits, it is skipped in the buffers and a new entry opens: a
            // run of 3 triangle vertices is padded by 1, so the next starts at vertex 4. When it
            // does not fit, the check has flushed and left one empty entry, so nothing must be
            // added.
            if (!rlCheckRenderBatchLimit(last.vertexAlignment)) {
                RLGL.State.vertexCounter += last.vertexAlignment;
                batch->drawCounter++;
            }
        }
        // Flushing resets drawCounter to 1, so the entry is looked up again below; `last` may no
        // longer be the open one.
        if (batch->drawCounter >= RL_DEFAULT_BATCH_DRAWCALLS) rlDrawRenderBatch(batch);
        rlDrawCall &draw = batch->draws[batch->drawCounter - 1];
        draw.mode = mode;
        draw.vertexCount = 0;
        // A change of mode drops the texture. rlSetTexture opens a new entry as RL_QUADS, which a
        // following rlBegin(RL_QUADS) leaves alone; for lines or triangles the texture has to be
        // set after rlBegin.
        draw.textureId = RLGL.State.defaultTextureId;
    }
}

// The depth restarts at -1 after each flush, so about 20000 calls bring it up to 0. Only
// rlVertex2f and rlVertex2i read it; rlVertex3f takes the z it is given.
void rlEnd(void) {
    // Later primitives sit slightly in front, so depth-tested 2D keeps drawing order.
    RLGL.currentBatch->currentDepth += (1.0f / 20000.0f);
}

void rlVertex3f(float x, float y, float z) {
    float tx = x, ty = y, tz = z;
    // Only the upper three rows are used and no division by w takes place, so the transform may
    // move, turn and scale but not project.
    if (RLGL.State.transformRequired) {
        const Matrix &t = RLGL.State.transform;
        tx = t.m0 * x + t.m4 * y + t.m8 * z + t.m12;
        ty = t.m1 * x + t.m5 * y + t.m9 * z + t.m13;
        tz = t.m2 * x + t.m6 * y + t.m10 * z + t.m14;
    }
    rlRenderBatch *batch = RLGL.currentBatch;
    // A primitive is never split across batches: flush only on a primitive boundary.
    if (RLGL.State.vertexCounter > batch->vertexBuffer[batch->currentBuffer].elementCount * 4 - 4) {
        const rlDrawCall &draw = batch->draws[batch->drawCounter - 1];
        // The test above passes once fewer than 4 vertices are free. With 100 elements, that is
        // 400 vertices, it begins at 397, and 397 + 3 already meets the limit. So any complete
        // primitive leads to a flush here, which keeps the mode and texture for what follows.
        if (draw.mode == RL_LINES && draw.vertexCount % 2 == 0) rlCheckRenderBatchLimit(2 + 1);
        else if (draw.mode == RL_TRIANGLES && draw.vertexCount % 3 == 0) rlCheckRenderBatchLimit(3 + 1);
        else if (draw.mode == RL_QUADS && draw.vertexCount % 4 == 0) rlCheckRenderBatchLimit(4 + 1);
    }
    // Looked up only now, because a flush moves on to another buffer and sets the counter back to
    // 0.
    rlVertexBuffer &vb = batch->vertexBuffer[batch->currentBuffer];
    int n = RLGL.State.vertexCounter;
    if (n >= vb.elementCount * 4) return;  // Out of room mid-primitive; drop rather than overrun.
    vb.vertices[3 * n] = tx;
    vb.vertices[3 * n + 1] = ty;
    vb.vertices[3 * n + 2] = tz;
    // Texture coordinate, normal and colour are the values last set, copied into each vertex. They
    // must therefore be set before the vertex they belong to, and they carry over to later ones.
    vb.texcoords[2 * n] = RLGL.State.texcoordx;
    vb.texcoords[2 * n + 1] = RLGL.State.texcoordy;
    vb.normals[3 * n] = RLGL.State.normalx;
    vb.normals[3 * n + 1] = RLGL.State.normaly;
    vb.normals[3 * n + 2] = RLGL.State.normalz;
    vb.colors[4 * n] = RLGL.State.colorr;
    vb.colors[4 * n + 1] = RLGL.State.colorg;
    vb.colors[4 * n + 2] = RLGL.State.colorb;
    vb.colors[4 * n + 3] = RLGL.State.colora;
    RLGL.State.vertexCounter++;
    // Both counters go up together: vertexCounter places the next write, vertexCount tells the
    // flush how much this run draws.
    batch->draws[batch->drawCounter - 1].vertexCount++;
}

void rlVertex2f(float x, float y) { rlVertex3f(x, y, RLGL.currentBatch->currentDepth); }
void rlVertex2i(int x, int y) { rlVertex3f((float)x, (float)y, RLGL.currentBatch->currentDepth); }

void rlTexCoord2f(float x, float y) {
    RLGL.State.texcoordx = x;
    RLGL.State.texcoordy = y;
}

void rlNormal3f(float x, float y, float z) {
    float nx = x, ny = y, nz = z;
    if (RLGL.State.transformRequired) {
        const Matrix &t = RLGL.State.transform;
        // No translation is added, since a normal is a direction. The length is brought back to 1
        // below because a scale in the transform would have changed it.
        nx = t.m0 * x + t.m4 * y + t.m8 * z;
        ny = t.m1 * x + t.m5 * y + t.m9 * z;
        nz = t.m2 * x + t.m6 * y + t.m10 * z;
    }
    float length = sqrtf(nx * nx + ny * ny + nz * nz);
    // A zero vector stays zero instead of being divided by its length.
    if (length != 0.0f) {
        float il = 1.0f / length;
        nx *= il; ny *= il; nz *= il;
    }
    RLGL.State.normalx = nx;
    RLGL.State.normaly = ny;
    RLGL.State.normalz = nz;
}

void rlColor4ub(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    RLGL.State.colorr = r;
    RLGL.State.colorg = g;
    RLGL.State.colorb = b;
    RLGL.State.colora = a;
}
void rlColor4f(float r, float g, float b, float a) {
    // The fraction is cut off, not rounded: 0.5 becomes 127. Inputs are expected between 0 and 1,
    // as nothing here clamps them.
    rlColor4ub((unsigned char)(r * 255), (unsigned char)(g * 255), (unsigned char)(b * 255), (unsigned char)(a * 255));
}
void rlColor3f(float x, float y, float z) { rlColor4f(x, y, z, 1.0f); }

// ---------------------------------------------------------------- state

bool rlEnableVertexArray(unsigned int vaoId) {
    ZELMORAN_NATIVE(rlEnableVertexArray, vaoId);
    // Vertex array objects are part of the core profile, so on this path the answer does not vary.
    glBindVertexArray(vaoId);
    return true;
}
void rlDisableVertexArray(void) {
    ZELMORAN_NATIVE(rlDisableVertexArray);
    glBindVertexArray(0);
}
void rlEnableVertexBuffer(unsigned int id) {
    ZELMORAN_NATIVE(rlEnableVertexBuffer, id);
    glBindBuffer(GL_ARRAY_BUFFER, id);
}
void rlDisableVertexBuffer(void) {
    ZELMORAN_NATIVE(rlDisableVertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
void rlEnableVertexBufferElement(unsigned int id) {
    ZELMORAN_NATIVE(rlEnableVertexBufferElement, id);
    // GL keeps the index buffer binding inside the bound vertex array object. Binding or unbinding
    // one while an object is bound therefore changes what that object draws with later.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, id);
}
void rlDisableVertexBufferElement(void) {
    ZELMORAN_NATIVE(rlDisableVertexBufferElement);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
void rlEnableVertexAttribute(unsigned int index) {
    ZELMORAN_NATIVE(rlEnableVertexAttribute, index);
    glEnableVertexAttribArray(index);
}
void rlDisableVertexAttribute(unsigned int index) {
    ZELMORAN_NATIVE(rlDisableVertexAttribute, index);
    glDisableVertexAttribArray(index);
}

void rlActiveTextureSlot(int slot) {
    ZELMORAN_NATIVE(rlActiveTextureSlot, slot);
    // The slot counts from 0. Later texture binds act on the chosen unit, and a batch flush
    // selects unit 0 again.
    glActiveTexture(GL_TEXTURE0 + (GLenum)slot);
}
void rlEnableTexture(unsigned int id) {
    ZELMORAN_NATIVE(rlEnableTexture, id);
    BindTexture(GL_TEXTURE_2D, id);
}
void rlDisableTexture(void) {
    ZELMORAN_NATIVE(rlDisableTexture);
    BindTexture(GL_TEXTURE_2D, 0);
}
void rlEnableTextureCubemap(unsigned int id) {
    ZELMORAN_NATIVE(rlEnableTextureCubemap, id);
    BindTexture(GL_TEXTURE_CUBE_MAP, id);
}
void rlDisableTextureCubemap(void) {
    ZELMORAN_NATIVE(rlDisableTextureCubemap);
    BindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

static void SetTextureParameter(GLenum target, unsigned int id, int param, int value) {
    // GL of this version edits the bound texture, so the texture is bound here and the target is
    // left empty at the end. Whatever the caller had bound on the active unit has to be bound
    // again.
    BindTexture(target, id);
    // Every parameter change starts from no anisotropy, so a later wrap or
    // filter change drops one set earlier, as the native back ends do.
    if (RLGL.ExtSupported.texAnisoFilter) glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    switch (param) {
    case RL_TEXTURE_WRAP_S:
    case RL_TEXTURE_WRAP_T:
        // The one wrap value that needs an extension. Without it the texture keeps its earlier
        // wrap mode and a warning is logged.
        if (value == RL_TEXTURE_WRAP_MIRROR_CLAMP) {
            if (RLGL.ExtSupported.texMirrorClamp) glTexParameteri(target, (GLenum)param, value);
            else TraceLog(LOG_WARNING, "GL: Clamp mirror wrap mode not supported (GL_MIRROR_CLAMP_EXT)");
        } else {
            glTexParameteri(target, (GLenum)param, value);
        }
        break;
    case RL_TEXTURE_MAG_FILTER:
    case RL_TEXTURE_MIN_FILTER: glTexParameteri(target, (GLenum)param, value); break;
    case RL_TEXTURE_FILTER_ANISOTROPIC:
        // With a limit of 16, a request of 8 is set as it is, while 32 logs a warning and sets 16.
        // A limit of 0 means no support, and then only the warning is given.
        if ((float)value <= RLGL.ExtSupported.maxAnisotropyLevel) {
            glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, (float)value);
        } else if (RLGL.ExtSupported.maxAnisotropyLevel > 0.0f) {
            TraceLog(LOG_WARNING, "GL: Maximum anisotropic filter level supported is %iX", (int)RLGL.ExtSupported.maxAnisotropyLevel);
            glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, RLGL.ExtSupported.maxAnisotropyLevel);
        } else {
            TraceLog(LOG_WARNING, "GL: Anisotropic filtering not supported");
        }
        break;
    // The interface takes an int, so the bias arrives in hundredths: 50 means 0.5.
    case RL_TEXTURE_MIPMAP_BIAS_RATIO: glTexParameterf(target, GL_TEXTURE_LOD_BIAS, (float)value / 100.0f); break;
    default: break;
    }
    BindTexture(target, 0);
}

void rlTextureParameters(unsigned int id, int param, int value) {
    ZELMORAN_NATIVE(rlTextureParameters, id, param, value);
    SetTextureParameter(GL_TEXTURE_2D, id, param, value);
}
void rlCubemapParameters(unsigned int id, int param, int value) {
    ZELMORAN_NATIVE(rlCubemapParameters, id, param, value);
    SetTextureParameter(GL_TEXTURE_CUBE_MAP, id, param, value);
}

void rlEnableShader(unsigned int id) {
    // Kept under a table too: the extra textures given next belong to this program.
    RLGL.State.programInUse = id;
    ZELMORAN_NATIVE(rlEnableShader, id);
    glUseProgram(id);
}
void rlDisableShader(void) {
    RLGL.State.programInUse = 0;
    ZELMORAN_NATIVE(rlDisableShader);
    glUseProgram(0);
}

void rlEnableFramebuffer(unsigned int id) {
    ZELMORAN_NATIVE(rlEnableFramebuffer, id);
    glBindFramebuffer(GL_FRAMEBUFFER, id);
}
void rlDisableFramebuffer(void) {
    ZELMORAN_NATIVE(rlDisableFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
unsigned int rlGetActiveFramebuffer(void) {
    ZELMORAN_NATIVE(rlGetActiveFramebuffer);
    GLint id = 0;
    // rlEnableFramebuffer binds the read and draw sides together, but rlBindFramebuffer may set
    // them apart. This reports the draw side.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &id);
    return (unsigned int)id;
}

void rlActiveDrawBuffers(int count) {
    ZELMORAN_NATIVE(rlActiveDrawBuffers, count);
    // The list below names all eight attachments in order, and GL reads the first `count` of them.
    // Both a count above 8 and one below 1 leave the draw buffers as they were and only log.
    if (count > 0) {
        if (count > 8) {
            TraceLog(LOG_WARNING, "GL: Max color buffers limited to 8");
        } else {
            GLenum buffers[8];
            for (int i = 0; i < 8; i++) buffers[i] = GL_COLOR_ATTACHMENT0 + (GLenum)i;
            glDrawBuffers(count, buffers);
        }
    } else {
        TraceLog(LOG_WARNING, "GL: One color buffer active by default");
    }
}

void rlBlitFramebuffer(int srcX, int srcY, int srcWidth, int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight, int bufferMask) {
    ZELMORAN_NATIVE(rlBlitFramebuffer, srcX, srcY, srcWidth, srcHeight, dstX, dstY, dstWidth, dstHeight, bufferMask);
    // GL accepts no other filter than nearest when the mask includes depth or stencil, so this one
    // works for every mask.
    glBlitFramebuffer(srcX, srcY, srcWidth, srcHeight, dstX, dstY, dstWidth, dstHeight, (GLbitfield)bufferMask, GL_NEAREST);
}
void rlBindFramebuffer(unsigned int target, unsigned int framebuffer) {
    ZELMORAN_NATIVE(rlBindFramebuffer, target, framebuffer);
    glBindFramebuffer(target, framebuffer);
}

// The switches from here to the smooth lines do not flush the batch. Vertices already queued are
// drawn with whatever is set when the flush comes, so a caller that wants the old state for them
// runs rlDrawRenderBatchActive first.
void rlEnableColorBlend(void) {
    ZELMORAN_NATIVE(rlEnableColorBlend);
    glEnable(GL_BLEND);
}
void rlDisableColorBlend(void) {
    ZELMORAN_NATIVE(rlDisableColorBlend);
    glDisable(GL_BLEND);
}
void rlEnableDepthTest(void) {
    ZELMORAN_NATIVE(rlEnableDepthTest);
    glEnable(GL_DEPTH_TEST);
}
void rlDisableDepthTest(void) {
    ZELMORAN_NATIVE(rlDisableDepthTest);
    glDisable(GL_DEPTH_TEST);
}
void rlEnableDepthMask(void) {
    ZELMORAN_NATIVE(rlEnableDepthMask);
    glDepthMask(GL_TRUE);
}
void rlDisableDepthMask(void) {
    ZELMORAN_NATIVE(rlDisableDepthMask);
    // GL applies this mask to clears too, so rlClearScreenBuffers leaves the depth buffer alone
    // until the mask is back on.
    glDepthMask(GL_FALSE);
}
void rlEnableBackfaceCulling(void) {
    ZELMORAN_NATIVE(rlEnableBackfaceCulling);
    glEnable(GL_CULL_FACE);
}
void rlDisableBackfaceCulling(void) {
    ZELMORAN_NATIVE(rlDisableBackfaceCulling);
    glDisable(GL_CULL_FACE);
}
void rlColorMask(bool r, bool g, bool b, bool a) {
    ZELMORAN_NATIVE(rlColorMask, r, g, b, a);
    glColorMask(r, g, b, a);
}
void rlSetCullFace(int mode) {
    ZELMORAN_NATIVE(rlSetCullFace, mode);
    // Any other value leaves the culled side as it was. Front means counter-clockwise, as rlglInit
    // sets it on this path.
    if (mode == RL_CULL_FACE_BACK) glCullFace(GL_BACK);
    else if (mode == RL_CULL_FACE_FRONT) glCullFace(GL_FRONT);
}
void rlEnableScissorTest(void) {
    ZELMORAN_NATIVE(rlEnableScissorTest);
    glEnable(GL_SCISSOR_TEST);
}
void rlDisableScissorTest(void) {
    ZELMORAN_NATIVE(rlDisableScissorTest);
    glDisable(GL_SCISSOR_TEST);
}
void rlScissor(int x, int y, int width, int height) {
    ZELMORAN_NATIVE(rlScissor, x, y, width, height);
    glScissor(x, y, width, height);
}
void rlEnableWireMode(void) {
    ZELMORAN_NATIVE(rlEnableWireMode);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}
void rlEnablePointMode(void) {
    ZELMORAN_NATIVE(rlEnablePointMode);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
}
void rlDisableWireMode(void) {
    ZELMORAN_NATIVE(rlDisableWireMode);
    // Fill is the normal state, so this call ends the point mode as well as the wire mode.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
void rlSetLineWidth(float width) {
    ZELMORAN_NATIVE(rlSetLineWidth, width);
    glLineWidth(width);
}
float rlGetLineWidth(void) {
    ZELMORAN_NATIVE(rlGetLineWidth);
    float width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    return width;
}
void rlEnableSmoothLines(void) {
    ZELMORAN_NATIVE(rlEnableSmoothLines);
    glEnable(GL_LINE_SMOOTH);
}
void rlDisableSmoothLines(void) {
    ZELMORAN_NATIVE(rlDisableSmoothLines);
    glDisable(GL_LINE_SMOOTH);
}
// Only a flag: rlDrawRenderBatch reads it at the flush, so it governs everything still queued at
// that moment.
void rlEnableStereoRender(void) { RLGL.State.stereoRender = true; }
void rlDisableStereoRender(void) { RLGL.State.stereoRender = false; }
bool rlIsStereoRenderEnabled(void) { return RLGL.State.stereoRender; }

void rlClearColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    ZELMORAN_NATIVE(rlClearColor, r, g, b, a);
    glClearColor((float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, (float)a / 255.0f);
}
void rlClearScreenBuffers(void) {
    ZELMORAN_NATIVE(rlClearScreenBuffers);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void rlCheckErrors(void) {
    ZELMORAN_NATIVE(rlCheckErrors);
    // GL can hold several error flags at once and each call returns and clears one, so the loop
    // runs until none is left.
    for (;;) {
        GLenum err = glGetError();
        if (err == GL_NO_ERROR) break;
        TraceLog(LOG_WARNING, "GL: Error detected: %s", GlErrorName(err));
    }
}

void rlSetBlendMode(int mode) {
    RlglState &s = RLGL.State;
    bool custom = (mode == RL_BLEND_CUSTOM || mode == RL_BLEND_CUSTOM_SEPARATE);
    // The same mode returns early and keeps the batch growing. A custom mode is the exception when
    // its factors have changed since they were last applied.
    if (s.currentBlendMode == mode && !(custom && s.glCustomBlendModeModified)) return;
    // Queued vertices belong to the old mode, so they have to be drawn before the GPU state
    // changes.
    rlDrawRenderBatch(RLGL.currentBatch);
    switch (mode) {
    case RL_BLEND_ALPHA: ApplyBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_FUNC_ADD); break;
    case RL_BLEND_ADDITIVE: ApplyBlend(GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD, GL_FUNC_ADD); break;
    case RL_BLEND_MULTIPLIED: ApplyBlend(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_FUNC_ADD); break;
    case RL_BLEND_ADD_COLORS: ApplyBlend(GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, GL_FUNC_ADD); break;
    // GL_FUNC_SUBTRACT takes the destination from the source: drawing 0.8 over 0.3 leaves 0.5.
    case RL_BLEND_SUBTRACT_COLORS: ApplyBlend(GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_SUBTRACT, GL_FUNC_SUBTRACT); break;
    case RL_BLEND_ALPHA_PREMULTIPLY: ApplyBlend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_FUNC_ADD); break;
    case RL_BLEND_CUSTOM:
        ApplyBlend(s.glBlendSrcFactor, s.glBlendDstFactor, s.glBlendSrcFactor, s.glBlendDstFactor, s.glBlendEquation, s.glBlendEquation);
        break;
    case RL_BLEND_CUSTOM_SEPARATE:
        ApplyBlend(s.glBlendSrcFactorRGB, s.glBlendDestFactorRGB, s.glBlendSrcFactorAlpha, s.glBlendDestFactorAlpha,
                   s.glBlendEquationRGB, s.glBlendEquationAlpha);
        break;
    default: break;
    }
    s.currentBlendMode = mode;
    s.glCustomBlendModeModified = false;
}

void rlSetBlendFactors(int glSrcFactor, int glDstFactor, int glEquation) {
    RlglState &s = RLGL.State;
    // Equal values leave the flag alone, so repeating the same factors every frame causes no extra
    // flush. New ones take effect at the next rlSetBlendMode(RL_BLEND_CUSTOM).
    if (s.glBlendSrcFactor != glSrcFactor || s.glBlendDstFactor != glDstFactor || s.glBlendEquation != glEquation) {
        s.glBlendSrcFactor = glSrcFactor;
        s.glBlendDstFactor = glDstFactor;
        s.glBlendEquation = glEquation;
        s.glCustomBlendModeModified = true;
    }
}

void rlSetBlendFactorsSeparate(int glSrcRGB, int glDstRGB, int glSrcAlpha, int glDstAlpha, int glEqRGB, int glEqAlpha) {
    RlglState &s = RLGL.State;
    // As in rlSetBlendFactors, but for RL_BLEND_CUSTOM_SEPARATE. Both setters raise the same flag.
    if (s.glBlendSrcFactorRGB != glSrcRGB || s.glBlendDestFactorRGB != glDstRGB || s.glBlendSrcFactorAlpha != glSrcAlpha ||
        s.glBlendDestFactorAlpha != glDstAlpha || s.glBlendEquationRGB != glEqRGB || s.glBlendEquationAlpha != glEqAlpha) {
        s.glBlendSrcFactorRGB = glSrcRGB;
        s.glBlendDestFactorRGB = glDstRGB;
        s.glBlendSrcFactorAlpha = glSrcAlpha;
        s.glBlendDestFactorAlpha = glDstAlpha;
        s.glBlendEquationRGB = glEqRGB;
        s.glBlendEquationAlpha = glEqAlpha;
        s.glCustomBlendModeModified = true;
    }
}

// ---------------------------------------------------------------- set-up

void rlglInit(int width, int height) {
    // On OpenGL, rlLoadExtensions must have run, since the calls below go through function
    // pointers it loads. The order here matters as well: the texture and the shader come before
    // the batch, which reads both.
    bool native = zelmoranNative != nullptr;
    // The device has to exist before the first object is made. On failure nothing has been created
    // and currentBatch is still null.
    if (native && !zelmoranNative->Init(width, height)) {
        TraceLog(LOG_FATAL, "RLGL: native graphics backend initialization failed");
        return;
    }
    unsigned char pixels[4] = { 255, 255, 255, 255 };
    RLGL.State.defaultTextureId = rlLoadTexture(pixels, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    if (RLGL.State.defaultTextureId != 0) TraceLog(LOG_INFO, "TEXTURE: [ID %i] Default texture loaded successfully", RLGL.State.defaultTextureId);
    else TraceLog(LOG_WARNING, "TEXTURE: Failed to load default texture");

    LoadShaderDefault();
    // rlLoadRenderBatch takes its attribute locations from the current shader, so this has to be
    // set before the batch is built.
    RLGL.State.currentShaderId = RLGL.State.defaultShaderId;
    RLGL.State.currentShaderLocs = RLGL.State.defaultShaderLocs;

    // The batch feeds normals at their fixed attribute slot, which the default
    // shader does not declare, so borrow the slot while the batch is built.
    RLGL.State.currentShaderLocs[RL_SHADER_LOC_VERTEX_NORMAL] = RL_DEFAULT_SHADER_ATTRIB_LOCATION_NORMAL;
    RLGL.defaultBatch = rlLoadRenderBatch(RL_DEFAULT_BATCH_BUFFERS, RL_DEFAULT_BATCH_BUFFER_ELEMENTS);
    // Put back to the truth, so the default shader is again recorded as having no normal input.
    RLGL.State.currentShaderLocs[RL_SHADER_LOC_VERTEX_NORMAL] = -1;
    RLGL.currentBatch = &RLGL.defaultBatch;

    for (int i = 0; i < RL_MAX_MATRIX_STACK_SIZE; i++) RLGL.State.stack[i] = IdentityMatrix();
    RLGL.State.stackCounter = 0;
    RLGL.State.transform = IdentityMatrix();
    RLGL.State.projection = IdentityMatrix();
    RLGL.State.modelview = IdentityMatrix();
    // From here on the matrix functions have something to write to.
    RLGL.State.currentMatrix = &RLGL.State.modelview;
    RLGL.State.currentMatrixMode = RL_MODELVIEW;
    RLGL.State.transformRequired = false;
    RLGL.State.currentBlendMode = RL_BLEND_ALPHA;

    if (native) {
        // The device starts in raylib's state; depth function, winding and
        // seamless cubemaps are its own defaults.
        rlDisableDepthTest();
        zelmoranNative->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_FUNC_ADD);
        rlEnableColorBlend();
        rlSetCullFace(RL_CULL_FACE_BACK);
        rlEnableBackfaceCulling();
        // The size is stored by each path on its own because the native one returns early.
        RLGL.State.framebufferWidth = width;
        RLGL.State.framebufferHeight = height;
        TraceLog(LOG_INFO, "RLGL: Default native state initialized successfully");
        rlClearColor(0, 0, 0, 255);
        rlClearScreenBuffers();
        return;
    }

    // Lets a fragment at equal depth replace the earlier one, where GL's own default of "less"
    // would reject it. It has no effect until rlEnableDepthTest is called.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);
    ApplyBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_FUNC_ADD);
    glEnable(GL_BLEND);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    // Filtering then blends across the edges of neighbouring cube faces instead of showing a seam.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

    RLGL.State.framebufferWidth = width;
    RLGL.State.framebufferHeight = height;
    TraceLog(LOG_INFO, "RLGL: Default OpenGL state initialized successfully");

    glClearDepth(1.0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void rlglClose(void) {
    // Runs first, while the back end and its objects are still there.
    ZelmoranGpuTimingShutdown();
    rlUnloadRenderBatch(RLGL.defaultBatch);
    // rlUnloadRenderBatch received a copy, so this record still held the freed pointers. With
    // currentBatch null as well, a late rlDrawRenderBatchActive finds no batch and returns.
    RLGL.defaultBatch = rlRenderBatch{};
    RLGL.currentBatch = nullptr;
    UnloadShaderDefault();
    if (zelmoranNative != nullptr) rlUnloadTexture(RLGL.State.defaultTextureId);
    else glDeleteTextures(1, &RLGL.State.defaultTextureId);
    TraceLog(LOG_INFO, "TEXTURE: [ID %i] Default texture unloaded successfully", RLGL.State.defaultTextureId);
    // Has to come after the releases and log lines above, which read their ids from this state.
    RLGL.State = RlglState{};
    // The device goes last: everything above released its objects through it.
    if (zelmoranNative != nullptr) zelmoranNative->Close();
}

// Decides what the rest may use, so it belongs before rlglInit. A loader that fails is only logged
// here.
void rlLoadExtensions(void *loader) {
    if (zelmoranNative != nullptr) {
        // No GL context exists; the emulation offers what a GL 3.3 core context does.
        RlglExtensions &ext = RLGL.ExtSupported;
        // Starting from a fresh record keeps nothing from an earlier call, which matters when the
        // back end was changed in between.
        ext = RlglExtensions{};
        ext.vao = true;
        ext.instancing = true;
        ext.texNPOT = true;
        ext.texDepth = true;
        ext.texFloat32 = true;
        ext.texFloat16 = true;
        ext.texMirrorClamp = true;
        ext.texAnisoFilter = true;
        ext.maxAnisotropyLevel = 16.0f;
        ext.maxDepthBits = 32;
        // GPU timing runs unchanged over the table's timers.
        zelmoranInstallNativeQueryShims();
        TraceLog(LOG_INFO, "RLGL: native backend, OpenGL 3.3 capabilities reported");
        return;
    }
    if (gladLoadGL((GLADloadfunc)loader) == 0) TraceLog(LOG_WARNING, "GLAD: Cannot load OpenGL extensions");
    else TraceLog(LOG_INFO, "GLAD: OpenGL extensions loaded successfully");

    RlglExtensions &ext = RLGL.ExtSupported;
    ext = RlglExtensions{};
    ext.vao = true;
    ext.instancing = true;
    ext.texNPOT = true;
    ext.texFloat32 = true;
    ext.texFloat16 = true;
    ext.texDepth = true;
    ext.maxDepthBits = 32;
    // Two extensions offer the same feature with the same enum values, so either one will do.
    ext.texAnisoFilter = HasExtension("GL_EXT_texture_filter_anisotropic") || HasExtension("GL_ARB_texture_filter_anisotropic");
    ext.texMirrorClamp = HasExtension("GL_EXT_texture_mirror_clamp") || HasExtension("GL_ARB_texture_mirror_clamp_to_edge") ||
                         HasExtension("GL_ATI_texture_mirror_once");
    // Asked only when the extension is there, as the query would otherwise raise a GL error; the
    // level then stays at 0.
    if (ext.texAnisoFilter) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &ext.maxAnisotropyLevel);

    // The query writes through a pointer, so a small lambda turns it into a value that fits in the
    // argument list.
    TraceLog(LOG_INFO, "GL: Supported extensions count: %i", [] { GLint n = 0; glGetIntegerv(GL_NUM_EXTENSIONS, &n); return (int)n; }());
    TraceLog(LOG_INFO, "GL: OpenGL device information:");
    TraceLog(LOG_INFO, "    > Vendor:   %s", glGetString(GL_VENDOR));
    TraceLog(LOG_INFO, "    > Renderer: %s", glGetString(GL_RENDERER));
    TraceLog(LOG_INFO, "    > Version:  %s", glGetString(GL_VERSION));
    TraceLog(LOG_INFO, "    > GLSL:     %s", glGetString(GL_SHADING_LANGUAGE_VERSION));
    if (ext.texAnisoFilter) TraceLog(LOG_INFO, "GL: Anisotropic textures filtering supported (max: %.0fX)", ext.maxAnisotropyLevel);
}

int rlGetVersion(void) { return RL_OPENGL_33; }
void rlSetFramebufferWidth(int width) { RLGL.State.framebufferWidth = width; }
int rlGetFramebufferWidth(void) { return RLGL.State.framebufferWidth; }
void rlSetFramebufferHeight(int height) { RLGL.State.framebufferHeight = height; }
int rlGetFramebufferHeight(void) { return RLGL.State.framebufferHeight; }
unsigned int rlGetTextureIdDefault(void) { return RLGL.State.defaultTextureId; }
unsigned int rlGetShaderIdDefault(void) { return RLGL.State.defaultShaderId; }
int *rlGetShaderLocsDefault(void) { return RLGL.State.defaultShaderLocs; }

// ---------------------------------------------------------------- render batch

rlRenderBatch rlLoadRenderBatch(int numBuffers, int bufferElements) {
    // The batch is returned by value and owns everything allocated here; rlUnloadRenderBatch
    // releases it. With a count below 1 the result is empty, and rlDrawRenderBatch ignores it
    // because vertexBuffer is null.
    rlRenderBatch batch = {};
    if (numBuffers < 1 || bufferElements < 1) return batch;
    batch.vertexBuffer = (rlVertexBuffer *)RL_CALLOC((size_t)numBuffers, sizeof(rlVertexBuffer));
    for (int i = 0; i < numBuffers; i++) {
        rlVertexBuffer &vb = batch.vertexBuffer[i];
        vb.elementCount = bufferElements;
        // An element is one quad of 4 vertices. Each therefore needs 12 position floats, 8 texture
        // coordinate floats, 12 normal floats, 16 colour bytes and 6 indices.
        vb.vertices = (float *)RL_CALLOC((size_t)bufferElements * 3 * 4, sizeof(float));
        vb.texcoords = (float *)RL_CALLOC((size_t)bufferElements * 2 * 4, sizeof(float));
        vb.normals = (float *)RL_CALLOC((size_t)bufferElements * 3 * 4, sizeof(float));
        vb.colors = (unsigned char *)RL_CALLOC((size_t)bufferElements * 4 * 4, sizeof(unsigned char));
        vb.indices = (unsigned int *)RL_CALLOC((size_t)bufferElements * 6, sizeof(unsigned int));
        // Each quad becomes two triangles that share a diagonal. Quad 1 gets the indices 4, 5, 6
        // and 4, 6, 7. The pattern is fixed, so it is written once and never changes afterwards.
        for (int k = 0, j = 0; j < 6 * bufferElements; j += 6, k++) {
            vb.indices[j] = 4 * k;
            vb.indices[j + 1] = 4 * k + 1;
            vb.indices[j + 2] = 4 * k + 2;
            vb.indices[j + 3] = 4 * k;
            vb.indices[j + 4] = 4 * k + 2;
            vb.indices[j + 5] = 4 * k + 3;
        }
        // This counter is shared by all batches, so vertices queued in the active batch must be
        // flushed before another one is loaded.
        RLGL.State.vertexCounter = 0;
    }
    TraceLog(LOG_INFO, "RLGL: Render batch vertex buffers loaded successfully in RAM (CPU)");

    // The attribute layout is fixed now, from the shader current at load time. Later shaders are
    // fed correctly because rlLoadShaderProgram gives the standard names the same slots.
    const int *locs = RLGL.State.currentShaderLocs;
    // A native batch lives in memory only; its buffer ids say which streams
    // the shader of the moment reads, for the back end's batch draw.
    for (int i = 0; i < numBuffers && zelmoranNative != nullptr; i++) {
        rlVertexBuffer &vb = batch.vertexBuffer[i];
        vb.vaoId = 0;
        vb.vboId[0] = locs[RL_SHADER_LOC_VERTEX_POSITION] != -1 ? 1 : 0;
        vb.vboId[1] = locs[RL_SHADER_LOC_VERTEX_TEXCOORD01] != -1 ? 1 : 0;
        vb.vboId[2] = locs[RL_SHADER_LOC_VERTEX_NORMAL] != -1 ? 1 : 0;
        vb.vboId[3] = locs[RL_SHADER_LOC_VERTEX_COLOR] != -1 ? 1 : 0;
        vb.vboId[4] = 0;
    }
    for (int i = 0; i < numBuffers && zelmoranNative == nullptr; i++) {
        rlVertexBuffer &vb = batch.vertexBuffer[i];
        glGenVertexArrays(1, &vb.vaoId);
        glBindVertexArray(vb.vaoId);

        struct Stream { const void *data; GLsizeiptr bytes; int loc; int size; GLenum type; GLboolean norm; };
        // One row per array, in the order of vboId 0 to 3, the same order in which
        // rlDrawRenderBatch uploads them. The colour bytes are normalised, so 255 reaches the
        // shader as 1.0.
        const Stream streams[4] = {
            { vb.vertices, (GLsizeiptr)bufferElements * 3 * 4 * (GLsizeiptr)sizeof(float), locs[RL_SHADER_LOC_VERTEX_POSITION], 3, GL_FLOAT, GL_FALSE },
            { vb.texcoords, (GLsizeiptr)bufferElements * 2 * 4 * (GLsizeiptr)sizeof(float), locs[RL_SHADER_LOC_VERTEX_TEXCOORD01], 2, GL_FLOAT, GL_FALSE },
            { vb.normals, (GLsizeiptr)bufferElements * 3 * 4 * (GLsizeiptr)sizeof(float), locs[RL_SHADER_LOC_VERTEX_NORMAL], 3, GL_FLOAT, GL_FALSE },
            { vb.colors, (GLsizeiptr)bufferElements * 4 * 4, locs[RL_SHADER_LOC_VERTEX_COLOR], 4, GL_UNSIGNED_BYTE, GL_TRUE },
        };
        for (int s = 0; s < 4; s++) {
            glGenBuffers(1, &vb.vboId[s]);
            glBindBuffer(GL_ARRAY_BUFFER, vb.vboId[s]);
            glBufferData(GL_ARRAY_BUFFER, streams[s].bytes, streams[s].data, GL_DYNAMIC_DRAW);
            // A stream the shader does not read still gets its buffer, since every flush writes to
            // all four, but it is not connected to an attribute.
            if (streams[s].loc >= 0) {
                glEnableVertexAttribArray((GLuint)streams[s].loc);
                glVertexAttribPointer((GLuint)streams[s].loc, streams[s].size, streams[s].type, streams[s].norm, 0, nullptr);
            }
        }
        glGenBuffers(1, &vb.vboId[4]);
        // The bound vertex array object remembers this binding, so a flush only has to bind the
        // object to draw with these indices.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vb.vboId[4]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)bufferElements * 6 * (GLsizeiptr)sizeof(unsigned int), vb.indices, GL_STATIC_DRAW);
    }
    if (zelmoranNative == nullptr) {
        TraceLog(LOG_INFO, "RLGL: Render batch vertex buffers loaded successfully in VRAM (GPU)");
        // Unbound so that later buffer and attribute calls do not alter the batch's object by
        // accident.
        glBindVertexArray(0);
    }

    batch.draws = (rlDrawCall *)RL_CALLOC(RL_DEFAULT_BATCH_DRAWCALLS, sizeof(rlDrawCall));
    for (int i = 0; i < RL_DEFAULT_BATCH_DRAWCALLS; i++) {
        batch.draws[i].mode = RL_QUADS;
        batch.draws[i].vertexCount = 0;
        batch.draws[i].vertexAlignment = 0;
        batch.draws[i].textureId = RLGL.State.defaultTextureId;
    }
    batch.bufferCount = numBuffers;
    // One entry is open from the start, so draws[drawCounter - 1] exists even before the first
    // rlBegin.
    batch.drawCounter = 1;
    batch.currentDepth = -1.0f;
    return batch;
}

// Takes a copy, so the caller's own record keeps pointers to freed memory and must not be used
// again. The batch must not be the active one any more either, unless currentBatch is reset as
// rlglClose does.
void rlUnloadRenderBatch(rlRenderBatch batch) {
    bool native = zelmoranNative != nullptr;
    if (!native) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    for (int i = 0; i < batch.bufferCount; i++) {
        rlVertexBuffer &vb = batch.vertexBuffer[i];
        if (!native) {
            glBindVertexArray(0);
            glDeleteBuffers(5, vb.vboId);
            glDeleteVertexArrays(1, &vb.vaoId);
        }
        RL_FREE(vb.vertices);
        RL_FREE(vb.texcoords);
        RL_FREE(vb.normals);
        RL_FREE(vb.colors);
        RL_FREE(vb.indices);
    }
    RL_FREE(batch.vertexBuffer);
    RL_FREE(batch.draws);
}

void rlDrawRenderBatch(rlRenderBatch *batch) {
    // Also covers calls made before rlglInit or after rlglClose, when currentBatch is null, and a
    // batch that was loaded with no buffers.
    if (batch == nullptr || batch->vertexBuffer == nullptr) return;
    RlglState &s = RLGL.State;
    rlVertexBuffer &vb = batch->vertexBuffer[batch->currentBuffer];

    // Only the program that draws gets its textures: one given to the next program waits for that one's draws.
    unsigned int extraTextures[RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS] = {};
    for (int i = 0; i < RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS; i++) {
        // Slots given to another program are left at 0, which means nothing to bind, but they stay
        // recorded in the state.
        if (s.activeTextureProgram[i] == s.currentShaderId) extraTextures[i] = s.activeTextureId[i];
    }
    // Both paths leave no program in use.
    s.programInUse = 0;

    if (zelmoranNative != nullptr) {
        // Every flush reaches the back end, an empty one too, so it sees each
        // batch boundary; stereo rendering is not applied.
        Matrix matMVP = MatrixMultiply(s.modelview, s.projection);
        zelmoranNative->DrawBatch(batch, s.vertexCounter, s.currentShaderId, s.currentShaderLocs, extraTextures,
                                  RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS, matMVP, s.projection, s.modelview, s.transform);
        ResetBatchAfterDraw(batch);
        return;
    }

    // Only the used front part of each buffer is sent, padding included. 32 vertices send 384
    // bytes of positions, 256 of texture coordinates, 384 of normals and 128 of colours.
    if (s.vertexCounter > 0) {
        glBindVertexArray(vb.vaoId);
        glBindBuffer(GL_ARRAY_BUFFER, vb.vboId[0]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)s.vertexCounter * 3 * (GLsizeiptr)sizeof(float), vb.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, vb.vboId[1]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)s.vertexCounter * 2 * (GLsizeiptr)sizeof(float), vb.texcoords);
        glBindBuffer(GL_ARRAY_BUFFER, vb.vboId[2]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)s.vertexCounter * 3 * (GLsizeiptr)sizeof(float), vb.normals);
        glBindBuffer(GL_ARRAY_BUFFER, vb.vboId[3]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)s.vertexCounter * 4, vb.colors);
        glBindVertexArray(0);
    }

    // Stereo overwrites both matrices for each eye, so they are saved here and restored at the
    // end.
    Matrix matProjection = s.projection;
    Matrix matModelView = s.modelview;
    int eyeCount = s.stereoRender ? 2 : 1;
    for (int eye = 0; eye < eyeCount; eye++) {
        if (eyeCount == 2) {
            // At a width of 1280 the eyes get x = 0 and x = 640, each 640 wide. The same uploaded
            // vertices are drawn for both.
            rlViewport(eye * s.framebufferWidth / 2, 0, s.framebufferWidth / 2, s.framebufferHeight);
            s.modelview = MatrixMultiply(matModelView, s.viewOffsetStereo[eye]);
            s.projection = s.projectionStereo[eye];
        }
        if (s.vertexCounter > 0) {
            glUseProgram(s.currentShaderId);
            const int *locs = s.currentShaderLocs;
            // The left operand acts first: vertices go through the model-view matrix and then
            // through the projection.
            Matrix matMVP = MatrixMultiply(s.modelview, s.projection);
            glUniformMatrix4fv(locs[RL_SHADER_LOC_MATRIX_MVP], 1, GL_FALSE, ToFloat16(matMVP).v);
            // These matrices are optional, and the test saves the conversion and the call when the
            // shader lacks them.
            if (locs[RL_SHADER_LOC_MATRIX_PROJECTION] != -1) glUniformMatrix4fv(locs[RL_SHADER_LOC_MATRIX_PROJECTION], 1, GL_FALSE, ToFloat16(s.projection).v);
            if (locs[RL_SHADER_LOC_MATRIX_VIEW] != -1) glUniformMatrix4fv(locs[RL_SHADER_LOC_MATRIX_VIEW], 1, GL_FALSE, ToFloat16(s.modelview).v);
            if (locs[RL_SHADER_LOC_MATRIX_MODEL] != -1) glUniformMatrix4fv(locs[RL_SHADER_LOC_MATRIX_MODEL], 1, GL_FALSE, ToFloat16(s.transform).v);
            if (locs[RL_SHADER_LOC_MATRIX_NORMAL] != -1)
                glUniformMatrix4fv(locs[RL_SHADER_LOC_MATRIX_NORMAL], 1, GL_FALSE, ToFloat16(MatrixTranspose(MatrixInvert(s.transform))).v);
            // White, so the vertex colours alone decide the tint of batched shapes.
            glUniform4f(locs[RL_SHADER_LOC_COLOR_DIFFUSE], 1.0f, 1.0f, 1.0f, 1.0f);
            // Unit 0, where the loop below binds each draw call's texture.
            glUniform1i(locs[RL_SHADER_LOC_MAP_DIFFUSE], 0);

            glBindVertexArray(vb.vaoId);
            for (int i = 0; i < RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS; i++) {
                if (extraTextures[i] > 0) {
                    glActiveTexture(GL_TEXTURE0 + 1 + (GLenum)i);
                    BindTexture(GL_TEXTURE_2D, extraTextures[i]);
                }
            }
            // The binds in the loop below act on the active unit, so it has to be unit 0 again or
            // they would replace an extra texture.
            glActiveTexture(GL_TEXTURE0);

            // vertexOffset walks through the buffers in step with the runs, starting each where
            // the previous one and its padding ended.
            for (int i = 0, vertexOffset = 0; i < batch->drawCounter; i++) {
                const rlDrawCall &draw = batch->draws[i];
                BindTexture(GL_TEXTURE_2D, draw.textureId);
                if (draw.mode == RL_LINES || draw.mode == RL_TRIANGLES) {
                    glDrawArrays((GLenum)draw.mode, vertexOffset, draw.vertexCount);
                    CountDraw(draw.vertexCount, draw.mode == RL_TRIANGLES ? draw.vertexCount / 3 : 0);
                } else {
                    // For 8 vertices at offset 4 this gives 12 indices starting at index 6, that
                    // is byte 24. Both divisions are exact only because DrawCallAlignment keeps
                    // quad runs on multiples of 4.
                    int indexCount = draw.vertexCount / 4 * 6;
                    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT,
                                   (const void *)((size_t)(vertexOffset / 4 * 6) * sizeof(GLuint)));
                    // Quads count by their indices, so 8 stored vertices are reported as 12
                    // vertices and 4 triangles.
                    CountDraw(indexCount, indexCount / 3);
                }
                vertexOffset += draw.vertexCount + draw.vertexAlignment;
            }
            glBindVertexArray(0);
            BindTexture(GL_TEXTURE_2D, 0);
        }
        glUseProgram(0);
    }
    if (eyeCount == 2) rlViewport(0, 0, s.framebufferWidth, s.framebufferHeight);

    // Restored before the reset, so the caller finds the matrices as it left them, stereo or not.
    s.projection = matProjection;
    s.modelview = matModelView;
    ResetBatchAfterDraw(batch);
}

}  // extern "C"

namespace {

// Called at the end of every flush on either path. It leaves one open, empty entry, on which
// rlBegin, rlSetTexture and rlCheckRenderBatchLimit rely.
void ResetBatchAfterDraw(rlRenderBatch *batch) {
    RlglState &s = RLGL.State;
    s.vertexCounter = 0;
    batch->currentDepth = -1.0f;
    // Only the calls begun since the last reset were changed; a flush follows
    // every shader switch, so the whole table would be rewritten many times a frame.
    const int used = batch->drawCounter < RL_DEFAULT_BATCH_DRAWCALLS ? batch->drawCounter : RL_DEFAULT_BATCH_DRAWCALLS;
    for (int i = 0; i < used; i++) {
        batch->draws[i].mode = RL_QUADS;
        batch->draws[i].vertexCount = 0;
        batch->draws[i].vertexAlignment = 0;
        batch->draws[i].textureId = s.defaultTextureId;
    }
    // The extra textures stay with their program, so a scissor or blend flush before the draw keeps them.
    batch->drawCounter = 1;
    // The next batch fills another set of buffers, so the processor need not overwrite one the GPU
    // may still be reading. With a single buffer the index stays 0.
    batch->currentBuffer++;
    if (batch->currentBuffer >= batch->bufferCount) batch->currentBuffer = 0;
}

}  // namespace

namespace {

// What a 2D texture's sampling depends on besides its texels.
struct SamplingParameters {
    // Entries 0 to 3 are wrap S, wrap T, minification and magnification filter, 4 is the base
    // level, and 5 to 8 are the swizzle. rlLoadTextureArray uses the same positions.
    GLint ints[9] = {};
    // Level of detail bias, minimum, maximum, and the anisotropy.
    GLfloat floats[4] = {};
    bool operator==(const SamplingParameters &o) const {
        return memcmp(ints, o.ints, sizeof ints) == 0 && memcmp(floats, o.floats, sizeof floats) == 0;
    }
};

SamplingParameters SamplingOfBound2D() {
    static const GLenum kInts[5] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER,
                                    GL_TEXTURE_BASE_LEVEL};
    // Reads whatever is bound to GL_TEXTURE_2D on the active unit, so the caller binds the texture
    // first.
    SamplingParameters p;
    for (int i = 0; i < 5; i++) glGetTexParameteriv(GL_TEXTURE_2D, kInts[i], &p.ints[i]);
    // Writes four values, entries 5 to 8.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, &p.ints[5]);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &p.floats[0]);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, &p.floats[1]);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &p.floats[2]);
    // 1.0 means no anisotropy. Without the extension every texture keeps this value and so
    // compares equal.
    p.floats[3] = 1.0f;
    if (RLGL.ExtSupported.texAnisoFilter) glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &p.floats[3]);
    return p;
}

}  // namespace

extern "C" {

void rlSetRenderBatchActive(rlRenderBatch *batch) {
    // The old batch is drawn before the switch because vertexCounter is shared: left as it was, it
    // would describe vertices the new batch does not have.
    rlDrawRenderBatch(RLGL.currentBatch);
    RLGL.currentBatch = (batch != nullptr) ? batch : &RLGL.defaultBatch;
}

void rlDrawRenderBatchActive(void) { rlDrawRenderBatch(RLGL.currentBatch); }

bool rlCheckRenderBatchLimit(int vCount) {
    rlRenderBatch *batch = RLGL.currentBatch;
    // The limit itself already counts as full: with room for 400 vertices, 396 plus 4 flushes
    // although it would just fit.
    if (RLGL.State.vertexCounter + vCount >= batch->vertexBuffer[batch->currentBuffer].elementCount * 4) {
        // The flush resets the open entry to quads and the default texture. Saving and restoring
        // both lets the caller go on with its primitives as if nothing had happened.
        int currentMode = batch->draws[batch->drawCounter - 1].mode;
        unsigned int currentTexture = batch->draws[batch->drawCounter - 1].textureId;
        rlDrawRenderBatch(batch);
        batch->draws[batch->drawCounter - 1].mode = currentMode;
        batch->draws[batch->drawCounter - 1].textureId = currentTexture;
        // True tells the caller that the batch was restarted and one empty entry is open, so it
        // must not add padding or open another.
        return true;
    }
    return false;
}

void rlSetTexture(unsigned int id) {
    rlRenderBatch *batch = RLGL.currentBatch;
    // 0 does not select the default texture. It only flushes a full buffer, and later vertices in
    // the same mode keep the texture set before.
    if (id == 0) {
        if (RLGL.State.vertexCounter >= batch->vertexBuffer[batch->currentBuffer].elementCount * 4) rlDrawRenderBatch(batch);
        return;
    }
    rlDrawCall &last = batch->draws[batch->drawCounter - 1];
    if (last.textureId != id) {
        // An open run without vertices simply takes the new texture. Only one that has vertices is
        // closed, with the same padding rule as in rlBegin.
        if (last.vertexCount > 0) {
            last.vertexAlignment = DrawCallAlignment(last);
            if (!rlCheckRenderBatchLimit(last.vertexAlignment)) {
                RLGL.State.vertexCounter += last.vertexAlignment;
                batch->drawCounter++;
            }
        }
        if (batch->drawCounter >= RL_DEFAULT_BATCH_DRAWCALLS) rlDrawRenderBatch(batch);
        rlDrawCall &draw = batch->draws[batch->drawCounter - 1];
        draw.textureId = id;
        draw.vertexCount = 0;
    }
}

// ---------------------------------------------------------------- vertex arrays

unsigned int rlLoadVertexArray(void) {
    ZELMORAN_NATIVE(rlLoadVertexArray);
    unsigned int vaoId = 0;
    glGenVertexArrays(1, &vaoId);
    return vaoId;
}

// The new buffer stays bound, which is what rlSetVertexAttribute needs next. A null pointer
// reserves the size without filling it.
unsigned int rlLoadVertexBuffer(const void *buffer, int size, bool dynamic) {
    ZELMORAN_NATIVE(rlLoadVertexBuffer, buffer, size, dynamic);
    unsigned int id = 0;
    glGenBuffers(1, &id);
    glBindBuffer(GL_ARRAY_BUFFER, id);
    glBufferData(GL_ARRAY_BUFFER, size, buffer, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return id;
}

unsigned int rlLoadVertexBufferElement(const void *buffer, int size, bool dynamic) {
    ZELMORAN_NATIVE(rlLoadVertexBufferElement, buffer, size, dynamic);
    unsigned int id = 0;
    glGenBuffers(1, &id);
    // The binding goes into the vertex array object bound at the time, so that object has to be
    // bound before this call for its mesh to find the indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, id);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, size, buffer, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return id;
}

void rlUpdateVertexBuffer(unsigned int bufferId, const void *data, int dataSize, int offset) {
    ZELMORAN_NATIVE(rlUpdateVertexBuffer, bufferId, data, dataSize, offset);
    glBindBuffer(GL_ARRAY_BUFFER, bufferId);
    // offset and dataSize are in bytes and must lie within the size given at load; GL rejects a
    // range beyond it and writes nothing.
    glBufferSubData(GL_ARRAY_BUFFER, offset, dataSize, data);
}

void rlUpdateVertexBufferElements(unsigned int id, const void *data, int dataSize, int offset) {
    ZELMORAN_NATIVE(rlUpdateVertexBufferElements, id, data, dataSize, offset);
    // Also replaces the index buffer of whichever vertex array object is bound, so bind the right
    // one, or none, beforehand.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, id);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, offset, dataSize, data);
}

void rlUnloadVertexArray(unsigned int vaoId) {
    ZELMORAN_NATIVE(rlUnloadVertexArray, vaoId);
    glBindVertexArray(0);
    // Only the object that records the layout goes. Its buffers are separate and need
    // rlUnloadVertexBuffer.
    glDeleteVertexArrays(1, &vaoId);
    TraceLog(LOG_INFO, "VAO: [ID %i] Unloaded vertex array data from VRAM (GPU)", vaoId);
}

void rlUnloadVertexBuffer(unsigned int vboId) {
    ZELMORAN_NATIVE(rlUnloadVertexBuffer, vboId);
    glDeleteBuffers(1, &vboId);
}

void rlSetVertexAttribute(unsigned int index, int compSize, int type, bool normalized, int stride, int offset) {
    ZELMORAN_NATIVE(rlSetVertexAttribute, index, compSize, type, normalized, stride, offset);
    // GL takes the byte offset in the form of a pointer. It refers to the buffer bound to
    // GL_ARRAY_BUFFER at this moment, so that buffer must be bound first. A stride of 0 means
    // tightly packed.
    size_t offsetNative = (size_t)offset;
    glVertexAttribPointer(index, compSize, (GLenum)type, normalized, stride, (const void *)offsetNative);
}

void rlSetVertexAttributeDivisor(unsigned int index, int divisor) {
    ZELMORAN_NATIVE(rlSetVertexAttributeDivisor, index, divisor);
    // 0 advances the attribute with each vertex, 1 with each instance.
    glVertexAttribDivisor(index, (GLuint)divisor);
}

void rlSetVertexAttributeDefault(int locIndex, const void *value, int attribType, int count) {
    ZELMORAN_NATIVE(rlSetVertexAttributeDefault, locIndex, value, attribType, count);
    (void)count;
    // The value stands in for an attribute whose array is disabled. All four types are floats, and
    // the type alone tells how many are read, so count is not needed.
    const float *v = (const float *)value;
    switch (attribType) {
    case RL_SHADER_ATTRIB_FLOAT: glVertexAttrib1fv((GLuint)locIndex, v); break;
    case RL_SHADER_ATTRIB_VEC2: glVertexAttrib2fv((GLuint)locIndex, v); break;
    case RL_SHADER_ATTRIB_VEC3: glVertexAttrib3fv((GLuint)locIndex, v); break;
    case RL_SHADER_ATTRIB_VEC4: glVertexAttrib4fv((GLuint)locIndex, v); break;
    default: TraceLog(LOG_WARNING, "SHADER: Failed to set attrib default value, data type not recognized");
    }
}

void rlDrawVertexArray(int offset, int count) {
    ZELMORAN_NATIVE(rlDrawVertexArray, offset, count);
    glDrawArrays(GL_TRIANGLES, offset, count);
    CountDraw(count, count > 0 ? count / 3 : 0);
}

void rlDrawVertexArrayElements(int offset, int count, const void *buffer) {
    ZELMORAN_NATIVE(rlDrawVertexArrayElements, offset, count, buffer);
    // With an element buffer bound, `buffer` is null and the result is a
    // byte offset into it: computed on the integer so no null pointer moves.
    uintptr_t bufferPtr = (uintptr_t)buffer;
    // offset counts indices, each 2 bytes wide: an offset of 6 moves 12 bytes. The 16-bit indices
    // also limit one mesh to 65536 distinct vertices.
    if (offset > 0) bufferPtr += (uintptr_t)offset*sizeof(unsigned short);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, (const void *)bufferPtr);
    CountDraw(count, count > 0 ? count / 3 : 0);
}

void rlDrawVertexArrayInstanced(int offset, int count, int instances) {
    ZELMORAN_NATIVE(rlDrawVertexArrayInstanced, offset, count, instances);
    glDrawArraysInstanced(GL_TRIANGLES, offset, count, instances);
    // Counts what all instances draw together: 36 vertices 10 times give 360 vertices and 120
    // triangles. The cast keeps large products from overflowing an int. An empty draw still counts
    // as one call.
    if (count > 0 && instances > 0) CountDraw((long long)count * instances, (long long)(count / 3) * instances);
    else CountDraw(0, 0);
}

void rlDrawVertexArrayElementsInstanced(int offset, int count, const void *buffer, int instances) {
    ZELMORAN_NATIVE(rlDrawVertexArrayElementsInstanced, offset, count, buffer, instances);
    uintptr_t bufferPtr = (uintptr_t)buffer;
    if (offset > 0) bufferPtr += (uintptr_t)offset*sizeof(unsigned short);
    glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, (const void *)bufferPtr, instances);
    if (count > 0 && instances > 0) CountDraw((long long)count * instances, (long long)(count / 3) * instances);
    else CountDraw(0, 0);
}

// ---------------------------------------------------------------- textures

void rlGetGlTextureFormats(int format, unsigned int *glInternalFormat, unsigned int *glFormat, unsigned int *glType) {
    *glInternalFormat = 0;
    *glFormat = 0;
    *glType = 0;
    // An internal format of 0 is how callers recognise a format without GL values. All compressed
    // formats end in the default case, which also logs a warning.
    switch (format) {
    // Core GL has no luminance formats, so grey is stored in the red channel and rlLoadTexture
    // sets a swizzle that spreads it.
    case RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: *glInternalFormat = GL_R8; *glFormat = GL_RED; *glType = GL_UNSIGNED_BYTE; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: *glInternalFormat = GL_RG8; *glFormat = GL_RG; *glType = GL_UNSIGNED_BYTE; break;
    // The packed types hold a whole pixel in 16 bits, so format and type have to be passed as a
    // pair.
    case RL_PIXELFORMAT_UNCOMPRESSED_R5G6B5: *glInternalFormat = GL_RGB565; *glFormat = GL_RGB; *glType = GL_UNSIGNED_SHORT_5_6_5; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8: *glInternalFormat = GL_RGB8; *glFormat = GL_RGB; *glType = GL_UNSIGNED_BYTE; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R5G5B5A1: *glInternalFormat = GL_RGB5_A1; *glFormat = GL_RGBA; *glType = GL_UNSIGNED_SHORT_5_5_5_1; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: *glInternalFormat = GL_RGBA4; *glFormat = GL_RGBA; *glType = GL_UNSIGNED_SHORT_4_4_4_4; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: *glInternalFormat = GL_RGBA8; *glFormat = GL_RGBA; *glType = GL_UNSIGNED_BYTE; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R32: *glInternalFormat = GL_R32F; *glFormat = GL_RED; *glType = GL_FLOAT; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32: *glInternalFormat = GL_RGB32F; *glFormat = GL_RGB; *glType = GL_FLOAT; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32: *glInternalFormat = GL_RGBA32F; *glFormat = GL_RGBA; *glType = GL_FLOAT; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R16: *glInternalFormat = GL_R16F; *glFormat = GL_RED; *glType = GL_HALF_FLOAT; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16: *glInternalFormat = GL_RGB16F; *glFormat = GL_RGB; *glType = GL_HALF_FLOAT; break;
    case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16A16: *glInternalFormat = GL_RGBA16F; *glFormat = GL_RGBA; *glType = GL_HALF_FLOAT; break;
    default: TraceLog(LOG_WARNING, "TEXTURE: Current format not supported (%i)", format); break;
    }
}

const char *rlGetPixelFormatName(unsigned int format) {
    switch (format) {
    case RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: return "GRAYSCALE";
    case RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: return "GRAY_ALPHA";
    case RL_PIXELFORMAT_UNCOMPRESSED_R5G6B5: return "R5G6B5";
    case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8: return "R8G8B8";
    case RL_PIXELFORMAT_UNCOMPRESSED_R5G5B5A1: return "R5G5B5A1";
    case RL_PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: return "R4G4B4A4";
    case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: return "R8G8B8A8";
    case RL_PIXELFORMAT_UNCOMPRESSED_R32: return "R32";
    case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32: return "R32G32B32";
    case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32: return "R32G32B32A32";
    case RL_PIXELFORMAT_UNCOMPRESSED_R16: return "R16";
    case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16: return "R16G16B16";
    case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16A16: return "R16G16B16A16";
    case RL_PIXELFORMAT_COMPRESSED_DXT1_RGB: return "DXT1_RGB";
    case RL_PIXELFORMAT_COMPRESSED_DXT1_RGBA: return "DXT1_RGBA";
    case RL_PIXELFORMAT_COMPRESSED_DXT3_RGBA: return "DXT3_RGBA";
    case RL_PIXELFORMAT_COMPRESSED_DXT5_RGBA: return "DXT5_RGBA";
    case RL_PIXELFORMAT_COMPRESSED_ETC1_RGB: return "ETC1_RGB";
    case RL_PIXELFORMAT_COMPRESSED_ETC2_RGB: return "ETC2_RGB";
    case RL_PIXELFORMAT_COMPRESSED_ETC2_EAC_RGBA: return "ETC2_RGBA";
    case RL_PIXELFORMAT_COMPRESSED_PVRT_RGB: return "PVRT_RGB";
    case RL_PIXELFORMAT_COMPRESSED_PVRT_RGBA: return "PVRT_RGBA";
    case RL_PIXELFORMAT_COMPRESSED_ASTC_4x4_RGBA: return "ASTC_4x4_RGBA";
    case RL_PIXELFORMAT_COMPRESSED_ASTC_8x8_RGBA: return "ASTC_8x8_RGBA";
    default: return "UNKNOWN";
    }
}

unsigned int rlLoadTexture(const void *data, int width, int height, int format, int mipmapCount) {
    ZELMORAN_NATIVE(rlLoadTexture, data, width, height, format, mipmapCount);
    BindTexture(GL_TEXTURE_2D, 0);
    unsigned int id = 0;
    // Depends on the enum listing all uncompressed formats before DXT1_RGB; the other texture
    // functions make the same test.
    if (format >= RL_PIXELFORMAT_COMPRESSED_DXT1_RGB) {
        // No compressed format is exposed by a GL 3.3 core context without extensions.
        TraceLog(LOG_WARNING, "GL: %s compressed texture format not supported", rlGetPixelFormatName((unsigned int)format));
        return id;
    }
    if (width < 1 || height < 1) {
        TraceLog(LOG_WARNING, "TEXTURE: Failed to load texture");
        return id;
    }
    if (mipmapCount < 1) mipmapCount = 1;
    // Image rows arrive without padding. With GL's default of 4, a 5 pixel wide R8G8B8 row of 15
    // bytes would be read as 16 and the picture would slant.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &id);
    BindTexture(GL_TEXTURE_2D, id);

    int mipWidth = width, mipHeight = height;
    long long mipOffset = 0;
    // The data holds all levels one after another. For a 4x4 R8G8B8A8 texture with three levels
    // they take 64, 16 and 4 bytes, so they start at 0, 64 and 80.
    for (int i = 0; i < mipmapCount; i++) {
        long long mipSize = PixelDataSize(mipWidth, mipHeight, format);
        unsigned int glInternalFormat, glFormat, glType;
        rlGetGlTextureFormats(format, &glInternalFormat, &glFormat, &glType);
        if (glInternalFormat != 0) {
            // Null data must stay null for every level. It makes GL reserve the storage only, as a
            // render target needs.
            const unsigned char *level = (data != nullptr) ? (const unsigned char *)data + mipOffset : nullptr;
            glTexImage2D(GL_TEXTURE_2D, i, (GLint)glInternalFormat, mipWidth, mipHeight, 0, glFormat, glType, level);
            CountUpload(level, mipWidth, mipHeight);
            if (format == RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE) {
                // Red is copied into all three colours and alpha is fixed at 1, so shaders see an
                // opaque grey.
                GLint swizzleMask[] = { GL_RED, GL_RED, GL_RED, GL_ONE };
                glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzleMask);
            } else if (format == RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA) {
                // Here the second stored channel, green, supplies the alpha.
                GLint swizzleMask[] = { GL_RED, GL_RED, GL_RED, GL_GREEN };
                glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzleMask);
            }
        }
        mipWidth /= 2;
        mipHeight /= 2;
        mipOffset += mipSize;
        if (mipWidth < 1) mipWidth = 1;
        if (mipHeight < 1) mipHeight = 1;
    }

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The filter has to fit the levels present. GL's default minification filter expects a full
    // mip chain, and a texture with a single level would count as incomplete and sample as black.
    if (mipmapCount > 1) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    BindTexture(GL_TEXTURE_2D, 0);

    if (id > 0) {
        // Makes rlGenTextureMipmaps try the processor first for this texture, until it is attached
        // to a framebuffer.
        UploadedTextures().insert(id);
        TraceLog(LOG_INFO, "TEXTURE: [ID %i] Texture loaded successfully (%ix%i | %s | %i mipmaps)", id, width, height,
                 rlGetPixelFormatName((unsigned int)format), mipmapCount);
    } else {
        TraceLog(LOG_WARNING, "TEXTURE: Failed to load texture");
    }
    return id;
}

unsigned int rlLoadTextureDepth(int width, int height, bool useRenderBuffer) {
    ZELMORAN_NATIVE(rlLoadTextureDepth, width, height, useRenderBuffer);
    unsigned int id = 0;
    // A depth texture can be sampled later, a renderbuffer cannot. The two have separate id
    // ranges, so the caller must remember which kind it asked for and pass it to
    // rlFramebufferAttach.
    if (!useRenderBuffer && RLGL.ExtSupported.texDepth) {
        glGenTextures(1, &id);
        BindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        BindTexture(GL_TEXTURE_2D, 0);
        TraceLog(LOG_INFO, "TEXTURE: Depth texture loaded successfully");
    } else {
        glGenRenderbuffers(1, &id);
        glBindRenderbuffer(GL_RENDERBUFFER, id);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        TraceLog(LOG_INFO, "TEXTURE: [ID %i] Depth renderbuffer loaded successfully (%i bits)", id, 24);
    }
    return id;
}

unsigned int rlLoadTextureCubemap(const void *data, int size, int format, int mipmapCount) {
    ZELMORAN_NATIVE(rlLoadTextureCubemap, data, size, format, mipmapCount);
    unsigned int id = 0;
    if (format >= RL_PIXELFORMAT_COMPRESSED_DXT1_RGB || size < 1) {
        TraceLog(LOG_WARNING, "TEXTURE: Failed to load cubemap texture");
        return id;
    }
    // Anything above 1 only asks for a mip chain; its exact value is not used further.
    if (mipmapCount < 1) mipmapCount = 1;
    unsigned int glInternalFormat, glFormat, glType;
    rlGetGlTextureFormats(format, &glInternalFormat, &glFormat, &glType);
    glGenTextures(1, &id);
    BindTexture(GL_TEXTURE_CUBE_MAP, id);
    long long faceSize = PixelDataSize(size, size, format);
    // The six face targets are consecutive enum values in the order +X, -X, +Y, -Y, +Z, -Z, and
    // the data must hold the faces in that order, one face size apart.
    for (int face = 0; face < 6; face++) {
        const unsigned char *faceData = (data != nullptr) ? (const unsigned char *)data + (size_t)face * faceSize : nullptr;
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + (GLenum)face, 0, (GLint)glInternalFormat, size, size, 0, glFormat, glType, faceData);
        CountUpload(faceData, size, size);
    }
    // Smaller levels are generated, not read from data, which holds level 0 only. This has to come
    // after all six faces are filled.
    if (mipmapCount > 1) glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    // Without mipmaps a filter that asks for them would leave the cubemap incomplete.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, mipmapCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    BindTexture(GL_TEXTURE_CUBE_MAP, 0);
    TraceLog(LOG_INFO, "TEXTURE: [ID %i] Cubemap texture loaded successfully (%ix%i)", id, size, size);
    return id;
}

void rlUpdateTexture(unsigned int id, int offsetX, int offsetY, int width, int height, int format, const void *data) {
    ZELMORAN_NATIVE(rlUpdateTexture, id, offsetX, offsetY, width, height, format, data);
    BindTexture(GL_TEXTURE_2D, id);
    unsigned int glInternalFormat, glFormat, glType;
    rlGetGlTextureFormats(format, &glInternalFormat, &glFormat, &glType);
    if (glInternalFormat != 0 && format < RL_PIXELFORMAT_COMPRESSED_DXT1_RGB) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Only level 0 changes, so a texture with mipmaps needs rlGenTextureMipmaps again. The
        // rectangle must lie within the texture and the data be tightly packed. The texture stays
        // bound on return.
        glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, glFormat, glType, data);
        CountUpload(data, width, height);
    } else {
        TraceLog(LOG_WARNING, "TEXTURE: [ID %i] Failed to update for current texture format (%i)", id, format);
    }
}

void rlUnloadTexture(unsigned int id) {
    // Under a table too: the batch's own record of extra textures must not outlive the texture.
    ForgetExtraTextures(id, 0);
    ZELMORAN_NATIVE(rlUnloadTexture, id);
    UploadedTextures().erase(id);
    glDeleteTextures(1, &id);
}

void rlGenTextureMipmaps(unsigned int id, int width, int height, int format, int *mipmaps) {
    ZELMORAN_NATIVE(rlGenTextureMipmaps, id, width, height, format, mipmaps);
    BindTexture(GL_TEXTURE_2D, id);
    // The processor path is tried only for uploaded textures, and any refusal from UploadMipChain
    // falls back to the driver. Rendered textures skip the costly read-back.
    if (UploadedTextures().count(id) == 0 || !UploadMipChain(width, height, format)) glGenerateMipmap(GL_TEXTURE_2D);
    // The larger side decides the level count: 256x64 gives 1 + 8 = 9 levels. Raising a size of 0
    // to 1 keeps the logarithm defined. `mipmaps` must not be null on this path.
    int largest = width > height ? width : height;
    *mipmaps = 1 + (int)floor(log((double)(largest > 0 ? largest : 1)) / log(2.0));
    TraceLog(LOG_INFO, "TEXTURE: [ID %i] Mipmaps generated automatically, total: %i", id, *mipmaps);
    BindTexture(GL_TEXTURE_2D, 0);
}

unsigned int rlLoadTextureArray(const unsigned int *textures, int count, int width, int height, int format, int mipmapCount) {
    // No array is made under a table. As with every other refusal here, 0 comes back and the
    // source textures are unchanged.
    if (zelmoranNative != nullptr) return 0;
    int largest = width > height ? width : height;
    int fullChain = 1 + (int)floor(log((double)(largest > 0 ? largest : 1)) / log(2.0));
    unsigned int glInternalFormat = 0, glFormat = 0, glType = 0;
    rlGetGlTextureFormats(format, &glInternalFormat, &glFormat, &glType);
    long long levelBytes = PixelDataSize(width, height, format);
    // Only a single level or the complete chain is accepted; 64x64 therefore takes a count of 1 or
    // 7. A format or size for which PixelDataSize gives 0 is refused as well.
    if (textures == nullptr || count < 1 || width < 1 || height < 1 || glInternalFormat == 0 || levelBytes <= 0 ||
        format >= RL_PIXELFORMAT_COMPRESSED_DXT1_RGB || (mipmapCount != 1 && mipmapCount != fullChain)) {
        return 0;
    }
    // Every source must be a whole texture of this size and format, every
    // level present, sampled the same way; its maximum level is not
    // compared, since past a full chain it changes nothing.
    SamplingParameters sampling;
    for (int t = 0; t < count; t++) {
        BindTexture(GL_TEXTURE_2D, textures[t]);
        const SamplingParameters own = SamplingOfBound2D();
        // The first texture sets the standard the others are compared with, and its parameters are
        // copied to the array at the end.
        if (t == 0) sampling = own;
        // ints[4] is the base level. It has to be 0 because the levels are copied from 0 upwards.
        bool same = textures[t] != 0 && own == sampling && own.ints[4] == 0;
        GLint maxLevel = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        same = same && maxLevel >= mipmapCount - 1;
        for (int level = 0; same && level < mipmapCount; level++) {
            // A level that was never defined reports a width of 0, so it fails the comparison
            // below just like one of the wrong size.
            GLint w = 0, h = 0, internal = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &internal);
            // A side that shifts down to 0 counts as 1: for 8x2, level 2 is 2x1.
            const int ew = width >> level > 0 ? width >> level : 1;
            const int eh = height >> level > 0 ? height >> level : 1;
            same = w == ew && h == eh && (GLuint)internal == glInternalFormat;
        }
        if (!same) {
            BindTexture(GL_TEXTURE_2D, 0);
            return 0;
        }
    }
    // Nothing is created until every source has passed, so the refusals above have nothing to
    // clean up.
    unsigned int id = 0;
    glGenTextures(1, &id);
    BindTexture(GL_TEXTURE_2D_ARRAY, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Sized for level 0, the largest, and reused for all smaller levels and all layers.
    unsigned char *pixels = (unsigned char *)RL_MALLOC((size_t)levelBytes);
    for (int level = 0; level < mipmapCount; level++) {
        const int w = width >> level > 0 ? width >> level : 1;
        const int h = height >> level > 0 ? height >> level : 1;
        // Reserves all layers of the level at once; the loop below fills them one at a time.
        glTexImage3D(GL_TEXTURE_2D_ARRAY, level, (GLint)glInternalFormat, w, h, count, 0, glFormat, glType, nullptr);
        for (int t = 0; t < count && pixels != nullptr; t++) {
            // The 2D and the array targets have separate bindings, so binding a source does not
            // disturb the array.
            BindTexture(GL_TEXTURE_2D, textures[t]);
            glGetTexImage(GL_TEXTURE_2D, level, glFormat, glType, pixels);
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, 0, 0, t, w, h, 1, glFormat, glType, pixels);
            // Each layer goes up from the processor, so it counts as any other upload.
            CountUpload(pixels, w, h);
        }
    }
    RL_FREE(pixels);
    BindTexture(GL_TEXTURE_2D, 0);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, sampling.ints[0]);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, sampling.ints[1]);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, sampling.ints[2]);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, sampling.ints[3]);
    // Tells GL the chain ends here. Without it a mipmapping filter would expect further levels and
    // treat a single-level array as incomplete.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, mipmapCount - 1);
    glTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_RGBA, &sampling.ints[5]);
    glTexParameterf(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_LOD_BIAS, sampling.floats[0]);
    glTexParameterf(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_LOD, sampling.floats[1]);
    glTexParameterf(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LOD, sampling.floats[2]);
    if (RLGL.ExtSupported.texAnisoFilter) glTexParameterf(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_ANISOTROPY_EXT, sampling.floats[3]);
    BindTexture(GL_TEXTURE_2D_ARRAY, 0);
    // Without the copy buffer the layers were reserved but never filled, so the array is given up.
    if (pixels == nullptr) {
        glDeleteTextures(1, &id);
        return 0;
    }
    return id;
}

void rlEnableTextureArray(unsigned int id) {
    // rlLoadTextureArray gives no array under a table, so there is nothing to bind.
    if (zelmoranNative != nullptr) return;
    BindTexture(GL_TEXTURE_2D_ARRAY, id);
}

void rlDisableTextureArray(void) {
    if (zelmoranNative != nullptr) return;
    BindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

void *rlReadTexturePixels(unsigned int id, int width, int height, int format) {
    ZELMORAN_NATIVE(rlReadTexturePixels, id, width, height, format);
    void *pixels = nullptr;
    BindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    unsigned int glInternalFormat, glFormat, glType;
    rlGetGlTextureFormats(format, &glInternalFormat, &glFormat, &glType);
    long long size = PixelDataSize(width, height, format);
    if (glInternalFormat != 0 && format < RL_PIXELFORMAT_COMPRESSED_DXT1_RGB && size > 0) {
        // The caller owns the returned memory. Width, height and format must describe the stored
        // texture, because glGetTexImage writes the whole level whatever size was computed here.
        // An unsupported format or empty size returns null.
        pixels = RL_MALLOC((size_t)size);
        glGetTexImage(GL_TEXTURE_2D, 0, glFormat, glType, pixels);
    } else {
        TraceLog(LOG_WARNING, "TEXTURE: [ID %i] Data retrieval not suported for pixel format (%i)", id, format);
    }
    BindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

unsigned char *rlReadScreenPixels(int width, int height) {
    ZELMORAN_NATIVE(rlReadScreenPixels, width, height);
    if (width < 1 || height < 1) return nullptr;
    // GL reads at most what an int counts; a larger screen gives no pixels rather than a cut copy.
    if (PixelDataSize(width, height, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) == 0) return nullptr;
    size_t rowBytes = (size_t)width * 4;
    unsigned char *screenData = (unsigned char *)RL_CALLOC(rowBytes * (size_t)height, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads from the framebuffer bound for reading, starting at its lower left corner.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, screenData);
    // GL rows run bottom-up; images run top-down. The screen's alpha is not
    // meaningful for an image, so it is forced opaque.
    unsigned char *imgData = (unsigned char *)RL_MALLOC(rowBytes * (size_t)height);
    // Row y goes to row height - 1 - y: with 3 rows, 2 goes to 0, 1 stays and 0 goes to 2.
    for (int y = height - 1; y >= 0; y--) {
        unsigned char *dst = imgData + (size_t)((height - 1) - y) * rowBytes;
        memcpy(dst, screenData + (size_t)y * rowBytes, rowBytes);
        // Byte 3 of every 4 is the alpha. The caller owns the returned copy; only the intermediate
        // one is freed here.
        for (size_t x = 3; x < rowBytes; x += 4) dst[x] = 255;
    }
    RL_FREE(screenData);
    return imgData;
}

// ---------------------------------------------------------------- framebuffers

unsigned int rlLoadFramebuffer(void) {
    ZELMORAN_NATIVE(rlLoadFramebuffer);
    unsigned int fboId = 0;
    // This only reserves a name. The framebuffer itself comes into being when rlFramebufferAttach
    // first binds it.
    glGenFramebuffers(1, &fboId);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return fboId;
}

void rlFramebufferAttach(unsigned int fboId, unsigned int texId, int attachType, int texType, int mipLevel) {
    ZELMORAN_NATIVE(rlFramebufferAttach, fboId, texId, attachType, texType, mipLevel);
    // From now on rendering may fill this texture, so its mipmaps are left to the driver.
    // Renderbuffers are excluded because their ids are counted separately, and erasing one could
    // hit an unrelated texture with the same number.
    if (texType != RL_ATTACHMENT_RENDERBUFFER) UploadedTextures().erase(texId);
    glBindFramebuffer(GL_FRAMEBUFFER, fboId);
    GLenum attachment = 0;
    // The colour channels are added to the first attachment's enum value, so they must run from 0
    // to 7. An unknown type leaves attachment at 0, and nothing is attached.
    if (attachType >= RL_ATTACHMENT_COLOR_CHANNEL0 && attachType <= RL_ATTACHMENT_COLOR_CHANNEL7) attachment = GL_COLOR_ATTACHMENT0 + (GLenum)attachType;
    else if (attachType == RL_ATTACHMENT_DEPTH) attachment = GL_DEPTH_ATTACHMENT;
    else if (attachType == RL_ATTACHMENT_STENCIL) attachment = GL_STENCIL_ATTACHMENT;
    if (attachment != 0) {
        if (texType == RL_ATTACHMENT_TEXTURE2D) glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texId, mipLevel);
        else if (texType == RL_ATTACHMENT_RENDERBUFFER) glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, texId);
        else if (texType >= RL_ATTACHMENT_CUBEMAP_POSITIVE_X && texType <= RL_ATTACHMENT_CUBEMAP_NEGATIVE_Z)
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + (GLenum)texType, texId, mipLevel);
    }
    // Always ends on the default framebuffer, not on the one bound before the call, so a caller in
    // the middle of a render target has to bind it again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool rlFramebufferComplete(unsigned int id) {
    ZELMORAN_NATIVE(rlFramebufferComplete, id);
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The reasons are only logged; the caller gets a plain yes or no.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        switch (status) {
        case GL_FRAMEBUFFER_UNSUPPORTED: TraceLog(LOG_WARNING, "FBO: [ID %i] Framebuffer is unsupported", id); break;
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: TraceLog(LOG_WARNING, "FBO: [ID %i] Framebuffer has incomplete attachment", id); break;
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: TraceLog(LOG_WARNING, "FBO: [ID %i] Framebuffer has a missing attachment", id); break;
        default: TraceLog(LOG_WARNING, "FBO: [ID %i] Framebuffer is incomplete (0x%x)", id, status); break;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

void rlUnloadFramebuffer(unsigned int id) {
    ZELMORAN_NATIVE(rlUnloadFramebuffer, id);
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    GLint depthType = 0, depthId = 0;
    // The kind is asked first because asking for the name of an empty attachment is a GL error.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
    if (depthType != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depthId);
    unsigned int depthIdU = (unsigned int)depthId;
    // The depth attachment goes together with the framebuffer, so the caller must not delete it
    // separately. Colour textures are left for the caller to release.
    if (depthType == GL_RENDERBUFFER) glDeleteRenderbuffers(1, &depthIdU);
    else if (depthType == GL_TEXTURE) glDeleteTextures(1, &depthIdU);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &id);
    TraceLog(LOG_INFO, "FBO: [ID %i] Unloaded framebuffer from VRAM (GPU)", id);
}

// ---------------------------------------------------------------- shaders

unsigned int rlLoadShaderCode(const char *vsCode, const char *fsCode) {
    unsigned int id = 0;
    // A null source stands for the matching default stage, so a caller may supply just a fragment
    // shader.
    unsigned int vertexShaderId = (vsCode != nullptr) ? rlCompileShader(vsCode, GL_VERTEX_SHADER) : RLGL.State.defaultVShaderId;
    unsigned int fragmentShaderId = (fsCode != nullptr) ? rlCompileShader(fsCode, GL_FRAGMENT_SHADER) : RLGL.State.defaultFShaderId;

    // With both stages default no new program is linked and the shared one is returned; it must
    // not be unloaded like a custom one.
    if (vertexShaderId == RLGL.State.defaultVShaderId && fragmentShaderId == RLGL.State.defaultFShaderId) {
        id = RLGL.State.defaultShaderId;
    } else if (vertexShaderId > 0 && fragmentShaderId > 0) {
        // Counted before the link, so a failed attempt counts too.
        ++programLinks;
        id = rlLoadShaderProgram(vertexShaderId, fragmentShaderId);
        // A linked program keeps what it needs of its stages, so the custom
        // ones go now, linked or not. A native device has nothing to detach.
        const unsigned int custom[2] = { vertexShaderId != RLGL.State.defaultVShaderId ? vertexShaderId : 0u,
                                         fragmentShaderId != RLGL.State.defaultFShaderId ? fragmentShaderId : 0u };
        for (unsigned int shader : custom) {
            // 0 marks a default stage, which has to survive for later programs.
            if (shader == 0) continue;
            if (zelmoranNative != nullptr) {
                zelmoranNative->DeleteShader(shader);
            } else {
                // GL keeps a deleted shader alive while it is attached to a program, so it is
                // detached first. When linking failed the program is already gone.
                if (id > 0) glDetachShader(id, shader);
                glDeleteShader(shader);
            }
        }
        // A failed link hands out the default program, whereas a stage that fails to compile makes
        // the function return 0.
        if (id == 0) {
            TraceLog(LOG_WARNING, "SHADER: Failed to load custom shader code, using default shader");
            id = RLGL.State.defaultShaderId;
        }
    } else {
        // One stage failed to compile: release the other so nothing leaks.
        auto release = [](unsigned int shader) {
            if (zelmoranNative != nullptr) zelmoranNative->DeleteShader(shader);
            else glDeleteShader(shader);
        };
        // The default stages are left out because other programs still use them.
        if (vertexShaderId > 0 && vertexShaderId != RLGL.State.defaultVShaderId) release(vertexShaderId);
        if (fragmentShaderId > 0 && fragmentShaderId != RLGL.State.defaultFShaderId) release(fragmentShaderId);
    }
    return id;
}

unsigned int rlCompileShader(const char *shaderCode, int type) {
    ZELMORAN_NATIVE(rlCompileShader, shaderCode, type);
    unsigned int shader = glCreateShader((GLenum)type);
    // Before compiling, so the source is on disk even when the compiler rejects it.
    ZelmoranDumpShader(shaderCode, type);
    // A null length tells GL that the text ends at its terminating zero.
    glShaderSource(shader, 1, &shaderCode, nullptr);
    GLint success = 0;
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &success);
    const char *stage = (type == GL_VERTEX_SHADER) ? "vertex" : (type == GL_FRAGMENT_SHADER) ? "fragment" : "compute";
    if (success == GL_FALSE) {
        TraceLog(LOG_WARNING, "SHADER: [ID %i] Failed to compile %s shader code", shader, stage);
        GLint maxLength = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &maxLength);
        if (maxLength > 0) {
            // One byte more than asked for and all zero, so the text is terminated in any case.
            char *log = (char *)RL_CALLOC((size_t)maxLength + 1, 1);
            GLsizei length = 0;
            glGetShaderInfoLog(shader, maxLength, &length, log);
            TraceLog(LOG_WARNING, "SHADER: [ID %i] Compile error: %s", shader, log);
            RL_FREE(log);
        }
        glDeleteShader(shader);
        // 0 is never a valid shader name, so callers test for it to detect the failure.
        shader = 0;
    } else {
        const char *Stage = (type == GL_VERTEX_SHADER) ? "Vertex" : (type == GL_FRAGMENT_SHADER) ? "Fragment" : "Compute";
        TraceLog(LOG_INFO, "SHADER: [ID %i] %s shader compiled successfully", shader, Stage);
    }
    return shader;
}

unsigned int rlLoadShaderProgram(unsigned int vShaderId, unsigned int fShaderId) {
    ZELMORAN_NATIVE(rlLoadShaderProgram, vShaderId, fShaderId);
    unsigned int program = glCreateProgram();
    glAttachShader(program, vShaderId);
    glAttachShader(program, fShaderId);
    // Fixed slots for the standard inputs, so the render batch's vertex array
    // feeds any shader that uses the standard names.
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION, RL_DEFAULT_SHADER_ATTRIB_NAME_POSITION);
    // GL uses these bindings only while linking, so they must come before glLinkProgram. A name
    // the shader does not declare is ignored.
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD, RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_NORMAL, RL_DEFAULT_SHADER_ATTRIB_NAME_NORMAL);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR, RL_DEFAULT_SHADER_ATTRIB_NAME_COLOR);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_TANGENT, RL_DEFAULT_SHADER_ATTRIB_NAME_TANGENT);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD2, RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD2);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_BONEIDS, RL_DEFAULT_SHADER_ATTRIB_NAME_BONEIDS);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_BONEWEIGHTS, RL_DEFAULT_SHADER_ATTRIB_NAME_BONEWEIGHTS);
    glLinkProgram(program);
    GLint success = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &success);
    if (success == GL_FALSE) {
        TraceLog(LOG_WARNING, "SHADER: [ID %i] Failed to link shader program", program);
        GLint maxLength = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &maxLength);
        if (maxLength > 0) {
            char *log = (char *)RL_CALLOC((size_t)maxLength + 1, 1);
            GLsizei length = 0;
            glGetProgramInfoLog(program, maxLength, &length, log);
            TraceLog(LOG_WARNING, "SHADER: [ID %i] Link error: %s", program, log);
            RL_FREE(log);
        }
        // The stages stay with the caller: only the program is removed here.
        glDeleteProgram(program);
        program = 0;
    } else {
        TraceLog(LOG_INFO, "SHADER: [ID %i] Program shader loaded successfully", program);
    }
    return program;
}

void rlUnloadShaderProgram(unsigned int id) {
    // Under a table too: the batch's own record of extra textures must not outlive the program.
    ForgetExtraTextures(0, id);
    ZELMORAN_NATIVE(rlUnloadShaderProgram, id);
    glDeleteProgram(id);
    TraceLog(LOG_INFO, "SHADER: [ID %i] Unloaded shader program data from VRAM (GPU)", id);
}

int rlGetLocationUniform(unsigned int shaderId, const char *uniformName) {
    ZELMORAN_NATIVE(rlGetLocationUniform, shaderId, uniformName);
    // -1 when the program has no such active uniform, which includes one the compiler removed
    // because it is unused.
    return glGetUniformLocation(shaderId, uniformName);
}

int rlGetLocationAttrib(unsigned int shaderId, const char *attribName) {
    ZELMORAN_NATIVE(rlGetLocationAttrib, shaderId, attribName);
    return glGetAttribLocation(shaderId, attribName);
}

void rlSetUniform(int locIndex, const void *value, int uniformType, int count) {
    ZELMORAN_NATIVE(rlSetUniform, locIndex, value, uniformType, count);
    // Three views of the same memory; only the one that fits uniformType is read. The value goes
    // to the program in use, so rlEnableShader comes first. count is the number of array elements,
    // so two VEC3 values read six floats.
    const float *f = (const float *)value;
    const int *i = (const int *)value;
    const unsigned int *u = (const unsigned int *)value;
    switch (uniformType) {
    case RL_SHADER_UNIFORM_FLOAT: glUniform1fv(locIndex, count, f); break;
    case RL_SHADER_UNIFORM_VEC2: glUniform2fv(locIndex, count, f); break;
    case RL_SHADER_UNIFORM_VEC3: glUniform3fv(locIndex, count, f); break;
    case RL_SHADER_UNIFORM_VEC4: glUniform4fv(locIndex, count, f); break;
    case RL_SHADER_UNIFORM_INT: glUniform1iv(locIndex, count, i); break;
    case RL_SHADER_UNIFORM_IVEC2: glUniform2iv(locIndex, count, i); break;
    case RL_SHADER_UNIFORM_IVEC3: glUniform3iv(locIndex, count, i); break;
    case RL_SHADER_UNIFORM_IVEC4: glUniform4iv(locIndex, count, i); break;
    case RL_SHADER_UNIFORM_UINT: glUniform1uiv(locIndex, count, u); break;
    case RL_SHADER_UNIFORM_UIVEC2: glUniform2uiv(locIndex, count, u); break;
    case RL_SHADER_UNIFORM_UIVEC3: glUniform3uiv(locIndex, count, u); break;
    case RL_SHADER_UNIFORM_UIVEC4: glUniform4uiv(locIndex, count, u); break;
    // A sampler receives the number of a texture unit, not a texture id.
    case RL_SHADER_UNIFORM_SAMPLER2D: glUniform1iv(locIndex, count, i); break;
    default: TraceLog(LOG_WARNING, "SHADER: Failed to set uniform value, data type not recognized");
    }
}

void rlSetUniformMatrix(int locIndex, Matrix mat) {
    ZELMORAN_NATIVE(rlSetUniformMatrix, locIndex, mat);
    glUniformMatrix4fv(locIndex, 1, GL_FALSE, ToFloat16(mat).v);
}

void rlSetUniformMatrices(int locIndex, const Matrix *matrices, int count) {
    ZELMORAN_NATIVE(rlSetUniformMatrices, locIndex, matrices, count);
    // The record stores rows first, so GL transposes it on upload.
    glUniformMatrix4fv(locIndex, count, GL_TRUE, (const float *)matrices);
}

// Each texture belongs to the program in use (else the batch's) and is bound at its flushes until its mode ends.
void rlSetUniformSampler(int locIndex, unsigned int textureId) {
    RlglState &s = RLGL.State;
    // Extra textures may be given inside rlEnableShader or in the middle of a shader mode. After a
    // flush no program is in use, and then the batch's own shader is meant.
    const unsigned int program = s.programInUse != 0 ? s.programInUse : s.currentShaderId;
    // The bookkeeping has to run under both back ends, so only this last step chooses between
    // them.
    auto setUnit = [locIndex](int unit) {
        if (zelmoranNative != nullptr) zelmoranNative->rlSetUniform(locIndex, &unit, RL_SHADER_UNIFORM_INT, 1);
        else glUniform1i(locIndex, unit);
    };
    for (int i = 0; i < RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS; i++) {
        // Texture 0 matches the first free slot, which points the sampler at a unit where a flush
        // binds nothing.
        const bool same = textureId == 0 ? s.activeTextureId[i] == 0
                                         : s.activeTextureId[i] == textureId && s.activeTextureProgram[i] == program;
        if (same) {
            // Two samplers now read this unit. With -1 neither is its owner, so giving one of them
            // another texture later cannot swap the picture under the other.
            if (textureId != 0 && s.activeTextureSampler[i] != locIndex) s.activeTextureSampler[i] = -1;
            setUnit(1 + i);
            return;
        }
    }
    // A sampler given a new texture keeps its unit, flushing first what was batched with the old one.
    for (int i = 0; i < RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS; i++) {
        if (s.activeTextureId[i] == 0 || s.activeTextureProgram[i] != program || locIndex < 0 ||
            s.activeTextureSampler[i] != locIndex) {
            continue;
        }
        // Queued vertices were meant for the old texture, so they are drawn first, but only when
        // it is this program that draws them. The flush leaves no program in use, and setting the
        // sampler needs it back.
        if (program == s.currentShaderId && s.vertexCounter > 0) {
            rlDrawRenderBatch(RLGL.currentBatch);
            rlEnableShader(program);
        }
        // Sampler A given texture 7 takes slot 0 and unit 1, and sampler B given 9 takes unit 2.
        // When A then gets texture 12 it stays on unit 1, so changing textures does not use up
        // units.
        s.activeTextureId[i] = textureId;
        setUnit(1 + i);
        return;
    }
    // A sampler seen for the first time takes the lowest free slot. When all are taken the call
    // has no effect.
    for (int i = 0; i < RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS; i++) {
        if (s.activeTextureId[i] == 0) {
            setUnit(1 + i);
            s.activeTextureId[i] = textureId;
            s.activeTextureProgram[i] = program;
            s.activeTextureSampler[i] = locIndex;
            break;
        }
    }
}

void rlSetShader(unsigned int id, int *locs) {
    RlglState &s = RLGL.State;
    // Setting the shader that is already current changes nothing, not even the stored location
    // array.
    if (s.currentShaderId != id) {
        // What is queued belongs to the old shader and reads its locations, so it is drawn before
        // either is replaced.
        rlDrawRenderBatch(RLGL.currentBatch);
        s.currentShaderId = id;
        s.currentShaderLocs = locs;
        // The mode that ended takes its textures along; those given to the one beginning stay for it.
        for (int i = 0; i < RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS; i++) {
            if (s.activeTextureProgram[i] != id) s.activeTextureId[i] = 0;
        }
    }
}

// ---------------------------------------------------------------- helpers

void rlLoadDrawQuad(void) {
    ZELMORAN_NATIVE(rlLoadDrawQuad);
    // Corners from -1 to 1 in x and y, which fill the viewport when the shader passes positions
    // through unchanged. The order suits a strip: four vertices give two triangles.
    const float vertices[] = {
        // position, texcoord
        -1.0f, 1.0f, 0.0f, 0.0f, 1.0f,
        -1.0f, -1.0f, 0.0f, 0.0f, 0.0f,
        1.0f, 1.0f, 0.0f, 1.0f, 1.0f,
        1.0f, -1.0f, 0.0f, 1.0f, 0.0f,
    };
    unsigned int vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION);
    // Each vertex is 5 floats, 20 bytes, with the texture coordinate starting at byte 12. The
    // fixed slots let it work with any program that uses the standard names; the caller enables
    // that program.
    glVertexAttribPointer(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD);
    glVertexAttribPointer(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), (const void *)(3 * sizeof(float)));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    CountDraw(4, 2);
    glBindVertexArray(0);
    // The buffers are built and deleted within each call, so nothing remains to be released by the
    // caller.
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
}

void rlLoadDrawCube(void) {
    ZELMORAN_NATIVE(rlLoadDrawCube);
    // 6 faces x 2 triangles; each vertex: position, normal, texcoord.
    static const int faceAxes[6][3] = { { 2, 0, 1 }, { 2, 0, 1 }, { 0, 2, 1 }, { 0, 2, 1 }, { 0, 1, 2 }, { 0, 1, 2 } };
    // 36 vertices of 8 floats each, rebuilt on every call.
    float vertices[36 * 8];
    int n = 0;
    for (int face = 0; face < 6; face++) {
        float sign = (face % 2 == 0) ? 1.0f : -1.0f;
        const int *ax = faceAxes[face];
        const float corners[6][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, -1 }, { 1, 1 }, { -1, 1 } };
        for (int c = 0; c < 6; c++) {
            float p[3] = { 0, 0, 0 }, nrm[3] = { 0, 0, 0 };
            p[ax[0]] = sign;
            nrm[ax[0]] = sign;
            p[ax[1]] = corners[c][0] * sign;
            p[ax[2]] = corners[c][1];
            float *v = &vertices[n * 8];
            v[0] = p[0]; v[1] = p[1]; v[2] = p[2];
            v[3] = nrm[0]; v[4] = nrm[1]; v[5] = nrm[2];
            // Turns the corner range of -1 to 1 into texture coordinates of 0 to 1.
            v[6] = (corners[c][0] + 1) * 0.5f; v[7] = (corners[c][1] + 1) * 0.5f;
            n++;
        }
    }
    unsigned int vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION);
    // The stride is 8 floats, 32 bytes; normals start at byte 12 and texture coordinates at byte
    // 24.
    glVertexAttribPointer(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glEnableVertexAttribArray(RL_DEFAULT_SHADER_ATTRIB_LOCATION_NORMAL);
    glVertexAttribPointer(RL_DEFAULT_SHADER_ATTRIB_LOCATION_NORMAL, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), (const void *)(3 * sizeof(float)));
    glEnableVertexAttribArray(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD);
    glVertexAttribPointer(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), (const void *)(6 * sizeof(float)));
    glDrawArrays(GL_TRIANGLES, 0, 36);
    CountDraw(36, 12);
    glBindVertexArray(0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
}

unsigned long long ZelmoranProgramLinks(void) { return programLinks; }

int ZelmoranReadRenderCounters(unsigned long long *values, int count) {
    // The count must match exactly. A caller built for another set of counters gets 0 and its
    // array stays untouched.
    if (values == nullptr || count != kCounterCount) return 0;
    for (int i = 0; i < kCounterCount; i++) values[i] = renderCounters[i];
    return 1;
}

// Leaves programLinks alone, which counts over the whole process.
void ZelmoranResetRenderCounters(void) {
    for (int i = 0; i < kCounterCount; i++) renderCounters[i] = 0;
}

void rlSetNativeBackend(const rlNativeBackend *backend) {
    // Null returns every function to OpenGL. Do this only after rlglClose, which still needs the
    // table to release its objects and close the device.
    if (backend == nullptr) {
        zelmoranNative = nullptr;
        return;
    }
    // Filled before the pointer is set, so a non-null pointer finds a complete table. Install it
    // before rlLoadExtensions and rlglInit, since both choose their path by it.
    zelmoranNativeTable = *backend;
    zelmoranNative = &zelmoranNativeTable;
}

// Gives the internal copy, not the record passed to rlSetNativeBackend, or null on OpenGL.
const rlNativeBackend *rlGetNativeBackend(void) { return zelmoranNative; }

void rlTexCoordVertex2fv(const float *data, int count) {
    if (data == nullptr) return;
    for (int i = 0; i < count; i++) {
        // Each vertex is four floats: texture u and v, then x and y. The coordinate comes first
        // because rlVertex2f stores the one last set. The call belongs between rlBegin and rlEnd,
        // and count is in vertices.
        rlTexCoord2f(data[4 * i], data[4 * i + 1]);
        rlVertex2f(data[4 * i + 2], data[4 * i + 3]);
    }
}

int ZelmoranDumpShader(const char *code, int type) {
    // Read once per process: the dump is a diagnosis switch set at launch.
    static bool directoryRead = false;
    static char directory[1024] = {};
    static int dumpCounter = 0;
    if (!directoryRead) {
        directoryRead = true;
        const char *value = getenv("ZELMORAN_SHADER_DUMP_DIR");
        // A longer path is cut to fit the array and still terminated. When the variable is not set
        // the array stays empty, and every later call returns 0 at once.
        if (value != nullptr) snprintf(directory, sizeof(directory), "%s", value);
    }
    if (directory[0] == '\0' || code == nullptr) return 0;
    const char *extension = (type == GL_VERTEX_SHADER) ? "vert" : (type == GL_FRAGMENT_SHADER) ? "frag" : "comp";
    // Room for the whole name, then cut to 1023 characters.
    char path[sizeof(directory) + 24] = {};
    // The eighth vertex shader source would become 0007.vert if all before it were dumped too: the
    // number runs across all stages in the order of compilation.
    snprintf(path, sizeof(path), "%s/%04d.%s", directory, dumpCounter, extension);
    path[1023] = '\0';
    // Goes up before the file is opened, so a file that cannot be written leaves a gap instead of
    // shifting later numbers.
    dumpCounter++;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) return 0;
    size_t length = strlen(code);
    size_t written = fwrite(code, 1, length, file);
    fclose(file);
    // A short write counts as failure. rlCompileShader ignores the result, so a failed dump never
    // stops a shader from loading.
    return written == length ? 1 : 0;
}

}  // extern "C"
