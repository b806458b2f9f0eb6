#pragma once
// Prefabs: named templates for one entity, each component given by its snapshot
// name and its value as RON text. The values stay text here; spawning hands them
// to the snapshot registry, which reads them with the component's own reader.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"

namespace engine_scene::prefab {

using engine_core::Result;

struct PrefabComponent {
    /// The name the component type is registered under for snapshots ("sim.position").
    std::string name;
    /// The component's value as RON text.
    std::string value;

    bool operator==(const PrefabComponent&) const = default;
};

struct Prefab {
    std::string name;
    /// In file order; spawning inserts them in this order.
    std::vector<PrefabComponent> components;

    /// Reads `(name: "..", components: [(name: "..", value: "..")])`; fields it
    /// does not define are skipped. Refusals are INVALID_ARGUMENT.
    static Result<Prefab> from_ron_str(std::string_view text);

    bool operator==(const Prefab&) const = default;
};

/// Prefabs spawned together.
struct EntityScene {
    std::vector<Prefab> entities;

    /// Reads `(entities: [<prefab>, ...])`. Refusals are INVALID_ARGUMENT.
    static Result<EntityScene> from_ron_str(std::string_view text);

    bool operator==(const EntityScene&) const = default;
};

}  // namespace engine_scene::prefab
