#pragma once
// The effects step: the simulation records no visual effects, so once per drawn
// frame the game ages its particles and ground decals by the ticks that passed and
// derives new ones from the world (muzzle flashes, explosions with smoke, dust and
// a crater, tracers, dust and tracks behind moving units, puffs for new units and
// buildings, dust at docked harvesters, the glow of a war factory that released a
// unit). Also answers whether the tick just completed saw fighting, and the screen
// shake for its explosions.
//
// The step runs between whole simulation steps: the world's tick has already moved
// past the tick just completed, so an explosion of that tick carries start tick
// (world tick - 1) and a shot fired in it has 5 flight ticks left.

#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/render/iso.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/effekte/decals.hpp"
#include "spiele/revidaror/particles.hpp"

namespace morvane::effekte {

/// For each unit (by entity index) the position, in tiles, where it last left a track.
using TrackPoints = std::vector<std::tuple<std::uint32_t, float, float>>;
/// War factories (by entity index) that glow until the given tick.
using BuildingGlow = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

/// The effects cell (particles, decals, glows) relative to the game's first cell of sheet 0.
inline constexpr std::uint32_t kEffectCellOffset = 65;
/// Elapsed ticks a single step ages the effects by at most.
inline constexpr std::uint64_t kMaxCatchUp = 120;
/// Ticks a war factory glows after releasing a unit.
inline constexpr std::uint64_t kGlowTicks = 45;
/// Ticks of the screen shake of an explosion.
inline constexpr std::uint64_t kShakeTicks = 24;

/// Ages the effects from `previous` to the world's tick and spawns what the world shows;
/// returns the tick the effects have caught up with. Nothing happens when no tick passed.
std::uint64_t advance(revidaror::particles::ParticleField& particles, decals::DecalField& decals,
                      const engine_sim::world::World& world,
                      const engine_render::iso::IsoView& view, std::uint32_t effect_cell,
                      std::uint64_t previous, TrackPoints& track_points,
                      std::vector<std::uint32_t>& known_units,
                      std::vector<std::uint32_t>& known_buildings, BuildingGlow& building_glow);

/// True when an explosion began or a shot was fired in the tick just completed.
bool frischer_kampf(const engine_sim::world::World& world);

/// The screen shake for the explosions of the tick just completed; none without any.
std::optional<engine_app::game::Shake> shake_for(const engine_sim::world::World& world);

}  // namespace morvane::effekte
