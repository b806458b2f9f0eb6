#include "engine/core/interrupt_cleanup.hpp"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "engine/core/panic.hpp"

namespace engine_core::files {

namespace {

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

struct Registered {
    std::string path;
    bool directory = false;
};

// Changed only with the stop signals held; read by the handler.
std::vector<Registered> g_registered;
std::array<struct sigaction, kStopSignals.size()> g_previous{};
std::array<bool, kStopSignals.size()> g_installed{};
bool g_active = false;
volatile std::sig_atomic_t g_interrupted = 0;

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) sigaddset(&set, signal);
    return set;
}

void remove_registered_on_stop(int signal) {
    const int saved_errno = errno;
    for (std::size_t i = g_registered.size(); i-- > 0;) {
        const Registered& r = g_registered[i];
        if (r.directory) {
            (void)::rmdir(r.path.c_str());
        } else {
            (void)::unlink(r.path.c_str());
        }
    }
    g_interrupted = 1;
    // The signal takes the course it had before: held while this handler runs, it
    // is delivered again to the earlier disposition as soon as the handler returns.
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (kStopSignals[i] == signal && g_installed[i]) {
            (void)::sigaction(signal, &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    }
    (void)::raise(signal);
    errno = saved_errno;
}

}  // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t set = stop_signal_set();
    (void)::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() {
    (void)::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

CleanupOnInterrupt::CleanupOnInterrupt() {
    if (g_active) panic("only one cleanup on interrupt can be active in a process at a time");
    const SignalsHeld held;
    g_active = true;
    g_interrupted = 0;
    g_registered.clear();
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        struct sigaction current {};
        g_installed[i] = false;
        if (::sigaction(kStopSignals[i], nullptr, &current) != 0) continue;
        // A run started with the signal ignored (nohup, a background job) keeps
        // ignoring it: the stop it would bring never comes.
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_registered_on_stop;
        action.sa_mask = stop_signal_set();
        if (::sigaction(kStopSignals[i], &action, &g_previous[i]) == 0) g_installed[i] = true;
    }
}

CleanupOnInterrupt::~CleanupOnInterrupt() {
    const SignalsHeld held;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (g_installed[i]) (void)::sigaction(kStopSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    g_registered.clear();
    g_active = false;
}

void CleanupOnInterrupt::add(const std::filesystem::path& path, bool directory) {
    const SignalsHeld held;
    g_registered.push_back(Registered{path.native(), directory});
}

void CleanupOnInterrupt::clear() {
    const SignalsHeld held;
    g_registered.clear();
}

bool CleanupOnInterrupt::interrupted() const {
    return g_interrupted != 0;
}

}  // namespace engine_core::files
