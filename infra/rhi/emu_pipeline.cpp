// Pipeline state, framebuffers, clears, blits, screen read-back and raylib's
// render batch under a native device. State calls only record GL state; draws
// pick it up through FillCommonState. Rectangles arrive in GL's lower-left
// convention and are mirrored only for the back buffer.
#include "infra/rhi/emu.h"
#include "infra/rhi/emu_draw.h"
#include "infra/rhi/gl_queries.h"
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/native_state.h"

#include "raylib_core/raymath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <glad/gl.h>

namespace infra::rhi {

namespace {

// Returns the live session or null. Every caller that gets its session here tests it for null
// before using it, so the state setters below do nothing while no session exists.
Session *Live() { return G().session.get(); }

constexpr uint32_t kNever = 0x0200;
constexpr uint32_t kAlways = 0x0207;
constexpr uint32_t kReadFramebuffer = 0x8CA8;
constexpr uint32_t kDrawFramebuffer = 0x8CA9;
constexpr uint32_t kFramebuffer = 0x8D40;
constexpr int kColorBufferBit = 0x4000;

// Folds the recorded GL cull, winding, polygon mode and scissor switches into session.raster,
// which FillCommonState copies whole into each draw. A setter that changes one of these inputs has
// to call this afterwards, or draws go on using the old raster state. The cull face is remembered
// while culling is off: with cullEnabled false the result is 0, and enabling culling again brings
// back 1, 2 or 3 from cullFace.
void DeriveRaster(Session &session) {
    RasterState &raster = session.raster;
    if (!session.cullEnabled) raster.cull = 0;
    else if (session.cullFace == glenum::kFront) raster.cull = 1;
    else if (session.cullFace == glenum::kFrontAndBack) raster.cull = 3;
    else raster.cull = 2;
    raster.frontFace = session.frontFace == glenum::kCcw ? 1 : 0;
    raster.fillMode = session.polygonMode == glenum::kLine ? 1 : (session.polygonMode == glenum::kPoint ? 2 : 0);
    raster.scissor = session.scissorTest;
}

// Height used to mirror rectangles between GL's lower-left origin and the back buffer's top-left
// one. The swap chain size is brought up to date first if it has not been checked yet, since a
// stale height would shift every mirrored rectangle.
int BackbufferHeight(Session &session) {
    if (!session.swapchainChecked) EnsureSwapchainSize(session);
    return session.device->SwapchainHeight();
}

bool ValidFramebuffer(Session &session, uint32_t name) { return FindFramebuffer(session, name) != nullptr; }

// GL keeps separate draw and read bindings; this sets both, as binding to the plain framebuffer
// target does. The name is not checked here, so callers pass 0 or a name they have validated.
void BindBoth(Session &session, uint32_t name) {
    session.drawFramebuffer = name;
    session.readFramebuffer = name;
}

// Logs that stencil attachments are unsupported. The static flag limits this to one line per
// process, however many framebuffers ask for one.
void DisableStencilWarning() {
    static bool warned = false;
    if (!warned) {
        warned = true;
        TraceLog(LOG_WARNING, "RHI: stencil attachments are not supported");
    }
}

// The render target set and size of the current read source.
bool ReadSource(Session &session, RenderTargets &out, int &width, int &height, const TextureObject **texture) {
    // Starts out as the back buffer; only a complete framebuffer with a live colour texture in
    // slot 0 replaces that. On a false return, width and height may be unset and out must not be
    // used.
    out = RenderTargets{};
    out.backbuffer = true;
    *texture = nullptr;
    if (session.readFramebuffer != 0) {
        FramebufferObject *framebuffer = FindFramebuffer(session, session.readFramebuffer);
        if (framebuffer == nullptr) return false;
        // The status and attachment data are cached, so they are refreshed before being tested;
        // otherwise a texture deleted since the last use could still count as complete.
        RefreshFramebuffer(session, *framebuffer);
        const Attachment &slot = framebuffer->attachments[0];
        if (framebuffer->status != 0 || slot.name == 0 || slot.renderbuffer || slot.name >= session.textures.size()) {
            return false;
        }
        const TextureObject &source = session.textures[slot.name];
        if (!source.alive || source.texture == 0 || source.depth) return false;
        out = RenderTargets{};
        out.colors[0] = source.texture;
        out.levels[0] = slot.level;
        out.colorCount = 1;
        // Size of the attached mip level, never below 1: a 256 wide texture at level 2 reads as
        // 64, and a 4 wide one at level 3 gives 0 and is raised to 1.
        width = std::max(source.width >> slot.level, 1);
        height = std::max(source.height >> slot.level, 1);
        *texture = &source;
        return true;
    }
    if (!session.swapchainChecked) EnsureSwapchainSize(session);
    width = session.device->SwapchainWidth();
    height = session.device->SwapchainHeight();
    return width > 0 && height > 0;
}

}  // namespace

void RefreshFramebuffer(Session &session, FramebufferObject &fbo) {
    // The derived data stays valid until the framebuffer itself changes (dirty) or
    // textureGeneration moves on. Code that destroys or replaces a device texture must advance
    // that generation, or the cached targets keep naming the old id.
    if (!fbo.dirty && fbo.generation == session.textureGeneration) return;
    fbo.generation = session.textureGeneration;
    fbo.dirty = false;
    fbo.targets = RenderTargets{};
    fbo.hasDepth = false;
    fbo.noAlpha = false;
    fbo.companionCount = 0;

    bool named = false, bad = false;
    for (int i = 0; i < kMaxColorTargets; i++) {
        const Attachment &slot = fbo.attachments[i];
        if (slot.name == 0) continue;
        named = true;
        if (slot.renderbuffer || slot.name >= session.textures.size()) {
            bad = true;
            continue;
        }
        const TextureObject &t = session.textures[slot.name];
        // A colour slot needs a live, non-depth texture with a device object and a level inside
        // its chain. All eight slots are checked, including those beyond drawBufferCount, so a bad
        // attachment makes the framebuffer incomplete even when nothing is drawn to it.
        if (!t.alive || t.texture == 0 || t.depth || slot.level < 0 || slot.level >= t.levels) bad = true;
    }
    const Attachment &depth = fbo.attachments[kDepthAttachmentIndex];
    uint32_t depthTexture = 0;
    if (depth.name != 0) {
        named = true;
        if (depth.renderbuffer) {
            const bool alive = depth.name < session.renderbuffers.size() && session.renderbuffers[depth.name].alive;
            if (alive) depthTexture = session.renderbuffers[depth.name].texture;
        } else if (depth.name < session.textures.size()) {
            const TextureObject &t = session.textures[depth.name];
            // Depth textures can be attached at level 0 only. Any other case leaves depthTexture
            // 0, which the test below turns into an incomplete framebuffer.
            if (t.alive && t.depth && depth.level == 0) depthTexture = t.texture;
        }
        if (depthTexture == 0) bad = true;
    }
    // 0 is complete, 1 means nothing is attached at all, 2 means at least one attachment is
    // unusable. Draws, clears and blits go ahead only with 0; rlFramebufferComplete logs a
    // different message for 1 and 2.
    fbo.status = !named ? 1 : (bad ? 2 : 0);
    if (depthTexture != 0) {
        fbo.targets.depth = depthTexture;
        fbo.hasDepth = true;
    }
    // Slots keep their position, so shader output i still reaches attachment i. With two draw
    // buffers and only slot 0 attached, colorCount is 2 and colors[1] stays 0.
    fbo.targets.colorCount = fbo.drawBufferCount;
    for (int i = 0; i < fbo.drawBufferCount && i < kMaxColorTargets; i++) {
        const Attachment &slot = fbo.attachments[i];
        if (slot.name == 0 || slot.renderbuffer || slot.name >= session.textures.size()) continue;
        const TextureObject &t = session.textures[slot.name];
        if (!t.alive || t.depth) continue;
        fbo.targets.colors[i] = t.texture;
        fbo.targets.levels[i] = slot.level;
        // One opaque texture sets noAlpha for the whole framebuffer. Draws and clears then drop
        // the alpha bit from their write mask, so the stored alpha of such a texture is left
        // alone.
        if (t.opaque) fbo.noAlpha = true;
        // Remembers the GL names of targets that have a companion texture. At most one is added
        // per colour slot, so the count cannot exceed kMaxColorTargets.
        if (t.companion != 0) fbo.companionTextures[fbo.companionCount++] = slot.name;
    }
}

// Fills in what plain draws and batches share and hands back the bound framebuffer, or null for
// the back buffer, so that the caller can mark companions stale after drawing. The command borrows
// pointers to the program's uniform bytes and bindings and to the session's attribute defaults; it
// has to be submitted before any of those change.
bool FillCommonState(Session &session, DrawCommand &command, FramebufferObject *&target) {
    ProgramObject *program = session.program;
    if (program == nullptr || program->deviceProgram == 0) return false;
    target = nullptr;
    const int32_t *box = session.scissorBox;
    const int32_t *view = session.viewport;
    if (session.drawFramebuffer != 0) {
        target = FindFramebuffer(session, session.drawFramebuffer);
        if (target == nullptr) return false;
        RefreshFramebuffer(session, *target);
        if (target->status != 0) return false;
        command.targets = target->targets;
        command.viewport = Viewport{(float)view[0], (float)view[1], (float)view[2], (float)view[3], 0.0f, 1.0f};
        command.scissor = Rect{box[0], box[1], box[2], box[3]};
    } else {
        command.targets = RenderTargets{};
        command.targets.backbuffer = true;
        const int h = BackbufferHeight(session);
        // Mirrors the viewport for the back buffer: with a height of 600, a GL viewport at y 10
        // and 100 high starts at 600 - 10 - 100 = 490. Framebuffer textures keep GL's row order,
        // so the branch above passes y through unchanged.
        command.viewport = Viewport{(float)view[0], (float)(h - view[1] - view[3]), (float)view[2], (float)view[3], 0.0f, 1.0f};
        command.scissor = Rect{box[0], h - box[1] - box[3], box[2], box[3]};
    }
    command.blend = session.blend;
    if (target != nullptr && target->noAlpha) command.blend.writeMask &= 7;
    // Without a depth attachment the test is switched off, as GL lets every fragment pass in that
    // case. The back buffer has a depth buffer of its own and needs no such check.
    command.depth.test = session.depthTest && (target == nullptr || target->hasDepth);
    // GL writes depth only while the depth test is enabled, so the mask alone is not enough.
    command.depth.write = command.depth.test && session.depthMask;
    // The eight GL compare functions are consecutive and in the same order as the device's
    // numbers, so subtracting the first one converts them: 0x0203 becomes 3, less or equal. A
    // value outside the range also gives 3.
    command.depth.compare =
        (session.depthFunc >= kNever && session.depthFunc <= kAlways) ? (uint8_t)(session.depthFunc - kNever) : 3;
    command.raster = session.raster;

    command.program = program->deviceProgram;
    command.uniforms = program->uniformData.empty() ? nullptr : program->uniformData.data();
    command.uniformSize = program->uniformSize;
    // The generation goes along as the version, which lets the device tell unchanged uniform bytes
    // from new ones. Uniform writes for a draw must therefore be finished before this point.
    command.uniformVersion = program->uniformGeneration;
    for (size_t i = 0; i < program->samplerUnits.size(); i++) {
        // The unit number comes from a sampler uniform that the application can set freely. The
        // unsigned cast and the modulo keep the index inside the unit array, even for a negative
        // value.
        const TextureUnit &unit = session.units[(uint32_t)program->samplerUnits[i] % kTextureUnits];
        // Textures are resolved anew for each draw, since the unit's binding, its sampler
        // parameters or a stale companion may have changed since the last one. bindings runs
        // parallel to samplerUnits and samplerCube and needs the same length.
        program->bindings[i] = ResolveTexture(session, program->samplerCube[i] ? unit.cubeMap : unit.texture2D);
    }
    command.textures = program->bindings.empty() ? nullptr : program->bindings.data();
    command.textureCount = (uint32_t)program->bindings.size();
    command.genericAttributes = session.attributeDefaults;
    return true;
}

// Copies from the read framebuffer into the 2D texture of the active unit. When no native device
// is active the call goes straight to GL. Exceptions end here as a log line and do not reach the
// caller.
void NativeCopyTexSubImage2D(int level, int xoffset, int yoffset, int x, int y, int width, int height) {
    if (!NativeGraphicsActive()) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, level, xoffset, yoffset, x, y, width, height);
        return;
    }
    try {
        Session *session = Live();
        if (session == nullptr || width < 1 || height < 1) return;
        const uint32_t name = session->units[session->activeUnit].texture2D;
        if (name == 0 || !ValidTexture(*session, name)) return;
        const TextureObject &texture = session->textures[name];
        if (texture.texture == 0 || texture.depth || texture.levels < 1 || width > std::max(texture.width, 1) ||
            height > std::max(texture.height, 1)) {
            return;
        }
        RenderTargets source;
        int sourceWidth = 0, sourceHeight = 0;
        const TextureObject *sourceTexture = nullptr;
        if (!ReadSource(*session, source, sourceWidth, sourceHeight, &sourceTexture)) return;
        Stats().copies++;
        // Rows of the back buffer count from the top, so GL's lowest rows are its last ones:
        // copying 100 rows of a 600 high buffer starts at row 500. Texture sources already begin
        // with the lowest row.
        const Rect rect{0, source.backbuffer ? sourceHeight - height : 0, width, height};
        session->device->CopyToTexture(source, rect, texture.texture, 0, 0, 0);
        const uint32_t bound = session->units[session->activeUnit].texture2D;
        // The companion still holds the old pixels. Marking it stale makes RefreshCompanion
        // convert it again before it is next sampled.
        if (ValidTexture(*session, bound) && session->textures[bound].companion != 0) {
            session->textures[bound].companionStale = true;
        }
    } catch (const std::exception &e) {
        TraceLog(LOG_ERROR, "RHI: native rlgl: %s", e.what());
    } catch (...) {
        TraceLog(LOG_ERROR, "RHI: native rlgl: %s", "unknown exception");
    }
}


namespace emu {

// Keeps the rectangle in GL's lower-left form; FillCommonState mirrors it at draw time, when the
// target is known. A negative size leaves the previous viewport in place, as GL does.
void rlViewport(int x, int y, int width, int height) {
    Session *session = Live();
    if (session == nullptr || width < 0 || height < 0) return;
    const int32_t box[4] = {x, y, width, height};
    std::memcpy(session->viewport, box, sizeof(box));
}

// Only the box is stored. session.raster holds just the on/off flag, so nothing has to be derived
// again here. An empty box is accepted and, with the test enabled, makes clears do nothing.
void rlScissor(int x, int y, int width, int height) {
    Session *session = Live();
    if (session == nullptr || width < 0 || height < 0) return;
    const int32_t box[4] = {x, y, width, height};
    std::memcpy(session->scissorBox, box, sizeof(box));
}

void rlEnableScissorTest() {
    if (Session *session = Live()) session->scissorTest = true, DeriveRaster(*session);
}
void rlDisableScissorTest() {
    if (Session *session = Live()) session->scissorTest = false, DeriveRaster(*session);
}
void rlEnableColorBlend() {
    if (Session *session = Live()) session->blendEnabled = true, DeriveBlendState(*session);
}
void rlDisableColorBlend() {
    if (Session *session = Live()) session->blendEnabled = false, DeriveBlendState(*session);
}
// Packs the channels with red in bit 0 and alpha in bit 3: red and blue alone give 1 + 4 = 5. The
// mask is part of the blend state, hence the derive call, and clears read it directly from the
// session.
void rlColorMask(bool r, bool g, bool b, bool a) {
    Session *session = Live();
    if (session == nullptr) return;
    session->colorMask = (uint8_t)((r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0));
    DeriveBlendState(*session);
}
// Needs no derive step, because FillCommonState reads the depth switches from the session for each
// draw.
void rlEnableDepthTest() {
    if (Session *session = Live()) session->depthTest = true;
}
void rlDisableDepthTest() {
    if (Session *session = Live()) session->depthTest = false;
}
void rlEnableDepthMask() {
    if (Session *session = Live()) session->depthMask = true;
}
void rlDisableDepthMask() {
    if (Session *session = Live()) session->depthMask = false;
}
void rlEnableBackfaceCulling() {
    if (Session *session = Live()) session->cullEnabled = true, DeriveRaster(*session);
}
void rlDisableBackfaceCulling() {
    if (Session *session = Live()) session->cullEnabled = false, DeriveRaster(*session);
}
// Takes 0 for front and 1 for back; any other mode keeps the current face. This does not switch
// culling on.
void rlSetCullFace(int mode) {
    Session *session = Live();
    if (session == nullptr) return;
    if (mode == 0) session->cullFace = glenum::kFront;
    else if (mode == 1) session->cullFace = glenum::kBack;
    DeriveRaster(*session);
}
void rlEnableWireMode() {
    if (Session *session = Live()) session->polygonMode = glenum::kLine, DeriveRaster(*session);
}
// Point mode also turns on programPointSize. rlDisableWireMode goes back to filled polygons but
// leaves that flag set.
void rlEnablePointMode() {
    Session *session = Live();
    if (session == nullptr) return;
    session->polygonMode = glenum::kPoint;
    session->programPointSize = true;
    DeriveRaster(*session);
}
void rlDisableWireMode() {
    if (Session *session = Live()) session->polygonMode = glenum::kFill, DeriveRaster(*session);
}
void rlSetLineWidth(float width) {
    Session *session = Live();
    // Zero, negative and NaN widths all fail this comparison and keep the old width.
    if (session != nullptr && width > 0.0f) session->lineWidth = width;
}
float rlGetLineWidth() {
    Session *session = Live();
    return session != nullptr ? session->lineWidth : 1.0f;
}
void rlEnableSmoothLines() {
    if (Session *session = Live()) session->smoothLines = true;
}
void rlDisableSmoothLines() {
    if (Session *session = Live()) session->smoothLines = false;
}
void rlClearColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    Session *session = Live();
    if (session == nullptr) return;
    const unsigned char bytes[4] = {r, g, b, a};
    // Maps 0..255 to 0..1, so 51 becomes 0.2 and 255 exactly 1.
    for (int i = 0; i < 4; i++) session->clearColor[i] = bytes[i] / 255.0f;
}

// Clears colour and depth of the draw framebuffer under the same masks and scissor that draws
// obey. Depth is always cleared to 1.0, and only while the depth mask is on; the depth test switch
// plays no part, as in GL.
void rlClearScreenBuffers() {
    Session *session = Live();
    if (session == nullptr) return;
    ClearCommand clear;
    FramebufferObject *target = nullptr;
    int height = 0;
    if (session->drawFramebuffer != 0) {
        target = FindFramebuffer(*session, session->drawFramebuffer);
        if (target == nullptr) return;
        RefreshFramebuffer(*session, *target);
        if (target->status != 0) return;
        clear.targets = target->targets;
        clear.colorMask = target->noAlpha ? (uint8_t)(session->colorMask & 7) : session->colorMask;
        bool anyColor = false;
        // Entries within colorCount may be 0 where a slot has no texture, so at least one real
        // target is needed before colour is cleared.
        for (int i = 0; i < target->targets.colorCount && i < kMaxColorTargets; i++) anyColor |= target->targets.colors[i] != 0;
        clear.clearColor = clear.colorMask != 0 && anyColor;
        clear.clearDepth = session->depthMask && target->hasDepth;
    } else {
        clear.targets.backbuffer = true;
        height = BackbufferHeight(*session);
        clear.colorMask = session->colorMask;
        clear.clearColor = session->colorMask != 0;
        clear.clearDepth = session->depthMask;
    }
    // With all writes masked off nothing is sent and no clear is counted.
    if (!clear.clearColor && !clear.clearDepth) return;
    std::memcpy(clear.color, session->clearColor, sizeof(clear.color));
    clear.depth = 1.0f;
    clear.scissorEnabled = session->scissorTest;
    const int32_t *box = session->scissorBox;
    if (clear.scissorEnabled) {
        // An empty scissor box covers no pixels, so the clear is dropped before it reaches the
        // counters or the device.
        if (box[2] < 1 || box[3] < 1) return;
        clear.scissor = Rect{box[0], target != nullptr ? box[1] : height - box[1] - box[3], box[2], box[3]};
    }
    StatsRecord &stats = Stats();
    stats.clears++;
    if (clear.scissorEnabled) stats.scissoredClears++;
    if (clear.clearColor && clear.colorMask != 15) stats.maskedClears++;
    session->device->Clear(clear);
    // Has to follow a colour clear of a framebuffer, or a gray companion of the cleared texture
    // would go on being sampled with its old content.
    if (target != nullptr && clear.clearColor) MarkCompanionsStale(*session, *target);
}

// The name is the index of the new entry in session->framebuffers. For that reason entries are
// reset on unload and not erased, which would renumber the ones behind them. Both bindings are 0
// afterwards, so the caller has to bind the new framebuffer to use it.
unsigned int rlLoadFramebuffer() {
    Session *session = Live();
    if (session == nullptr) return 0;
    session->framebuffers.push_back(std::make_unique<FramebufferObject>());
    BindBoth(*session, 0);
    return (unsigned int)(session->framebuffers.size() - 1);
}

// Works out the new slot value first and applies it only if the framebuffer exists and the request
// is usable. attachType is 0 to 7 for colour, 100 for depth and 200 for stencil; texType is 0 to 5
// for a cube face, 100 for a 2D texture and 200 for a renderbuffer. A texId of 0 detaches by
// writing an empty Attachment. Both bindings end at 0 whatever the outcome.
void rlFramebufferAttach(unsigned int fboId, unsigned int texId, int attachType, int texType, int mipLevel) {
    Session *session = Live();
    if (session == nullptr) return;
    FramebufferObject *framebuffer = FindFramebuffer(*session, fboId);
    const bool colorSlot = attachType >= 0 && attachType < kMaxColorTargets;
    Attachment value;
    bool apply = false;
    if (texType == 100 || texType == 200) {
        const bool renderbuffer = texType == 200;
        if (colorSlot || attachType == 100) {
            if (texId == 0) {
                apply = true;
            } else {
                // Renderbuffers have no mip levels, so their level is 0; a negative level for a
                // texture is raised to 0.
                value = Attachment{texId, renderbuffer, renderbuffer ? 0 : std::max(mipLevel, 0)};
                apply = renderbuffer ? ValidRenderbuffer(*session, texId) : ValidTexture(*session, texId);
            }
        } else if (texId != 0 && attachType == 200) {
            DisableStencilWarning();
        }
    } else if (texType >= 0 && texType <= 5 && colorSlot) {
        if (texId == 0) {
            apply = true;
        } else {
            static bool warned = false;
            if (!warned) {
                warned = true;
                TraceLog(LOG_WARNING, "RHI: cube map framebuffer attachments are not supported");
            }
        }
    } else if (texId != 0 && attachType == 200) {
        DisableStencilWarning();
    }
    if (framebuffer != nullptr && apply) {
        // apply is set only for a colour slot or for type 100, so attachType is a valid array
        // index here.
        Attachment &slot = framebuffer->attachments[attachType == 100 ? kDepthAttachmentIndex : attachType];
        SetAttachment(*session, *framebuffer, slot, value);
    }
    BindBoth(*session, 0);
}

// Name 0, the back buffer, always counts as complete while a session exists. Both bindings are
// reset to 0 even though this looks like a plain query, so a caller has to bind its framebuffer
// again before drawing.
bool rlFramebufferComplete(unsigned int id) {
    Session *session = Live();
    if (session == nullptr) return false;
    bool result = false;
    if (id == 0) {
        result = true;
    } else if (FramebufferObject *framebuffer = FindFramebuffer(*session, id)) {
        RefreshFramebuffer(*session, *framebuffer);
        if (framebuffer->status == 2) TraceLog(LOG_WARNING, "FBO: [ID %i] Framebuffer has incomplete attachment", id);
        if (framebuffer->status == 1) TraceLog(LOG_WARNING, "FBO: [ID %i] Framebuffer has a missing attachment", id);
        result = framebuffer->status == 0;
    }
    BindBoth(*session, 0);
    return result;
}

// Unloads the framebuffer together with its depth attachment. Colour textures are only detached
// and stay with the caller, who unloads them separately. An unknown name changes nothing except
// that both bindings become 0.
void rlUnloadFramebuffer(unsigned int id) {
    Session *session = Live();
    if (session == nullptr) return;
    FramebufferObject *framebuffer = FindFramebuffer(*session, id);
    if (framebuffer != nullptr) {
        // Deleting a GL object detaches it from the framebuffers bound at that moment, so this one
        // has to be bound before its depth attachment is deleted.
        BindBoth(*session, id);
        Attachment &depth = framebuffer->attachments[kDepthAttachmentIndex];
        if (depth.name != 0 && !depth.renderbuffer) {
            DeleteTextureName(*session, depth.name);
        } else if (depth.name != 0 && ValidRenderbuffer(*session, depth.name)) {
            // Copied first because depth refers to the slot itself, which the detach call may
            // empty; the name is still needed to find the renderbuffer.
            const uint32_t name = depth.name;
            DetachFromBoundFramebuffers(*session, name, true);
            RenderbufferObject &entry = session->renderbuffers[name];
            entry.named = false;
            // The name is given up at once, but the device texture lives on while another
            // framebuffer still refers to it.
            if (entry.attachmentRefs == 0) {
                if (entry.texture != 0) session->device->DestroyTexture(entry.texture);
                entry = RenderbufferObject{};
                // Makes the other framebuffers rebuild their cached targets on next use, so that
                // none keeps the destroyed texture id.
                session->textureGeneration++;
            }
        }
        if (depth.name != 0) SetAttachment(*session, *framebuffer, depth, Attachment{});
        // The slots are emptied through SetAttachment before the object is dropped, instead of
        // just being destroyed with it, so each attached object goes through the normal detach
        // path.
        for (int i = 0; i < kMaxColorTargets; i++) SetAttachment(*session, *framebuffer, framebuffer->attachments[i], Attachment{});
        session->framebuffers[id].reset();
        TraceLog(LOG_INFO, "FBO: [ID %i] Unloaded framebuffer from VRAM (GPU)", id);
    }
    BindBoth(*session, 0);
}

void rlEnableFramebuffer(unsigned int id) {
    Session *session = Live();
    // An unknown name is ignored and the previous framebuffer stays bound.
    if (session != nullptr && (id == 0 || ValidFramebuffer(*session, id))) BindBoth(*session, id);
}

void rlDisableFramebuffer() {
    if (Session *session = Live()) BindBoth(*session, 0);
}

// The one entry point here that can set the read and draw bindings apart, which a blit between two
// framebuffers needs. Unknown names and unknown targets change nothing.
void rlBindFramebuffer(unsigned int target, unsigned int framebuffer) {
    Session *session = Live();
    if (session == nullptr || (framebuffer != 0 && !ValidFramebuffer(*session, framebuffer))) return;
    if (target == kReadFramebuffer) session->readFramebuffer = framebuffer;
    else if (target == kDrawFramebuffer) session->drawFramebuffer = framebuffer;
    else if (target == kFramebuffer) BindBoth(*session, framebuffer);
}

unsigned int rlGetActiveFramebuffer() {
    Session *session = Live();
    return session != nullptr ? session->drawFramebuffer : 0;
}

// Sets how many colour slots, counted from 0, the bound draw framebuffer writes to. Counts outside
// 1 to 8 are logged and leave the old number in place.
void rlActiveDrawBuffers(int count) {
    Session *session = Live();
    if (session == nullptr) return;
    if (count < 1) {
        TraceLog(LOG_WARNING, "GL: One color buffer active by default");
        return;
    }
    if (count > kMaxColorTargets) {
        TraceLog(LOG_WARNING, "GL: Max color buffers limited to 8");
        return;
    }
    if (FramebufferObject *framebuffer = FindFramebuffer(*session, session->drawFramebuffer)) {
        framebuffer->drawBufferCount = count;
        // The count is built into the cached targets, so they have to be rebuilt before the next
        // draw.
        framebuffer->dirty = true;
    }
}

// Copies colour between the read and the draw framebuffer with nearest filtering; a mask without
// the colour bit does nothing. Either side may be the back buffer, and each is mirrored on its own
// account.
void rlBlitFramebuffer(int srcX0, int srcY0, int srcX1, int srcY1, int dstX0, int dstY0, int dstX1, int dstY1,
                       int bufferMask) {
    Session *session = Live();
    if (session == nullptr || (bufferMask & kColorBufferBit) == 0) return;
    RenderTargets source;
    int sourceWidth = 0, sourceHeight = 0;
    const TextureObject *sourceTexture = nullptr;
    if (!ReadSource(*session, source, sourceWidth, sourceHeight, &sourceTexture)) return;
    RenderTargets destination;
    FramebufferObject *target = nullptr;
    int destinationHeight = 0;
    if (session->drawFramebuffer != 0) {
        target = FindFramebuffer(*session, session->drawFramebuffer);
        if (target == nullptr) return;
        RefreshFramebuffer(*session, *target);
        if (target->status != 0) return;
        destination = target->targets;
    } else {
        destination.backbuffer = true;
        destinationHeight = BackbufferHeight(*session);
    }
    // Corners may come in either order. Only a difference in direction between source and
    // destination means mirroring: X running from 100 to 0 on both sides cancels out and gives no
    // warning.
    if ((srcX1 < srcX0) != (dstX1 < dstX0) || (srcY1 < srcY0) != (dstY1 < dstY0)) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            TraceLog(LOG_WARNING, "RHI: mirrored framebuffer blits are not supported (blitting unmirrored)");
        }
    }
    if (srcX0 == srcX1 || srcY0 == srcY1 || dstX0 == dstX1 || dstY0 == dstY1) return;
    Rect from{std::min(srcX0, srcX1), std::min(srcY0, srcY1), std::abs(srcX1 - srcX0), std::abs(srcY1 - srcY0)};
    // Turns GL's bottom-up y into the back buffer's top-down one: rows 0 to 100 of a 600 high
    // buffer become y = 600 - 0 - 100 = 500.
    if (source.backbuffer) from.y = sourceHeight - from.y - from.height;
    Rect to{std::min(dstX0, dstX1), std::min(dstY0, dstY1), std::abs(dstX1 - dstX0), std::abs(dstY1 - dstY0)};
    if (destination.backbuffer) to.y = destinationHeight - to.y - to.height;
    Stats().blits++;
    session->device->Blit(source, from, destination, to, false);
    if (target != nullptr) MarkCompanionsStale(*session, *target);
}

// Reads the lower-left part of the read framebuffer as RGBA with the top row first. The result
// comes from calloc and belongs to the caller, who releases it with free. A null return means a
// bad size or no memory; a failed read still returns an image, black and opaque.
unsigned char *rlReadScreenPixels(int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    // Sized in 64 bits: a request whose byte count leaves the int range gets no buffer.
    const uint64_t size = (uint64_t)width * (uint64_t)height * 4;
    if (size > (uint64_t)INT32_MAX) return nullptr;
    // Zeroed because the source may be smaller than the requested size, or the read may fail; the
    // pixels not covered then stay black.
    auto *result = static_cast<unsigned char *>(std::calloc((size_t)size, 1));
    if (result == nullptr) return nullptr;
    Session *session = Live();
    RenderTargets source;
    int sourceWidth = 0, sourceHeight = 0;
    const TextureObject *texture = nullptr;
    if (session != nullptr && ReadSource(*session, source, sourceWidth, sourceHeight, &texture)) {
        const int w = std::min(sourceWidth, width), h = std::min(sourceHeight, height);
        const PixelFormat format = texture != nullptr ? texture->format : PixelFormat::Rgba8;
        const size_t texel = (size_t)BytesPerTexel(format);
        // The scratch buffer is shared with the uploads, so its contents are used up within this
        // call. Its size follows the source format, which may take from 1 to 16 bytes per texel.
        session->scratch.resize(texel * (size_t)w * (size_t)h);
        const Rect rect{0, source.backbuffer ? sourceHeight - h : 0, w, h};
        if (session->device->ReadTarget(source, 0, rect, session->scratch.data())) {
            for (int i = 0; i < h; i++) {
                // Back buffer rows arrive top first, texture rows bottom first, and both end up
                // against the lower edge of the image. With 600 rows requested and 400 available,
                // the back buffer fills rows 200 to 599 in order, while a texture fills 599 down
                // to 200.
                const int row = source.backbuffer ? height - h + i : height - 1 - i;
                const uint8_t *in = session->scratch.data() + (size_t)i * texel * (size_t)w;
                unsigned char *out = result + (size_t)row * (size_t)width * 4;
                if (format == PixelFormat::Rgba8) {
                    std::memcpy(out, in, (size_t)w * 4);
                    continue;
                }
                for (int x = 0; x < w; x++) {
                    // Through the float path of the texture read-back.
                    float v[4] = {0, 0, 0, 1};
                    const uint8_t *p = in + (size_t)x * texel;
                    switch (format) {
                    case PixelFormat::R8: v[0] = p[0] / 255.0f; break;
                    case PixelFormat::Rg8: v[0] = p[0] / 255.0f, v[1] = p[1] / 255.0f; break;
                    // Puts the half float together from its low and high byte: 0x00 and 0x3C give
                    // 0x3C00, which is 1.0.
                    case PixelFormat::R16F: v[0] = HalfToFloat((uint16_t)(p[0] | p[1] << 8)); break;
                    case PixelFormat::Rgba16F:
                        for (int c = 0; c < 4; c++) v[c] = HalfToFloat((uint16_t)(p[2 * c] | p[2 * c + 1] << 8));
                        break;
                    case PixelFormat::R32F: std::memcpy(v, p, 4); break;
                    case PixelFormat::Rgba32F: std::memcpy(v, p, 16); break;
                    default: break;
                    }
                    for (int c = 0; c < 4; c++) {
                        // NaN is replaced first because clamp would let it through and rounding it
                        // to an integer has no defined result. The rest is limited to 0..1 and
                        // rounded: 0.5 gives 127.5 and is stored as 128.
                        const float value = std::isnan(v[c]) ? 0.0f : std::clamp(v[c], 0.0f, 1.0f);
                        out[4 * x + c] = (unsigned char)lroundf(value * 255.0f);
                    }
                }
            }
        }
    }
    // Sets each alpha byte to 255, including those of rows that were never read, so the image is
    // opaque whatever alpha the target held.
    for (uint64_t i = 3; i < size; i += 4) result[i] = 255;
    return result;
}

// Submits a whole raylib render batch in one device call. The order matters: the shader is chosen
// first, then its uniforms and texture units are written, and only then does FillCommonState take
// its snapshot of them. The bindings are reset at the end even if the draw was skipped.
void DrawBatch(const rlRenderBatch *batch, int vertexCount, unsigned int shaderId, const int *shaderLocs,
               const unsigned int *activeTextureIds, int activeTextureCount, Matrix mvp, Matrix projection,
               Matrix modelview, Matrix transform) {
    Session *session = Live();
    if (session == nullptr) return;
    if (batch != nullptr && vertexCount >= 1 && batch->vertexBuffer != nullptr && batch->draws != nullptr) {
        if (shaderId == 0) rlDisableShader();
        else if (FindProgram(*session, shaderId) != nullptr) rlEnableShader(shaderId);

        if (shaderLocs != nullptr) {
            // The indices are raylib's shader location slots. A location of -1 marks a uniform the
            // shader does not have; the check also saves inverting the transform when no normal
            // matrix is wanted.
            SetMatrixUniform(*session, shaderLocs[6], mvp);
            if (shaderLocs[8] != -1) SetMatrixUniform(*session, shaderLocs[8], projection);
            if (shaderLocs[7] != -1) SetMatrixUniform(*session, shaderLocs[7], modelview);
            if (shaderLocs[9] != -1) SetMatrixUniform(*session, shaderLocs[9], transform);
            if (shaderLocs[10] != -1) SetMatrixUniform(*session, shaderLocs[10], MatrixTranspose(MatrixInvert(transform)));
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            WriteUniform(*session, shaderLocs[12], white, Scalar::Float, 4, false, 1);
            const int unit0 = 0;
            WriteUniform(*session, shaderLocs[15], &unit0, Scalar::Int, 1, false, 1);
        }
        if (activeTextureIds != nullptr) {
            // Unit 0 is kept for the texture of each batch call, so activeTextureIds[0] goes to
            // unit 1 and so on, up to the last unit. A zero entry leaves its unit as it was.
            for (int i = 1; i - 1 < activeTextureCount && i < kTextureUnits; i++) {
                const unsigned int name = activeTextureIds[i - 1];
                if (name == 0) continue;
                session->activeUnit = (uint32_t)i;
                if (ValidTexture(*session, name)) session->units[i].texture2D = name;
            }
        }
        session->activeUnit = 0;

        BatchCommand command;
        FramebufferObject *target = nullptr;
        if (batch->currentBuffer >= 0 && batch->currentBuffer < batch->bufferCount &&
            FillCommonState(*session, command, target)) {
            const rlVertexBuffer &buffer = batch->vertexBuffer[batch->currentBuffer];
            session->batchDraws.clear();
            // At most 256 calls are taken. A zero or negative counter gives an empty list, which
            // is passed on as a null pointer with count 0.
            const int calls = std::min(batch->drawCounter, 256);
            for (int i = 0; i < calls; i++) {
                const rlDrawCall &draw = batch->draws[i];
                const TextureBinding binding = ResolveTexture(*session, draw.textureId);
                BatchCall call;
                call.mode = (uint32_t)draw.mode;
                // Negative counts and alignments become 0; cast straight to unsigned they would
                // turn into huge values.
                call.vertexCount = (uint32_t)std::max(draw.vertexCount, 0);
                call.vertexAlignment = (uint32_t)std::max(draw.vertexAlignment, 0);
                call.texture = binding.texture;
                call.sampler = binding.sampler;
                session->batchDraws.push_back(call);
            }
            ProgramObject &program = *session->program;
            const size_t elements = std::min<size_t>(program.samplerUnits.size(), 64);
            for (size_t j = 0; j < elements; j++) {
                // Picks the 2D samplers that read unit 0, the ones whose texture changes from call
                // to call. With samplers on units 0, 2 and 0, bits 0 and 2 are set and the mask is
                // 5. The mask has 64 bits, hence the limit on elements.
                if (program.samplerUnits[j] != 0 || program.samplerCube[j]) continue;
                command.callTextureUnits |= 1ull << j;
                if (!session->batchDraws.empty()) {
                    // Starts these slots with the first call's texture, replacing what
                    // FillCommonState resolved from unit 0. command.textures points at the same
                    // array, so the change reaches the device.
                    program.bindings[j].texture = session->batchDraws[0].texture;
                    program.bindings[j].sampler = session->batchDraws[0].sampler;
                }
            }
            const unsigned int *ids = buffer.vboId;
            // With no buffer ids at all, every CPU array is passed on. Once any id is set, an
            // array with id 0 counts as absent: ids 5, 0, 0, 7 pass positions and colours and
            // leave the other two null.
            const bool none = ids[0] == 0 && ids[1] == 0 && ids[2] == 0 && ids[3] == 0;
            command.positions = (none || ids[0] != 0) ? buffer.vertices : nullptr;
            command.texcoords = (none || ids[1] != 0) ? buffer.texcoords : nullptr;
            command.normals = (none || ids[2] != 0) ? buffer.normals : nullptr;
            command.colors = (none || ids[3] != 0) ? buffer.colors : nullptr;
            // Limits the count to what the arrays hold, four vertices per element. The product is
            // formed in 64 bits so that a large elementCount cannot overflow.
            command.vertexCount =
                buffer.elementCount < 0 ? 0 : (uint32_t)std::min<int64_t>(vertexCount, (int64_t)buffer.elementCount * 4);
            command.calls = session->batchDraws.empty() ? nullptr : session->batchDraws.data();
            command.callCount = (uint32_t)session->batchDraws.size();
            session->device->DrawBatch(command);
            if (target != nullptr) MarkCompanionsStale(*session, *target);
        }
        // Unbinds the batch texture so that it does not carry over into later draws on unit 0.
        session->units[0].texture2D = 0;
    }
    // Returns to vertex array 0 and disables the shader on every path with a session, including an
    // empty batch, so callers can rely on the same state afterwards.
    session->vertexArrayName = 0;
    session->vertexArray = session->vertexArrays[0].get();
    rlDisableShader();
}

}  // namespace emu

}  // namespace infra::rhi
