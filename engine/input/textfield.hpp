#pragma once
// A one-line text entry driven by the input events: typed characters go in at a
// cursor, the text-editing keys move it, delete and submit. A plain value; it
// draws nothing and keeps no history.

#include <cstddef>
#include <optional>
#include <string>

#include "engine/input/live.hpp"

namespace engine_input::textfield {

struct TextField {
    /// UTF-8.
    std::string text;
    /// Insertion point in characters (scalar values): 0 before the first, the
    /// character count after the last.
    std::size_t cursor = 0;
    /// An unfocused field ignores every event.
    bool focused = false;

    /// Applies one `Text` or `Edit` event; other events are ignored. Returns the
    /// whole text on `Submit` (the field is then emptied), otherwise none.
    std::optional<std::string> apply(const live::InputEvent& event);

    bool operator==(const TextField&) const = default;
};

}  // namespace engine_input::textfield
