#pragma once
// The game object: the one value through which the engine plays Operation Morvane.
// It holds everything of the game that lives outside the simulation world (sounds,
// music, voice clips, key map, preferences, selection, fog grids, effect stores,
// props and a copy of the match map's ground); the world itself belongs to the
// caller and is handed to each operation.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/audio/wave.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/input/actionmap.hpp"
#include "engine/render/iso.hpp"
#include "spiele/morvane/effekte/decals.hpp"
#include "spiele/morvane/game/aktion.hpp"
#include "spiele/morvane/klang/musik.hpp"
#include "spiele/morvane/look/minimap.hpp"
#include "spiele/morvane/look/prop_scatter.hpp"
#include "spiele/morvane/look/sprite_feed.hpp"
#include "spiele/morvane/look/terrain_sheet.hpp"
#include "spiele/revidaror/particles.hpp"

namespace morvane::game {

using engine_audio::wave::Sample;
using engine_ecs::entity::EntityId;
namespace app = engine_app::game;

/// The synthesised effects and the four voice lines; built once, never changed.
struct MorvaneSounds {
    std::array<Sample, 3> shot_sounds;
    std::array<Sample, 3> destroyed_sounds;
    std::array<Sample, 3> hit_sounds;
    Sample death_sound;
    Sample built_sound;
    Sample trained_sound;
    Sample credit_sound;
    Sample queued_sound;
    Sample refused_sound;
    Sample voice_built;
    Sample voice_unit_ready;
    Sample voice_under_attack;
    Sample voice_no_funds;

    /// Every sample synthesised and every voice clip decoded, in declaration order.
    static MorvaneSounds create();
    bool operator==(const MorvaneSounds&) const = default;
};

/// The four voice clips in the order the game object reads them.
inline constexpr std::array<std::string_view, 4> kVoiceClipNames{
    "bau-abgeschlossen", "einheit-bereit", "wir-werden-angegriffen", "nicht-genug-guthaben"};

/// Decodes one embedded voice clip; a clip the reader refuses stops the program,
/// since the clips are constant data of the executable.
Sample lade_ansage(std::span<const std::uint8_t> bytes, std::string_view name);

/// Registers the game's twenty components with the world in their fixed id order;
/// registering an already known type is no error.
engine_core::Result<void> register_components(engine_sim::world::World& world);

using GroundCopy = look::GroundCopy;

enum class MusicPlaying : std::uint8_t { Calm, Battle };

class Morvane : public app::Game {
public:
    Morvane();
    /// Built as the plain constructor builds it, holding `controls` instead of the default map.
    static Morvane with_controls(engine_input::actionmap::ActionMap controls);

    Morvane(Morvane&&) = default;
    Morvane& operator=(Morvane&&) = default;

    // ---- Preferences (the process entry pushes them in and reads them back) ----
    void set_audio_prefs(std::uint32_t master, std::uint32_t music, std::uint32_t effects, std::uint32_t speech);
    void set_graphics_switches(bool bloom, bool lighting, std::uint32_t particle_amount);
    void set_ui_scale(std::uint32_t scale);
    engine_input::actionmap::ActionMap controls_snapshot() const { return controls; }

    // ---- Accessors ----
    std::optional<EntityId> selected() const;
    std::vector<EntityId> selection_copy() const { return selection; }

    // ---- Control groups and orders ----
    /// Group n (0 to 9) becomes a copy of the selection, dead entities included.
    void assign_group(std::uint8_t n);
    /// The right-click order of the local player's selection at a tile, aimed at
    /// an enemy unit when one is given and the order can use it.
    void issue_group_command(const app::World& world, app::PlayerId local, std::uint32_t tile,
                             std::optional<EntityId> enemy, std::vector<app::PlayerCommand>& out);
    /// Drops an open selection box and rally drag without a command: input that
    /// no longer reaches the match (its release included) could never finish them.
    void close_drags();

    // ---- The game interface ----
    std::string_view name() const override;
    std::uint32_t player_count() const override;
    std::string_view default_map_text() const override;
    std::string_view default_map_name() const override;
    engine_core::Result<app::TerrainViewSpec> default_view() const override;
    engine_core::Result<app::World> build(const app::BuildArgs& args) override;
    engine_core::Result<app::Schedule> schedule() override;
    engine_core::Result<app::SpriteSheet> sheet(const app::IsoGrid& grid) override;
    engine_core::Result<std::vector<app::SpriteSheet>> extra_sheets(const app::IsoGrid& grid) override;
    void sprites(const app::World& world, const app::IsoView& view, std::uint8_t layer,
                 std::vector<app::SpriteQuad>& out) override;
    void visible_sprites(const app::World& world, const app::IsoView& view, std::uint8_t layer,
                         std::vector<app::SpriteQuad>& out) override;
    std::vector<app::SpriteQuad> effect_sprites(const app::World& world, const app::IsoView& view,
                                                std::uint8_t layer) override;
    std::vector<app::SpriteQuad> ground_decals(const app::World& world, const app::IsoView& view,
                                               std::uint8_t layer) override;
    std::vector<app::SpriteQuad> fog_overlay(const app::World& world, const app::IsoView& view,
                                             std::uint8_t layer) override;
    std::optional<app::BloomParams> bloom(const app::World& world) override;
    std::optional<app::Lighting> lighting(const app::World& world, const app::IsoView& view) override;
    bool tall_cells() const override;
    const app::TerrainCells* terrain_cells() const override;
    void commands(const app::World& world, const app::IsoView& view, const app::InputState& input,
                  const app::WidgetInput& widgets, app::PlayerId local,
                  std::vector<app::PlayerCommand>& out) override;
    void computer_commands(const app::World& world, std::vector<app::PlayerCommand>& out) override;
    std::vector<nlohmann::json> entity_report(const app::World& world) override;
    std::vector<app::SideReport> sides(const app::World& world) override;
    app::Outcome outcome(const app::World& world) override;
    void overlay(const app::World& world, std::uint32_t width, std::uint32_t height,
                 std::vector<app::Overlay>& out) override;
    std::optional<app::SoundRequest> sound_for(const app::Event& event) override;
    bool starts_in_menu() const override;
    void menu(std::uint32_t width, std::uint32_t height, std::vector<app::Overlay>& out) override;
    bool menu_start(const app::InputState& input, const app::WidgetInput& widgets) override;
    app::CameraEffect camera_effect(const app::World& world) override;
    std::optional<app::MusicChange> music_for(const app::World& world) override;
    app::WindowPrefs window_prefs() override;
    void window_fullscreen(bool on) override;
    void window_inner_size(std::uint32_t width, std::uint32_t height) override;
    void decided_input(const app::IsoView& view, const app::InputState& input,
                       const app::WidgetInput& widgets) override;

    // ---- Fields that own heap data, in their fixed order ----
    std::vector<EntityId> selection;
    MorvaneSounds sounds;
    std::optional<GroundCopy> match_ground;
    std::vector<look::PropInstance> props;
    engine_input::actionmap::ActionMap controls;
    std::array<std::vector<EntityId>, 10> groups;
    revidaror::particles::ParticleField particles;
    decals::DecalField decals;
    std::vector<std::tuple<std::uint32_t, float, float>> track_points;
    std::vector<std::uint32_t> known_units;
    std::vector<look::Heading> headings;
    std::vector<std::uint32_t> known_buildings;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> building_glow;
    musik::MusicLoop calm_music{musik::ruhe_track};
    musik::MusicLoop battle_music{musik::kampf_track};
    std::vector<std::tuple<std::uint32_t, float, float>> sound_positions;
    std::vector<std::uint8_t> visible;
    std::vector<std::uint8_t> explored;

    // ---- Sound and music ----
    std::optional<MusicPlaying> music_playing;
    std::optional<std::uint64_t> last_fight_tick;
    std::optional<std::uint64_t> attack_voice_tick;

    // ---- Selection and input ----
    std::optional<EntityId> selected_building;
    std::pair<std::int32_t, std::int32_t> pointer{0, 0};
    std::optional<engine_render::iso::IsoView> last_view;
    std::optional<std::pair<std::int32_t, std::int32_t>> drag_start;
    std::optional<std::tuple<EntityId, std::int32_t, std::int32_t>> rally_drag;
    std::optional<std::uint8_t> placement;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> camera_jump;
    std::uint8_t build_list_kind = 255;
    /// How far the build list is scrolled where the sidebar cannot show all its rows.
    std::uint32_t build_scroll = 0;

    // ---- Menu, options and pause ----
    bool paused = false;
    bool options_open = false;
    bool quit_requested = false;
    bool menu_options_open = false;
    bool fullscreen_toggle = false;
    std::optional<Aktion> rebind_row;
    std::uint8_t options_tab = 0;
    std::uint32_t options_scroll = 0;
    std::uint8_t difficulty = 1;

    // ---- Preferences ----
    std::uint32_t edge_scroll_speed = 35;
    std::uint32_t volume_master = 100;
    std::uint32_t volume_music = 50;
    std::uint32_t volume_effects = 90;
    std::uint32_t volume_speech = 100;
    std::uint32_t particle_amount = 100;
    std::uint32_t ui_scale = 0;
    std::uint32_t speed_percent = 100;
    bool fullscreen = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> chosen_resolution;
    /// The size the window has as a normal window, as the shell last told it
    /// (chosen or not); none without a window.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size;
    bool bloom_enabled = true;
    bool lighting_enabled = true;
    bool show_group_numbers = true;
    bool energy_warning = true;
    bool ground_shadows = true;

    // ---- One-shot window requests ----
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution_request;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> start_jump;

    // ---- Match state derived from the map ----
    std::uint32_t grid_width = 0;
    std::uint32_t grid_height = 0;
    std::optional<std::uint64_t> fog_tick;
    std::uint64_t effects_tick = 0;
    std::optional<std::uint64_t> explosion_tick;

    /// The first cell of sheet 0 that belongs to the game's own sprites.
    std::uint32_t first_cell = 48;
    /// The answers to the engine's terrain drawing: which cell shows a tile.
    look::MorvaneTerrainCells terrain_cell_answers;

private:
    // Resets the fields a new match derives from its map (steps 1 to 4 of `build`).
    void prepare_for_map(const engine_assets::terrain::Terrain& map, std::uint64_t seed);
};

}  // namespace morvane::game
