/*
 * Works out afresh from the authoritative world which player to follow, so a target that dies or
 * is captured drops out at the next update. UpdateSpectatorView drives the rest: it tests whether
 * the local player is out of play, settles a target, then steps it by a direction such as
 * PollSpectatorCycleDirection returns. Choosing, cycling and counting share one sorted candidate
 * list and so agree on who can be followed. The outcome lives in three context fields, of which
 * spectatedPlayer is read back on the next call.
 */
#include "application/client/prediction/spectator_view.h"

#include <algorithm>

#include "application/i18n.h"

namespace application::client::internal {

std::vector<int> CollectSpectatorCandidates(const core::GameWorld& world, int localId) {
    std::vector<int> candidates;
    world.VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        // Both pointers are dereferenced below, so a player lacking either component is skipped.
        if (view.id < 0 || view.id == localId || !view.health || !view.capture) return;
        if (view.health->alive && !view.capture->isCaptured) candidates.push_back(view.id);
    });
    // The order makes front() the lowest id and gives cycling a fixed sequence.
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

int CountSpectatorCandidates(const core::GameWorld& world, int localId) {
    return static_cast<int>(CollectSpectatorCandidates(world, localId).size());
}

bool ShouldUseSpectatorView(const core::Health* health, const core::CaptureState* capture) {
    // Missing health means no spectating, whatever the capture state says.
    if (health == nullptr) return false;
    if (!health->alive) return true;
    return capture != nullptr && capture->isCaptured;
}

int ChooseSpectatorTarget(const core::GameWorld& world, int localId, int current, int preferred) {
    const std::vector<int> candidates = CollectSpectatorCandidates(world, localId);
    if (candidates.empty()) return -1;
    const auto has = [&](int id) { return std::find(candidates.begin(), candidates.end(), id) != candidates.end(); };
    // Candidate ids are never negative, so -1 as current or preferred simply fails to match.
    if (has(current)) return current;
    if (has(preferred)) return preferred;
    return candidates.front();
}

int CycleSpectatorTarget(const core::GameWorld& world, int localId, int current, int direction) {
    const std::vector<int> candidates = CollectSpectatorCandidates(world, localId);
    if (candidates.empty()) return -1;
    if (direction == 0) return ChooseSpectatorTarget(world, localId, current, -1);
    const auto at = std::find(candidates.begin(), candidates.end(), current);
    if (at == candidates.end()) return direction > 0 ? candidates.front() : candidates.back();
    const size_t n = candidates.size();
    const size_t i = static_cast<size_t>(at - candidates.begin());
    // Adding n before subtracting keeps the unsigned index from wrapping: with {2, 5, 7}, stepping
    // back from 2 gives (0 + 3 - 1) % 3 = 2, so 7.
    return candidates[direction > 0 ? (i + 1) % n : (i + n - 1) % n];
}

int UpdateSpectatorView(ClientContext& ctx, int direction) {
    // Saved before the reset below, which lets every early return leave spectating off.
    const int previous = ctx.spectatedPlayer;
    ctx.spectating = false;
    ctx.spectatedPlayer = -1;
    ctx.spectatorCandidates = 0;
    const core::GameWorld* world = ctx.session.authoritative.world.get();
    const int local = ctx.session.localPlayerSlot;
    if (world == nullptr || local < 0) return -1;
    const core::CaptureState* capture = world->TryGetPlayerCapture(local);
    if (!ShouldUseSpectatorView(world->TryGetPlayerHealth(local), capture)) return 0;
    const int preferred = capture != nullptr && capture->capturedBy >= 0 ? capture->capturedBy : -1;
    int target = ChooseSpectatorTarget(*world, local, previous, preferred);
    // Stepping starts from the settled target: with candidates {1, 4}, no previous or preferred
    // player and direction 1, 1 is chosen and 4 followed.
    if (direction != 0) target = CycleSpectatorTarget(*world, local, target, direction);
    if (target < 0) return target;
    ctx.spectating = true;
    ctx.spectatorCandidates = CountSpectatorCandidates(*world, local);
    ctx.spectatedPlayer = target;
    return ctx.spectatorCandidates;
}

int PollSpectatorCycleDirection(const ClientContext& ctx) {
    if (ctx.input == nullptr) return 0;
    if (ctx.input->IsGameplayBindingPressed(GameplayBinding::SpectateNext)) return 1;
    if (ctx.input->IsGameplayBindingPressed(GameplayBinding::SpectatePrevious)) return -1;
    return 0;
}

std::string DescribeSpectatorSwitch(const std::string& previousKey, const std::string& nextKey, int candidates) {
    // With one candidate, cycling would return the same player.
    if (candidates < 2) return {};
    std::string keys;
    for (const std::string* key : {&previousKey, &nextKey}) {
        if (key->empty()) continue;
        if (!keys.empty()) keys += " / ";
        keys += "[" + *key + "]";
    }
    if (keys.empty()) return std::string(i18n::Translate("Aucune touche assignée pour changer de joueur"));
    return keys + std::string(i18n::Translate(" Changer de joueur"));
}

}  // namespace application::client::internal
