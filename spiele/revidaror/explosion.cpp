/*
 * Derives an explosion's frame and its end from the start tick and the current tick alone, so no
 * running state needs updating. Drawing and removal share the same age and lifetime helpers, so
 * the last frame ends on the tick that removes the entity.
 */
#include "spiele/revidaror/explosion.hpp"

#include <tuple>
#include <vector>

#include "engine/core/panic.hpp"
#include "engine/render/explosion_clip.hpp"

namespace revidaror::explosion {

namespace {

engine_render::anim::Clip the_clip() {
    auto clip = engine_render::atlas::explosion_clip(kTicksPerFrame);
    if (!clip.ok()) engine_core::panic("the explosion clip has cells and a positive tick");
    return std::move(clip).value();
}

// The subtraction is unsigned: without the test, start 10 and now 8 would wrap to a huge age and
// expire the explosion at once.
std::uint64_t age_of(std::uint64_t start, std::uint64_t now) { return now >= start ? now - start : 0; }

std::uint64_t lifetime_of(const engine_render::anim::Clip& clip) {
    return static_cast<std::uint64_t>(clip.cells.size()) * clip.ticks_per_frame;
}

}  // namespace

void Explosion::write_checksum(engine_core::checksum::ChecksumHasher& hasher) const { hasher.write_u64(start); }

std::optional<std::uint32_t> explosion_cell(std::uint64_t start, std::uint64_t now) {
    const engine_render::anim::Clip clip = the_clip();
    const std::uint64_t age = age_of(start, now);
    // With 3 cells of 5 ticks, age 14 gives index 2 and age 15 gives none. This return keeps the
    // index below the cell count.
    if (age >= lifetime_of(clip)) return std::nullopt;
    return clip.cells[(age / clip.ticks_per_frame) % clip.cells.size()];
}

std::uint64_t explosion_lifetime() { return lifetime_of(the_clip()); }

void expire_explosions(engine_sim::world::World& world, std::span<const engine_sim::command::PlayerCommand>,
                       engine_sim::events::EventLog&) {
    const std::uint64_t lifetime = lifetime_of(the_clip());
    // A world that never registered the component has nothing to expire.
    if (world.ecs.registry().find<Explosion>() == nullptr) return;
    // Collected first: despawning while walking the archetypes would move rows under us.
    const std::vector<std::tuple<engine_ecs::entity::EntityId, Explosion>> explosions =
        world.ecs.collect1<Explosion>();
    for (const auto& [entity, explosion] : explosions) {
        if (age_of(explosion.start, world.tick) >= lifetime) (void)world.ecs.despawn(entity);
    }
}

}  // namespace revidaror::explosion
