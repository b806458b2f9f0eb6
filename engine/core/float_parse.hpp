#pragma once
// Decimal text to the nearest 32-bit float, shared by the JSON and RON readers.

#include <optional>
#include <string_view>

namespace engine_core {

/// The nearest 32-bit float to a decimal number's text ("-1.5", "2e-3", "7."):
/// values beyond the float range become ±infinity, values below its smallest
/// subnormal become ±0, always decided by the number's value, never by its
/// spelling. None when the text is not one whole decimal number.
std::optional<float> parse_f32(std::string_view text);

}  // namespace engine_core
