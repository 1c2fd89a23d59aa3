#pragma once
// The profile pages (menu pages 6, 10 and 11, DrawProfileScreen in
// menu_pages.h): the sign-in card while an account service exists and public
// play is not possible, else the tabs "Aperçu", "Statistiques", "Historique"
// and "Succès" over a scrolled body. The rectangles below are pure functions
// of the content rectangle and the scale, for the page and its tests.
#include <array>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui::detail {

inline constexpr int kAccountPage = 6;
inline constexpr int kProfilePage = 10;
inline constexpr int kProfileOverviewPage = 11;

// The four tab links at the top of the page content C.
std::array<Rectangle, 4> ProfileTabRects(Rectangle content, float s);
// The scrolled body under the tabs.
Rectangle ProfileTabViewport(Rectangle content, float s);

// The sign-in card in the scrolled content R at offset 0; `message` is the
// height of the account message paragraph shown under it (0 for none).
Rectangle SignInCardRect(Rectangle content, float s, float message);

struct OverviewCards {
    Rectangle equipment{};
    Rectangle identity{};
    float k = 0.0f;  // the cards' own scale
};
// Side by side from 600 × s, else stacked; y0 is the top of the overview.
OverviewCards ResolveOverviewCards(float x, float y0, float width, float s);

// The portrait's frame: the equipped one when the player may wear it (10 and
// 11 only for an administrator in state 3), else the automatic tier; -1 none.
int ProfilePortraitFrame(const application::client::MenuViewState& view);

}  // namespace infra::ui::detail
