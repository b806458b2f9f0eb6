#pragma once
// The translation a merge hands back: source entity ids paired with the ids
// their copies received, sorted by source id.

#include <optional>
#include <utility>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/ecs/entity.hpp"

namespace engine_ecs::remap {

using entity::EntityId;

class EntityRemap {
  public:
    EntityRemap() = default;

    /// Sorts the pairs by source id; refuses two pairs with the same source.
    static engine_core::Result<EntityRemap> from_pairs(
        std::vector<std::pair<EntityId, EntityId>> pairs);

    /// The target of `source`, or none when the merge did not carry it over.
    std::optional<EntityId> resolve(EntityId source) const;
    /// The target of `source`, or INVALID_ARGUMENT naming the unresolved source.
    engine_core::Result<EntityId> resolve_or_err(EntityId source) const;

    const std::vector<std::pair<EntityId, EntityId>>& pairs() const { return pairs_; }
    std::size_t size() const { return pairs_.size(); }
    bool empty() const { return pairs_.empty(); }

  private:
    std::vector<std::pair<EntityId, EntityId>> pairs_;
};

}  // namespace engine_ecs::remap
