#pragma once
// A small software rasteriser for the game's painted sprites: solids in a model
// space measured in tiles are projected isometrically onto a grid of optional RGB
// pixels, shaded by a fixed light from the upper left and dithered per pixel, then
// turned into one RGBA8 cell with a dark outline. Later shapes overwrite earlier ones.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace morvane::look {

/// A colour given to the primitives: red, green, blue, each 0 to 255.
struct Rgb {
    std::uint32_t r = 0;
    std::uint32_t g = 0;
    std::uint32_t b = 0;
    bool operator==(const Rgb&) const = default;
};

/// A canvas entry: channels already clamped to 0..255.
struct CanvasPixel {
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
    bool operator==(const CanvasPixel&) const = default;
};

/// A turn of model points about a pivot; heights are not turned.
struct Rotation {
    float s = 0.0f;
    float c = 1.0f;
    float px = 0.0f;
    float py = 0.0f;
};

/// How model space maps to canvas pixels.
struct Projection {
    std::optional<Rotation> rotation;
    float sx = 1.0f;
    float sy = 0.5f;
    float sz = 2.0f;
    float ox = 0.0f;
    float oy = 0.0f;

    /// The model point after the rotation (unchanged without one).
    std::pair<float, float> turn(float x, float y) const;
    /// Screen position of a model point.
    std::pair<float, float> project(float x, float y, float z) const;
};

using ScreenPoint = std::pair<float, float>;
using Quad = std::array<ScreenPoint, 4>;

/// The colour scaled by `factor`: darker below 1, towards white above 1.
CanvasPixel shade(Rgb colour, float factor);

class Canvas {
public:
    /// An empty canvas; a width or height of 0 counts as 1.
    Canvas(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t seed() const { return seed_; }
    const std::optional<CanvasPixel>& at(std::uint32_t column, std::uint32_t row) const {
        return pixels_[static_cast<std::size_t>(row) * width_ + column];
    }

    void face(const Quad& quad, Rgb colour, float shade_factor);
    void cuboid(const Projection& p, float x0, float x1, float y0, float y1, float z0, float z1, Rgb side, Rgb top);
    void top_patch(const Projection& p, float x0, float x1, float y0, float y1, float z, Rgb colour);
    void left_patch(const Projection& p, float x0, float x1, float y, float z0, float z1, Rgb colour,
                    float shade_factor);
    void right_patch(const Projection& p, float x, float y0, float y1, float z0, float z1, Rgb colour,
                     float shade_factor);
    void gable(const Projection& p, float x0, float x1, float y0, float y1, float z0, float z1);
    void cylinder(const Projection& p, float x, float y, float radius, float z0, float z1, Rgb colour);
    void dome(const Projection& p, float x, float y, float radius, float z, float height, Rgb colour);
    void sphere(const Projection& p, float x, float y, float z, float radius, Rgb colour);

    /// The RGBA8 cell (width × height × 4 bytes): outlined, darkened towards the
    /// lower edges, transparent where nothing was drawn. `out` must hold exactly
    /// that many bytes.
    void finish(std::span<std::uint8_t> out) const;

    /// The dither hash of one pixel.
    std::uint32_t pixel_hash(std::uint32_t column, std::uint32_t row) const;

private:
    enum class Dither : std::uint8_t { Five, Three };
    void put(std::int64_t column, std::int64_t row, CanvasPixel colour, Dither dither);
    /// Fills the pixels whose centres lie in the ellipse; `colour_at` gets the
    /// centre's offsets (u, v) normalised by the semi-axes.
    void ellipse(float cx, float cy, float a, float b, Dither dither,
                 const std::function<CanvasPixel(float, float)>& colour_at);

    std::vector<std::optional<CanvasPixel>> pixels_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t seed_;
    std::uint32_t key_;
};

/// The roof colour of every gable.
inline constexpr Rgb kRoofColour{76, 82, 87};

}  // namespace morvane::look
