#pragma once
// One part of the default robot drawn from the colour atlas through the
// sprite batch: placed by its root with a width, rotation and flips, or
// stretched as a limb between two points; a body part may carry a coloured
// aura cross-faded between the atlas's six aura frames, and a glint layer of
// short sparkles.
#include <cstdint>

#include "application/colorway.h"
#include "core/vec2.h"
#include "infra/render/state/render_assets.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// The alpha byte of the colour is the aura's strength (0 disables it);
// time is six times the caller's clock.
struct VedavAuraPaint {
    Color color{};
    float time = 0.0f;
};

enum class VedavAuraLayer : int {
    Body = 0,   // the part and its aura
    Glint = 1,  // only the sparkles; the caller sets additive blending
};

// The two aura frames of a moment and how far it is from the first to the second.
struct VedavAuraFrames {
    int first = 0;
    int second = 1;
    float blend = 0.0f;
};
VedavAuraFrames ChooseVedavAuraFrames(float phase, int part);

// The glint envelope of a part at aura phase N (0 outside a glint).
float VedavGlintEnvelope(float phase, int part);

void DrawVedavPart(const VedavSprites& sprites, VedavPart part, core::Vec2 position, float width, float rotation,
                   bool flipX, bool flipY, Color tint, application::Colorway colorway, const VedavAuraPaint* aura,
                   VedavAuraLayer layer = VedavAuraLayer::Body);

// A limb part turned and stretched so that its root lies on from and its tip on to.
void DrawVedavSegment(const VedavSprites& sprites, VedavPart part, core::Vec2 from, core::Vec2 to, bool flipX,
                      Color tint, application::Colorway colorway, const VedavAuraPaint* aura,
                      VedavAuraLayer layer = VedavAuraLayer::Body);

}  // namespace infra::render_internal
