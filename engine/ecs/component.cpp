/*
 * Lists the ids in a mask, prints id lists, and numbers component types: a new type's id is the
 * count of names registered before it.
 */
#include "engine/ecs/component.hpp"

#include <fmt/format.h>

namespace engine_ecs::component {

std::vector<ComponentId> ComponentMask::ids() const {
    std::vector<ComponentId> out;
    // Bits are tested from 0 upwards, which makes the list ascending: bits = 9 gives ids 0 and 3,
    // and an empty mask gives an empty list.
    for (unsigned n = 0; n < 64; ++n) {
        if ((bits >> n) & 1u) out.push_back(static_cast<ComponentId>(n));
    }
    return out;
}

std::string debug_ids(const std::vector<ComponentId>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("ComponentId({})", ids[i]);
    }
    out += "]";
    return out;
}

engine_core::Result<ComponentId> ComponentRegistry::register_key(TypeKey key,
                                                                 std::string_view name) {
    // A known key gets its first id back, even when the registry is full, and the name passed this
    // time is ignored.
    if (const ComponentId* id = find(key)) return *id;
    const std::size_t n = names_.size();
    if (n >= kMaxComponentTypes) {
        return engine_core::EngineError(engine_core::ErrorCode::TooManyComponentTypes,
                                        fmt::format("a world may hold at most {} component types, "
                                                    "and {} are already registered; "
                                                    "{} does not fit",
                                                    kMaxComponentTypes, n, name))
            .with_hint("the archetype mask is a u64; merge components rather than widening it");
    }
    // Both lists grow together because the id indexes each of them. Only a view of the name is
    // kept, so its characters must outlive the registry.
    names_.push_back(name);
    keys_.push_back(key);
    return static_cast<ComponentId>(n);
}

}  // namespace engine_ecs::component
