#include "spiele/morvane/effekte/effekte.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/visit.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::effekte {

namespace {

using engine_ecs::entity::EntityId;
using revidaror::particles::Emission;
using revidaror::particles::Rgba;

constexpr Rgba rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

constexpr std::uint8_t kBright = 0;
constexpr std::uint8_t kSmokeGroup = 1;
constexpr std::uint8_t kDustGroup = 2;

Emission flash(std::uint32_t count, std::uint32_t cell) {
    return {count, 1.5f, 4.0f,   8, 16, rgba(255, 230, 150, 255), rgba(255, 90, 20, 0),
            2,     cell, kBright};
}
Emission smoke(std::uint32_t count, std::uint32_t cell) {
    return {count, 0.2f, 1.0f,       40, 70, rgba(180, 180, 185, 160), rgba(60, 60, 65, 0),
            6,     cell, kSmokeGroup};
}
Emission dust(std::uint32_t count, std::uint32_t cell) {
    return {count, 0.5f, 1.8f,      20, 36, rgba(190, 170, 130, 140), rgba(120, 105, 80, 0),
            4,     cell, kDustGroup};
}

struct TracerLook {
    float arc;
    std::uint32_t size;
    std::uint32_t green;
    std::uint32_t blue;
};
constexpr std::array<TracerLook, 5> kTracers{{
    {1.8f, 2, 250, 210},
    {2.8f, 3, 240, 190},
    {4.0f, 4, 220, 150},
    {4.0f, 4, 220, 150},
    {4.0f, 4, 220, 150},
}};

// Warheads past the table's end are drawn like the heaviest one.
const TracerLook& tracer_look(std::uint8_t warhead) {
    return kTracers[std::min<std::size_t>(warhead, kTracers.size() - 1)];
}

Emission tracer(const TracerLook& look, std::uint32_t cell) {
    const Rgba colour = rgba(255, look.green, look.blue, 255);
    return {1, 0.0f, 0.0f, 1, 1, colour, colour, look.size, cell, kBright};
}

constexpr std::uint32_t kShotFreshTicks = 5;
constexpr float kShotFlightTicks = 6.0f;
constexpr float kTrackStep = 0.06f;
constexpr float kGlowReach = 3.5f;
constexpr std::uint64_t kDockingDustEvery = 18;

struct Spawner {
    revidaror::particles::ParticleField& particles;
    const engine_render::iso::IsoView& view;

    std::pair<float, float> image_point(float x, float y) const {
        const auto [px, py] = view.point_on_image(x, y);
        return {static_cast<float>(px), static_cast<float>(py)};
    }
    void at(float x, float y, const Emission& emission) {
        const auto [px, py] = image_point(x, y);
        particles.emit(px, py, emission);
    }
};

// An explosion of the tick just completed began one tick before the world's tick.
bool began_last_tick(const revidaror::explosion::Explosion& explosion, std::uint64_t tick) {
    return tick != 0 && explosion.start == tick - 1;
}

std::uint64_t explosions_of_last_tick(const engine_sim::world::World& world) {
    std::uint64_t n = 0;
    systems::visit<revidaror::explosion::Explosion>(world.ecs,
                                                    [&](EntityId, const auto& explosion) {
                                                        if (began_last_tick(explosion, world.tick))
                                                            ++n;
                                                    });
    return n;
}

float distance(float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    return std::sqrt(dx * dx + dy * dy);
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t index) {
    return std::find(list.begin(), list.end(), index) != list.end();
}

void glow_nearest_factory(const engine_sim::world::World& world, const parts::Position& unit,
                          std::uint64_t tick, BuildingGlow& glow) {
    const auto& ecs = world.ecs;
    std::optional<std::uint32_t> best;
    float best_distance = 0.0f;
    systems::visit<parts::Building>(ecs, [&](EntityId id, const parts::Building& building) {
        if (building.kind != parts::BuildingKind::Waffenfabrik) return;
        const parts::Position* pos = ecs.get<parts::Position>(id);
        if (pos == nullptr) return;
        const float d = distance(pos->x + 1.0f, pos->y + 1.0f, unit.x, unit.y);
        if (!best || d < best_distance) {
            best = id.index;
            best_distance = d;
        }
    });
    if (!best || !(best_distance <= kGlowReach)) return;
    const std::uint64_t until = tick + kGlowTicks;
    for (auto& [index, glow_until] : glow) {
        if (index == *best) {
            glow_until = std::max(glow_until, until);
            return;
        }
    }
    glow.emplace_back(*best, until);
}

}  // namespace

std::uint64_t advance(revidaror::particles::ParticleField& particles, decals::DecalField& decals,
                      const engine_sim::world::World& world,
                      const engine_render::iso::IsoView& view, std::uint32_t effect_cell,
                      std::uint64_t previous, TrackPoints& track_points,
                      std::vector<std::uint32_t>& known_units,
                      std::vector<std::uint32_t>& known_buildings, BuildingGlow& building_glow) {
    const std::uint64_t tick = world.tick;
    if (tick <= previous) return previous;
    const auto elapsed = static_cast<std::uint32_t>(std::min(tick - previous, kMaxCatchUp));
    particles.tick_n(elapsed);
    decals.tick_n(elapsed);

    const auto& ecs = world.ecs;
    Spawner spawn{particles, view};

    // Muzzle flashes of the shots fired in the tick just completed.
    systems::visit<parts::Shot>(ecs, [&](EntityId, const parts::Shot& shot) {
        if (shot.ticks_left != kShotFreshTicks) return;
        if (const parts::Position* source = ecs.get<parts::Position>(shot.source)) {
            spawn.at(source->x, source->y, flash(6, effect_cell));
        }
    });

    // Explosions of the tick just completed.
    systems::visit<revidaror::explosion::Explosion>(ecs, [&](EntityId id, const auto& explosion) {
        if (!began_last_tick(explosion, tick)) return;
        const parts::Position* pos = ecs.get<parts::Position>(id);
        if (pos == nullptr) return;
        const auto [px, py] = spawn.image_point(pos->x, pos->y);
        particles.emit(px, py, flash(16, effect_cell));
        particles.emit(px, py, smoke(6, effect_cell));
        particles.emit(px, py, dust(10, effect_cell));
        decals.crater(px, py);
    });

    // Tracers along the shots in flight, lifted on an arc.
    const float tile_height = static_cast<float>(view.grid.tile_height);
    systems::visit<parts::Shot>(ecs, [&](EntityId, const parts::Shot& shot) {
        if (shot.ticks_left > kShotFreshTicks) return;
        const parts::Position* s = ecs.get<parts::Position>(shot.source);
        const parts::Position* d = ecs.get<parts::Position>(shot.target);
        if (s == nullptr || d == nullptr) return;
        const float t = 1.0f - static_cast<float>(shot.ticks_left) / kShotFlightTicks;
        const auto [px, py] = spawn.image_point(s->x + (d->x - s->x) * t, s->y + (d->y - s->y) * t);
        const TracerLook& look = tracer_look(shot.warhead);
        particles.emit(px, py - look.arc * t * (1.0f - t) * tile_height, tracer(look, effect_cell));
    });

    // Dust and tracks behind moving units.
    systems::visit<parts::Unit, parts::Position>(
        ecs, [&](EntityId id, const parts::Unit&, const parts::Position& pos) {
            auto point =
                std::find_if(track_points.begin(), track_points.end(),
                             [&](const auto& entry) { return std::get<0>(entry) == id.index; });
            if (point == track_points.end()) {
                track_points.emplace_back(id.index, pos.x, pos.y);
                return;
            }
            auto& [index, tx, ty] = *point;
            if (!(distance(tx, ty, pos.x, pos.y) > kTrackStep)) return;
            const auto [px, py] = spawn.image_point(pos.x, pos.y);
            particles.emit(px, py, dust(2, effect_cell));
            decals.track(px, py);
            tx = pos.x;
            ty = pos.y;
        });

    // Puffs for units that have just appeared; a war factory beside one glows.
    std::vector<std::uint32_t> units_now;
    systems::visit<parts::Unit, parts::Position>(
        ecs, [&](EntityId id, const parts::Unit&, const parts::Position& pos) {
            units_now.push_back(id.index);
            if (contains(known_units, id.index)) return;
            spawn.at(pos.x, pos.y, dust(6, effect_cell));
            glow_nearest_factory(world, pos, tick, building_glow);
        });
    known_units = std::move(units_now);

    // Puffs for buildings that have just appeared.
    std::vector<std::uint32_t> buildings_now;
    systems::visit<parts::Building>(ecs, [&](EntityId id, const parts::Building&) {
        buildings_now.push_back(id.index);
        if (contains(known_buildings, id.index)) return;
        const parts::Position* pos = ecs.get<parts::Position>(id);
        if (pos == nullptr) return;
        const auto [px, py] = spawn.image_point(pos->x, pos->y);
        particles.emit(px, py, dust(12, effect_cell));
        particles.emit(px, py, smoke(4, effect_cell));
    });
    known_buildings = std::move(buildings_now);

    // Dust at harvesters unloading at a refinery.
    if (tick % kDockingDustEvery == 0) {
        systems::visit<parts::Docking, parts::Position>(
            ecs, [&](EntityId, const parts::Docking&, const parts::Position& pos) {
                spawn.at(pos.x, pos.y, dust(3, effect_cell));
            });
    }

    std::erase_if(building_glow, [&](const auto& entry) { return entry.second <= tick; });
    return tick;
}

bool frischer_kampf(const engine_sim::world::World& world) {
    if (explosions_of_last_tick(world) > 0) return true;
    bool fired = false;
    systems::visit<parts::Shot>(world.ecs, [&](EntityId, const parts::Shot& shot) {
        if (shot.ticks_left == kShotFreshTicks) fired = true;
    });
    return fired;
}

std::optional<engine_app::game::Shake> shake_for(const engine_sim::world::World& world) {
    const std::uint64_t n = explosions_of_last_tick(world);
    if (n == 0) return std::nullopt;
    return engine_app::game::Shake{kShakeTicks,
                                   static_cast<float>(std::min<std::uint64_t>(n + 3, 8))};
}

}  // namespace morvane::effekte
