#include "engine/core/float_parse.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine_core {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

/// True when a nonzero number's magnitude is at least one: its first nonzero
/// digit sits at or above the units place once the exponent is applied. Only
/// called for texts the float range cannot hold, whose values are either far
/// above one (overflow) or far below it (underflow), so this settles the side.
bool at_least_one(std::string_view text) {
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    std::int64_t integer_digits = 0;  // digits before the point
    std::int64_t digit_index = 0;     // digits seen so far, point skipped
    std::int64_t first_nonzero = -1;  // index of the first nonzero digit
    bool after_point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            after_point = true;
            continue;
        }
        if (first_nonzero < 0 && text[i] != '0') first_nonzero = digit_index;
        ++digit_index;
        if (!after_point) ++integer_digits;
    }
    if (first_nonzero < 0) return false;
    // Place of the first nonzero digit: 0 for units, -1 for tenths, and so on.
    const std::int64_t place = integer_digits - 1 - first_nonzero;
    std::int64_t exponent = 0;
    if (i < text.size()) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        for (; i < text.size() && is_digit(text[i]); ++i) {
            // Saturate: any exponent this large already decides the side.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return place + exponent >= 0;
}

}  // namespace

std::optional<float> parse_f32(std::string_view text) {
    const char* end = text.data() + text.size();
    float f = 0.0f;
    const auto r = std::from_chars(text.data(), end, f);
    if (r.ptr != end) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves f untouched when the nearest float is 0 or infinite.
        const bool negative = !text.empty() && text[0] == '-';
        f = at_least_one(text) ? std::numeric_limits<float>::infinity() : 0.0f;
        return negative ? -f : f;
    }
    if (r.ec != std::errc()) return std::nullopt;
    return f;
}

}  // namespace engine_core
