/*
 * Converts between bytes, code points and readable text, and formats numbers for messages and
 * files. decode_utf8 is the core: validation, counting, repair and quoting all walk a string
 * through it with a shared position. It leaves that position alone on failure, so a caller that
 * carries on must step over one byte itself or loop forever. The float functions build on each
 * other, the second adding a fraction to the first one's result.
 */
#include "engine/core/text.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace engine_core::text {

// Picks the length from the value alone: U+00E9 becomes 0xC3 0xA9. Nothing is checked here, so the
// caller must pass a scalar value.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& pos) {
    if (pos >= s.size()) return std::nullopt;
    auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len;
    char32_t cp;
    // Smallest value that needs this sequence length. It rejects overlong forms: 0xC0 0x80 decodes
    // to 0, below 0x80.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + static_cast<std::size_t>(len) > s.size()) return std::nullopt;
    for (int i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: 0xE2 0x82 0xAC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += static_cast<std::size_t>(len);
    return cp;
}

bool is_valid_utf8(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (!decode_utf8(s, pos)) return false;
    }
    return true;
}

std::size_t utf8_length(std::string_view s) {
    std::size_t pos = 0, count = 0;
    while (pos < s.size()) {
        // A failed decode skips one byte, not a whole sequence, so a cut-off 0xE2 0x82 counts as
        // two.
        if (!decode_utf8(s, pos)) ++pos;
        ++count;
    }
    return count;
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    // Only a first estimate: each rejected byte grows to three bytes of U+FFFD.
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t start = pos;
        if (decode_utf8(s, pos)) {
            out.append(s.substr(start, pos - start));
        } else {
            out += "\xEF\xBF\xBD";
            ++pos;
        }
    }
    return out;
}

std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        auto cp = decode_utf8(text, pos);
        if (!cp) {
            // Written as an escape, so a broken byte stays distinguishable from a real U+FFFD,
            // which is copied as it stands.
            out += "\\u{fffd}";
            ++pos;
            continue;
        }
        switch (*cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (*cp < 0x20 || *cp == 0x7F || (*cp >= 0x80 && *cp < 0xA0)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*cp));
                } else {
                    out.append(text.substr(start, pos - start));
                }
        }
    }
    out += '"';
    return out;
}

std::string hex64(std::uint64_t value) { return fmt::format("0x{:016x}", value); }

std::string float_text(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string out(buf, res.ptr);
    // to_chars picks scientific notation when it is shorter; readers of our files
    // accept both, but plain decimals read better for ordinary magnitudes.
    if (out.find('e') != std::string::npos) {
        float magnitude = std::fabs(value);
        // 100000 first comes out as "1e+05" and is redone as "100000"; values from 1e16 up keep
        // the exponent.
        if (magnitude >= 1e-5f && magnitude < 1e16f) {
            res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
            out.assign(buf, res.ptr);
        }
    }
    return out;
}

std::string float_text_with_point(float value) {
    std::string out = float_text(value);
    // An exponent already marks a float, so "1e+20" gets no ".0"; NaN and infinities are left
    // alone too.
    if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

}  // namespace engine_core::text
