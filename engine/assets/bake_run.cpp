#include "engine/assets/bake_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/bake_manifest.hpp"
#include "engine/assets/baked_terrain.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/sound_bake.hpp"
#include "engine/core/file_stage.hpp"
#include "engine/core/text.hpp"

namespace engine_assets::bake_run {

namespace fs = std::filesystem;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::text::display_path;

namespace {

constexpr SourceKind kKinds[] = {SourceKind::Map, SourceKind::Png, SourceKind::Wav};

EngineError walk_error(std::string message) {
    return EngineError(ErrorCode::IoReadFailed, std::move(message));
}

// The text after the last "." of a file name; a name whose only dot leads has none.
std::string_view extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::uint64_t size_or_zero(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// True when `path`, with every link resolved, lies inside `root` (already
// resolved). A link that points out of the input tree is not followed: a bake
// reads the tree it was given, not whatever a link inside it reaches.
bool stays_inside(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto r = root.begin();
    auto p = resolved.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == root.end()) break;  // the trailing "/" of a root
        if (p == resolved.end() || *p != *r) return false;
    }
    return true;
}

// Every source must be a readable regular file before anything is baked: a FIFO
// would hang the bake and a device never end.
engine_core::Result<void> check_source(const fs::path& source) {
    int fd;
    do {
        fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    std::string why;
    if (fd < 0) {
        why = bake::os_error_text(errno);
    } else {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            why = bake::os_error_text(errno);
        } else if (!S_ISREG(info.st_mode)) {
            why = "not a regular file";
        }
        ::close(fd);
    }
    if (why.empty()) return {};
    return EngineError(ErrorCode::IoReadFailed,
                       fmt::format("cannot read {}: {}", display_path(source), why))
        .with_hint("nothing was baked; remove or replace this source and bake again");
}

engine_core::Result<bake::BakedBytes> prepare_one(SourceKind kind, const fs::path& source,
                                                  std::string_view relative) {
    switch (kind) {
        case SourceKind::Map:
            return bake::prepare_terrain(source, relative);
        case SourceKind::Png:
            return image_bake::prepare_image(source, relative);
        case SourceKind::Wav:
            return sound_bake::prepare_sound(source, relative);
    }
    return bake::prepare_terrain(source, relative);
}

// The manifest and the reports carry every name as text; a name that is not UTF-8
// would reach them changed, so its source is refused rather than passed over.
EngineError name_not_utf8(const fs::path& source, std::string_view relative) {
    return EngineError(ErrorCode::BakeRefused,
                       fmt::format("refusing to bake {}: its name is not valid UTF-8",
                                   display_path(source)))
        .with_asset(display_path(fs::path(relative)))
        .with_hint("rename it with a UTF-8 name; nothing was baked");
}

EngineError write_failed(const engine_core::files::StageFailure& failed) {
    return EngineError(ErrorCode::IoWriteFailed,
                       fmt::format("cannot write {}: {}", display_path(failed.path),
                                   failed.not_regular ? std::string("not a regular file")
                                                      : bake::os_error_text(failed.error)));
}

engine_core::Result<void> stage(engine_core::files::StagedFiles& staged, const fs::path& path,
                                std::span<const std::uint8_t> bytes) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto failed = staged.stage(path, data)) return write_failed(*failed);
    return {};
}

EngineError interrupted(const fs::path& output) {
    return EngineError(ErrorCode::IoWriteFailed,
                       fmt::format("the bake into {} was interrupted", display_path(output)))
        .with_hint("the output was left as it was; bake again");
}

}  // namespace

std::string_view source_extension(SourceKind kind) {
    switch (kind) {
        case SourceKind::Map:
            return "map";
        case SourceKind::Png:
            return "png";
        case SourceKind::Wav:
            return "wav";
    }
    return "map";
}

std::string_view report_word(SourceKind kind) {
    switch (kind) {
        case SourceKind::Map:
            return "terrain";
        case SourceKind::Png:
            return "image";
        case SourceKind::Wav:
            return "sound";
    }
    return "terrain";
}

engine_core::Result<std::vector<std::string>> sources_under(const fs::path& root,
                                                            std::string_view extension) {
    std::vector<std::string> found;
    std::optional<std::pair<std::string, fs::path>> not_utf8;  // the first in byte order
    std::error_code root_ec;
    const fs::path resolved_root = fs::weakly_canonical(root, root_ec);
    std::vector<fs::path> stack{fs::path(".")};
    std::set<std::pair<dev_t, ino_t>> visited;
    while (!stack.empty()) {
        const fs::path relative_dir = std::move(stack.back());
        stack.pop_back();
        const fs::path dir = root / relative_dir;
        struct stat info {};
        if (::stat(dir.c_str(), &info) == 0 && !visited.insert({info.st_dev, info.st_ino}).second) {
            continue;  // reached again through a link: already walked
        }
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) {
            return walk_error(fmt::format("cannot read {}: {}", display_path(dir),
                                          bake::os_error_text(ec.value())));
        }
        const bool at_root = relative_dir == fs::path(".");
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().native();
            const fs::path relative = at_root ? fs::path(name) : relative_dir / name;
            const fs::path full = root / relative;
            std::error_code type_ec;
            if (it->is_symlink(type_ec) && !root_ec && !stays_inside(full, resolved_root)) continue;
            if (fs::is_directory(full, type_ec)) {
                stack.push_back(relative);
                continue;
            }
            const std::string_view ext = extension_of(name);
            if (ext.size() != 3 || ext != extension) continue;
            // "/" between directories; a backslash is a character of a name like any other.
            std::string text = relative.generic_string();
            if (!engine_core::text::is_valid_utf8(text)) {
                if (!not_utf8 || text < not_utf8->first) not_utf8.emplace(std::move(text), full);
                continue;
            }
            found.push_back(std::move(text));
        }
        if (ec)
            return walk_error(
                fmt::format("cannot read an entry: {}", bake::os_error_text(ec.value())));
    }
    if (not_utf8) return name_not_utf8(not_utf8->second, not_utf8->first);
    std::sort(found.begin(), found.end());
    return found;
}

engine_core::Result<BakeReport> bake_directory(const fs::path& input, const fs::path& output,
                                               const StagedHook& on_staged) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
        return EngineError(ErrorCode::IoReadFailed,
                           fmt::format("the input {} is not a directory", display_path(input)))
            .with_hint("bake reads a directory of sources, not one file");
    }
    fs::create_directories(output, ec);
    if (ec) {
        return EngineError(ErrorCode::IoWriteFailed,
                           fmt::format("cannot create {}: {}", display_path(output),
                                       bake::os_error_text(ec.value())));
    }
    std::vector<std::pair<std::string, SourceKind>> sources;
    for (SourceKind kind : kKinds) {
        ENGINE_TRY_ASSIGN(auto names, sources_under(input, source_extension(kind)));
        for (auto& name : names) sources.emplace_back(std::move(name), kind);
    }
    std::stable_sort(sources.begin(), sources.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (sources.empty()) {
        return EngineError(ErrorCode::AssetMissing,
                           fmt::format("no .map, .png or .wav files under {}", display_path(input)))
            .with_hint(
                "a bake that baked nothing and reported success would be worse than useless");
    }

    for (const auto& [relative, kind] : sources) ENGINE_TRY(check_source(input / relative));

    BakeReport report;
    report.input = display_path(input);
    report.output = display_path(output);
    report.manifest = display_path(output / bake::kManifestFileName);
    std::vector<bake::BakeEntry> baked;
    baked.reserve(sources.size());
    // Nothing reaches the output until every source has baked: the files wait as
    // temporaries, and the manifest, which names them, is renamed into place last.
    engine_core::files::StagedFiles staged;
    for (const auto& [relative, kind] : sources) {
        const fs::path source = input / relative;
        ENGINE_TRY_ASSIGN(bake::BakedBytes bytes, prepare_one(kind, source, relative));
        ENGINE_TRY_ASSIGN(bake::BakeEntry entry, bake::entry_of(source, relative, bytes));
        ENGINE_TRY(stage(staged, output / fs::path(bytes.baked_name), bytes.bytes));
        BakedEntryReport entry_report{entry.source, entry.baked, report_word(kind),
                                      size_or_zero(source), bytes.bytes.size()};
        report.source_bytes += entry_report.source_bytes;
        report.baked_bytes += entry_report.baked_bytes;
        report.entries.push_back(std::move(entry_report));
        baked.push_back(std::move(entry));
        if (on_staged) on_staged(baked.size());
        if (staged.interrupted()) return interrupted(output);
    }
    report.baked = report.entries.size();
    const std::string manifest = bake::BakeManifest(std::move(baked)).to_text();
    ENGINE_TRY(
        stage(staged, output / bake::kManifestFileName,
              std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size())));
    if (staged.interrupted()) return interrupted(output);
    if (const auto failed = staged.commit()) return write_failed(*failed);
    return report;
}

std::string report_json(const BakeReport& report) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const BakedEntryReport& e : report.entries) {
        nlohmann::ordered_json entry;
        entry["source"] = e.source;
        entry["baked"] = e.baked;
        entry["kind"] = std::string(e.kind);
        entry["source_bytes"] = e.source_bytes;
        entry["baked_bytes"] = e.baked_bytes;
        entries.push_back(std::move(entry));
    }
    nlohmann::ordered_json json;
    json["status"] = std::string(report.status);
    json["input"] = report.input;
    json["output"] = report.output;
    json["baked"] = report.baked;
    json["source_bytes"] = report.source_bytes;
    json["baked_bytes"] = report.baked_bytes;
    json["manifest"] = report.manifest;
    json["entries"] = std::move(entries);
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string report_prose(const BakeReport& report) {
    return fmt::format("baked {} asset(s), {} bytes of source into {} bytes\n", report.baked,
                       report.source_bytes, report.baked_bytes);
}

}  // namespace engine_assets::bake_run
