#pragma once
// Inverse kinematics in the plane: an analytic solver for two bones and an
// iterative FABRIK solver for chains of any length.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

namespace revidaror::ik {

/// (joint, end) of a two-bone chain from `root` reaching for `target`; `bend`
/// chooses the side the joint folds to. Out of reach the chain points straight at it.
std::pair<glm::vec2, glm::vec2> two_bone_ik(glm::vec2 root, float first_length, float second_length,
                                            glm::vec2 target, bool bend);

struct FabrikResult {
    std::vector<glm::vec2> points;
    std::uint32_t iterations = 0;
    bool converged = false;
};

/// Moves the chain's end towards `target`, keeping the root and every segment length.
FabrikResult fabrik(std::span<const glm::vec2> points, glm::vec2 target, std::uint32_t max_iterations,
                    float tolerance);

}  // namespace revidaror::ik
