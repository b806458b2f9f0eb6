/*
 * Turns the state of a match into its banner text, calling `winner_text` for a win only, so
 * `winner` is not read otherwise and the callback must then be callable.
 */
#include "spiele/revidaror/hud.hpp"

namespace revidaror::hud {

std::optional<std::string> ending_word(const MatchEnd& end,
                                       const std::function<std::string(engine_core::ids::PlayerId)>& winner_text,
                                       std::string_view draw_word) {
    switch (end.kind) {
        case MatchEnd::Kind::Won: return winner_text(end.winner);
        case MatchEnd::Kind::Drawn: return std::string(draw_word);
        case MatchEnd::Kind::Running: break;
    }
    return std::nullopt;
}

}  // namespace revidaror::hud
