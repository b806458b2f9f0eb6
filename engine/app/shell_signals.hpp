#pragma once
// Ending windowed play from outside: SIGINT (Ctrl-C in a terminal) and SIGTERM
// end the game the way closing its window does, so the event loop finishes its
// turn, the window and GPU go in order and the settings are written back.

namespace engine_app::shell {

/// While alive, SIGINT and SIGTERM only set a flag the event loop looks at; the
/// handlers that were installed before come back when it goes.
class StopSignals {
  public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

    /// A stop signal arrived since the handlers were installed.
    bool requested() const;
};

}  // namespace engine_app::shell
