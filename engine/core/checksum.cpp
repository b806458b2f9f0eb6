/*
 * Turns 64-bit checksums into fixed-width hex text and back. Checksum::from_hex passes on the
 * value or the error of from_hex64, so both accept the same strings.
 */
#include "engine/core/checksum.hpp"

#include "engine/core/text.hpp"

namespace engine_core::checksum {

std::string to_hex64(std::uint64_t value) { return text::hex64(value); }

Result<std::uint64_t> from_hex64(std::string_view text) {
    auto refuse = [&] {
        return EngineError(ErrorCode::RecordParseFailed,
                           "expected 0x followed by exactly 16 hex digits, got " +
                               text::quoted(text))
            .with_hint("these values are written by engine play; do not shorten them by hand");
    };
    // The length test comes first so that the two index reads stay in bounds. An upper-case 0X
    // prefix is refused, though upper-case digits are accepted.
    if (text.size() != 18 || text[0] != '0' || text[1] != 'x') return refuse();
    std::uint64_t value = 0;
    for (std::size_t i = 2; i < 18; ++i) {
        char c = text[i];
        std::uint64_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        } else {
            return refuse();
        }
        // Sixteen digits of four bits fill the value exactly, so nothing is shifted out. Fourteen
        // zeros and then fF give 15 * 16 + 15 = 255.
        value = (value << 4) | digit;
    }
    return value;
}

Result<Checksum> Checksum::from_hex(std::string_view text) {
    auto value = from_hex64(text);
    if (!value) return std::move(value).error();
    return Checksum{*value};
}

std::ostream& operator<<(std::ostream& out, Checksum checksum) { return out << checksum.to_hex(); }

}  // namespace engine_core::checksum
