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
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/core/ron_value.hpp"

namespace engine_core::ron {

inline constexpr std::size_t kMaxDepth = 128;
/// A list, map, tuple or struct spanning more text than this is checked while reading
/// but keeps no children; they are built when first asked for (Value::items(),
/// fields(), entries()), so that a field nobody reads costs nothing however large it
/// is. Small enough that the children built while reading, at most this much text per
/// open nesting level, stay a few tens of megabytes even at the deepest nesting.
inline constexpr std::size_t kDeferBytes = 1024;

/// Reads one RON text.
Result<Document> parse(std::string_view text);

/// True for a container whose children are not in memory (not built yet).
bool children_pending(const Value& value);
/// A child met while walking `container` (each_item, each_field), as one that lives as
/// long as the container: the child itself when the container's children are built,
/// else a copy kept with the container.
const Value& keep_child(const Value& container, const Value& child);
/// The number of elements, fields or entries, counted without keeping them.
std::size_t child_count(const Value& value);
/// Hands each element of a list or tuple (each field of a struct) to `visit` in file
/// order, stopping at its first error, keeping at most one of them at a time.
Result<void> each_item(const Value& value, const std::function<Result<void>(const Value&)>& visit);
Result<void> each_field(const Value& value, const std::function<Result<void>(const Field&)>& visit);

/// "L:C" of a position.
std::string position_text(Position at);
/// EngineError(INVALID_ARGUMENT, "L:C: description"), line kept via with_file("", L).
EngineError error_at(Position at, std::string_view description);
/// The description of a RON error without its "L:C: " (or "L:C-L:C: ") head.
std::string description_of(const EngineError& error);
/// The line of a RON error (1 when it carries none).
std::uint32_t line_of(const EngineError& error);

}  // namespace engine_core::ron
