#pragma once
// The read-only text forms of an entity id.
//   JSON: {"index":4,"generation":0} (members in either order, others ignored) or [4,0].
//   RON:  EntityId(index: 7, generation: 2), the struct name optional, other fields skipped.

#include "engine/core/json_read.hpp"
#include "engine/core/result.hpp"
#include "engine/core/ron_decode.hpp"
#include "engine/ecs/entity.hpp"

namespace engine_ecs::entity {

engine_core::Result<EntityId> read_entity_id_json(const engine_core::json::Value& value);
engine_core::Result<EntityId> read_entity_id_ron(const engine_core::ron::Decoder& decoder,
                                                 const engine_core::ron::Value& value);

}  // namespace engine_ecs::entity
