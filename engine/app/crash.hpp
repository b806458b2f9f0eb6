#pragma once
// The crash file of windowed play. A player who started the game from a desktop
// never sees standard error, so every failure of windowed play (a returned error
// or a panic) is also written beside the executable, or failing that into the
// temporary directory, as "<executable stem>-fehler.txt".

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_app::shell {

/// The paragraph that follows every crash report.
std::string_view crash_advice();

/// "<stem>-fehler.txt", the stem's invalid characters replaced by U+FFFD.
std::string crash_file_name(const std::filesystem::path& executable);

/// The places to try, in order: beside `executable` (when it has a parent), then
/// in `temp_dir` (when known). Empty when the executable has no file stem.
std::vector<std::filesystem::path> error_file_candidates_for(
    const std::filesystem::path& executable, const std::optional<std::filesystem::path>& temp_dir);

/// The candidates for the running executable; empty when its path is unknown.
std::vector<std::filesystem::path> error_file_candidates();

/// Writes `text` whole to each candidate in turn until one write succeeds; the
/// path written, or none.
std::optional<std::filesystem::path> write_first(
    const std::vector<std::filesystem::path>& candidates, std::string_view text);

/// "panic: <description>", an empty line, the advice and a line feed.
std::string panic_report(std::string_view description);

/// The error's compact JSON form, an empty line, the advice and a line feed.
std::string error_report(const engine_core::EngineError& error);

using CandidateSource = std::function<std::vector<std::filesystem::path>()>;

/// Installs the crash-file panic hook in front of the current one, once per
/// process; later calls do nothing. The hook writes the file and then hands the
/// panic to the hook it replaced, which prints the usual message. A terminate
/// handler and handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT write the
/// file too, to the places found at installation, and then let the process end
/// as it would have.
void install_panic_hook();

/// As `install_panic_hook`, with the places to write taken from `candidates`
/// (tests point it at a temporary directory). Shares the once-per-process guard.
void install_panic_hook_with(CandidateSource candidates);

/// Writes the crash file for an error of windowed play, reports it on standard
/// error (with where it was written) and hands the error back.
engine_core::EngineError report_windowed_error(engine_core::EngineError error);

/// As above, with the places to write and the report stream given.
engine_core::EngineError report_windowed_error(engine_core::EngineError error,
                                               const std::vector<std::filesystem::path>& candidates,
                                               std::ostream& err);

}  // namespace engine_app::shell
