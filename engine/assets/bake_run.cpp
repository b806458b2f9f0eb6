#include "engine/assets/bake_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/bake_manifest.hpp"
#include "engine/assets/baked_terrain.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/sound_bake.hpp"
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

// Every source must be a readable regular file before anything is written: a
// FIFO would hang the bake, a device never end, and a dangling link or a name
// the relative-name rule cannot carry would stop the bake half-way.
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

engine_core::Result<bake::BakeResult> bake_one(SourceKind kind, const fs::path& source,
                                               std::string_view relative, const fs::path& out) {
    switch (kind) {
        case SourceKind::Map:
            return bake::bake_terrain(source, relative, out);
        case SourceKind::Png:
            return image_bake::bake_image(source, relative, out);
        case SourceKind::Wav:
            return sound_bake::bake_sound(source, relative, out);
    }
    return bake::bake_terrain(source, relative, out);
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
            if (!engine_core::text::is_valid_utf8(name)) continue;
            const fs::path relative = at_root ? fs::path(name) : relative_dir / name;
            const fs::path full = root / relative;
            std::error_code type_ec;
            if (it->is_symlink(type_ec) && !root_ec && !stays_inside(full, resolved_root)) continue;
            if (fs::is_directory(full, type_ec)) {
                stack.push_back(relative);
                continue;
            }
            const std::string_view ext = extension_of(name);
            if (ext.size() == 3 && ext == extension) {
                std::string text = relative.native();
                std::replace(text.begin(), text.end(), '\\', '/');
                found.push_back(std::move(text));
            }
        }
        if (ec)
            return walk_error(
                fmt::format("cannot read an entry: {}", bake::os_error_text(ec.value())));
    }
    std::sort(found.begin(), found.end());
    return found;
}

engine_core::Result<BakeReport> bake_directory(const fs::path& input, const fs::path& output) {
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
    for (const auto& [relative, kind] : sources) {
        const fs::path source = input / relative;
        ENGINE_TRY_ASSIGN(bake::BakeResult result, bake_one(kind, source, relative, output));
        BakedEntryReport entry{result.first.source, result.first.baked, report_word(kind),
                               size_or_zero(source), size_or_zero(result.second)};
        report.source_bytes += entry.source_bytes;
        report.baked_bytes += entry.baked_bytes;
        report.entries.push_back(std::move(entry));
        baked.push_back(std::move(result.first));
    }
    report.baked = report.entries.size();
    ENGINE_TRY(bake::BakeManifest(std::move(baked)).write(output));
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
