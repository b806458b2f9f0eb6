#pragma once
// Reads a file whole and keeps the operating system's reason when it cannot,
// so that callers can word their own message and tell "absent" from "broken".
// Every read has a size bound, so an endless input cannot exhaust memory.

#include <filesystem>
#include <string>

#include "engine/core/file_read.hpp"

namespace engine_assets::whole_file {

using ReadOutcome = engine_core::files::ReadOutcome;

/// Reads the whole file at `path`, at most `bound.bytes` of it.
ReadOutcome read(const std::filesystem::path& path,
                 engine_core::files::SizeBound bound = engine_core::files::bounds::kAsset);

/// The text given when bytes that must be UTF-8 are not.
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

}  // namespace engine_assets::whole_file
