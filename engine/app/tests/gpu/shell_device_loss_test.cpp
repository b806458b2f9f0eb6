// A GPU device lost during windowed play, through the shell's own frame path:
// the shell makes every window-bound resource again on a new device and plays
// on at the window's size, or, when no device can be made, ends play with the
// GPU layer's error written to the crash file, without crashing.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/crash.hpp"
#include "engine/app/tests/gpu/shell_window_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine_app::game;

// Notes the device as lost on one driver turn (each turn asks `window_prefs`
// once) and quits a few turns later, counting the frames drawn around it.
class LosingGame final : public engine_app::testing::PlainGame {
  public:
    WindowPrefs window_prefs() override {
        ++turn;
        if (turn == kLose) {
            drawn_before_loss = drawn;
            shell->live->gpu.core()->note_lost();
        }
        if (turn > kLose && shell->live) lost_after_recovery = shell->live->gpu.core()->lost();
        WindowPrefs prefs;
        prefs.quit = turn >= kStop;
        return prefs;
    }
    void overlay(const World&, std::uint32_t w, std::uint32_t h, std::vector<Overlay>&) override {
        ++drawn;
        drawn_size = {w, h};
    }

    static constexpr int kLose = 5;
    static constexpr int kStop = 15;
    engine_app::shell::Shell* shell = nullptr;
    int turn = 0;
    int drawn = 0;
    int drawn_before_loss = -1;
    bool lost_after_recovery = true;
    std::pair<std::uint32_t, std::uint32_t> drawn_size{0, 0};
};

class ShellDeviceLoss : public engine_app::testing::ShellWindowTest {};

TEST_F(ShellDeviceLoss, TheShellRecoversOrEndsPlayWithTheError) {
    std::error_code ec;
    // Where windowed play writes its crash file: the first of these it can write.
    const std::vector<fs::path> crash_files = engine_app::shell::error_file_candidates();
    ASSERT_FALSE(crash_files.empty());
    const auto remove_crash_files = [&] {
        for (const fs::path& path : crash_files) fs::remove(path, ec);
    };
    const auto crash_text = [&] {
        for (const fs::path& path : crash_files) {
            std::ifstream in(path);
            std::ostringstream text;
            text << in.rdbuf();
            if (!text.str().empty()) return text.str();
        }
        return std::string();
    };
    const struct {
        const char* label;
        int refused;
        bool recovers;
    } cases[] = {
        {"the third attempt makes a device", 2, true},
        {"every attempt is refused", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        remove_crash_files();
        LosingGame game;
        int attempts = 0;
        auto prepared = engine_app::shell::prepare_shell(game, play_settings(),
                                                         engine_app::clock::system_time());
        ASSERT_TRUE(prepared.ok()) << prepared.error().to_text();
        game.shell = prepared->get();
        (*prepared)->device_factory =
            engine_gpu::testing::failing_device_factory(c.refused, attempts);
        const auto result = engine_app::shell::run_prepared(std::move(prepared).value());
        skip_without_window(result);
        if (IsSkipped()) return;
        EXPECT_EQ(attempts, 3);
        EXPECT_GT(game.drawn_before_loss, 0);
        if (c.recovers) {
            ASSERT_TRUE(result.ok()) << result.error().to_text();
            // Played on to the quit, drawing on a device that is not lost, at the window's size.
            EXPECT_EQ(game.turn, LosingGame::kStop);
            EXPECT_FALSE(game.lost_after_recovery);
            EXPECT_GT(game.drawn, game.drawn_before_loss);
            EXPECT_EQ(game.drawn_size, (std::pair<std::uint32_t, std::uint32_t>{320, 240}));
            EXPECT_EQ(crash_text(), "");
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().code(), engine_core::ErrorCode::GpuDeviceLost);
            EXPECT_EQ(result.error().message(),
                      "the GPU device was lost and could not be recreated in 3 attempts: cannot "
                      "create device: attempt 3 refused");
            // No turn and no frame after the loss; the error is written down for the player.
            EXPECT_EQ(game.turn, LosingGame::kLose);
            EXPECT_EQ(game.drawn, game.drawn_before_loss + 1);
            const std::string text = crash_text();
            EXPECT_NE(text.find("could not be recreated in 3 attempts"), std::string::npos) << text;
            remove_crash_files();
        }
    }
}

}  // namespace
