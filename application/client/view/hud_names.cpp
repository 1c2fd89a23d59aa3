/*
 * Finds the text to show for a player slot, from the published identities for the HUD or from the
 * simulated world's player state, with fixed words when that state has no name.
 */
#include "application/client/view/hud_names.h"

#include <cstring>

#include "application/i18n.h"
#include "core/game_state.h"
#include "core/game_world.h"

namespace application::client {
namespace {

constexpr int kTutorialTargetSlot = 7;

}  // namespace

std::string_view ResolvePlayerName(const HudState& hud, int slot, std::string_view fallback) {
    if (slot >= 0 && slot < core::kMaxPlayers) {
        if (hud.identities && (*hud.identities)[static_cast<size_t>(slot)]) {
            return (*hud.identities)[static_cast<size_t>(slot)]->displayName;
        }
        // Reached only when the slot has no published identity. The fallback must match this word
        // exactly; another one is returned as given.
        if (hud.tutorial.active && slot == kTutorialTargetSlot && fallback == "Cible") {
            return i18n::Translate("Target");
        }
    }
    return fallback;
}

}  // namespace application::client

namespace application::client::internal {

std::string LookupPlayerName(const core::GameState& state, int slot) {
    if (state.world) {
        if (const core::PlayerStateComponent* player = state.world->TryGetPlayerState(slot)) {
            // The length is bounded by the array size, so a name that fills it without a
            // terminator is not read past its end.
            const size_t length = strnlen(player->name.data(), player->name.size());
            return length == 0 ? std::string("Player") : std::string(player->name.data(), length);
        }
    }
    return "UNKNOWN";
}

}  // namespace application::client::internal
