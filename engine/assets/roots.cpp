/*
 * Turns a relative asset name into a path on disk by trying the stacked roots in turn. Control
 * runs from resolve through candidates to checked_relative, so a refused name is never joined to a
 * root. Directories are checked once, when create or push_mod takes them, while files are looked
 * up anew on each resolve and nothing is cached.
 */
#include "engine/assets/roots.hpp"

#include <fmt/format.h>
#include <system_error>

#include "engine/core/text.hpp"

namespace engine_assets::roots {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::text::display_path;

namespace {

// The error_code overload does not throw; a path that cannot be examined counts as not existing.
bool existing_directory(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool existing_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

Result<std::string> checked_relative(std::string_view asset) {
    if (asset.empty()) {
        return EngineError(ErrorCode::AssetPathEscapesRoot, "an empty asset path names nothing");
    }
    if (asset.front() == '/') {
        return EngineError(ErrorCode::AssetPathEscapesRoot,
                           fmt::format("the asset path {} is absolute", engine_core::text::quoted(asset)))
            .with_hint("asset paths are relative to the scene's own directory");
    }
    auto leaves = [&] {
        return EngineError(ErrorCode::AssetPathEscapesRoot,
                           fmt::format("the asset path {} leaves its root", engine_core::text::quoted(asset)))
            .with_hint("an asset outside the roots is not part of the scene's fingerprint and "
                       "cannot be baked");
    };
    // The operating system would cut a name at a NUL and open something else.
    if (asset.find('\0') != std::string_view::npos) return leaves();
    // Compares whole components, so "a/../b" is refused while "a..b" passes. The last component
    // ends at size(), which sets `start` to size() + 1 and ends the loop; a trailing slash adds
    // one empty component, which is accepted.
    std::size_t start = 0;
    while (start <= asset.size()) {
        std::size_t slash = asset.find('/', start);
        if (slash == std::string_view::npos) slash = asset.size();
        if (asset.substr(start, slash - start) == "..") return leaves();
        start = slash + 1;
    }
    return std::string(asset);
}

Result<AssetRoots> AssetRoots::create(std::filesystem::path base) {
    if (!existing_directory(base)) {
        return EngineError(ErrorCode::AssetRootMissing,
                           fmt::format("the asset root {} is not a directory", display_path(base)))
            .with_hint("the base root is the directory the scene file lives in");
    }
    return AssetRoots(std::move(base));
}

Result<void> AssetRoots::push_mod(std::filesystem::path directory) {
    if (!existing_directory(directory)) {
        return EngineError(ErrorCode::AssetRootMissing,
                           fmt::format("the mod root {} is not a directory",
                                       display_path(directory)))
            .with_hint("a mod is a directory; stack only directories that exist");
    }
    mods_.push_back(std::move(directory));
    return {};
}

std::vector<std::filesystem::path> AssetRoots::search_order() const {
    // Reverse iterators put the newest mod first: mods {a, b} over base r give b, a, r.
    std::vector<std::filesystem::path> order(mods_.rbegin(), mods_.rend());
    order.push_back(base_);
    return order;
}

Result<std::vector<std::filesystem::path>> AssetRoots::candidates(std::string_view asset) const {
    ENGINE_TRY_ASSIGN(const std::string name, checked_relative(asset));
    std::vector<std::filesystem::path> out;
    out.reserve(mods_.size() + 1);
    for (const auto& root : search_order()) out.push_back(root / name);
    return out;
}

Result<std::filesystem::path> AssetRoots::resolve(std::string_view asset) const {
    ENGINE_TRY_ASSIGN(auto paths, candidates(asset));
    for (auto& path : paths) {
        // The first hit wins, which is how a mod overrides what lies below it. A directory with
        // the asset's name does not count and the search goes on.
        if (existing_file(path)) return std::move(path);
    }
    std::string searched;
    for (const auto& root : search_order()) {
        if (!searched.empty()) searched += ", ";
        searched += display_path(root);
    }
    return EngineError(ErrorCode::AssetMissing,
                       fmt::format("no root holds the asset {}", engine_core::text::quoted(asset)))
        .with_asset(std::string(asset))
        .with_hint(fmt::format("searched, in order: {}", searched));
}

}  // namespace engine_assets::roots
