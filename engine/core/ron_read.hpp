#pragma once
// The RON reader: text to a generic value tree with positions.
//
// Usage:
//   ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
//   ron::Decoder decode(doc.extensions);        // typed reading, see ron_decode.hpp
//
// Accepted: whitespace, `//` and nested `/* */` comments; a head of `#![enable(...)]`
// attributes (implicit_some, unwrap_newtypes, unwrap_variant_newtypes,
// explicit_struct_names); one value, then only whitespace and comments.
// Nesting ([...], {...}, (...), Some(...)) is limited to 128 levels.
//
// Every error of the RON layer is EngineError(INVALID_ARGUMENT, "L:C: description")
// with the line also stored through with_file("", L). Callers that want the bare
// description (the scene reader) use description_of(e); line_of(e) gives the line.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/core/ron_value.hpp"

namespace engine_core::ron {

inline constexpr std::size_t kMaxDepth = 128;

/// Reads one RON text.
Result<Document> parse(std::string_view text);

/// "L:C" of a position.
std::string position_text(Position at);
/// EngineError(INVALID_ARGUMENT, "L:C: description"), line kept via with_file("", L).
EngineError error_at(Position at, std::string_view description);
/// The description of a RON error without its "L:C: " (or "L:C-L:C: ") head.
std::string description_of(const EngineError& error);
/// The line of a RON error (1 when it carries none).
std::uint32_t line_of(const EngineError& error);

}  // namespace engine_core::ron
