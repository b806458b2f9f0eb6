#pragma once
// The one way every input file is read: whole, with a size bound suited to its
// format, and with failures as values, never exceptions. Anything that can be
// opened for reading is read the same way (a FIFO, a device, a file under /proc),
// and the bound stops an endless input such as /dev/zero.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"

namespace engine_core::files {

/// The most bytes one format may hold, and what to call that format in the
/// error ("a scene").
struct SizeBound {
    std::uint64_t bytes = 0;
    std::string_view what;
};

/// Bounds of the formats read from files.
namespace bounds {
inline constexpr std::uint64_t kMiB = 1024u * 1024u;
inline constexpr SizeBound kSettings{1 * kMiB, "a settings file"};
inline constexpr SizeBound kScene{64 * kMiB, "a scene"};
inline constexpr SizeBound kMap{64 * kMiB, "a map"};
inline constexpr SizeBound kSnapshot{64 * kMiB, "a snapshot"};
inline constexpr SizeBound kFullSnapshot{512 * kMiB, "a full snapshot"};
inline constexpr SizeBound kRunRecord{256 * kMiB, "a run record"};
inline constexpr SizeBound kInputRecording{256 * kMiB, "an input recording"};
inline constexpr SizeBound kManifest{64 * kMiB, "a bake manifest"};
inline constexpr SizeBound kAsset{256 * kMiB, "an asset"};
}  // namespace bounds

struct ReadOutcome {
    /// The file's bytes when `error` is 0.
    std::string bytes;
    /// 0 on success, else the errno of the failed call (EFBIG past the bound).
    int error = 0;
    /// The bound the read was made with.
    SizeBound bound;

    bool ok() const { return error == 0; }
    /// True when nothing is there to read: no such file, or a parent that is not
    /// a directory.
    bool missing() const;
    /// True for a path that names a directory.
    bool is_directory() const;
    /// True when the input holds more than its bound allows.
    bool too_large() const;
    /// The reason, as "No such file or directory (os error 2)", or for an input
    /// past its bound "larger than 1048576 bytes, the most a settings file may hold".
    std::string error_text() const;
};

/// Reads the whole file at `path`, at most `bound.bytes` bytes of it.
ReadOutcome read_file(const std::filesystem::path& path, SizeBound bound);

/// IO_READ_FAILED with "cannot read {what} {path}: {reason}".
error::EngineError read_error(std::string_view what, const std::filesystem::path& path,
                              const ReadOutcome& outcome);

}  // namespace engine_core::files
