/*
 * Each draw advances the one stored generator state, so the order of calls decides what every draw
 * returns.
 */
#include "engine/sim/world.hpp"

namespace engine_sim::world {

World::World(engine_core::time::TickRate rate, std::uint64_t world_seed)
    : rng_state(engine_core::pcg32::seed_state(world_seed, kRngIncrement)),
      rng_increment(kRngIncrement),
      seed(world_seed),
      tick_rate(rate) {}

std::uint32_t World::draw_u32() { return engine_core::pcg32::next_u32(rng_state, rng_increment); }

float World::draw_unit_f32() { return engine_core::pcg32::next_f32(rng_state, rng_increment); }

std::uint32_t World::draw_below_3() {
    // 2^32 leaves remainder 1 when divided by 3, so dropping the top value keeps 0, 1 and 2
    // equally likely.
    std::uint32_t draw = draw_u32();
    while (draw == 0xffffffffu) draw = draw_u32();
    return draw % 3u;
}

}  // namespace engine_sim::world
