// SIGINT and SIGTERM while windowed play runs: a flag the loop reads (the
// loop then ends as on closing the window), and the earlier handlers restored.
#include <gtest/gtest.h>

#include <csignal>

#include "engine/app/shell_signals.hpp"

namespace {

// A volatile sig_atomic_t is the kind of object that a signal handler may portably write and the
// interrupted code then read.
volatile std::sig_atomic_t g_earlier_handler_ran = 0;
extern "C" void earlier_handler(int) {
    g_earlier_handler_ran = 1;
}

// The handlers are nested: the test runner's own are saved, the test's earlier_handler goes on
// top, and StopSignals goes over that. Each layer is taken off in reverse order.
TEST(StopSignals, EitherSignalIsOnlyNotedAndTheEarlierHandlersComeBack) {
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction earlier {};
        earlier.sa_handler = earlier_handler;
        sigemptyset(&earlier.sa_mask);
        struct sigaction saved_int {
        }, saved_term{};
        // Installed before StopSignals exists, so that these are the handlers it finds and has to
        // put back.
        sigaction(SIGINT, &earlier, &saved_int);
        sigaction(SIGTERM, &earlier, &saved_term);
        g_earlier_handler_ran = 0;
        {
            const engine_app::shell::StopSignals stop;
            EXPECT_FALSE(stop.requested());
            // raise returns after the handler has run in this thread, so the flag can be read at
            // once without waiting.
            std::raise(sig);
            EXPECT_TRUE(stop.requested()) << sig;
            EXPECT_EQ(g_earlier_handler_ran, 0) << sig;
        }
        // StopSignals has been destroyed by now. If the default action had come back in place of
        // earlier_handler, this signal would end the test process.
        std::raise(sig);
        EXPECT_EQ(g_earlier_handler_ran, 1) << sig;
        sigaction(SIGINT, &saved_int, nullptr);
        sigaction(SIGTERM, &saved_term, nullptr);
    }
}

TEST(StopSignals, ANewLoopStartsWithoutAnOldRequest) {
    {
        const engine_app::shell::StopSignals stop;
        // Raised while stop is alive, as the default action of SIGINT would end the process. The
        // request must not carry over to the next object.
        std::raise(SIGINT);
        EXPECT_TRUE(stop.requested());
    }
    const engine_app::shell::StopSignals next;
    EXPECT_FALSE(next.requested());
}

}  // namespace
