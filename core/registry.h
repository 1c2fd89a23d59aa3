#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace core {

// A 32-bit entity handle: the low 20 bits index the entity slot, the high
// 12 bits count how often that slot was reused, so a stale handle never
// matches the entity that took its slot.
using Entity = uint32_t;

inline constexpr Entity kNullEntity = std::numeric_limits<Entity>::max();
inline constexpr uint32_t kEntityIndexBits = 20;
inline constexpr uint32_t kEntityIndexMask = (1u << kEntityIndexBits) - 1u;
inline constexpr uint32_t kEntityVersionMask = (1u << (32 - kEntityIndexBits)) - 1u;

inline constexpr uint32_t EntityIndex(Entity entity) { return entity & kEntityIndexMask; }
inline constexpr uint32_t EntityVersion(Entity entity) { return entity >> kEntityIndexBits; }
inline constexpr Entity MakeEntity(uint32_t index, uint32_t version) {
    return (index & kEntityIndexMask) | ((version & kEntityVersionMask) << kEntityIndexBits);
}

// One dense array per component type. Adding appends; removing moves the last
// element into the hole. Nothing else ever reorders it, because the match
// rules visit entities in this array's order (from the last element back).
template <typename T>
class ComponentStorage {
public:
    static constexpr uint32_t kAbsent = std::numeric_limits<uint32_t>::max();

    size_t Size() const { return entities_.size(); }
    Entity EntityAt(size_t position) const { return entities_[position]; }
    T& At(size_t position) { return values_[position]; }
    T const& At(size_t position) const { return values_[position]; }

    bool Contains(Entity entity) const {
        const uint32_t index = EntityIndex(entity);
        if (index >= sparse_.size()) {
            return false;
        }
        const uint32_t position = sparse_[index];
        return position != kAbsent && entities_[position] == entity;
    }

    T* TryGet(Entity entity) {
        const uint32_t index = EntityIndex(entity);
        if (index >= sparse_.size()) {
            return nullptr;
        }
        const uint32_t position = sparse_[index];
        if (position == kAbsent || entities_[position] != entity) {
            return nullptr;
        }
        return &values_[position];
    }
    T const* TryGet(Entity entity) const { return const_cast<ComponentStorage*>(this)->TryGet(entity); }

    // Adds the component, or overwrites it when the entity already has one
    // (an overwrite keeps the element where it is).
    T& Emplace(Entity entity, T value) {
        if (T* existing = TryGet(entity)) {
            *existing = std::move(value);
            return *existing;
        }
        const uint32_t index = EntityIndex(entity);
        if (index >= sparse_.size()) {
            sparse_.resize(index + 1, kAbsent);
        }
        values_.push_back(std::move(value));
        entities_.push_back(entity);
        sparse_[index] = static_cast<uint32_t>(entities_.size() - 1);
        return values_.back();
    }

    bool Remove(Entity entity) {
        if (!Contains(entity)) {
            return false;
        }
        const uint32_t index = EntityIndex(entity);
        const uint32_t position = sparse_[index];
        const size_t last = entities_.size() - 1;
        if (position != last) {
            values_[position] = std::move(values_[last]);
            entities_[position] = entities_[last];
            sparse_[EntityIndex(entities_[position])] = position;
        }
        values_.pop_back();
        entities_.pop_back();
        sparse_[index] = kAbsent;
        return true;
    }

    void Clear() {
        for (Entity entity : entities_) {
            sparse_[EntityIndex(entity)] = kAbsent;
        }
        values_.clear();
        entities_.clear();
    }

private:
    std::vector<uint32_t> sparse_;
    std::vector<Entity> entities_;
    std::vector<T> values_;
};

namespace registry_detail {

template <typename T, typename... Ts>
struct IndexOf;
template <typename T, typename... Ts>
struct IndexOf<T, T, Ts...> : std::integral_constant<size_t, 0> {};
template <typename T, typename U, typename... Ts>
struct IndexOf<T, U, Ts...> : std::integral_constant<size_t, 1 + IndexOf<T, Ts...>::value> {};

}  // namespace registry_detail

// A sparse-set entity registry over a fixed list of component types.
template <typename... Components>
class BasicRegistry {
public:
    template <typename T>
    ComponentStorage<T>& Storage() {
        return std::get<registry_detail::IndexOf<T, Components...>::value>(storages_);
    }
    template <typename T>
    ComponentStorage<T> const& Storage() const {
        return std::get<registry_detail::IndexOf<T, Components...>::value>(storages_);
    }

    bool Valid(Entity entity) const {
        const uint32_t index = EntityIndex(entity);
        return entity != kNullEntity && index < slots_.size() && alive_[index] != 0 && slots_[index] == entity;
    }

    // A new entity; the most recently released slot is reused first.
    Entity Create() {
        if (!free_.empty()) {
            const uint32_t index = free_.back();
            free_.pop_back();
            alive_[index] = 1;
            return slots_[index];
        }
        const uint32_t index = static_cast<uint32_t>(slots_.size());
        slots_.push_back(MakeEntity(index, 0));
        alive_.push_back(1);
        return slots_.back();
    }

    // Creates exactly `handle` (index and version), so a copied world keeps
    // its source's handles. Returns kNullEntity when the slot is in use.
    Entity CreateAt(Entity handle) {
        if (handle == kNullEntity) {
            return kNullEntity;
        }
        const uint32_t index = EntityIndex(handle);
        while (slots_.size() <= index) {
            const uint32_t fresh = static_cast<uint32_t>(slots_.size());
            slots_.push_back(MakeEntity(fresh, 0));
            alive_.push_back(0);
            free_.push_back(fresh);
        }
        if (alive_[index] != 0) {
            return kNullEntity;
        }
        for (size_t i = free_.size(); i-- > 0;) {
            if (free_[i] == index) {
                free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        slots_[index] = handle;
        alive_[index] = 1;
        return handle;
    }

    // Removes the entity from every storage and releases its slot; the next
    // entity in that slot gets the following version.
    void Destroy(Entity entity) {
        if (!Valid(entity)) {
            return;
        }
        std::apply([entity](auto&... storage) { (storage.Remove(entity), ...); }, storages_);
        const uint32_t index = EntityIndex(entity);
        const uint32_t nextVersion = (EntityVersion(entity) + 1) & kEntityVersionMask;
        slots_[index] = MakeEntity(index, nextVersion);
        alive_[index] = 0;
        free_.push_back(index);
    }

    // Destroys every live entity: storages first, then the handles in slot order.
    void Clear() {
        std::apply([](auto&... storage) { (storage.Clear(), ...); }, storages_);
        for (uint32_t index = 0; index < slots_.size(); ++index) {
            if (alive_[index] != 0) {
                Destroy(slots_[index]);
            }
        }
    }

    size_t AliveCount() const { return slots_.size() - free_.size(); }

    template <typename T>
    T& Emplace(Entity entity, T value) {
        return Storage<T>().Emplace(entity, std::move(value));
    }
    template <typename T>
    T* TryGet(Entity entity) {
        return Storage<T>().TryGet(entity);
    }
    template <typename T>
    T const* TryGet(Entity entity) const {
        return Storage<T>().TryGet(entity);
    }
    template <typename T>
    bool Has(Entity entity) const {
        return Storage<T>().Contains(entity);
    }
    template <typename T>
    bool Remove(Entity entity) {
        return Storage<T>().Remove(entity);
    }

    // Calls fn(entity, a, b, ...) for every entity holding all of Ts. The walk
    // follows the smallest of those storages (the earliest listed on a tie)
    // from its last element to its first. fn must not add or remove components.
    template <typename... Ts, typename Fn>
    void Each(Fn&& fn) {
        static_assert(sizeof...(Ts) > 0);
        const size_t sizes[] = {Storage<Ts>().Size()...};
        size_t lead = 0;
        for (size_t i = 1; i < sizeof...(Ts); ++i) {
            if (sizes[i] < sizes[lead]) {
                lead = i;
            }
        }
        WalkFrom<0, Ts...>(lead, fn);
    }

private:
    template <size_t I, typename... Ts, typename Fn>
    void WalkFrom(size_t lead, Fn& fn) {
        if constexpr (I < sizeof...(Ts)) {
            if (lead == I) {
                WalkLedBy<std::tuple_element_t<I, std::tuple<Ts...>>, Ts...>(fn);
            } else {
                WalkFrom<I + 1, Ts...>(lead, fn);
            }
        }
    }

    template <typename Lead, typename... Ts, typename Fn>
    void WalkLedBy(Fn& fn) {
        ComponentStorage<Lead>& lead = Storage<Lead>();
        for (size_t i = lead.Size(); i-- > 0;) {
            const Entity entity = lead.EntityAt(i);
            auto pointers = std::make_tuple(Storage<Ts>().TryGet(entity)...);
            const bool all = std::apply([](auto*... p) { return ((p != nullptr) && ...); }, pointers);
            if (all) {
                std::apply([&](auto*... p) { fn(entity, *p...); }, pointers);
            }
        }
    }

    std::tuple<ComponentStorage<Components>...> storages_;
    std::vector<Entity> slots_;   // the handle of each slot (the next one while released)
    std::vector<uint8_t> alive_;  // 1 while the slot's entity exists
    std::vector<uint32_t> free_;  // released slots, reused last-in first-out
};

}  // namespace core
