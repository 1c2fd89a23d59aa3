/*
 * Draws a robot's head into a rectangle; the loadout overload tries a skin rig first and hands
 * over to the colorway overload when there is none.
 */
#include "infra/ui/toolkit/robot_portrait.h"

#include <algorithm>

#include "infra/render/assets/skin_rigs.h"
#include "infra/render/state/render_state.h"

namespace infra::ui {

void DrawRobotPortrait(Rectangle rect, application::Colorway colorway) {
    const render_internal::VedavSprites& sprites = render_internal::GetRenderState().assets.vedav;
    if (!sprites.loaded || !(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    // Folding larger values to 0 also keeps the row index at 15 or below.
    const size_t family = colorway > 15 ? 0 : colorway;
    DrawTexturePro(sprites.texture, sprites.colorwayFrames[family][render_internal::kVedavHead], rect,
                   Vector2{0.0f, 0.0f}, 0.0f, WHITE);
}

void DrawRobotPortrait(Rectangle rect, application::CosmeticLoadout loadout) {
    const render_internal::SkinRig* rig = render_internal::FindSkinRig(loadout.robotAppearance);
    if (rig == nullptr) {
        DrawRobotPortrait(rect, loadout.characterSkin);
        return;
    }
    // A skin's portrait keeps its own proportions, centred; it needs only the
    // rig, not the default robot's atlas.
    const Rectangle source = rig->parts[0].source;
    // The scale below divides by both source sides.
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f) || !(source.width > 0.0f) || !(source.height > 0.0f)) return;
    // The smaller ratio fits both sides: a 50 by 100 source in a 200 pixel square gives k = 2, so
    // 100 by 200, inset 50 on the left.
    const float k = std::min(rect.height / source.height, rect.width / source.width);
    const float w = k * source.width, h = k * source.height;
    DrawTexturePro(rig->texture, source,
                   Rectangle{rect.x + 0.5f * (rect.width - w), rect.y + 0.5f * (rect.height - h), w, h},
                   Vector2{0.0f, 0.0f}, 0.0f, WHITE);
}

}  // namespace infra::ui
