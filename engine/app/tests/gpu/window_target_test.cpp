// The window surface follows its window: a size the window system changed
// behind the target's back (the surface reports itself suboptimal or out of
// date) is taken up by the next frames, and `resize` compares with the size
// the surface is configured at, not with the last request.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <memory>

#include "engine/app/tests/gpu/shell_window_fixture.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/window.hpp"

namespace {

using engine_gpu::context::GpuContext;
using engine_gpu::window::WindowTarget;
using Size = std::pair<std::uint32_t, std::uint32_t>;

class TestWindow final : public engine_gpu::window::SurfaceFactory {
  public:
    explicit TestWindow(SDL_Window* w) : window(w) {}
    ~TestWindow() override { SDL_DestroyWindow(window); }
    std::vector<const char*> required_instance_extensions() const override {
        unsigned count = 0;
        SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr);
        std::vector<const char*> names(count);
        SDL_Vulkan_GetInstanceExtensions(window, &count, names.data());
        return names;
    }
    engine_core::Result<VkSurfaceKHR> create_surface(VkInstance instance) const override {
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        if (!SDL_Vulkan_CreateSurface(window, instance, &surface)) {
            return engine_core::EngineError(engine_core::ErrorCode::GpuDeviceFailed,
                                            SDL_GetError());
        }
        return surface;
    }
    Size drawable() const {
        int w = 0, h = 0;
        SDL_Vulkan_GetDrawableSize(window, &w, &h);
        return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    }
    SDL_Window* window;
};

class WindowTargetTest : public engine_app::testing::WindowVideoTest {
  protected:
    void SetUp() override {
        WindowVideoTest::SetUp();
        if (IsSkipped()) return;
        SDL_Window* w =
            SDL_CreateWindow("Fenster", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
        if (w == nullptr) GTEST_SKIP() << "no window could be opened here: " << SDL_GetError();
        window = std::make_shared<TestWindow>(w);
        auto c = GpuContext::new_for_window(window.get());
        ASSERT_TRUE(c.ok()) << c.error().to_text();
        ctx.emplace(std::move(c).value());
        auto t = WindowTarget::new_with_vsync(*ctx, window, 320, 240, 0);
        ASSERT_TRUE(t.ok()) << t.error().to_text();
        target.emplace(std::move(t).value());
    }
    void TearDown() override {
        target.reset();
        ctx.reset();
        window.reset();
        WindowVideoTest::TearDown();
    }
    /// Acquires and presents up to `turns` frames; the size of the last frame.
    Size draw_frames(int turns) {
        Size last{0, 0};
        for (int i = 0; i < turns; ++i) {
            SDL_PumpEvents();
            auto frame = target->acquire(*ctx);
            if (!frame) continue;
            last = frame->size();
            std::move(*frame).present(*ctx);
        }
        return last;
    }
    std::shared_ptr<TestWindow> window;
    std::optional<GpuContext> ctx;
    std::optional<WindowTarget> target;
};

TEST_F(WindowTargetTest, FramesFollowTheWindowWithoutAResizeCall) {
    EXPECT_EQ(draw_frames(2), (Size{320, 240}));
    // The window system changes the size; nobody calls `resize`.
    SDL_SetWindowSize(window->window, 400, 300);
    ASSERT_EQ(window->drawable(), (Size{400, 300}));
    EXPECT_EQ(draw_frames(4), (Size{400, 300}));
    EXPECT_EQ(target->size(), (Size{400, 300}));
    EXPECT_FALSE(target->needs_reconfiguring());
}

TEST_F(WindowTargetTest, ResizeComparesWithTheConfiguredSize) {
    target->resize(*ctx, 400, 300);
    // The window is still 320 x 240: the surface keeps to the window.
    EXPECT_EQ(target->size(), (Size{320, 240}));
    SDL_SetWindowSize(window->window, 400, 300);
    // The same request again now configures, although it was asked before.
    target->resize(*ctx, 400, 300);
    EXPECT_EQ(target->size(), (Size{400, 300}));
    EXPECT_EQ(draw_frames(1), (Size{400, 300}));
    // A minimised window (a zero side) changes nothing.
    target->resize(*ctx, 0, 300);
    EXPECT_EQ(target->size(), (Size{400, 300}));
}

}  // namespace
