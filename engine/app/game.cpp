#include "engine/app/game.hpp"

namespace engine_app::game {

std::optional<SceneSwitch> Game::scene_switch(const World& world) {
    (void)world;
    return std::nullopt;
}

std::vector<View> Game::views() { return {View{0, 0, 1}}; }

}  // namespace engine_app::game
