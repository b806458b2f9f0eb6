#pragma once
// The match world as sprite quads: every building, unit and running explosion with
// its optional soft ground shadow and its health bar, the decorative props and the
// prerendered resource-field cells. The draw order follows from each quad's sort
// key, not from the order in which the quads are appended.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/render/iso.hpp"
#include "engine/render/sprite.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/look/prop_scatter.hpp"

namespace morvane::look {

/// What the game remembers of one unit's movement, by entity index.
struct Heading {
    static constexpr std::uint32_t kSeen = 0;
    static constexpr std::uint32_t kMoving = 1;
    static constexpr std::uint32_t kFree = 2;

    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t state = kFree;
    /// 0 to 7; meaningful in state kMoving.
    std::uint32_t direction = 0;
    bool operator==(const Heading&) const = default;
};

/// A visibility grid: byte 1 means the tile is visible now.
struct FogGrid {
    std::span<const std::uint8_t> cells;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// Which prerendered pictures a call may draw with.
struct Pictures {
    bool units = false;
    bool props = false;
    /// What this process found on disk.
    static Pictures present();
};

/// Where a building's picture lies on the image, and its foot line.
struct SpriteBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t foot = 0;
    bool operator==(const SpriteBox&) const = default;
};

/// The direction 0 to 7 of a tile-space vector; a zero vector gives 0.
std::uint32_t direction_of(float dx, float dy);


/// Appends the quads of every building, then every unit, then every explosion.
/// A fog grid hides other players' units and buildings outside the visible tiles;
/// a grid whose size does not match its width and height counts as absent.
void sprites_impl(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
                  std::uint8_t layer, std::uint32_t base, std::optional<FogGrid> fog,
                  std::vector<Heading>* headings, bool shadows,
                  std::vector<engine_render::sprite::SpriteQuad>& out);
/// As above, with the prerendered pictures given instead of asked of the process.
void sprites_impl(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
                  std::uint8_t layer, std::uint32_t base, std::optional<FogGrid> fog,
                  std::vector<Heading>* headings, bool shadows, Pictures pictures,
                  std::vector<engine_render::sprite::SpriteQuad>& out);

void sprites(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
             std::uint8_t layer, std::uint32_t base, std::vector<engine_render::sprite::SpriteQuad>& out);
void visible_sprites(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
                     std::uint8_t layer, std::uint32_t base, std::span<const std::uint8_t> grid,
                     std::uint32_t grid_width, std::uint32_t grid_height,
                     std::vector<engine_render::sprite::SpriteQuad>& out);
void sprites_with_headings(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
                           std::uint8_t layer, std::uint32_t base, std::vector<Heading>& headings,
                           bool shadows, std::vector<engine_render::sprite::SpriteQuad>& out);
void visible_sprites_with_headings(const engine_sim::world::World& world,
                                   const engine_render::iso::IsoView& view, std::uint8_t layer,
                                   std::uint32_t base, std::span<const std::uint8_t> grid,
                                   std::uint32_t grid_width, std::uint32_t grid_height,
                                   std::vector<Heading>& headings, bool shadows,
                                   std::vector<engine_render::sprite::SpriteQuad>& out);

/// One quad per prop; nothing without the prop pictures.
void emit_props(const engine_render::iso::IsoView& view, std::span<const PropInstance> props, std::uint8_t layer,
                std::vector<engine_render::sprite::SpriteQuad>& out);
void emit_props(const engine_render::iso::IsoView& view, std::span<const PropInstance> props, std::uint8_t layer,
                Pictures pictures, std::vector<engine_render::sprite::SpriteQuad>& out);

/// One quad per resource-field tile holding 1 to 12; nothing without the prerendered
/// pictures (the terrain cells show the fields then).
void emit_morvane(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
                  std::uint8_t layer, std::vector<engine_render::sprite::SpriteQuad>& out);
void emit_morvane(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
                  std::uint8_t layer, Pictures pictures, std::vector<engine_render::sprite::SpriteQuad>& out);

/// The rectangle a building of `kind` and `owner` with its origin at tile (x, y) covers.
SpriteBox building_sprite_box(const engine_render::iso::IsoView& view, std::uint8_t kind, std::uint8_t owner,
                              float x, float y);
SpriteBox building_sprite_box(const engine_render::iso::IsoView& view, std::uint8_t kind, std::uint8_t owner,
                              float x, float y, Pictures pictures);

}  // namespace morvane::look
