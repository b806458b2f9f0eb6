#pragma once
// Cameras as one view-projection matrix (4x4 f32, column-major, clip = M * v,
// depth 0 at the near plane and 1 at the far plane), and the pixel-space matrix
// every 2D batch is drawn with.

#include <array>
#include <cstdint>
#include <variant>

namespace engine_render::camera {

using Mat4 = std::array<float, 16>;  // column-major: element (row, col) at col * 4 + row

struct Perspective {
    float fovy;
    float aspect;
    float near;
    float far;
};
struct Orthographic {
    float half_height;
    float aspect;
    float near;
    float far;
};
struct Pixels {
    std::uint32_t width;
    std::uint32_t height;
};

struct Camera {
    std::variant<Perspective, Orthographic, Pixels> projection;
    std::array<float, 3> eye{0.0f, 0.0f, 0.0f};
    std::array<float, 3> target{0.0f, 0.0f, 0.0f};
    std::array<float, 3> up{0.0f, 1.0f, 0.0f};

    Mat4 view_projection() const;
};

/// Target pixels (origin top left, y down) to clip space; a side of 0 counts as 1.
Mat4 pixel_space_matrix(std::uint32_t width, std::uint32_t height);

/// M * (x, y, z, 1).
std::array<float, 4> transform(const Mat4& m, float x, float y, float z);

}  // namespace engine_render::camera
