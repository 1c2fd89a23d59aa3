#include "infra/render/state/color_target.h"

#include "raylib_core/rlgl.h"

namespace infra::render_internal {

RenderTexture LoadColorTarget(int width, int height) {
    const unsigned int texture = rlLoadTexture(nullptr, width, height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    if (texture == 0) {
        rlDisableFramebuffer();
        return LoadRenderTexture(width, height);
    }
    const unsigned int framebuffer = rlLoadFramebuffer();
    if (framebuffer == 0) {
        rlDisableFramebuffer();
        rlUnloadTexture(texture);
        return LoadRenderTexture(width, height);
    }
    rlEnableFramebuffer(framebuffer);
    rlFramebufferAttach(framebuffer, texture, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
    RenderTexture target{};
    target.id = framebuffer;
    target.texture = Texture{texture, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    if (rlFramebufferComplete(framebuffer)) {
        rlDisableFramebuffer();
        return target;
    }
    rlDisableFramebuffer();
    UnloadRenderTexture(target);
    return LoadRenderTexture(width, height);
}

}  // namespace infra::render_internal
