#pragma once
// The diagnostics overlay's named colours, shared by its sections.
#include "raylib_core/raylib.h"

namespace infra::ui::detail::debug_style {

inline constexpr Color kCyan{62, 217, 230, 255};
inline constexpr Color kText{229, 239, 246, 255};
inline constexpr Color kAmber{243, 188, 102, 255};
inline constexpr Color kGreen{105, 224, 175, 255};
inline constexpr Color kMuted{132, 157, 176, 255};
// Frames, tracks and reference lines.
inline constexpr Color kTrack{34, 55, 72, 255};

}  // namespace infra::ui::detail::debug_style
