#pragma once
// Small HUD routines of the game kit: the banner word at the end of a match and
// a lookup of a value by a kind word.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/ids.hpp"

namespace revidaror::hud {

/// How a match stands, as the banner needs it.
struct MatchEnd {
    enum class Kind : std::uint8_t { Running, Won, Drawn };
    Kind kind = Kind::Running;
    /// Meaningful only for `Won`.
    engine_core::ids::PlayerId winner = 0;
};

/// None while the match runs, the winner's text after a win, the draw word after a draw.
std::optional<std::string> ending_word(const MatchEnd& end,
                                       const std::function<std::string(engine_core::ids::PlayerId)>& winner_text,
                                       std::string_view draw_word);

/// The value of the first pair whose word equals `kind` byte for byte, else none.
template <typename V>
std::optional<V> sound_for_kind(std::string_view kind, std::span<const std::pair<std::string_view, V>> table) {
    for (const auto& [word, value] : table) {
        if (word == kind) return value;
    }
    return std::nullopt;
}

}  // namespace revidaror::hud
