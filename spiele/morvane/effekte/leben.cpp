#include "spiele/morvane/effekte/leben.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "engine/core/float_cast.hpp"
#include "engine/render/lighting.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/visit.hpp"

namespace morvane::leben {

namespace {

using engine_ecs::entity::EntityId;
using engine_render::iso::IsoView;
using engine_render::lighting::PointLight;
using engine_render::sprite::SpriteQuad;

constexpr float kTwoPi = 6.2831855f;
constexpr float kUnit32 = 0x1p-32f;
constexpr std::uint8_t kGroundWater = 4;
constexpr std::uint8_t kGroundTrees = 5;
constexpr std::uint16_t kSwayingProps = 6;

std::int32_t whole(float v) { return engine_core::saturating_cast<std::int32_t>(v); }

std::uint8_t alpha(float v) { return static_cast<std::uint8_t>(whole(std::clamp(v, 0.0f, 255.0f))); }

// The wave term: the tick as a fraction of period `p`, in radians.
float wave(std::uint64_t tick, float p) { return (static_cast<float>(tick) / p) * kTwoPi; }

// A wave value -1 to 1 lifted to 0 to 1.
float pulse_of(float s) { return s * 0.5f + 0.5f; }
float pulse(float angle) { return pulse_of(std::sin(angle)); }

bool beacon_kind(parts::BuildingKind kind) {
    using K = parts::BuildingKind;
    return kind == K::Basis || kind == K::Waffenfabrik || kind == K::Radarkuppel || kind == K::Geschuetzturm ||
           kind == K::Raketenturm;
}

// The picture and its tile sizes as the animation uses them (a zero size counts as 1).
struct Frame {
    std::int64_t width;
    std::int64_t height;
    std::uint32_t tw;
    std::uint32_t th;
    float twf;
    float thf;

    explicit Frame(const IsoView& view)
        : width(view.image_width),
          height(view.image_height),
          tw(std::max(view.grid.tile_width, 1u)),
          th(std::max(view.grid.tile_height, 1u)),
          twf(static_cast<float>(tw)),
          thf(static_cast<float>(th)) {}

    bool inside(std::int64_t x, std::int64_t y, std::int64_t margin) const {
        return -margin <= x && x <= width + margin && -margin <= y && y <= height + margin;
    }
};

std::uint32_t side_or_two(std::int32_t side) { return side < 3 ? 2u : static_cast<std::uint32_t>(side); }

void square(std::int64_t cx, std::int64_t cy, std::uint32_t side, std::uint32_t cell, std::uint8_t layer,
            std::array<std::uint8_t, 4> tint, std::vector<SpriteQuad>& quads) {
    SpriteQuad q;
    q.x = static_cast<std::int32_t>(cx - side / 2);
    q.y = static_cast<std::int32_t>(cy - side / 2);
    q.width = side;
    q.height = side;
    q.cell = cell;
    q.tint = tint;
    q.key = {static_cast<std::int32_t>(cy), static_cast<std::int32_t>(cx), layer,
             static_cast<std::uint32_t>(quads.size())};
    quads.push_back(q);
}

// Calls f(id, kind, px, py) for every building with a position whose image point lies
// within `margin` of the picture, in collection order, until f returns false.
template <typename F>
void buildings_on_screen(const engine_sim::world::World& world, const IsoView& view, const Frame& frame,
                         std::int64_t margin, F&& f) {
    bool more = true;
    systems::visit<parts::Building>(world.ecs, [&](EntityId id, const parts::Building& building) {
        if (!more) return;
        const parts::Position* pos = world.ecs.get<parts::Position>(id);
        if (pos == nullptr) return;
        const auto [px, py] = view.point_on_image(pos->x, pos->y);
        if (!frame.inside(px, py, margin)) return;
        more = f(id.index, building.kind, static_cast<std::int64_t>(px), static_cast<std::int64_t>(py));
    });
}

}  // namespace

PointLight point_light(std::int64_t x, std::int64_t y, std::array<float, 4> colour, float range, float falloff) {
    PointLight light;
    light.center = {static_cast<float>(x), static_cast<float>(y)};
    light.color = colour;
    light.range = range;
    light.falloff = falloff;
    return light;
}

float entity_phase(std::uint32_t index) {
    return static_cast<float>(index * 2654435761u) * kUnit32 * kTwoPi;
}

float tile_phase(std::uint32_t column, std::uint32_t row) {
    return static_cast<float>((column * 73856093u) ^ (row * 19349663u)) * kUnit32 * kTwoPi;
}

bool beacon_lit(std::uint32_t index, std::uint64_t tick) {
    return ((37u * static_cast<std::uint64_t>(index)) % 70u + tick) % 70u <= 17u;
}

void gebaeude_lichter(const engine_sim::world::World& world, const IsoView& view, std::uint64_t tick,
                      std::vector<engine_app::game::Light>& lights) {
    const Frame frame(view);
    const std::int64_t a1 = whole(1.3f * frame.thf);
    const std::int64_t a2 = whole(2.4f * frame.thf);
    std::size_t lit = 0;
    buildings_on_screen(world, view, frame, 2 * static_cast<std::int64_t>(frame.tw),
                        [&](std::uint32_t index, parts::BuildingKind kind, std::int64_t px, std::int64_t py) {
                            const float phase = entity_phase(index);
                            const float window = pulse(wave(tick, 150.0f) + phase) * 0.5f + 0.4f;
                            lights.emplace_back(point_light(px, py - a1, {1.0f, 0.82f, 0.5f, window}, 46.0f, 2.0f));
                            if (beacon_kind(kind)) {
                                if (beacon_lit(index, tick)) {
                                    lights.emplace_back(point_light(px, py - a2, {1.0f, 0.25f, 0.18f, 1.6f}, 40.0f, 2.0f));
                                }
                            } else if (kind == parts::BuildingKind::Kraftwerk) {
                                const float strength = pulse(phase + wave(tick, 85.0f)) * 1.1f + 0.7f;
                                lights.emplace_back(point_light(px, py - a1, {0.4f, 1.0f, 0.6f, strength}, 60.0f, 2.0f));
                            }
                            return ++lit < kLitBuildings;
                        });
}

void gebaeude_glow(const engine_sim::world::World& world, const IsoView& view, std::uint32_t cell, std::uint8_t layer,
                   std::uint64_t tick, std::span<const std::pair<std::uint32_t, std::uint64_t>> building_glow,
                   std::vector<SpriteQuad>& quads) {
    const Frame frame(view);
    const std::uint32_t g1 = view.grid.tile_width >= 3 ? view.grid.tile_width : 2u;
    const std::uint32_t g2 = side_or_two(static_cast<std::int32_t>(frame.tw / 2));
    const std::int64_t b1 = whole(1.6f * frame.thf);
    const std::int64_t b2 = whole(1.1f * frame.thf);
    const std::int64_t b3 = whole(2.6f * frame.thf);
    buildings_on_screen(
        world, view, frame, 3 * static_cast<std::int64_t>(frame.tw),
        [&](std::uint32_t index, parts::BuildingKind kind, std::int64_t px, std::int64_t py) {
            const float phase = entity_phase(index);
            square(px, py - b1, g1, cell, layer,
                   {255, 206, 120, alpha(pulse(wave(tick, 150.0f) + phase) * 70.0f + 40.0f)}, quads);
            if (beacon_kind(kind)) {
                if (beacon_lit(index, tick)) square(px, py - b3, g2, cell, layer, {255, 50, 32, 190}, quads);
            } else if (kind == parts::BuildingKind::Kraftwerk) {
                square(px, py - b2, g1, cell, layer,
                       {110, 255, 180, alpha(pulse(wave(tick, 85.0f) + phase) * 95.0f + 70.0f)}, quads);
            }
            const auto flash = std::find_if(building_glow.begin(), building_glow.end(), [&](const auto& entry) {
                return entry.first == index && entry.second > tick;
            });
            if (flash != building_glow.end()) {
                square(px, py - b3, g1, cell, layer,
                       {255, 90, 60, alpha(pulse(phase + wave(tick, 10.0f)) * 85.0f + 170.0f)}, quads);
            }
            return true;
        });
}

void wasser_baum_schimmer(std::span<const std::uint8_t> ground, std::uint32_t map_width, const IsoView& view,
                          std::uint32_t cell, std::uint8_t layer, std::uint64_t tick, std::vector<SpriteQuad>& quads) {
    if (ground.empty()) return;
    const Frame frame(view);
    const std::uint32_t width = std::max(map_width, 1u);
    const std::int64_t margin = frame.tw;
    const std::uint32_t water_side = side_or_two(whole(0.5f * frame.twf));
    const std::uint32_t tree_side = side_or_two(whole(0.55f * frame.twf));
    for (std::size_t k = 0; k < ground.size(); ++k) {
        if (quads.size() >= kShimmerCap) return;
        const std::uint8_t kind = ground[k];
        if (kind != kGroundWater && kind != kGroundTrees) continue;
        const auto index = static_cast<std::uint32_t>(k);
        const std::uint32_t c = index % width;
        const std::uint32_t r = index / width;
        const std::uint32_t h = std::rotl((c * 0x85ebca77u) ^ (r * 0xc2b2ae3du), 13);
        if (h % 5u > 2u) continue;
        const auto [cx, cy] = view.tile_center_on_image(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
        if (!frame.inside(cx, cy, margin)) continue;
        const float psi = tile_phase(c, r);
        if (kind == kGroundWater) {
            const float a = std::sin(wave(tick, 70.0f) + psi);
            const float b = std::sin(wave(tick, 90.0f) + psi);
            const float d = std::sin((psi + 1.7f) + wave(tick, 110.0f));
            const std::int64_t dx = whole((pulse_of(b) - 0.5f) * 0.4f * frame.twf);
            const std::int64_t dy = whole((pulse_of(d) - 0.5f) * 0.4f * frame.thf);
            square(static_cast<std::int64_t>(cx) + dx, static_cast<std::int64_t>(cy) + dy, water_side, cell, layer,
                   {120, 200, 255, alpha(pulse_of(a) * 72.0f + 28.0f)}, quads);
        } else {
            const float a = std::sin(wave(tick, 130.0f) + psi);
            const float b = std::sin(psi + wave(tick, 150.0f));
            const std::int64_t dx = whole((pulse_of(b) - 0.5f) * 0.3f * frame.twf);
            square(static_cast<std::int64_t>(cx) + dx, cy, tree_side, cell, layer,
                   {96, 196, 96, alpha(pulse_of(a) * 34.0f + 16.0f)}, quads);
        }
    }
}

void baum_wiegen(std::span<const look::PropInstance> props, const IsoView& view, std::uint32_t cell,
                 std::uint8_t layer, std::uint64_t tick, std::vector<SpriteQuad>& quads) {
    if (props.empty()) return;
    const Frame frame(view);
    const std::int64_t margin = 2 * static_cast<std::int64_t>(frame.tw);
    const std::uint32_t side = side_or_two(whole(0.55f * frame.twf));
    const std::int64_t lift = whole(1.5f * frame.thf);
    for (const look::PropInstance& prop : props) {
        if (quads.size() > kSwayCap) return;
        if (prop.prop >= kSwayingProps) continue;
        const auto [px, py] = view.point_on_image(static_cast<float>(prop.column), static_cast<float>(prop.row));
        if (!frame.inside(px, py, margin)) continue;
        const float psi = tile_phase(prop.column, prop.row);
        const std::int64_t dx = whole(0.14f * frame.twf * std::sin(wave(tick, 80.0f) + psi));
        const std::int64_t dy = whole(0.1f * frame.thf * std::sin((psi + 1.0f) + wave(tick, 120.0f)));
        square(static_cast<std::int64_t>(px) + dx, static_cast<std::int64_t>(py) - lift + dy, side, cell, layer,
               {104, 198, 104, alpha(pulse(psi + wave(tick, 95.0f)) * 30.0f + 18.0f)}, quads);
    }
}

}  // namespace morvane::leben
