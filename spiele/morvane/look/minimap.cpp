/*
 * Builds the minimap in layers, each overwriting the one before: ground, resources, fog,
 * buildings, units. The order matters, since fog must dim ground and resources but not the pieces
 * painted after it. Picture owns the bytes and turns tile coordinates into bounds-checked indices,
 * and the same row-major index addresses the ground, field and fog arrays. Pieces of owners other
 * than 0 are filtered by the fog grids before they are painted.
 */
#include "spiele/morvane/look/minimap.hpp"

#include <optional>

#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/visit.hpp"
#include "spiele/revidaror/particles.hpp"

namespace morvane::look {

namespace {

using engine_ecs::entity::EntityId;
using revidaror::particles::round_to_i32;

// Darkens a channel of an explored tile that is out of sight to about 0.4 of its value.
constexpr std::uint32_t kDimFactor = 26216;

// The RGBA8 buffer under construction. Alpha is set to 255 once in the constructor, and paint and
// dim touch just the three colour bytes, so the picture stays opaque.
class Picture {
  public:
    Picture(std::uint32_t width, std::uint32_t height)
        : width_(width), height_(height), bytes_(static_cast<std::size_t>(width) * height * 4, 0) {
        for (std::size_t i = 3; i < bytes_.size(); i += 4) bytes_[i] = 255;
    }

    std::size_t tiles() const { return bytes_.size() / 4; }
    // Signed 64-bit arguments let callers pass positions left of, above or beyond the map; those
    // give no index, while paint and dim check nothing themselves.
    std::optional<std::size_t> tile(std::int64_t column, std::int64_t row) const {
        if (column < 0 || row < 0 || column >= width_ || row >= height_) return std::nullopt;
        return static_cast<std::size_t>(row) * width_ + static_cast<std::size_t>(column);
    }
    void paint(std::size_t i, const Rgb& colour) {
        for (std::size_t c = 0; c < 3; ++c) bytes_[i * 4 + c] = colour[c];
    }
    void dim(std::size_t i) {
        for (std::size_t c = 0; c < 3; ++c) {
            // The product is at most 255 * 26216, which fits 32 bits. A channel of 196 gives
            // 5138336, and the shift by 16 leaves 78.
            bytes_[i * 4 + c] =
                static_cast<std::uint8_t>((std::uint32_t{bytes_[i * 4 + c]} * kDimFactor) >> 16);
        }
    }
    // Moves the bytes out, so the picture is spent afterwards; the && makes callers say so with
    // std::move.
    std::vector<std::uint8_t> take() && { return std::move(bytes_); }

  private:
    std::int64_t width_;
    std::int64_t height_;
    std::vector<std::uint8_t> bytes_;
};

const Rgb& owner_colour(engine_core::ids::PlayerId owner) {
    return kOwnerColours[owner % kOwnerColours.size()];
}

}  // namespace

std::vector<std::uint8_t> minimap_pixels(const GroundCopy& ground,
                                         const engine_sim::world::World& world,
                                         std::span<const std::uint8_t> visible,
                                         std::span<const std::uint8_t> explored) {
    Picture picture(ground.width, ground.height);
    const std::size_t tiles = picture.tiles();
    if (tiles == 0) return std::move(picture).take();
    const auto& ecs = world.ecs;

    // A kinds list shorter than the map leaves the remaining tiles black, and surplus entries are
    // ignored.
    for (std::size_t i = 0; i < tiles && i < ground.kinds.size(); ++i) {
        picture.paint(i, kMinimapGround[ground.kinds[i] % kMinimapGround.size()]);
    }

    for (EntityId id : ecs.live_entities()) {
        const parts::Field* field = ecs.get<parts::Field>(id);
        if (field == nullptr) continue;
        for (std::size_t i = 0; i < tiles && i < field->amounts.size(); ++i) {
            if (field->amounts[i] != 0) picture.paint(i, kMinimapResource);
        }
        // The first entity that carries a Field decides; later ones are not looked at.
        break;
    }

    const bool fog = visible.size() == tiles && explored.size() == tiles;
    if (fog) {
        for (std::size_t i = 0; i < tiles; ++i) {
            // Exploration is tested first, so an unexplored tile turns black whatever its visible
            // byte says.
            if (explored[i] == 0) {
                picture.paint(i, Rgb{0, 0, 0});
            } else if (visible[i] == 0) {
                picture.dim(i);
            }
        }
    }

    // Enemy pieces show only where their rounded tile is in sight now.
    auto hidden = [&](engine_core::ids::PlayerId owner, std::int32_t column, std::int32_t row) {
        // Owner 0 is never hidden, and without usable fog grids nobody is. Under fog, a piece of
        // another owner whose tile lies off the map counts as hidden.
        if (!fog || owner == 0) return false;
        const std::optional<std::size_t> at = picture.tile(column, row);
        return !at || visible[*at] != 1;
    };

    systems::visit<parts::Building>(ecs, [&](EntityId id, const parts::Building&) {
        const parts::Owner* owner = ecs.get<parts::Owner>(id);
        const parts::Position* pos = ecs.get<parts::Position>(id);
        if (owner == nullptr || pos == nullptr) return;
        const std::int32_t column = round_to_i32(pos->x);
        const std::int32_t row = round_to_i32(pos->y);
        // Sight is tested on the rounded tile alone; the other three pixels of the block follow
        // its result.
        if (hidden(owner->player, column, row)) return;
        for (std::int64_t dy = 0; dy < 2; ++dy) {
            for (std::int64_t dx = 0; dx < 2; ++dx) {
                // Widening before the addition avoids overflow at the largest 32-bit position, and
                // tile clips the block at the map's edge.
                if (auto at = picture.tile(std::int64_t{column} + dx, std::int64_t{row} + dy)) {
                    picture.paint(*at, owner_colour(owner->player));
                }
            }
        }
    });

    // Units come after buildings, so a unit standing on a building's pixel shows its own colour
    // there.
    systems::visit<parts::Unit, parts::Position>(
        ecs, [&](EntityId id, const parts::Unit&, const parts::Position& pos) {
            const parts::Owner* owner = ecs.get<parts::Owner>(id);
            if (owner == nullptr) return;
            const std::int32_t column = round_to_i32(pos.x);
            const std::int32_t row = round_to_i32(pos.y);
            if (hidden(owner->player, column, row)) return;
            if (auto at = picture.tile(column, row))
                picture.paint(*at, owner_colour(owner->player));
        });

    return std::move(picture).take();
}

}  // namespace morvane::look
