/*
 * Ends the program on a fatal error, after handing a "file:line: sentence" description to the
 * installed hook or, without one, to stderr. One mutex guards the hook slot for both installing
 * and reading.
 */
#include "engine/core/panic.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace engine_core {
namespace {

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}

PanicHook& hook_slot() {
    static PanicHook hook;
    return hook;
}

}  // namespace

PanicHook take_and_set_panic_hook(PanicHook hook) {
    std::lock_guard<std::mutex> lock(hook_mutex());
    PanicHook previous = std::move(hook_slot());
    hook_slot() = std::move(hook);
    return previous;
}

std::string panic_description(std::string_view sentence, const SourceLocation& where) {
    std::string_view file = where.file_name();
    // The build passes sources by absolute paths or by paths relative to the
    // build directory; the project-relative rest is the part that names the file.
#ifdef ENGINE_SOURCE_ROOT
    if (file.starts_with(ENGINE_SOURCE_ROOT)) file.remove_prefix(std::string_view(ENGINE_SOURCE_ROOT).size());
#endif
    // Each pass cuts through the first slash, so "../../engine/a.cpp" becomes "../engine/a.cpp"
    // and then "engine/a.cpp".
    while (file.starts_with("../") || file.starts_with("./"))
        file.remove_prefix(file.find('/') + 1);
    std::string out(file);
    out += ':';
    out += std::to_string(where.line());
    out += ": ";
    out += sentence;
    return out;
}

void panic(std::string_view sentence, SourceLocation where) {
    const std::string description = panic_description(sentence, where);
    PanicHook hook;
    {
        // The hook is copied under the lock and called after its release; a hook that installs
        // another would otherwise lock the same non-recursive mutex twice.
        std::lock_guard<std::mutex> lock(hook_mutex());
        hook = hook_slot();
    }
    if (hook) {
        hook(description);
    } else {
        std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(description.size()),
                     description.data());
    }
    std::fflush(stderr);
    // Reached even when the hook returns, so panic never goes back to its caller.
    std::abort();
}

}  // namespace engine_core
