/*
 * Builds a lookup table once as a sorted vector and then answers each query by binary search, so
 * resolving costs logarithmic time and the table is not modified after construction.
 */
#include "engine/ecs/remap.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace engine_ecs::remap {

engine_core::Result<EntityRemap> EntityRemap::from_pairs(
    std::vector<std::pair<EntityId, EntityId>> pairs) {
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Sorting has made equal sources neighbours, so one pass over adjacent pairs finds any
    // duplicate: sources 7, 3, 7 become 3, 7, 7 and i = 2 matches. Empty and single-pair input
    // skips the loop.
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        if (pairs[i - 1].first == pairs[i].first) {
            return engine_core::EngineError(
                engine_core::ErrorCode::InvalidArgument,
                fmt::format("an entity remap holds two targets for source id {}; a reference to it "
                            "could not be "
                            "resolved unambiguously",
                            pairs[i].first.to_text()));
        }
    }
    EntityRemap out;
    out.pairs_ = std::move(pairs);
    return out;
}

std::optional<EntityId> EntityRemap::resolve(EntityId source) const {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), source,
                               [](const auto& pair, const EntityId& s) { return pair.first < s; });
    // The search yields the first source not less than the one asked for, which may be a different
    // id: with sources 3 and 7, asking for 5 lands on 7. The end check must precede the
    // dereference.
    if (it == pairs_.end() || it->first != source) return std::nullopt;
    return it->second;
}

engine_core::Result<EntityId> EntityRemap::resolve_or_err(EntityId source) const {
    // Tests presence only; the target's own value is not examined.
    if (auto target = resolve(source)) return *target;
    return engine_core::EngineError(
               engine_core::ErrorCode::InvalidArgument,
               fmt::format("a merged reference points at source entity {}, which the merge did not "
                           "carry over; "
                           "leaving it would be a silent pointer into a foreign entity",
                           source.to_text()))
        .with_hint(
            "merge every entity a carried reference can name, or clear the reference before "
            "merging");
}

}  // namespace engine_ecs::remap
