/*
 * Holds the map text parser to one canonical form and to exact refusals. Most cases start from
 * `kExample`, a complete map of 3 by 2 tiles, and change one spot with `replaced`, so the expected
 * line number follows from the example's layout. Accepted maps are written back with `to_text` and
 * compared, both for hand-written text and for maps generated from a fixed seed. Further tests
 * limit the memory a refusal may take and check how `load_text` reports files it cannot read, as
 * opposed to files it reads but cannot parse.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/pcg32.hpp"
#include "engine/core/tests/heap_peak.hpp"

namespace {

using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_core::ErrorCode;

// The line numbers expected below count from here: the format line is 1, the header 2 to 7,
// `boden` 8 with its rows on 9 and 10, `morvane` 11 with its rows on 12 and 13. A line added to
// any of these strings shifts them.
const std::string kFormat = "# operation-morvane kartenformat v1\n";
const std::string kHeader =
    "breite 3\nhoehe 2\nspieler 1\nstartwert 7\nstartplaetze 0\nblueten 2,5\n";
// Ground rows hold one digit per tile, amount rows one digit or capital letter, with A, B and C
// for 10, 11 and 12.
const std::string kBody = "boden\n006\n123\nmorvane\n00C\n09A\n";
const std::string kExample = kFormat + kHeader + kBody;

// Changes the first match only. A `from` that does not occur fails the test instead of quietly
// leaving the example valid, which matters when someone edits the example and forgets a case.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Tiles are numbered row by row from 0, so tile 5 is the third column of the second row. The
// ground digits 006 and 123 become Earth, Earth, Road, Sand, Rubble, Cliff, and the amounts 00C
// and 09A become 0, 0, 12, 0, 9, 10. The two blossoms, 2 and 5, are the last tiles of their rows.
// Writing the map must give back the same bytes.
TEST(MapText, ReadsTheExample) {
    const Terrain t = engine_core::expect(Terrain::parse_text(kExample, "x.map"), "example");
    EXPECT_EQ(t.width(), 3u);
    EXPECT_EQ(t.height(), 2u);
    EXPECT_EQ(t.players(), 1u);
    EXPECT_EQ(t.seed(), 7u);
    EXPECT_EQ(t.ground(), (std::vector<Ground>{Ground::Earth, Ground::Earth, Ground::Road,
                                               Ground::Sand, Ground::Rubble, Ground::Cliff}));
    EXPECT_EQ(t.amounts(), (std::vector<std::uint8_t>{0, 0, 12, 0, 9, 10}));
    EXPECT_EQ(t.starts(), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(t.blossoms(), (std::vector<std::uint32_t>{2, 5}));
    EXPECT_EQ(t.to_text(), kExample);
}

struct Refusal {
    const char* name;
    std::string text;
    // Counted from 1. For a text that ends too early it is the last line present, and for a rule
    // that spans several header keys it is the `boden` line, where the header is complete.
    std::uint32_t line;
    std::string message;
    // Empty means that the error must carry no hint, not that the hint goes unchecked.
    std::optional<std::string> hint;
};

// Several inputs break more than one rule, and the message shows which check comes first: a
// carriage return beats a missing final newline, which beats a bad format line. An empty file has
// its own message, although it also lacks a newline.
TEST(MapText, RefusalsInOrder) {
    const std::string known =
        "known keys: breite, hoehe, spieler, startwert, startplaetze, blueten";
    const std::string crlf = [] {
        std::string s;
        for (char c : kExample) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return s;
    }();
    const std::string cr_hint =
        "map files use bare newlines; a stripped \\r would make two different files parse the same";
    const std::string lf_hint = "end the last morvane row with exactly one newline";
    const std::string no_lf = kExample.substr(0, kExample.size() - 1);
    // Some cases depend on order within a step. `99999999999x` overflows 32 bits at its tenth
    // digit, before the `x` is reached, so it is too large rather than invalid. A repeated key has
    // its value parsed first, so `breite x` is a bad number and `breite 3` a duplicate. Row length
    // is checked before row content and counts characters: `0`, a two-byte letter and `66` are 4
    // values in 5 bytes. Columns count from 0. The repeated start also raises `spieler` to 2, or
    // the count mismatch would be reported first.
    const std::vector<Refusal> cases = {
        {"windows line ends", crlf, 1, "the file contains a carriage return", cr_hint},
        {"carriage return on line 3", replaced(kExample, "hoehe 2", "hoehe\r2"), 3,
         "the file contains a carriage return", cr_hint},
        {"carriage return beats missing newline", "x\ny\rz", 2,
         "the file contains a carriage return", cr_hint},
        {"missing final newline", no_lf, 13, "the file does not end with a newline", lf_hint},
        {"missing newline wins over a bad first line", "nonsense", 1,
         "the file does not end with a newline", lf_hint},
        {"empty file", "", 1, "the file is empty",
         "a map starts with the line \"# operation-morvane kartenformat v1\""},
        {"one line feed", "\n", 1, "the first line is \"\"",
         "it must be exactly \"# operation-morvane kartenformat v1\""},
        {"wrong format line", "# operation-morvane kartenformat v2\n", 1,
         "the first line is \"# operation-morvane kartenformat v2\"",
         "it must be exactly \"# operation-morvane kartenformat v1\""},
        {"format line alone", kFormat, 1, "the file ends before the 'boden' section",
         "a map is: format line, header lines, 'boden', rows, 'morvane', rows"},
        {"header only", kFormat + kHeader, 7, "the file ends before the 'boden' section",
         "a map is: format line, header lines, 'boden', rows, 'morvane', rows"},
        {"empty header line", replaced(kExample, "spieler 1\n", "\nspieler 1\n"), 4,
         "header line \"\" is not 'key value'", known},
        {"no space", replaced(kExample, "hoehe 2", "hoehe2"), 3,
         "header line \"hoehe2\" is not 'key value'", known},
        {"boden with a value", replaced(kExample, "boden\n", "boden 1\nboden\n"), 8,
         "unknown header key \"boden\"", known},
        {"upper-case key", replaced(kExample, "breite", "Breite"), 2,
         "unknown header key \"Breite\"", known},
        {"trailing space",
         replaced(kExample, "breite 3", "breite 3 "),
         2,
         "the value of \"breite\" is \"3 \", which is not a number: invalid digit found in string",
         {}},
        {"two spaces",
         replaced(kExample, "breite 3", "breite  3"),
         2,
         "the value of \"breite\" is \" 3\", which is not a number: invalid digit found in string",
         {}},
        {"empty number",
         replaced(kExample, "spieler 1", "spieler "),
         4,
         "the value of \"spieler\" is \"\", which is not a number: cannot parse integer from empty "
         "string",
         {}},
        {"lone plus",
         replaced(kExample, "spieler 1", "spieler +"),
         4,
         "the value of \"spieler\" is \"+\", which is not a number: invalid digit found in string",
         {}},
        {"minus",
         replaced(kExample, "spieler 1", "spieler -1"),
         4,
         "the value of \"spieler\" is \"-1\", which is not a number: invalid digit found in string",
         {}},
        {"too large u32",
         replaced(kExample, "spieler 1", "spieler 4294967296"),
         4,
         "the value of \"spieler\" is \"4294967296\", which is not a number: number too large to "
         "fit in target type",
         {}},
        {"overflow before a bad digit",
         replaced(kExample, "spieler 1", "spieler 99999999999x"),
         4,
         "the value of \"spieler\" is \"99999999999x\", which is not a number: number too large to "
         "fit in target type",
         {}},
        {"too large u64",
         replaced(kExample, "startwert 7", "startwert 18446744073709551616"),
         5,
         "the value of \"startwert\" is \"18446744073709551616\", which is not a number: number "
         "too "
         "large to fit in target type",
         {}},
        {"list ends with comma",
         replaced(kExample, "startplaetze 0", "startplaetze 0,"),
         6,
         "\"startplaetze\" holds \"\", which is not a tile index: cannot parse integer from empty "
         "string",
         {}},
        {"space after comma",
         replaced(kExample, "blueten 2,5", "blueten 2, 5"),
         7,
         "\"blueten\" holds \" 5\", which is not a tile index: invalid digit found in string",
         {}},
        {"empty list",
         replaced(kExample, "blueten 2,5", "blueten "),
         7,
         "the value of \"blueten\" is empty",
         {}},
        {"repeat with a bad value",
         replaced(kExample, "boden\n", "breite x\nboden\n"),
         8,
         "the value of \"breite\" is \"x\", which is not a number: invalid digit found in string",
         {}},
        {"repeat with a good value", replaced(kExample, "boden\n", "breite 3\nboden\n"), 8,
         "the header key \"breite\" appears twice", "each key appears exactly once"},
        {"missing keys, first in order",
         replaced(replaced(kExample, "startwert 7\n", ""), "hoehe 2\n", ""), 6,
         "the header is missing the key \"hoehe\"",
         "required keys: breite, hoehe, spieler, startwert, startplaetze, blueten"},
        {"width 0",
         replaced(kExample, "breite 3", "breite 0"),
         8,
         "the header says 0x2, outside 1..=1024 on each edge",
         {}},
        {"height 1025",
         replaced(kExample, "hoehe 2", "hoehe 1025"),
         8,
         "the header says 3x1025, outside 1..=1024 on each edge",
         {}},
        {"short row",
         replaced(kExample, "006\n", "06\n"),
         9,
         "this row holds 2 values, but the map is 3 wide",
         {}},
        {"bad ground", replaced(kExample, "123\n", "127\n"), 10,
         "column 2 holds '7', which is no ground kind", "ground kinds are the digits 0 to 6"},
        {"two-byte character counts once",
         replaced(kExample, "006\n",
                  "0\xc3\xa9"
                  "6\n"),
         9, "column 1 holds '\xc3\xa9', which is no ground kind",
         "ground kinds are the digits 0 to 6"},
        {"two-byte character in a long row",
         replaced(kExample, "006\n",
                  "0\xc3\xa9"
                  "66\n"),
         9,
         "this row holds 4 values, but the map is 3 wide",
         {}},
        {"single quote escaped in a row", replaced(kExample, "006\n", "0'6\n"), 9,
         "column 1 holds '\\'', which is no ground kind", "ground kinds are the digits 0 to 6"},
        {"ground rows run out",
         kFormat + kHeader + "boden\n006\n",
         9,
         "the file holds fewer than 2 rows in this section",
         {}},
        {"no morvane line",
         kFormat + kHeader + "boden\n006\n123\n",
         10,
         "the file ends before the 'morvane' section",
         {}},
        {"other line instead of morvane",
         replaced(kExample, "morvane\n", "morvan\n"),
         11,
         "expected the line 'morvane' after 2 ground rows, found \"morvan\"",
         {}},
        {"amount rows run out",
         kFormat + kHeader + "boden\n006\n123\nmorvane\n00C\n",
         12,
         "the file holds fewer than 2 rows in this section",
         {}},
        {"lower-case amount", replaced(kExample, "09A\n", "09a\n"), 13,
         "column 2 holds 'a', which is no morvane amount",
         "amounts are 0 to 9 then uppercase A to C, for 0 to 12"},
        {"amount D", replaced(kExample, "00C\n", "0D0\n"), 12,
         "column 1 holds 'D', which is no morvane amount",
         "amounts are 0 to 9 then uppercase A to C, for 0 to 12"},
        {"two final line feeds", kExample + "\n", 14, "1 lines follow the last morvane row",
         "nothing may follow the morvane section"},
        {"three surplus lines", kExample + "a\nb\nc\n", 14, "3 lines follow the last morvane row",
         "nothing may follow the morvane section"},
        {"players and starts differ", replaced(kExample, "spieler 1", "spieler 2"), 8,
         "the map says 2 players but names 1 start positions",
         "one start position per player, and at least one player"},
        {"start out of range",
         replaced(kExample, "startplaetze 0", "startplaetze 6"),
         8,
         "a start position names tile 6, but the map holds only 6 tiles",
         {}},
        {"repeated start",
         replaced(replaced(kExample, "spieler 1", "spieler 2"), "startplaetze 0",
                  "startplaetze 4,4"),
         8,
         "tile 4 is named twice as a start position",
         {}},
        {"blossoms not ascending", replaced(kExample, "blueten 2,5", "blueten 5,2"), 8,
         "the morvane blossom list is not strictly ascending: 5 then 2",
         "a canonical order means one map has exactly one text form"},
    };
    // An accepted text ends the test at once, because there is no error to read from it. The other
    // checks go on, so one run shows each differing field, labelled with the case name. The whole
    // table shares one error code; message, hint and line tell the cases apart.
    for (const auto& c : cases) {
        auto result = Terrain::parse_text(c.text, "karten/x.map");
        ASSERT_FALSE(result.ok()) << c.name;
        const auto& e = result.error();
        EXPECT_EQ(e.code(), ErrorCode::MapParseFailed) << c.name;
        EXPECT_EQ(e.message(), c.message) << c.name;
        EXPECT_EQ(e.hint(), c.hint) << c.name;
        EXPECT_EQ(e.file(), std::optional<std::string>("karten/x.map")) << c.name;
        EXPECT_EQ(e.line(), std::optional<std::uint32_t>(c.line)) << c.name;
    }
}

// A map text of millions of short lines is refused without a list entry per line:
// reading it holds little more than the text itself.
TEST(MapText, ManyShortLinesStayWithinTheReadingBound) {
    // Without that allocator there is nothing to measure, so the test is skipped rather than
    // passed.
    if (!engine_test::HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    constexpr std::size_t kSize = 4u << 20;
    // Both texts are about 4 MiB, nearly all newlines, placed at the two spots where lines could
    // pile up: directly after the format line, where the first blank one is refused as a header
    // line, and after a complete map, where the surplus must be counted to the end.
    const std::string blank_header = engine_test::hostile_text(kFormat, "\n", "", "", kSize);
    const std::string trailing = engine_test::hostile_text(kExample, "\n", "", "", kSize);
    struct Case {
        // A reference, so that the table does not copy megabytes of text; the strings above must
        // outlive it.
        const std::string& text;
        std::string message;
    };
    // Each surplus byte is a newline and so a line of its own, which is why the difference in
    // bytes is also the expected number of lines.
    const Case cases[] = {
        {blank_header, "header line \"\" is not 'key value'"},
        {trailing,
         fmt::format("{} lines follow the last morvane row", trailing.size() - kExample.size())},
    };
    for (const Case& c : cases) {
        // Measuring starts before the parse, and the inner block destroys the result before the
        // peak is read. The bound grows with the text, so it catches storage per line but not the
        // text itself.
        engine_test::HeapPeak peak;
        {
            auto result = Terrain::parse_text(c.text, "x.map");
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().message(), c.message);
        }
        EXPECT_LE(peak.bytes(), engine_test::reading_bound(c.text.size()));
    }
}

// Leading zeros, a plus sign before digits and any order of the keys are accepted: `0002` reads as
// 2 and `+3` as 3. None of it survives, since the map equals the example and writes the example's
// exact text. The two parses name different files, so the name takes no part in equality.
TEST(MapText, LooseNumbersAndKeyOrderAreNormalised) {
    const std::string loose = kFormat +
                              "blueten 0002,5\nstartplaetze +0\nstartwert 007\nspieler +1\n"
                              "hoehe 02\nbreite +3\n" +
                              kBody;
    const Terrain t = engine_core::expect(Terrain::parse_text(loose, "x"), "loose");
    EXPECT_EQ(t, engine_core::expect(Terrain::parse_text(kExample, "y"), "example"));
    EXPECT_EQ(t.to_text(), kExample);
}

TEST(MapText, RoundTripsGeneratedMaps) {
    // The fixed seed makes each run test the same twenty maps, so a failure can be repeated.
    engine_core::pcg32::Pcg32 rng(42);
    for (int n = 0; n < 20; ++n) {
        const std::uint32_t w = 1 + rng.next_u32() % 40;
        const std::uint32_t h = 1 + rng.next_u32() % 40;
        const std::uint32_t tiles = w * h;
        std::vector<Ground> ground(tiles);
        std::vector<std::uint8_t> amounts(tiles);
        for (std::uint32_t i = 0; i < tiles; ++i) {
            // The remainders cover the full ranges of the format, 0 to 6 for ground and 0 to 12
            // for amounts.
            ground[i] = static_cast<Ground>(rng.next_u32() % 7);
            amounts[i] = static_cast<std::uint8_t>(rng.next_u32() % 13);
        }
        std::vector<std::uint32_t> starts;
        // At most four players, and never more than there are tiles. The loop below draws until it
        // has that many different tiles, so with more players than tiles it would not end. A map
        // of one tile gives 1 + 0 = 1 player.
        const std::uint32_t players = 1 + rng.next_u32() % std::min<std::uint32_t>(tiles, 4);
        for (std::uint32_t i = 0; starts.size() < players; ++i) {
            const std::uint32_t tile = rng.next_u32() % tiles;
            if (std::find(starts.begin(), starts.end(), tile) == starts.end())
                starts.push_back(tile);
        }
        std::vector<std::uint32_t> blossoms;
        // Walking the tiles upwards gives the strictly ascending order that the parser demands.
        // The last tile is always taken, because an empty `blueten` value is refused and such a
        // map could not be read back.
        for (std::uint32_t i = 0; i < tiles; ++i) {
            if (i == tiles - 1 || rng.next_u32() % 9 == 0) blossoms.push_back(i);
        }
        // Two draws fill all 64 bits of the start value, so numbers too large for 32 bits pass
        // through the text as well.
        const Terrain m = engine_core::expect(
            Terrain::from_parts(w, h, players,
                                (std::uint64_t{rng.next_u32()} << 32) | rng.next_u32(), ground,
                                amounts, starts, blossoms),
            "generated");
        // Equal maps alone would not prove a canonical form; the second comparison shows that
        // writing again changes no byte.
        const std::string text = m.to_text();
        const Terrain back = engine_core::expect(Terrain::parse_text(text, "gen"), "round trip");
        EXPECT_EQ(back, m);
        EXPECT_EQ(back.to_text(), text);
    }
}

TEST(MapText, LoadTextReadsFilesAndNamesThem) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("maps-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto good = dir / "good.map";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(good, std::ios::binary) << kExample;
    EXPECT_TRUE(Terrain::load_text(good).ok());

    const auto broken = dir / "broken.map";
    // One newline too many makes a file that can be read but not parsed, so the error names it in
    // `file()`.
    std::ofstream(broken, std::ios::binary) << kExample << "\n";
    auto e = Terrain::load_text(broken);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().file(), std::optional<std::string>(broken.string()));

    // When reading itself fails, the path stands in the message only and `file()` stays empty.
    const auto missing = dir / "missing.map";
    auto m = Terrain::load_text(missing);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().code(), ErrorCode::IoReadFailed);
    EXPECT_EQ(m.error().message(),
              "cannot read map " + missing.string() + ": No such file or directory (os error 2)");
    EXPECT_EQ(m.error().hint(),
              std::optional<std::string>("is the path relative to one of the asset roots?"));
    EXPECT_FALSE(m.error().file().has_value());

    const auto latin1 = dir / "latin1.map";
    // The byte 0xE9 opens a three-byte UTF-8 sequence, and a newline cannot continue it. Text that
    // is not UTF-8 counts as a failed read, not as a failed parse, so it carries no parse error
    // code.
    std::ofstream(latin1, std::ios::binary) << "\xe9\n";
    auto l = Terrain::load_text(latin1);
    ASSERT_FALSE(l.ok());
    EXPECT_EQ(l.error().code(), ErrorCode::IoReadFailed);
    std::filesystem::remove_all(dir);
}

// A map found but too large is told so with its limit; one that is not found
// keeps the question about the asset roots.
TEST(MapText, LoadTextHintFitsTheFailure) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("maps-hint-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto big = dir / "big.map";
    // Creates the empty file first, because `resize_file` only changes a file that exists.
    std::ofstream(big, std::ios::binary).close();
    // One byte past the limit, without writing 64 MiB.
    std::filesystem::resize_file(big, 64u * 1024u * 1024u + 1u);
    struct Case {
        std::filesystem::path path;
        std::string reason;
        std::string hint;
    };
    // Both failures share one error code, so only the reason and the hint tell them apart. The
    // limit is 64 * 1024 * 1024 = 67108864 bytes, and the file holds 67108865.
    const std::vector<Case> cases{
        {big, "larger than 67108864 bytes, the most a map may hold",
         "the file is too large for a map, which may hold at most 64 MiB"},
        {dir / "missing.map", "No such file or directory (os error 2)",
         "is the path relative to one of the asset roots?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto m = Terrain::load_text(c.path);
        ASSERT_FALSE(m.ok());
        EXPECT_EQ(m.error().code(), ErrorCode::IoReadFailed);
        EXPECT_EQ(m.error().message(), "cannot read map " + c.path.string() + ": " + c.reason);
        EXPECT_EQ(m.error().hint(), std::optional<std::string>(c.hint));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
