#pragma once
// The home backdrop picture, drawn through its scenery shader so that the
// brazier's light flickers on the wallpaper, with the menu brazier burning on
// top. Main thread only, inside a frame.
#include <string>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

// The authored frame of the home artwork and the brazier's base in it.
inline constexpr float kHomeArtworkWidth = 1672.0f;
inline constexpr float kHomeArtworkHeight = 941.0f;
inline constexpr Vector2 kHomeBrazierBase{1568.0f, 647.0f};

// Loads "assets/ui/main_menu/ziv5-home.frag" under root (the data folders for
// the plain form). The shader is kept only when it compiles and has both
// "sceneTime" and "brazierLight".
void LoadHomeSceneryShader();
void LoadHomeSceneryShaderFrom(const std::string& root);
void UnloadHomeSceneryShader();
bool HomeSceneryReady();

// Draws the picture's source rectangle into the destination. Still pictures,
// or without the shader, draw as a plain textured quad in the tint; animated
// ones go through the shader, with the menu brazier over them when it is ready
// (`view` is the visible screen rectangle handed to it) and the tint's colour
// multiplied on top.
void DrawHomeScenery(Texture2D texture, Rectangle source, Rectangle destination, Rectangle view, float time,
                     bool animated, Color tint);

// The brazier's light on the wallpaper at a time in seconds: about 0.85 to
// 1.13, and 1 for a time that is not finite.
float HomeBrazierLightLevel(float time);

struct HomeBrazierPlacement {
    Vector2 origin{};
    Vector2 scale{};
};
// Where the menu brazier stands on screen for a picture drawn from source to destination.
HomeBrazierPlacement PlaceHomeBrazier(Texture2D texture, Rectangle source, Rectangle destination);

}  // namespace infra::render_internal
