#pragma once
// Baking a whole directory tree: every .map, .png and .wav under the input becomes
// a baked file under the output, listed in the output's manifest.ron, and the run
// is summed up in a report (compact JSON, or one prose line followed by a line for
// each entry the bake passed over).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/bake_common.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::bake_run {

/// The kind of a source, decided by its extension alone.
enum class SourceKind : std::uint8_t { Map, Png, Wav };

/// "map", "png" or "wav".
std::string_view source_extension(SourceKind kind);
/// The report word: "terrain", "image" or "sound".
std::string_view report_word(SourceKind kind);

struct BakedEntryReport {
    std::string source;
    std::string baked;
    std::string_view kind;  // the report word
    std::uint64_t source_bytes = 0;
    std::uint64_t baked_bytes = 0;

    bool operator==(const BakedEntryReport&) const = default;
};

/// An entry of the input that the bake passed over by rule, with the reason.
struct SkippedEntry {
    std::string name;         // relative to the input, "/" between directories (display text)
    std::string_view reason;  // kOtherExtension or kLeadsOut

    bool operator==(const SkippedEntry&) const = default;
};

/// Why an entry was passed over: a file whose extension is not one of a source's.
inline constexpr std::string_view kOtherExtension = "not a .map, .png or .wav file";
/// Why an entry was passed over: a link that leads out of the input tree.
inline constexpr std::string_view kLeadsOut = "a link leading out of the input";

struct BakeReport {
    std::string_view status = "baked";
    std::string input;   // display text of the input directory
    std::string output;  // display text of the output directory
    std::uint64_t baked = 0;
    std::uint64_t source_bytes = 0;
    std::uint64_t baked_bytes = 0;
    std::string manifest;                   // display text of output / "manifest.ron"
    std::vector<BakedEntryReport> entries;  // in baking order (ascending relative name)
    std::vector<SkippedEntry> skipped;      // ascending by name; reported only when any

    bool operator==(const BakeReport&) const = default;
};

/// The relative names (directories joined by "/") of files under `root` whose
/// extension is exactly `extension` (three bytes, case matters), sorted by bytes.
/// Such a file whose relative name is not UTF-8 is refused (BAKE_REFUSED).
/// Directory links are followed, but a directory already visited (same device and
/// inode) is not read again, so a link cycle ends; links leading out of `root` are
/// not followed. An entry the walk cannot look at (in a folder that can be listed
/// but not entered, or at a path longer than the system takes) fails the walk with
/// IO_READ_FAILED naming it: whether it was a source cannot be known.
engine_core::Result<std::vector<std::string>> sources_under(const std::filesystem::path& root,
                                                            std::string_view extension);

/// Called after each source's baked file has been staged, with the number staged
/// so far; nothing of them is in the output yet.
using StagedHook = std::function<void(std::size_t staged)>;

/// Called once when the bake must wait for another, with a line (no newline) that
/// says for which: "waiting for another bake into OUT to end", or, for a bake
/// into a folder inside or above the output, one that names that folder too.
using WaitHook = std::function<void(const std::string& notice)>;

/// Bakes every source under `input` into `output` and writes the manifest, all or
/// nothing: a bake that fails or is stopped by SIGINT, SIGTERM or SIGHUP leaves the
/// output as it was, folders included (the output folder and the parents a first
/// bake made for it are removed again), and temporary files that a killed bake left
/// in it are removed first. One bake at a time writes into an output folder, or
/// into folders inside it or above it (by real path): a second waits until the
/// first has ended, telling `on_wait` once, then bakes whole; a stop signal ends
/// the wait. The claim's lock file (`engine_core::files::kClaimFileName`) stays in
/// the output folder for good (a bake that fails or is stopped removes it only
/// where it made it); the walk of the input passes over that name. Where something else stands
/// at that name, or the lock file cannot be opened or locked, the bake fails with
/// IO_WRITE_FAILED naming it ("cannot claim OUT for this bake: ..."): it never
/// writes beside another bake. A lock file in a folder above counts only where it
/// belongs to that folder's owner or to the baking user. Nested bakes through a
/// bind mount exclude each other in one order only, and a bake of an engine built
/// before lock files stayed (which locked them with fcntl) does not exclude one of
/// this build. An output folder that is, or lies below, a symbolic link leading nowhere
/// is refused with IO_WRITE_FAILED naming the link. An output (a baked
/// file or the manifest) that leads, through a link or as a hard link, into the
/// input tree or to a file under it, or that would replace a file the walk of the
/// input found which the output's earlier manifest does not list as baked, is
/// refused with INVALID_ARGUMENT before anything is written; where that earlier
/// manifest is there but cannot be read, the refusal names it. Each source is read
/// once, so its baked file and its checksum in the manifest come from the same
/// bytes. Fails (printing nothing) with the first error.
engine_core::Result<BakeReport> bake_directory(const std::filesystem::path& input,
                                               const std::filesystem::path& output,
                                               const StagedHook& on_staged = {},
                                               const WaitHook& on_wait = {});

/// The report as one compact JSON object (keys in declared order) and "\n";
/// "skipped" (a list of {"name", "reason"}) is left out when nothing was skipped.
std::string report_json(const BakeReport& report);
/// "baked {} asset(s), {} bytes of source into {} bytes\n", then
/// "skipped {}: {}\n" with the name and the reason of each skipped entry.
std::string report_prose(const BakeReport& report);

}  // namespace engine_assets::bake_run
