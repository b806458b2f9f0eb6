/*
 * Checks offscreen targets against a real headless device: sizes are refused or accepted, pixels
 * are cleared or written, and the result is read back and compared byte by byte. Rows in the
 * readback buffer are padded to 256 bytes, while read_rgba8 returns them tightly packed, so the
 * widths are chosen around that boundary. Two further tests fix the order of texture writes
 * against submissions and the lifetime of a target whose context has gone.
 */
#include "engine/gpu/target.hpp"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "gpu_test_support.hpp"

namespace {

using engine_gpu::context::GpuContext;
using engine_gpu::target::padded_row_bytes;
using engine_gpu::target::RenderTarget;

class RenderTargetTest : public engine_gpu::testing::HeadlessGpuTest {};

// Tightly packed RGBA8, four bytes a pixel, the layout read_rgba8 is expected to return.
std::vector<std::uint8_t> solid(std::size_t pixels, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < pixels; ++i) out.insert(out.end(), {r, g, b, a});
    return out;
}

TEST(PaddedRowBytes, RoundsUpToWholeMultiplesOf256) {
    EXPECT_EQ(padded_row_bytes(1), 256u);
    // 64 pixels are exactly 256 bytes and need no padding; 65 are 260 bytes and take a second
    // block.
    EXPECT_EQ(padded_row_bytes(64), 256u);
    EXPECT_EQ(padded_row_bytes(65), 512u);
    EXPECT_EQ(padded_row_bytes(100), 512u);
}

TEST_F(RenderTargetTest, NewTargetReadsBackZeroedAndSized) {
    auto t = RenderTarget::create(*ctx, 100, 50);
    ASSERT_TRUE(t.ok());
    // A row of 100 pixels is 400 bytes, padded to 512; the tight result below is 100 x 50 x 4 =
    // 20000 bytes.
    EXPECT_EQ(t->readback().size(), 512u * 50u);
    const auto pixels = t->read_rgba8(*ctx);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(20000, 0));
}

TEST_F(RenderTargetTest, ClearPassFillsEveryPixelAndReadsBackTwiceTheSame) {
    // One pixel is nearly all padding, 64 has none and 65 just spills over, so padding left in the
    // result would show.
    for (std::uint32_t width : {1u, 64u, 65u}) {
        auto t = RenderTarget::create(*ctx, width, 3);
        ASSERT_TRUE(t.ok());
        engine_gpu::encoder::CommandEncoder enc(*ctx);
        t->begin_clear_pass(enc, {1.0, 0.0, 0.0, 1.0});
        enc.submit();
        const auto first = t->read_rgba8(*ctx);
        EXPECT_EQ(first, solid(width * 3, 255, 0, 0, 255)) << width;
        EXPECT_EQ(t->read_rgba8(*ctx), first);
    }
}

TEST_F(RenderTargetTest, SizesOutsideTheLimitAreRefusedBeforeVulkan) {
    // Each side is tried at zero and at one above the limit of 2048, which is itself accepted
    // below.
    for (auto [w, h] : {std::pair{0u, 10u}, {10u, 0u}, {2049u, 540u}, {540u, 2049u}}) {
        auto t = RenderTarget::create(*ctx, w, h);
        ASSERT_FALSE(t.ok()) << w << "x" << h;
        EXPECT_EQ(t.error().code(), engine_core::error::ErrorCode::InvalidDimensions);
    }
    EXPECT_TRUE(RenderTarget::create(*ctx, 2048, 1).ok());
    auto tex = engine_gpu::resource::Texture::create(*ctx, "big", 4096, 16,
                                                    engine_gpu::resource::TextureFormat::Rgba8Unorm);
    EXPECT_FALSE(tex.ok());
    auto empty = engine_gpu::resource::Buffer::create(*ctx, "empty", 0, engine_gpu::resource::kVertex);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().code(), engine_core::error::ErrorCode::InvalidDimensions);
}

TEST_F(RenderTargetTest, WritesReachTheNextSubmissionAndNoEarlierOne) {
    auto t = RenderTarget::create(*ctx, 4, 4);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t->color().write(solid(16, 255, 0, 0, 255)).ok());
    // Recorded before the write of green, submitted after it: it sees green.
    engine_gpu::encoder::CommandEncoder early(*ctx);
    early.copy_texture_to_buffer(t->color(), t->readback(), t->padded_row());
    ASSERT_TRUE(t->color().write(solid(16, 0, 255, 0, 255)).ok());
    early.submit();
    // Written after that submission: blue must not reach it.
    ASSERT_TRUE(t->color().write(solid(16, 0, 0, 255, 255)).ok());
    // The mapped bytes are read directly, so the copy must have finished first.
    ctx->wait_idle();
    EXPECT_EQ(t->readback().mapped()[0], 0);
    EXPECT_EQ(t->readback().mapped()[1], 255);
    EXPECT_EQ(t->readback().mapped()[2], 0);
    EXPECT_EQ(t->read_rgba8(*ctx), solid(16, 0, 0, 255, 255));
}

TEST_F(RenderTargetTest, ObjectsOutliveTheContextThatMadeThem) {
    auto t = RenderTarget::create(*ctx, 8, 8);
    ASSERT_TRUE(t.ok());
    {
        engine_gpu::encoder::CommandEncoder enc(*ctx);
        t->begin_clear_pass(enc, {0.0, 0.0, 1.0, 1.0});
        enc.submit();
    }
    ctx.reset();  // the target keeps device and lock alive
    setenv("ENGINE_GPU_LOCK_TIMEOUT_SECS", "0", 1);
    // The target still holds the lock, so a second context is refused; once the target is dropped
    // the same call succeeds.
    EXPECT_FALSE(GpuContext::new_headless().ok());
    { RenderTarget dropped = std::move(t).value(); }
    EXPECT_TRUE(GpuContext::new_headless().ok());
    // The environment belongs to the whole process, so the 0 would otherwise carry over to later
    // tests.
    setenv("ENGINE_GPU_LOCK_TIMEOUT_SECS", "5", 1);
}

}  // namespace
