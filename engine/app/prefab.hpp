#pragma once
// Spawning prefabs: one entity per prefab, its components inserted in order from
// their RON text through the snapshot registry.

#include <vector>

#include "engine/core/result.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/world.hpp"
#include "engine/scene/prefab.hpp"

namespace engine_app::prefab {

using engine_core::Result;
using engine_ecs::entity::EntityId;

/// Spawns one entity and inserts the prefab's components in order. The first
/// refusal is returned; the entity then stays with the components inserted before.
Result<EntityId> spawn_prefab(engine_ecs::world::World& world,
                              const engine_ecs::snapshot::SnapshotRegistry& registry,
                              const engine_scene::prefab::Prefab& prefab);

/// Spawns every prefab of the scene in order and gives their ids. On a refusal the
/// entities spawned so far stay in the world; the world's other entities are untouched.
Result<std::vector<EntityId>> load_scene_additive(engine_ecs::world::World& world,
                                                  const engine_ecs::snapshot::SnapshotRegistry& registry,
                                                  const engine_scene::prefab::EntityScene& scene);

}  // namespace engine_app::prefab
