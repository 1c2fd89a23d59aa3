/*
 * Draws the in-game HUD layer by layer and holds the small layers and geometry it needs. DrawHud
 * gives the waiting lobby the first chance at the screen; otherwise it goes from reticle and
 * vignette through telemetry, kill feed, status and magazine to the scoreboard, so later calls
 * cover earlier ones. HudEarlyBatch decides whether the shared HUD batch opens before the reticle
 * or waits for the magazine, and the batch is ended before the tutorial, diagnostics, expressions,
 * chat and scoreboard. The functions in detail work out points, widths, colours and pieces, which
 * the drawing functions then use.
 */
#include "infra/ui/hud/hud_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "application/i18n.h"
#include "core/game_state.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_text.h"
#include "infra/render/assets/grenade_picture.h"
#include "infra/render/robot/vedav_parts.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/hud/chat_hud.h"
#include "infra/ui/hud/expressions.h"
#include "infra/ui/hud/hud_debug.h"
#include "infra/ui/hud/hud_killfeed.h"
#include "infra/ui/hud/hud_pending.h"
#include "infra/ui/hud/hud_scoreboard.h"
#include "infra/ui/hud/hud_status.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"

namespace infra::ui {

namespace {

using application::client::HudState;
using application::client::MatchOutcome;
using application::client::i18n::Translate;
namespace style = menu_style;

// The k of the curvature formula in CrtCorrectReticle; it has to match the strength the CRT
// composite uses, or the reticle lands beside the spot the player aims at.
constexpr float kCrtCurvature = 0.002f;
constexpr Color kSignalAmber{235, 194, 112, 255};
constexpr Color kRed{255, 126, 118, 255};
constexpr Color kEmpty{255, 107, 98, 255};
// The reload time at which the magazine's bar is full.
constexpr float kRefillSeconds = 1.5f;

render_internal::RenderState& Render() { return render_internal::GetRenderState(); }

// Works on a copy, so the render state keeps its own zoom. A zoom of zero would project every
// world point to the same place; the negated test replaces NaN as well.
Camera2D WorldCamera() {
    Camera2D camera = Render().camera;
    if (!(camera.zoom > 0.0f)) camera.zoom = 1.0f;
    return camera;
}

bool BannerShown(const HudState& hud) { return hud.bannerSeconds > 0.0f && !hud.bannerText.empty(); }

// Alive, free and in the world, with the components the layers read.
bool LocalPlayerFree(const core::GameState& state, int localPlayer) {
    // Callers rely on a true result to mean that state.world is set, and use it afterwards without
    // a second test.
    if (!state.world) return false;
    const auto* health = state.world->TryGetPlayerHealth(localPlayer);
    const auto* capture = state.world->TryGetPlayerCapture(localPlayer);
    return health && health->alive && capture && !capture->isCaptured;
}

}  // namespace

namespace detail {

// Moves the point along its ray from the screen centre so that it appears at p after the composite
// has bent the image. Corners stay where they are, since the formula is normalised there. The
// middle of the right edge on a 1920 wide screen moves out to about 1921.9. Width and height must
// be positive.
Vector2 CrtCorrectReticle(Vector2 p, float width, float height) {
    const float ux = 2.0f * p.x / width - 1.0f;
    const float uy = 2.0f * p.y / height - 1.0f;
    const float r = std::sqrt(ux * ux + uy * uy);
    // At the centre there is no direction to scale along, and the division by r below would fail.
    if (r < 0.000001f) return p;
    // The composite samples at 0.5 + 0.5 q (1 + k |q|^2) / (1 + 2k): invert that radially.
    const float target = (1.0f + 2.0f * kCrtCurvature) * r;
    // Newton's method on k x^3 + x = target, started from the undistorted radius. The slope 3k x^2
    // + 1 is at least 1, so the division is sound, and with so small a k the start is already
    // close to the root.
    float x = r;
    for (int i = 0; i < 4; ++i) {
        x -= ((kCrtCurvature * x * x + 1.0f) * x - target) / (3.0f * kCrtCurvature * x * x + 1.0f);
    }
    return Vector2{((x / r) * ux + 1.0f) * width * 0.5f, ((x / r) * uy + 1.0f) * height * 0.5f};
}

// Each limit belongs to the slower band: 79 ms is cyan, 80 and 149 are amber, 150 is red.
Color SignalColor(std::optional<uint32_t> roundTripMs) {
    if (!roundTripMs || *roundTripMs < 80) return style::Cyan;
    return *roundTripMs < 150 ? kSignalAmber : kRed;
}

// With the frame rate hidden and no round trip the buffer stays empty, which DrawHudTelemetry
// takes as the sign to draw no network panel.
std::string NetworkLine(std::optional<uint32_t> roundTripMs, bool showFps, int fps) {
    char buffer[80] = "";
    if (showFps && roundTripMs) {
        std::snprintf(buffer, sizeof buffer, "%u ms   /   %d FPS", *roundTripMs, fps);
    } else if (showFps) {
        std::snprintf(buffer, sizeof buffer, "%d FPS", fps);
    } else if (roundTripMs) {
        std::snprintf(buffer, sizeof buffer, "%u ms", *roundTripMs);
    }
    return buffer;
}

// The same sum as d in DrawHudGrenadeMagazine, which computes it for itself; a change to one needs
// the other.
float MagazinePanelWidth() { return 105.0f + std::ceil(MeasureMenuText("0", 21.0f, true, 0.025f).x) + 13.0f; }

// No bar with five or more rockets loaded, nor until the timer has passed half a second. The bar
// keeps one pixel clear at each side: 0.75 s under a 132 wide panel gives 130 * 0.5 = 65.
float ReloadBarWidth(int rocketsLoaded, float reloadSeconds, float panelWidth) {
    if (rocketsLoaded > 4 || !(reloadSeconds > 0.5f)) return 0.0f;
    return (panelWidth - 2.0f) * std::min(1.0f, reloadSeconds / kRefillSeconds);
}

// One uncommon layer is enough to refuse: an open panel, a banner, an event, a finished round, or
// a local player who is dead or captured. A refusal only delays the batch, because DrawHud can
// still open it for the magazine.
bool HudEarlyBatch(const core::GameState& state, const HudState& hud, int localPlayer) {
    if (hud.diagnosticsVisible || hud.scoreboardVisible || hud.tutorial.active || hud.spectating ||
        hud.managedMatch.state || hud.expressions.wheelOpen || hud.eventCount > 0 || BannerShown(hud) ||
        state.roundOver || !LocalPlayerFree(state, localPlayer)) {
        return false;
    }
    // An expression on show or a typing mark that has not run out, from any slot, counts as an
    // uncommon layer too.
    const double now = hud.expressions.now;
    for (const auto& slot : hud.expressions.slots) {
        if (now < slot.expiresAt || now < slot.typingUntil) return false;
    }
    return true;
}

// Works in screen pixels: a base point, then the aim offset, then the CRT correction. The
// correction has to come last because it depends on the final distance from the centre.
std::optional<Vector2> HudReticlePoint(const core::GameState& state, const HudState& hud, int localPlayer,
                                       const Camera2D& camera, float width, float height) {
    const auto& tutorial = hud.tutorial;
    // A lesson that has handed out neither hook nor launcher leaves nothing to aim.
    if (tutorial.active && !tutorial.hasHook && !tutorial.hasLauncher) return std::nullopt;
    if (hud.expressions.wheelOpen || hud.spectating || !LocalPlayerFree(state, localPlayer)) return std::nullopt;
    const auto* player = state.world->TryGetPlayerState(localPlayer);
    const auto* position = state.world->TryGetPlayerPosition(localPlayer);
    if (!player || !position) return std::nullopt;
    Vector2 p{width * 0.5f, height * 0.5f};
    // Outside the tutorial the camera keeps the player at the screen centre.
    if (tutorial.active) p = GetWorldToScreen2D(Vector2{position->value.x, position->value.y}, camera);
    // Added after the projection, so the camera's zoom does not scale the offset.
    p.x += player->aimOffset.x;
    p.y += player->aimOffset.y;
    const auto& render = Render();
    // Corrects only when the CRT composite can really run; on a flat image the correction would
    // itself shift the reticle. The size tests guard the divisions in CrtCorrectReticle.
    if (render.quality.crtEnabled && render.crtCompositeLoaded && render.worldTargetValid && width > 0.0f && height > 0.0f) {
        p = CrtCorrectReticle(p, width, height);
    }
    return p;
}

Color FeedColorwayColor(application::Colorway colorway) {
    static constexpr Color kColors[16] = {
        {47, 233, 243, 255}, {255, 180, 46, 255}, {94, 242, 117, 255},  {190, 112, 255, 255},
        {255, 70, 100, 255}, {255, 123, 112, 255}, {255, 139, 48, 255}, {255, 225, 80, 255},
        {195, 242, 72, 255}, {100, 242, 186, 255}, {35, 196, 177, 255}, {73, 177, 255, 255},
        {87, 120, 255, 255}, {132, 104, 235, 255}, {255, 95, 207, 255}, {227, 238, 248, 255},
    };
    // A colourway outside the table falls back to the first colour instead of reading past the
    // end.
    return kColors[colorway < 16 ? colorway : 0];
}

}  // namespace detail

// Draws the mode tag first and then the network panel, which may be left out by an early return;
// anything added after that return would vanish with it.
void DrawHudTelemetry(const core::GameState& state, const HudState& hud) {
    const auto sw = static_cast<float>(GetScreenWidth());
    const auto sh = static_cast<float>(GetScreenHeight());
    // Points into the HUD model's own string, which outlives this call. A matchmaking label
    // replaces the mode's name.
    const char* label = hud.matchmakingLabel.c_str();
    if (hud.matchmakingLabel.empty()) {
        const uint8_t mode = core::EffectiveMatchMode(state);
        label = mode == 1 ? Translate("ENTRAÎNEMENT") : mode == 2 ? Translate("DUEL / 1v1") : Translate("ZCATCH");
    }
    const float w = MeasureMenuText(label, 21.0f, true, 0.025f).x;
    // The tutorial moves the tag to the bottom, 16 pixels above the edge given its height of 32.
    const float y = hud.tutorial.active ? sh - 48.0f : 16.0f;
    DrawHudSurface(Rectangle{16.0f, y, w + 48.0f, 32.0f}, 215);
    DrawHudCircle(Vector2{29.0f, y + 16.0f}, 3.0f, style::Cyan);
    DrawMenuText(label, Vector2{41.0f, y + 5.0f}, 21.0f, style::White, true, false, 0.1f);

    const std::string text = detail::NetworkLine(hud.roundTripMs, hud.showFps, GetFPS());
    if (text.empty()) return;
    const float tw = MeasureUiText(text.c_str(), 14.0f).x + 34.0f;
    const float x = sw - tw - 16.0f;
    DrawHudSurface(Rectangle{x, 16.0f, tw, 30.0f}, 215);
    const Color signal = detail::SignalColor(hud.roundTripMs);
    // Three bars 5, 8 and 11 high. The top rises by as much as the height grows, so all of them
    // stand on y = 39.
    for (int i = 0; i < 3; ++i) {
        const auto f = static_cast<float>(i);
        DrawHudRectangle(Rectangle{x + 8.0f + 4.0f * f, 34.0f - 3.0f * f, 2.0f, 5.0f + 3.0f * f}, signal);
    }
    DrawUiText(text.c_str(), Vector2{x + 25.0f, 24.0f}, 14.0f, style::Text);
}

void DrawHudGrenadeMagazine(const core::GameState& state, const HudState& hud, int localPlayer) {
    // DrawHud makes the same test before opening the batch; repeating it here holds direct callers
    // to the same rule.
    if (!HudGrenadeMagazineShown(state, hud, localPlayer)) return;
    const auto* player = state.world->TryGetPlayerState(localPlayer);
    const auto sw = static_cast<float>(GetScreenWidth());
    const auto sh = static_cast<float>(GetScreenHeight());
    const int loaded = player->ammo;
    // Pips and digit both use the clamped count, so an ammo of 7 shows five lit pips and "5".
    const int count = std::clamp(loaded, 0, 5);
    // The digit's column is as wide as a "0" whatever the count, which keeps the panel from
    // changing size as rockets are fired.
    const float c = std::ceil(MeasureMenuText("0", 21.0f, true, 0.025f).x);
    const float d = 105.0f + c + 13.0f;
    const float x = sw - 16.0f - d;
    const float y = sh - 16.0f - 32.0f;
    DrawHudSurface(Rectangle{x, y, d, 32.0f}, 215);
    const Texture& icon = Render().assets.hud.rocket;
    if (icon.id != 0) {
        const auto tw = static_cast<float>(icon.width), th = static_cast<float>(icon.height);
        // The icon keeps its native size and is centred vertically, floored to a whole pixel to
        // stay sharp.
        DrawHudTexture(icon, Rectangle{0.0f, 0.0f, tw, th},
                       Rectangle{x + 12.0f, y + std::floor((32.0f - th) / 2.0f), tw, th},
                       loaded > 0 ? style::Cyan : kEmpty);
    }
    // Pips are 7 wide at a pitch of 11, so the last one ends at 94, short of the digit's column at
    // 105.
    for (int i = 0; i < 5; ++i) {
        Modifier pip;
        pip.fill = pip.fillEnd = i < count ? Color{137, 200, 255, 255} : Color{52, 64, 86, 255};
        pip.radii = {2.0f, 2.0f, 2.0f, 2.0f};
        DrawSdfBox(Rectangle{x + 43.0f + 11.0f * static_cast<float>(i), y + 9.0f, 7.0f, 14.0f}, pip, false);
    }
    char text[8];
    std::snprintf(text, sizeof text, "%d", count);
    const float w = MeasureMenuText(text, 21.0f, true, 0.025f).x;
    // Centres the digit in its column, then rounds, since a narrow digit such as "1" would
    // otherwise start between two pixels.
    DrawMenuText(text, Vector2{std::round(x + d - 13.0f - c + (c - w) / 2.0f), y + 5.0f}, 21.0f,
                 loaded > 0 ? style::White : kEmpty, true, false, 0.1f);
    const float bar = detail::ReloadBarWidth(loaded, player->reloadTimer, d);
    if (bar > 0.0f) DrawHudRectangle(Rectangle{sw - 16.0f - d + 1.0f, y + 29.0f, bar, 2.0f}, style::Cyan);
}

// Defeat and forfeit share a colour; a draw and any other outcome take the blue default.
Color MatchOutcomeColor(MatchOutcome outcome) {
    switch (outcome) {
    case MatchOutcome::Victory: return Color{250, 201, 111, 255};
    case MatchOutcome::Defeat:
    case MatchOutcome::Forfeit: return Color{255, 137, 151, 255};
    default: return Color{137, 200, 255, 255};
    }
}

const char* MatchOutcomeTitle(MatchOutcome outcome) {
    switch (outcome) {
    case MatchOutcome::Victory: return Translate("VICTOIRE");
    case MatchOutcome::Defeat: return Translate("DÉFAITE");
    case MatchOutcome::Draw: return Translate("ÉGALITÉ");
    case MatchOutcome::Forfeit: return Translate("FORFAIT");
    default: return Translate("PARTIE TERMINÉE");
    }
}

// All radii and offsets are fractions of the shorter side, so the emblem stays round and centred
// in a rectangle of any shape. Only the underline's thickness and the panel's border keep fixed
// pixels.
void DrawMatchEmblem(Rectangle r, MatchOutcome outcome) {
    const Color a = MatchOutcomeColor(outcome);
    const Vector2 c{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    const float m = std::min(r.width, r.height);
    const Color arc = Fade(a, 0.35f);
    // 145 degrees either side of the left: a 70-degree gap opens on the right.
    DrawExpressionRing(c, 0.42f * m, 0.44f * m, ExpressionPaint{arc, arc, Color{}, 0.0f}, PI, 2.5307274f);
    const Color ring = Fade(a, 0.6f);
    DrawExpressionRing(c, 0.35f * m, 0.36f * m, ExpressionPaint{ring, ring, Color{}, 0.0f}, 0.0f, PI);
    DrawAngledPanel(Rectangle{c.x - 0.23f * m, c.y - 0.29f * m, 0.46f * m, 0.52f * m}, 0.1f * m,
                    Color{14, 29, 43, 250}, Color{8, 19, 32, 250}, a, 2.0f, 0);
    const Vector2 diamond[4] = {{c.x, c.y - 0.16f * m},
                                {c.x + 0.14f * m, c.y + 0.02f * m},
                                {c.x, c.y + 0.16f * m},
                                {c.x - 0.14f * m, c.y + 0.02f * m}};
    DrawUiPolygon(diamond, 4, a, Fade(a, 0.65f), Color{}, 0.0f);
    DrawUiLine(Vector2{c.x - 0.18f * m, c.y + 0.31f * m}, Vector2{c.x + 0.18f * m, c.y + 0.31f * m}, 3.0f, a);
}

// The picture is larger than its slot on purpose of its offsets: in a 48 by 32 slot it spills 26
// to the left, 7 to the right and 6.5 above and below. Neighbours in the feed must allow for that.
void DrawHudFeedGrenade(application::Colorway colorway, Rectangle r) {
    const float s = r.height / 32.0f;
    DrawGrenadePicture(Rectangle{r.x - 26.0f * s, r.y + r.height / 2.0f - 22.5f * s, 81.0f * s, 45.0f * s}, colorway);
}

// Until the robot sprites are loaded a plain disc in the colourway's colour stands in, with the
// same alpha, so a fading feed entry fades either way.
void DrawHudFeedPortrait(application::Colorway colorway, Rectangle r, bool mirrored, unsigned char alpha) {
    const auto& sprites = Render().assets.vedav;
    if (!sprites.loaded) {
        Color disc = detail::FeedColorwayColor(colorway);
        disc.a = alpha;
        DrawHudCircle(Vector2{r.x + r.width * 0.5f, r.y + r.height * 0.5f}, 0.34f * std::min(r.width, r.height), disc);
        return;
    }
    const auto& torso = sprites.parts[render_internal::kVedavTorso];
    // An empty source rectangle would make the aspect below zero or undefined.
    if (!(torso.source.width > 0.0f) || !(torso.source.height > 0.0f)) return;
    const float aspect = torso.source.height / torso.source.width;
    // Fits the torso inside the rectangle without stretching. In a 40 by 40 slot an aspect of 1.25
    // gives 32 by 40, inset 4 at each side.
    const float width = std::min(r.height / aspect, r.width);
    const float height = aspect * width;
    const Rectangle box{r.x + (r.width - width) * 0.5f, r.y + (r.height - height) * 0.5f, width, height};
    // The part is placed by its joint: mirrored, the joint moves to the other side.
    const Vector2 pivot{(mirrored ? 1.0f - torso.root.x : torso.root.x) * width, torso.root.y * height};
    render_internal::DrawVedavPart(sprites, render_internal::kVedavTorso, core::Vec2{box.x + pivot.x, box.y + pivot.y},
                                   width, 0.0f, mirrored, false, Color{255, 255, 255, alpha}, colorway, nullptr);
}

namespace detail {

// Cuts the screen into 24 bands of rows and drops the clear middle of each. A band adds at most
// two pieces, so arrays of kVignettePieces are enough. A size of zero or less gives no pieces.
int VignettePieces(int width, int height, int textureSide, Rectangle* sources, Rectangle* dests) {
    if (width <= 0 || height <= 0 || textureSide <= 0) return 0;
    constexpr int kBands = kVignettePieces / 2;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float side = static_cast<float>(textureSide);
    // A pixel blends the texels within one of where it samples, and the
    // texture is clear only strictly inside the radius: two texels of margin.
    const float margin = 4.0f / side;
    const float clear = render_internal::kVignetteClearRadius;
    int count = 0;
    // Scales the screen rectangle into texture units on each axis, so every piece shows the same
    // texels it would have shown in one full-screen draw.
    const auto piece = [&](float x0, float y0, float x1, float y1) {
        sources[count] = Rectangle{x0 / w * side, y0 / h * side, (x1 - x0) / w * side, (y1 - y0) / h * side};
        dests[count] = Rectangle{x0, y0, x1 - x0, y1 - y0};
        ++count;
    };
    for (int band = 0; band < kBands; ++band) {
        // Neighbouring bands round the same edge to the same row, so they meet without a gap or a
        // doubled line. On a screen lower than 24 pixels some bands come out empty and are
        // skipped.
        const float y0 = std::round(h * static_cast<float>(band) / kBands);
        const float y1 = std::round(h * static_cast<float>(band + 1) / kBands);
        if (!(y1 > y0)) continue;
        // The band's farthest row from the middle, in the texture's -1 to 1.
        const float v = std::max(std::fabs(2.0f * y0 / h - 1.0f), std::fabs(2.0f * y1 / h - 1.0f)) + margin;
        // Half the clear circle's chord at the band's worst row, less the margin. A band that
        // reaches past the radius gets 0 and is drawn whole.
        const float u = v < clear ? std::sqrt(clear * clear - v * v) - margin : 0.0f;
        // The columns whose centres lie inside the clear span.
        const float left = std::ceil((0.5f - 0.5f * u) * w), right = std::floor((0.5f + 0.5f * u) * w);
        // Without a clear span, or with one under two pixels, the band stays in one piece. For u =
        // 0.5 on a 1920 wide screen, left is 480 and right 1440, and the 960 columns between are
        // left out.
        if (!(u > 0.0f) || right - left < 2.0f) {
            piece(0.0f, y0, w, y1);
            continue;
        }
        piece(0.0f, y0, left, y1);
        piece(right, y0, w, y1);
    }
    return count;
}

}  // namespace detail

// Under an open scoreboard this is false even in the tutorial, so DrawHud draws the reticle
// itself, below the scoreboard.
bool HudReticleAfterGuidance(const HudState& hud) { return hud.tutorial.active && !hud.scoreboardVisible; }

void DrawHudReticle(const core::GameState& state, int localPlayer, const HudState& hud) {
    const auto reticle = detail::HudReticlePoint(state, hud, localPlayer, WorldCamera(),
                                                 static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()));
    if (reticle) DrawAimReticle(core::Vec2{reticle->x, reticle->y});
}

// The order of the calls is the stacking order, so moving one changes what covers what.
void DrawHud(const core::GameState& state, int localPlayer, const HudState& hud) {
    const int sw = GetScreenWidth();
    const int sh = GetScreenHeight();
    const Camera2D camera = WorldCamera();
    const auto& expressions = hud.expressions;
    // An open chat or expression wheel takes the input, and the lobby must not react to it as
    // well.
    const bool inputAllowed = !hud.chat.open && !expressions.wheelOpen;
    // A true result means the lobby has the screen: only expressions and chat go over it, and the
    // match layers are skipped.
    if (DrawRankedWaitingLobby(hud.managedMatch, inputAllowed, hud.lobbyStep, hud.loadouts, hud.coveredBottom)) {
        if (!hud.scoreboardVisible) DrawPlayerExpressions(state, localPlayer, expressions, camera);
        DrawChatHud(hud.chat, localPlayer, hud.diagnosticsVisible, true);
        return;
    }
    // In the tutorial the magazine waits until the launcher has been given.
    const bool magazinePermitted = !hud.tutorial.active || hud.tutorial.hasLauncher;
    // Comes before the reticle so that, in ordinary play, the reticle and the layers up to the
    // magazine share one batch.
    if (detail::HudEarlyBatch(state, hud, localPlayer)) BeginHudBatch();

    if (!HudReticleAfterGuidance(hud)) DrawHudReticle(state, localPlayer, hud);
    const auto& assets = Render().assets;
    if (assets.vignetteLoaded && assets.vignette.id != 0) {
        // Its clear middle is left out: blending it would change no pixel.
        Rectangle sources[detail::kVignettePieces], dests[detail::kVignettePieces];
        const int pieces = detail::VignettePieces(sw, sh, assets.vignette.width, sources, dests);
        DrawHudTexturePieces(assets.vignette, sources, dests, pieces, Color{255, 255, 255, 240});
    }
    DrawHudTelemetry(state, hud);
    if (!hud.scoreboardVisible) DrawManagedMatchHud(hud.managedMatch);
    DrawHudKillfeed(state, hud, localPlayer);
    DrawHudStatus(state, hud, localPlayer);  // hides itself under the scoreboard
    if (magazinePermitted && HudGrenadeMagazineShown(state, hud, localPlayer)) {
        // The batch is already open when HudEarlyBatch agreed; opening it here covers the other
        // frames.
        if (!IsHudBatchActive()) BeginHudBatch();
        DrawHudGrenadeMagazine(state, hud, localPlayer);
    }
    // Must stay ahead of the layers below, which are drawn outside the batch and have to land on
    // top of it.
    EndHudBatch();
    if (!hud.scoreboardVisible) DrawTutorialHud(hud.tutorial);
    DrawHudDebug(hud);
    if (!hud.scoreboardVisible) DrawPlayerExpressions(state, localPlayer, expressions, camera);
    DrawChatHud(hud.chat, localPlayer, hud.diagnosticsVisible, false);
    DrawHudScoreboard(state, hud, localPlayer);
}

}  // namespace infra::ui
