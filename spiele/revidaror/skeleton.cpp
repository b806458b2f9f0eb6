/*
 * Turns one angle per bone into matrices and points, and blends keyframed angles over time. Both
 * create functions check their input once and later methods rely on it: world_matrices on parents
 * coming first, sample on a non-empty track with rising ticks. A sampled pose reaches the bones
 * through apply_pose, and position, tip and skinning queries then rebuild the world matrices from
 * the bones' current state, so there is no cache to refresh.
 */
#include "spiele/revidaror/skeleton.hpp"

#include <algorithm>
#include <cmath>

#include <glm/matrix.hpp>

namespace revidaror::skeleton {

using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

// Scales first, then rotates, then translates, written out as columns: m[0] and m[1] are where the
// bone's x and y axes end up, m[3] is its origin. With angle 0 and scale 1 only the offset
// remains.
glm::mat4 local_matrix(const Bone& bone) {
    const float c = std::cos(bone.angle);
    const float s = std::sin(bone.angle);
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(bone.scale.x * c, bone.scale.x * s, 0.0f, 0.0f);
    m[1] = glm::vec4(-bone.scale.y * s, bone.scale.y * c, 0.0f, 0.0f);
    m[2] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    m[3] = glm::vec4(bone.offset.x, bone.offset.y, 0.0f, 1.0f);
    return m;
}

}  // namespace

Pose Pose::lerp(const Pose& a, const Pose& b, float t) {
    const float k = std::min(std::max(t, 0.0f), 1.0f);
    const std::size_t n = std::max(a.angles.size(), b.angles.size());
    Pose out;
    out.angles.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i < a.angles.size() && i < b.angles.size()) {
            // Angles blend as plain numbers, without wrapping at a full turn: halfway from 3.0 to
            // -3.0 is 0.
            out.angles.push_back(a.angles[i] + (b.angles[i] - a.angles[i]) * k);
        } else {
            out.angles.push_back(i < a.angles.size() ? a.angles[i] : b.angles[i]);
        }
    }
    return out;
}

engine_core::Result<Skeleton> Skeleton::create(std::vector<Bone> bones) {
    if (bones.empty()) return EngineError(ErrorCode::InvalidArgument, "a skeleton needs at least one bone");
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // A bone that names itself is refused too. Bones without a parent may stand anywhere in
        // the list, so several roots are allowed.
        if (bones[i].parent && *bones[i].parent >= i) {
            return EngineError(ErrorCode::InvalidArgument,
                               "a bone's parent must come before it (parent index < own index)");
        }
    }
    return Skeleton(std::move(bones));
}

void Skeleton::apply_pose(const Pose& pose) {
    const std::size_t n = std::min(bones_.size(), pose.angles.size());
    for (std::size_t i = 0; i < n; ++i) bones_[i].angle = pose.angles[i];
}

std::vector<glm::mat4> Skeleton::world_matrices() const {
    std::vector<glm::mat4> world;
    world.reserve(bones_.size());
    for (const Bone& bone : bones_) {
        const glm::mat4 local = local_matrix(bone);
        // The parent's smaller index means its world matrix is already stored, so one pass is
        // enough. Its turn and scale carry over to the child.
        world.push_back(bone.parent ? world[*bone.parent] * local : local);
    }
    return world;
}

std::vector<glm::vec2> Skeleton::world_positions() const {
    std::vector<glm::vec2> out;
    for (const glm::mat4& m : world_matrices()) {
        const glm::vec4 p = m * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        out.emplace_back(p.x, p.y);
    }
    return out;
}

std::vector<glm::vec2> Skeleton::tip_positions() const {
    const std::vector<glm::mat4> world = world_matrices();
    std::vector<glm::vec2> out;
    out.reserve(world.size());
    for (std::size_t i = 0; i < world.size(); ++i) {
        // The length is measured before scaling: on a root bone, length 3 with scale.x 2 puts the
        // tip 6 from the origin.
        const glm::vec4 p = world[i] * glm::vec4(bones_[i].length, 0.0f, 0.0f, 1.0f);
        out.emplace_back(p.x, p.y);
    }
    return out;
}

std::vector<glm::mat4> Skeleton::skinning_matrices(const std::vector<glm::mat4>& bind) const {
    const std::vector<glm::mat4> world = world_matrices();
    const std::size_t n = std::min(world.size(), bind.size());
    std::vector<glm::mat4> out;
    out.reserve(n);
    // The inverse takes a rest-pose point into the bone's own frame and the world matrix carries
    // it to the posed place. Each bind matrix must be invertible, which a zero scale rules out.
    for (std::size_t i = 0; i < n; ++i) out.push_back(world[i] * glm::inverse(bind[i]));
    return out;
}

engine_core::Result<PoseTrack> PoseTrack::create(std::vector<Keyframe> keyframes) {
    if (keyframes.empty()) return EngineError(ErrorCode::InvalidArgument, "a pose track needs at least one keyframe");
    for (std::size_t i = 1; i < keyframes.size(); ++i) {
        if (!(keyframes[i - 1].tick < keyframes[i].tick)) {
            return EngineError(ErrorCode::InvalidArgument, "pose track keyframes must be strictly increasing in tick");
        }
    }
    const std::size_t bones = keyframes.front().pose.angles.size();
    for (const Keyframe& k : keyframes) {
        if (k.pose.angles.size() != bones) {
            return EngineError(ErrorCode::InvalidArgument,
                               "every pose in a track must describe the same number of bones");
        }
    }
    return PoseTrack(std::move(keyframes));
}

Pose PoseTrack::sample(std::uint64_t tick) const {
    const Keyframe& first = keyframes_.front();
    const Keyframe& last = keyframes_.back();
    if (tick <= first.tick) return first.pose;
    if (tick >= last.tick || keyframes_.size() == 1) return last.pose;
    for (std::size_t i = 1; i < keyframes_.size(); ++i) {
        const Keyframe& a = keyframes_[i - 1];
        const Keyframe& b = keyframes_[i];
        if (a.tick <= tick && tick <= b.tick) {
            // Subtracting as integers keeps the offset exact before the conversion, even at large
            // ticks, and the strict tick order keeps the divisor above 0. Between keyframes at 10
            // and 20, tick 15 gives t = 0.5.
            const float t = static_cast<float>(tick - a.tick) / static_cast<float>(b.tick - a.tick);
            return Pose::lerp(a.pose, b.pose, t);
        }
    }
    return last.pose;
}

}  // namespace revidaror::skeleton
