// GL queries under a native device, from the session's recorded state.
#include "infra/rhi/gl_queries.h"
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/native_state.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace infra::rhi {

namespace {

// The pointer is borrowed from the global state and is null while no session exists, so each
// caller tests it before use.
Session *LiveQuerySession() { return G().session.get(); }

constexpr unsigned kMaxTextureMaxAnisotropy = 0x84FF;
constexpr unsigned kContextProfileMask = 0x9126;
constexpr unsigned kMaxDualSourceDrawBuffers = 0x88FC;
constexpr unsigned kSamplerBinding = 0x8919;
constexpr unsigned kTextureCubeMapSeamless = 0x884F;
constexpr unsigned kPolygonMode = 0x0B40;

// Keeps the raster state's fill mode in step with the recorded GL polygon mode: 1 for lines, 2 for
// points and 0 for anything else. It has to run after each change of polygonMode, or the two
// disagree.
void DeriveQueriedRaster(Session &session) {
    session.raster.fillMode =
        session.polygonMode == glenum::kLine ? 1 : (session.polygonMode == glenum::kPoint ? 2 : 0);
}

// The return value tells whether cap is known, and value carries its state. An unknown cap leaves
// value untouched, so callers initialise it first.
bool QueryEnabled(const Session &session, unsigned cap, bool &value) {
    switch (cap) {
    case GL_BLEND: value = session.blendEnabled; return true;
    case GL_CULL_FACE: value = session.cullEnabled; return true;
    case GL_DEPTH_TEST: value = session.depthTest; return true;
    case GL_SCISSOR_TEST: value = session.scissorTest; return true;
    case GL_LINE_SMOOTH: value = session.smoothLines; return true;
    case GL_PROGRAM_POINT_SIZE: value = session.programPointSize; return true;
    // These have no recorded state and get a constant answer, on for this group and off for the
    // next. They still count as known, so QueryIntegers writes a value for them instead of
    // reporting an unknown name.
    case GL_DITHER:
    case GL_MULTISAMPLE:
    case kTextureCubeMapSeamless: value = true; return true;
    case GL_STENCIL_TEST:
    case GL_COLOR_LOGIC_OP:
    case GL_POLYGON_OFFSET_POINT:
    case GL_POLYGON_OFFSET_LINE:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SAMPLE_ALPHA_TO_COVERAGE:
    case GL_SAMPLE_COVERAGE:
    case GL_DEPTH_CLAMP:
    case GL_RASTERIZER_DISCARD:
    case GL_FRAMEBUFFER_SRGB:
    case GL_PRIMITIVE_RESTART: value = false; return true;
    default: return false;
    }
}

// GL returns colours asked for as integers scaled so that 1.0 becomes the largest int. For
// example, 0.5 gives 1073741823.5, which rounds to 1073741824. The multiplication is done in
// double because float cannot hold 2147483647 exactly.
int ClearValueAsInteger(float c) {
    if (c >= 1.0f) return 2147483647;
    // Written as a negated comparison so that NaN lands here too and never reaches lround, whose
    // result for it is unspecified.
    if (!(c > -1.0f)) return -2147483647;
    return (int)std::lround((double)c * 2147483647.0);
}

// Writes the answer to v and returns how many ints it wrote, from 0 for an unknown name up to 4,
// so v needs room for four. Names are tried as draw buffers first, then in the switch, and last as
// capabilities.
int QueryIntegers(Session &session, unsigned pname, int *v) {
    const auto copy = [&](const int32_t *values, int n) {
        for (int i = 0; i < n; i++) v[i] = values[i];
        return n;
    };
    // The sixteen draw buffer names are consecutive, so the offset from the first is the index,
    // and the plain name means index 0. With three draw buffers on the bound framebuffer, index 2
    // gives GL_COLOR_ATTACHMENT0 + 2 and index 3 gives GL_NONE. The default framebuffer has only
    // index 0, the back buffer.
    if (pname == GL_DRAW_BUFFER || (pname >= GL_DRAW_BUFFER0 && pname <= GL_DRAW_BUFFER15)) {
        const int i = pname == GL_DRAW_BUFFER ? 0 : (int)(pname - GL_DRAW_BUFFER0);
        if (session.drawFramebuffer == 0) {
            v[0] = i == 0 ? GL_BACK : GL_NONE;
        } else {
            const FramebufferObject *framebuffer = FindFramebuffer(session, session.drawFramebuffer);
            v[0] = (framebuffer != nullptr && i < framebuffer->drawBufferCount) ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        }
        return 1;
    }
    const DeviceCaps &caps = session.caps;
    const TextureUnit &unit = session.units[session.activeUnit];
    switch (pname) {
    case GL_VIEWPORT: return copy(session.viewport, 4);
    case GL_SCISSOR_BOX: return copy(session.scissorBox, 4);
    case GL_COLOR_WRITEMASK:
        // Bit 0 is red and bit 3 alpha, so a mask of 7 reads back as 1, 1, 1, 0.
        for (int i = 0; i < 4; i++) v[i] = (session.colorMask >> i) & 1;
        return 4;
    case GL_COLOR_CLEAR_VALUE:
        for (int i = 0; i < 4; i++) v[i] = ClearValueAsInteger(session.clearColor[i]);
        return 4;
    // One mode is recorded for both faces, yet two ints are written, so the caller's array must
    // hold two.
    case kPolygonMode: v[0] = v[1] = (int)session.polygonMode; return 2;
    case GL_MAX_VIEWPORT_DIMS: v[0] = v[1] = (int)caps.maxTextureSize; return 2;
    case GL_LINE_WIDTH: v[0] = (int)std::lround(session.lineWidth); return 1;
    case GL_CULL_FACE_MODE: v[0] = (int)session.cullFace; return 1;
    case GL_FRONT_FACE: v[0] = (int)session.frontFace; return 1;
    case GL_DEPTH_WRITEMASK: v[0] = session.depthMask ? 1 : 0; return 1;
    case GL_DEPTH_FUNC: v[0] = (int)session.depthFunc; return 1;
    case GL_BLEND_SRC:
    case GL_BLEND_SRC_RGB: v[0] = (int)session.blendSrcRgb; return 1;
    case GL_BLEND_DST:
    case GL_BLEND_DST_RGB: v[0] = (int)session.blendDstRgb; return 1;
    case GL_BLEND_SRC_ALPHA: v[0] = (int)session.blendSrcAlpha; return 1;
    case GL_BLEND_DST_ALPHA: v[0] = (int)session.blendDstAlpha; return 1;
    case GL_BLEND_EQUATION_RGB: v[0] = (int)session.blendEquationRgb; return 1;
    case GL_BLEND_EQUATION_ALPHA: v[0] = (int)session.blendEquationAlpha; return 1;
    case GL_READ_BUFFER: v[0] = session.readFramebuffer != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK; return 1;
    case GL_UNPACK_ALIGNMENT: v[0] = session.unpackAlignment; return 1;
    case GL_PACK_ALIGNMENT: v[0] = session.packAlignment; return 1;
    case GL_MAX_TEXTURE_SIZE:
    case GL_MAX_RENDERBUFFER_SIZE: v[0] = (int)caps.maxTextureSize; return 1;
    case GL_MAX_DRAW_BUFFERS:
    // The clamp keeps the answer between 1 and 8 whatever the device reports: 0 becomes 1 and 16
    // becomes 8.
    case GL_MAX_COLOR_ATTACHMENTS: v[0] = std::clamp((int)caps.maxColorTargets, 1, 8); return 1;
    case kMaxDualSourceDrawBuffers: v[0] = caps.dualSourceBlend ? 1 : 0; return 1;
    case GL_MAX_VERTEX_ATTRIBS:
    case GL_MAX_TEXTURE_IMAGE_UNITS:
    case GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS: v[0] = 16; return 1;
    case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS: v[0] = 32; return 1;
    // Major and minor are both 3, which has to agree with the "3.30" that GetString gives for the
    // shading language.
    case GL_MAJOR_VERSION:
    case GL_MINOR_VERSION: v[0] = 3; return 1;
    case kContextProfileMask: v[0] = 1; return 1;
    // The session stores a zero-based unit while GL reports the enum, so unit 2 reads back as
    // GL_TEXTURE2.
    case GL_ACTIVE_TEXTURE: v[0] = GL_TEXTURE0 + (int)session.activeUnit; return 1;
    case GL_TEXTURE_BINDING_2D: v[0] = (int)unit.texture2D; return 1;
    case GL_TEXTURE_BINDING_CUBE_MAP: v[0] = (int)unit.cubeMap; return 1;
    case GL_VERTEX_ARRAY_BINDING: v[0] = (int)session.vertexArrayName; return 1;
    case GL_ARRAY_BUFFER_BINDING: v[0] = (int)session.arrayBuffer; return 1;
    // In GL the element buffer binding belongs to the vertex array, so it is read through the
    // bound one and changes when another is bound.
    case GL_ELEMENT_ARRAY_BUFFER_BINDING: v[0] = (int)session.vertexArray->elementBuffer; return 1;
    case GL_CURRENT_PROGRAM: v[0] = (int)session.programName; return 1;
    case GL_DRAW_FRAMEBUFFER_BINDING: v[0] = (int)session.drawFramebuffer; return 1;
    case GL_READ_FRAMEBUFFER_BINDING: v[0] = (int)session.readFramebuffer; return 1;
    // Answered as a definite 0 rather than as unknown, so a loop over GL_NUM_EXTENSIONS runs zero
    // times instead of using an unset count.
    case GL_SAMPLE_BUFFERS:
    case GL_SAMPLES:
    case GL_NUM_EXTENSIONS:
    case GL_CONTEXT_FLAGS:
    case kSamplerBinding:
    case GL_UNIFORM_BUFFER_BINDING:
    case GL_RENDERBUFFER_BINDING:
    case GL_PIXEL_PACK_BUFFER_BINDING:
    case GL_PIXEL_UNPACK_BUFFER_BINDING: v[0] = 0; return 1;
    default: break;
    }
    bool enabled = false;
    // GL lets capabilities be read through the integer query as well, so names the switch did not
    // match get a second chance here.
    if (QueryEnabled(session, pname, enabled)) {
        v[0] = enabled ? 1 : 0;
        return 1;
    }
    return 0;
}

}  // namespace

namespace gl {

void GetIntegerv(unsigned int pname, int *data) {
    if (!NativeGraphicsActive()) {
        glGetIntegerv(pname, data);
        return;
    }
    Session *session = LiveQuerySession();
    if (session == nullptr || data == nullptr) return;
    int values[4];
    const int n = QueryIntegers(*session, pname, values);
    // Only the n values produced are copied, so a single-value query never writes past one int. An
    // unknown name copies nothing and data keeps its previous contents.
    std::copy(values, values + n, data);
}

void GetFloatv(unsigned int pname, float *data) {
    if (!NativeGraphicsActive()) {
        glGetFloatv(pname, data);
        return;
    }
    Session *session = LiveQuerySession();
    if (session == nullptr || data == nullptr) return;
    // Handled before the integer route because that would spoil the values: a line width of 1.5
    // would come back as 2, and a clear colour of 0.5 as 1073741824. Names not listed here are
    // integers by nature and are converted below.
    switch (pname) {
    case GL_POINT_SIZE:
    case GL_DEPTH_CLEAR_VALUE: data[0] = 1.0f; return;
    case GL_LINE_WIDTH: data[0] = session->lineWidth; return;
    case GL_LINE_WIDTH_RANGE:
    case GL_ALIASED_LINE_WIDTH_RANGE: data[0] = data[1] = 1.0f; return;
    case GL_DEPTH_RANGE: data[0] = 0.0f, data[1] = 1.0f; return;
    case GL_COLOR_CLEAR_VALUE: std::copy(session->clearColor, session->clearColor + 4, data); return;
    case GL_BLEND_COLOR: std::fill(data, data + 4, 0.0f); return;
    case kMaxTextureMaxAnisotropy: data[0] = 16.0f; return;
    default: break;
    }
    int values[4];
    const int n = QueryIntegers(*session, pname, values);
    for (int i = 0; i < n; i++) data[i] = (float)values[i];
}

bool IsEnabled(unsigned int cap) {
    if (!NativeGraphicsActive()) return glIsEnabled(cap) == GL_TRUE;
    Session *session = LiveQuerySession();
    bool value = false;
    // False covers no session, an unknown capability and one that is off, so callers cannot tell
    // these apart.
    return session != nullptr && QueryEnabled(*session, cap, value) && value;
}

// Returns 0 for a native buffer that does not exist or is no longer alive, and -1 when GL has no
// size query loaded. On the GL path buffer stays bound to GL_ARRAY_BUFFER afterwards.
int BufferBytes(unsigned int buffer) {
    if (NativeGraphicsActive()) {
        const Session *session = LiveQuerySession();
        // Buffer names index the vector directly and 0 means no buffer, so both ends are checked
        // before the lookup.
        if (session == nullptr || buffer == 0 || buffer >= session->buffers.size()) return 0;
        const BufferObject &object = session->buffers[buffer];
        return object.alive ? static_cast<int>(object.size) : 0;
    }
    if (glGetBufferParameteriv == nullptr) return -1;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    return size;
}

bool LimitTextureLevels(unsigned int texture, int maxLevel) {
    if (NativeGraphicsActive() || texture == 0) return false;
    GLint bound = 0;
    // The parameter call acts on whatever is bound to the active unit, so the previous binding is
    // saved here and put back afterwards, leaving the caller's texture state unchanged.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, maxLevel);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return true;
}

unsigned int GetError() { return NativeGraphicsActive() ? GL_NO_ERROR : glGetError(); }

void ClearColor(float r, float g, float b, float a) {
    if (!NativeGraphicsActive()) {
        glClearColor(r, g, b, a);
        return;
    }
    Session *session = LiveQuerySession();
    if (session == nullptr) return;
    const float color[4] = {r, g, b, a};
    // Stored as given, without clamping: a component of 2.0 reads back as 2.0 through GetFloatv
    // but as the largest int through GetIntegerv.
    std::copy(color, color + 4, session->clearColor);
}

const char *GetString(unsigned int name) {
    if (!NativeGraphicsActive()) return reinterpret_cast<const char *>(glGetString(name));
    if (LiveQuerySession() == nullptr) return nullptr;
    const NativeGraphicsState &g = G();
    switch (name) {
    // The pointer belongs to the global state's string and stays valid only until that string is
    // changed or destroyed, so callers should copy what they want to keep.
    case GL_VENDOR: return g.glVendor.c_str();
    case GL_RENDERER: return g.glRenderer.c_str();
    case GL_VERSION: return g.glVersion.c_str();
    case GL_SHADING_LANGUAGE_VERSION: return "3.30";
    default: return nullptr;
    }
}

void PolygonMode(unsigned int face, unsigned int mode) {
    if (!NativeGraphicsActive()) {
        glPolygonMode(face, mode);
        return;
    }
    Session *session = LiveQuerySession();
    // An invalid mode is dropped and the earlier one stays in force. The face argument is ignored
    // under a native device, so front and back cannot differ.
    if (session == nullptr || (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL)) return;
    session->polygonMode = mode;
    DeriveQueriedRaster(*session);
}

}  // namespace gl

}  // namespace infra::rhi
