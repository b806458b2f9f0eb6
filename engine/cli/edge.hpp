#pragma once
// The edge of both executables: no exception leaves a run unreported, and a
// report that never reached standard output does not count as success.

#include <exception>
#include <functional>
#include <optional>
#include <ostream>

#include "engine/core/error.hpp"

namespace engine_cli::edge {

/// The coded error that stands for an exception caught at the edge.
engine_core::EngineError error_of(std::exception_ptr caught);

/// Runs `body`; an exception escaping it is printed on `err` in its text form
/// and ends the run with exit code 1.
int guarded(const std::function<int()>& body, std::ostream& err);

/// Flushes the report stream; IO_WRITE_FAILED when some of the report was lost.
std::optional<engine_core::EngineError> flush_report(std::ostream& out);

}  // namespace engine_cli::edge
