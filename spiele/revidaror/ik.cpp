/*
 * Places the joints of a limb so that its end reaches a target, or comes as near as the bone
 * lengths allow. two_bone_ik solves two bones directly with the law of cosines, while fabrik moves
 * a chain of any length step by step. Both straighten the limb towards a target out of reach.
 */
#include "spiele/revidaror/ik.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace revidaror::ik {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

/// The point a fraction `w` of the way back from `b` to `a`: b·(1 − w) + a·w.
glm::vec2 towards(glm::vec2 a, glm::vec2 b, float length) {
    // The result lies `length` away from `b`: a = (4, 0), b = (0, 0) and length 2 give w = 0.5 and
    // (2, 0). Coinciding points have no direction, so `b` itself is returned.
    const float d = glm::length(a - b);
    const float w = d > kEpsilon ? length / d : 0.0f;
    return b * (1.0f - w) + a * w;
}

}  // namespace

std::pair<glm::vec2, glm::vec2> two_bone_ik(glm::vec2 root, float l1, float l2, glm::vec2 target, bool bend) {
    const glm::vec2 delta = target - root;
    const float d = glm::length(delta);
    const bool apart = d > kEpsilon;
    const glm::vec2 u = apart ? delta / d : glm::vec2(1.0f, 0.0f);
    const float base = apart ? std::atan2(delta.y, delta.x) : 0.0f;
    if (d >= l1 + l2) return {root + l1 * u, root + (l1 + l2) * u};
    // The target is too near for the bones to form a triangle. This also catches d = 0, so the
    // division below has a non-zero d.
    if (std::fabs(l1 - l2) >= d) {
        const glm::vec2 joint = root + l1 * u;
        return {joint, joint - l2 * u};
    }
    // Cosine of the angle at the root. Bones 1 and 1 with d = 1 give 0.5, or 60 degrees. The clamp
    // keeps rounding errors from making acos return NaN.
    const float c = std::clamp((l1 * l1 + d * d - l2 * l2) / (2.0f * l1 * d), -1.0f, 1.0f);
    const float angle = bend ? base + std::acos(c) : base - std::acos(c);
    return {root + l1 * glm::vec2(std::cos(angle), std::sin(angle)), target};
}

FabrikResult fabrik(std::span<const glm::vec2> input, glm::vec2 target, std::uint32_t max_iterations,
                    float tolerance) {
    FabrikResult result;
    result.points.assign(input.begin(), input.end());
    std::vector<glm::vec2>& p = result.points;
    const std::size_t n = p.size();
    if (n < 2) return result;

    std::vector<float> lengths(n - 1);
    float total = 0.0f;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        lengths[i] = glm::length(p[i + 1] - p[i]);
        total += lengths[i];
    }
    const glm::vec2 root = p[0];
    const float reach = glm::length(target - root);
    // The chain cannot bend to the target, so it is laid out straight, and `converged` is not set
    // even when it just touches.
    if (total <= reach) {
        const glm::vec2 u = reach > kEpsilon ? (target - root) / reach : glm::vec2(1.0f, 0.0f);
        for (std::size_t i = 0; i + 1 < n; ++i) p[i + 1] = p[i] + lengths[i] * u;
        return result;
    }
    while (result.iterations < max_iterations) {
        p[n - 1] = target;
        // The backward pass starts at n − 2 and ends at 0. It pulls the root off its place, so the
        // root is put back and the forward pass restores the lengths from there.
        for (std::size_t i = n - 1; i-- > 0;) p[i] = towards(p[i], p[i + 1], lengths[i]);
        p[0] = root;
        for (std::size_t i = 0; i + 1 < n; ++i) p[i + 1] = towards(p[i + 1], p[i], lengths[i]);
        ++result.iterations;
        // Measured after the forward pass, because that pass moves the end off the target again.
        if (glm::length(p[n - 1] - target) <= tolerance) {
            result.converged = true;
            return result;
        }
    }
    return result;
}

}  // namespace revidaror::ik
