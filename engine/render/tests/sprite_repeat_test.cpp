/*
 * Checks the choice between drawing a picture afresh, drawing it and keeping it, and copying the
 * kept one. One RepeatedPicture goes through a fixed list of draws, so each answer depends on the
 * draws before it and on whether mark_kept was called; the order of the cases is part of the test.
 */
#include "engine/render/sprite_repeat.hpp"

#include <cstring>

#include <gtest/gtest.h>

namespace {

using engine_render::sprite::SpriteRun;
using engine_render::sprite::SpriteVertex;
using engine_render::sprite_repeat::DrawInputs;
using Step = engine_render::sprite_repeat::RepeatedPicture::Step;

/// A run whose padding bytes hold `filler`: equal runs must compare equal whatever their padding.
std::vector<SpriteRun> runs_padded_with(unsigned char filler) {
    std::vector<SpriteRun> runs(2);
    // The filler goes in first and the fields are written over it, so afterwards only bytes that
    // belong to no field still differ between two fillers.
    std::memset(static_cast<void*>(runs.data()), filler, runs.size() * sizeof(SpriteRun));
    runs[0].start = 0, runs[0].end = 6, runs[0].sheet = 0;
    runs[1].start = 6, runs[1].end = 12, runs[1].sheet = 1;
    return runs;
}

TEST(RepeatedPicture, KeepsOnTheSecondEqualDrawAndCopiesFromTheThird) {
    std::vector<SpriteVertex> vertices(
        12, SpriteVertex{{1.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 0.5f}});
    const auto runs_a = runs_padded_with(0xab);
    const auto runs_b = runs_padded_with(0xcd);
    const DrawInputs base{0x102030u, engine_render::camera::pixel_space_matrix(8, 4), 8,
                          4,         engine_render::sprite::BlendMode::Opaque,        vertices,
                          runs_a};
    engine_render::sprite_repeat::RepeatedPicture repeat;
    auto moved = vertices;
    // Vertex 7 belongs to the second run (6 to 12), so a comparison that stopped after the first
    // run would miss this change.
    moved[7].position[0] = 1.5f;
    auto other_runs = runs_a;
    other_runs[1].sheet = 2;
    const auto with = [&](auto change) {
        DrawInputs in = base;
        change(in);
        return in;
    };
    struct Case {
        const char* what;
        DrawInputs inputs;
        bool kept_after;
        Step expected;
    };
    // An equal draw keeps answering DrawAndKeep until mark_kept is called, and only then CopyKept.
    // The "back" case is marked kept as well, yet the next inputs differ and must give Draw. The
    // last cases change the matrix once and then repeat it, which starts the same climb to
    // CopyKept again.
    const Case cases[] = {
        {"first", base, false, Step::Draw},
        {"equal, other padding", with([&](DrawInputs& in) { in.runs = runs_b; }), false,
         Step::DrawAndKeep},
        {"equal again, not kept yet", base, true, Step::DrawAndKeep},
        {"equal, kept", base, false, Step::CopyKept},
        {"a vertex moved", with([&](DrawInputs& in) { in.vertices = moved; }), false, Step::Draw},
        {"back", base, true, Step::Draw},
        {"another sheet", with([&](DrawInputs& in) { in.runs = other_runs; }), false, Step::Draw},
        {"another clear", with([&](DrawInputs& in) { in.clear_rgb = 0x102031u; }), false,
         Step::Draw},
        {"another size", with([&](DrawInputs& in) { in.width = 9; }), false, Step::Draw},
        {"another blend",
         with([&](DrawInputs& in) { in.blend = engine_render::sprite::BlendMode::Alpha; }), false,
         Step::Draw},
        {"another matrix", with([&](DrawInputs& in) { in.matrix[12] = 0.5f; }), false, Step::Draw},
        {"the same matrix", with([&](DrawInputs& in) { in.matrix[12] = 0.5f; }), true,
         Step::DrawAndKeep},
        {"kept", with([&](DrawInputs& in) { in.matrix[12] = 0.5f; }), false, Step::CopyKept},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repeat.next(c.inputs), c.expected) << c.what;
        if (c.kept_after) repeat.mark_kept();
    }
    // The inputs equal those of the last case, which was answered with CopyKept, so only forget
    // can turn the answer into Draw.
    repeat.forget();
    EXPECT_EQ(repeat.next(with([&](DrawInputs& in) { in.matrix[12] = 0.5f; })), Step::Draw)
        << "forgotten";
}

}  // namespace
