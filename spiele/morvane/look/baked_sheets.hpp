#pragma once
// Prerendered pictures: one baked image per building and owner, per unit, owner
// and direction, per resource-field level and variant, and per decorative prop,
// in a directory beside the executable. Whether they are there is decided once
// per process; when they are, they are loaded into eight unit/building/field
// sheets and one prop sheet.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/render/sheet.hpp"
#include "spiele/morvane/look/thing.hpp"

namespace morvane::look {

inline constexpr std::uint32_t kBakedSlots = 152;
inline constexpr std::uint32_t kBakedSheets = 8;
inline constexpr std::uint32_t kBakedColumns = 5;
inline constexpr std::uint32_t kBakedRows = 4;
inline constexpr std::uint32_t kBakedCellWidth = 384;
inline constexpr std::uint32_t kBakedCellHeight = 432;
inline constexpr std::uint32_t kPropCount = 52;
inline constexpr std::uint32_t kPropColumns = 8;
inline constexpr std::uint32_t kPropRows = 7;
inline constexpr std::uint32_t kPropCellWidth = 252;
inline constexpr std::uint32_t kPropCellHeight = 288;

/// The prop table, by prop number.
extern const std::array<std::string_view, kPropCount> kPropNames;

/// Where a unit, building or field picture lives among the prerendered sheets.
struct BakedCell {
    /// 1 to 8: sheets count from the main sheet 0.
    std::uint8_t sheet = 0;
    std::uint32_t cell = 0;
    /// Draw the picture flipped left to right.
    bool mirrored = false;
    bool operator==(const BakedCell&) const = default;
};

/// The prerendered directory: "morvane-sprites" beside the executable when that
/// directory exists, else the one in the workspace this program was built from.
std::filesystem::path baked_dir();

/// The file stem of a slot, without ".image".
std::string baked_file(std::uint32_t slot);

/// Whether the unit, building and field pictures are present; probed once per process.
bool baked_available();
/// Whether the prop pictures are present; probed once per process.
bool props_available();

/// (picture direction, mirrored): directions 2, 5 and 6 show 4, 1 and 0 mirrored.
std::pair<std::uint32_t, bool> baked_direction(std::uint32_t direction);

/// Where a thing's picture lies, as if the pictures were present; none for things
/// without a picture (the Waffenfabrik, unknown kinds).
std::optional<BakedCell> prerendered_slot(Thing thing, std::uint8_t owner, std::uint32_t direction);

/// `prerendered_slot` when the pictures are present, else none.
std::optional<BakedCell> baked_slot(Thing thing, std::uint8_t owner, std::uint32_t direction);

/// The eight unit, building and field sheets loaded from `dir`.
engine_core::Result<std::vector<engine_render::sheet::SpriteSheet>> baked_sheets_from(
    const std::filesystem::path& dir);
/// The prop sheet loaded from `dir`.
engine_core::Result<engine_render::sheet::SpriteSheet> prop_sheet_from(const std::filesystem::path& dir);

/// Empty without the pictures, else the eight sheets from `baked_dir`.
engine_core::Result<std::vector<engine_render::sheet::SpriteSheet>> baked_sheets();
/// The prop sheet from `baked_dir`; whether the props are present is the caller's question.
engine_core::Result<engine_render::sheet::SpriteSheet> prop_sheet();

/// The prop sheet's index among all sheets: 10 with the unit pictures, else 2.
std::uint8_t prop_sheet_index();

}  // namespace morvane::look
