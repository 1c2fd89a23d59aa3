#include "infra/ui/hud_pending.h"

#include <string_view>

#include "application/managed_match_messages.h"

namespace infra::ui {

bool RankedLobbyVisible(const application::client::ManagedMatchView& view) {
    const auto& state = view.state;
    return state && std::string_view(state->mode).starts_with("ranked_") &&
           (state->phase == 0 || state->phase == 1 || state->phase == 3);
}

bool DrawRankedWaitingLobby(const application::client::ManagedMatchView& view, bool, int,
                            const std::array<application::CosmeticLoadout, 16>&) {
    return RankedLobbyVisible(view);
}

void DrawManagedMatchHud(const application::client::ManagedMatchView&) {}

void DrawTutorialHud(const application::client::TutorialView&) {}

}  // namespace infra::ui
