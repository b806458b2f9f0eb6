/*
 * Turns SIGINT and SIGTERM into one process-wide flag. The constructor saves the old handlers that
 * the destructor puts back, so only one object should live at a time.
 */
#include "engine/app/shell_signals.hpp"

#include <csignal>

namespace engine_app::shell {

namespace {

volatile std::sig_atomic_t g_stop_requested = 0;
struct sigaction g_previous_int {};
struct sigaction g_previous_term {};

extern "C" void on_stop_signal(int) {
    // Handlers may do very little; setting a sig_atomic_t is allowed.
    g_stop_requested = 1;
}

}  // namespace

StopSignals::StopSignals() {
    // Cleared before installing, so no new signal is lost.
    g_stop_requested = 0;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for window events returns early and the loop looks.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &g_previous_int);
    sigaction(SIGTERM, &action, &g_previous_term);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &g_previous_int, nullptr);
    sigaction(SIGTERM, &g_previous_term, nullptr);
}

bool StopSignals::requested() const {
    return g_stop_requested != 0;
}

}  // namespace engine_app::shell
