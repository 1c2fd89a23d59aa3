#pragma once
// The small fire bed of the arena poster, redrawn through its own fire shader
// over the poster. Main thread only, inside a frame.
#include <optional>
#include <string>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

// The authored frame of the play-modes picture and its fire bed in it.
inline constexpr float kArenaPosterWidth = 1536.0f;
inline constexpr float kArenaPosterHeight = 1024.0f;
inline constexpr Rectangle kArenaPosterFireBed{354.0f, 905.0f, 49.0f, 44.0f};

// Loads "assets/ui/play_menu/ziv5-poster-fire.frag" under root (the data
// folders for the plain form).
void LoadArenaPosterBrazierMask();
void LoadArenaPosterBrazierMaskFrom(const std::string& root);
void UnloadArenaPosterBrazierMask();
// The fire shader is loaded and the menu brazier is ready.
bool ArenaPosterBrazierReady();

struct ArenaPosterFireBedQuad {
    Rectangle source{};       // poster texels
    Rectangle destination{};  // screen pixels
};
// The part of the fire bed the source shows and where it lands; none when the
// source holds none of it.
std::optional<ArenaPosterFireBedQuad> PlaceArenaPosterFireBed(Texture2D poster, Rectangle source,
                                                              Rectangle destination);

// Draws over a poster already drawn from source to destination; the caller
// checks ArenaPosterBrazierReady first.
void DrawArenaPosterFireBed(Texture2D poster, Rectangle source, Rectangle destination);

}  // namespace infra::render_internal
