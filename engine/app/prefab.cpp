/*
 * Turns prefab descriptions into entities of a running world: the scene loader hands its entries
 * one by one to the single-prefab function, and an error from the registry passes up through both
 * without further work.
 */
#include "engine/app/prefab.hpp"

namespace engine_app::prefab {

Result<EntityId> spawn_prefab(engine_ecs::world::World& world,
                              const engine_ecs::snapshot::SnapshotRegistry& registry,
                              const engine_scene::prefab::Prefab& prefab) {
    // Spawned before any component is read, so a prefab with no components still gives a bare
    // entity.
    const EntityId entity = world.spawn();
    for (const auto& component : prefab.components) {
        ENGINE_TRY(registry.insert_from_ron(world, entity, component.name, component.value));
    }
    return entity;
}

Result<std::vector<EntityId>> load_scene_additive(engine_ecs::world::World& world,
                                                  const engine_ecs::snapshot::SnapshotRegistry& registry,
                                                  const engine_scene::prefab::EntityScene& scene) {
    std::vector<EntityId> spawned;
    spawned.reserve(scene.entities.size());
    for (const auto& prefab : scene.entities) {
        // Leaving here drops the local list, so the caller gets the error without the ids spawned
        // earlier.
        ENGINE_TRY_ASSIGN(EntityId entity, spawn_prefab(world, registry, prefab));
        spawned.push_back(entity);
    }
    return spawned;
}

}  // namespace engine_app::prefab
