/*
 * Turns a player's hook state into a chain and a head. DrawHookChain drives the rest:
 * HookBasePoint gives the start, BuildChainSamples fills a fixed array with curve points,
 * DrawChainBody strokes them, and the head goes on last so that it covers the chain's end. A path
 * through portals is drawn as separate straight chains, one for each stretch. No state is kept
 * between calls, so the chain is built afresh from the arguments each time.
 */
#include "infra/render/robot/player_hook.h"

#include <algorithm>
#include <cmath>

#include "infra/draw/hud_batch.h"
#include "infra/render/assets/colorway_palette.h"
#include "infra/render/robot/player_renderer.h"
#include "infra/render/robot/render_helpers.h"
#include "infra/render/robot/skin_player.h"
#include "infra/render/robot/vedav_parts.h"

namespace infra::render_internal {
namespace {

constexpr float kBaseReach = 10.64f;
constexpr float kSagReach = 380.0f;  // a holding hook farther away hangs straight
constexpr float kSegmentLength = 28.0f;

// t has to stay within 0..1, or the rounded value may not fit a byte. Mixing 24 towards 200 by
// 0.72 gives 150.72, stored as 151.
unsigned char Mix(unsigned char from, unsigned char to, float t) {
    return static_cast<unsigned char>(std::lround(static_cast<float>(from) + (static_cast<float>(to) - from) * t));
}

Color MixColor(Color from, Color to, float t) {
    return {Mix(from.r, to.r, t), Mix(from.g, to.g, t), Mix(from.b, to.b, t), Mix(from.a, to.a, t)};
}

// Zero sag puts the control point on the midpoint, which reduces the curve to a straight line with
// evenly spaced samples.
void DrawStraightChain(core::Vec2 from, core::Vec2 to, application::Colorway colorway) {
    ChainSamples samples{};
    const int n = BuildChainSamples(from, to, 0.0f, samples);
    DrawChainBody(samples, n, colorway);
}

}  // namespace

core::Vec2 HookBasePoint(const RenderPlayer& player) {
    const core::Vec2 target = player.hookCrossingCount > 0 ? player.hookCrossings[0].entry : player.hookPoint;
    const core::Vec2 delta = target - player.position;
    const float squared = core::LengthSquared(delta);
    if (squared < 0.0001f) return player.position;
    return player.position + delta * (kBaseReach / std::sqrt(squared));
}

int BuildChainSamples(core::Vec2 a, core::Vec2 b, float sag, ChainSamples& out) {
    const float length = std::sqrt(core::LengthSquared(b - a));
    // A NaN point has no length to clamp; it draws the shortest chain.
    const float raw = std::isnan(length) ? 4.0f : std::trunc(length / kSegmentLength);
    // Clamping while still a float keeps a huge length out of the integer conversion, and 14 is
    // the last index of the sample array. 100 units give 3 and are raised to 4; 200 units give 7.
    const int n = static_cast<int>(std::clamp(raw, 4.0f, static_cast<float>(kMaxChainSegments)));
    // y grows downward, so a positive sag hangs. The curve passes only halfway to its control
    // point: a sag of 16 lowers the middle by 8.
    const core::Vec2 control = (a + b) * 0.5f + core::Vec2{0.0f, sag};
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float u = 1.0f - t;
        out[static_cast<size_t>(i)] = a * (u * u) + control * (2.0f * t * u) + b * (t * t);
    }
    return n;
}

float HookChainSag(int32_t hookState, float length) {
    if (hookState != 2 || !(length <= kSagReach)) return 0.0f;
    // The sag fades to nothing at the limit, so the chain does not jump when it crosses it: 190
    // units leave a slack of 0.5 and a sag of 4.
    const float slack = 1.0f - length / kSagReach;
    return 16.0f * slack * slack;
}

void DrawChainBody(const ChainSamples& samples, int segments, application::Colorway colorway) {
    const Color outer{8, 14, 25, 210};
    Color middle{79, 146, 159, 255};
    Color core{161, 246, 240, 245};
    // Colorway 0 and ids past the known range keep the default colours and never reach the palette
    // lookup.
    if (colorway != 0 && colorway < application::kColorwayCount) {
        const ColorwayPalette& palette = GetColorwayPalette(colorway);
        middle = MixColor({24, 32, 45, 255}, palette.metal, 0.72f);
        const Color accent{palette.accent.r, palette.accent.g, palette.accent.b, 245};
        core = MixColor(accent, {255, 255, 255, 245}, 0.48f);
    }
    const int n = std::clamp(segments, 0, kMaxChainSegments);
    for (int i = 1; i <= n; ++i) {
        const Vector2 a = V(samples[static_cast<size_t>(i - 1)]), b = V(samples[static_cast<size_t>(i)]);
        ui::DrawBatchLine(a, b, 3.8f, outer);
        ui::DrawBatchLine(a, b, 2.8f, middle);
        ui::DrawBatchLine(a, b, 1.1f, core);
    }
}

void DrawHookHead(core::Vec2 head, core::Vec2 direction, const RenderAssets& assets, application::Colorway colorway) {
    core::Vec2 d{1.0f, 0.0f};
    if (!(core::LengthSquared(direction) < 0.0001f)) d = core::Normalize(direction);
    if (assets.vedav.loaded) {
        DrawVedavPart(assets.vedav, kVedavHook, head, 12.0f, std::atan2(d.y, d.x) * kDegrees, false, false, WHITE,
                      colorway, nullptr);
        return;
    }
    const core::Vec2 n{-d.y, d.x};
    DrawGlowCircle(assets, head, 10.0f, {180, 224, 255, 66});
    DrawWorldCircle(V(head), 4.6f, {164, 170, 182, 255});
    DrawWorldCircle(V(head), 3.2f, {74, 78, 90, 255});
    DrawWorldCircle(V(head + n * 1.6f), 1.1f, {255, 255, 255, 170});
    const Color prong{210, 216, 228, 255};
    ui::DrawBatchLine(V(head - d * 3.0f + n * 2.5f), V(head + d * 4.0f + n * 5.0f), 1.8f, prong);
    ui::DrawBatchLine(V(head - d * 3.0f - n * 2.5f), V(head + d * 4.0f - n * 5.0f), 1.8f, prong);
}

void DrawHookChain(const RenderPlayer& player, const RenderAssets& assets) {
    if (player.hookState == 0 || player.hookState == 6) return;
    const application::Colorway colorway = player.cosmetics.hookSkin;
    core::Vec2 start = HookBasePoint(player);
    if (player.hookCrossingCount > 0) {
        const int crossings = std::min<int>(player.hookCrossingCount, static_cast<int>(player.hookCrossings.size()));
        for (int i = 0; i < crossings; ++i) {
            const core::HookPortalPassage& passage = player.hookCrossings[static_cast<size_t>(i)];
            DrawStraightChain(start, passage.entry, colorway);
            // The next piece starts where the hook left the portal, so nothing is drawn across the
            // gap. After the loop start holds the last exit, which also sets the head's direction.
            start = passage.exit;
        }
        DrawStraightChain(start, player.hookPoint, colorway);
    } else {
        const float length = std::sqrt(core::LengthSquared(player.hookPoint - start));
        // Too short a chain, or a length that is not a number, ends the drawing here, head
        // included.
        if (!(length >= 0.1f)) return;
        ChainSamples samples{};
        const int n = BuildChainSamples(start, player.hookPoint, HookChainSag(player.hookState, length), samples);
        DrawChainBody(samples, n, colorway);
        Color glow{160, 220, 255, 60};
        if (colorway != 0 && colorway < application::kColorwayCount) {
            const Color accent = GetColorwayPalette(colorway).accent;
            glow = {accent.r, accent.g, accent.b, 60};
        }
        DrawGlowCircle(assets, player.hookPoint, 7.0f, glow);
    }
    // A skin that draws its own hook reports true, and the default head is then left out.
    if (DrawSkinHook(player, player.hookPoint, player.hookPoint - start)) return;
    DrawHookHead(player.hookPoint, player.hookPoint - start, assets, colorway);
}

}  // namespace infra::render_internal
