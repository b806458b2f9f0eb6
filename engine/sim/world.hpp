#pragma once
// The simulation world: everything one deterministic run holds (entity world,
// navigation data, tick, seeded PCG32 generator and rate), and its full snapshot.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/compact.hpp"
#include "engine/core/pcg32.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/ecs/world.hpp"
#include "engine/sim/nav.hpp"

namespace engine_ecs::snapshot {
class SnapshotRegistry;
}

namespace engine_sim::world {

/// The increment of every world's generator.
inline constexpr std::uint64_t kRngIncrement = engine_core::pcg32::kIncrement;

class World {
public:
    /// A new world: empty entity world and grid, tick 0, generator seeded from `seed`.
    World(engine_core::time::TickRate tick_rate, std::uint64_t seed);

    World(const World&) = delete;
    World& operator=(const World&) = delete;
    World(World&&) noexcept = default;
    World& operator=(World&&) noexcept = default;

    engine_ecs::world::World ecs;
    engine_sim::nav::NavGrid nav;
    engine_sim::nav::PathScratch scratch;
    engine_sim::nav::FlowFieldCache flow_cache;
    std::uint64_t tick = 0;
    std::uint64_t rng_state = 0;
    std::uint64_t rng_increment = kRngIncrement;
    /// Kept for reports; the generator never reads it again.
    std::uint64_t seed = 0;
    engine_core::time::TickRate tick_rate;

    // Draws from the world's generator; each reads and advances `rng_state`.
    /// One 32-bit draw (XSH-RR output of the old state).
    std::uint32_t draw_u32();
    /// A float in [0, 1): (draw >> 8) * 2^-24.
    float draw_unit_f32();
    /// A whole number below 3: draws of 0xffffffff are thrown away, then the draw mod 3.
    std::uint32_t draw_below_3();

    /// The full snapshot bytes; the registry must cover every component the entities hold.
    engine_core::Result<std::vector<std::uint8_t>> save_full(
        const engine_ecs::snapshot::SnapshotRegistry& registry) const;
    /// Restores a full snapshot into this world, which must be freshly made and have
    /// the saved world's component types registered in the same order. After a failure
    /// past the decoding step the world is partly replaced and must be discarded.
    engine_core::Result<void> load_full(const engine_ecs::snapshot::SnapshotRegistry& registry,
                                        std::span<const std::uint8_t> bytes);
};

/// The record a full snapshot encodes, fields in byte order.
struct FullSnapshot {
    std::vector<std::uint8_t> world;
    std::uint64_t tick = 0;
    std::uint64_t rng_state = 0;
    std::uint64_t rng_increment = 0;
    engine_sim::nav::NavGrid nav;
    std::uint64_t seed = 0;
    std::uint32_t tick_rate_hz = 0;

    void encode(engine_core::compact::Writer& writer) const;
    /// Never reserves more than the remaining bytes can hold.
    static engine_core::Result<FullSnapshot> decode(engine_core::compact::Reader& reader);

    bool operator==(const FullSnapshot&) const = default;
};

}  // namespace engine_sim::world
