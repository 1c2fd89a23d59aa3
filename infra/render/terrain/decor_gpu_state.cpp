/*
 * Taking the guard snapshots the GL and rlgl state that a nested pass may disturb, and its
 * destructor writes that snapshot back, so the pass lasts exactly as long as the object's scope.
 * Both ends first flush rlgl's batch, because queued vertices are drawn with whatever state is
 * current at the flush. Texture bindings are recorded for units 0 to 2 alone, so a pass that binds
 * a higher unit has to restore it itself.
 */
#include "infra/render/terrain/decor_gpu_state.h"

#include <algorithm>

#include "infra/render/terrain/gpu_state.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

DecorGpuState::DecorGpuState() {
    namespace gl = infra::rhi::gl;
    rlDrawRenderBatchActive();
    framebuffer_ = rlGetActiveFramebuffer();
    projection_ = rlGetMatrixProjection();
    modelview_ = rlGetMatrixModelview();
    gl::GetIntegerv(gl_enum::kViewport, viewport_.data());
    gl::GetIntegerv(gl_enum::kScissorBox, scissor_.data());
    gl::GetIntegerv(gl_enum::kCurrentProgram, &program_);
    gl::GetIntegerv(gl_enum::kVertexArrayBinding, &vertexArray_);
    gl::GetIntegerv(gl_enum::kArrayBufferBinding, &arrayBuffer_);
    gl::GetIntegerv(gl_enum::kActiveTexture, &activeTexture_);
    gl::GetIntegerv(gl_enum::kBlendSrcRgb, &blendFactors_[0]);
    gl::GetIntegerv(gl_enum::kBlendDstRgb, &blendFactors_[1]);
    gl::GetIntegerv(gl_enum::kBlendSrcAlpha, &blendFactors_[2]);
    gl::GetIntegerv(gl_enum::kBlendDstAlpha, &blendFactors_[3]);
    gl::GetIntegerv(gl_enum::kBlendEquationRgb, &blendEquations_[0]);
    gl::GetIntegerv(gl_enum::kBlendEquationAlpha, &blendEquations_[1]);
    gl::GetFloatv(gl_enum::kColorClearValue, clearColor_.data());
    scissorTest_ = gl::IsEnabled(gl_enum::kScissorTest);
    blending_ = gl::IsEnabled(gl_enum::kBlend);
    depthTest_ = gl::IsEnabled(gl_enum::kDepthTest);
    culling_ = gl::IsEnabled(gl_enum::kCullFace);
    // The binding query answers for the active unit, so each unit is selected in turn;
    // activeTexture_ has to be read before this loop moves the selection.
    for (int unit = 0; unit < 3; ++unit) {
        rlActiveTextureSlot(unit);
        gl::GetIntegerv(gl_enum::kTextureBinding2D, &textures_[unit]);
    }
    rlActiveTextureSlot(0);
    rlDisableScissorTest();
    rlDisableDepthTest();
    rlDisableBackfaceCulling();
}

DecorGpuState::~DecorGpuState() {
    rlDrawRenderBatchActive();
    rlEnableFramebuffer(framebuffer_);
    rlViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    rlSetMatrixProjection(projection_);
    rlSetMatrixModelview(modelview_);
    rlScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
    if (scissorTest_) {
        rlEnableScissorTest();
    } else {
        rlDisableScissorTest();
    }
    // rlgl only stores the factors here and applies them when the custom mode is set next, so the
    // two calls keep this order.
    rlSetBlendFactorsSeparate(blendFactors_[0], blendFactors_[1], blendFactors_[2], blendFactors_[3],
                              blendEquations_[0], blendEquations_[1]);
    rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
    if (blending_) {
        rlEnableColorBlend();
    } else {
        rlDisableColorBlend();
    }
    if (depthTest_) {
        rlEnableDepthTest();
    } else {
        rlDisableDepthTest();
    }
    if (culling_) {
        rlEnableBackfaceCulling();
    } else {
        rlDisableBackfaceCulling();
    }
    for (int unit = 0; unit < 3; ++unit) {
        rlActiveTextureSlot(unit);
        rlEnableTexture(static_cast<unsigned>(textures_[unit]));
    }
    // The saved value is an enumerant while rlgl takes an index: GL_TEXTURE2 less GL_TEXTURE0
    // gives 2. It has to follow the loop above, which leaves unit 2 active.
    rlActiveTextureSlot(std::max(0, activeTexture_ - static_cast<int>(gl_enum::kTexture0)));
    RebindBuffersAndProgram(vertexArray_, arrayBuffer_, program_);
    infra::rhi::gl::ClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
}

}  // namespace infra::render_internal
