#pragma once
// Which entities hold a component, asked once for a whole system run instead of
// looking every row's entity up: a system may ask this only while its own changes
// cannot give or take those components from the entities it asks about.

#include <cstdint>
#include <vector>

#include "engine/ecs/world.hpp"

namespace engine_sim::demo {

class Holders {
  public:
    /// The live entities that hold any of Ts now (an unregistered type is held by none).
    template <typename... Ts>
    static Holders of(const engine_ecs::world::World& world) {
        Holders out;
        (out.mark(world, world.registry().find<Ts>()), ...);
        return out;
    }

    /// Whether the live entity `id` was marked.
    bool holds(engine_ecs::entity::EntityId id) const {
        return id.index < marks_.size() && marks_[id.index] != 0;
    }

  private:
    void mark(const engine_ecs::world::World& world, const engine_ecs::component::ComponentId* id) {
        if (id == nullptr) return;
        // Live ids have distinct indexes, so an index names one live entity.
        for (const engine_ecs::entity::EntityId e :
             world.entities_with(engine_ecs::component::ComponentMask::of(*id))) {
            if (e.index >= marks_.size()) marks_.resize(static_cast<std::size_t>(e.index) + 1, 0);
            marks_[e.index] = 1;
        }
    }

    std::vector<std::uint8_t> marks_;
};

/// The T value of every live entity that holds T and `With` now, by entity index:
/// one query for a whole system run instead of a look-up per entity, for a system
/// that changes an entity's T only while it handles that entity.
template <typename T, typename With>
class ValuesByIndex {
  public:
    static ValuesByIndex of(const engine_ecs::world::World& world) {
        ValuesByIndex out;
        for (const auto& [e, value, with] : world.collect2<T, With>()) {
            if (e.index >= out.values_.size()) {
                out.values_.resize(static_cast<std::size_t>(e.index) + 1);
                out.present_.resize(static_cast<std::size_t>(e.index) + 1, 0);
            }
            out.values_[e.index] = value;
            out.present_[e.index] = 1;
        }
        return out;
    }

    /// The value the live entity `id` held, or null.
    const T* find(engine_ecs::entity::EntityId id) const {
        return id.index < present_.size() && present_[id.index] != 0 ? &values_[id.index] : nullptr;
    }

  private:
    std::vector<T> values_;
    std::vector<std::uint8_t> present_;
};

}  // namespace engine_sim::demo
