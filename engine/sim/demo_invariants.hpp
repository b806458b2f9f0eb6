#pragma once
// The demo's world operations that cannot fail on entities a query just reported;
// a failure is a broken invariant and stops the program with its sentence.

#include <utility>

#include "engine/core/panic.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::demo::invariant {

inline constexpr std::string_view kInsert =
    "the demo registers nine component types and only inserts into entities it knows are alive, "
    "so neither failure of World::insert can occur here";
inline constexpr std::string_view kRemove =
    "only entities a query just reported are asked to give up a component";
inline constexpr std::string_view kDespawn = "only entities a query just reported are despawned here";

template <typename T>
void insert(world::World& world, engine_ecs::entity::EntityId id, T value) {
    if (!world.ecs.insert<T>(id, std::move(value)).ok()) engine_core::panic(kInsert);
}

template <typename T>
void remove(world::World& world, engine_ecs::entity::EntityId id) {
    auto removed = world.ecs.remove<T>(id);
    if (!removed.ok() || !removed->has_value()) engine_core::panic(kRemove);
}

inline void despawn(world::World& world, engine_ecs::entity::EntityId id) {
    if (!world.ecs.despawn(id).ok()) engine_core::panic(kDespawn);
}

}  // namespace engine_sim::demo::invariant
