#pragma once
// Explosions: entities with a position and the tick they began, drawn by the
// presentation and removed once the explosion clip has played.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/core/checksum.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"

namespace revidaror::explosion {

/// Ticks each frame of the explosion clip is shown; the clip has three frames.
inline constexpr std::uint32_t kTicksPerFrame = 5;

struct Explosion {
    static constexpr std::string_view name = "revidaror::explosion::Explosion";
    /// The simulation tick at which the explosion began.
    std::uint64_t start = 0;
    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const;
    bool operator==(const Explosion&) const = default;
};

/// The atlas cell to draw for an explosion that began at `start`, at tick `now`;
/// none once the clip has run out. A `now` before `start` counts as age 0.
std::optional<std::uint32_t> explosion_cell(std::uint64_t start, std::uint64_t now);

/// Ticks an explosion lives: the clip's frames times its ticks per frame.
std::uint64_t explosion_lifetime();

/// System: despawns every explosion whose age has reached the clip's length.
void expire_explosions(engine_sim::world::World& world,
                       std::span<const engine_sim::command::PlayerCommand> commands,
                       engine_sim::events::EventLog& log);

}  // namespace revidaror::explosion
