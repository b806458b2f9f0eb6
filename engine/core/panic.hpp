#pragma once
// Broken internal invariants stop the program with a sentence that states the
// invariant. The installed hook runs first (windowed play chains its crash-file
// writer in front of the previous hook), then the process aborts.

#include <functional>
#include <string>
#include <string_view>

namespace engine_core {

using PanicHook = std::function<void(std::string_view sentence)>;

/// Installs `hook` and returns the one it replaces (empty when none was set).
PanicHook take_and_set_panic_hook(PanicHook hook);

/// Runs the panic hook (or prints the sentence to standard error) and aborts.
[[noreturn]] void panic(std::string_view sentence);

}  // namespace engine_core
