#pragma once
// Turning the local player's input of one frame into player commands, and the
// picks it needs: the tile under the pointer, the unit and the building under it.
//
// Every event of the frame is read in order, each at the pointer of its own
// moment: a key beside a click is carried out, a press acts where it was made.
// A right press on a build row takes back the newest order of the row's
// production line (buildings, infantry or vehicles) when that order is the row's
// own, never another row's, with all it has paid; a finished building taken back
// no longer waits for its place. The take-back goes out at the press and names
// the row's kind: the rules carry out the player's commands in the order they
// were given and decide it on the line as the orders before it leave it, so the
// input neither holds a press nor foresees what the rules will accept.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/render/iso.hpp"

namespace morvane::game {

class Morvane;

/// The verbs of the HUD's build and training buttons 1 to 14, in id order.
inline constexpr std::uint16_t kHudButtonVerbs[14] = {3, 4, 5, 1, 2, 8, 12, 13, 14, 15, 16, 17, 19, 20};

/// The pause panel's buttons.
inline constexpr std::uint32_t kPauseResume = 110;
inline constexpr std::uint32_t kPauseOptions = 111;
inline constexpr std::uint32_t kPauseQuit = 112;

/// The tile whose centre on the image is nearest to (x, y) by dx² + (2·dy)²; the
/// lowest index wins a tie. None when the world's grid has no tiles.
std::optional<std::uint32_t> hover_tile(const engine_sim::world::World& world,
                                        const engine_render::iso::IsoView& view, std::int32_t x, std::int32_t y);

/// The unit (of any owner) nearest to the image point within half a zoomed tile width.
std::optional<engine_ecs::entity::EntityId> unit_under(const engine_sim::world::World& world,
                                                       const engine_render::iso::IsoView& view, std::int32_t x,
                                                       std::int32_t y);

/// The local player's building whose sprite box holds the image point; the one
/// drawn in front wins.
std::optional<engine_ecs::entity::EntityId> building_under(const engine_sim::world::World& world,
                                                           const engine_render::iso::IsoView& view,
                                                           std::int32_t x, std::int32_t y);

/// Escape and, while paused, the pause panel or the options screen: true when the
/// frame went to them (then nothing else of it is handled, and an open drag is
/// dropped). A decided match takes only this.
bool pause_menu_input(Morvane& game, const engine_input::live::InputState& input,
                      const engine_app::game::WidgetInput& widgets);

/// One frame of the local player's input during a match (the game's `commands`).
void eingabe_verarbeiten(Morvane& game, const engine_sim::world::World& world,
                         const engine_render::iso::IsoView& view, const engine_input::live::InputState& input,
                         const engine_app::game::WidgetInput& widgets, engine_core::ids::PlayerId local,
                         std::vector<engine_app::game::PlayerCommand>& out);

}  // namespace morvane::game
