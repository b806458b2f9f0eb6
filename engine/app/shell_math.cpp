/*
 * Holds the shell's arithmetic for camera, shake, step length and window sizes, without touching
 * the shell itself. A camera position is kept as a cell plus a fraction: settle_camera splits it,
 * and camera_pixel_offset and tile_origin turn the parts into pixels. The effect offset joins the
 * smoothing lag with the shake. Empty maps, zero sizes and unusable scales are given defined
 * results.
 */
#include "engine/app/shell_math.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/app/clock.hpp"
#include "engine/core/float_cast.hpp"
#include "engine/core/pcg32.hpp"
#include "engine/core/tween.hpp"

namespace engine_app::shell {

using engine_core::grid::GridKind;

// Refuses to build where float arithmetic runs at a wider precision or is not IEEE 754, as
// rounding could then differ between machines.
static_assert(FLT_EVAL_METHOD == 0 && std::numeric_limits<float>::is_iec559);

std::vector<PlayerId> computer_players(std::uint32_t player_count, PlayerId local_player) {
    std::vector<PlayerId> out;
    // The second condition stops at the largest PlayerId, so the cast cannot wrap. Four players
    // with local player 1 give 0, 2 and 3.
    for (std::uint32_t p = 0; p < player_count && p <= std::numeric_limits<PlayerId>::max(); ++p) {
        if (p != local_player) out.push_back(static_cast<PlayerId>(p));
    }
    return out;
}

std::pair<float, float> camera_pixel_offset(const IsoGrid& grid, float ox, float oy) {
    const float w = static_cast<float>(grid.tile_width);
    const float h = static_cast<float>(grid.tile_height);
    const float half_w = static_cast<float>(grid.tile_width / 2);
    const float half_h = static_cast<float>(grid.tile_height / 2);
    switch (grid.kind) {
        case GridKind::Iso: return {(ox - oy) * half_w, (ox + oy) * half_h};
        case GridKind::Ortho: return {ox * w, oy * h};
        default: break;
    }
    // For the remaining, staggered kinds, odd rows sit half a tile to the right and rows are three
    // quarters of a tile apart. With 64 by 32 tiles, an offset of (0, 1) gives (32, 24). Flooring
    // makes -0.25 part of row -1, which is odd.
    const std::int32_t row = engine_core::saturating_cast<std::int32_t>(std::floor(oy));
    const float p = (row & 1) != 0 ? 1.0f : 0.0f;
    return {ox * w + half_w * p, oy * h * 3.0f * 0.25f};
}

// Works in unsigned numbers, where going below zero wraps, and the final cast brings the negative
// value back: on an isometric grid with 64-pixel tiles, cell (1, 3) gives x = -64.
std::pair<std::int32_t, std::int32_t> tile_origin(const IsoGrid& grid, std::uint32_t cx, std::uint32_t cy) {
    const std::uint32_t tw = grid.tile_width, th = grid.tile_height;
    std::uint32_t x = 0, y = 0;
    switch (grid.kind) {
        case GridKind::Iso:
            x = (tw / 2) * (cx - cy);
            y = (cx + cy) * (th / 2);
            break;
        case GridKind::Ortho:
            x = tw * cx;
            y = cy * th;
            break;
        default:
            x = tw * cx + ((cy & 1u) != 0 ? tw / 2 : 0);
            // The row height is divided before multiplying, so each row has the same whole-pixel
            // height: tiles 30 high give rows of 22.
            y = cy * ((3u * th) / 4u);
            break;
    }
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

namespace {

float clamp_side(float v, std::uint32_t side) {
    const float hi = side == 0 ? 0.0f : static_cast<float>(side - 1);
    return std::min(std::max(v, 0.0f), hi);
}

// An empty side gives 0; subtracting 1 from it would wrap to the largest value and limit nothing.
std::uint32_t limit_cell(std::uint32_t v, std::uint32_t side) { return std::min(v, side == 0 ? 0 : side - 1); }

}  // namespace

// Clamps to the map, then splits into the nearest cell and a signed rest of at most about half a
// cell: 10.6 becomes cell 11 with -0.4. The cell is limited again because a very large side can
// round up when turned into a float.
SettledCamera settle_camera(std::pair<float, float> position, std::pair<std::uint32_t, std::uint32_t> map_size) {
    const float x = clamp_side(position.first, map_size.first);
    const float y = clamp_side(position.second, map_size.second);
    const float rx = std::round(x), ry = std::round(y);
    const std::uint32_t cx = limit_cell(engine_core::saturating_cast<std::uint32_t>(rx), map_size.first);
    const std::uint32_t cy = limit_cell(engine_core::saturating_cast<std::uint32_t>(ry), map_size.second);
    return {{cx, cy}, {x - static_cast<float>(cx), y - static_cast<float>(cy)}};
}

std::pair<std::uint32_t, std::uint32_t> jump_cell(std::pair<std::uint32_t, std::uint32_t> cell,
                                                  std::pair<std::uint32_t, std::uint32_t> map_size) {
    return {limit_cell(cell.first, map_size.first), limit_cell(cell.second, map_size.second)};
}

std::uint32_t requested_zoom(std::uint32_t zoom) { return std::clamp<std::uint32_t>(zoom, 1, 8); }

// Returns a length only if it differs noticeably from the current one, so the clock is not set
// again each frame. The current value is narrowed to float first, as the wanted one is a float
// too. A tick rate of 0 counts as 1.
std::optional<float> changed_step_length(std::uint32_t tick_rate, std::uint32_t speed_percent, double current) {
    const float base = 1.0f / static_cast<float>(std::max<std::uint32_t>(tick_rate, 1));
    const float wanted = scaled_seconds_per_step(base, speed_percent);
    if (std::fabs(wanted - static_cast<float>(current)) > FLT_EPSILON) return wanted;
    return std::nullopt;
}

std::pair<float, float> shake_displacement(const ShakeState& s) {
    if (s.left == 0 || s.total == 0) return {0.0f, 0.0f};
    // Falls from 1 to 0 as the shake runs out, and the easing holds the strength up at first: with
    // 5 of 10 steps left and strength 8, the amplitude is 0.75 * 8 = 6.
    const float t = static_cast<float>(std::min(s.left, s.total)) / static_cast<float>(s.total);
    const float a = s.strength * engine_core::tween::apply(engine_core::tween::Easing::EaseOutQuadratic,
                                                           std::clamp(t, 0.0f, 1.0f));
    // Written as a negation so that NaN ends here along with zero and negative strengths.
    if (!(a > 0.0f)) return {0.0f, 0.0f};
    // Seeded afresh from step counter and seed, so redrawing the same step gives the same
    // displacement, and the shake draws from no shared generator.
    engine_core::pcg32::Pcg32 rng((s.step_counter * 0x9e3779b97f4a7c15ULL) ^ s.seed);
    const float u1 = rng.next_f32();
    const float u2 = rng.next_f32();
    return {(2.0f * u1 - 1.0f) * a, (2.0f * u2 - 1.0f) * a};
}

std::pair<std::int32_t, std::int32_t> camera_effect_offset(const ShakeState& shake, bool smoothing,
                                                           std::pair<float, float> smooth_pos,
                                                           std::pair<std::int32_t, std::int32_t> origin,
                                                           std::uint32_t zoom) {
    float sx = 0.0f, sy = 0.0f;
    if (smoothing) {
        // The view follows the smoothed position: the scene moves by how far the
        // camera cell is ahead of it.
        const float z = static_cast<float>(zoom);
        // With the cell's origin at 100, the smoothed position at 90 and zoom 2, the scene moves
        // by 20 pixels. The shake is added below without the zoom.
        sx = (static_cast<float>(origin.first) - smooth_pos.first) * z;
        sy = (static_cast<float>(origin.second) - smooth_pos.second) * z;
    }
    const auto [dx, dy] = shake_displacement(shake);
    return {engine_core::saturating_cast<std::int32_t>(std::round(sx + dx)),
            engine_core::saturating_cast<std::int32_t>(std::round(sy + dy))};
}

std::pair<float, float> camera_target(const IsoGrid& grid, std::pair<std::uint32_t, std::uint32_t> cell) {
    const auto [x, y] = tile_origin(grid, cell.first, cell.second);
    return {static_cast<float>(x), static_cast<float>(y)};
}

namespace {
// The lower bound of 1 keeps a tiny window from rounding to an empty side.
std::uint32_t rounded_side(double v) {
    return std::max<std::uint32_t>(engine_core::saturating_cast<std::uint32_t>(std::round(v)), 1);
}
}  // namespace

std::pair<std::uint32_t, std::uint32_t> logical_size(std::uint32_t width, std::uint32_t height, double scale) {
    // The negated test also catches NaN; a scale of zero, below zero or infinite is treated as 1.
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
    return {rounded_side(width / scale), rounded_side(height / scale)};
}

// Reverses logical_size only up to rounding: at scale 2, 3 physical pixels become 2 logical ones,
// which give 4 back.
std::pair<std::uint32_t, std::uint32_t> physical_size(std::uint32_t width, std::uint32_t height, double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
    return {rounded_side(width * scale), rounded_side(height * scale)};
}

std::pair<std::uint32_t, std::uint32_t> at_least_one(std::uint32_t width, std::uint32_t height) {
    return {std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1)};
}

// Only ever shrinks, keeping the proportions. An unknown or empty usable area leaves the wanted
// size, raised to at least 1 by 1.
std::pair<std::uint32_t, std::uint32_t> fitted_window_size(
    std::pair<std::uint32_t, std::uint32_t> wanted,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> usable) {
    const auto [w, h] = at_least_one(wanted.first, wanted.second);
    if (!usable || usable->first == 0 || usable->second == 0) return {w, h};
    const std::uint64_t uw = usable->first;
    const std::uint64_t uh = usable->second;
    if (w <= uw && h <= uh) return {w, h};
    // Whichever side is the tighter fit sets the scale.
    if (static_cast<std::uint64_t>(w) * uh <= uw * h) {
        // The height is the limit here. The products are 64 bits wide, and the test above ensures
        // that the quotient is no larger than the usable width, so the cast loses nothing.
        return at_least_one(static_cast<std::uint32_t>(w * uh / h), static_cast<std::uint32_t>(uh));
    }
    // The width is the limit: 1920 by 1080 in 1280 by 1000 becomes 1280 by 720.
    return at_least_one(static_cast<std::uint32_t>(uw), static_cast<std::uint32_t>(h * uw / w));
}

std::pair<std::uint32_t, std::uint32_t> normal_window_size(
    std::pair<std::uint32_t, std::uint32_t> known, std::uint32_t width, std::uint32_t height,
    bool fullscreen) {
    // Fullscreen and empty sizes are not recorded, so the last normal size stays known.
    if (fullscreen || width == 0 || height == 0) return known;
    return {width, height};
}

}  // namespace engine_app::shell
