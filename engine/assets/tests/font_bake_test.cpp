/*
 * Checks the font sheet, both baked from a TrueType file and as embedded in the engine, and the
 * embedded voice clips. A sheet has 16 by 7 cells of 12x18 pixels: cells 0 to 94 hold the ASCII
 * characters from the space on, at their code minus 32, then come seven German letters up to 101,
 * an outlined box at 102 and empty cells. The helpers count the lit pixels or the connected groups
 * of one cell, and both sheets have to pass the same test of common properties.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/bake_common.hpp"
#include "engine/assets/embedded/embedded.hpp"
#include "engine/assets/font_bake.hpp"
#include "engine/assets/sound_bake.hpp"

namespace {

namespace fb = engine_assets::font_bake;
using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;

// The font comes from the system, so the test that bakes it needs this file installed.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// A pixel is judged by its alpha, the last of its four bytes. The cast makes the index a size_t
// before anything is multiplied. Both coordinates must lie inside the sheet.
bool lit(const Rgba8Image& img, std::uint32_t x, std::uint32_t y) {
    return img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4 + 3] != 0;
}
// Cells are numbered row by row, 16 to a row. The letter A is cell 33, in column 1 of row 2, so
// its top left pixel is (12, 36).
std::size_t lit_in_cell(const Rgba8Image& img, std::uint32_t cell) {
    const std::uint32_t x0 = (cell % 16) * 12;
    const std::uint32_t y0 = (cell / 16) * 18;
    std::size_t n = 0;
    for (std::uint32_t y = y0; y < y0 + 18; ++y)
        for (std::uint32_t x = x0; x < x0 + 12; ++x) n += lit(img, x, y);
    return n;
}

/// The separate marks of a cell: groups of lit pixels that touch each other, also
/// at a corner. A dot that merges into its letter, or is cut away, changes the count.
std::size_t marks_in_cell(const Rgba8Image& img, std::uint32_t cell) {
    const std::uint32_t x0 = (cell % 16) * 12;
    const std::uint32_t y0 = (cell / 16) * 18;
    std::vector<bool> seen(12 * 18, false);
    std::size_t marks = 0;
    // Goes through the cell row by row; 25, for example, is column 1 of row 2. A lit pixel not yet
    // seen belongs to no earlier group, so it opens a new one, and the inner loop then collects
    // the rest of that group.
    for (std::uint32_t start = 0; start < 12 * 18; ++start) {
        if (seen[start] || !lit(img, x0 + start % 12, y0 + start / 12)) continue;
        ++marks;
        std::vector<std::uint32_t> todo{start};
        seen[start] = true;
        while (!todo.empty()) {
            const std::uint32_t at = todo.back();
            todo.pop_back();
            // Signed numbers let a neighbour beyond the left or top edge come out as -1, where
            // unsigned ones would wrap around.
            const int x = static_cast<int>(at % 12), y = static_cast<int>(at / 12);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Stopping at the cell's edge keeps a glyph in the next cell from joining this
                    // one.
                    if (nx < 0 || ny < 0 || nx >= 12 || ny >= 18) continue;
                    const auto next = static_cast<std::uint32_t>(ny * 12 + nx);
                    if (seen[next] || !lit(img, x0 + static_cast<std::uint32_t>(nx),
                                           y0 + static_cast<std::uint32_t>(ny))) {
                        continue;
                    }
                    // A pixel is marked when it is queued, not when it is taken out, so one with
                    // several lit neighbours is queued once.
                    seen[next] = true;
                    todo.push_back(next);
                }
            }
        }
    }
    return marks;
}

// The properties every sheet has, whatever the font.
void expect_sheet_properties(const Rgba8Image& img) {
    // A failed ASSERT leaves only this helper, and the calling test carries on after it.
    ASSERT_EQ(img.width, 192u);
    ASSERT_EQ(img.height, 126u);
    ASSERT_EQ(img.pixels.size(), 96768u);
    // All four channels must be equal and either 0 or 255: a pixel is opaque white or fully
    // transparent, with no grey edges.
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        const std::uint8_t v = img.pixels[i];
        ASSERT_TRUE(v == 0 || v == 255) << i;
        ASSERT_TRUE(img.pixels[i + 1] == v && img.pixels[i + 2] == v && img.pixels[i + 3] == v)
            << i;
    }
    EXPECT_EQ(lit_in_cell(img, 0), 0u) << "the space";
    for (std::uint32_t cell = 103; cell < 112; ++cell)
        EXPECT_EQ(lit_in_cell(img, cell), 0u) << cell;
    // Cell 102 at (72, 108): exactly the one-pixel outline.
    for (std::uint32_t y = 0; y < 18; ++y) {
        for (std::uint32_t x = 0; x < 12; ++x) {
            const bool edge = x == 0 || x == 11 || y == 0 || y == 17;
            EXPECT_EQ(lit(img, 72 + x, 108 + y), edge) << x << "," << y;
        }
    }
}

TEST(FontSheet, BakesDejaVuMonoWithTheSheetProperties) {
    auto ttf = engine_assets::bake::read_file(kFont);
    ASSERT_TRUE(ttf.ok()) << ttf.error().to_text();
    auto sheet = fb::bake_font_sheet(*ttf);
    ASSERT_TRUE(sheet.ok()) << sheet.error().to_text();
    expect_sheet_properties(*sheet);
    // Every glyph but the underscore: at 15 pixels its bar is half a pixel tall and
    // straddles two rows, so no pixel reaches half coverage.
    for (std::uint32_t cell = 1; cell < 102; ++cell) {
        if (cell == '_' - 32) continue;
        EXPECT_GT(lit_in_cell(*sheet, cell), 0u) << cell;
    }
}

TEST(FontSheet, RefusesBytesThatAreNoFont) {
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    // Empty input is refused just as junk is, with the same code and message.
    for (const auto& bytes : {junk, std::vector<std::uint8_t>{}}) {
        auto sheet = fb::bake_font_sheet(bytes);
        ASSERT_FALSE(sheet.ok());
        EXPECT_EQ(sheet.error().code(), ErrorCode::InvalidArgument);
        EXPECT_EQ(sheet.error().message(), "die TTF-Datei laesst sich nicht lesen: InvalidFont");
        EXPECT_FALSE(sheet.error().hint().has_value());
    }
}

TEST(FontSheet, PutPixelWritesOnlyInside) {
    std::vector<std::uint8_t> buffer(2 * 2 * 4, 0);
    const auto before = buffer;
    // In a 2x2 image, (2, 0) would land on byte 8, the start of the second row, so a check against
    // the buffer's end alone would miss it. (0, 2) would start at byte 16, just past the end.
    for (auto [x, y] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{0, -1}, std::pair{0, 2}}) {
        fb::put_pixel(buffer, 2, x, y, 0x04030201u);
        EXPECT_EQ(buffer, before) << x << "," << y;
    }
    // Pixel (1, 1) starts at byte (1 * 2 + 1) * 4 = 12, and the colour is stored low byte first.
    fb::put_pixel(buffer, 2, 1, 1, 0x04030201u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 12, buffer.end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(Embedded, FontSheetReadsBackThroughTheReader) {
    // The pixels take 192 * 126 * 4 = 96768 bytes, and the baked form adds 22.
    EXPECT_EQ(fb::ttf_font_sheet_bytes().size(), 96790u);
    auto sheet = fb::ttf_font_sheet_image();
    ASSERT_TRUE(sheet.ok()) << sheet.error().to_text();
    expect_sheet_properties(*sheet);
    EXPECT_GT(lit_in_cell(*sheet, 'A' - 32), 0u);
}

// The built-in face keeps every mark of the German text the game writes: the dots
// of i and j, the umlaut dots apart from their letters, the underscore and the
// punctuation, each as its own group of pixels.
TEST(Embedded, FontSheetKeepsEveryMark) {
    auto sheet = fb::ttf_font_sheet_image();
    ASSERT_TRUE(sheet.ok()) << sheet.error().to_text();
    struct Case {
        std::uint32_t cell;
        std::size_t marks;
        const char* glyph;
    };
    // The counts follow the shapes: a dot and a stem for i, two dots and a body for each umlaut, a
    // single piece for the sharp s. A count too low means that marks have merged or vanished.
    const Case cases[] = {
        {'i' - 32, 2, "i"}, {'j' - 32, 2, "j"}, {95, 3, "\u00e4"},  {96, 3, "\u00f6"},
        {97, 3, "\u00fc"},  {98, 3, "\u00c4"},  {99, 3, "\u00d6"},  {100, 3, "\u00dc"},
        {101, 1, "\u00df"}, {'_' - 32, 1, "_"}, {'.' - 32, 1, "."}, {',' - 32, 1, ","},
        {':' - 32, 2, ":"}, {';' - 32, 2, ";"}, {'!' - 32, 2, "!"},
    };
    for (const Case& c : cases) EXPECT_EQ(marks_in_cell(*sheet, c.cell), c.marks) << c.glyph;
    // Unlike the sheet baked above, the embedded one has no exception for the underscore.
    for (std::uint32_t cell = 1; cell < 102; ++cell)
        EXPECT_GT(lit_in_cell(*sheet, cell), 0u) << "every glyph but the space shows " << cell;
}

TEST(Embedded, VoiceClipsReadBackThroughTheReader) {
    const auto clips = engine_assets::embedded::voice_clips();
    ASSERT_EQ(clips.size(), 4u);
    const char* names[] = {"bau-abgeschlossen", "einheit-bereit", "wir-werden-angegriffen",
                           "nicht-genug-guthaben"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(clips[i].name, names[i]);
        auto sound = engine_assets::sound_bake::read_baked_sound(clips[i].bytes, clips[i].name);
        ASSERT_TRUE(sound.ok()) << sound.error().to_text();
        EXPECT_EQ(sound->channels, 1);
        EXPECT_EQ(sound->sample_rate, 44100u);
        // At 44100 samples a second on one channel, 4410 samples are a tenth of a second, so a
        // nearly empty clip fails.
        EXPECT_GT(sound->samples.size(), 4410u) << names[i];
        ASSERT_TRUE(engine_assets::embedded::voice_clip(names[i]).has_value());
        // Equal pointers show that the lookup by name returns the listed bytes themselves and not
        // a copy.
        EXPECT_EQ(engine_assets::embedded::voice_clip(names[i])->data(), clips[i].bytes.data());
    }
    // Names are matched with their case, so a capital B finds nothing.
    EXPECT_FALSE(engine_assets::embedded::voice_clip("Bau-abgeschlossen").has_value());
}

}  // namespace
