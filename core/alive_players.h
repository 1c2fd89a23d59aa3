#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "core/game_world.h"

namespace core::ecs_internal {

// Entity handles with room for a full match inline; only a world with more
// than 16 players makes it allocate.
class AlivePlayerList {
public:
    static constexpr size_t kInline = 16;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Entity* begin() { return data(); }
    Entity* end() { return data() + size_; }
    Entity operator[](size_t i) const { return data()[i]; }
    void push_back(Entity entity);

private:
    Entity* data() { return heap_ ? heap_.get() : inline_.data(); }
    Entity const* data() const { return heap_ ? heap_.get() : inline_.data(); }

    std::array<Entity, kInline> inline_{};
    std::unique_ptr<Entity[]> heap_;
    size_t size_ = 0;
    size_t capacity_ = kInline;
};

// The living, uncaptured players (with Position, Velocity, Health,
// PlayerStateComponent and CaptureState), sorted by ascending id.
AlivePlayerList AlivePlayerEntities(GameWorld& world);

}  // namespace core::ecs_internal
