#pragma once
// The menu hub's small drawing services: the 64 hub marks and the dot grain,
// the hub backdrop, the 32 menu icons drawn tinted into a rectangle, the
// software menu cursor, and angled panels (a parallelogram or a rectangle with
// its top-left and bottom-right corners cut).
#include <cstdint>
#include <string>

#include "raylib_core/raylib.h"

namespace infra::ui {

// Pictures rasterised from "assets/ui/menu/icons/"; 9 and 17 are drawn as chevrons.
enum class MenuIcon : int32_t {
    Play = 0, Bot, Map, User, Settings, LogOut, Discord, Steam, Youtube, ChevronRight, GraduationCap, Swords, Skull,
    BookOpen, Link, Users, Lock, ArrowLeft, PlayAgain, Close, Heart, ChartColumn, History, Trophy, Palette, Sparkles,
    PersonStanding, Monitor, Volume, Gamepad, Wifi, PanelsTopLeft, None
};
inline constexpr int kMenuIconCount = 32;

// A cell of the 8 × 8 mark sheet, 0 to 63: column mark mod 8, row mark div 8.
using HubMark = int32_t;
// The credits' coin.
inline constexpr HubMark kCreditMark = 6;

// 1 slanted; any other value two cut corners.
using PanelShape = int32_t;

// The mark sheet "assets/ui/main_menu/hub-marks.png" of the data folders
// (or under `root`) and the grain's dot texture; main thread, with a window.
void LoadHubArt();
void LoadHubArtFrom(const std::string& root);
void UnloadHubArt();
// The mark's cell drawn into the square of the rectangle's shorter side, centred.
void DrawHubMark(HubMark mark, Rectangle rect, Color color);
// A faint dot every cellSize pixels over the rectangle.
void DrawHubGrain(Rectangle rect, float cellSize);
// One card of the hub's panels: a rounded box in a gradient from top to
// bottom at 130 degrees, outlined, with the grain inset by 4 × scale.
void DrawHubContentPanel(Rectangle rect, float scale, Color top, Color bottom);
// The usual gradient of the hub's panels.
inline constexpr Color kHubPanelTop{35, 49, 57, 255};
inline constexpr Color kHubPanelBottom{25, 37, 44, 255};
// The full-screen gradient with a dot every 5 pixels; `time` is unused. Kept
// between frames and copied while the screen's size stays (see kept_backdrop.h).
void DrawHubBackdrop(float width, float height, float time);
// Fitted into the rectangle keeping the picture's aspect.
void DrawMenuIcon(MenuIcon icon, Rectangle rect, Color color);
// The menus' own arrow cursor at the pointer, while the menus want one.
void DrawMenuCursor();
// A left-to-right gradient fill and a border inside the outline.
void DrawAngledPanel(Rectangle rect, float cut, Color fill, Color fillEnd, Color border, float borderWidth,
                     PanelShape shape);

namespace detail {
// True when the last DrawHubBackdrop copied the kept backdrop instead of drawing it.
bool HubBackdropCopied();
}  // namespace detail

}  // namespace infra::ui
