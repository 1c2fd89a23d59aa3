/*
 * Draws the brand from the loaded word mark texture, or as fitted text when that texture is not
 * usable.
 */
#include "infra/ui/menu_chrome.h"

#include <algorithm>

#include "application/i18n.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menu_text.h"

namespace infra::ui {

void DrawMenuBrand(Rectangle rect, Color tint) {
    // Written as negated comparisons so that NaN sizes are rejected too.
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    const Texture2D mark = render_internal::GetRenderState().assets.mainMenu.wordmark;
    if (mark.id != 0 && mark.width > 0 && mark.height > 0) {
        // The smaller ratio keeps the proportions: a 200x50 mark in a 100x50 rectangle is scaled
        // by 0.5 to 100x25 and placed 12.5 px down.
        const float s = std::min(rect.height / (float)mark.height, rect.width / (float)mark.width);
        const float w = (float)mark.width * s, h = (float)mark.height * s;
        DrawTexturePro(mark, Rectangle{0.0f, 0.0f, (float)mark.width, (float)mark.height},
                       Rectangle{rect.x, rect.y + (rect.height - h) * 0.5f, w, h}, Vector2{0.0f, 0.0f}, 0.0f, tint);
        return;
    }
    DrawMenuTextFitted(application::client::i18n::Translate("ZELMORAN"), rect, 0.7f * rect.height, tint, true);
}

void DrawMenuBrand(Rectangle rect) { DrawMenuBrand(rect, WHITE); }

}  // namespace infra::ui
