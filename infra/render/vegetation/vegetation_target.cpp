/*
 * Creates a texture with its framebuffer through rlgl and points the drawing state at such a
 * target. Target stops at the first step that fails and releases what the earlier steps made, so
 * the caller gets either a usable pair or nothing to free. TargetMode leaves the framebuffer bound
 * and both matrices replaced, so restoring them is up to the caller.
 */
#include "infra/render/vegetation/vegetation_target.h"

#include "raylib_core/rlgl.h"

namespace infra::render_internal {

RenderTexture Target(int width, int height, int pixelFormat) {
    RenderTexture target{};
    if (width <= 0 || height <= 0) return target;
    const unsigned int texture = rlLoadTexture(nullptr, width, height, pixelFormat, 1);
    if (texture == 0) return target;
    const unsigned int framebuffer = rlLoadFramebuffer();
    if (framebuffer == 0) {
        rlUnloadTexture(texture);
        return target;
    }
    rlFramebufferAttach(framebuffer, texture, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
    if (!rlFramebufferComplete(framebuffer)) {
        rlUnloadFramebuffer(framebuffer);
        rlUnloadTexture(texture);
        return target;
    }
    rlTextureParameters(texture, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(texture, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(texture, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_CLAMP);
    rlTextureParameters(texture, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_CLAMP);
    target.id = framebuffer;
    target.texture = {texture, width, height, 1, pixelFormat};
    return target;
}

namespace vegetation {

void TargetMode(RenderTexture target, int width, int height) {
    // Vertices still waiting in the batch belong to the previous framebuffer and matrices; without
    // this flush they would land in the target.
    rlDrawRenderBatchActive();
    rlEnableFramebuffer(target.id);
    rlViewport(0, 0, width, height);
    rlMatrixMode(RL_PROJECTION);
    rlLoadIdentity();
    rlOrtho(0.0, static_cast<double>(width), static_cast<double>(height), 0.0, 0.0, 1.0);
    rlMatrixMode(RL_MODELVIEW);
    rlLoadIdentity();
}

}  // namespace vegetation
}  // namespace infra::render_internal
