// Match set-up: a new match world from a map, with the field, the computer players,
// both treasuries, and each player's base and three opening riflemen.
#include <string>

#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/rules/delivery.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/placement.hpp"
#include "spiele/morvane/rules/schedule.hpp"
#include "spiele/revidaror/computer.hpp"

namespace morvane::game {

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;

constexpr std::uint64_t kScratchEvents = 100'000;
// The decal store's seed lies this far from the match seed (hexadecimal DECA1).
constexpr std::uint64_t kDecalSeedOffset = 0xDECA1;
// One step towards the viewer on both axes: the bottom corner of the isometric diamond.
constexpr std::int64_t kFacingViewer = 1;

EngineError not_playable(std::string message, std::string_view hint = {}) {
    EngineError error(ErrorCode::MapNotPlayable, std::move(message));
    if (!hint.empty()) error = std::move(error).with_hint(std::string(hint));
    return error;
}

}  // namespace

void Morvane::prepare_for_map(const engine_assets::terrain::Terrain& map, std::uint64_t seed) {
    GroundCopy ground;
    ground.width = map.width();
    ground.height = map.height();
    ground.kinds.reserve(map.ground().size());
    for (engine_assets::terrain::Ground kind : map.ground()) ground.kinds.push_back(static_cast<std::uint8_t>(kind));
    match_ground = std::move(ground);

    props = look::prop_field(map);

    grid_width = map.width();
    grid_height = map.height();
    const std::size_t tiles = static_cast<std::size_t>(map.width()) * map.height();
    visible.assign(tiles, 0);
    explored.assign(tiles, 0);
    fog_tick.reset();

    particles.reset(seed, 0.1f);
    decals.reset(seed + kDecalSeedOffset);  // unsigned: wraps at 2^64
    effects_tick = 0;
    explosion_tick.reset();
    track_points.clear();
}

engine_core::Result<app::World> Morvane::build(const app::BuildArgs& args) {
    const engine_assets::terrain::Terrain& map = args.map;
    prepare_for_map(map, args.seed);

    const std::vector<std::uint32_t>& starts = map.starts();
    if (starts.size() < 2) {
        return not_playable("this map names " + std::to_string(starts.size()) +
                                " start positions and a match needs 2",
                            "pick a map made for this many players");
    }
    if (!map.starts_are_mutually_reachable()) {
        return not_playable("the start positions of this map cannot reach one another",
                            "a match on such a map can never be decided and would run to its step limit");
    }

    ENGINE_TRY_ASSIGN(engine_core::time::TickRate rate, engine_core::time::TickRate::create(args.tick_rate));
    app::World world(rate, args.seed);
    world.nav = morvane::systems::nav_from_terrain(map);
    ENGINE_TRY(register_components(world));

    auto& ecs = world.ecs;
    EntityId field = ecs.spawn();
    ENGINE_TRY(ecs.insert(field, parts::Field{map.width(), map.amounts()}));

    EntityId computer = ecs.spawn();
    std::vector<std::uint8_t> players(args.computers.begin(), args.computers.end());
    std::vector<std::uint8_t> levels(args.levels.begin(), args.levels.end());
    ENGINE_TRY(ecs.insert(computer, revidaror::computer::Computer::mit_stufen(std::move(players), std::move(levels))));

    for (app::PlayerId player : {app::PlayerId{0}, app::PlayerId{1}}) {
        EntityId treasury = ecs.spawn();
        ENGINE_TRY(ecs.insert(treasury, parts::Treasury{player, 1500, 0, 0}));
        ENGINE_TRY(ecs.insert(treasury, parts::ProductionQueue{}));
    }

    // Placing the opening pieces logs events nobody reads: they go to a scratch log.
    engine_sim::events::EventLog scratch{{}, kScratchEvents, 0, 0};
    const std::uint32_t width = map.width();
    const std::uint32_t tile_count = map.tile_count();
    const std::uint32_t swap = args.swap_starts & 1u;
    for (app::PlayerId player : {app::PlayerId{0}, app::PlayerId{1}}) {
        const std::uint32_t start_index = player == 0 ? swap : 1u - swap;
        const std::uint32_t tile = starts[start_index];
        std::uint32_t origin = tile;
        if (tile < tile_count) {
            const std::uint32_t column = tile % width;
            const std::uint32_t row = tile / width;
            // The 3 x 3 base stands centred on the start.
            const std::uint32_t ox = column == 0 ? 0 : column - 1;
            const std::uint32_t oy = row == 0 ? 0 : row - 1;
            origin = oy * width + ox;
            if (player == 0) start_jump = std::pair{column, row};
        } else if (player == 0) {
            start_jump.reset();
        }

        if (!build::place_building(world, player, parts::BuildingKind::Basis, origin, scratch)) {
            return not_playable("start position " + std::to_string(tile) + " of player " + std::to_string(player) +
                                    " cannot hold a base",
                                "a start position must be on buildable ground: earth, sand or road, not rubble");
        }
        // The riflemen take the free tiles in front of the base as the isometric view
        // shows it (towards growing column and row), where the base sprite never
        // hides them; behind it they could be clicked but not seen.
        std::optional<std::vector<std::uint32_t>> opening =
            build::free_tiles_toward(world, tile, 3, kFacingViewer, kFacingViewer);
        if (!opening || opening->size() < 3) {
            return not_playable("start position " + std::to_string(tile) +
                                    " has no free tile beside it for the opening infantry",
                                "a start position needs three walkable neighbours within five tiles");
        }
        for (std::uint32_t place : *opening) {
            if (place >= tile_count) return not_playable("cell " + std::to_string(place) + " is off the grid");
            const float x = static_cast<float>(place % width);
            const float y = static_cast<float>(place / width);
            if (!build::spawn_finished_unit(world, player, parts::UnitKind::Schuetze, x, y, scratch)) {
                return not_playable("player " + std::to_string(player) + " cannot be given a starting rifleman");
            }
        }
    }

    known_units.clear();
    known_buildings.clear();
    for (EntityId id : ecs.live_entities()) {
        if (ecs.get<parts::Unit>(id) != nullptr) known_units.push_back(id.index);
        if (ecs.get<parts::Building>(id) != nullptr) known_buildings.push_back(id.index);
    }
    building_glow.clear();
    return world;
}

}  // namespace morvane::game
