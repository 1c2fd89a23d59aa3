/*
 * Stores the players and projectiles of a match as entities in a registry, with an index from
 * player id to entity beside it. Spawning and removing a player keep the two in step, and the
 * lookups by id go through the index before asking the registry for a component. Shot serials
 * outlive their players, so an id that returns continues its numbering. Copying a world recreates
 * the entities under the same handles and then rebuilds the index from the copied player states.
 */
#include "core/game_world.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace core {

struct GameWorld::Impl {
    WorldRegistry registry;
    // Derived from the registry: each key should equal the id in that entity's
    // PlayerStateComponent.
    std::unordered_map<int32_t, Entity> playerIndex;
    // The last shotSerial of each removed id. Spawning reads an entry but does not erase it, so
    // for a living player it may lag behind the component.
    std::unordered_map<int32_t, int32_t> retainedShotSerials;
};

namespace {

Entity FindPlayerEntity(GameWorld::Impl const& impl, int id) {
    const auto found = impl.playerIndex.find(id);
    return found == impl.playerIndex.end() ? kNullEntity : found->second;
}

// Null for an unknown id as well as for a player that lacks the component. The const getters can
// call this too, because constness of a GameWorld does not extend through the impl_ pointer.
template <typename T>
T* TryGetPlayerComponent(GameWorld::Impl& impl, int id) {
    const Entity entity = FindPlayerEntity(impl, id);
    if (entity == kNullEntity) {
        return nullptr;
    }
    return impl.registry.TryGet<T>(entity);
}

// Fills the index from the player states, then drops entries whose entity is gone or now carries
// another id. Walking backwards lets the earliest stored state win if two share an id, since it is
// written last.
void RebuildPlayerIndex(GameWorld::Impl& impl) {
    auto& states = impl.registry.Storage<PlayerStateComponent>();
    for (size_t i = states.Size(); i-- > 0;) {
        impl.playerIndex[states.At(i).id] = states.EntityAt(i);
    }
    for (auto it = impl.playerIndex.begin(); it != impl.playerIndex.end();) {
        PlayerStateComponent const* state = impl.registry.Valid(it->second)
                                                ? impl.registry.TryGet<PlayerStateComponent>(it->second)
                                                : nullptr;
        if (state == nullptr || state->id != it->first) {
            it = impl.playerIndex.erase(it);
        } else {
            ++it;
        }
    }
}

template <typename T>
void CopyComponent(WorldRegistry& to, WorldRegistry const& from, Entity entity) {
    // Absent components stay absent, so the copy has the same set as its source.
    if (T const* value = from.TryGet<T>(entity)) {
        to.Emplace<T>(entity, *value);
    }
}

// Recreates every positioned entity of `from` under the same handle. Walking
// the source's positions backwards means the copy's storages list entities in
// the reverse of the source's position order.
void CloneRegistry(WorldRegistry& to, WorldRegistry const& from) {
    // Components are copied type by type: a new component type needs its own line below or copied
    // worlds lose it. Entities without a Position are not copied at all. With positions stored as
    // A, B, C the copy holds C, B, A, so walks over a copy may run in a different order.
    to.Clear();
    auto const& positions = from.Storage<Position>();
    for (size_t i = positions.Size(); i-- > 0;) {
        const Entity entity = to.CreateAt(positions.EntityAt(i));
        if (entity == kNullEntity) {
            continue;
        }
        CopyComponent<Position>(to, from, entity);
        CopyComponent<Velocity>(to, from, entity);
        CopyComponent<InputComponent>(to, from, entity);
        CopyComponent<Health>(to, from, entity);
        CopyComponent<PlayerStateComponent>(to, from, entity);
        CopyComponent<HookComponent>(to, from, entity);
        CopyComponent<CaptureState>(to, from, entity);
        CopyComponent<ProjectileTag>(to, from, entity);
        CopyComponent<CircleCollider>(to, from, entity);
        CopyComponent<LifeTime>(to, from, entity);
    }
}

HookComponent NewHook() { return HookComponent{}; }

}  // namespace

GameWorld::GameWorld() : impl_(std::make_unique<Impl>()) {}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
GameWorld::~GameWorld() = default;

// Starts from an empty Impl and lets the assignment do the copying, so there is one copy routine
// to maintain.
GameWorld::GameWorld(GameWorld const& other) : impl_(std::make_unique<Impl>()) { *this = other; }

GameWorld& GameWorld::operator=(GameWorld const& other) {
    // Cloning clears the target registry before reading the source, so a self-assignment would
    // wipe the world.
    if (this == &other) {
        return *this;
    }
    if (!impl_) {
        impl_ = std::make_unique<Impl>();
    }
    impl_->retainedShotSerials = other.impl_->retainedShotSerials;
    CloneRegistry(impl_->registry, other.impl_->registry);
    // The old entries describe the replaced contents; the rebuild below reads the cloned registry,
    // so it has to follow CloneRegistry.
    impl_->playerIndex.clear();
    RebuildPlayerIndex(*impl_);
    return *this;
}

void GameWorld::SpawnPlayerEntity(int id, char const* name, Vec2 position) {
    // Replaces a player already using this id. Removal also stores its shotSerial, which is read
    // back below: an id removed at serial 41 starts again from 41, while a new id starts from 0.
    RemovePlayerEntity(id);
    WorldRegistry& registry = impl_->registry;
    const Entity entity = registry.Create();
    impl_->playerIndex[id] = entity;

    registry.Emplace<Position>(entity, Position{position});
    registry.Emplace<Velocity>(entity, Velocity{});
    registry.Emplace<InputComponent>(entity, InputComponent{});
    registry.Emplace<Health>(entity, Health{});

    PlayerStateComponent state;
    state.id = id;
    // Copies at most the array size less one character and always terminates; a null or empty name
    // becomes Player.
    std::snprintf(state.name.data(), state.name.size(), "%s",
                  (name != nullptr && name[0] != '\0') ? name : "Player");
    const auto retained = impl_->retainedShotSerials.find(id);
    state.shotSerial = retained == impl_->retainedShotSerials.end() ? 0 : retained->second;
    state.aimPoint = position;
    registry.Emplace<PlayerStateComponent>(entity, state);
    registry.Emplace<HookComponent>(entity, NewHook());
    registry.Emplace<CaptureState>(entity, CaptureState{});
}

void GameWorld::RemovePlayerEntity(int id) {
    const Entity entity = FindPlayerEntity(*impl_, id);
    if (entity == kNullEntity) {
        return;
    }
    // The serial must be read before Destroy takes the component away.
    if (PlayerStateComponent const* state = impl_->registry.TryGet<PlayerStateComponent>(entity)) {
        impl_->retainedShotSerials[id] = state->shotSerial;
    }
    impl_->registry.Destroy(entity);
    impl_->playerIndex.erase(id);
}

bool GameWorld::HasPlayer(int id) const { return FindPlayerEntity(*impl_, id) != kNullEntity; }

// Visits every entity with a PlayerStateComponent, inactive players included, from the last stored
// to the first. The view points at the stored components rather than copies, and a component the
// entity lacks shows up as null.
void GameWorld::VisitPlayers(std::function<void(PlayerView const&)> const& fn) const {
    WorldRegistry& registry = impl_->registry;
    auto& states = registry.Storage<PlayerStateComponent>();
    for (size_t i = states.Size(); i-- > 0;) {
        const Entity entity = states.EntityAt(i);
        PlayerView view;
        view.state = &states.At(i);
        view.id = view.state->id;
        view.position = registry.TryGet<Position>(entity);
        view.velocity = registry.TryGet<Velocity>(entity);
        view.health = registry.TryGet<Health>(entity);
        view.hook = registry.TryGet<HookComponent>(entity);
        view.capture = registry.TryGet<CaptureState>(entity);
        fn(view);
    }
}

void GameWorld::VisitProjectiles(std::function<void(ProjectileView const&)> const& fn) const {
    WorldRegistry& registry = impl_->registry;
    registry.Each<Position, Velocity, ProjectileTag, LifeTime>(
        [&](Entity entity, Position& position, Velocity& velocity, ProjectileTag& tag, LifeTime& lifeTime) {
            ProjectileView view;
            view.position = &position;
            view.velocity = &velocity;
            view.tag = &tag;
            view.lifeTime = &lifeTime;
            // The collider is optional and may be null; the other four pointers are set, since
            // Each selects entities holding those components.
            view.collider = registry.TryGet<CircleCollider>(entity);
            fn(view);
        });
}

void GameWorld::ClearProjectiles() {
    WorldRegistry& registry = impl_->registry;
    auto& tags = registry.Storage<ProjectileTag>();
    // Handles are gathered first because destroying entities changes the very storage being
    // walked.
    std::vector<Entity> doomed;
    doomed.reserve(tags.Size());
    for (size_t i = tags.Size(); i-- > 0;) {
        doomed.push_back(tags.EntityAt(i));
    }
    for (Entity entity : doomed) {
        registry.Destroy(entity);
    }
}

Position const* GameWorld::TryGetPlayerPosition(int id) const { return TryGetPlayerComponent<Position>(*impl_, id); }
Velocity const* GameWorld::TryGetPlayerVelocity(int id) const { return TryGetPlayerComponent<Velocity>(*impl_, id); }
Health const* GameWorld::TryGetPlayerHealth(int id) const { return TryGetPlayerComponent<Health>(*impl_, id); }
PlayerStateComponent const* GameWorld::TryGetPlayerState(int id) const {
    return TryGetPlayerComponent<PlayerStateComponent>(*impl_, id);
}
HookComponent const* GameWorld::TryGetPlayerHook(int id) const {
    return TryGetPlayerComponent<HookComponent>(*impl_, id);
}
CaptureState const* GameWorld::TryGetPlayerCapture(int id) const {
    return TryGetPlayerComponent<CaptureState>(*impl_, id);
}
Position* GameWorld::TryGetMutablePlayerPosition(int id) { return TryGetPlayerComponent<Position>(*impl_, id); }
Velocity* GameWorld::TryGetMutablePlayerVelocity(int id) { return TryGetPlayerComponent<Velocity>(*impl_, id); }
Health* GameWorld::TryGetMutablePlayerHealth(int id) { return TryGetPlayerComponent<Health>(*impl_, id); }
PlayerStateComponent* GameWorld::TryGetMutablePlayerState(int id) {
    return TryGetPlayerComponent<PlayerStateComponent>(*impl_, id);
}
HookComponent* GameWorld::TryGetMutablePlayerHook(int id) { return TryGetPlayerComponent<HookComponent>(*impl_, id); }
CaptureState* GameWorld::TryGetMutablePlayerCapture(int id) { return TryGetPlayerComponent<CaptureState>(*impl_, id); }

// All or nothing: if the player or one of the six components is missing, the result is a default
// snapshot. InputComponent is not part of it.
GameWorld::PlayerKinematicSnapshot GameWorld::CapturePlayerKinematics(int id) const {
    PlayerKinematicSnapshot snapshot;
    const Entity entity = FindPlayerEntity(*impl_, id);
    if (entity == kNullEntity) {
        return snapshot;
    }
    WorldRegistry const& registry = impl_->registry;
    Position const* position = registry.TryGet<Position>(entity);
    Velocity const* velocity = registry.TryGet<Velocity>(entity);
    PlayerStateComponent const* state = registry.TryGet<PlayerStateComponent>(entity);
    HookComponent const* hook = registry.TryGet<HookComponent>(entity);
    CaptureState const* capture = registry.TryGet<CaptureState>(entity);
    Health const* health = registry.TryGet<Health>(entity);
    if (!position || !velocity || !state || !hook || !capture || !health) {
        return snapshot;
    }
    snapshot.position = position->value;
    snapshot.velocity = velocity->value;
    snapshot.state = *state;
    snapshot.hook = *hook;
    snapshot.capture = *capture;
    snapshot.health = *health;
    snapshot.valid = true;
    return snapshot;
}

// Writes back whatever components the player still has. The whole state is replaced, id included,
// and the index is not updated, so the snapshot must have been taken from the same id.
void GameWorld::RestorePlayerKinematics(int id, PlayerKinematicSnapshot const& snapshot) {
    const Entity entity = FindPlayerEntity(*impl_, id);
    if (!snapshot.valid || entity == kNullEntity) {
        return;
    }
    WorldRegistry& registry = impl_->registry;
    if (Position* position = registry.TryGet<Position>(entity)) {
        position->value = snapshot.position;
    }
    if (Velocity* velocity = registry.TryGet<Velocity>(entity)) {
        velocity->value = snapshot.velocity;
    }
    if (PlayerStateComponent* state = registry.TryGet<PlayerStateComponent>(entity)) {
        *state = snapshot.state;
    }
    if (HookComponent* hook = registry.TryGet<HookComponent>(entity)) {
        *hook = snapshot.hook;
    }
    if (CaptureState* capture = registry.TryGet<CaptureState>(entity)) {
        *capture = snapshot.capture;
    }
    if (Health* health = registry.TryGet<Health>(entity)) {
        *health = snapshot.health;
    }
}

// Gives direct access to the entities. Adding or destroying players through it bypasses
// playerIndex and the retained serials; SpawnPlayerEntity and RemovePlayerEntity maintain both.
WorldRegistry& GameWorld::Registry() { return impl_->registry; }
WorldRegistry const& GameWorld::Registry() const { return impl_->registry; }

Entity GameWorld::PlayerEntity(int id) const { return FindPlayerEntity(*impl_, id); }

// Answers for ids removed at least once. On false the output is left alone, and a null serial just
// asks whether an entry exists.
bool GameWorld::RetainedShotSerial(int id, int32_t* serial) const {
    const auto found = impl_->retainedShotSerials.find(id);
    if (found == impl_->retainedShotSerials.end()) {
        return false;
    }
    if (serial != nullptr) {
        *serial = found->second;
    }
    return true;
}

std::vector<std::pair<int, int32_t>> GameWorld::RetainedShotSerials() const {
    std::vector<std::pair<int, int32_t>> result(impl_->retainedShotSerials.begin(), impl_->retainedShotSerials.end());
    // Hash map order is unspecified, so sorting makes the result repeatable; ids are unique, so
    // they alone decide the order.
    std::sort(result.begin(), result.end());
    return result;
}

std::array<ProjectileSnapshot, kMaxProjectileSnapshots> CollectProjectiles(GameWorld const* world) {
    std::array<ProjectileSnapshot, kMaxProjectileSnapshots> table{};
    if (world == nullptr) {
        return table;
    }
    size_t next = 0;
    world->VisitProjectiles([&](GameWorld::ProjectileView const& view) {
        // Projectiles beyond the table's size are dropped, in visiting order. Used slots are
        // contiguous from 0, and the rest keep their default values.
        if (next >= table.size()) {
            return;
        }
        ProjectileSnapshot& slot = table[next++];
        slot.position = view.position->value;
        slot.velocity = view.velocity->value;
        slot.lifeTime = view.lifeTime->remaining;
        slot.ownerId = view.tag->ownerId;
        slot.serial = view.tag->serial;
        slot.active = true;
    });
    return table;
}

}  // namespace core
