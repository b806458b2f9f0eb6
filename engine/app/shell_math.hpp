#pragma once
// The arithmetic of the windowed shell that needs no window: where the camera
// stands in pixels, how a pan settles on a cell, the camera shake, the game
// speed, the window sizes at a scale factor and the computer-controlled seats.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/ids.hpp"
#include "engine/render/iso.hpp"

namespace engine_app::shell {

using engine_core::ids::PlayerId;
using engine_render::iso::IsoGrid;

/// Every player id below `player_count` except the local player, ascending.
std::vector<PlayerId> computer_players(std::uint32_t player_count, PlayerId local_player);

/// The pixel offset of a sub-cell camera offset, before zoom.
std::pair<float, float> camera_pixel_offset(const IsoGrid& grid, float ox, float oy);

/// The pixel position of a cell's tile origin (wrapping 32-bit arithmetic).
std::pair<std::int32_t, std::int32_t> tile_origin(const IsoGrid& grid, std::uint32_t cx, std::uint32_t cy);

/// A camera position settled on a cell: the nearest cell on the map and the remainder.
struct SettledCamera {
    std::pair<std::uint32_t, std::uint32_t> cell;
    std::pair<float, float> offset;
    bool operator==(const SettledCamera&) const = default;
};
SettledCamera settle_camera(std::pair<float, float> position, std::pair<std::uint32_t, std::uint32_t> map_size);

/// A requested cell limited to the map (a zero side gives 0).
std::pair<std::uint32_t, std::uint32_t> jump_cell(std::pair<std::uint32_t, std::uint32_t> cell,
                                                  std::pair<std::uint32_t, std::uint32_t> map_size);

/// The zoom the game asked for: 0 gives 1, above 8 gives 8.
std::uint32_t requested_zoom(std::uint32_t zoom);

/// The new step length when the game speed changes it by more than a float
/// epsilon; none when the clock can stay as it is.
std::optional<float> changed_step_length(std::uint32_t tick_rate, std::uint32_t speed_percent, double current);

/// Shake state read by the drawing.
struct ShakeState {
    std::uint64_t seed = 0;
    std::uint64_t step_counter = 0;
    std::uint64_t left = 0;
    std::uint64_t total = 0;
    float strength = 0.0f;
};

/// The shake displacement (before rounding); (0, 0) when there is no shake.
std::pair<float, float> shake_displacement(const ShakeState& shake);

/// The whole camera effect offset of a view: the smoothing part, when smoothing
/// is on, and the shake, each coordinate rounded half away from zero.
std::pair<std::int32_t, std::int32_t> camera_effect_offset(const ShakeState& shake, bool smoothing,
                                                           std::pair<float, float> smooth_pos,
                                                           std::pair<std::int32_t, std::int32_t> origin,
                                                           std::uint32_t zoom);

/// The camera target of the smoothing: the tile origin of the cell as floats.
std::pair<float, float> camera_target(const IsoGrid& grid, std::pair<std::uint32_t, std::uint32_t> cell);

/// A physical size at a scale factor as logical pixels (rounded, at least 1).
std::pair<std::uint32_t, std::uint32_t> logical_size(std::uint32_t width, std::uint32_t height, double scale);

/// A logical size at a scale factor as physical pixels; a scale that is not a
/// positive finite number counts as 1.
std::pair<std::uint32_t, std::uint32_t> physical_size(std::uint32_t width, std::uint32_t height, double scale);

/// Both sides raised to at least 1.
std::pair<std::uint32_t, std::uint32_t> at_least_one(std::uint32_t width, std::uint32_t height);

/// The window size for `wanted` on a display whose usable area is `usable`
/// (none: unknown): unchanged when it fits, else scaled down, keeping its
/// proportions, to the largest size inside the area (each side at least 1).
std::pair<std::uint32_t, std::uint32_t> fitted_window_size(
    std::pair<std::uint32_t, std::uint32_t> wanted,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> usable);

/// The window's size as a normal window after it reported `width` x `height`:
/// that size, unless the window is in full screen or minimised (a side of 0),
/// where the size it had as a normal window (`known`) stays.
std::pair<std::uint32_t, std::uint32_t> normal_window_size(
    std::pair<std::uint32_t, std::uint32_t> known, std::uint32_t width, std::uint32_t height,
    bool fullscreen);

}  // namespace engine_app::shell
