#pragma once
// The typed queries of the world: copies of the rows of every entity that holds the
// requested component types, archetype by archetype in ascending mask order and by
// entity index within each archetype. Included by world.hpp.

#include <algorithm>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/ecs/world.hpp"

namespace engine_ecs::world {

template <component::Component T>
ComponentId World::component_id_of() const {
    const ComponentId* found = registry_.find<T>();
    if (found == nullptr)
        engine_core::panic("component_id_of is only called after mask_of confirmed registration");
    return *found;
}

template <typename... Ts>
std::vector<std::tuple<EntityId, Ts...>> World::collect(std::string_view missing_column) const {
    std::vector<std::tuple<EntityId, Ts...>> out;
    // mask_of: every type must be registered, else the query is empty.
    const ComponentId* found[] = {registry_.find<Ts>()...};
    ComponentMask query;
    for (const ComponentId* id : found) {
        if (id == nullptr) return out;
        query = query.with(*id);
    }
    for (const std::uint32_t index : archetype_order_) {
        const Archetype& arch = archetypes_[index];
        if (!arch.mask().covers(query) || arch.rows() == 0) continue;
        std::size_t k = 0;
        auto column_of = [&](auto tag) {
            using U = typename decltype(tag)::type;
            const std::optional<std::size_t> slot = arch.column_slot(*found[k++]);
            if (!slot) engine_core::panic(missing_column);
            return arch.column<U>(*slot);
        };
        // Brace initialisation evaluates the columns in argument order.
        const std::tuple<archetype::ColumnView<Ts>...> columns{
            column_of(std::type_identity<Ts>{})...};
        const archetype::ColumnView<EntityId> entities = arch.entities();
        const std::size_t rows = entities.size();
        std::apply(
            [&](const auto&... column) {
                if (((column.size() != rows) || ...)) {
                    engine_core::panic("a column holds one value for every row of its archetype");
                }
            },
            columns);
        if (out.capacity() < out.size() + rows)
            out.reserve(std::max(out.size() + rows, 2 * out.capacity()));
        // The rows before the archetype's gap, then those behind it, each one contiguous
        // run read through plain pointers, so appending to `out` cannot be thought to
        // move the sources.
        for (int run = 0; run < 2; ++run) {
            const std::span<const EntityId> ids_run = entities.run(run);
            const EntityId* ids = ids_run.data();
            const std::size_t n = ids_run.size();
            std::apply(
                [&](const auto&... column) {
                    std::vector<std::tuple<EntityId, Ts...>>& rows_out = out;
                    [&rows_out, ids, n](const auto*... data) {
                        for (std::size_t r = 0; r < n; ++r)
                            rows_out.emplace_back(ids[r], data[r]...);
                    }(column.run(run).data()...);
                },
                columns);
        }
    }
    return out;
}

template <component::CopyableComponent T>
std::vector<std::tuple<EntityId, T>> World::collect1() const {
    return collect<T>("a matching archetype has a column for every component of the mask");
}

template <component::CopyableComponent A, component::CopyableComponent B>
std::vector<std::tuple<EntityId, A, B>> World::collect2() const {
    return collect<A, B>("column exists");
}

template <component::CopyableComponent A, component::CopyableComponent B,
          component::CopyableComponent C>
std::vector<std::tuple<EntityId, A, B, C>> World::collect3() const {
    return collect<A, B, C>("column exists");
}

}  // namespace engine_ecs::world
