#pragma once
// Broken internal invariants stop the program with a sentence that states the
// invariant and the place in the source that found it broken. The installed hook
// receives that description and runs first (windowed play chains its crash-file
// writer in front of the previous hook), then the process aborts.

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace engine_core {

using PanicHook = std::function<void(std::string_view description)>;

/// Installs `hook` and returns the one it replaces (empty when none was set).
PanicHook take_and_set_panic_hook(PanicHook hook);

/// The panic's description: where it happened and its sentence, as
/// "engine/core/image.cpp:42: pixel buffer must hold ...".
std::string panic_description(std::string_view sentence, const std::source_location& where);

/// Runs the panic hook with the description (or prints it to standard error)
/// and aborts.
[[noreturn]] void panic(std::string_view sentence,
                        std::source_location where = std::source_location::current());

}  // namespace engine_core
