/*
 * Turns escaped exceptions and lost output into coded errors, so that a run ends with a message
 * and an exit code. error_of does the sorting, and guarded prints its result.
 */
#include "engine/cli/edge.hpp"

#include <filesystem>
#include <ios>
#include <new>
#include <string>

namespace engine_cli::edge {

using engine_core::EngineError;
using engine_core::ErrorCode;

EngineError error_of(std::exception_ptr caught) {
    // Rethrowing is the way to learn the type, so caught must not be null. The handlers run from
    // specific to general: std::exception is a base of the three above it and would swallow them
    // if it came first.
    try {
        std::rethrow_exception(std::move(caught));
    } catch (const std::bad_alloc&) {
        return EngineError(ErrorCode::InvalidArgument,
                           "the run needs more memory than the system gives")
            .with_hint("a smaller count, size or input may fit");
    } catch (const std::filesystem::filesystem_error& e) {
        return EngineError(ErrorCode::IoReadFailed,
                           std::string("a file operation failed: ") + e.what());
    } catch (const std::ios_base::failure& e) {
        return EngineError(ErrorCode::IoReadFailed, std::string("a stream failed: ") + e.what());
    } catch (const std::exception& e) {
        return EngineError(ErrorCode::InvalidArgument,
                           std::string("the run stopped on an unexpected failure: ") + e.what());
    } catch (...) {
        return EngineError(ErrorCode::InvalidArgument,
                           "the run stopped on an unexpected failure of unknown kind");
    }
}

int guarded(const std::function<int()>& body, std::ostream& err) {
    try {
        return body();
    } catch (...) {
        err << error_of(std::current_exception()).to_text() << '\n';
        err.flush();
        return 1;
    }
}

std::optional<EngineError> flush_report(std::ostream& out) {
    // A stream keeps its failure state, so the test after the flush also catches a write that
    // failed earlier.
    out.flush();
    if (out) return std::nullopt;
    return EngineError(ErrorCode::IoWriteFailed, "cannot write the report to standard output")
        .with_hint("is standard output a full disk or a closed file?");
}

}  // namespace engine_cli::edge
