#pragma once
// Text helpers shared by every message, report and file writer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine_core::text {

/// The display text of a path in every message: its bytes, with invalid UTF-8
/// replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

/// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

/// Debug quoting: double quotes around the text, a backslash before `"` and `\`,
/// \t \r \n \0 short forms, other non-printable characters as \u{hex}.
std::string quoted(std::string_view text);

/// "0x" and 16 lower-case hex digits.
std::string hex64(std::uint64_t value);

/// Appends the UTF-8 encoding of `code_point` (a scalar value) to `out`.
void append_utf8(std::string& out, char32_t code_point);

/// Decodes one UTF-8 scalar at `pos`, advancing `pos`; none for an invalid sequence
/// (then `pos` is left unchanged).
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

/// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

/// Number of scalar values in valid UTF-8 (invalid bytes count one each).
std::size_t utf8_length(std::string_view text);

/// The shortest text that reads back as the same 32-bit float: 0.1f gives "0.1".
/// Whole numbers keep no fraction ("5", "-0"); NaN gives "NaN", infinities "inf"/"-inf".
std::string float_text(float value);

/// As float_text, but a whole number always carries ".0" ("5.0"), for text forms
/// where a float must read back as a float.
std::string float_text_with_point(float value);

}  // namespace engine_core::text
