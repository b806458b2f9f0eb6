/*
 * Turns one frame of input into commands for the simulation and into changes of the player's own
 * state in Morvane: selection, groups, placement, open drags and pause. The pause menu may take
 * the whole frame first; otherwise the events are read in order, keys going to key_action and
 * mouse buttons to the press and release functions, which look up what lies under the pointer. The
 * world is only read and commands are only appended to the output. A later event of the frame
 * therefore sees the selection an earlier one made, but not the effect of its commands.
 */
#include "spiele/morvane/game/eingabe.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <tuple>
#include <variant>

#include "engine/core/float_cast.hpp"
#include "spiele/morvane/game/hud.hpp"
#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/game/optionen.hpp"
#include "spiele/morvane/look/sprite_feed.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/production.hpp"

namespace morvane::game {

namespace {

namespace live = engine_input::live;
using engine_input::actionmap::RawInput;
using engine_sim::command::Command;
using engine_sim::command::CommandTarget;
using engine_sim::world::World;
using engine_core::ids::PlayerId;

std::uint64_t square_saturating(std::int64_t d) {
    const std::uint64_t a = static_cast<std::uint64_t>(d < 0 ? -d : d);
    // 0xffffffff is the largest number whose square fits 64 bits. Anything above counts as the
    // maximum, since a wrapped square could look like a short distance and win in hover_tile.
    if (a > 0xffffffffull) return std::numeric_limits<std::uint64_t>::max();
    return a * a;
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    // Compared against the maximum minus b, because a + b would already have wrapped by the time
    // it could be tested.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

app::PlayerCommand command(PlayerId local, std::uint16_t verb, CommandTarget::Value target) {
    return app::PlayerCommand{Command{Command::GameVerb{verb, CommandTarget{std::move(target)}}},
                              local};
}

void send(std::vector<app::PlayerCommand>& out, PlayerId local, std::uint16_t verb, CommandTarget::Value target) {
    out.push_back(command(local, verb, std::move(target)));
}

/// Where the sidebar begins: no point from this x rightwards is a place on the map.
std::int64_t sidebar_edge(const engine_render::iso::IsoView& view) {
    // For an image 1280 pixels wide the edge is 1000, so 999 is the last x on the map.
    return std::int64_t{view.image_width} - 280;
}

// An entity without an Owner part gives false for every player, so right_press and first_enemy_on
// take such a unit for an enemy.
bool owned_by(const World& world, EntityId id, PlayerId player) {
    const parts::Owner* owner = world.ecs.get<parts::Owner>(id);
    return owner != nullptr && owner->player == player;
}

// The selection can hold units of other players, because left_press selects whichever unit it
// hits; orders to single units go through this filter first. The order of the selection is kept,
// so the front element is the player's first selected entity.
std::vector<EntityId> owned_part(const World& world, const std::vector<EntityId>& selection, PlayerId player) {
    std::vector<EntityId> owned;
    for (EntityId id : selection) {
        if (owned_by(world, id, player)) owned.push_back(id);
    }
    return owned;
}

/// The tile a position stands on: each coordinate rounded, clamped at 0.
std::pair<std::uint32_t, std::uint32_t> tile_of(const parts::Position& p) {
    // Whole coordinates are tile centres: 3.4 gives 3, 3.6 gives 4 and -0.7 gives 0. There is no
    // upper limit, so a caller that builds a tile index has to compare with the grid size first.
    return {engine_core::saturating_cast<std::uint32_t>(std::max(std::round(p.x), 0.0f)),
            engine_core::saturating_cast<std::uint32_t>(std::max(std::round(p.y), 0.0f))};
}

bool is_resource_tile(const World& world, std::uint32_t tile) {
    for (EntityId id : world.ecs.live_entities()) {
        const parts::Field* field = world.ecs.get<parts::Field>(id);
        if (field == nullptr) continue;
        // The first entity with a Field decides, whatever it says; later ones are not looked at. A
        // tile past the end of amounts counts as empty.
        return tile < field->amounts.size() && field->amounts[tile] != 0;
    }
    return false;
}

/// The local player's production queue: the one on the entity of the player's
/// first treasury; none without either.
const parts::ProductionQueue* local_queue(const World& world, PlayerId local) {
    for (const auto& [id, treasury] : world.ecs.collect1<parts::Treasury>()) {
        if (treasury.player == local) return world.ecs.get<parts::ProductionQueue>(id);
    }
    return nullptr;
}

/// The building waiting for its place: the head of the local player's building
/// line when it is finished; none otherwise.
std::optional<std::uint8_t> finished_building(const World& world, PlayerId local) {
    const parts::ProductionQueue* queue = local_queue(world, local);
    if (queue == nullptr) return std::nullopt;
    for (const parts::QueueEntry& entry : queue->entries) {
        if (entry.post != katalog::kPostBuildings) continue;
        // An entry for a unit leaves kind empty and so ends in none below, even when its kind
        // number is also that of a building.
        const std::optional<parts::BuildingKind> kind =
            entry.what.is_unit() ? std::nullopt : parts::building_kind_of(entry.what.kind);
        if (kind && entry.steps >= katalog::building_entry(*kind).build_ticks)
            return entry.what.kind;
        // Reached at the first entry of the building line when it is not finished. Entries behind
        // it must not count, as only the head can be waiting for its place.
        return std::nullopt;
    }
    return std::nullopt;
}

/// The verb that takes back the newest entry of a production post, with a full refund.
constexpr std::uint16_t kTakeBack = 11;

/// A right press on a build row takes back the newest order of the row's line,
/// at the press, when the rules find that order to be of the row's kind: they
/// carry out the commands in the order they were given, so the press acts on
/// the line as the orders before it leave it, and never on one given after it.
void press_on_row(std::uint32_t row_id, PlayerId local, std::vector<app::PlayerCommand>& out) {
    if (const std::optional<BuildRow> row = build_row(row_id))
        send(out, local, kTakeBack, CommandTarget::Cell{systems::take_back_cell(row->what())});
}

// A left press on a build row. On the row of the building that stands finished it only enters
// placement mode, and the next left_press on the map sends the place command; on other rows it
// sends the row's verb at once.
void hud_button(Morvane& game, const World& world, PlayerId local, std::uint32_t id,
                std::vector<app::PlayerCommand>& out) {
    const std::optional<BuildRow> row = build_row(id);
    if (!row) return;
    // The unit test comes first because kind alone does not tell a unit from a building. An empty
    // result of finished_building equals no kind, so the press then falls through to the verb.
    if (!row->is_unit && finished_building(world, local) == row->kind) {
        game.placement = row->kind;
        return;
    }
    // Widget ids of build rows count from 1, so id 1 takes entry 0. The index relies on build_row
    // having turned down 0 and ids past the table.
    send(out, local, kHudButtonVerbs[id - 1], CommandTarget::None{});
}

// Serves the minimap, where a point stands for a whole tile: units are compared by tile, not by
// pixel distance as in unit_under. With several on the tile the first in the world's order is
// taken.
std::optional<EntityId> first_enemy_on(const World& world, PlayerId local, std::uint32_t column, std::uint32_t row) {
    for (const auto& [id, unit, position] : world.ecs.collect2<parts::Unit, parts::Position>()) {
        if (owned_by(world, id, local)) continue;
        if (tile_of(position) == std::pair{column, row}) return id;
    }
    return std::nullopt;
}

/// The map cell under a point of the minimap, if the point is on it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> minimap_cell(
    const Morvane& game, const World& world, const engine_render::iso::IsoView& view,
    std::pair<std::int32_t, std::int32_t> point) {
    if (!game.match_ground || game.match_ground->width == 0 || game.match_ground->height == 0)
        return std::nullopt;
    const std::int64_t w_img = view.image_width;
    const std::int64_t x = point.first;
    const std::int64_t y = point.second;
    // The minimap is a square of 224 pixels. In an image 1280 wide it covers x from 1012 to 1235
    // and y from 12 to 235.
    if (x < w_img - 268 || x >= w_img - 44 || y < 12 || y >= 236) return std::nullopt;
    const std::uint32_t w = game.match_ground->width;
    const std::uint32_t h = game.match_ground->height;
    // The share of the way across, from 0 to just under 1. With that image and a ground 64 tiles
    // wide, x = 1124 gives 112 / 224 = 0.5 and so column 32.
    const float fx = static_cast<float>(x - (w_img - 268)) / 224.0f;
    const float fy = static_cast<float>(y - 12) / 224.0f;
    // The cap at w - 1 keeps the result on the last tile should the float product round up to w.
    const std::uint32_t column = std::min(engine_core::saturating_cast<std::uint32_t>(static_cast<float>(w) * fx), w - 1);
    const std::uint32_t row = std::min(engine_core::saturating_cast<std::uint32_t>(static_cast<float>(h) * fy), h - 1);
    // The ground and the navigation grid carry their own sizes. Callers compute row * nav.width +
    // column, which names a different tile if the column lies outside that grid.
    if (column >= world.nav.width || row >= world.nav.height) return std::nullopt;
    return std::pair{column, row};
}

/// Whether Control was held when the frame's event `at` happened. The key state
/// is the one after the whole frame, so a brisk Ctrl+digit whose Control press and
/// release fall in one frame would read as not held: the frame's own Control
/// events decide first. The last one before `at` gives the state at that moment;
/// without one, the first one after `at` tells the state the frame began with
/// (a release means it was held); without any, the key state holds throughout.
bool control_held_at(const live::InputState& input, std::size_t at) {
    const live::Key control(live::KeyKind::Control);
    const auto control_event = [&](std::size_t i) -> std::optional<bool> {
        if (const auto* p = std::get_if<live::event::KeyPressed>(&input.events[i]);
            p != nullptr && p->key == control)
            return true;
        if (const auto* r = std::get_if<live::event::KeyReleased>(&input.events[i]);
            r != nullptr && r->key == control)
            return false;
        return std::nullopt;
    };
    // Walks back from the event before this one, so the nearest Control event wins: in Control
    // down, digit, Control up the digit finds the press and reads as held.
    for (std::size_t i = at; i-- > 0;) {
        if (const auto pressed = control_event(i)) return *pressed;
    }
    for (std::size_t i = at + 1; i < input.events.size(); ++i) {
        if (const auto pressed = control_event(i)) return !*pressed;
    }
    return input.is_down(control);
}

// Looks up the action bound to the key, then decides in two steps: the group actions first, as
// they work with or without Control, and the others only without it. A key with no binding, or one
// bound to a name from_slug does not know, does nothing.
void key_action(Morvane& game, const World& world, bool control, live::Key key,
                std::optional<std::uint32_t> hover, PlayerId local,
                std::vector<app::PlayerCommand>& out) {
    std::optional<Aktion> action;
    if (const auto slug = game.controls.action_for(RawInput::of_key(key))) action = Aktion::from_slug(*slug);
    if (!action) return;
    switch (action->tag) {
        case Aktion::ControlGroupRecall:
            // Control with a recall key stores the selection in the group; the key alone fetches
            // the group. from_slug admits only groups 0 to 9, which the index into groups below
            // depends on.
            if (control) {
                game.assign_group(action->group);
            } else {
                std::vector<EntityId> alive;
                for (EntityId id : game.groups[action->group]) {
                    // A group keeps the ids it was given, including units that have died since, so
                    // they are dropped when it is recalled. The stored group itself stays as it
                    // was.
                    if (world.ecs.is_alive(id)) alive.push_back(id);
                }
                game.selection = std::move(alive);
            }
            return;
        case Aktion::ControlGroupAssign:
            game.assign_group(action->group);
            return;
        default:
            break;
    }
    if (control) return;
    switch (action->tag) {
        case Aktion::Deploy:
            if (hover) {
                // The command names only the tile, not the selected units. The selection is
                // cleared only when a command went out.
                send(out, local, 18, CommandTarget::Cell{*hover});
                game.selection.clear();
            }
            return;
        case Aktion::Stance: {
            const std::vector<EntityId> owned = owned_part(world, game.selection, local);
            if (owned.empty()) return;
            // The first owned entity sets the value for all, so a mixed selection ends up with one
            // stance. Stances run from 0 to 3 and wrap: 3 gives (3 + 1) % 4 = 0. Without a Stance
            // part the value sent is 1.
            std::uint32_t next = 1;
            if (const parts::Stance* stance = world.ecs.get<parts::Stance>(owned.front())) {
                next = (std::uint32_t{stance->stance} + 1) % 4;
            }
            for (EntityId id : owned) send(out, local, 22, CommandTarget::EntityAt{id, next});
            return;
        }
        case Aktion::Sell:
        case Aktion::Repair: {
            if (!game.selected_building) return;
            const EntityId building = *game.selected_building;
            std::optional<std::uint32_t> cell = hover;
            // The building's own origin replaces the hovered tile, so the order does not depend on
            // where the pointer is. The hovered tile serves only when the entity has no Building
            // part.
            if (const parts::Building* b = world.ecs.get<parts::Building>(building)) cell = b->origin;
            if (!cell) return;
            const bool sell = action->tag == Aktion::Sell;
            send(out, local, sell ? 23 : 24, CommandTarget::EntityAt{building, *cell});
            // Selling ends the selection of the building, while repairing keeps it so that the key
            // can be pressed again.
            if (sell) game.selected_building.reset();
            return;
        }
        default:
            // The build, train, rally and place actions arrive here and differ only in their verb,
            // sent for the tile under the pointer.
            if (const auto verb = action->cell_verb(); verb && hover) {
                send(out, local, *verb, CommandTarget::Cell{*hover});
            }
            return;
    }
}

void left_press(Morvane& game, const World& world, const engine_render::iso::IsoView& view,
                std::pair<std::int32_t, std::int32_t> pointer, std::optional<std::uint32_t> hover,
                PlayerId local, std::vector<app::PlayerCommand>& out) {
    // Placement goes before selection: while a building waits for its place, a press sets it down
    // and selects nothing. The mode is taken out first and ends with this one press.
    const std::optional<std::uint8_t> placing = std::exchange(game.placement, std::nullopt);
    if (placing) {
        if (hover) {
            send(out, local, 9, CommandTarget::Cell{*hover});
        } else {
            // Without a tile nothing was sent, so the building goes on waiting.
            game.placement = placing;
        }
        game.drag_start.reset();
        return;
    }
    const auto [x, y] = pointer;
    // Units are tried before buildings, so a unit standing in front of a building can still be
    // picked. At most one of the two kinds of selection is left set after the press.
    if (const auto unit = unit_under(world, view, x, y)) {
        game.selection = {*unit};
        game.selected_building.reset();
        // A drag may also begin on a unit: if the pointer moves far enough, left_release replaces
        // this single choice with the units in the box.
        game.drag_start = pointer;
    } else if (const auto building = building_under(world, view, x, y)) {
        game.selected_building = *building;
        game.selection.clear();
        // A press on a building opens no drag, so the release that follows leaves the selection
        // alone.
        game.drag_start.reset();
    } else {
        game.selection.clear();
        game.selected_building.reset();
        game.drag_start = pointer;
    }
}

void left_release(Morvane& game, const World& world, const engine_render::iso::IsoView& view,
                  std::pair<std::int32_t, std::int32_t> pointer, PlayerId local) {
    // Taken out in any case, so each press gives at most one box. Without a start, as after a
    // press on a widget or a building, the release does nothing.
    const auto start = std::exchange(game.drag_start, std::nullopt);
    if (!start) return;
    const std::int64_t sx = start->first;
    const std::int64_t sy = start->second;
    const std::int64_t x = pointer.first;
    const std::int64_t y = pointer.second;
    // Up to 5 pixels on both axes the press was a click, and what left_press selected stays.
    if (std::llabs(x - sx) <= 5 && std::llabs(y - sy) <= 5) return;
    const std::int64_t limit = sidebar_edge(view);
    const std::int64_t left = std::min(x, sx);
    // The box ends at the sidebar: with the edge at 1000, a drag from 900 to 1100 covers 900 to
    // 1000. The outer maximum keeps right from falling below left.
    const std::int64_t right = std::max(std::min(std::max(x, sx), limit), left);
    const std::int64_t top = std::min(y, sy);
    const std::int64_t bottom = std::max(y, sy);
    std::vector<EntityId> chosen;
    if (left <= limit) {
        for (const auto& [id, unit, position] : world.ecs.collect2<parts::Unit, parts::Position>()) {
            if (!owned_by(world, id, local)) continue;
            const auto [px, py] = view.point_on_image(position.x, position.y);
            if (px >= left && px <= right && py >= top && py <= bottom) chosen.push_back(id);
        }
    }
    // Replaces the selection even when the box held none of the player's units, so an empty box
    // deselects.
    game.selection = std::move(chosen);
    game.selected_building.reset();
}

void right_press(Morvane& game, const World& world, const engine_render::iso::IsoView& view,
                 std::pair<std::int32_t, std::int32_t> pointer, std::optional<std::uint32_t> hover, PlayerId local,
                 std::vector<app::PlayerCommand>& out) {
    // With an own unit-producing building selected, the right button sets its rally point instead
    // of ordering units. Nothing is sent at the press, as only right_release can tell a click from
    // a drag.
    if (game.selected_building && owned_by(world, *game.selected_building, local)) {
        const parts::Building* b = world.ecs.get<parts::Building>(*game.selected_building);
        if (b != nullptr && katalog::produces_units(b->kind)) {
            game.rally_drag = std::tuple{*game.selected_building, pointer.first, pointer.second};
            return;
        }
    }
    std::optional<EntityId> enemy = unit_under(world, view, pointer.first, pointer.second);
    // unit_under gives just the nearest unit, so when that one is the player's own the press
    // counts as an order to the ground.
    if (enemy && owned_by(world, *enemy, local)) enemy.reset();
    if (hover) game.issue_group_command(world, local, *hover, enemy, out);
}

void right_release(Morvane& game, std::pair<std::int32_t, std::int32_t> pointer, std::optional<std::uint32_t> hover,
                   PlayerId local, std::vector<app::PlayerCommand>& out) {
    const auto drag = std::exchange(game.rally_drag, std::nullopt);
    if (!drag) return;
    const auto [building, sx, sy] = *drag;
    const std::int64_t dx = std::int64_t{pointer.first} - sx;
    const std::int64_t dy = std::int64_t{pointer.second} - sy;
    // A drag of more than 5 pixels on either axis sends a direction; a shorter one sends the tile
    // under the pointer as the rally point.
    if (std::llabs(dx) > 5 || std::llabs(dy) > 5) {
        // Measured clockwise from straight up, in eighths of a turn; dy is negated because y grows
        // downwards on the image. Dragging right by 40 gives atan2(40, 0), a quarter turn, and so
        // 2; straight down gives 4.
        const float eighths =
            std::atan2(static_cast<float>(dx), -static_cast<float>(dy)) / (std::numbers::pi_v<float> / 4.0f);
        const std::int32_t direction = engine_core::saturating_cast<std::int32_t>(std::round(eighths));
        // The mask brings the left half, where the angle is negative, into 0 to 7: up and to the
        // left gives -1, which becomes 7.
        send(out, local, 25, CommandTarget::EntityAt{building, static_cast<std::uint32_t>(direction) & 7u});
    } else if (hover) {
        send(out, local, 10, CommandTarget::EntityAt{building, *hover});
    }
}

}  // namespace

std::optional<std::uint32_t> hover_tile(const World& world, const engine_render::iso::IsoView& view, std::int32_t x,
                                        std::int32_t y) {
    const std::uint64_t count = std::uint64_t{world.nav.width} * world.nav.height;
    // An empty grid is the one case without a result. There is no limit on the distance, so a
    // point beside the map still gets the nearest tile.
    if (count == 0) return std::nullopt;
    std::optional<std::uint32_t> best;
    std::uint64_t best_measure = 0;
    for (std::uint32_t row = 0; row < world.nav.height; ++row) {
        for (std::uint32_t column = 0; column < world.nav.width; ++column) {
            const auto [cx, cy] =
                view.tile_center_on_image(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row));
            // Vertical distance counts double to suit tiles drawn wider than they are high: 10
            // pixels down measure 400, as much as 20 pixels sideways.
            const std::uint64_t measure = add_saturating(square_saturating(std::int64_t{cx} - x),
                                                         square_saturating(2 * (std::int64_t{cy} - y)));
            // Strictly less, so on a tie the tile met first, by row and then by column, is kept.
            if (!best || measure < best_measure) {
                best = row * world.nav.width + column;
                best_measure = measure;
            }
        }
    }
    return best;
}

std::optional<EntityId> unit_under(const World& world, const engine_render::iso::IsoView& view, std::int32_t x,
                                   std::int32_t y) {
    // A unit can be hit within half a tile's width of its point on the image. Distances are
    // compared as squares, which saves the root and keeps them whole numbers.
    const std::int64_t radius = view.grid.tile_width / 2;
    std::optional<EntityId> best;
    std::int64_t best_distance = 0;
    for (const auto& [id, unit, position] : world.ecs.collect2<parts::Unit, parts::Position>()) {
        const auto [px, py] = view.point_on_image(position.x, position.y);
        const std::int64_t dx = std::int64_t{px} - x;
        const std::int64_t dy = std::int64_t{py} - y;
        const std::int64_t distance = dx * dx + dy * dy;
        if (distance > radius * radius) continue;
        if (!best || distance < best_distance) {
            best = id;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<EntityId> building_under(const World& world, const engine_render::iso::IsoView& view, std::int32_t x,
                                       std::int32_t y) {
    std::optional<EntityId> best;
    std::int32_t best_foot = 0;
    for (const auto& [id, building, owner] : world.ecs.collect2<parts::Building, parts::Owner>()) {
        if (owner.player != 0) continue;
        const parts::Position* position = world.ecs.get<parts::Position>(id);
        if (position == nullptr) continue;
        const look::SpriteBox box =
            look::building_sprite_box(view, parts::byte_of(building.kind), 0, position->x, position->y);
        // Left and top edges belong to the box, right and bottom ones do not: left 100 and width
        // 50 hold x from 100 to 149. The sums are taken in 64 bits so that they cannot overflow.
        const bool holds = box.left <= x && std::int64_t{x} < std::int64_t{box.left} + box.width && box.top <= y &&
                           std::int64_t{y} < std::int64_t{box.top} + box.height;
        if (!holds) continue;
        // Where sprite boxes overlap, the one with the greatest foot wins; on a tie the first
        // found stays.
        if (!best || box.foot > best_foot) {
            best = id;
            best_foot = box.foot;
        }
    }
    return best;
}

void Morvane::assign_group(std::uint8_t n) {
    // Replaces the whole group, so an empty selection empties it. A number past the last group is
    // ignored.
    if (n < groups.size()) groups[n] = selection;
}

void Morvane::close_drags() {
    drag_start.reset();
    rally_drag.reset();
}

// Shared by right presses on the map and on the minimap. An enemy turns the order into verb 21 for
// each owned unit; otherwise the tile decides between 6 for a resource and 7 for other ground.
void Morvane::issue_group_command(const app::World& world, app::PlayerId local, std::uint32_t tile,
                                  std::optional<EntityId> enemy, std::vector<app::PlayerCommand>& out) {
    const bool resource = is_resource_tile(world, tile);
    const std::vector<EntityId> owned = owned_part(world, selection, local);
    if (enemy && !owned.empty()) {
        if (const parts::Position* p = world.ecs.get<parts::Position>(*enemy)) {
            const auto [column, row] = tile_of(*p);
            // The target is the tile the enemy stands on, which may differ from the one under the
            // pointer. If it has no position, or one outside the grid, the order falls through to
            // the ground rules below.
            if (column < world.nav.width && row < world.nav.height) {
                const std::uint32_t target = row * world.nav.width + column;
                for (EntityId id : owned) send(out, local, 21, CommandTarget::EntityAt{id, target});
                return;
            }
        }
    }
    if (owned.empty()) {
        // With nothing of the player's selected, a single command goes out that names the tile but
        // no unit.
        send(out, local, resource ? 6 : 7, CommandTarget::Cell{tile});
        return;
    }
    for (EntityId id : owned) {
        const parts::Unit* unit = world.ecs.get<parts::Unit>(id);
        const bool harvester = unit != nullptr && unit->kind == parts::UnitKind::Ernter;
        // Decided for each unit: in a mixed group sent to a resource tile the harvesters get 6 and
        // the rest 7.
        send(out, local, resource && harvester ? 6 : 7, CommandTarget::EntityAt{id, tile});
    }
}

namespace {

/// Escape and the paused screens; true when the frame went to them.
bool pause_menu_frame(Morvane& game, const live::InputState& input,
                      const app::WidgetInput& widgets) {
    // One test for the whole frame, so two Escape presses in the same frame switch the pause once,
    // not back and forth.
    const bool escape = std::any_of(input.events.begin(), input.events.end(), [](const live::InputEvent& e) {
        const auto* key = std::get_if<live::event::KeyPressed>(&e);
        return key != nullptr && key->key == live::Key(live::KeyKind::Escape);
    });
    if (escape) {
        if (game.paused) {
            game.paused = false;
            // Escape leaves the options screen and the pause together, so the next pause begins on
            // its first screen.
            game.options_open = false;
        } else {
            game.paused = true;
        }
        return true;
    }
    if (!game.paused) return false;
    if (game.options_open) {
        if (controls_screen_input(game, input.events, widgets)) game.options_open = false;
    } else if (widgets.clicked == kPauseResume) {
        game.paused = false;
    } else if (widgets.clicked == kPauseOptions) {
        game.options_open = true;
        game.rebind_row.reset();
    } else if (widgets.clicked == kPauseQuit) {
        game.quit_requested = true;
    }
    // Also true in the frame that resumes, so the click on the resume button does not reach the
    // map behind it.
    return true;
}

/// Where the pointer stood at the event being read, and the tile under it there
/// (looked up once for each place).
class PointerAt {
  public:
    PointerAt(const World& world, const engine_render::iso::IsoView& view,
              std::pair<std::int32_t, std::int32_t> start)
        : world_(world), view_(view), point_(start) {}

    void move_to(std::pair<std::int32_t, std::int32_t> point) {
        // An event that leaves the pointer where it was keeps the looked-up tile; hover_tile goes
        // through the whole grid, so repeating it is worth avoiding.
        if (point == point_) return;
        point_ = point;
        tile_.reset();
    }
    std::pair<std::int32_t, std::int32_t> point() const { return point_; }
    std::optional<std::uint32_t> tile() {
        if (!tile_) tile_ = hover_tile(world_, view_, point_.first, point_.second);
        return *tile_;
    }

  private:
    const World& world_;
    const engine_render::iso::IsoView& view_;
    std::pair<std::int32_t, std::int32_t> point_;
    // The outer optional tells whether the tile was looked up for this point, the inner one holds
    // the answer. A lookup that found no tile is remembered too.
    std::optional<std::optional<std::uint32_t>> tile_;
};

/// The widget the frame's event `at` was pressed on, as the shell found it.
std::optional<std::uint32_t> widget_pressed(const app::WidgetInput& widgets, std::size_t at) {
    for (const app::PressedWidget& press : widgets.presses) {
        if (press.event == at) return press.widget;
    }
    return std::nullopt;
}

/// One left or right press: on a widget, on the minimap or on the map.
void button_press(Morvane& game, const World& world, const engine_render::iso::IsoView& view,
                  live::MouseButton button, std::optional<std::uint32_t> widget, PointerAt& at,
                  PlayerId local, std::vector<app::PlayerCommand>& out) {
    if (button != live::MouseButton::Left && button != live::MouseButton::Right) return;
    const bool left = button == live::MouseButton::Left;
    // The map goes on behind the sidebar, but nothing there is the player's to
    // point at: a press over it is for its build rows and its minimap only.
    const bool on_map = at.point().first < sidebar_edge(view);
    if (left && widget) {
        hud_button(game, world, local, *widget, out);
    } else if (!left && on_map) {
        // Comes before the widget test, so on the map a right press is an order even if a widget
        // was found there.
        right_press(game, world, view, at.point(), at.tile(), local, out);
    } else if (!left && widget) {
        press_on_row(*widget, local, out);
    } else if (const auto cell = minimap_cell(game, world, view, at.point())) {
        // The minimap lies wholly right of the sidebar edge, so this branch takes no press meant
        // for the map.
        const auto [column, row] = *cell;
        if (left) {
            game.camera_jump = cell;
        } else {
            const std::optional<EntityId> enemy = first_enemy_on(world, local, column, row);
            // minimap_cell has already checked the cell against the navigation grid, so the index
            // names the tile that was pointed at.
            game.issue_group_command(world, local, row * world.nav.width + column, enemy, out);
        }
    } else if (left && on_map) {
        left_press(game, world, view, at.point(), at.tile(), local, out);
    }
}

}  // namespace

bool pause_menu_input(Morvane& game, const live::InputState& input,
                      const app::WidgetInput& widgets) {
    if (!pause_menu_frame(game, input, widgets)) return false;
    // The match sees none of this frame's input, nor any until the pause ends: a
    // button released meanwhile would leave its drag open after "Weiter".
    game.close_drags();
    return true;
}

void eingabe_verarbeiten(Morvane& game, const World& world, const engine_render::iso::IsoView& view,
                         const live::InputState& input, const app::WidgetInput& widgets,
                         PlayerId local, std::vector<app::PlayerCommand>& out) {
    // The view and the pointer are stored before the pause test, so they stay current in paused
    // frames as well.
    game.last_view = view;
    const std::pair<std::int32_t, std::int32_t> pointer{input.pointer.x, input.pointer.y};
    game.pointer = pointer;
    // A building waits for its place only while it stands finished at the head
    // of the line: one taken back is placed by no later click.
    if (game.placement && finished_building(world, local) != game.placement) game.placement.reset();

    if (pause_menu_input(game, input, widgets)) return;
    if (widgets.scrolled && widgets.scrolled->first == kBuildListArea)
        game.build_scroll = widgets.scrolled->second;

    // Every event is read in order, each at the pointer of its own moment.
    PointerAt at(world, view, widgets.pointer_before.value_or(pointer));
    // The reading starts where the pointer stood before the frame, or at its final place if that
    // is not known, and moves along with each PointerMoved. A press followed by a quick move thus
    // still acts where it was made.
    for (std::size_t i = 0; i < input.events.size(); ++i) {
        const live::InputEvent& event = input.events[i];
        if (const auto* moved = std::get_if<live::event::PointerMoved>(&event)) {
            at.move_to({moved->x, moved->y});
        } else if (const auto* key = std::get_if<live::event::KeyPressed>(&event)) {
            key_action(game, world, control_held_at(input, i), key->key, at.tile(), local, out);
        } else if (const auto* press = std::get_if<live::event::ButtonPressed>(&event)) {
            button_press(game, world, view, press->button, widget_pressed(widgets, i), at, local,
                         out);
        } else if (const auto* release = std::get_if<live::event::ButtonReleased>(&event)) {
            // Releases are not tested against widgets or the sidebar, so a drag begun on the map
            // also ends when the button is let go over the sidebar.
            if (release->button == live::MouseButton::Left) {
                left_release(game, world, view, at.point(), local);
            } else if (release->button == live::MouseButton::Right) {
                right_release(game, at.point(), at.tile(), local, out);
            }
        }
    }
}

}  // namespace morvane::game
