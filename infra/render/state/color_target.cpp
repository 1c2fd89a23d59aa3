#include "infra/render/state/color_target.h"

#include <glad/gl.h>

#include "infra/rhi/native_graphics.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

namespace {

// The texture on a framebuffer of its own; a target with id 0, the texture
// released, when the framebuffer cannot be made complete.
RenderTexture Attach(unsigned int texture, int width, int height) {
    const unsigned int framebuffer = rlLoadFramebuffer();
    if (framebuffer == 0) {
        rlDisableFramebuffer();
        rlUnloadTexture(texture);
        return RenderTexture{};
    }
    rlEnableFramebuffer(framebuffer);
    rlFramebufferAttach(framebuffer, texture, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
    RenderTexture target{};
    target.id = framebuffer;
    target.texture = Texture{texture, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    const bool complete = rlFramebufferComplete(framebuffer);
    rlDisableFramebuffer();
    if (complete) return target;
    UnloadRenderTexture(target);
    return RenderTexture{};
}

// RGBA8 storage the driver may keep blue first, as the format of the (empty)
// pixels suggests; 0 when it cannot be made.
unsigned int LoadBlueFirstTexture(int width, int height) {
    // Errors left by earlier calls would read as this texture's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

}  // namespace

RenderTexture LoadColorTarget(int width, int height) {
    const unsigned int texture = rlLoadTexture(nullptr, width, height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    if (texture == 0) {
        rlDisableFramebuffer();
        return LoadRenderTexture(width, height);
    }
    const RenderTexture target = Attach(texture, width, height);
    return target.id != 0 ? target : LoadRenderTexture(width, height);
}

RenderTexture LoadWindowOrderTarget(int width, int height) {
    if (!rhi::NativeGraphicsActive() && width > 0 && height > 0) {
        if (const unsigned int texture = LoadBlueFirstTexture(width, height); texture != 0) {
            const RenderTexture target = Attach(texture, width, height);
            if (target.id != 0) return target;
        }
    }
    return LoadColorTarget(width, height);
}

}  // namespace infra::render_internal
