#pragma once
// The in-game HUD in its fixed order, from the reticle and telemetry to the
// scoreboard on top, with the small layers beside it: the mode tag and
// network line, the rocket magazine, the match outcome's emblem and the kill
// feed's marks. The driver only reads the match, the HUD model and the
// render state. Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "application/client/online/match_outcome.h"
#include "application/client/view/hud_state.h"
#include "application/colorway.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
}

namespace infra::ui {

void DrawHud(const core::GameState& state, int localPlayer, const application::client::HudState& hud);
// In the tutorial the guidance card is drawn over the HUD, and a lesson that
// asks to aim at the ceiling aims through the card: there the frame draws the
// reticle after the card, and the HUD leaves it out.
bool HudReticleAfterGuidance(const application::client::HudState& hud);
void DrawHudReticle(const core::GameState& state, int localPlayer, const application::client::HudState& hud);
void DrawHudTelemetry(const core::GameState& state, const application::client::HudState& hud);
void DrawHudGrenadeMagazine(const core::GameState& state, const application::client::HudState& hud, int localPlayer);

Color MatchOutcomeColor(application::client::MatchOutcome outcome);
const char* MatchOutcomeTitle(application::client::MatchOutcome outcome);
void DrawMatchEmblem(Rectangle rect, application::client::MatchOutcome outcome);

// The kill feed's marks: the killer's grenade in its colour family over a
// 48 x 32 slot, and a robot portrait fitted into its rectangle.
void DrawHudFeedGrenade(application::Colorway colorway, Rectangle rect);
void DrawHudFeedPortrait(application::Colorway colorway, Rectangle rect, bool mirrored, unsigned char alpha);

namespace detail {

// Where the CRT curvature shows the point p of a width x height screen.
Vector2 CrtCorrectReticle(Vector2 p, float width, float height);
// The network bars' colour for a round trip (none reported: cyan).
Color SignalColor(std::optional<uint32_t> roundTripMs);
// "r ms   /   f FPS", "f FPS", "r ms" or "" by what is shown.
std::string NetworkLine(std::optional<uint32_t> roundTripMs, bool showFps, int fps);
// The magazine panel's width: 105 + one "0" wide + 13.
float MagazinePanelWidth();
// The reload bar's width under a panel d wide; 0 when there is none.
float ReloadBarWidth(int rocketsLoaded, float reloadSeconds, float panelWidth);
// The HUD batch may open before the reticle: nothing but the common layers shows.
bool HudEarlyBatch(const core::GameState& state, const application::client::HudState& hud, int localPlayer);
// The reticle's screen point, or nothing when no reticle is drawn.
std::optional<Vector2> HudReticlePoint(const core::GameState& state, const application::client::HudState& hud,
                                       int localPlayer, const Camera2D& camera, float width, float height);
// The colour of a kill feed portrait's disc for the colourway.
Color FeedColorwayColor(application::Colorway colorway);
// The vignette, a square texture of that side stretched over a width x height
// screen, as pieces that leave out its clear centre: bands of rows, each
// whole or its two ends. Fills at most kVignettePieces of each; the count.
inline constexpr int kVignettePieces = 48;
int VignettePieces(int width, int height, int textureSide, Rectangle* sources, Rectangle* dests);

}  // namespace detail

}  // namespace infra::ui
