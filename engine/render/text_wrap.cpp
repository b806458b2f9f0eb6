// Word wrap for text blocks: greedy, at single spaces, words never split.
#include <algorithm>

#include "engine/render/text.hpp"

namespace engine_render::text {

std::vector<std::string> wrap_lines(std::string_view text, std::uint32_t width, std::uint32_t advance) {
    // Characters per line: width 100 with advance 12 gives 8. An advance of 0 counts as 1, and the
    // limit is at least 1.
    const std::size_t limit = std::max<std::size_t>(width / std::max(advance, 1u), 1);
    std::vector<std::string> lines;
    std::size_t piece_start = 0;
    while (true) {
        const std::size_t piece_end = std::min(text.find('\n', piece_start), text.size());
        const std::string_view piece = text.substr(piece_start, piece_end - piece_start);
        std::string current;
        std::size_t current_chars = 0;
        std::size_t word_start = 0;
        while (true) {
            const std::size_t word_end = std::min(piece.find(' ', word_start), piece.size());
            const std::string_view word = piece.substr(word_start, word_end - word_start);
            const std::size_t word_chars = char_count(word);
            // An empty line takes the next word whatever its length, so an overlong word stands
            // alone. It also drops leading spaces, since they yield empty words.
            if (current.empty()) {
                current.assign(word);
                // The extra 1 is the joining space: with a limit of 8, words of 3 and 4 characters
                // just fit.
                current_chars = word_chars;
            } else if (current_chars + word_chars + 1 > limit) {
                lines.push_back(std::move(current));
                current.assign(word);
                current_chars = word_chars;
            } else {
                current.push_back(' ');
                current.append(word);
                current_chars += word_chars + 1;
            }
            if (word_end == piece.size()) break;
            word_start = word_end + 1;
        }
        lines.push_back(std::move(current));
        // Checked after the push, so empty text gives one empty line and a trailing newline gives
        // an empty last line.
        if (piece_end == text.size()) break;
        piece_start = piece_end + 1;
    }
    return lines;
}

}  // namespace engine_render::text
