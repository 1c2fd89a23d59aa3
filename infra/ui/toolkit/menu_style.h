/*
 * Holds the shared colours as compile-time constants in two namespaces, so a file can use them by
 * including this header, with no source file to link.
 */
#pragma once
// The palettes of the menus and the HUD.
#include "raylib_core/raylib.h"

namespace infra::ui {

namespace menu_style {
inline constexpr Color Ink{17, 20, 33, 255};
inline constexpr Color Surface{27, 32, 48, 255};
inline constexpr Color Raised{36, 43, 62, 255};
// The only colour here that is not opaque: when blended, a little of what lies below shows
// through.
inline constexpr Color Frame{61, 69, 90, 235};
inline constexpr Color Text{179, 190, 208, 255};
inline constexpr Color Muted{110, 120, 148, 255};
inline constexpr Color White{243, 245, 250, 255};
inline constexpr Color Cyan{137, 200, 255, 255};
inline constexpr Color Accent{255, 173, 77, 255};
inline constexpr Color AccentHover{255, 197, 123, 255};
inline constexpr Color AccentInk{24, 19, 28, 255};
inline constexpr Color Copper{143, 71, 28, 255};
inline constexpr Color CopperHover{163, 84, 37, 255};
inline constexpr Color CopperPressed{119, 55, 16, 255};
inline constexpr Color Focus{255, 242, 220, 255};
inline constexpr Color Success{118, 222, 174, 255};
}  // namespace menu_style

namespace hub_style {
// PageEmptyState writes out the same values as Gold, Quiet and Outline for its icon, text and
// border, so a change here does not reach that panel.
inline constexpr Color Gold{255, 213, 144, 255};
inline constexpr Color Label{246, 242, 233, 255};
inline constexpr Color Quiet{186, 201, 206, 255};
inline constexpr Color Outline{62, 79, 88, 255};
inline constexpr Color Surface{29, 42, 49, 255};
}  // namespace hub_style

}  // namespace infra::ui
