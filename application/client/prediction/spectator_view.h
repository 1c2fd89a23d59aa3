#pragma once

// Which player the in-game screen follows while the local player is out of play.

#include <string>
#include <vector>

#include "application/client/session/client_context.h"
#include "core/components.h"
#include "core/game_world.h"

namespace application::client::internal {

// Living, uncaptured players other than the local one, ascending by id.
std::vector<int> CollectSpectatorCandidates(const core::GameWorld& world, int localId);
int CountSpectatorCandidates(const core::GameWorld& world, int localId);
bool ShouldUseSpectatorView(const core::Health* health, const core::CaptureState* capture);
// The current target while it is a candidate, else the preferred one, else the lowest; -1 for none.
int ChooseSpectatorTarget(const core::GameWorld& world, int localId, int current, int preferred);
int CycleSpectatorTarget(const core::GameWorld& world, int localId, int current, int direction);
// The candidate count when a target was chosen, negative for none, 0 when not spectating.
int UpdateSpectatorView(ClientContext& ctx, int direction);
int PollSpectatorCycleDirection(const ClientContext& ctx);
// The hint line that names the keys which switch the followed player.
std::string DescribeSpectatorSwitch(const std::string& previousKey, const std::string& nextKey, int candidates);

}  // namespace application::client::internal
