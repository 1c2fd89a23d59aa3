/*
 * Flattens one simulated player's components, its HUD loadout and its running expression into a
 * single RenderPlayer, and refuses views that are incomplete or have a slot out of range.
 */
#include "infra/render/players/player_view.h"

#include <cstring>

#include "application/client/view/hud_names.h"
#include "application/client/view/hud_state.h"
#include "core/components.h"

namespace infra::render_internal {

std::optional<RenderPlayer> BuildRenderPlayer(const core::GameWorld::PlayerView& view,
                                              const application::client::HudState& hud, int localPlayer,
                                              int winner, std::string& name) {
    if (view.position == nullptr || view.velocity == nullptr || view.health == nullptr || view.state == nullptr ||
        view.hook == nullptr || view.capture == nullptr) {
        return std::nullopt;
    }
    const core::PlayerStateComponent& s = *view.state;
    const int slot = s.id;
    // The slot indexes the HUD's loadouts and expressions below, so it has to be checked before
    // the first of them is read.
    if (slot < 0 || slot >= core::kMaxPlayers) return std::nullopt;
    const size_t index = static_cast<size_t>(slot);

    RenderPlayer p;
    p.cosmetics = hud.loadouts[index];
    p.playerId = slot;
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // not read past its end.
    const std::string_view own(s.name.data(), strnlen(s.name.data(), s.name.size()));
    name.assign(application::client::ResolvePlayerName(hud, slot, own));
    // Taken after the assign, which may move the string's buffer. The pointer goes stale when the
    // caller changes or destroys the string.
    p.name = name.c_str();
    p.position = view.position->value;
    p.velocity = view.velocity->value;
    p.aim = s.aimOffset;
    p.grounded = s.grounded;
    p.onWall = s.touching;
    p.wallOnLeft = s.touchingLeft;
    p.airJumps = s.jumpsLeft;
    // Bit 0 is the held jump, bit 1 is copied from jumpFlags: flags of 3 give 3 while jump is held
    // and 2 when it is not.
    p.actionFlags = static_cast<uint8_t>((s.jumpHeld ? 1u : 0u) | (s.jumpFlags & 2u));
    p.alive = view.health->alive;
    // A captured robot is held by its captor and not drawn.
    p.hidden = view.capture->isCaptured;
    p.hookState = view.hook->state;
    p.hookPoint = view.hook->tip;
    p.hookCrossings = view.hook->path.passages;
    p.hookCrossingCount = view.hook->path.count;
    p.isLocal = slot == localPlayer;
    // Only the local player in a running tutorial has its gear switched by the lesson; everyone
    // else keeps the record's defaults.
    if (p.isLocal && hud.tutorial.active) {
        p.showLauncher = hud.tutorial.hasLauncher;
        p.showHook = hud.tutorial.hasHook;
        p.showBooster = hud.tutorial.hasJetpack;
        p.showJumpFlames = hud.tutorial.hasJetpack;
    }
    p.fireTimer = s.fireCooldown;
    p.health = view.health->hp;
    p.isWinner = slot == winner;
    const application::client::ExpressionSlot& expression = hud.expressions.slots[index];
    p.emoteClock = hud.expressions.now;
    // At expiresAt itself the expression is already over, and the record keeps its default emote.
    // The clock is set either way.
    if (hud.expressions.now < expression.expiresAt) {
        p.emote = expression.emote;
        p.emoteStart = expression.shownAt;
    }
    return p;
}

int RoundWinner(bool roundOver, int winnerId) { return roundOver ? winnerId : -1; }

}  // namespace infra::render_internal
