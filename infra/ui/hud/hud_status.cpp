/*
 * Decides which single message the HUD shows in its status area and draws it. PlanHudStatus tests
 * the situations in a fixed order of priority and fills a plan with finished texts and a
 * rectangle; DrawHudStatus paints that plan as a banner or as a titled panel. Panel and
 * DrawStatusPanel share the panel's geometry. The remaining functions answer questions about
 * names, match phase and the grenade magazine that the event feed asks too, so a change to them
 * moves both displays.
 */
#include "infra/ui/hud/hud_status.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "application/client/i18n/format.h"
#include "application/client/view/hud_names.h"
#include "application/i18n.h"
#include "application/managed_match_messages.h"
#include "core/game_state.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/toolkit/menu_style.h"

namespace infra::ui {

namespace {

using application::client::HudState;
using application::client::i18n::FormatTranslated;
using application::client::i18n::Translate;
using detail::HudStatusKind;
using detail::HudStatusPlan;

constexpr float kBannerSize = 24.0f;
// Each status line is formatted into a buffer of this size; snprintf writes a
// point, and the line then shows the chosen language's decimal separator.
constexpr size_t kLineBytes = 96;

// A name supplied with the HUD state wins; the slot is looked up only when that name is empty.
std::string SpectatedName(const core::GameState& state, const HudState& hud) {
    if (!hud.spectatedName.empty()) return HudDisplayText(hud.spectatedName);
    return detail::HudSlotName(state, hud, hud.spectatedSlot);
}

// The title arrives as a key and is translated here, while line and detail must already be in the
// player's language.
void Panel(HudStatusPlan& plan, HudStatusKind kind, const char* title, std::string line, std::string detailLine,
           bool large, float screenWidth, float screenHeight) {
    plan.kind = kind;
    plan.title = Translate(title);
    plan.line = std::move(line);
    plan.detail = std::move(detailLine);
    plan.large = large;
    const float width = std::min(screenWidth - 32.0f, 570.0f);
    // Reads plan.detail and not the parameter, which has been moved from by now.
    const float height = plan.detail.empty() ? 90.0f : 115.0f;
    // The top does not depend on the height, so a panel with a detail line grows downwards. On 800
    // x 600 the panel is 570 wide at x 115, with its top at 242 when large and at 416 otherwise.
    const float top = large ? screenHeight * 0.5f - 58.0f : screenHeight - 184.0f;
    plan.panel = Rectangle{(screenWidth - width) * 0.5f, top, width, height};
}

float Centred(const Rectangle& panel, float width) { return panel.x + (panel.width - width) * 0.5f; }

void DrawStatusPanel(const HudStatusPlan& plan) {
    const Rectangle& r = plan.panel;
    DrawHudSurface(r, 235);
    // The bar goes into the HUD batch with the surface under it; raylib's own
    // rectangle would first have to end the batch, one more draw per panel.
    DrawHudRectangle(Rectangle{r.x, r.y, 3.0f, r.height}, menu_style::Cyan);
    const float titleSize = plan.large ? 34.0f : 28.0f;
    const float titleWidth = MeasureMenuText(plan.title.c_str(), titleSize, true, 0.025f, true).x;
    DrawMenuText(plan.title.c_str(), Vector2{Centred(r, titleWidth), r.y + 12.0f}, titleSize, menu_style::White, true,
                 true, 0.025f);
    // Trimmed before it is centred, which leaves at least 20 pixels on either side.
    const std::string line = FitHudText(plan.line, 17.0f, r.width - 40.0f);
    DrawUiText(line.c_str(), Vector2{Centred(r, MeasureUiText(line.c_str(), 17.0f).x), r.y + 55.0f}, 17.0f,
               menu_style::Text);
    if (!plan.detail.empty()) {
        const std::string detailLine = FitHudText(plan.detail, 14.0f, r.width - 40.0f);
        DrawUiText(detailLine.c_str(),
                   Vector2{Centred(r, MeasureUiText(detailLine.c_str(), 14.0f).x), r.y + 86.0f}, 14.0f,
                   menu_style::Cyan);
    }
}

}  // namespace

// True only for a local player who is alive, not captured and has the magazine enabled, during a
// running round and with neither scoreboard nor spectating. The world is tested first because the
// lookups go through it, and each lookup may return null.
bool HudGrenadeMagazineShown(const core::GameState& state, const HudState& hud, int localPlayer) {
    if (hud.scoreboardVisible || hud.spectating || state.roundOver || !state.world) return false;
    const auto* player = state.world->TryGetPlayerState(localPlayer);
    const auto* health = state.world->TryGetPlayerHealth(localPlayer);
    const auto* capture = state.world->TryGetPlayerCapture(localPlayer);
    return player && health && health->alive && capture && !capture->isCaptured && player->magazineEnabled;
}

namespace detail {

// False without a managed match state. Phase 4 is not in the set, so PlanHudStatus can still reach
// its round-over panel, which reads the managed countdown in that phase.
bool ManagedPhaseOwnsHud(const HudState& hud) {
    const auto& state = hud.managedMatch.state;
    return state && (state->phase == 0 || state->phase == 1 || state->phase == 3);
}

std::string HudSlotName(const core::GameState& state, const HudState& hud, int slot) {
    // The fallback handed to ResolvePlayerName is the name held by the world or, if the slot has
    // no player or an empty name, the translated generic word.
    std::string fallback = Translate("Joueur");
    if (state.world) {
        if (const auto* player = state.world->TryGetPlayerState(slot); player && player->name[0] != '\0') {
            // The stored name is a fixed array, so the length search stops at its size even if no
            // terminator is found.
            fallback.assign(player->name.data(), strnlen(player->name.data(), player->name.size()));
        }
    }
    return HudDisplayText(application::client::ResolvePlayerName(hud, slot, fallback));
}

// The first matching case wins: round over, captured, spectating, dead, then banner. The order
// matters because states overlap; a captured player who is spectating gets the captured panel, and
// a banner waits until none of the others applies.
HudStatusPlan PlanHudStatus(const core::GameState& state, const HudState& hud, int localPlayer, float screenWidth,
                            float screenHeight) {
    HudStatusPlan plan;
    if (hud.scoreboardVisible || ManagedPhaseOwnsHud(hud)) return plan;
    char buffer[kLineBytes];

    if (state.roundOver) {
        std::string line = state.winnerId < 0
                               ? std::string(Translate("Égalité"))
                               : HudSlotName(state, hud, state.winnerId) + Translate(" remporte la manche");
        const auto& managed = hud.managedMatch.state;
        // In phase 4 the managed countdown replaces the local timer: 4200 ms shows as 4.2 s. The
        // local timer is held at 0 so that no negative time appears.
        const double seconds = managed && managed->phase == 4
                                   ? static_cast<double>(hud.managedMatch.countdownMs) / 1000.0
                                   : static_cast<double>(std::max(state.roundResetTimer, 0.0f));
        FormatTranslated(buffer, sizeof buffer, "Nouvelle manche dans %.1f s", seconds);
        Panel(plan, HudStatusKind::RoundOver, "MANCHE TERMINÉE", std::move(line),
              application::client::i18n::WithDecimalSeparator(buffer), true, screenWidth, screenHeight);
        return plan;
    }

    // May be null; the lookups below check it, so without a world the captured and respawn cases
    // are passed over.
    const core::GameWorld* world = state.world.get();
    if (const auto* capture = world ? world->TryGetPlayerCapture(localPlayer) : nullptr;
        capture && capture->isCaptured) {
        // Names the player being watched if there is one, otherwise the captor.
        const std::string watched = hud.spectating && hud.spectatedSlot >= 0
                                        ? SpectatedName(state, hud)
                                        : HudSlotName(state, hud, capture->capturedBy);
        const std::string hint = HudDisplayText(hud.spectatorHint);
        std::string waiting = hint.empty() ? std::string(Translate("En attente de libération"))
                                           : Translate("En attente de libération · ") + hint;
        Panel(plan, HudStatusKind::Captured, "CAPTURÉ", Translate("En observation : ") + watched, std::move(waiting),
              false, screenWidth, screenHeight);
        return plan;
    }

    if (hud.spectating) {
        // A negative slot means nobody is watched, and spectatedName is then ignored.
        std::string line = hud.spectatedSlot < 0 ? std::string(Translate("Aucun joueur à observer"))
                                                 : Translate("En observation : ") + SpectatedName(state, hud);
        Panel(plan, HudStatusKind::Spectator, "SPECTATEUR", std::move(line), HudDisplayText(hud.spectatorHint), false,
              screenWidth, screenHeight);
        return plan;
    }

    if (const auto* health = world ? world->TryGetPlayerHealth(localPlayer) : nullptr; health && !health->alive) {
        std::string line;
        // Once the timer has run out the line drops the number instead of staying at zero.
        if (health->respawnTimer > 0.0f) {
            FormatTranslated(buffer, sizeof buffer, "Retour dans l'arène dans %.1f s",
                             static_cast<double>(health->respawnTimer));
            line = application::client::i18n::WithDecimalSeparator(buffer);
        } else {
            line = Translate("Retour dans l'arène…");
        }
        Panel(plan, HudStatusKind::Respawn, "RÉAPPARITION", std::move(line), std::string(), true, screenWidth,
              screenHeight);
        return plan;
    }

    if (!hud.bannerText.empty() && hud.bannerSeconds > 0.0f) {
        plan.kind = HudStatusKind::Banner;
        // The text is limited to the screen width less 72 and the box adds 40, so at least 16
        // pixels stay free on each side. Half of those 40 is the offset DrawHudStatus uses for the
        // text.
        plan.line = FitHudText(HudDisplayText(hud.bannerText), kBannerSize, screenWidth - 72.0f);
        const float width = MeasureUiText(plan.line.c_str(), kBannerSize).x + 40.0f;
        plan.panel = Rectangle{(screenWidth - width) * 0.5f, screenHeight * 0.5f - 58.0f, width, 56.0f};
    }
    return plan;
}

}  // namespace detail

void DrawHudStatus(const core::GameState& state, const HudState& hud, int localPlayer) {
    const HudStatusPlan plan = detail::PlanHudStatus(state, hud, localPlayer, static_cast<float>(GetScreenWidth()),
                                                     static_cast<float>(GetScreenHeight()));
    if (plan.kind == HudStatusKind::None) return;
    if (plan.kind == HudStatusKind::Banner) {
        DrawHudSurface(plan.panel, 225);
        DrawUiText(plan.line.c_str(), Vector2{plan.panel.x + 20.0f, plan.panel.y + 16.0f}, kBannerSize,
                   menu_style::White);
        return;
    }
    DrawStatusPanel(plan);
}

}  // namespace infra::ui
