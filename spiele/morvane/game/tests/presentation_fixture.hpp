/*
 * Builders for small worlds that tests fill by hand, plus one full match on the built-in map. A
 * test starts from empty_world, where the game's components are registered, and adds entities
 * through unit, building or explosion, which all end in spawn. Every setup step goes through
 * expect, so a failed step is reported where it happens and not later as a puzzling test result.
 * builtin_match goes through shared_game, whose state outlives each test.
 */
#pragma once
// Small hand-made match worlds for the presentation tests, and one game object
// shared by every test of a file (building it synthesises the music).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/result.hpp"
#include "engine/render/iso.hpp"
#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::testing {

using engine_ecs::entity::EntityId;
using engine_sim::world::World;

// Created on the first call and never deleted. Fields a test changes stay changed for the next
// one, so a test must restore what others rely on.
inline game::Morvane& shared_game() {
    static game::Morvane* game = new game::Morvane();
    return *game;
}

// Registration comes before any spawn, because the inserts there use these component types.
inline World empty_world() {
    World world(engine_core::expect(engine_core::time::TickRate::create(60), "tick rate"), 1);
    engine_core::expect(game::register_components(world), "components register");
    return world;
}

// The fold inserts the parts in argument order and checks each insert by itself. An entity gets
// exactly the parts passed, so a test can leave out a position on purpose.
template <typename... Parts>
EntityId spawn(World& world, Parts... parts) {
    EntityId id = world.ecs.spawn();
    (engine_core::expect(world.ecs.insert(id, std::move(parts)), "component inserts"), ...);
    return id;
}

inline EntityId unit(World& world, std::uint8_t owner, float x, float y,
                     parts::UnitKind kind = parts::UnitKind::Schuetze) {
    return spawn(world, parts::Unit{kind}, parts::Owner{owner}, parts::Position{x, y});
}

inline EntityId building(World& world, std::uint8_t owner, float x, float y,
                         parts::BuildingKind kind = parts::BuildingKind::Basis) {
    parts::Building b;
    // Only the kind is set; the other fields of the building keep their defaults.
    b.kind = kind;
    return spawn(world, std::move(b), parts::Owner{owner}, parts::Position{x, y});
}

inline EntityId explosion(World& world, std::uint64_t start, float x, float y) {
    return spawn(world, revidaror::explosion::Explosion{start}, parts::Position{x, y});
}

/// A 16 × 8 view of `width` × `height` pixels centred on tile (column, row).
inline engine_render::iso::IsoView view_on(std::int32_t column, std::int32_t row,
                                           std::uint32_t width = 320, std::uint32_t height = 200) {
    return engine_render::iso::IsoView::with_zoom(engine_render::iso::IsoGrid::create(16, 8), width,
                                                  height, column, row, 1);
}

/// A match world on the built-in map, built by the shared game object.
inline World builtin_match() {
    game::Morvane& game = shared_game();
    const engine_assets::terrain::Terrain map =
        engine_core::expect(engine_assets::terrain::Terrain::parse_text(
                                std::string(game.default_map_text()), "<built in>"),
                            "map parses");
    const std::vector<std::uint8_t> computers{1};
    engine_app::game::BuildArgs args{map, computers, {}, 481516, 60, 0};
    return engine_core::expect(game.build(args), "match builds");
}

// Turns a long byte buffer into a short hex text, so two buffers can be compared or pinned in one
// line.
inline std::string digest(const std::vector<std::uint8_t>& bytes) {
    engine_core::checksum::ChecksumHasher hasher;
    hasher.write_bytes(std::span<const std::uint8_t>(bytes));
    return engine_core::checksum::to_hex64(hasher.finish());
}

}  // namespace morvane::testing
