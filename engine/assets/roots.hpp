#pragma once
// Asset roots: a base directory with mod directories stacked on it. A later mod
// overrides an earlier one and every mod overrides the base, by holding a file
// under the same relative name. Names are confined to the roots.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"

namespace engine_assets::roots {

using engine_core::Result;

/// `asset` unchanged when it is a usable relative asset name: not empty, not
/// absolute, and made only of plain names and "." components. Refusals are
/// ASSET_PATH_ESCAPES_ROOT; names are judged by their components alone.
Result<std::string> checked_relative(std::string_view asset);

class AssetRoots {
public:
    /// Roots on an existing base directory, without mods; else ASSET_ROOT_MISSING.
    static Result<AssetRoots> create(std::filesystem::path base);

    /// Stacks a mod directory on top; a path that is not an existing directory is
    /// refused with ASSET_ROOT_MISSING and the roots stay as they were.
    Result<void> push_mod(std::filesystem::path directory);

    /// The roots in search order: mods from the last stacked to the first, then the base.
    std::vector<std::filesystem::path> search_order() const;

    /// Every root in search order joined with the name, whether or not the files exist.
    Result<std::vector<std::filesystem::path>> candidates(std::string_view asset) const;

    /// The first candidate in search order that is an existing regular file;
    /// ASSET_MISSING when no root holds one.
    Result<std::filesystem::path> resolve(std::string_view asset) const;

    const std::filesystem::path& base() const { return base_; }
    /// Mod directories in stacking order.
    const std::vector<std::filesystem::path>& mods() const { return mods_; }

    bool operator==(const AssetRoots&) const = default;

private:
    explicit AssetRoots(std::filesystem::path base) : base_(std::move(base)) {}

    std::filesystem::path base_;
    std::vector<std::filesystem::path> mods_;
};

}  // namespace engine_assets::roots
