#pragma once
// Menu chrome shared by several screens: the brand word mark, the menu
// brazier and backdrop pictures clipped to the screen and the current
// scissor, the hub wallpaper and the whole-window home scene. Main thread
// only, inside a frame.
#include "application/cosmetic_messages.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// The word mark of the main-menu art scaled into the rectangle, left-aligned
// and centred vertically; without it the brand's name fitted in bold at
// 0.7 × the height. Nothing for a rectangle without positive size.
void DrawMenuBrand(Rectangle rect, Color tint);
void DrawMenuBrand(Rectangle rect);

// The menu brazier's fire at origin, `scale` pixels per unit of its scene,
// shown only inside area (and the screen and the frame's scissor).
void DrawMenuBrazier(Vector2 origin, Vector2 scale, Rectangle area, float time);

// One backdrop picture from source into dest, clipped like the brazier;
// nothing without a texture or with an empty rectangle. The tint's alpha is
// ignored: backdrops are opaque.
void DrawMenuScenery(Texture2D texture, Rectangle source, Rectangle dest, double time, bool still, Color tint);

// Clears to the menu ink and covers a width × height screen with the
// wallpaper, keeping its ground spot at or left of 0.82 of the width; a dark
// vertical gradient without a texture.
void DrawMenuWallpaper(Texture2D texture, float width, float height, bool still);

// A whole-window home scene: the hub scenery picture covering the window (or
// the "ziv5" map artwork, or the wallpaper), darkened for text on the left
// of a wide window or the bottom of a tall one.
void DrawMainMenuScene(float width, float height, application::CosmeticLoadout loadout, double time, double,
                       bool still);

namespace detail {

// Where DrawMenuWallpaper puts the picture on a width × height screen.
Rectangle WallpaperPlacement(float textureWidth, float textureHeight, float width, float height);
// Where DrawMainMenuScene puts the scenery picture.
Rectangle MainMenuScenePlacement(float textureWidth, float textureHeight, float width, float height);
// The screen cut by the frame's scissor; the part of rect inside it.
Rectangle ChromeClip();
Rectangle VisiblePart(Rectangle rect, Rectangle clip);

}  // namespace detail

}  // namespace infra::ui
