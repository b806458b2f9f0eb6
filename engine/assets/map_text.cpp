// The strict map text form: one text per map, bare line feeds, six header keys,
// the ground rows and the morvane rows. Faults are reported in a fixed order, so
// that a broken file always names the same first problem.

#include <algorithm>
#include <array>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <optional>

#include "engine/assets/terrain.hpp"
#include "engine/assets/whole_file.hpp"
#include "engine/core/text.hpp"

namespace engine_assets::terrain {

using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

constexpr std::string_view kFormatLine = "# operation-morvane kartenformat v1";
constexpr std::string_view kKnownKeysHint =
    "known keys: breite, hoehe, spieler, startwert, startplaetze, blueten";

// Lines are counted in 64 bits but an error carries 32, so a larger number is pinned to 4294967295
// instead of wrapping to a small, misleading one.
std::uint32_t line_number(std::uint64_t line) {
    return line > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(line);
}

// A MAP_PARSE_FAILED error naming the source and a 1-based line.
EngineError fail(std::string_view source, std::uint64_t line, std::string message) {
    return EngineError(ErrorCode::MapParseFailed, std::move(message))
        .with_file(std::string(source), line_number(line));
}

bool printable(char32_t cp) { return !(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)); }

// One row character between single quotes: the single quote gets a backslash,
// the double quote does not.
std::string char_quoted(std::optional<char32_t> cp) {
    std::string out = "'";
    if (!cp) {
        out += "\\u{fffd}";
    } else {
        switch (*cp) {
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (printable(*cp)) {
                    engine_core::text::append_utf8(out, *cp);
                } else {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*cp));
                }
        }
    }
    out += '\'';
    return out;
}

// A header number: an optional '+' and one or more digits, fitting the type.
// Gives the value, or the reason it is not a number.
struct NumberRead {
    std::uint64_t value = 0;
    // Null means success; otherwise it points to a string literal that nobody frees, and `value`
    // is 0.
    const char* reason = nullptr;
};

// Works from left to right and reports the first fault it meets. Blanks and a minus sign count as
// invalid digits, while leading zeros are accepted: "007" gives 7.
NumberRead parse_number(std::string_view text, std::uint64_t max) {
    if (text.empty()) return {0, "cannot parse integer from empty string"};
    std::string_view digits = text;
    // The size test leaves a lone "+" in place, so it fails as an invalid digit. Only one sign is
    // removed, so "++5" fails too.
    if (digits.size() > 1 && digits.front() == '+') digits.remove_prefix(1);
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return {0, "invalid digit found in string"};
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so that `value * 10 + d` can neither pass `max` nor wrap.
        // With the maximum 4294967295 and a value of 429496729, the digit 5 gives the limit
        // 429496729 and is taken; the digit 6 gives 429496728 and is refused.
        if (value > (max - d) / 10) return {0, "number too large to fit in target type"};
        value = value * 10 + d;
    }
    return {value, nullptr};
}

NumberRead parse_u32(std::string_view text) {
    return parse_number(text, std::numeric_limits<std::uint32_t>::max());
}

NumberRead parse_u64(std::string_view text) {
    return parse_number(text, std::numeric_limits<std::uint64_t>::max());
}

// The order is shared with kKeyNames, because read_header_line casts a name's index there to Key.
// Adding or moving a key means changing both in step.
enum class Key { Breite, Hoehe, Spieler, Startwert, Startplaetze, Blueten };
constexpr std::array<std::string_view, 6> kKeyNames{"breite",    "hoehe",        "spieler",
                                                     "startwert", "startplaetze", "blueten"};

// An empty optional means the key has not been seen, which lets `once` detect a repeat and
// `required` a gap even where the value itself is 0.
struct Header {
    std::optional<std::uint32_t> breite, hoehe, spieler;
    std::optional<std::uint64_t> startwert;
    std::optional<std::vector<std::uint32_t>> startplaetze, blueten;
};

// Stores a header value the first time its key is seen.
template <typename T>
Result<void> once(std::optional<T>& slot, T value, std::string_view key, std::string_view source,
                  std::uint64_t line) {
    // A repeat is refused even with the same value. The value is parsed before this call, so a
    // malformed repeat is reported as malformed.
    if (slot) {
        return fail(source, line, fmt::format("the header key {} appears twice", engine_core::text::quoted(key)))
            .with_hint("each key appears exactly once");
    }
    slot = std::move(value);
    return {};
}

// Fetches a header value after the header, refusing a missing key at the boden line.
template <typename T>
Result<T> required(std::optional<T>& slot, std::string_view key, std::string_view source,
                   std::uint64_t line) {
    if (!slot) {
        return fail(source, line, fmt::format("the header is missing the key {}", engine_core::text::quoted(key)))
            .with_hint("required keys: breite, hoehe, spieler, startwert, startplaetze, blueten");
    }
    // Moving the value out leaves the optional set, so a second fetch of the same key would not
    // report it missing; fetch each key once.
    return std::move(*slot);
}

// Keeps order and duplicates as written. An entry only has to fit 32 bits here; nothing compares
// it with the size of the map.
Result<std::vector<std::uint32_t>> parse_index_list(std::string_view key, std::string_view value,
                                                    std::string_view source, std::uint64_t line) {
    if (value.empty()) {
        return fail(source, line, fmt::format("the value of {} is empty", engine_core::text::quoted(key)));
    }
    std::vector<std::uint32_t> list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        // For "0,17" the first pass finds the comma at 1 and takes "0"; the second starts at 2,
        // finds none and takes "17". A doubled or trailing comma yields an empty entry, which
        // parse_u32 refuses.
        const std::string_view entry =
            value.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                : comma - start);
        const NumberRead n = parse_u32(entry);
        if (n.reason) {
            return fail(source, line,
                        fmt::format("{} holds {}, which is not a tile index: {}", engine_core::text::quoted(key),
                                    engine_core::text::quoted(entry), n.reason));
        }
        list.push_back(static_cast<std::uint32_t>(n.value));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return list;
}

Result<void> read_header_line(Header& header, std::string_view text, std::string_view source,
                              std::uint64_t line) {
    // Only the first space separates, so a second one becomes part of the value and makes a number
    // fail. An empty line has no space and is refused here.
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) {
        return fail(source, line, fmt::format("header line {} is not 'key value'", engine_core::text::quoted(text)))
            .with_hint(std::string(kKnownKeysHint));
    }
    const std::string_view key = text.substr(0, space);
    const std::string_view value = text.substr(space + 1);
    // The index found doubles as the enum value in the switch below, so the no-match case must
    // return before the cast.
    std::size_t k = 0;
    while (k < kKeyNames.size() && kKeyNames[k] != key) ++k;
    if (k == kKeyNames.size()) {
        return fail(source, line, fmt::format("unknown header key {}", engine_core::text::quoted(key)))
            .with_hint(std::string(kKnownKeysHint));
    }
    auto bad_number = [&](const char* reason) {
        return fail(source, line,
                    fmt::format("the value of {} is {}, which is not a number: {}", engine_core::text::quoted(key),
                                engine_core::text::quoted(value), reason));
    };
    switch (static_cast<Key>(k)) {
        case Key::Breite:
        case Key::Hoehe:
        case Key::Spieler: {
            const NumberRead n = parse_u32(value);
            if (n.reason) return bad_number(n.reason);
            auto& slot = k == 0 ? header.breite : k == 1 ? header.hoehe : header.spieler;
            return once(slot, static_cast<std::uint32_t>(n.value), key, source, line);
        }
        case Key::Startwert: {
            const NumberRead n = parse_u64(value);
            if (n.reason) return bad_number(n.reason);
            return once(header.startwert, n.value, key, source, line);
        }
        case Key::Startplaetze:
        case Key::Blueten: {
            ENGINE_TRY_ASSIGN(auto list, parse_index_list(key, value, source, line));
            auto& slot = static_cast<Key>(k) == Key::Startplaetze ? header.startplaetze
                                                                  : header.blueten;
            return once(slot, std::move(list), key, source, line);
        }
    }
    return {};
}

enum class Section { Ground, Amounts };

// 0xFF marks a character the section does not accept.
constexpr std::array<std::uint8_t, 128> make_table(Section section) {
    std::array<std::uint8_t, 128> table{};
    for (auto& v : table) v = 0xFF;
    if (section == Section::Ground) {
        for (int d = 0; d <= 6; ++d) table['0' + d] = static_cast<std::uint8_t>(d);
    } else {
        for (int d = 0; d <= 9; ++d) table['0' + d] = static_cast<std::uint8_t>(d);
        // Uppercase only: 'a' to 'c' keep 0xFF, so each amount has exactly one spelling, the one
        // to_text writes.
        table['A'] = 10;
        table['B'] = 11;
        table['C'] = 12;
    }
    return table;
}

constexpr auto kGroundTable = make_table(Section::Ground);
constexpr auto kAmountTable = make_table(Section::Amounts);

// Tells whether byte positions equal character positions in a row. Without the cast, a platform
// with signed char would see bytes from 0x80 up as negative and let them pass.
bool all_ascii(std::string_view row) {
    for (char c : row) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// `column` counts characters from 0 while `line` counts from 1, so the first character of a row is
// reported as column 0.
EngineError bad_character(Section section, std::string_view source, std::uint64_t line,
                          std::size_t column, std::optional<char32_t> cp) {
    if (section == Section::Ground) {
        return fail(source, line,
                    fmt::format("column {} holds {}, which is no ground kind", column,
                                char_quoted(cp)))
            .with_hint("ground kinds are the digits 0 to 6");
    }
    return fail(source, line,
                fmt::format("column {} holds {}, which is no morvane amount", column,
                            char_quoted(cp)))
        .with_hint("amounts are 0 to 9 then uppercase A to C, for 0 to 12");
}

// The file's lines, cut at line feeds as they are read rather than listed up
// front: a map text of millions of empty lines must not cost an entry each.
// Lines are asked for in increasing order (the current one may be asked again).
class Lines {
  public:
    // Counting the line feeds once lets callers test a line number before asking for it. Only
    // views are kept, so the text must outlive this object and the lines it gives.
    explicit Lines(std::string_view text)
        : text_(text), count_(static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'))) {}

    /// How many lines the text holds (it ends with a line feed).
    std::uint64_t size() const { return count_; }

    /// Line `n`, 1-based, at most `size()`.
    std::string_view operator[](std::uint64_t n) {
        while (number_ < n) {
            start_ = next_;
            const std::size_t lf = text_.find('\n', start_);
            next_ = lf + 1;
            line_ = text_.substr(start_, lf - start_);
            ++number_;
        }
        return line_;
    }

  private:
    std::string_view text_;
    std::uint64_t count_;
    std::uint64_t number_ = 0;
    std::size_t start_ = 0;
    std::size_t next_ = 0;
    std::string_view line_;
};

// Reads `height` rows of `width` characters starting at line `first`
// (1-based) into one byte per tile.
Result<std::vector<std::uint8_t>> parse_rows(Lines& lines,
                                             std::uint64_t first, std::uint32_t width,
                                             std::uint32_t height, Section section,
                                             std::string_view source) {
    const auto& table = section == Section::Ground ? kGroundTable : kAmountTable;
    const std::uint64_t p = lines.size();
    // Sized from the header before any row is read, which is why parse_text limits both edges to
    // kMaxEdge first. Widening one operand makes the product a size_t.
    std::vector<std::uint8_t> out(std::size_t{width} * height);
    std::uint8_t* dst = out.data();
    for (std::uint32_t k = 0; k < height; ++k) {
        const std::uint64_t line = first + k;
        // Must come before `lines[line]`, which needs an existing line. The error names the file's
        // last line, since a missing row has none of its own.
        if (line > p) {
            return fail(source, p,
                        fmt::format("the file holds fewer than {} rows in this section", height));
        }
        const std::string_view row = lines[line];
        const bool ascii = all_ascii(row);
        // The width is compared in characters, so that a row like "0é1" counts as 3 although it
        // takes 4 bytes, and its fault is a bad character in column 1 rather than a wrong width.
        const std::size_t count = ascii ? row.size() : engine_core::text::utf8_length(row);
        if (count != width) {
            return fail(source, line,
                        fmt::format("this row holds {} values, but the map is {} wide", count,
                                    width));
        }
        if (ascii) {
            for (std::size_t x = 0; x < row.size(); ++x) {
                const std::uint8_t v = table[static_cast<unsigned char>(row[x])];
                if (v == 0xFF) {
                    return bad_character(section, source, line, x,
                                         static_cast<char32_t>(static_cast<unsigned char>(row[x])));
                }
                dst[x] = v;
            }
        } else {
            std::size_t pos = 0;
            for (std::size_t x = 0; x < count; ++x) {
                const std::size_t at = pos;
                const auto cp = engine_core::text::decode_utf8(row, pos);
                if (!cp) pos = at + 1;
                // The range test guards the 128-entry table. A character from 0x80 up, or one that
                // does not decode, becomes 0xFF and is refused, with its column counted in
                // characters rather than bytes.
                const std::uint8_t v = cp && *cp < 0x80 ? table[*cp] : 0xFF;
                if (v == 0xFF) return bad_character(section, source, line, x, cp);
                dst[x] = v;
            }
        }
        // Rows follow each other without gaps, so tile (x, y) lies at y * width + x, the layout
        // to_text reads back.
        dst += width;
    }
    return out;
}

std::string join_indices(const std::vector<std::uint32_t>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        out += fmt::format("{}", list[i]);
    }
    return out;
}

}  // namespace

// Each step relies on those before it: the closing newline makes every line complete, the header
// gives the size of both sections, and the edge check bounds the row buffers. Reordering steps
// changes which fault a broken file reports.
Result<Terrain> Terrain::parse_text(std::string_view text, std::string_view source) {
    // 1. No carriage return anywhere.
    if (const std::size_t cr = text.find('\r'); cr != std::string_view::npos) {
        std::uint64_t line = 1;
        for (std::size_t i = 0; i < cr; ++i) line += text[i] == '\n' ? 1 : 0;
        return fail(source, line, "the file contains a carriage return")
            .with_hint("map files use bare newlines; a stripped \\r would make two different "
                       "files parse the same");
    }
    // 2. Cut at every line feed; the piece after the last one must be empty.
    Lines lines(text);
    if (!text.empty() && text.back() != '\n') {
        return fail(source, std::uint64_t{lines.size()} + 1,
                    "the file does not end with a newline")
            .with_hint("end the last morvane row with exactly one newline");
    }
    const std::uint64_t p = lines.size();
    // 3. and 4. The format line.
    if (p == 0) {
        return fail(source, 1, "the file is empty")
            .with_hint(fmt::format("a map starts with the line {}", engine_core::text::quoted(kFormatLine)));
    }
    if (lines[1] != kFormatLine) {
        return fail(source, 1, fmt::format("the first line is {}", engine_core::text::quoted(lines[1])))
            .with_hint(fmt::format("it must be exactly {}", engine_core::text::quoted(kFormatLine)));
    }
    // 5. Header lines up to "boden".
    Header header;
    // Outlives the loop and ends on the 'boden' line, the anchor for the later line arithmetic and
    // for faults of the header as a whole.
    std::uint64_t l = 2;
    for (;; ++l) {
        if (l > p) {
            return fail(source, p, "the file ends before the 'boden' section")
                .with_hint("a map is: format line, header lines, 'boden', rows, 'morvane', rows");
        }
        const std::string_view line = lines[l];
        // Compared before the header parser sees the line, since 'boden' has no space and would be
        // refused there as malformed.
        if (line == "boden") break;
        ENGINE_TRY(read_header_line(header, line, source, l));
    }
    // 6. Every key, first missing one in a fixed order.
    ENGINE_TRY_ASSIGN(const std::uint32_t width, required(header.breite, "breite", source, l));
    ENGINE_TRY_ASSIGN(const std::uint32_t height, required(header.hoehe, "hoehe", source, l));
    ENGINE_TRY_ASSIGN(const std::uint32_t players, required(header.spieler, "spieler", source, l));
    ENGINE_TRY_ASSIGN(const std::uint64_t seed, required(header.startwert, "startwert", source, l));
    ENGINE_TRY_ASSIGN(auto starts, required(header.startplaetze, "startplaetze", source, l));
    ENGINE_TRY_ASSIGN(auto blossoms, required(header.blueten, "blueten", source, l));
    // 7. Edges.
    if (width < 1 || width > kMaxEdge || height < 1 || height > kMaxEdge) {
        return fail(source, l,
                    fmt::format("the header says {}x{}, outside 1..={} on each edge", width,
                                height, kMaxEdge));
    }
    // 8. Ground rows.
    ENGINE_TRY_ASSIGN(auto ground_bytes,
                      parse_rows(lines, l + 1, width, height, Section::Ground, source));
    // 9. The morvane line.
    const std::uint64_t morvane_line = l + height + 1;
    if (morvane_line > p) return fail(source, p, "the file ends before the 'morvane' section");
    if (lines[morvane_line] != "morvane") {
        return fail(source, morvane_line,
                    fmt::format("expected the line 'morvane' after {} ground rows, found {}",
                                height, engine_core::text::quoted(lines[morvane_line])));
    }
    // 10. Amount rows.
    ENGINE_TRY_ASSIGN(auto amounts,
                      parse_rows(lines, morvane_line + 1, width, height, Section::Amounts, source));
    // 11. Nothing after the last amount row.
    const std::uint64_t last = l + 2 * std::uint64_t{height} + 1;
    // parse_rows has already refused a file that ends too early, so `p` is at least `last` and the
    // difference cannot wrap. A blank extra line counts as well.
    if (p > last) {
        return fail(source, last + 1,
                    fmt::format("{} lines follow the last morvane row", p - last))
            .with_hint("nothing may follow the morvane section");
    }
    // 12. The model's own checks.
    std::vector<Ground> ground(ground_bytes.size());
    // The copy below turns each byte into one Ground, so the type must stay one byte wide. The
    // bytes are 0 to 6, because the ground table lets nothing else through.
    static_assert(sizeof(Ground) == 1);
    if (!ground_bytes.empty()) std::memcpy(ground.data(), ground_bytes.data(), ground_bytes.size());
    auto built = from_parts(width, height, players, seed, std::move(ground), std::move(amounts),
                            std::move(starts), std::move(blossoms));
    if (!built.ok()) {
        return std::move(built).error().with_file(std::string(source), line_number(l));
    }
    return built;
}

std::string Terrain::to_text() const {
    std::string out;
    // An estimate against regrowth, not a limit: 256 for the fixed lines, two sections of rows
    // with their line feeds, and 12 per index, enough for ten digits and a comma.
    out.reserve(256 + 2 * (std::size_t{width_} + 1) * height_ + 12 * (starts_.size() + blossoms_.size()));
    out += kFormatLine;
    out += '\n';
    out += fmt::format("breite {}\nhoehe {}\nspieler {}\nstartwert {}\n", width_, height_,
                       players_, seed_);
    out += "startplaetze ";
    out += join_indices(starts_);
    out += "\nblueten ";
    out += join_indices(blossoms_);
    out += "\nboden\n";
    // Rows are written straight into the buffer: a largest map is two million characters.
    auto write_rows = [&](auto character_of) {
        // Keeps the old end before the resize moves it. The loops then fill exactly the added
        // characters: width 3 and height 2 add 8, two rows of three with a line feed each.
        std::size_t at = out.size();
        out.resize(at + (std::size_t{width_} + 1) * height_);
        for (std::uint32_t y = 0; y < height_; ++y) {
            const std::size_t row = std::size_t{y} * width_;
            for (std::uint32_t x = 0; x < width_; ++x) out[at++] = character_of(row + x);
            out[at++] = '\n';
        }
    };
    write_rows([&](std::size_t i) {
        return static_cast<char>('0' + static_cast<std::uint8_t>(ground_[i]));
    });
    out += "morvane\n";
    write_rows([&](std::size_t i) {
        const std::uint8_t amount = amounts_[i];
        // Mirrors the amounts table, so both must change together: 9 gives '9', 10 gives 'A' and
        // 12 gives 'C'.
        return static_cast<char>(amount < 10 ? '0' + amount : 'A' + (amount - 10));
    });
    return out;
}

Result<Terrain> Terrain::load_text(const std::filesystem::path& path) {
    return parse_read(whole_file::read(path, engine_core::files::bounds::kMap), path);
}

// A failed read or text that is not UTF-8 becomes IoReadFailed here; readable text that breaks the
// map form gets its error from parse_text instead.
Result<Terrain> Terrain::parse_read(const whole_file::ReadOutcome& file,
                                    const std::filesystem::path& path) {
    const std::string shown = engine_core::text::display_path(path);
    auto refuse = [&](const std::string& reason) {
        // A file too large to be a map was found, so the roots are not in question.
        std::string hint =
            file.too_large()
                ? fmt::format("the file is too large for a map, which may hold at most {} MiB",
                              file.bound.bytes / engine_core::files::bounds::kMiB)
                : "is the path relative to one of the asset roots?";
        return EngineError(ErrorCode::IoReadFailed,
                           fmt::format("cannot read map {}: {}", shown, reason))
            .with_hint(std::move(hint));
    };
    if (!file.ok()) return refuse(file.error_text());
    // Settled before parsing, since rows are decoded character by character and faulty text is
    // quoted in messages.
    if (!engine_core::text::is_valid_utf8(file.bytes)) return refuse(whole_file::kNotUtf8);
    return parse_text(file.bytes, shown);
}

}  // namespace engine_assets::terrain
