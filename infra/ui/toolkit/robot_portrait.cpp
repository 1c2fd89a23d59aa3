#include "infra/ui/toolkit/robot_portrait.h"

#include "infra/render/state/render_state.h"

namespace infra::ui {

void DrawRobotPortrait(Rectangle rect, application::Colorway colorway) {
    const render_internal::VedavSprites& sprites = render_internal::GetRenderState().assets.vedav;
    if (!sprites.loaded || !(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    const size_t family = colorway > 15 ? 0 : colorway;
    DrawTexturePro(sprites.texture, sprites.colorwayFrames[family][render_internal::kVedavHead], rect,
                   Vector2{0.0f, 0.0f}, 0.0f, WHITE);
}

void DrawRobotPortrait(Rectangle rect, application::CosmeticLoadout loadout) {
    // Skins have no rigs yet, so every loadout shows the default robot.
    DrawRobotPortrait(rect, loadout.characterSkin);
}

}  // namespace infra::ui
