#pragma once
// The renderer's view of one simulated player: the RenderPlayer the player
// pass and the neon trails build alike from a PlayerView and the HUD model.
#include <optional>
#include <string>

#include "core/game_world.h"
#include "infra/render/robot/render_player.h"

namespace application::client {
struct HudState;
}

namespace infra::render_internal {

// Empty for a view lacking one of its six components or outside slots 0..15.
// `name` holds the text the record's name points into.
std::optional<RenderPlayer> BuildRenderPlayer(const core::GameWorld::PlayerView& view,
                                              const application::client::HudState& hud, int localPlayer,
                                              int winner, std::string& name);

// The round winner's slot while the round is over, else -1.
int RoundWinner(bool roundOver, int winnerId);

}  // namespace infra::render_internal
