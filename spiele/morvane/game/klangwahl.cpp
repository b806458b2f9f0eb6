/*
 * Picks one sound at most for a logged event and one music change at most for a tick.
 * sound_positions_for projects positioned entities through the view into a list, and choose_sound
 * searches that list to pan its effects, so a list from an earlier view gives earlier directions.
 * Voice lines skip the list. The time of the last warning, the time of the last fight and the loop
 * now playing belong to the caller and are updated through references.
 */
#include "spiele/morvane/game/klangwahl.hpp"

#include <algorithm>
#include <cmath>

#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/visit.hpp"

namespace morvane::game {

namespace {

using engine_app::game::SoundRequest;
using engine_audio::wave::Pan;
using engine_sim::events::Event;

// A plain unsigned difference would wrap to a huge number when `then` lies after `now`; here that
// case counts as no time passed.
std::uint64_t ticks_since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// Level 1 at the picture's centre, 0.6 at its edge, falling further beyond it.
float gain_at(float d) {
    // Both branches give 0.6 at d = 1, so the level does not jump at the edge. At d = 2 the second
    // one gives 0.6 / 4 = 0.15.
    if (d <= 1.0f) return std::clamp(1.0f - 0.4f * d, 0.0f, 1.0f);
    return std::clamp(0.6f / (3.0f * (d - 1.0f) + 1.0f), 0.0f, 0.6f);
}

enum class Side : std::uint8_t { None, Own, Foreign };

// Player 0 is the local side. An event without a player is neither side and gets the plain effect
// wherever a voice line asks for Own or Foreign.
Side side_of(const Event& event) {
    if (!event.player) return Side::None;
    return *event.player == 0 ? Side::Own : Side::Foreign;
}

// The choice depends on the event alone, so the same event gives the same sample. Entity 5 at tick
// 12 gives 9 % 3 = 0, at tick 13 it gives 8 % 3 = 2.
const Sample& variant(const std::array<Sample, 3>& list, const Event& event) {
    const std::uint64_t index = event.entity ? event.entity->index : 0;
    return list[(index ^ event.tick) % 3];
}

// An event without an entity, or whose entity has no entry in the list, plays at full level on
// both channels.
Pan effect_pan(const SoundPositions& positions, const Event& event) {
    if (!event.entity) return Pan{1.0f, 1.0f};
    const auto found = std::find_if(positions.begin(), positions.end(), [&](const auto& entry) {
        return std::get<0>(entry) == event.entity->index;
    });
    if (found == positions.end()) return Pan{1.0f, 1.0f};
    const float g = std::clamp(std::get<2>(*found), 0.0f, 1.0f);
    const Pan pan = Pan::from_position(std::get<1>(*found));
    return Pan{pan.left * g, pan.right * g};
}

}  // namespace

void sound_positions_for(const engine_sim::world::World& world,
                         const engine_render::iso::IsoView& view, SoundPositions& out) {
    out.clear();
    // Half of at least 1 keeps the divisions below defined for an image of zero size.
    const float half_x = std::max(static_cast<float>(view.image_width) * 0.5f, 1.0f);
    const float half_y = std::max(static_cast<float>(view.image_height) * 0.5f, 1.0f);
    systems::visit<parts::Position>(world.ecs, [&](EntityId id, const parts::Position& pos) {
        const auto [px, py] = view.point_on_image(pos.x, pos.y);
        const float tx = (static_cast<float>(px) - half_x) / half_x;
        const float ty = (static_cast<float>(py) - half_y) / half_y;
        // The distance uses the unclamped offsets, and only the pan is limited to the edge. In an
        // image 800 wide, an entity at x = 1200 and mid height has tx = 2, so it gets pan 1 and
        // gain 0.15.
        const float d = std::sqrt(tx * tx + ty * ty);
        out.emplace_back(id.index, std::clamp(tx, -1.0f, 1.0f), gain_at(d));
    });
}

std::optional<SoundRequest> choose_sound(const MorvaneSounds& sounds,
                                         const SoundPositions& positions,
                                         std::optional<std::uint64_t>& attack_voice_tick,
                                         const Event& event) {
    const Side side = side_of(event);
    const std::string_view word = event.kind;
    const Sample* sample = nullptr;
    bool voice = false;
    auto say = [&](const Sample& line) {
        sample = &line;
        voice = true;
    };

    if (word == "hit") {
        const bool allowed =
            !attack_voice_tick || ticks_since(event.tick, *attack_voice_tick) >= kAttackVoiceGap;
        // The tick is stored only when the warning is chosen, so hits inside the gap do not
        // prolong it. After a warning at tick 1000, a foreign hit at 1239 gets a hit sound and one
        // at 1240 the warning again.
        if (side == Side::Foreign && allowed) {
            attack_voice_tick = event.tick;
            say(sounds.voice_under_attack);
        } else {
            sample = &variant(sounds.hit_sounds, event);
        }
    } else if (word == "died") {
        sample = &sounds.death_sound;
    } else if (word == "fired") {
        sample = &variant(sounds.shot_sounds, event);
    } else if (word == "built") {
        if (side == Side::Own)
            say(sounds.voice_built);
        else
            sample = &sounds.built_sound;
    } else if (word == "queued") {
        sample = &sounds.queued_sound;
    } else if (word == "trained") {
        if (side == Side::Own)
            say(sounds.voice_unit_ready);
        else
            sample = &sounds.trained_sound;
    } else if (word == "unloaded") {
        sample = &sounds.credit_sound;
    } else if (word == "destroyed") {
        sample = &variant(sounds.destroyed_sounds, event);
    } else if (word == "refused-funds") {
        if (side == Side::Own)
            say(sounds.voice_no_funds);
        else
            sample = &sounds.refused_sound;
    } else if (word == "refused" || word == "queue-full" || word == "nothing-ready") {
        sample = &sounds.refused_sound;
    } else {
        return std::nullopt;
    }

    if (voice) return SoundRequest{sample, kSpeechBus, Pan{1.0f, 1.0f}};
    return SoundRequest{sample, kEffectsBus, effect_pan(positions, event)};
}

std::optional<engine_app::game::MusicChange> choose_music(MusicState state, bool fresh_fight,
                                                          std::uint64_t tick) {
    // The state is passed by value, but its members are references, so this write and the one to
    // `playing` reach the caller. A fight at tick 1000 keeps battle music wanted up to tick 1479.
    if (fresh_fight) state.last_fight_tick = tick;
    const bool fighting =
        state.last_fight_tick && ticks_since(tick, *state.last_fight_tick) < kBattleMusicTicks;
    const MusicPlaying wanted = fighting ? MusicPlaying::Battle : MusicPlaying::Calm;
    // An empty `playing` equals neither loop, so the first call returns a change. The new loop is
    // recorded before the return, so a caller that drops the result is not offered it again.
    if (state.playing == wanted) return std::nullopt;
    state.playing = wanted;
    if (fighting) return engine_app::game::MusicChange{&state.battle, kBattleFadeSeconds};
    return engine_app::game::MusicChange{&state.calm, kCalmFadeSeconds};
}

}  // namespace morvane::game
