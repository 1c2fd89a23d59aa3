/*
 * Gathers the handles of players who are alive and uncaptured into a growable list, then sorts it,
 * so callers get an order that depends on player ids alone.
 */
#include "core/alive_players.h"

#include <algorithm>

namespace core::ecs_internal {

void AlivePlayerList::push_back(Entity entity) {
    if (size_ == capacity_) {
        const size_t grown = capacity_ * 2;
        std::unique_ptr<Entity[]> bigger(new Entity[grown]);
        // Must run before heap_ is replaced, while data() still returns the old buffer; the 17th
        // entity moves 16 handles into room for 32.
        std::copy(data(), data() + size_, bigger.get());
        heap_ = std::move(bigger);
        capacity_ = grown;
    }
    data()[size_++] = entity;
}

AlivePlayerList AlivePlayerEntities(GameWorld& world) {
    AlivePlayerList list;
    WorldRegistry& registry = world.Registry();
    registry.Each<Position, Velocity, Health, PlayerStateComponent, CaptureState>(
        [&](Entity entity, Position&, Velocity&, Health& health, PlayerStateComponent&, CaptureState& capture) {
            if (health.alive && !capture.isCaptured) {
                list.push_back(entity);
            }
        });
    auto& states = registry.Storage<PlayerStateComponent>();
    std::sort(list.begin(), list.end(), [&](Entity a, Entity b) {
        return states.TryGet(a)->id < states.TryGet(b)->id;
    });
    return list;
}

}  // namespace core::ecs_internal
