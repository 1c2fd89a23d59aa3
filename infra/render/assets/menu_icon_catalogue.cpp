/*
 * Holds the fixed table from icon number to SVG file and the one exception where two numbers share
 * a texture.
 */
#include <array>

#include "infra/render/assets/menu_icons.h"

namespace infra::render_internal {

namespace {

// Must stay the position of the second play.svg in kIconFiles, because MenuIconSourceIndex sends
// this number to entry 0.
constexpr uint32_t kPlayAgain = 18;

// The position is the icon number, so inserting an entry in the middle renumbers those after it.
// Too few entries would still compile and leave null paths at the end.
constexpr std::array<const char*, kMenuIconTextureCount> kIconFiles{
    "assets/ui/menu/icons/play.svg",
    "assets/ui/menu/icons/bot.svg",
    "assets/ui/menu/icons/map.svg",
    "assets/ui/menu/icons/circle-user-round.svg",
    "assets/ui/menu/icons/settings.svg",
    "assets/ui/menu/icons/log-out.svg",
    "assets/ui/menu/icons/discord.svg",
    "assets/ui/menu/icons/steam.svg",
    "assets/ui/menu/icons/youtube.svg",
    "assets/ui/menu/icons/chevron-right.svg",
    "assets/ui/menu/icons/graduation-cap.svg",
    "assets/ui/menu/icons/swords.svg",
    "assets/ui/menu/icons/skull.svg",
    "assets/ui/menu/icons/book-open.svg",
    "assets/ui/menu/icons/link.svg",
    "assets/ui/menu/icons/users.svg",
    "assets/ui/menu/icons/lock-keyhole.svg",
    "assets/ui/menu/icons/arrow-left.svg",
    "assets/ui/menu/icons/play.svg",
    "assets/ui/menu/icons/x.svg",
    "assets/ui/menu/icons/heart.svg",
    "assets/ui/menu/icons/chart-column.svg",
    "assets/ui/menu/icons/history.svg",
    "assets/ui/menu/icons/trophy.svg",
    "assets/ui/menu/icons/palette.svg",
    "assets/ui/menu/icons/sparkles.svg",
    "assets/ui/menu/icons/person-standing.svg",
    "assets/ui/menu/icons/monitor.svg",
    "assets/ui/menu/icons/volume-2.svg",
    "assets/ui/menu/icons/gamepad-2.svg",
    "assets/ui/menu/icons/wifi.svg",
    "assets/ui/menu/icons/panels-top-left.svg",
};

}  // namespace

const char* MenuIconPath(uint32_t icon) { return icon < kIconFiles.size() ? kIconFiles[icon] : nullptr; }

// A redirect has to point to a lower number, since the loader copies only from slots it has
// already passed. Numbers beyond the table come back unchanged.
uint32_t MenuIconSourceIndex(uint32_t icon) { return icon == kPlayAgain ? 0 : icon; }

}  // namespace infra::render_internal
