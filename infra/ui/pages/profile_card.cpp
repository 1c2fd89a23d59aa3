/*
 * Draws a pilot's identity plate from the menu state: a panel, a square tinted with the robot's
 * accent, the portrait with or without a rank frame, then the name above a status line. Whether a
 * credit balance can be shown is settled before the text is placed, because it decides how much
 * width the name and status keep. Nothing is stored between calls, and the result is false
 * whatever the input.
 */
#include "infra/ui/pages/profile_card.h"

#include <algorithm>
#include <string>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/render/assets/colorway_palette.h"
#include "infra/ui/menus/global_header.h"
#include "infra/ui/pages/shop_balance.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/rank_frame.h"
#include "infra/ui/toolkit/robot_portrait.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace ac = application::client;
using ac::i18n::Translate;

bool MainMenuProfileCard(const ac::MenuViewState& view, Rectangle rect, float s, bool interactive) {
    (void)GetFrameContext().nextWidgetId();
    // The returned control index is dropped: the plate takes its place in the menu but does not
    // react to focus or clicks.
    RegisterMenuControl(rect, interactive, false);
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    DrawAngledPanel(rect, 10.0f * s, menu_style::Surface, menu_style::Ink, menu_style::Frame, s, 0);

    const Color accent = render_internal::GetColorwayPalette(view.equipped.characterSkin).accent;
    const float q = 62.0f * s;
    const Rectangle square{x + 9.0f * s, y + (h - q) * 0.5f, q, q};
    DrawAngledPanel(square, 6.0f * s, ColorAlphaBlend(menu_style::Surface, Fade(accent, 0.2f), WHITE),
                    menu_style::Ink, Fade(accent, 0.58f), std::max(s, 1.0f), 0);
    const int frame = ChooseAccountFrame(view);
    // A negative number means no frame. With one, the portrait shrinks to 38 so that 12 units
    // remain on each side of the 62 square for the frame drawn over it.
    if (frame >= 0) {
        DrawRobotPortrait(Rectangle{square.x + 12.0f * s, square.y + 12.0f * s, 38.0f * s, 38.0f * s}, view.equipped);
        DrawRankFrame(square, frame);
    } else {
        DrawRobotPortrait(Rectangle{square.x + 5.0f * s, square.y + 4.0f * s, 52.0f * s, 54.0f * s}, view.equipped);
    }

    const bool signedIn = view.account.accountState == 3;
    // Units kept free at the right: 122 for the balance, else a margin of 14. On a plate 400 wide
    // at scale 1, the text column D is 195 or 303.
    const float reserve = view.shop.enabled && view.shop.loaded && signedIn ? 122.0f : 14.0f;
    const float L = x + 83.0f * s, K = x + w - reserve * s, D = K - L;
    // Falls back from account name to nickname to a translated default. The pointer may refer into
    // view's strings, so it is used within this call and not kept.
    const char* name = !view.account.displayName.empty() ? view.account.displayName.c_str()
                       : !view.nickname.empty()          ? view.nickname.c_str()
                                                         : Translate("Pilote");
    DrawMenuTextFitted(name, Rectangle{L, y + 0.11f * h, D, 0.44f * h}, std::max(32.0f * s, 14.0f), menu_style::White,
                       true);

    std::string status;
    Color dot = menu_style::Muted;
    if (view.account.hasAccountService && signedIn) {
        status = Translate("En ligne");
        // A negative age means there is no hub response to report, so the delay is left out.
        if (view.account.hubResponseAgeMs >= 0) {
            status += Translate("  ·  Hub ");
            status += std::to_string(view.account.hubResponseAgeMs);
            status += " ms";
        }
        dot = menu_style::Success;
    } else {
        status = Translate("Profil local");
    }
    const float band = y + 0.55f * h, bandHeight = 0.34f * h;
    const float d = 8.0f * s <= 4.0f ? 4.0f : 8.0f * s;
    Modifier disc;
    disc.fill = disc.fillEnd = dot;
    disc.radii = {0.5f * d, 0.5f * d, 0.5f * d, 0.5f * d};
    DrawSdfBox(Rectangle{L, band + (bandHeight - d) * 0.5f, d, d}, disc, false);
    DrawMenuTextFitted(status.c_str(), Rectangle{L + 7.0f * s + d, band, D - 7.0f * s - d, bandHeight},
                       std::max(21.0f * s, 11.0f), menu_style::Text, false);

    // The balance test reuses the reserve chosen above. The exact float comparison holds because
    // both sides are the same literal; change one and the other must follow.
    if (reserve == 122.0f) {
        DrawUiLine(Vector2{K + 4.0f * s, y + 17.0f * s}, Vector2{K + 4.0f * s, y + h - 17.0f * s}, std::max(s, 1.0f),
                   hub_style::Outline);
        DrawHubMark(6, Rectangle{K + 13.0f * s, y + (h - 24.0f * s) * 0.5f, 24.0f * s, 24.0f * s}, WHITE);
        const std::string balance = shop::FormatShopBalance(view, view.shop.balance);
        DrawMenuTextFitted(balance.c_str(), Rectangle{K + 42.0f * s, y, 72.0f * s, h}, 24.0f * s, hub_style::Gold,
                           true);
    }
    return false;
}

}  // namespace infra::ui
