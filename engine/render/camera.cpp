/*
 * Turns a camera description into one matrix from world space to clip space. view_projection picks
 * the projection held by the variant and, except for Pixels, multiplies it with a look-at view
 * built from eye, target and up. The matrices and transform share one column-major layout, so
 * their index arithmetic must change together.
 */
#include "engine/render/camera.hpp"

#include <cmath>

namespace engine_render::camera {

namespace {

using Vec3 = std::array<float, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// v must not be the zero vector: its length of 0 would turn the components into NaN.
Vec3 normalize(const Vec3& v) {
    const float len = std::sqrt(dot(v, v));
    return {v[0] / len, v[1] / len, v[2] / len};
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // Row of a times column of b, so the product applies b to a vector first and a second.
            for (int k = 0; k < 4; ++k) sum = sum + a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
    }
    return out;
}

// The camera looks along its own negative z axis. Eye and target must differ and up must not be
// parallel to the view direction, or normalize receives a zero vector.
Mat4 look_at(const Vec3& eye, const Vec3& target, const Vec3& up) {
    const Vec3 f = normalize(sub(target, eye));
    const Vec3 s = normalize(cross(f, up));
    // Needs no normalizing, because s and f are perpendicular unit vectors.
    const Vec3 u = cross(s, f);
    // Rows (s, -s.eye), (u, -u.eye), (-f, f.eye), (0, 0, 0, 1), stored column-major.
    return {s[0], u[0], -f[0], 0.0f, s[1], u[1], -f[1], 0.0f, s[2], u[2], -f[2], 0.0f,
            -dot(s, eye), -dot(u, eye), dot(f, eye), 1.0f};
}

}  // namespace

Mat4 pixel_space_matrix(std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(width == 0 ? 1 : width);
    const float h = static_cast<float>(height == 0 ? 1 : height);
    // For width 800, x = 0, 400 and 800 map to -1, 0 and 1. The negative y scale puts row 0 at the
    // top, and z from -1 to 1 becomes depth 0 to 1.
    return {2.0f / w, 0.0f, 0.0f, 0.0f, 0.0f, -2.0f / h, 0.0f, 0.0f,
            0.0f,     0.0f, 0.5f, 0.0f, -1.0f, 1.0f,     0.5f, 1.0f};
}

Mat4 Camera::view_projection() const {
    // Returns early, so eye, target and up have no effect on a Pixels camera.
    if (const auto* px = std::get_if<Pixels>(&projection)) return pixel_space_matrix(px->width, px->height);
    const Mat4 view = look_at(eye, target, up);
    Mat4 proj{};
    if (const auto* p = std::get_if<Perspective>(&projection)) {
        const float c = std::cos(p->fovy / 2.0f) / std::sin(p->fovy / 2.0f);
        // With near = 1 and far = 3, z = -1 gives 1.5 - 1.5 = 0 and z = -3 gives (4.5 - 1.5) / 3 =
        // 1 after division by w, which is -z.
        proj = {c / p->aspect, 0.0f, 0.0f, 0.0f, 0.0f, c, 0.0f, 0.0f, 0.0f, 0.0f, p->far / (p->near - p->far), -1.0f,
                0.0f, 0.0f, p->near * p->far / (p->near - p->far), 0.0f};
    } else {
        const auto& o = std::get<Orthographic>(projection);
        const float left = -o.aspect * o.half_height;
        const float right = -left;
        const float bottom = -o.half_height;
        const float top = o.half_height;
        proj = {2.0f / (right - left), 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / (top - bottom), 0.0f, 0.0f, 0.0f, 0.0f,
                1.0f / (o.near - o.far), 0.0f, -(right + left) / (right - left), -(top + bottom) / (top - bottom),
                o.near / (o.near - o.far), 1.0f};
    }
    return multiply(proj, view);
}

// Does not divide by w; with a perspective matrix the caller must do so to get normalized
// coordinates.
std::array<float, 4> transform(const Mat4& m, float x, float y, float z) {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row) out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    return out;
}

}  // namespace engine_render::camera
