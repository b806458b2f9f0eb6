/*
 * Builds the list of point lights for a single frame by reading the world and projecting positions
 * through the view. Shots are added first, then explosions, then the field glow and last the
 * building lights, and the tests index the list in that order. The world is only read, and the
 * list starts empty on each call.
 */
#include "spiele/morvane/effekte/licht.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/render/lighting.hpp"
#include "spiele/morvane/effekte/leben.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/visit.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::licht {

namespace {

using engine_ecs::entity::EntityId;
using engine_render::lighting::PointLight;

PointLight light_at(std::pair<std::int32_t, std::int32_t> at, std::array<float, 4> colour, float range,
                    float falloff) {
    return leben::point_light(at.first, at.second, colour, range, falloff);
}


// Spreads up to kFieldLights lights over the tiles with a non-zero amount. The first live entity
// that has a Field is used and later ones are ignored; with no Field, or nothing left in it, no
// light is added.
void field_glow(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
                std::vector<engine_app::game::Light>& lights) {
    const parts::Field* field = nullptr;
    for (const EntityId id : world.ecs.live_entities()) {
        field = world.ecs.get<parts::Field>(id);
        if (field != nullptr) break;
    }
    if (field == nullptr) return;
    std::vector<std::uint32_t> rich;
    for (std::size_t i = 0; i < field->amounts.size(); ++i) {
        if (field->amounts[i] != 0) rich.push_back(static_cast<std::uint32_t>(i));
    }
    if (rich.empty()) return;
    // Rounding up spreads the samples over the whole list instead of its first twelve entries: 13
    // tiles give step 2 and 7 lights.
    const std::size_t step = std::max<std::size_t>((rich.size() + kFieldLights - 1) / kFieldLights, 1);
    // Keeps the remainder and division below defined when the width is zero.
    const std::uint32_t width = std::max(field->width, 1u);
    for (std::size_t k = 0, n = 0; k < rich.size() && n < kFieldLights; k += step, ++n) {
        const std::uint32_t tile = rich[k];
        const auto at = view.tile_center_on_image(static_cast<std::int32_t>(tile % width),
                                                  static_cast<std::int32_t>(tile / width));
        lights.emplace_back(light_at(at, {0.35f, 1.0f, 0.5f, 0.16f}, 40.0f, 1.5f));
    }
}

}  // namespace

engine_app::game::Lighting lighting(const engine_sim::world::World& world, const engine_render::iso::IsoView& view) {
    engine_app::game::Lighting out;
    const auto& ecs = world.ecs;
    systems::visit<parts::Shot>(ecs, [&](EntityId, const parts::Shot& shot) {
        // A source without a position gives no light.
        if (const parts::Position* from = ecs.get<parts::Position>(shot.source)) {
            out.lights.emplace_back(
                light_at(view.point_on_image(from->x, from->y), {1.0f, 0.8f, 0.45f, 1.9f}, 44.0f, 2.0f));
        }
    });
    systems::visit<revidaror::explosion::Explosion>(
        ecs, [&](EntityId id, const revidaror::explosion::Explosion& boom) {
            if (!revidaror::explosion::explosion_cell(boom.start, world.tick)) return;
            const parts::Position* pos = ecs.get<parts::Position>(id);
            if (pos == nullptr) return;
            // Ticks are unsigned, so a start later than the current tick would wrap to a huge age;
            // it counts as zero instead.
            const std::uint64_t age = world.tick > boom.start ? world.tick - boom.start : 0;
            // Falls from 3.5 at age 0 to a floor of 1.1 at age 24; age 12 gives 0.5 * 2.4 + 1.1 =
            // 2.3.
            const float strength = std::clamp(1.0f - static_cast<float>(age) / 24.0f, 0.0f, 1.0f) * 2.4f + 1.1f;
            out.lights.emplace_back(
                light_at(view.point_on_image(pos->x, pos->y), {1.0f, 0.55f, 0.25f, strength}, 92.0f, 2.0f));
        });
    field_glow(world, view, out.lights);
    leben::gebaeude_lichter(world, view, world.tick, out.lights);
    out.occluders.clear();
    out.ambient = {0.97f, 0.97f, 1.0f};
    return out;
}

}  // namespace morvane::licht
