/*
 * Saves and puts back the render state around off-screen passes, and holds the helpers those
 * passes use to make targets, bind them and set uniforms. ScopedGpuState ties the two ends to a
 * scope: its constructor captures, its destructor restores. Both ends flush raylib's batch before
 * they touch anything, so queued vertices are drawn under the state they were queued for.
 * BorrowedTextureUnits is the lighter tool for texture bindings alone, saving a unit when it is
 * first bound.
 */
#include "infra/render/terrain/gpu_state.h"

#include <algorithm>

#include "infra/rhi/gl_queries.h"
#include "infra/rhi/native_graphics.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

GpuState GpuState::Capture(int textureUnits) {
    namespace gl = infra::rhi::gl;
    rlDrawRenderBatchActive();
    GpuState s;
    s.framebuffer = rlGetActiveFramebuffer();
    s.projection = rlGetMatrixProjection();
    s.modelview = rlGetMatrixModelview();
    gl::GetIntegerv(gl_enum::kViewport, s.viewport.data());
    gl::GetIntegerv(gl_enum::kScissorBox, s.scissor.data());
    gl::GetIntegerv(gl_enum::kCurrentProgram, &s.program);
    gl::GetIntegerv(gl_enum::kVertexArrayBinding, &s.vertexArray);
    gl::GetIntegerv(gl_enum::kArrayBufferBinding, &s.arrayBuffer);
    gl::GetIntegerv(gl_enum::kActiveTexture, &s.activeTexture);
    // Held between 1 and the nine entries of the array, so asking for 0 captures one unit and
    // asking for 12 captures nine.
    s.textureUnits = std::clamp(textureUnits, 1, static_cast<int>(s.textures.size()));
    for (int unit = 0; unit < s.textureUnits; ++unit) {
        // The binding query answers for the selected unit, so each unit has to be selected before
        // it is read.
        rlActiveTextureSlot(unit);
        gl::GetIntegerv(gl_enum::kTextureBinding2D, &s.textures[unit]);
    }
    // Selects the unit that was active before the loop. The enum less kTexture0 is the slot, as in
    // 0x84C3 - 0x84C0 = 3; the max turns an unset 0 into slot 0.
    rlActiveTextureSlot(std::max(0, s.activeTexture - static_cast<int>(gl_enum::kTexture0)));
    const unsigned blendNames[6] = {gl_enum::kBlendSrcRgb,   gl_enum::kBlendDstRgb,      gl_enum::kBlendSrcAlpha,
                                    gl_enum::kBlendDstAlpha, gl_enum::kBlendEquationRgb, gl_enum::kBlendEquationAlpha};
    for (int i = 0; i < 6; ++i) gl::GetIntegerv(blendNames[i], &s.blend[i]);
    // Room for two values because GL may answer a front and a back mode; a query that writes
    // nothing leaves the mode at fill.
    int polygon[2] = {static_cast<int>(gl_enum::kFill), static_cast<int>(gl_enum::kFill)};
    gl::GetIntegerv(gl_enum::kPolygonMode, polygon);
    s.polygonMode = polygon[0];
    float width = 0.0f;
    gl::GetFloatv(gl_enum::kLineWidth, &width);
    s.lineWidth = width > 0.0f ? width : 1.0f;
    gl::GetFloatv(gl_enum::kColorClearValue, s.clearColor.data());
    s.scissorTest = gl::IsEnabled(gl_enum::kScissorTest);
    s.blending = gl::IsEnabled(gl_enum::kBlend);
    s.depthTest = gl::IsEnabled(gl_enum::kDepthTest);
    s.culling = gl::IsEnabled(gl_enum::kCullFace);
    return s;
}

void BorrowedTextureUnits::Bind(int unit, unsigned texture) {
    rlActiveTextureSlot(unit);
    // The old texture must be read after the unit is selected and before the new one replaces it.
    // Later binds of the same unit skip this, or the loan itself would be saved as the original.
    // The unit must be below 16.
    if (unit > 0 && !borrowed_[static_cast<size_t>(unit)]) {
        infra::rhi::gl::GetIntegerv(gl_enum::kTextureBinding2D, &saved_[static_cast<size_t>(unit)]);
        borrowed_[static_cast<size_t>(unit)] = true;
    }
    rlEnableTexture(texture);
}

// Leaves the last restored unit selected, and keeps the borrowed flags, so a Bind after it does
// not save afresh.
void BorrowedTextureUnits::Restore() const {
    for (size_t unit = 1; unit < saved_.size(); ++unit) {
        if (!borrowed_[unit]) continue;
        rlActiveTextureSlot(static_cast<int>(unit));
        rlEnableTexture(static_cast<unsigned>(saved_[unit]));
    }
}

void GpuState::Restore() const {
    namespace gl = infra::rhi::gl;
    // Vertices the pass still has queued must land in its own target, before the framebuffer
    // changes.
    rlDrawRenderBatchActive();
    rlEnableFramebuffer(framebuffer);
    rlViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    rlSetMatrixProjection(projection);
    rlSetMatrixModelview(modelview);
    rlScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    if (scissorTest) {
        rlEnableScissorTest();
    } else {
        rlDisableScissorTest();
    }
    // The factors go first because rlgl only stores them here and applies them when the custom
    // mode is set.
    rlSetBlendFactorsSeparate(blend[0], blend[1], blend[2], blend[3], blend[4], blend[5]);
    rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
    if (blending) {
        rlEnableColorBlend();
    } else {
        rlDisableColorBlend();
    }
    if (depthTest) {
        rlEnableDepthTest();
    } else {
        rlDisableDepthTest();
    }
    if (culling) {
        rlEnableBackfaceCulling();
    } else {
        rlDisableBackfaceCulling();
    }
    for (int unit = 0; unit < textureUnits; ++unit) {
        rlActiveTextureSlot(unit);
        rlEnableTexture(static_cast<unsigned>(textures[unit]));
    }
    // Selected last, since the loop above leaves the highest captured unit active.
    rlActiveTextureSlot(std::max(0, activeTexture - static_cast<int>(gl_enum::kTexture0)));
    RebindBuffersAndProgram(vertexArray, arrayBuffer, program);
    gl::ClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    gl::PolygonMode(gl_enum::kFrontAndBack, static_cast<unsigned>(polygonMode));
    if (!infra::rhi::NativeGraphicsActive() || lineWidth > 0.0f) rlSetLineWidth(lineWidth);
}

void RebindBuffersAndProgram(int vertexArray, int arrayBuffer, int program) {
    if (vertexArray != 0) {
        rlEnableVertexArray(static_cast<unsigned>(vertexArray));
    } else {
        rlDisableVertexArray();
    }
    // The array buffer binding is not part of a vertex array's state in GL, so it is bound
    // separately.
    rlEnableVertexBuffer(static_cast<unsigned>(arrayBuffer));
    if (program != 0) {
        rlEnableShader(static_cast<unsigned>(program));
    } else {
        rlDisableShader();
    }
}

// The capture runs in the initialiser, before the body changes anything.
ScopedGpuState::ScopedGpuState(int textureUnits) : saved_(GpuState::Capture(textureUnits)) {
    rlActiveTextureSlot(0);
    rlDisableScissorTest();
    rlDisableDepthTest();
    rlDisableBackfaceCulling();
}

ScopedGpuState::~ScopedGpuState() { saved_.Restore(); }

RenderTexture2D MakeTarget(int width, int height, int format) {
    RenderTexture2D target{};
    if (width <= 0 || height <= 0) return target;
    target.texture.id = rlLoadTexture(nullptr, width, height, format, 1);
    target.texture.width = width;
    target.texture.height = height;
    target.texture.mipmaps = 1;
    target.texture.format = format;
    // Each failure from here on gives back what was already made, so the caller gets either a
    // whole target or an empty one with nothing to free.
    if (target.texture.id == 0) return RenderTexture2D{};
    target.id = rlLoadFramebuffer();
    if (target.id == 0) {
        rlUnloadTexture(target.texture.id);
        return RenderTexture2D{};
    }
    rlFramebufferAttach(target.id, target.texture.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
    if (!rlFramebufferComplete(target.id)) {
        UnloadRenderTexture(target);
        return RenderTexture2D{};
    }
    rlTextureParameters(target.texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlTextureParameters(target.texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_NEAREST);
    // Clamping keeps a sample at the edge from picking up the opposite side.
    rlTextureParameters(target.texture.id, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_CLAMP);
    rlTextureParameters(target.texture.id, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_CLAMP);
    return target;
}

// Blending is left as it was, so the caller must choose it.
void TargetMode(const RenderTexture& target) {
    rlEnableFramebuffer(target.id);
    const int width = target.texture.width;
    const int height = target.texture.height;
    rlViewport(0, 0, width, height);
    // Passing the height as the bottom and 0 as the top is what makes y grow downward.
    rlSetMatrixProjection(MatrixOrtho(0.0, width, height, 0.0, 0.0, 1.0));
    rlSetMatrixModelview(MatrixIdentity());
    rlDisableScissorTest();
    rlDisableDepthTest();
    rlDisableBackfaceCulling();
}

void PlainRasterState() {
    rlDisableScissorTest();
    rlDisableDepthTest();
    rlDisableBackfaceCulling();
    rlDisableColorBlend();
    // Without this, a wireframe mode set by the frame would turn the pass's triangles into
    // outlines.
    infra::rhi::gl::PolygonMode(gl_enum::kFrontAndBack, gl_enum::kFill);
    rlSetLineWidth(1.0f);
}

void SetUniformInt(int location, int value) {
    if (location >= 0) rlSetUniform(location, &value, RL_SHADER_UNIFORM_INT, 1);
}

void SetUniformFloat(int location, float value) {
    if (location >= 0) rlSetUniform(location, &value, RL_SHADER_UNIFORM_FLOAT, 1);
}

void SetUniformVec4(int location, const float* value) {
    if (location >= 0) rlSetUniform(location, value, RL_SHADER_UNIFORM_VEC4, 1);
}

bool UsableShader(const Shader& shader) { return shader.id != 0 && shader.id != rlGetShaderIdDefault(); }

}  // namespace infra::render_internal
