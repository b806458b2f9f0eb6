#pragma once
// A small two-dimensional bone kit: bones in a parent chain, poses as one angle per
// bone, keyframed pose tracks, and world and skinning matrices (column-major 4 × 4).

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "engine/core/result.hpp"

namespace revidaror::skeleton {

struct Bone {
    /// Index of the parent bone; parents always come before their children.
    std::optional<std::size_t> parent;
    /// Origin in the parent's frame (the skeleton's frame for a root).
    glm::vec2 offset{0.0f, 0.0f};
    glm::vec2 scale{1.0f, 1.0f};
    /// Radians, counter-clockwise.
    float angle = 0.0f;
    /// From the origin to the tip along the bone's own x axis.
    float length = 0.0f;
};

struct Pose {
    std::vector<float> angles;

    /// Per bone a + (b − a) × clamp(t, 0, 1); a bone only one pose has keeps that angle.
    static Pose lerp(const Pose& a, const Pose& b, float t);
    bool operator==(const Pose&) const = default;
};

class Skeleton {
public:
    /// At least one bone, each parent before its child; INVALID_ARGUMENT otherwise.
    static engine_core::Result<Skeleton> create(std::vector<Bone> bones);

    /// Sets the angle of every bone the pose covers; the others keep theirs.
    void apply_pose(const Pose& pose);
    std::vector<glm::mat4> world_matrices() const;
    std::vector<glm::vec2> world_positions() const;
    std::vector<glm::vec2> tip_positions() const;
    /// world × inverse(bind) per bone, for as many bones as both lists hold.
    std::vector<glm::mat4> skinning_matrices(const std::vector<glm::mat4>& bind) const;

    const std::vector<Bone>& bones() const { return bones_; }

private:
    explicit Skeleton(std::vector<Bone> bones) : bones_(std::move(bones)) {}
    std::vector<Bone> bones_;
};

struct Keyframe {
    Pose pose;
    std::uint64_t tick = 0;
};

class PoseTrack {
public:
    /// At least one keyframe, ticks strictly increasing, every pose as long as the
    /// first; INVALID_ARGUMENT otherwise.
    static engine_core::Result<PoseTrack> create(std::vector<Keyframe> keyframes);

    /// The pose at `tick`: held before the first and after the last keyframe,
    /// interpolated between neighbours.
    Pose sample(std::uint64_t tick) const;

    const std::vector<Keyframe>& keyframes() const { return keyframes_; }

private:
    explicit PoseTrack(std::vector<Keyframe> keyframes) : keyframes_(std::move(keyframes)) {}
    std::vector<Keyframe> keyframes_;
};

}  // namespace revidaror::skeleton
