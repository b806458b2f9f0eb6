/*
 * These systems share one signature, though none of them reads the commands or writes the log.
 * They pass state through components: a hit sets Lifetime to 0, and expire_lifetimes then despawns
 * that projectile.
 */
#pragma once
// The skirmish demo's combat systems: cooldowns, firing, hits, lifetimes, deaths.

#include <span>

#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::combat {

// A Cooldown of 25 lasts 25 calls: 24 lower it to 1, the next removes it.
void advance_cooldowns(world::World& world, std::span<const command::PlayerCommand> commands,
                       events::EventLog& log);
void fire_projectiles(world::World& world, std::span<const command::PlayerCommand> commands,
                      events::EventLog& log);
void resolve_hits(world::World& world, std::span<const command::PlayerCommand> commands,
                  events::EventLog& log);
void expire_lifetimes(world::World& world, std::span<const command::PlayerCommand> commands,
                      events::EventLog& log);
void despawn_dead(world::World& world, std::span<const command::PlayerCommand> commands,
                  events::EventLog& log);

}  // namespace engine_sim::combat
