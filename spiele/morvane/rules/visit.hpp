#pragma once
// Walks the entities that hold given components in query order (archetypes by
// ascending mask, rows by entity index) without copying the components. The
// callback gets const references that stay valid only while the world does not
// change, so it must not insert, remove, spawn or despawn anything; systems that
// change the world collect what they need first.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/ecs/world.hpp"

namespace morvane::systems {

namespace detail {

template <typename... Ts, typename F, std::size_t... I>
void visit_rows(const engine_ecs::world::World& ecs, F& f, std::index_sequence<I...>) {
    const engine_ecs::component::ComponentId* found[] = {ecs.registry().template find<Ts>()...};
    engine_ecs::component::ComponentMask query;
    for (const auto* id : found) {
        if (id == nullptr) return;
        query = query.with(*id);
    }
    for (const std::uint32_t index : ecs.archetype_order()) {
        const auto& arch = ecs.archetypes()[index];
        const auto& entities = arch.entities();
        if (entities.empty() || !arch.mask().covers(query)) continue;
        const std::tuple<engine_ecs::archetype::ColumnView<Ts>...> columns{
            arch.template column<Ts>(*arch.column_slot(*found[I]))...};
        for (std::size_t row = 0; row < entities.size(); ++row) f(entities[row], std::get<I>(columns)[row]...);
    }
}

}  // namespace detail

/// Calls f(id, const A&, const B&, ...) for every entity holding all of the types.
template <typename... Ts, typename F>
void visit(const engine_ecs::world::World& ecs, F&& f) {
    detail::visit_rows<Ts...>(ecs, f, std::index_sequence_for<Ts...>{});
}

/// The ids of the entities holding all of the types, in query order.
template <typename... Ts>
std::vector<engine_ecs::entity::EntityId> ids_with(const engine_ecs::world::World& ecs) {
    std::vector<engine_ecs::entity::EntityId> out;
    visit<Ts...>(ecs, [&](engine_ecs::entity::EntityId id, const Ts&...) { out.push_back(id); });
    return out;
}

}  // namespace morvane::systems
