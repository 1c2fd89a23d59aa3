/*
 * Draws one atlas part pinned at its root, with an optional moving aura around it.
 * DrawVedavSegment turns two points into a width and an angle and hands them to DrawVedavPart,
 * which sizes the part and picks a path: plain, glint, black aura or light-emitting aura. The aura
 * frames and glints are computed from phase and part number alone, so no state is kept between
 * frames. The aura paths first try a single batched quad and fall back to plain textured quads
 * when that is refused.
 */
#include "infra/render/robot/vedav_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "infra/draw/hud_batch.h"
#include "infra/render/robot/render_helpers.h"

namespace infra::render_internal {
namespace {

constexpr float kAuraMargin = 32.0f;  // aura-frame pixels around the half-resolution part
// Length of a glint cell in aura phase; at most one glint of a part starts in each cell.
constexpr float kGlintCell = 0.23f;

float Fraction(float x) { return x - std::floor(x); }

float Smoothstep(float x) {
    const float t = std::clamp(x, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

uint32_t HashFirstSteps(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x;
}

uint32_t Hash(uint32_t x) {
    x = HashFirstSteps(x);
    return x ^ (x >> 16);
}

// Takes the top 24 bits of Hash(k) and divides by 2^24, so the result is exact in a float and
// stays below 1.
float Unit(uint32_t k) {
    const uint32_t y = HashFirstSteps(k);
    return static_cast<float>((y >> 8) ^ (y >> 24)) / 16777216.0f;
}

Rectangle Flipped(Rectangle source, bool flipX, bool flipY) {
    if (flipX) source.width = -source.width;
    if (flipY) source.height = -source.height;
    return source;
}

Color WithAlpha(Color c, int alpha) {
    c.a = static_cast<unsigned char>(std::clamp(alpha, 0, 255));
    return c;
}

bool IsBlack(Color c) { return c.r == 0 && c.g == 0 && c.b == 0; }

// The two aura frames drawn plainly, each weighted by its share of the blend.
void DrawPlainAuraFrames(const VedavSprites& sprites, Rectangle first, Rectangle second, Rectangle dest,
                         Vector2 origin, float rotation, Color color, int alpha, float blend) {
    // The weights split the alpha linearly: alpha 200 at blend 0.25 gives 150 and 50. A share that
    // truncates to 0 costs no quad.
    const int a = static_cast<int>((1.0f - blend) * static_cast<float>(alpha));
    const int b = static_cast<int>(blend * static_cast<float>(alpha));
    if (a != 0) ui::DrawBatchTexturePro(sprites.texture, first, dest, origin, rotation, WithAlpha(color, a));
    if (b != 0) ui::DrawBatchTexturePro(sprites.texture, second, dest, origin, rotation, WithAlpha(color, b));
}

}  // namespace

VedavAuraFrames ChooseVedavAuraFrames(float phase, int part) {
    const float n = phase;
    const float m = static_cast<float>(part) * 1.71f;
    // The cycle advances 0.63 per unit of phase on average. The two sines change that speed by at
    // most about 0.53, so the frames hurry and linger but never run backwards; m keeps the parts
    // out of step.
    const float f = Fraction(0.14f * std::sin(1.49f * n + m) + 0.63f * n + 0.041f * m + 0.12f * std::sin(2.67f * n + 1.43f * m)) * 6.0f;
    // Rounding can lift the fraction to exactly 1, making f = 6; this catches it and keeps the
    // blend below 1.
    if (f > 5.999f) return {5, 0, 0.999f};
    const int first = std::clamp(static_cast<int>(f), 0, 5);
    // f = 2.25 gives frames 2 and 3 at 0.25; f = 5.4 wraps to frames 5 and 0 at 0.4.
    return {first, (first + 1) % 6, f - static_cast<float>(first)};
}

float VedavGlintEnvelope(float phase, int part) {
    const uint32_t seed = static_cast<uint32_t>(part + 1) * 0x9E3779B9u;
    const int64_t current = static_cast<int64_t>(std::floor(phase / kGlintCell));
    float strongest = 0.0f;
    // A glint may start 0.185 into its cell and last 0.122, ending at 0.307, past the cell's 0.23.
    // The previous cell is therefore checked too; those further back have ended.
    for (int64_t cell = current - 1; cell <= current; ++cell) {
        const uint32_t h = Hash(static_cast<uint32_t>(cell) ^ seed);
        if (h % 9u == 0u) continue;  // one cell in nine stays dark
        const float start = static_cast<float>(cell) * kGlintCell + 0.015f + 0.17f * Unit(h + 1u);
        const float length = 0.054f + 0.068f * Unit(h + 2u);
        const float t = phase - start;
        if (t < 0.0f || t > length) continue;
        // Rises over the first 0.014 and falls over the rest; the length is at least 0.054, so the
        // divisor stays positive.
        const float envelope = t < 0.014f ? Smoothstep(t / 0.014f) : Smoothstep((length - t) / (length - 0.014f));
        // Taking the maximum, not the sum, keeps overlapping glints within 1.
        strongest = std::max(strongest, (0.66f + 0.34f * Unit(h + 3u)) * envelope);
    }
    return strongest;
}

void DrawVedavPart(const VedavSprites& sprites, VedavPart part, core::Vec2 position, float width, float rotation,
                   bool flipX, bool flipY, Color tint, application::Colorway colorway, const VedavAuraPaint* aura,
                   VedavAuraLayer layer) {
    if (!sprites.loaded || part < 0 || part >= kVedavPartCount) return;
    const size_t k = static_cast<size_t>(part);
    const size_t family = colorway < kVedavColorwayCount ? colorway : 0;
    Rectangle source = sprites.colorwayFrames[family][k];
    if (!(source.width > 0.0f && source.height > 0.0f)) source = sprites.parts[k].source;
    // A part with no cut-out at all has no height to scale by: nothing to draw.
    if (!(source.width > 0.0f && source.height > 0.0f)) return;
    const float height = width * source.height / source.width;
    const VedavRegion& region = sprites.parts[k];
    // The root is a fraction of the unflipped part, so mirroring moves it: 0.3 becomes 0.7.
    const float rx = flipX ? 1.0f - region.root.x : region.root.x;
    const float ry = flipY ? 1.0f - region.root.y : region.root.y;
    const Rectangle dest{position.x, position.y, width, height};
    const Vector2 origin{rx * width, ry * height};

    const bool withAura = aura != nullptr && aura->color.a != 0 && part < kVedavAuraPartCount;
    if (!withAura) {
        if (layer == VedavAuraLayer::Body) {
            ui::DrawBatchTexturePro(sprites.texture, Flipped(source, flipX, flipY), dest, origin, rotation, tint);
        }
        return;
    }

    const float phase = aura->time / 6.0f;
    const VedavAuraFrames frames =
        layer == VedavAuraLayer::Glint ? VedavAuraFrames{0, 1, 0.0f} : ChooseVedavAuraFrames(phase, part);
    const Rectangle first = sprites.auraFrames[static_cast<size_t>(frames.first)][k];
    const Rectangle second = sprites.auraFrames[static_cast<size_t>(frames.second)][k];
    // The margin scales with the frame's content: content 100 wide drawn 50 wide gives mx = 16.
    // The origin below grows by the same margin, which keeps the roots of part and aura on one
    // point.
    const float mx = kAuraMargin * width / (first.width - 2.0f * kAuraMargin);
    const float my = kAuraMargin * height / (first.height - 2.0f * kAuraMargin);
    const Rectangle auraDest{position.x, position.y, width + 2.0f * mx, height + 2.0f * my};
    const Vector2 auraOrigin{rx * width + mx, ry * height + my};
    const Rectangle firstFlipped = Flipped(first, flipX, flipY);
    const Rectangle secondFlipped = Flipped(second, flipX, flipY);
    const float textureWidth = static_cast<float>(sprites.texture.width);
    const float textureHeight = static_cast<float>(sprites.texture.height);
    // One offset leads from a texel of the first frame to its match in the second, which needs
    // both frames to be the same size.
    const Vector2 uvStep{(second.x - first.x) / textureWidth, (second.y - first.y) / textureHeight};
    const Color color = aura->color;
    const float m = static_cast<float>(static_cast<int>(part)) * 1.71f;

    if (layer == VedavAuraLayer::Glint) {
        const float peak = static_cast<float>(std::max({color.r, color.g, color.b}));
        const float glint = VedavGlintEnvelope(phase, part);
        // Between glints 0.38 of the strength remains. The square root softens the loss for dim
        // colours: a peak of 64 still keeps about half.
        const int alpha = static_cast<int>(static_cast<float>(color.a) * std::sqrt(peak / 255.0f) * (0.38f + 0.62f * glint));
        if (!ui::TryBatchAuraMask(sprites.texture, firstFlipped, auraDest, auraOrigin, rotation, WithAlpha(color, alpha),
                                  uvStep, 0.0f)) {
            ui::DrawBatchTexturePro(sprites.texture, firstFlipped, auraDest, auraOrigin, rotation, WithAlpha(color, alpha));
        }
        return;
    }

    const Rectangle sourceFlipped = Flipped(source, flipX, flipY);
    // Black adds nothing in additive blending, so it needs a path of its own; its strength stays
    // steady, without the flicker below.
    if (IsBlack(color)) {
        // A black aura darkens around the part in ordinary blending.
        ui::DrawBatchTexturePro(sprites.texture, sourceFlipped, dest, origin, rotation, tint);
        if (!ui::TryBatchAuraMask(sprites.texture, firstFlipped, auraDest, auraOrigin, rotation, color, uvStep,
                                  frames.blend)) {
            DrawPlainAuraFrames(sprites, firstFlipped, secondFlipped, auraDest, auraOrigin, rotation, color, color.a,
                                frames.blend);
        }
        return;
    }

    // Stays between 0.78 and 1: the sines swing at most 0.12 around 0.9 and the top is capped.
    const float flicker = std::min(1.0f, 0.9f + 0.06f * std::sin(6.27f * phase + m) + 0.035f * std::sin(11.81f * phase + 1.93f * m) +
                                             0.025f * std::sin(17.17f * phase + 3.37f * m));
    const int alpha = static_cast<int>(static_cast<float>(color.a) * flicker);
    const Color light = WithAlpha(color, alpha);

    // The emissive path draws the part lit by its aura in one quad.
    const float contentWidth = first.width - 2.0f * kAuraMargin;
    const float contentHeight = first.height - 2.0f * kAuraMargin;
    ui::SpriteEmission emission;
    emission.nextFrameOffset = uvStep;
    emission.bodyUvScale = {source.width / contentWidth, source.height / contentHeight};
    const Vector2 contentOrigin{(first.x + kAuraMargin) / textureWidth, (first.y + kAuraMargin) / textureHeight};
    const Vector2 sourceOrigin{source.x / textureWidth, source.y / textureHeight};
    // Maps aura frame coordinates to the part's cut-out, so that the content's corner, 32 pixels
    // inside the frame, lands on the source's corner. A source 200 wide over content 100 wide
    // gives scale 2.
    emission.bodyUvOffset = {sourceOrigin.x - contentOrigin.x * emission.bodyUvScale.x,
                             sourceOrigin.y - contentOrigin.y * emission.bodyUvScale.y};
    emission.bodyUv = {sourceOrigin.x, sourceOrigin.y, source.width / textureWidth, source.height / textureHeight};
    emission.light = light;
    emission.frameBlend = frames.blend;
    if (ui::TryBatchEmissiveSprite(sprites.texture, firstFlipped, auraDest, auraOrigin, rotation, tint, emission)) return;

    // Without the single quad the order matters: the part goes down in ordinary blending, then the
    // aura's light is added over it.
    ui::DrawBatchTexturePro(sprites.texture, sourceFlipped, dest, origin, rotation, tint);
    BeginBlendMode(BLEND_ADDITIVE);
    if (!ui::TryBatchAuraMask(sprites.texture, firstFlipped, auraDest, auraOrigin, rotation, light, uvStep, frames.blend)) {
        DrawPlainAuraFrames(sprites, firstFlipped, secondFlipped, auraDest, auraOrigin, rotation, color, alpha,
                            frames.blend);
    }
    EndBlendMode();
}

void DrawVedavSegment(const VedavSprites& sprites, VedavPart part, core::Vec2 from, core::Vec2 to, bool flipX,
                      Color tint, application::Colorway colorway, const VedavAuraPaint* aura, VedavAuraLayer layer) {
    if (!sprites.loaded || part < 0 || part >= kVedavPartCount) return;
    const VedavRegion& region = sprites.parts[static_cast<size_t>(part)];
    const float sw = region.source.width, sh = region.source.height;
    // The limb's axis from root to tip in source pixels, mirrored with the sprite so that the
    // angle below fits it.
    const core::Vec2 axis{(region.tip.x - region.root.x) * sw * (flipX ? -1.0f : 1.0f), (region.tip.y - region.root.y) * sh};
    const float axisLength = std::sqrt(core::LengthSquared(axis));
    // Written so that a NaN length is refused along with a root and tip that coincide.
    if (!(axisLength >= 0.001f)) return;
    const core::Vec2 span = to - from;
    // Scales the sprite evenly: 40 wide with an axis of 100 over a span of 50 gives width 20.
    // DrawVedavPart takes the height from the colourway frame, so the tip meets the end point only
    // if that frame keeps this region's proportions.
    const float width = sw * std::sqrt(core::LengthSquared(span)) / axisLength;
    const float rotation = (std::atan2(span.y, span.x) - std::atan2(axis.y, axis.x)) * kDegrees;
    DrawVedavPart(sprites, part, from, width, rotation, flipX, false, tint, colorway, aura, layer);
}

}  // namespace infra::render_internal
