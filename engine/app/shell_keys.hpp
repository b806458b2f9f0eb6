#pragma once
// The window library's key codes as the logical keys the shell folds.

#include <cstdint>
#include <string>

#include "engine/app/shell_input.hpp"

namespace engine_app::shell {

/// The logical key of an SDL key code; a character key's text is kept in `text`,
/// which the result borrows. The number pad's digits are the digits they show.
LogicalKey logical_key(std::int32_t keycode, std::u32string& text);

}  // namespace engine_app::shell
