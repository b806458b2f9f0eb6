/*
 * Pins the exact output of the text helpers, which quote strings for display, encode and decode
 * UTF-8 and print numbers. It also covers neighbouring core pieces: float to integer casts that
 * saturate, the accepted range of tick rates and the rank of a terrain layer in a drawing order.
 * Each test calls its functions directly on literal input and shares no state with the others.
 */
#include "engine/core/text.hpp"

#include <gtest/gtest.h>

#include "engine/core/float_cast.hpp"

namespace text = engine_core::text;

TEST(Text, Quoted) {
    EXPECT_EQ(text::quoted("a\"b\\c"), R"("a\"b\\c")");
    // The explicit length lets the NUL count as the fourth character.
    EXPECT_EQ(text::quoted(std::string_view("\t\r\n\0", 4)), R"("\t\r\n\0")");
    EXPECT_EQ(text::quoted("\x01\x7f"), R"("\u{1}\u{7f}")");
    EXPECT_EQ(text::quoted("grün"), "\"grün\"");
}

TEST(Text, DisplayPathReplacesInvalidUtf8) {
    // The byte FF can never occur in UTF-8; it is replaced by U+FFFD, which is EF BF BD in bytes.
    EXPECT_EQ(text::display_path("a/\xff.png"), "a/\xEF\xBF\xBD.png");
    EXPECT_EQ(text::display_path("ä/b"), "ä/b");
}

TEST(Text, Utf8RoundTrip) {
    std::string s;
    // One character for each UTF-8 length, from one byte to four.
    for (char32_t cp : {U'a', U'ß', U'€', U'😀'}) text::append_utf8(s, cp);
    // Decoding moves `pos` forward, which is what ends the loop.
    std::size_t pos = 0;
    std::u32string back;
    while (pos < s.size()) back += *text::decode_utf8(s, pos);
    EXPECT_EQ(back, U"aß€😀");
    EXPECT_FALSE(text::is_valid_utf8("\xc0\x80"));      // overlong
    EXPECT_FALSE(text::is_valid_utf8("\xed\xa0\x80"));  // surrogate
    EXPECT_EQ(text::utf8_length("aß€"), 3u);
}

TEST(Text, ShortestFloatText) {
    // The fewest digits that still identify the float, not its exact value of about 0.100000001.
    EXPECT_EQ(text::float_text(0.1f), "0.1");
    EXPECT_EQ(text::float_text(5.975f), "5.975");
    EXPECT_EQ(text::float_text(5.0f), "5");
    EXPECT_EQ(text::float_text_with_point(5.0f), "5.0");
    EXPECT_EQ(text::float_text(-0.0f), "-0");
    EXPECT_EQ(text::float_text(1e20f), "1e+20");
    EXPECT_EQ(text::hex64(255), "0x00000000000000ff");
}

TEST(FloatCast, Saturates) {
    EXPECT_EQ(engine_core::saturating_cast<int>(std::nanf("")), 0);
    EXPECT_EQ(engine_core::saturating_cast<int>(3e9f), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(engine_core::saturating_cast<int>(-3e9f), -2147483647 - 1);
    EXPECT_EQ(engine_core::saturating_cast<std::uint8_t>(-1.0f), 0);
    EXPECT_EQ(engine_core::saturating_cast<std::uint8_t>(300.0f), 255);
    // Fractions are cut towards zero, not rounded down to -3.
    EXPECT_EQ(engine_core::saturating_cast<int>(-2.7f), -2);
}

#include "engine/core/layer.hpp"
#include "engine/core/time.hpp"

TEST(TickRate, Range) {
    using engine_core::time::TickRate;
    EXPECT_TRUE(TickRate::create(1).ok());
    EXPECT_TRUE(TickRate::create(1000).ok());
    EXPECT_EQ(TickRate::create(0).error().to_text(),
              "[INVALID_TICK_RATE] a tick rate of 0 hz is outside the accepted range 1..=1000 "
              "(60 is the engine default; pick a rate between 1 and 1000)");
    EXPECT_FALSE(TickRate::create(1001).ok());
}

TEST(TerrainLayer, RankIsFirstPosition) {
    using engine_core::layer::TerrainLayer;
    std::vector<TerrainLayer> order{TerrainLayer::Cliffs, TerrainLayer::Ground, TerrainLayer::Cliffs};
    EXPECT_EQ(engine_core::layer::layer_rank(order, TerrainLayer::Cliffs), 0u);
    // An absent layer gives no rank, which keeps it apart from rank 0.
    EXPECT_EQ(engine_core::layer::layer_rank(order, TerrainLayer::Morvane), std::nullopt);
    EXPECT_EQ(engine_core::layer::layer_rank({}, TerrainLayer::Ground), std::nullopt);
}
