#include "engine/app/game.hpp"

namespace engine_app::game {

std::optional<SceneSwitch> Game::scene_switch(const World& world) {
    (void)world;
    return std::nullopt;
}

std::vector<View> Game::views() { return {View{0, 0, 1}}; }

void Game::window_fullscreen(bool on) { (void)on; }

}  // namespace engine_app::game
