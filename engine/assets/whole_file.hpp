#pragma once
// Reads a file whole and keeps the operating system's reason when it cannot,
// so that callers can word their own message and tell "absent" from "broken".

#include <filesystem>
#include <string>

namespace engine_assets::whole_file {

struct ReadOutcome {
    /// The file's bytes when `error` is 0.
    std::string bytes;
    /// 0 on success, else the errno of the failed call.
    int error = 0;

    bool ok() const { return error == 0; }
    /// True when nothing is there to read: no such file, or a parent that is not
    /// a directory.
    bool missing() const;
    /// True for a path that names a directory.
    bool is_directory() const;
    /// The operating system's description, as "No such file or directory (os error 2)".
    std::string error_text() const;
};

/// Reads the whole file at `path`.
ReadOutcome read(const std::filesystem::path& path);

/// The text given when bytes that must be UTF-8 are not.
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

}  // namespace engine_assets::whole_file
