#include "engine/core/panic.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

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

void panic(std::string_view sentence) {
    PanicHook hook;
    {
        std::lock_guard<std::mutex> lock(hook_mutex());
        hook = hook_slot();
    }
    if (hook) {
        hook(sentence);
    } else {
        std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(sentence.size()), sentence.data());
    }
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine_core
