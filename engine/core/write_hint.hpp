#pragma once
// The hint that goes with a failed write, chosen from why it failed: a question
// about the directory's permissions helps nobody whose device is full or whose
// path names a closed descriptor. Every writer that gives a hint takes it here.

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/error.hpp"

namespace engine_core::files {

/// How a writer asks about the directory it writes into when that directory
/// refuses the write; each writer keeps its own wording.
enum class DirectoryQuestion {
    /// "is the directory writable?": the writer made the directory itself.
    Writable,
    /// "does the target directory exist and is it writable?"
    TargetExists,
    /// "does the parent directory exist and is it writable?"
    ParentExists,
};

/// The hint for a write of `path` that failed with `error` (an errno value), or
/// none where no hint fits the cause.
std::optional<std::string> write_hint(const std::filesystem::path& path, int error,
                                      DirectoryQuestion question);

/// `failure` with that hint set, or unchanged where none fits.
error::EngineError with_write_hint(error::EngineError failure, const std::filesystem::path& path,
                                   int error, DirectoryQuestion question);

}  // namespace engine_core::files
