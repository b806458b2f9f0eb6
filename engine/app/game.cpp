/*
 * Default bodies for the operations a game may leave out: they request nothing, ignore what they
 * are told and keep a single view.
 */
#include "engine/app/game.hpp"

namespace engine_app::game {

std::optional<SceneSwitch> Game::scene_switch(const World& world) {
    (void)world;
    return std::nullopt;
}

std::vector<View> Game::views() { return {View{0, 0, 1}}; }

void Game::window_fullscreen(bool on) { (void)on; }

void Game::window_inner_size(std::uint32_t width, std::uint32_t height) {
    (void)width;
    (void)height;
}

// A game without this override takes no input after the decision.
void Game::decided_input(const IsoView& view, const InputState& input, const WidgetInput& widgets) {
    (void)view;
    (void)input;
    (void)widgets;
}

}  // namespace engine_app::game
