#include "engine/app/crash.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "engine/core/panic.hpp"
#include "engine/core/text.hpp"

namespace engine_app::shell {
namespace fs = std::filesystem;

std::string_view crash_advice() {
    return "Send this whole file. If no window appeared at all, this may not be the whole story: "
           "the window library and the GPU layer abort rather than return when there is no usable "
           "graphics adapter, and such an abort is written into this file by a panic hook, "
           "starting "
           "with the word panic instead of an error code.";
}

std::string crash_file_name(const fs::path& executable) {
    return engine_core::text::display_path(executable.stem()) + "-fehler.txt";
}

std::vector<fs::path> error_file_candidates_for(const fs::path& executable,
                                                const std::optional<fs::path>& temp_dir) {
    std::vector<fs::path> out;
    if (executable.stem().empty()) return out;
    const std::string name = crash_file_name(executable);
    if (executable.has_parent_path()) out.push_back(executable.parent_path() / name);
    if (temp_dir) out.push_back(*temp_dir / name);
    return out;
}

std::vector<fs::path> error_file_candidates() {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec || executable.empty()) return {};
    std::optional<fs::path> temp;
    const fs::path dir = fs::temp_directory_path(ec);
    if (!ec) temp = dir;
    return error_file_candidates_for(executable, temp);
}

namespace {

// A name the crash file may be written under: a regular file that is known by no
// other name. Through a hard link the truncation would destroy the file it shares.
bool own_regular_file(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_nlink <= 1;
}

// Opens a crash file to be written whole; the descriptor, or -1. A name that is
// there and is not a regular file of its own is passed over as a link is: a FIFO
// would hold the writer until a reader came (at a failed start, before any window
// showed), a device would swallow the report, and a hard link would carry it onto
// the file it shares. O_NONBLOCK keeps a FIFO put there between the look and the
// open from holding us; the look after opening, before anything is truncated,
// turns it away. Only calls that are safe inside a signal handler.
int open_crash_file(const char* path) {
    struct stat seen {};
    if (::lstat(path, &seen) == 0 && !own_regular_file(seen)) return -1;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !own_regular_file(opened) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes `text` as the whole crash file at `path`; true when all of it landed.
// Plain POSIX: this also runs inside a panic or a signal handler.
bool write_crash_file(const char* path, std::string_view text) {
    const int fd = open_crash_file(path);
    if (fd < 0) return false;
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && left == 0;
}

}  // namespace

std::optional<fs::path> write_first(const std::vector<fs::path>& candidates,
                                    std::string_view text) {
    // One candidate lies in the shared temporary directory, so a link placed there
    // under our name must not redirect the write onto another file.
    for (const fs::path& path : candidates) {
        if (write_crash_file(path.c_str(), text)) return path;
    }
    return std::nullopt;
}

std::string panic_report(std::string_view description) {
    std::string out = "panic: ";
    out += description;
    out += "\n\n";
    out += crash_advice();
    out += '\n';
    return out;
}

std::string error_report(const engine_core::EngineError& error) {
    std::string out = error.to_json();
    out += "\n\n";
    out += crash_advice();
    out += '\n';
    return out;
}

namespace {

// The signals that end a process without running any code of ours on the way.
constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything a fatal signal's handler needs, made when the hook is installed:
// inside the handler only async-signal-safe calls are allowed, so nothing is
// allocated, formatted or looked up there. Never destroyed, since a signal may
// arrive while static objects are being torn down.
struct FatalState {
    // Set by the first writer of the crash file: the panic hook, the terminate
    // handler or a signal handler. The abort that ends a panic then does not
    // overwrite the panic's own report.
    std::atomic<bool> written{false};
    std::vector<std::string> paths;
    std::array<std::string, kFatalSignals.size()> signal_reports;
    std::terminate_handler previous_terminate = nullptr;
};

FatalState& fatal_state() {
    static FatalState* state = new FatalState;
    return *state;
}

std::string_view signal_name(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV, an invalid memory access";
        case SIGBUS:
            return "SIGBUS, a bus error";
        case SIGFPE:
            return "SIGFPE, an arithmetic fault";
        case SIGILL:
            return "SIGILL, an illegal instruction";
        default:
            return "SIGABRT, an abort";
    }
}

// Safe inside a signal handler: the paths and the text were made beforehand.
void write_prepared(const std::string& text) {
    for (const std::string& path : fatal_state().paths) {
        if (write_crash_file(path.c_str(), text)) return;
    }
}

extern "C" void on_fatal_signal(int signal) {
    FatalState& state = fatal_state();
    if (!state.written.exchange(true)) {
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
            if (kFatalSignals[i] == signal) write_prepared(state.signal_reports[i]);
        }
    }
    // The handler was installed to run once: the default action is back, and the
    // signal raised again ends the process the way it would have ended anyway.
    ::raise(signal);
}

void on_terminate() {
    std::string description = "terminate called without an active exception";
    if (std::exception_ptr caught = std::current_exception()) {
        try {
            std::rethrow_exception(caught);
        } catch (const std::exception& e) {
            description = std::string("terminate called after an uncaught exception: ") + e.what();
        } catch (...) {
            description = "terminate called after an uncaught exception of unknown kind";
        }
    }
    FatalState& state = fatal_state();
    if (!state.written.exchange(true)) write_prepared(panic_report(description));
    if (state.previous_terminate != nullptr) state.previous_terminate();
    std::abort();
}

// An alternate stack, so that a stack overflow's SIGSEGV can still be handled.
void use_signal_stack() {
    static std::array<char, 64 * 1024> stack;
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    (void)::sigaltstack(&alternate, nullptr);
}

void install_fatal_handlers(const std::vector<fs::path>& candidates) {
    FatalState& state = fatal_state();
    for (const fs::path& path : candidates) state.paths.push_back(path.string());
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        state.signal_reports[i] =
            panic_report(std::string("fatal signal ") + std::string(signal_name(kFatalSignals[i])));
    }
    state.previous_terminate = std::set_terminate(&on_terminate);
    use_signal_stack();
    struct sigaction action {};
    action.sa_handler = &on_fatal_signal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) (void)::sigaction(signal, &action, nullptr);
}

}  // namespace

void install_panic_hook() {
    install_panic_hook_with(&error_file_candidates);
}

void install_panic_hook_with(CandidateSource candidates) {
    static std::once_flag once;
    std::call_once(once, [&candidates] {
        install_fatal_handlers(candidates());
        auto previous = std::make_shared<engine_core::PanicHook>();
        *previous = engine_core::take_and_set_panic_hook(
            [previous, candidates = std::move(candidates)](std::string_view description) {
                fatal_state().written.store(true);
                (void)write_first(candidates(), panic_report(description));
                if (*previous) {
                    (*previous)(description);
                } else {
                    // No hook before ours: print what the panic would have printed itself.
                    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(description.size()),
                                 description.data());
                }
            });
    });
}

engine_core::EngineError report_windowed_error(engine_core::EngineError error) {
    return report_windowed_error(std::move(error), error_file_candidates(), std::cerr);
}

engine_core::EngineError report_windowed_error(engine_core::EngineError error,
                                               const std::vector<fs::path>& candidates,
                                               std::ostream& err) {
    const std::string text = error_report(error);
    if (const auto written = write_first(candidates, text)) {
        err << text << "\nwritten to " << engine_core::text::display_path(*written) << '\n';
    } else {
        err << text << "\nnowhere to write this down, so it stands here only\n";
    }
    err.flush();
    return error;
}

}  // namespace engine_app::shell
