#pragma once
// The card look of the hub's setup, list and empty-state panels: a rounded
// box with a diagonal gradient and a thin outline, under the hub grain.
#include "raylib_core/raylib.h"

namespace infra::ui {

inline constexpr Color kHubPanelFrom{35, 49, 57, 255};
inline constexpr Color kHubPanelTo{25, 37, 44, 255};

// Radius 7 × scale, border max(scale, 1), grain of 6 × scale inset by 4 × scale.
void DrawHubContentPanel(Rectangle rect, Color from, Color to, float scale);

}  // namespace infra::ui
