#pragma once
// The four local play modes as the menus present them: which quarter of the
// play-modes illustration shows each, the texts that go with it, and a card
// that puts both together. Main thread only, inside a menu frame.
#include "application/client/menus/menu_view.h"
#include "infra/ui/toolkit/hub_art.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

struct PlayModePresentation {
    const char* title = "";
    const char* summary1 = "";
    const char* summary2 = "";
    MenuIcon icon = MenuIcon::None;
    const char* detail1 = "";
    const char* detail2 = "";
    const char* detail3 = "";
};

// The mode's quarter of the 2 × 2 illustration; the mode is clamped to 0..3.
Rectangle PlayIllustrationRegion(Texture texture, application::client::PlayMode mode);
// Texts already translated; the mode is clamped to 0..3.
PlayModePresentation PlayPresentation(application::client::PlayMode mode);
// True in the frame the card is clicked (pointer only: it takes no focus).
bool PlayModeCard(Rectangle rect, application::client::PlayMode mode, float s, bool selected, bool highlighted);

}  // namespace infra::ui
