#pragma once
// Broken internal invariants stop the program with a sentence that states the
// invariant and the place in the source that found it broken. The installed hook
// receives that description and runs first (windowed play chains its crash-file
// writer in front of the previous hook), then the process aborts.

#include <functional>
#include <string>
#include <string_view>

namespace engine_core {

/// Where in the source a call was made, filled in at the call site. It stands
/// in for std::source_location, which the clang of the fuzz build cannot give
/// with this standard library.
class SourceLocation {
  public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) {
        return SourceLocation(file, line);
    }
    constexpr const char* file_name() const { return file_; }
    constexpr unsigned line() const { return line_; }

  private:
    constexpr SourceLocation(const char* file, unsigned line) : file_(file), line_(line) {}
    const char* file_;
    unsigned line_;
};

using PanicHook = std::function<void(std::string_view description)>;

/// Installs `hook` and returns the one it replaces (empty when none was set).
PanicHook take_and_set_panic_hook(PanicHook hook);

/// The panic's description: where it happened and its sentence, as
/// "engine/core/image.cpp:42: pixel buffer must hold ...".
std::string panic_description(std::string_view sentence, const SourceLocation& where);

/// Runs the panic hook with the description (or prints it to standard error)
/// and aborts.
[[noreturn]] void panic(std::string_view sentence,
                        SourceLocation where = SourceLocation::current());

}  // namespace engine_core
