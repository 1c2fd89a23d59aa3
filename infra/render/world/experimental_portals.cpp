/*
 * Draws portal apertures as ellipses of triangle fans, with a placement preview for the local
 * player and a control hint on the screen. DrawExperimentalPortals goes through the players, culls
 * their portals and hands the rest to Aperture; DrawLocalPreview uses the same Aperture in its
 * fainter preview style, or marks where the aim meets the map. Shapes here bypass the HUD sprite
 * batch, so each path ends that batch before its first direct shape to keep the drawing order.
 */
#include "infra/render/world/experimental_portals.h"

#include <array>
#include <utility>
#include <cmath>

#include "application/client/view/hud_state.h"
#include "core/game_state.h"
#include "core/portals.h"
#include "infra/draw/hud_batch.h"
#include "infra/render/robot/render_helpers.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

constexpr int kRimSegments = 40;
constexpr float kRimStep = 0.15707964f;  // a fortieth of a full turn
constexpr float kCentreLift = 0.2f;       // the aperture stands just off the wall
constexpr float kHalfWidthPreview = 2.0f;
constexpr float kHalfWidth = 2.8f;
constexpr float kCullMargin = 32.0f;
constexpr float kAimReach = 1000.0f;
// Segment j covers 9 degrees from j * 9, so 20 to 28 run from 180 to 261 degrees, on the half of
// the rim that faces away from the normal.
constexpr int kHighlightFirst = 20;
constexpr int kHighlightLast = 28;
constexpr Color kFill{7, 14, 28, 255};
constexpr Color kOutline{4, 10, 20, 255};
constexpr Color kHighlight{218, 245, 255, 255};
constexpr Color kAimCross{240, 95, 110, 190};
constexpr Color kHintBox{5, 13, 25, 215};
constexpr Color kHintText{183, 224, 238, 255};
constexpr const char* kHint = "PORTAILS   Gauche : A   Droite : B   P : combat";

constexpr uint8_t kTrainingMode = static_cast<uint8_t>(core::MatchMode::Training);

Color WithAlpha(Color c, unsigned char alpha) {
    c.a = alpha;
    return c;
}

Vector2 V2(core::Vec2 p) { return {p.x, p.y}; }

// DrawLineEx's band, drawn as a fan: the same corners and pixels, but in the
// primitive mode of the fill and the motes, so every aperture of a frame
// stays in one draw instead of two mode switches each.
void Segment(Vector2 a, Vector2 b, float thick, Color colour) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Coinciding ends have no direction and would divide by zero below; the negated test also
    // drops NaN lengths.
    if (!(length > 0.0f)) return;
    const float scale = thick / (2.0f * length);
    const Vector2 r{-scale * dy, scale * dx};
    // From (0,0) to (10,0) with a thickness of 2, r is (0,1) and the corners are (0,-1), (0,1),
    // (10,1), (10,-1). The cross product is then -20, so the order stays as it is.
    Vector2 quad[4] = {{a.x - r.x, a.y - r.y}, {a.x + r.x, a.y + r.y}, {b.x + r.x, b.y + r.y}, {b.x - r.x, b.y - r.y}};
    // The drawing library keeps corners that turn counter-clockwise on screen.
    const float cross = (quad[1].x - quad[0].x) * (quad[2].y - quad[0].y) - (quad[1].y - quad[0].y) * (quad[2].x - quad[0].x);
    if (cross > 0.0f) std::swap(quad[1], quad[3]);
    DrawTriangleFan(quad, 4, colour);
}

void Aperture(const core::Portal& portal, Color colour, bool linked, float time, bool preview) {
    const core::Vec2 n = portal.normal;
    const core::Vec2 t = core::PortalTangent(n);
    const core::Vec2 c = portal.center + n * kCentreLift;
    const float halfLength = core::kPortalHalfLength;
    const float halfWidth = preview ? kHalfWidthPreview : kHalfWidth;

    // The centre, then the closed ring of 41 points.
    std::array<Vector2, kRimSegments + 2> fan{};
    fan[0] = V2(c);
    // The angle starts along the wall: j = 0 lies half a length out on the tangent and j = 10 half
    // a width out on the normal. Point 40 comes back to point 0, which closes the fan.
    for (int j = 0; j <= kRimSegments; ++j) {
        const float theta = static_cast<float>(j) * kRimStep;
        fan[static_cast<size_t>(j) + 1] = V2(c + t * (halfLength * std::cos(theta)) + n * (halfWidth * std::sin(theta)));
    }
    const Vector2* rim = fan.data() + 1;

    // A portal without its partner is drawn fainter than a linked one, and the preview has fixed
    // values whatever the linked flag says.
    const unsigned char fillAlpha = preview ? 100 : (linked ? 255 : 150);
    const unsigned char rimAlpha = preview ? 130 : (linked ? 235 : 90);
    // Direct shapes below: what the sprite batch holds goes first.
    ui::EndHudBatch();
    DrawTriangleFan(fan.data(), static_cast<int>(fan.size()), WithAlpha(kFill, fillAlpha));
    // The dark line is the wider one and goes first, so about 0.65 units of it stay visible on
    // either side of the coloured line.
    for (int j = 0; j < kRimSegments; ++j) Segment(rim[j], rim[j + 1], 2.9f, WithAlpha(kOutline, fillAlpha));
    for (int j = 0; j < kRimSegments; ++j) Segment(rim[j], rim[j + 1], 1.6f, WithAlpha(colour, rimAlpha));
    // The highlight lies over the whole rim, joints included.
    for (int j = kHighlightFirst; j <= kHighlightLast; ++j) {
        Segment(rim[j], rim[j + 1], 0.55f, WithAlpha(kHighlight, rimAlpha));
    }
    if (!linked || preview) return;
    // Two motes run half a cycle apart, each cycle lasting 3.125 units of time. As f goes from 0
    // to 1 a mote moves from -22.4 to 22.4 along the wall and from 3 to 8 away from it, while its
    // alpha falls from 100 to 0, so it has faded out before it jumps back.
    for (int k = 0; k < 2; ++k) {
        const float r = 0.5f * static_cast<float>(k) + 0.32f * time;
        const float f = r - std::floor(r);
        const core::Vec2 at = c + n * (5.0f * f + 3.0f) + t * ((f - 0.5f) * 44.8f);
        DrawCircleV(V2(at), 0.7f, WithAlpha(colour, static_cast<unsigned char>(static_cast<int>((1.0f - f) * 100.0f))));
    }
}

// Draws directly, so the caller has to end the sprite batch first.
void DrawAimCross(core::Vec2 at) {
    DrawLineEx({at.x + 3.0f, at.y + 3.0f}, {at.x - 3.0f, at.y - 3.0f}, 1.2f, kAimCross);
    DrawLineEx({at.x - 3.0f, at.y + 3.0f}, {at.x + 3.0f, at.y - 3.0f}, 1.2f, kAimCross);
}

void DrawLocalPreview(const core::GameState& game, int localPlayer) {
    const core::PlayerStateComponent* player = game.world->TryGetPlayerState(localPlayer);
    const core::Position* position = game.world->TryGetPlayerPosition(localPlayer);
    if (player == nullptr || position == nullptr) return;
    const core::Vec2 origin = position->value;
    const core::Vec2 aim = player->aimOffset;
    core::Portal portal;
    // Portal 0 is tried first and portal 1 just when 0 finds no place, so the colour shows which
    // of them the preview stands for.
    if (core::FindPortalPlacement(game, localPlayer, 0, origin, aim, portal)) {
        Aperture(portal, kPortalColourA, false, 0.0f, true);
        return;
    }
    if (core::FindPortalPlacement(game, localPlayer, 1, origin, aim, portal)) {
        Aperture(portal, kPortalColourB, false, 0.0f, true);
        return;
    }
    const float lengthSquared = aim.x * aim.x + aim.y * aim.y;
    // Stretches the aim to the full reach: (3,4) has length 5 and becomes (600,800). An aim of
    // almost no length gives a zero direction instead of a division by nearly zero.
    const core::Vec2 direction = lengthSquared < 1e-12f ? core::Vec2{} : aim * (kAimReach / std::sqrt(lengthSquared));
    core::Vec2 hit{};
    if (game.map.IntersectLine(origin, origin + direction, &hit, nullptr) != 0) {
        ui::EndHudBatch();
        DrawAimCross(hit);
    }
}

}  // namespace

bool PortalRulesOn(const core::GameState& game) { return game.portalsEnabled && game.matchMode == kTrainingMode; }

void DrawExperimentalPortals(const core::GameState& game, int localPlayer, const application::client::HudState& hud,
                             float time, const Rectangle& visible) {
    if (!PortalRulesOn(game) || !game.world) return;
    const Rectangle grown{visible.x - kCullMargin, visible.y - kCullMargin, visible.width + 2.0f * kCullMargin,
                          visible.height + 2.0f * kCullMargin};
    game.world->VisitPlayers([&](const core::GameWorld::PlayerView& player) {
        // Portals of dead or captured players are not drawn, nor are those of players lacking one
        // of these components.
        if (player.state == nullptr || player.health == nullptr || !player.health->alive) return;
        if (player.capture == nullptr || player.capture->isCaptured) return;
        const std::array<core::Portal, 2>& portals = player.state->portals;
        // Taken from both portals before culling, so an aperture in view still looks linked when
        // its partner is off screen.
        const bool linked = portals[0].active && portals[1].active;
        const Color colours[2] = {kPortalColourA, kPortalColourB};
        for (size_t i = 0; i < 2; ++i) {
            // The test looks at the centre alone. The margin of 32 keeps an aperture whose centre
            // is just outside the view, and is wider than the 22.4 units its motes drift along the
            // wall.
            if (!portals[i].active || !CheckCollisionPointRec(V2(portals[i].center), grown)) continue;
            Aperture(portals[i], colours[i], linked, time, false);
        }
    });
    // Comes after the placed apertures, so the preview lies on top of them.
    if (hud.portalModeActive) DrawLocalPreview(game, localPlayer);
}

void DrawPortalModeHint(const core::GameState& game, const application::client::HudState& hud) {
    if (!PortalRulesOn(game) || !hud.portalModeActive) return;
    const float height = static_cast<float>(GetScreenHeight());
    ui::EndHudBatch();
    DrawRectangle(14, GetScreenHeight() - 48, 490, 30, kHintBox);
    DrawUiText(GetRenderState().assets, kHint, Vector2{24.0f, height - 42.0f}, 15.0f, kHintText);
}

}  // namespace infra::render_internal
