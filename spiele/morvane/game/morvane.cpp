// Construction of the game object, its preference setters, the registration of the
// game's components, and the operations that later presentation work fills in.
#include "spiele/morvane/game/morvane.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/assets/embedded/embedded.hpp"
#include "engine/assets/sound_bake.hpp"
#include "engine/core/panic.hpp"
#include "spiele/morvane/effekte/effekte.hpp"
#include "spiele/morvane/effekte/leben.hpp"
#include "spiele/morvane/effekte/licht.hpp"
#include "spiele/morvane/game/builtin_map.hpp"
#include "spiele/morvane/game/eingabe.hpp"
#include "spiele/morvane/game/hud.hpp"
#include "spiele/morvane/game/klangwahl.hpp"
#include "spiele/morvane/game/menue.hpp"
#include "spiele/morvane/game/sicht.hpp"
#include "spiele/morvane/klang/musik.hpp"
#include "spiele/morvane/klang/synth.hpp"
#include "spiele/morvane/look/baked_sheets.hpp"
#include "spiele/morvane/look/painted_sheet.hpp"
#include "spiele/morvane/look/sprite_feed.hpp"
#include "spiele/morvane/look/terrain_sheet.hpp"
#include "spiele/morvane/rules/registration.hpp"
#include "spiele/morvane/rules/schedule.hpp"

namespace morvane::game {

namespace {

// Looks the clip up by name and hands its bytes to lade_ansage. The names are constants of the
// program, so a missing clip is a build mistake and stops the program. Reading *bytes afterwards
// relies on panic not returning.
Sample embedded_voice(std::string_view name) {
    std::optional<std::span<const std::uint8_t>> bytes = engine_assets::embedded::voice_clip(name);
    if (!bytes) {
        engine_core::panic("die eingebettete Ansage " + std::string(name) +
                           " ist gueltig gebacken: this executable carries no clip of that name");
    }
    return lade_ansage(*bytes, name);
}

}  // namespace

// The channel count and sample rate come from the clip itself, not from a fixed format. The name
// serves the reader and the message; it does not choose the data.
Sample lade_ansage(std::span<const std::uint8_t> bytes, std::string_view name) {
    auto baked = engine_assets::sound_bake::read_baked_sound(bytes, name);
    if (!baked.ok()) {
        engine_core::panic("die eingebettete Ansage " + std::string(name) +
                           " ist gueltig gebacken: " + baked.error().to_text());
    }
    engine_assets::sound_bake::BakedSound sound = std::move(baked).value();
    return Sample::from_pcm(sound.samples, sound.channels, sound.sample_rate);
}

MorvaneSounds MorvaneSounds::create() {
    // Three groups hold three close variants of one effect, made by the same generator with
    // slightly different arguments, so that repeated shots, hits and explosions need not sound
    // identical.
    MorvaneSounds s;
    s.shot_sounds = {Sample::square(880.0f, 0.06f, 0.4f), Sample::square(820.0f, 0.055f, 0.4f),
                     Sample::square(950.0f, 0.05f, 0.38f)};
    s.destroyed_sounds = {Sample::noise_burst(1, 0.25f, 0.6f), Sample::noise_burst(11, 0.22f, 0.62f),
                          Sample::noise_burst(23, 0.28f, 0.58f)};
    s.hit_sounds = {Sample::noise_burst(7, 0.05f, 0.35f), Sample::noise_burst(17, 0.045f, 0.33f),
                    Sample::noise_burst(29, 0.055f, 0.37f)};
    s.death_sound = Sample::noise_burst(2, 0.12f, 0.45f);
    s.built_sound = synth::built_chime();
    s.trained_sound = Sample::sine(1175.0f, 0.06f, 0.3f);
    s.credit_sound = synth::credit_blip();
    s.queued_sound = Sample::square(1000.0f, 0.015f, 0.14f);
    s.refused_sound = Sample::square(196.0f, 0.1f, 0.25f);
    // The indices tie each field to a position in kVoiceClipNames: 0 is "bau-abgeschlossen", 3 is
    // "nicht-genug-guthaben". Reordering that list still compiles but makes the game speak the
    // wrong line, so change both together.
    s.voice_built = embedded_voice(kVoiceClipNames[0]);
    s.voice_unit_ready = embedded_voice(kVoiceClipNames[1]);
    s.voice_under_attack = embedded_voice(kVoiceClipNames[2]);
    s.voice_no_funds = embedded_voice(kVoiceClipNames[3]);
    return s;
}

engine_core::Result<void> register_components(engine_sim::world::World& world) {
    return morvane::parts::register_game_components(world.ecs);
}

// Sounds are synthesised and voice clips decoded right here, so a clip that is missing or
// unreadable stops the program during construction and not at its first playback. The remaining
// fields take the defaults written in the class.
Morvane::Morvane()
    : sounds(MorvaneSounds::create()),
      controls(morvane_default_controls()),
      particles(0, 0.0f),
      decals(0) {}

// The default key map is built first and then replaced as a whole. Actions that the given map
// leaves out are not filled in from the default.
Morvane Morvane::with_controls(engine_input::actionmap::ActionMap controls) {
    Morvane game;
    game.controls = std::move(controls);
    return game;
}

// Volumes are percentages with 100 as the ceiling: 250 is stored as 100, which window_prefs passes
// on as 1.0. Unsigned arguments make a lower bound unnecessary.
void Morvane::set_audio_prefs(std::uint32_t master, std::uint32_t music, std::uint32_t effects,
                              std::uint32_t speech) {
    volume_master = std::min(master, 100u);
    volume_music = std::min(music, 100u);
    volume_effects = std::min(effects, 100u);
    volume_speech = std::min(speech, 100u);
}

void Morvane::set_graphics_switches(bool bloom_on, bool lighting_on, std::uint32_t amount) {
    bloom_enabled = bloom_on;
    lighting_enabled = lighting_on;
    particle_amount = std::min(amount, 100u);
}

// 0 stands for the automatic scale and 1 to 3 for a fixed one, matching the four "Schrift" buttons
// of the options screen; larger values become 3.
void Morvane::set_ui_scale(std::uint32_t scale) { ui_scale = std::min(scale, 3u); }

// The first entity of the selection stands for the whole. No world is at hand here, so the caller
// has to check whether the entity still exists.
std::optional<EntityId> Morvane::selected() const {
    if (selection.empty()) return std::nullopt;
    return selection.front();
}

// ---- Identity, map and schedule ----

std::string_view Morvane::name() const { return "Operation Morvane"; }

std::uint32_t Morvane::player_count() const { return 2; }

std::string_view Morvane::default_map_text() const { return karten::builtin_map_text(); }

std::string_view Morvane::default_map_name() const { return karten::kBuiltinMapName; }

engine_core::Result<app::TerrainViewSpec> Morvane::default_view() const {
    using engine_core::layer::TerrainLayer;
    app::TerrainViewSpec view;
    // The path is built from default_map_name, so renaming the built-in map also changes the file
    // this view asks for.
    view.terrain = "karten/" + std::string(default_map_name()) + ".map";
    view.grid_kind = engine_core::grid::GridKind::Iso;
    view.tile_size = {16, 8};
    view.center_tile = {48, 48};
    view.size = {1920, 1080};
    view.layers = {TerrainLayer::Ground, TerrainLayer::Cliffs, TerrainLayer::Morvane, TerrainLayer::StartMarkers};
    view.background = {18, 20, 26};
    return view;
}

engine_core::Result<app::Schedule> Morvane::schedule() { return morvane::systems::schedule(); }

// ---- Sheets and drawing feeds ----

engine_core::Result<app::SpriteSheet> Morvane::sheet(const app::IsoGrid& grid) {
    ENGINE_TRY_ASSIGN(auto painted, look::sheet(grid));
    // The drawing methods and the effect stores count their cells from first_cell. If the painted
    // sheet began at 52 while first_cell is 48, sprites would be taken four cells too early, so a
    // mismatch is refused as an error.
    if (painted.second != first_cell) {
        return engine_core::EngineError(engine_core::ErrorCode::SceneInvalid,
                                        fmt::format("the sheet starts this game's cells at {}, not at {}",
                                                    painted.second, first_cell))
            .with_hint("Morvane::new() takes this number from engine_render::atlas::ATLAS_CELLS");
    }
    // The explicit move is needed because a member of a local pair is not moved by a plain return.
    return std::move(painted.first);
}

// The baked sheets come first, then terrain, then props. The optional prop sheet stands last, so
// its absence does not shift the position of the others. The first sheet that fails ends the call
// with its error.
engine_core::Result<std::vector<app::SpriteSheet>> Morvane::extra_sheets(const app::IsoGrid& grid) {
    ENGINE_TRY_ASSIGN(std::vector<app::SpriteSheet> sheets, look::baked_sheets());
    ENGINE_TRY_ASSIGN(app::SpriteSheet terrain, look::terrain_sheet(grid));
    sheets.push_back(std::move(terrain));
    if (look::props_available()) {
        ENGINE_TRY_ASSIGN(app::SpriteSheet props_sheet, look::prop_sheet());
        sheets.push_back(std::move(props_sheet));
    }
    return sheets;
}

// Draws without fog, which is what the empty optional stands for. Otherwise it takes the same
// three steps in the same order as visible_sprites; a change to one usually belongs in the other
// too.
void Morvane::sprites(const app::World& world, const app::IsoView& view, std::uint8_t layer,
                      std::vector<app::SpriteQuad>& out) {
    look::sprites_impl(world, view, layer, first_cell, std::nullopt, &headings, ground_shadows, out);
    look::emit_props(view, props, layer, out);
    look::emit_morvane(world, view, layer, out);
}

void Morvane::visible_sprites(const app::World& world, const app::IsoView& view, std::uint8_t layer,
                              std::vector<app::SpriteQuad>& out) {
    // Has to come before the grid and its size are read below, since it receives the whole game
    // object and may change them.
    sicht_pflegen(*this, world);
    std::optional<look::FogGrid> fog;
    // Multiplied in 64 bits: a grid of 65536 by 65536 would wrap to 0 in 32 bits and pass for no
    // grid.
    const std::uint64_t tiles = static_cast<std::uint64_t>(grid_width) * grid_height;
    // Fog is applied only when the grid holds exactly one entry per tile. With no map yet, or a
    // size that does not match, the sprites are drawn as in `sprites`.
    if (tiles != 0 && visible.size() == tiles) fog = look::FogGrid{visible, grid_width, grid_height};
    look::sprites_impl(world, view, layer, first_cell, fog, &headings, ground_shadows, out);
    look::emit_props(view, props, layer, out);
    look::emit_morvane(world, view, layer, out);
}

std::vector<app::SpriteQuad> Morvane::effect_sprites(const app::World& world, const app::IsoView& view,
                                                     std::uint8_t layer) {
    const std::uint32_t effect_cell = first_cell + effekte::kEffectCellOffset;
    std::vector<app::SpriteQuad> quads;
    if (!particles.particles.empty()) {
        quads = particles.quads(2, layer, 0);
        // The last argument continues the numbering: if the first call gave 40 quads, this one
        // starts at 40.
        std::vector<app::SpriteQuad> smoke = particles.quads(1, layer, static_cast<std::uint32_t>(quads.size()));
        quads.insert(quads.end(), smoke.begin(), smoke.end());
        if (particle_amount < 100) {
            // Thins the particles by cutting the tail, so quads of the second call go first. 75
            // quads at 50 percent leave 37, and 0 percent leaves none. The glow, water and tree
            // effects are added after the cut and therefore keep their full number.
            quads.resize(static_cast<std::size_t>(static_cast<std::uint64_t>(quads.size()) * particle_amount / 100));
        }
    }
    leben::gebaeude_glow(world, view, effect_cell, layer, world.tick, building_glow, quads);
    if (match_ground) {
        leben::wasser_baum_schimmer(match_ground->kinds, match_ground->width, view, effect_cell, layer, world.tick,
                                    quads);
    }
    leben::baum_wiegen(props, view, effect_cell, layer, world.tick, quads);
    return quads;
}

std::vector<app::SpriteQuad> Morvane::ground_decals(const app::World&, const app::IsoView&, std::uint8_t layer) {
    if (decals.decals.empty()) return {};
    return decals.quads(first_cell + effekte::kEffectCellOffset, layer, 0);
}

std::vector<app::SpriteQuad> Morvane::fog_overlay(const app::World& world, const app::IsoView& view,
                                                  std::uint8_t layer) {
    return fog_overlay_quads(*this, world, view, layer);
}

std::optional<app::BloomParams> Morvane::bloom(const app::World&) {
    if (!bloom_enabled) return std::nullopt;
    app::BloomParams params;
    params.threshold = 0.62f;
    params.knee = 0.12f;
    params.intensity = 0.82f;
    params.blur_passes = 3;
    return params;
}

// Switched off, this still returns a filled value, whereas bloom returns an empty optional.
std::optional<app::Lighting> Morvane::lighting(const app::World& world, const app::IsoView& view) {
    if (lighting_enabled) return licht::lighting(world, view);
    // No lights and a black ambient: the shell skips the lighting pass.
    app::Lighting none;
    none.ambient = {0.0f, 0.0f, 0.0f};
    return none;
}

bool Morvane::tall_cells() const { return true; }

// Points into this object, so the pointer must not be used after the game object is moved or
// destroyed.
const app::TerrainCells* Morvane::terrain_cells() const { return &terrain_cell_answers; }

void Morvane::commands(const app::World& world, const app::IsoView& view, const app::InputState& input,
                       const app::WidgetInput& widgets, app::PlayerId local, std::vector<app::PlayerCommand>& out) {
    eingabe_verarbeiten(*this, world, view, input, widgets, local, out);
}

// The HUD of a finished match still follows the camera and the pointer, and its
// pause menu still answers, so the player can leave the match.
void Morvane::decided_input(const app::IsoView& view, const app::InputState& input,
                            const app::WidgetInput& widgets) {
    // camera_effect places effects and sounds by last_view, so the view has to be kept current
    // after the decision as well.
    last_view = view;
    pointer = {input.pointer.x, input.pointer.y};
    // A drag open at the decision can no longer select or set a rally point: drop it
    // so its box is not left drawn over the result.
    close_drags();
    (void)pause_menu_input(*this, input, widgets);
}

void Morvane::overlay(const app::World& world, std::uint32_t width, std::uint32_t height,
                      std::vector<app::Overlay>& out) {
    hud_overlay(*this, world, width, height, out);
}

// Uses the positions camera_effect last gathered. Asked before camera_effect in a frame, it works
// with those of the earlier call.
std::optional<app::SoundRequest> Morvane::sound_for(const app::Event& event) {
    return choose_sound(sounds, sound_positions, attack_voice_tick, event);
}

bool Morvane::starts_in_menu() const { return true; }

void Morvane::menu(std::uint32_t width, std::uint32_t height, std::vector<app::Overlay>& out) {
    draw_menu(*this, width, height, out);
}

bool Morvane::menu_start(const app::InputState& input, const app::WidgetInput& widgets) {
    return menu_input(*this, input, widgets);
}

// Besides the shake, this drives the upkeep of the effects: particles, decals, building glow and
// sound positions move on here. Without a call they stand still, and until a first view is known
// that part is skipped.
app::CameraEffect Morvane::camera_effect(const app::World& world) {
    sicht_pflegen(*this, world);
    if (last_view) {
        effects_tick =
            effekte::advance(particles, decals, world, *last_view, first_cell + effekte::kEffectCellOffset,
                             effects_tick, track_points, known_units, known_buildings, building_glow);
        sound_positions_for(world, *last_view, sound_positions);
    }
    app::CameraEffect effect;
    // The shake is worked out once per tick. If tick 100 is drawn in three frames, the first gets
    // the shake and the other two the default effect. The optional starts empty, so tick 0 counts
    // as new too.
    if (explosion_tick != world.tick) {
        explosion_tick = world.tick;
        effect.shake = effekte::shake_for(world);
    }
    return effect;
}

std::optional<app::MusicChange> Morvane::music_for(const app::World& world) {
    return choose_music({calm_music.get(), battle_music.get(), music_playing, last_fight_tick}, effekte::frischer_kampf(world),
                        world.tick);
}

// Takes the one-shot requests out while reading them, so each is delivered once. A second caller
// in the same frame would find them gone.
app::WindowPrefs Morvane::window_prefs() {
    app::WindowPrefs prefs;
    prefs.resolution = std::exchange(resolution_request, std::nullopt);
    const std::optional<std::pair<std::uint32_t, std::uint32_t>> start = std::exchange(start_jump, std::nullopt);
    // Both jumps are cleared before one is chosen. A camera jump waiting alongside a start jump is
    // thus dropped and cannot pull the view away from the start a frame later.
    const std::optional<std::pair<std::uint32_t, std::uint32_t>> jump = std::exchange(camera_jump, std::nullopt);
    prefs.camera_jump = start ? start : jump;
    if (start) prefs.zoom = 3;
    // Percent becomes a factor: the default 35 gives 0.35, and the slider's end at 200 gives 2.0.
    prefs.edge_scroll_speed = static_cast<float>(edge_scroll_speed) / 100.0f;
    prefs.master = static_cast<float>(volume_master) / 100.0f;
    prefs.music = static_cast<float>(volume_music) / 100.0f;
    prefs.effects = static_cast<float>(volume_effects) / 100.0f;
    prefs.speech = static_cast<float>(volume_speech) / 100.0f;
    // The field is public and has no setter that limits it, so the range is enforced here: 10 goes
    // out as 25.
    prefs.speed_percent = std::clamp(speed_percent, 25u, 400u);
    prefs.start_choice = difficulty;
    prefs.toggle_fullscreen = std::exchange(fullscreen_toggle, false);
    prefs.quit = std::exchange(quit_requested, false);
    prefs.paused = paused;
    return prefs;
}

// The options screen's full-screen row shows the window as it is, also after F11.
// A request of the screen's own that the shell has not applied yet keeps the
// player's choice until it has.
void Morvane::window_fullscreen(bool on) {
    // window_prefs clears the flag when it hands the request over; from then on the window's
    // reported state wins again.
    if (!fullscreen_toggle) fullscreen = on;
}

// The options screen and the settings written at exit state the window's size.
void Morvane::window_inner_size(std::uint32_t width, std::uint32_t height) {
    window_size = std::pair{width, height};
}

}  // namespace morvane::game
