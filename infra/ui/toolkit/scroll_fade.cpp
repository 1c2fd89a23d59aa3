/*
 * Fades the two ends of a scrolling area into whatever was painted behind it. Capture runs before
 * the content and copies the background under both end strips into a slot's texture; Finish runs
 * after the content, copies the same strips again and draws a blend of the two copies over them.
 * The slot index returned by Capture links the pair and stays reserved until Finish gets it back.
 * Both flush batched drawing before they copy, and put back the framebuffer bindings and scissor
 * they changed. Callers reach them through the function table behind ScrollFadeBackend, and
 * HeldScrollFadeSlot passes an index on or gives it up.
 */
#include "infra/ui/toolkit/scroll_fade.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "infra/draw/hud_batch.h"
#include "infra/render/state/color_target.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

// t runs from 0 at the area's edge to 1 at the strip's inner end; past it
// the fragment is left alone.
const char kFadeShader[] = R"(#version 330
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec4 uLookup;
uniform vec3 uRamp;
void main() {
    float t = dot(gl_FragCoord.xy, uRamp.xy) + uRamp.z;
    if (t >= 1.0) discard;
    ivec2 uv = ivec2(gl_FragCoord.xy) + ivec2(uLookup.xy);
    vec4 background = texelFetch(texture0, uv, 0);
    vec4 painted = texelFetch(texture0, uv + ivec2(uLookup.zw), 0);
    finalColor = mix(background, painted, smoothstep(0.0, 1.0, t));
}
)";

// Texture sizes grow in steps of this many pixels, so an area that changes by a few pixels can
// often keep its texture.
constexpr int kTextureStep = 32;

// In framebuffer pixels as OpenGL counts them, with x and y at the lower left corner.
struct PixelRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

// Rectangle → framebuffer pixels: px = scaleX x + offsetX, py = scaleY y + offsetY.
struct Mapping {
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float scaleX = 1.0f;
    // Negative because UI y grows downwards and framebuffer y upwards: with offsetY = 600, y = 0
    // maps to 600 and y = 40 to 560.
    float scaleY = -1.0f;
};

// The strip's place on screen, and where its background copy starts in the slot's texture.
struct Strip {
    PixelRegion region;
    int textureX = 0;
    int textureY = 0;
};

// What Finish needs to know from Capture. The texture outlives the pair, so a later capture along
// the same axis can use it again.
struct FadeSlot {
    ScrollAxis axis = ScrollAxis::Vertical;
    bool inUse = false;
    Rectangle area{};
    Mapping mapping;
    unsigned int framebuffer = 0;
    Strip strips[2];  // start, end
    RenderTexture target{};
    int paintedX = 0;  // from a strip's background copy to its painted copy
    int paintedY = 0;
};

struct FadeState {
    // Set before the first try, so a shader that fails to load is not compiled again on later
    // captures.
    bool shaderAttempted = false;
    Shader mask{};
    int lookup = -1;
    int ramp = -1;
    std::vector<FadeSlot> slots;
};

ScrollFadeOperations backend;
FadeState fade;

// Regions that do not meet give a size of 0, not a negative one: 0 to 10 against 20 to 30 has
// width max(10 - 20, 0).
PixelRegion Intersect(PixelRegion a, PixelRegion b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return PixelRegion{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

PixelRegion ReadBox(unsigned int which) {
    int box[4] = {};
    rhi::gl::GetIntegerv(which, box);
    return PixelRegion{box[0], box[1], box[2], box[3]};
}

// The rectangle in framebuffer pixels, rounded outwards.
PixelRegion MapOut(const Mapping& m, Rectangle r) {
    // A negative scale swaps the two ends, hence the min and max below.
    const float xa = m.scaleX * r.x + m.offsetX, xb = m.scaleX * (r.x + r.width) + m.offsetX;
    const float ya = m.scaleY * r.y + m.offsetY, yb = m.scaleY * (r.y + r.height) + m.offsetY;
    const int x0 = (int)std::floor(std::min(xa, xb)), x1 = (int)std::ceil(std::max(xa, xb));
    const int y0 = (int)std::floor(std::min(ya, yb)), y1 = (int)std::ceil(std::max(ya, yb));
    return PixelRegion{x0, y0, x1 - x0, y1 - y0};
}

// The strips of an area: its first `start` and last `end` pixels along the axis.
void StripRects(Rectangle area, ScrollAxis axis, ScrollFadeEdges edges, Rectangle out[2]) {
    // Negative lengths count as 0. With an area from y = 0 to 400 and an end of 24, the second
    // strip starts at 376.
    const float start = std::max(edges.start, 0.0f), end = std::max(edges.end, 0.0f);
    if (axis == ScrollAxis::Vertical) {
        out[0] = Rectangle{area.x, area.y, area.width, start};
        out[1] = Rectangle{area.x, area.y + area.height - end, area.width, end};
    } else {
        out[0] = Rectangle{area.x, area.y, start, area.height};
        out[1] = Rectangle{area.x + area.width - end, area.y, end, area.height};
    }
}

bool PrepareShader() {
    if (!fade.shaderAttempted) {
        fade.shaderAttempted = true;
        Shader shader = LoadShaderFromMemory(nullptr, kFadeShader);
        // raylib hands back its default shader when compiling fails, so that id counts as a
        // failure as well.
        if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) {
            TraceLog(LOG_WARNING, "UI: scroll fade shader unavailable");
        } else {
            fade.mask = shader;
            fade.lookup = GetShaderLocation(shader, "uLookup");
            fade.ramp = GetShaderLocation(shader, "uRamp");
        }
    }
    return fade.mask.id != 0;
}

// Copies a region of the bound read framebuffer into the slot's texture;
// the blit takes both corners, not sizes.
void CopyInto(const FadeSlot& slot, PixelRegion from, int toX, int toY) {
    // Leaves the slot's target bound for drawing; the callers bind the screen's framebuffer again
    // once their copies are done.
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, slot.target.id);
    rlBlitFramebuffer(from.x, from.y, from.x + from.width, from.y + from.height, toX, toY, toX + from.width,
                      toY + from.height, GL_COLOR_BUFFER_BIT);
}

// 33 becomes 64, while 32 stays 32.
int RoundUp(int v) { return (v + kTextureStep - 1) / kTextureStep * kTextureStep; }

// Returns the slot to pass to Finish, or -1 when nothing can be faded; Finish ignores -1.
int Capture(Rectangle area, ScrollAxis axis, ScrollFadeEdges edges) {
    if (!IsWindowReady()) return -1;
    // Queued drawing has to reach the framebuffer first, or the copy would lack part of the
    // background.
    EndHudBatch();
    rlDrawRenderBatchActive();
    if (!PrepareShader()) return -1;

    const unsigned int framebuffer = rlGetActiveFramebuffer();
    int readFramebuffer = 0;
    rhi::gl::GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    const bool scissorOn = rhi::gl::IsEnabled(GL_SCISSOR_TEST);
    const PixelRegion scissor = ReadBox(GL_SCISSOR_BOX);
    const PixelRegion viewport = ReadBox(GL_VIEWPORT);
    const PixelRegion usable = scissorOn ? Intersect(viewport, scissor) : viewport;

    // Includes the transforms in force now, so a moved or scaled area still finds its pixels.
    const Matrix m = MatrixMultiply(MatrixMultiply(rlGetMatrixTransform(), rlGetMatrixModelview()),
                                    rlGetMatrixProjection());
    // The area lies at z = 0: only the terms that reach its x, y and w can bend the mapping.
    if (std::fabs(m.m4) + std::fabs(m.m1) + std::fabs(m.m3) + std::fabs(m.m7) > 0.00001f) return -1;
    const float w = m.m15;
    if (!(w > 0.0f)) return -1;
    Mapping map;
    // From clip space to the viewport. For a plain 800 by 600 projection, m0 = 2 / 800 gives a
    // scale of 1 and m12 = -1 an offset of 0; m5 = -2 / 600 and m13 = 1 give -1 and 600.
    map.scaleX = m.m0 / w * (float)viewport.width * 0.5f;
    map.offsetX = (float)viewport.x + (m.m12 / w + 1.0f) * (float)viewport.width * 0.5f;
    map.scaleY = m.m5 / w * (float)viewport.height * 0.5f;
    map.offsetY = (float)viewport.y + (m.m13 / w + 1.0f) * (float)viewport.height * 0.5f;
    // Mirrored mappings are refused too, because the ramps in Finish count on a positive x scale
    // and a negative y scale.
    if (!std::isfinite(map.scaleX) || !std::isfinite(map.scaleY) || !std::isfinite(map.offsetX) ||
        !std::isfinite(map.offsetY) || !(map.scaleX > 0.0f) || !(map.scaleY < 0.0f) || usable.Empty()) {
        return -1;
    }

    Rectangle rects[2];
    StripRects(area, axis, edges, rects);
    const float lengths[2] = {edges.start, edges.end};
    PixelRegion regions[2];
    for (int i = 0; i < 2; i++) {
        // Clipping to the viewport and scissor keeps the copies to pixels that drawing can reach.
        regions[i] = lengths[i] > 0.0f ? Intersect(MapOut(map, rects[i]), usable) : PixelRegion{};
    }
    if (regions[0].Empty() && regions[1].Empty()) return -1;

    // Takes the first free slot of this axis or adds one. An area nested in another finds the
    // outer slot in use and so gets its own. Adding may move the vector's elements, which is why
    // callers hold an index.
    size_t index = 0;
    while (index < fade.slots.size() && (fade.slots[index].inUse || fade.slots[index].axis != axis)) index++;
    if (index == fade.slots.size()) fade.slots.push_back(FadeSlot{});
    FadeSlot& slot = fade.slots[index];
    slot.axis = axis;
    slot.area = area;
    slot.mapping = map;
    slot.framebuffer = framebuffer;
    const bool vertical = axis == ScrollAxis::Vertical;
    // Strips are packed one after another along the axis. Two vertical strips of 300 by 40 go to y
    // = 0 and 40, their painted copies to 80 and 120, and the texture needs 320 by 160.
    int along = 0, across = 0;
    for (int i = 0; i < 2; i++) {
        slot.strips[i] = Strip{regions[i].Empty() ? PixelRegion{} : regions[i], 0, 0};
        if (regions[i].Empty()) continue;
        slot.strips[i].textureX = vertical ? 0 : along;
        slot.strips[i].textureY = vertical ? along : 0;
        along += vertical ? regions[i].height : regions[i].width;
        across = std::max(across, vertical ? regions[i].width : regions[i].height);
    }
    slot.paintedX = vertical ? 0 : along;
    slot.paintedY = vertical ? along : 0;
    const int needX = RoundUp(vertical ? across : 2 * along), needY = RoundUp(vertical ? 2 * along : across);
    if (slot.target.id == 0 || slot.target.texture.width < needX || slot.target.texture.height < needY) {
        // Taking the larger of old and new on both sides stops a slot from reloading back and
        // forth between two shapes.
        const int width = std::max(needX, slot.target.texture.width);
        const int height = std::max(needY, slot.target.texture.height);
        if (slot.target.id != 0) UnloadRenderTexture(slot.target);
        // The strips are copied and blended, never depth-tested.
        slot.target = render_internal::LoadColorTarget(width, height);
    }
    // If the texture could not be made, the slot stays free and the caller gets -1.
    slot.inUse = slot.target.id != 0;

    if (slot.inUse) {
        // The scissor clips blits as well, and here it would cut into the slot's texture at screen
        // coordinates.
        rlDisableScissorTest();
        rlBindFramebuffer(RL_READ_FRAMEBUFFER, framebuffer);
        for (const Strip& strip : slot.strips) {
            if (!strip.region.Empty()) CopyInto(slot, strip.region, strip.textureX, strip.textureY);
        }
    }
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, framebuffer);
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, (unsigned int)readFramebuffer);
    rlScissor(scissor.x, scissor.y, scissor.width, scissor.height);
    if (scissorOn) rlEnableScissorTest();
    else rlDisableScissorTest();
    return slot.inUse ? (int)index : -1;
}

// The lengths may differ from those given to Capture, but the strips do not move: an edge that had
// no strip then gets no fade now.
void Finish(int index, ScrollFadeEdges edges) {
    if (index < 0 || (size_t)index >= fade.slots.size() || !fade.slots[(size_t)index].inUse) return;
    FadeSlot& slot = fade.slots[(size_t)index];
    // Freed before the checks that follow, so an early return cannot keep the slot reserved.
    slot.inUse = false;
    // With no length above 0 the call merely releases the slot.
    if (!(edges.start > 0.0f) && !(edges.end > 0.0f)) return;
    // The saved pixels belong to the framebuffer that was active at Capture, so under another one
    // nothing is drawn.
    if (rlGetActiveFramebuffer() != slot.framebuffer) return;

    // The content must be in the framebuffer before the second copy, or it would be missing from
    // the blend.
    EndHudBatch();
    rlDrawRenderBatchActive();
    int readFramebuffer = 0;
    rhi::gl::GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    const bool scissorOn = rhi::gl::IsEnabled(GL_SCISSOR_TEST);
    const PixelRegion scissor = ReadBox(GL_SCISSOR_BOX);
    rlDisableScissorTest();

    rlBindFramebuffer(RL_READ_FRAMEBUFFER, slot.framebuffer);
    for (const Strip& strip : slot.strips) {
        if (!strip.region.Empty()) {
            CopyInto(slot, strip.region, strip.textureX + slot.paintedX, strip.textureY + slot.paintedY);
        }
    }
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, slot.framebuffer);
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, (unsigned int)readFramebuffer);

    const bool blend = rhi::gl::IsEnabled(GL_BLEND);
    // The shader already outputs the finished mix, and blending it with the screen would count the
    // content twice.
    rlDisableColorBlend();
    BeginShaderMode(fade.mask);
    rlEnableScissorTest();
    const bool vertical = slot.axis == ScrollAxis::Vertical;
    const Mapping& m = slot.mapping;
    const float lengths[2] = {edges.start, edges.end};
    for (int i = 0; i < 2; i++) {
        const Strip& strip = slot.strips[i];
        if (!(lengths[i] > 0.0f) || strip.region.Empty()) continue;
        // The scissor may have changed since Capture, and the fade must not paint outside the
        // current one.
        const PixelRegion region = scissorOn ? Intersect(strip.region, scissor) : strip.region;
        if (region.Empty()) continue;
        // Added to a fragment's position, the first pair gives its texel: a strip at x = 100
        // stored at 0 has -100, so pixel 100 reads column 0. The second pair leads on to the
        // painted copy.
        const float lookup[4] = {(float)(strip.textureX - strip.region.x), (float)(strip.textureY - strip.region.y),
                                 (float)slot.paintedX, (float)slot.paintedY};
        // The edge's framebuffer coordinate and the strip's length in pixels.
        float ramp[3] = {};
        if (vertical) {
            const float top = m.scaleY * slot.area.y + m.offsetY;  // framebuffer y grows upwards
            const float bottom = m.scaleY * (slot.area.y + slot.area.height) + m.offsetY;
            const float length = lengths[i] * -m.scaleY;
            // With top = 600 and length = 40 the ramp is -y / 40 + 15, which is 0 at y = 600 and 1
            // at y = 560. The end strip counts upwards from the bottom in the same way.
            if (i == 0) ramp[1] = -1.0f / length, ramp[2] = top / length;
            else ramp[1] = 1.0f / length, ramp[2] = -bottom / length;
        } else {
            const float left = m.scaleX * slot.area.x + m.offsetX;
            const float right = m.scaleX * (slot.area.x + slot.area.width) + m.offsetX;
            const float length = lengths[i] * m.scaleX;
            if (i == 0) ramp[0] = 1.0f / length, ramp[2] = -left / length;
            else ramp[0] = -1.0f / length, ramp[2] = right / length;
        }
        SetShaderValue(fade.mask, fade.lookup, lookup, SHADER_UNIFORM_VEC4);
        SetShaderValue(fade.mask, fade.ramp, ramp, SHADER_UNIFORM_VEC3);
        // The quad below spans the whole area, and the scissor confines it to this strip. Its
        // texture coordinates do not matter, since the shader looks texels up by fragment
        // position.
        rlScissor(region.x, region.y, region.width, region.height);
        const Texture& texture = slot.target.texture;
        DrawTexturePro(texture, Rectangle{0, 0, (float)texture.width, (float)texture.height}, slot.area,
                       Vector2{0, 0}, 0.0f, WHITE);
        // Flushed per strip, because the next one changes the uniforms and the scissor that this
        // draw depends on.
        rlDrawRenderBatchActive();
    }
    EndShaderMode();
    if (blend) rlEnableColorBlend();
    rlScissor(scissor.x, scissor.y, scissor.width, scissor.height);
    if (scissorOn) rlEnableScissorTest();
    else rlDisableScissorTest();
}

}  // namespace

ScrollFadeOperations& ScrollFadeBackend() { return backend; }

// The slot held so far is released before the other's is taken over; the check keeps
// self-assignment from dropping it.
HeldScrollFadeSlot& HeldScrollFadeSlot::operator=(HeldScrollFadeSlot&& other) noexcept {
    if (this != &other) {
        Drop();
        slot_ = other.Take();
    }
    return *this;
}

// Leaves -1 behind, so the index passes to one holder and a repeated Drop does nothing.
int HeldScrollFadeSlot::Take() {
    const int slot = slot_;
    slot_ = -1;
    return slot;
}

void HeldScrollFadeSlot::Drop() {
    const int slot = Take();
    if (slot >= 0 && backend.finish != nullptr) backend.finish(slot, ScrollFadeEdges{});
}

// Just fills the table; the shader and textures are made by the first captures that need them.
void InitializeScrollFadeRenderer() {
    backend.capture = &Capture;
    backend.finish = &Finish;
}

void ShutdownScrollFadeRenderer() {
    backend = ScrollFadeOperations{};
    // Without a window there is no context to delete OpenGL objects in.
    const bool context = IsWindowReady();
    for (FadeSlot& slot : fade.slots) {
        if (slot.target.id != 0 && context) UnloadRenderTexture(slot.target);
    }
    if (fade.mask.id != 0 && context) UnloadShader(fade.mask);
    else if (fade.mask.id != 0) MemFree(fade.mask.locs);
    // Also clears shaderAttempted, which lets a later start load the shader again.
    fade = FadeState{};
}

namespace detail {
RenderTexture ScrollFadeSlotTarget(int slot) {
    // An index outside the list gives an empty target; a released slot still shows its last
    // texture.
    if (slot < 0 || (size_t)slot >= fade.slots.size()) return RenderTexture{};
    return fade.slots[(size_t)slot].target;
}
}  // namespace detail

}  // namespace infra::ui
