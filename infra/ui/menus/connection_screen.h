#pragma once
// What the player sees between asking to join a game and the arena's first
// frame: a wide panel near the bottom of the window over the session map's
// artwork (or the menu backdrop) with a title, the client's status line and
// an endless activity bar. The attempt screen is a whole frame with an
// "Annuler" button; the contents alone serve the renderer's own connecting,
// arena preparation and replay transition screens. Main thread only.
#include <string>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// One whole frame; true when the player asked to cancel in it.
bool DrawConnectionAttempt(const application::client::MenuViewState& view);
// The backdrop and the panel without a button, reading no input, between the
// caller's BeginDrawing and EndDrawing.
void DrawConnectionContents(const std::string& status, const char* title);

namespace detail {

// max(min(H / 720, W / 1280), 0.6), also 0.6 when that is no number.
float ConnectionScale(float width, float height);

struct ConnectionLayout {
    float scale = 0.0f;
    Rectangle panel{};
    Rectangle button{};  // where the attempt screen puts "Annuler"
    float textX = 0.0f;
    float textWidth = 0.0f;
};
ConnectionLayout ResolveConnectionLayout(float width, float height, bool withSetup);

// The session's map while the player hosts it and the catalogue knows it, else null.
const application::client::MapCatalogEntry* ConnectionSessionMap(const application::client::SessionSetupView& setup);

// Where the activity highlight starts on the track for a phase in 0..1.
float ActivityHighlightX(float textX, float textWidth, float phase);

}  // namespace detail

}  // namespace infra::ui
