/*
 * Checks the bone matrices, pose tracks and both inverse kinematics solvers against positions that
 * can be worked out by hand. Chains use short, simple lengths and mostly right angles, and
 * computed points are compared within a small tolerance because sines and cosines round. Refused
 * input is checked by its exact message, which also shows which rule was tested first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "spiele/revidaror/ik.hpp"
#include "spiele/revidaror/skeleton.hpp"

namespace revidaror {
namespace {

using skeleton::Bone;
using skeleton::Keyframe;
using skeleton::Pose;
using skeleton::PoseTrack;
using skeleton::Skeleton;

Bone bone(std::optional<std::size_t> parent, glm::vec2 offset = {0.0f, 0.0f}, float length = 1.0f) {
    Bone b;
    b.parent = parent;
    b.offset = offset;
    b.length = length;
    return b;
}

void expect_near(glm::vec2 a, glm::vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

TEST(Skeleton, ConstructorChecksBonesAndParentOrder) {
    EXPECT_TRUE(Skeleton::create({bone(std::nullopt), bone(0), bone(1)}).ok());
    struct Case {
        std::vector<Bone> bones;
        const char* message;
    };
    // In the second case bone 1 names itself as parent, and in the third the only bone does, so an
    // index equal to the bone's own must fail as well as a later one.
    const std::vector<Case> cases = {
        {{}, "a skeleton needs at least one bone"},
        {{bone(std::nullopt), bone(1), bone(0)}, "a bone's parent must come before it (parent index < own index)"},
        {{bone(0)}, "a bone's parent must come before it (parent index < own index)"},
    };
    for (const Case& c : cases) {
        auto made = Skeleton::create(c.bones);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().code(), engine_core::ErrorCode::InvalidArgument);
        EXPECT_EQ(made.error().message(), c.message);
    }
}

TEST(Skeleton, MatricesPlaceOriginsAndTipsThroughTheChain) {
    // The root starts at (2, 0) and a quarter turn points its length of 3 straight up, so its tip
    // is (2, 3). The child's offset of 3 runs along the root's turned x axis.
    Bone root = bone(std::nullopt, {2.0f, 0.0f}, 3.0f);
    root.angle = 1.5707964f;
    auto made = Skeleton::create({root, bone(0, {3.0f, 0.0f}, 1.0f)});
    ASSERT_TRUE(made.ok());
    Skeleton s = std::move(made).value();
    expect_near(s.world_positions()[0], {2.0f, 0.0f});
    expect_near(s.tip_positions()[0], {2.0f, 3.0f});
    // The child sits at the root's tip and inherits its turn.
    expect_near(s.world_positions()[1], {2.0f, 3.0f});
    expect_near(s.tip_positions()[1], {2.0f, 4.0f});

    // This must be taken before apply_pose changes the angles, so that it holds the rest pose.
    const std::vector<glm::mat4> bind = s.world_matrices();
    // The third angle has no bone and is ignored. With the root at angle 0 its tip moves to 2 + 3
    // = 5 on the x axis.
    s.apply_pose(Pose{{0.0f, 0.5f, 9.0f}});
    EXPECT_EQ(s.bones()[1].angle, 0.5f);
    expect_near(s.tip_positions()[0], {5.0f, 0.0f});
    // One bind matrix for two bones gives a single skinning matrix.
    const std::vector<glm::mat4> skin = s.skinning_matrices({bind[0]});
    ASSERT_EQ(skin.size(), 1u);
    // Skinning maps the rest-pose tip onto the posed tip.
    const glm::vec4 moved = skin[0] * glm::vec4(2.0f, 3.0f, 0.0f, 1.0f);
    expect_near({moved.x, moved.y}, {5.0f, 0.0f});
}

TEST(Skeleton, PoseTrackChecksInOrderAndSamples) {
    struct Case {
        std::vector<Keyframe> keys;
        const char* message;
    };
    // The second case breaks both rules, a repeated tick and a longer pose, and must report the
    // tick order because that is checked first.
    const std::vector<Case> cases = {
        {{}, "a pose track needs at least one keyframe"},
        {{{Pose{{0.0f}}, 0}, {Pose{{0.0f}}, 10}, {Pose{{0.0f, 1.0f}}, 10}},
         "pose track keyframes must be strictly increasing in tick"},
        {{{Pose{{0.0f}}, 0}, {Pose{{0.0f, 1.0f}}, 10}}, "every pose in a track must describe the same number of bones"},
    };
    for (const Case& c : cases) {
        auto made = PoseTrack::create(c.keys);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().message(), c.message);
    }
    auto track = PoseTrack::create({{Pose{{0.0f}}, 10}, {Pose{{1.0f}}, 20}});
    ASSERT_TRUE(track.ok());
    EXPECT_EQ(track.value().sample(5), Pose{{0.0f}});
    EXPECT_EQ(track.value().sample(15), Pose{{0.5f}});
    EXPECT_EQ(track.value().sample(25), Pose{{1.0f}});
    // The factor 2 is clamped to 1, so the shared bones take the second pose's angles, while the
    // third bone exists only in the first pose and keeps 4.
    EXPECT_EQ(Pose::lerp(Pose{{0.0f, 0.0f, 4.0f}}, Pose{{2.0f, 2.0f}}, 2.0f), (Pose{{2.0f, 2.0f, 4.0f}}));
}

TEST(Ik, TwoBoneSolverStretchesFoldsAndBends) {
    struct Case {
        glm::vec2 target;
        bool bend;
        glm::vec2 joint;
        glm::vec2 end;
    };
    const float r = std::sqrt(2.0f);
    const float h = std::sqrt(0.5f);
    // Both bones have length 1. A target 3 away is past the reach of 2, so the end stops at 2, and
    // a target on the root folds the second bone back. At a distance of √2 the bones meet at a
    // right angle, which puts the joint √0.5 along each axis, with bend choosing the sign of y.
    const Case cases[] = {
        {{3.0f, 0.0f}, true, {1.0f, 0.0f}, {2.0f, 0.0f}},
        {{0.0f, 0.0f}, true, {1.0f, 0.0f}, {0.0f, 0.0f}},
        {{r, 0.0f}, true, {h, h}, {r, 0.0f}},
        {{r, 0.0f}, false, {h, -h}, {r, 0.0f}},
    };
    for (const Case& c : cases) {
        const auto [joint, end] = ik::two_bone_ik({0.0f, 0.0f}, 1.0f, 1.0f, c.target, c.bend);
        expect_near(joint, c.joint);
        expect_near(end, c.end);
    }
}

TEST(Ik, FabrikConvergesReachesOutAndStopsAtItsLimit) {
    const std::vector<glm::vec2> chain{{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
    // The target lies exactly 1 above the middle joint, so once the end is placed there both
    // segment lengths already fit and one iteration is enough.
    ik::FabrikResult bent = ik::fabrik(chain, {1.0f, 1.0f}, 10, 0.001f);
    EXPECT_TRUE(bent.converged);
    EXPECT_EQ(bent.iterations, 1u);
    expect_near(bent.points[2], {1.0f, 1.0f});
    expect_near(bent.points[1], {1.0f, 0.0f});

    // The target is 5 away and the chain only 2 long. It already points straight at the target, so
    // the points come back unchanged with no iteration counted.
    ik::FabrikResult far = ik::fabrik(chain, {5.0f, 0.0f}, 10, 0.001f);
    EXPECT_FALSE(far.converged);
    EXPECT_EQ(far.iterations, 0u);
    EXPECT_EQ(far.points, chain);

    ik::FabrikResult none = ik::fabrik(chain, {1.0f, 1.0f}, 0, 0.001f);
    EXPECT_EQ(none.points, chain);
    EXPECT_EQ(none.iterations, 0u);
    EXPECT_FALSE(none.converged);

    // An empty chain must give an empty result, and a single point has no segment to move, so it
    // stays unconverged.
    EXPECT_TRUE(ik::fabrik({}, {1.0f, 1.0f}, 5, 0.1f).points.empty());
    ik::FabrikResult single = ik::fabrik(std::vector<glm::vec2>{{3.0f, 4.0f}}, {1.0f, 1.0f}, 5, 0.1f);
    EXPECT_EQ(single.points.size(), 1u);
    EXPECT_FALSE(single.converged);
}

}  // namespace
}  // namespace revidaror
