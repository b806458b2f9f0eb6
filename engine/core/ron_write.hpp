#pragma once
// The RON pretty writer: struct names as the value carries them, four spaces per
// level, CR LF line ends, a comma after every field and element (the last too),
// one space after each colon, tuples on one line, and one bare LF after the last line.
//
// Usage:
//   std::string text = ron::to_pretty(value);   // ends in ")\n" for a struct root
//
// Layout: a struct with fields is `Name(` CRLF, each field one level deeper as
// `name: value,` CRLF, then `)` at the struct's level; `Name()` when it has none.
// A list is `[` CRLF, elements `value,` one level deeper, `]`; `[]` when empty.
// A map is `{` CRLF, `key: value,` one level deeper, `}`; `{}` when empty.
// Tuples, Some(..) and variant payloads stay on the line: `Key(Digit(3))`, `(64, 32)`;
// a struct inside them still spans lines at the level of the line it starts on.
// Strings escape \0 \t \n \r, `"`, `'` and `\`, and non-printable characters as \u{hex}.

#include <string>
#include <string_view>

#include "engine/core/ron_value.hpp"

namespace engine_core::ron {

/// The pretty text of `value`, followed by one line feed.
std::string to_pretty(const Value& value);

/// Appends the pretty text of `value` (no final line feed) at indentation `level`.
void write_pretty(std::string& out, const Value& value, std::size_t level);

/// A RON string literal: `"..."` with the writer's escapes.
std::string string_literal(std::string_view text);
/// A RON char literal: `'c'`, with a backslash before `\` and `'`.
std::string char_literal(char32_t c);

}  // namespace engine_core::ron
