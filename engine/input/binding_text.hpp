#pragma once
// The text form of key bindings, as they stand in the `controls` section of the
// settings file: an `ActionMap` of `Binding` structs, each an input and an action.

#include "engine/core/result.hpp"
#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_value.hpp"
#include "engine/input/actionmap.hpp"

namespace engine_input::binding_text {

/// The value the pretty RON writer turns into the section's text.
engine_core::ron::Value to_ron(const actionmap::ActionMap& map);
engine_core::ron::Value to_ron(const actionmap::RawInput& input);

/// Reads a map as written (the caller normalizes it). Struct names are optional,
/// fields come in any order, unknown fields are skipped with their value.
engine_core::Result<actionmap::ActionMap> from_ron(const engine_core::ron::Decoder& decoder,
                                                   const engine_core::ron::Value& value);
engine_core::Result<actionmap::RawInput> input_from_ron(const engine_core::ron::Decoder& decoder,
                                                        const engine_core::ron::Value& value);

}  // namespace engine_input::binding_text
