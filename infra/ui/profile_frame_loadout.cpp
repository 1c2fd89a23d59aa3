/*
 * Draws one profile-frame medallion: the robot's head on a dark gradient tile, then either the
 * rank frame or a plain ring over it.
 */
#include "infra/ui/profile_frame_loadout.h"

#include <algorithm>

#include "infra/ui/menu_style.h"
#include "infra/ui/rank_frame.h"
#include "infra/ui/robot_portrait.h"
#include "infra/ui/sdf_box.h"

namespace infra::ui {

namespace detail {

void FacedFrame(Rectangle r, int tier, const application::CosmeticLoadout& loadout) {
    const float m = std::min(r.width, r.height);
    // Written as a negation so that a NaN size is refused along with zero and negative ones.
    if (!(m > 0.0f)) return;  // boxes without area draw nothing
    const float sx = r.x + (r.width - m) / 2, sy = r.y + (r.height - m) / 2;

    // Margins of 0.21 on both sides of 0.58 add up to 1, which centres the tile.
    const Rectangle tile{sx + 0.21f * m, sy + 0.21f * m, 0.58f * m, 0.58f * m};
    Modifier face;
    face.fill = Color{38, 52, 60, 255};
    face.fillEnd = Color{18, 26, 31, 255};
    face.gradientAngle = 0;
    face.radii = {0.04f * m, 0.04f * m, 0.04f * m, 0.04f * m};
    DrawSdfBox(tile, face, false);
    DrawRobotPortrait(tile, loadout);

    if (tier >= 0) {
        DrawRankFrame(r, tier);
        return;
    }
    const float width = std::max(0.02f * m, 1.0f);
    Modifier ring;
    ring.borderTop = ring.borderRight = ring.borderBottom = ring.borderLeft = hub_style::Outline;
    ring.borderWidths = {width, width, width, width};
    ring.radii = {0.05f * m, 0.05f * m, 0.05f * m, 0.05f * m};
    // Starts 0.02 outside the tile on each side: for a square of 100 the tile spans 21 to 79 and
    // the ring 19 to 81.
    DrawSdfBox(Rectangle{sx + 0.19f * m, sy + 0.19f * m, 0.62f * m, 0.62f * m}, ring, false);
}

}  // namespace detail

}  // namespace infra::ui
