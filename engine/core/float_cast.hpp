#pragma once
// Float arithmetic that reaches checksums and pictures is single precision,
// evaluated as written; float-to-integer conversion goes only through here.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

static_assert(FLT_EVAL_METHOD == 0 && std::numeric_limits<float>::is_iec559,
              "floats must be evaluated in IEEE single precision");

namespace engine_core {

/// Converts a float to an integer type, rounding toward zero: NaN gives 0 and
/// values outside the type's range clamp to its minimum or maximum.
template <typename Int, typename Float>
constexpr Int saturating_cast(Float value) {
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    if (value != value) return 0;
    // The limits as floats: max may round up (2^31 - 1 becomes 2^31), so compare with >=.
    constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::min());
    constexpr Float hi = static_cast<Float>(std::numeric_limits<Int>::max());
    if (value <= lo) return std::numeric_limits<Int>::min();
    if (value >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace engine_core
