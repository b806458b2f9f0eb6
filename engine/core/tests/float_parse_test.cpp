/*
 * Feeds number texts to the direct float parser, the JSON reader and the RON reader and requires
 * the same f32 from all three. One table pairs texts with wanted values, and a single loop runs
 * each entry through the three readers, so a disagreement shows up under the text that caused it.
 * A second test covers the direct parser alone, on texts it must refuse instead of reading in
 * part.
 */
#include "engine/core/float_parse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/json_read.hpp"
#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_read.hpp"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Half of this value, about 7.006e-46, is where rounding turns: 7.1e-46 goes up to it and 7e-46
// goes down to zero.
constexpr float kSmallestSubnormal = std::numeric_limits<float>::denorm_min();

struct Case {
    std::string text;
    float want;
};

// Out-of-range and edge values: the side is decided by the value, never by an
// "e-" in the text.
std::vector<Case> range_cases() {
    // A one followed by these zeros is 1e50, so "e-5" still leaves 1e45, beyond f32, while "e-45"
    // leaves 1e5.
    const std::string fifty_zeros(50, '0');
    return {
        {"0." + fifty_zeros + "1", 0.0f},
        {"-0." + fifty_zeros + "1", -0.0f},
        {"1" + fifty_zeros + "e-5", kInf},
        {"-1" + fifty_zeros + "e-5", -kInf},
        {"1" + fifty_zeros + "e-45", 1e5f},
        {"0." + fifty_zeros + "1e45", 1e-6f},
        {"0." + fifty_zeros + "1e+45", 1e-6f},
        {"1" + fifty_zeros + "e-100", 0.0f},
        {"0.00000000000000000000000000000000000000000000000000000000012e60", 120.0f},
        {"1e39", kInf},
        {"-1e39", -kInf},
        {"1e-50", 0.0f},
        {"-1e-50", -0.0f},
        {"1e99999999999999999999", kInf},
        {"1e-99999999999999999999", 0.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"3.4028236e38", kInf},
        {"1e-45", kSmallestSubnormal},
        {"7.1e-46", kSmallestSubnormal},
        {"7e-46", 0.0f},
        {"1e-40", 1e-40f},
        {"0", 0.0f},
        {"0e999", 0.0f},
        {"0.000e-999", 0.0f},
        {"-0", -0.0f},
        {"12.5", 12.5f},
    };
}

// Zero and minus zero compare equal, so the sign bit needs its own check.
void expect_same_float(float got, float want) {
    EXPECT_EQ(std::signbit(got), std::signbit(want));
    EXPECT_EQ(got, want);
}

TEST(FloatParse, RoundsByValueInEveryReader) {
    for (const Case& c : range_cases()) {
        SCOPED_TRACE(c.text);
        const std::optional<float> direct = engine_core::parse_f32(c.text);
        ASSERT_TRUE(direct.has_value());
        expect_same_float(*direct, c.want);

        auto json_doc = engine_core::json::parse(c.text);
        ASSERT_TRUE(json_doc.ok()) << json_doc.error().message();
        auto json_value = engine_core::json::get_f32(*json_doc, "f32");
        ASSERT_TRUE(json_value.ok()) << json_value.error().message();
        expect_same_float(*json_value, c.want);

        auto ron_doc = engine_core::ron::parse(c.text);
        ASSERT_TRUE(ron_doc.ok()) << ron_doc.error().message();
        const engine_core::ron::Decoder decoder(ron_doc->extensions);
        auto ron_value = decoder.f32(ron_doc->root);
        ASSERT_TRUE(ron_value.ok()) << ron_value.error().message();
        expect_same_float(*ron_value, c.want);
    }
}

TEST(FloatParse, RefusesWhatIsNotOneNumber) {
    // A number followed by anything, even one space, has no value.
    for (const char* text : {"", "-", "1.5x", "e5", "1e", "1.0 ", "abc"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(engine_core::parse_f32(text).has_value());
    }
}

}  // namespace
