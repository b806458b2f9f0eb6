#pragma once
// A game that answers every operation with a plain value: tests derive from it
// and script only the operations they look at.

#include "engine/app/game.hpp"
#include "engine/core/time.hpp"
#include "engine/render/atlas.hpp"
#include "engine/sim/demo.hpp"

namespace engine_app::testing {

using namespace engine_app::game;

class PlainGame : public Game {
public:
    std::string_view name() const override { return "Plain"; }
    std::uint32_t player_count() const override { return 2; }
    std::string_view default_map_text() const override { return ""; }
    std::string_view default_map_name() const override { return "none"; }
    Result<TerrainViewSpec> default_view() const override { return TerrainViewSpec{}; }
    Result<World> build(const BuildArgs& args) override {
        // The rate is dereferenced without a check, so args.tick_rate must be one that
        // TickRate::create accepts. The world starts with no entities added here.
        return World(*engine_core::time::TickRate::create(args.tick_rate), args.seed);
    }
    Result<Schedule> schedule() override { return Schedule{}; }
    Result<SpriteSheet> sheet(const IsoGrid& grid) override {
        // The sheet takes its cell size from the grid, so it matches whatever view the caller set
        // up.
        return SpriteSheet::create(grid.cell_width(), grid.cell_height(), 8, 7);
    }
    Result<std::vector<SpriteSheet>> extra_sheets(const IsoGrid&) override { return std::vector<SpriteSheet>{}; }
    // Leaves the output list as it was: entries the caller already holds stay, and none are added.
    void sprites(const World&, const IsoView&, std::uint8_t, std::vector<SpriteQuad>&) override {}
    void visible_sprites(const World&, const IsoView&, std::uint8_t, std::vector<SpriteQuad>&) override {}
    std::vector<SpriteQuad> effect_sprites(const World&, const IsoView&, std::uint8_t) override { return {}; }
    std::vector<SpriteQuad> ground_decals(const World&, const IsoView&, std::uint8_t) override { return {}; }
    std::vector<SpriteQuad> fog_overlay(const World&, const IsoView&, std::uint8_t) override { return {}; }
    std::optional<BloomParams> bloom(const World&) override { return std::nullopt; }
    std::optional<Lighting> lighting(const World&, const IsoView&) override { return std::nullopt; }
    bool tall_cells() const override { return false; }
    const TerrainCells* terrain_cells() const override { return nullptr; }
    void commands(const World&, const IsoView&, const InputState&, const WidgetInput&, PlayerId,
                  std::vector<PlayerCommand>&) override {}
    void computer_commands(const World&, std::vector<PlayerCommand>&) override {}
    std::vector<nlohmann::json> entity_report(const World&) override { return {}; }
    std::vector<SideReport> sides(const World&) override { return {}; }
    // The match is never decided by itself, so a test that runs a loop on this game needs another
    // way to end it, such as setting quit in window_prefs().
    Outcome outcome(const World&) override { return Outcome::running(); }
    void overlay(const World&, std::uint32_t, std::uint32_t, std::vector<Overlay>&) override {}
    std::optional<SoundRequest> sound_for(const Event&) override { return std::nullopt; }
    bool starts_in_menu() const override { return false; }
    void menu(std::uint32_t, std::uint32_t, std::vector<Overlay>&) override {}
    bool menu_start(const InputState&, const WidgetInput&) override { return false; }
    CameraEffect camera_effect(const World&) override { return {}; }
    std::optional<MusicChange> music_for(const World&) override { return std::nullopt; }
    WindowPrefs window_prefs() override { return {}; }
};

/// A plain game whose match is the skirmish demo, drawn with the terrain atlas
/// as its sheet.
class SkirmishGame : public PlainGame {
public:
    Result<World> build(const BuildArgs& args) override {
        // A refused tick rate returns its error from here, before the demo world is made.
        ENGINE_TRY_ASSIGN(auto rate, engine_core::time::TickRate::create(args.tick_rate));
        return engine_sim::demo::skirmish(rate, args.seed);
    }
    // The schedule comes from the same demo as the world in build(); override both together so
    // that systems and entities match.
    Result<Schedule> schedule() override { return engine_sim::demo::schedule(); }
    Result<SpriteSheet> sheet(const IsoGrid& grid) override {
        return engine_render::atlas::TileAtlas::create(grid).sheet;
    }
};

/// A 2-player map of earth, starts in two corners, one blossom.
inline Terrain plain_map(std::uint32_t side) {
    // For side 8 there are 64 cells: the starts are cell indices 0 and 63, the first and last, and
    // the blossom is index 32. The ground and height lists need one entry per cell, hence the
    // shared count. The result is dereferenced directly, so side must give parts that from_parts
    // accepts.
    const std::uint32_t cells = side * side;
    return *Terrain::from_parts(side, side, 2, 0, std::vector(cells, engine_assets::terrain::Ground::Earth),
                                std::vector<std::uint8_t>(cells, 0), std::vector<std::uint32_t>{0, cells - 1},
                                std::vector<std::uint32_t>{cells / 2});
}

}  // namespace engine_app::testing
