#pragma once
// Which sound a logged event makes and which music loop fits the match: effects on
// the bus "sfx", panned and attenuated by where their entity stands in the picture;
// four events of the local player announced by voice on the bus "sprache"; the
// under-attack warning rate-limited; battle music while fighting was recent.

#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "engine/app/game.hpp"

namespace morvane::game {

struct MorvaneSounds;
enum class MusicPlaying : std::uint8_t;

/// Entity index, pan (-1 left to 1 right) and gain (0 to 1) of every positioned entity.
using SoundPositions = std::vector<std::tuple<std::uint32_t, float, float>>;

inline constexpr std::string_view kEffectsBus = "sfx";
inline constexpr std::string_view kSpeechBus = "sprache";
/// Ticks between two under-attack voice lines (4 s at 60 steps per second).
inline constexpr std::uint64_t kAttackVoiceGap = 240;
/// Ticks the battle music lasts after the last fresh fight (8 s at 60 steps per second).
inline constexpr std::uint64_t kBattleMusicTicks = 480;
inline constexpr float kBattleFadeSeconds = 1.0f;
inline constexpr float kCalmFadeSeconds = 2.5f;

/// Rebuilds `out` in place: one entry per entity with a position, in world order,
/// centred entities at full level and those beyond the picture's edge fading out.
void sound_positions_for(const engine_sim::world::World& world,
                         const engine_render::iso::IsoView& view, SoundPositions& out);

/// The sound of one event, or none for a silent word. Uses and updates the time of the
/// last under-attack voice line.
std::optional<engine_app::game::SoundRequest> choose_sound(
    const MorvaneSounds& sounds, const SoundPositions& positions,
    std::optional<std::uint64_t>& attack_voice_tick, const engine_sim::events::Event& event);

/// The loops and the memory that pick the music.
struct MusicState {
    const engine_audio::wave::Sample& calm;
    const engine_audio::wave::Sample& battle;
    std::optional<MusicPlaying>& playing;
    std::optional<std::uint64_t>& last_fight_tick;
};

/// The music change for a world at `tick`, `fresh_fight` telling whether its last tick
/// saw fighting; none while the loop that fits is already playing.
std::optional<engine_app::game::MusicChange> choose_music(MusicState state, bool fresh_fight,
                                                          std::uint64_t tick);

}  // namespace morvane::game
