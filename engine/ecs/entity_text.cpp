/*
 * Reads an entity id out of already parsed JSON or RON. Both readers fetch two 32-bit integers and
 * return the first error they meet. Neither asks an allocator, so the id returned may name an
 * entity that is not live.
 */
#include "engine/ecs/entity_text.hpp"

namespace engine_ecs::entity {

namespace json = engine_core::json;
namespace ron = engine_core::ron;

namespace {
// Shared by both readers; the names must match those passed to require below.
constexpr std::string_view kFields[] = {"index", "generation"};
}

engine_core::Result<EntityId> read_entity_id_json(const json::Value& value) {
    if (value.is_array()) {
        // Counted before anything is built: a refused id of millions of elements
        // must not cost a value each.
        const std::size_t count = value.size();
        // [4] is refused here and [4,0,9] on the next line, each with its own wording of what was
        // expected. Past both tests, items[0] and items[1] exist.
        if (count < 2) return json::invalid_length(value, count, "struct EntityId with 2 elements");
        if (count > 2) return json::invalid_length(value, count, "2 elements in sequence");
        const auto& items = value.items();
        ENGINE_TRY_ASSIGN(const std::uint32_t index, json::get_int<std::uint32_t>(items[0]));
        ENGINE_TRY_ASSIGN(const std::uint32_t generation, json::get_int<std::uint32_t>(items[1]));
        return EntityId{index, generation};
    }
    // Every value that is not an array comes here, so refusing a wrong kind of value is left to
    // Fields::read.
    ENGINE_TRY_ASSIGN(json::Fields fields,
                      json::Fields::read(value, "struct EntityId", kFields, json::Unknown::Ignore));
    ENGINE_TRY_ASSIGN(const json::Value& index_v, fields.require("index"));
    ENGINE_TRY_ASSIGN(const json::Value& generation_v, fields.require("generation"));
    ENGINE_TRY_ASSIGN(const std::uint32_t index, json::get_int<std::uint32_t>(index_v));
    ENGINE_TRY_ASSIGN(const std::uint32_t generation, json::get_int<std::uint32_t>(generation_v));
    return EntityId{index, generation};
}

engine_core::Result<EntityId> read_entity_id_ron(const ron::Decoder& decoder,
                                                 const ron::Value& value) {
    // There is no separate branch for sequences as in the JSON reader; the decoder gets the value
    // whatever its shape.
    ENGINE_TRY_ASSIGN(ron::Fields fields,
                      decoder.fields(value, "EntityId", kFields, ron::Unknown::Skip));
    ENGINE_TRY_ASSIGN(const ron::Value& index_v, fields.require("index"));
    ENGINE_TRY_ASSIGN(const ron::Value& generation_v, fields.require("generation"));
    ENGINE_TRY_ASSIGN(const std::uint32_t index, decoder.integer<std::uint32_t>(index_v));
    ENGINE_TRY_ASSIGN(const std::uint32_t generation, decoder.integer<std::uint32_t>(generation_v));
    return EntityId{index, generation};
}

}  // namespace engine_ecs::entity
