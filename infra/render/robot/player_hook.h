#pragma once
// The hook chain from just in front of the robot to the hook head: a sagging
// curve while the hook holds within reach, straight while it flies, straight
// pieces from portal to portal, three stacked lines per segment and the head.
#include <array>
#include <cstdint>

#include "application/colorway.h"
#include "core/vec2.h"
#include "infra/render/robot/render_player.h"
#include "infra/render/state/render_assets.h"

namespace infra::render_internal {

inline constexpr int kMaxChainSegments = 14;
using ChainSamples = std::array<core::Vec2, kMaxChainSegments + 1>;

// Where the chain leaves the robot: 10.64 units towards the first portal
// entry, or towards the head.
core::Vec2 HookBasePoint(const RenderPlayer& player);

// The quadratic curve from a to b whose middle control point hangs `sag`
// below their midpoint, in 4 to 14 segments of about 28 units; returns the
// segment count n and fills out[0..n].
int BuildChainSamples(core::Vec2 a, core::Vec2 b, float sag, ChainSamples& out);

// How far the middle control point hangs: only a holding hook within 380
// units sags, up to 16 units.
float HookChainSag(int32_t hookState, float length);

void DrawChainBody(const ChainSamples& samples, int segments, application::Colorway colorway);
void DrawHookHead(core::Vec2 head, core::Vec2 direction, const RenderAssets& assets, application::Colorway colorway);
void DrawHookChain(const RenderPlayer& player, const RenderAssets& assets);

}  // namespace infra::render_internal
