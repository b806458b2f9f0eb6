/*
 * Gives each building, unit and field picture a numbered slot and loads the slots' image files
 * into sprite sheets. The slot number ties the two halves together: prerendered_slot computes it
 * from a thing, baked_file turns it back into a file name, and dividing by 20 yields sheet and
 * cell. Slots 0 to 31 are buildings, 32 to 39 infantry, 40 to 139 vehicles and 140 to 151 fields.
 * A change to the numbering has to reach the lookup and the file names together.
 */
#include "spiele/morvane/look/baked_sheets.hpp"

#include <system_error>

#include <fmt/format.h>

#include "engine/app/cell_paint.hpp"

namespace morvane::look {

namespace fs = std::filesystem;
using engine_render::sheet::SpriteSheet;

// A prop's position here is also its cell in the prop sheet, so reordering the names moves
// pictures to other prop numbers.
const std::array<std::string_view, kPropCount> kPropNames{
    "baum-kiefer",   "baum-laub",     "baum-palme",     "baum-tot",         "busch",          "strauch",
    "grasbuschel",   "felsen-gross",  "felsen-klein",   "baumstamm",        "haus-klein",     "haus-gross",
    "haus-ruine",    "scheune",       "schuppen",       "lagerhalle",       "kirche",         "silo-zivil",
    "wasserturm",    "tankstelle",    "brunnen",        "strasse-gerade",   "strasse-kurve",  "strasse-kreuzung",
    "strasse-t",     "buergersteig",  "bruecke",        "zaun",             "mauer",          "tor-zivil",
    "laterne",       "ampel",         "verkehrsschild", "bank",             "hydrant",        "strommast",
    "telefonmast",   "muelltonne",    "container",      "fass",             "fass-rostig",    "kiste",
    "palette",       "rohre",         "betonblock",     "sandsack",         "reifenstapel",   "schrotthaufen",
    "autowrack",     "heuballen",     "truemmerhaufen", "ziviles-auto",
};

namespace {

// Rows follow the slots, four owners to a row, and not the building kinds: kind 1 starts at slot
// 8, which is row 2, raffinerie.
constexpr std::array<std::string_view, 8> kBuildingRows{"bauhof", "kraftwerk", "raffinerie",     "kaserne",
                                                        "radar",  "technikzentrum", "turm", "raketenturm"};
constexpr std::array<std::string_view, 2> kInfantryRows{"schuetze", "raketensoldat"};
// Each row spans 20 slots, five picture directions times four owners.
constexpr std::array<std::string_view, 5> kVehicleRows{"panzer", "panzer-schwer", "ernter", "spaehwagen", "mcv"};
/// The file direction of each of the five picture directions.
constexpr std::array<std::uint32_t, 5> kFileDirections{0, 1, 3, 4, 7};
/// First building slot of each building kind; the Waffenfabrik (4) has none.
constexpr std::array<std::int32_t, 9> kBuildingSlot{0, 8, 12, 4, -1, 16, 20, 24, 28};
/// Picture direction of each heading 0 to 7.
constexpr std::array<std::uint32_t, 8> kPictureDirection{0, 1, 3, 2, 3, 1, 0, 4};

/// The build-time fallback: the workspace's gebacken directory, reached from the game's sources.
fs::path workspace_dir() {
    // __FILE__ is fixed at compile time, so this path is of use only while the source tree is
    // still in place.
    return fs::path(__FILE__).parent_path().parent_path() / "../../gebacken/morvane-sprites";
}

bool probe(std::string_view file) {
    // With an error_code the check does not throw; a missing directory or denied access simply
    // reads as absent.
    std::error_code ec;
    return fs::is_regular_file(baked_dir() / file, ec);
}

fs::path slot_path(const fs::path& dir, std::uint32_t slot) { return dir / (baked_file(slot) + ".image"); }

}  // namespace

fs::path baked_dir() {
    std::error_code ec;
    // On Linux this link names the running program, so the lookup does not depend on the working
    // directory. If it cannot be read, ec is set and the workspace path is used.
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && executable.has_parent_path()) {
        const fs::path beside = executable.parent_path() / "morvane-sprites";
        if (fs::is_directory(beside, ec)) return beside;
    }
    return workspace_dir();
}

std::string baked_file(std::uint32_t slot) {
    if (slot < 32) return fmt::format("{}-{}", kBuildingRows[slot / 4], slot % 4);
    if (slot < 40) return fmt::format("{}-{}", kInfantryRows[(slot - 32) / 4], slot % 4);
    if (slot < 140) {
        // Owners vary fastest within a vehicle row. Slot 105 gives c = 5, so owner 1 and picture
        // direction 1, and row 65 / 20 = 3: the name is spaehwagen-1-d1.
        const std::uint32_t c = (slot - 40) % 20;
        return fmt::format("{}-{}-d{}", kVehicleRows[(slot - 40) / 20], c % 4, kFileDirections[c / 4]);
    }
    return fmt::format("morvane-feld-l{}-v{}", (slot - 140) / 3, (slot - 140) % 3);
}

bool baked_available() {
    // One file stands for the whole set, and the static keeps the first answer: pictures added or
    // removed later change nothing while the program runs.
    static const bool available = probe("bauhof-0.image");
    return available;
}

bool props_available() {
    static const bool available = probe("prop-baum-kiefer.image");
    return available;
}

std::pair<std::uint32_t, bool> baked_direction(std::uint32_t direction) {
    // Headings wrap at 8, so 10 counts as 2. The number returned is the one in the file name (0,
    // 1, 3, 4 or 7), not the index held in kPictureDirection.
    switch (direction % 8) {
        case 2:
            return {4, true};
        case 5:
            return {1, true};
        case 6:
            return {0, true};
        default:
            return {direction % 8, false};
    }
}

std::optional<BakedCell> prerendered_slot(Thing thing, std::uint8_t owner, std::uint32_t direction) {
    // Owner numbers wrap at 4, so owner 5 gets the pictures of owner 1.
    const std::uint32_t o = owner % 4u;
    const std::uint8_t kind = thing.kind();
    std::uint32_t slot = 0;
    bool mirrored = false;
    switch (thing.tag()) {
        case Thing::Tag::Building:
            if (kind >= kBuildingSlot.size() || kBuildingSlot[kind] < 0) return std::nullopt;
            slot = static_cast<std::uint32_t>(kBuildingSlot[kind]) + o;
            break;
        case Thing::Tag::Unit: {
            if (kind == 0 || kind == 3) {
                // Infantry has one picture per owner, so the direction is ignored and nothing is
                // mirrored.
                slot = (kind == 0 ? 32u : 36u) + o;
                break;
            }
            // Rows step by 5, one for each picture direction, in the order of kVehicleRows and not
            // of kind.
            std::uint32_t row = 0;
            switch (kind) {
                case 1: row = 0; break;
                case 5: row = 5; break;
                case 2: row = 10; break;
                case 4: row = 15; break;
                case 6: row = 20; break;
                default: return std::nullopt;
            }
            const std::uint32_t d = direction % 8;
            // Kind 4, owner 1, heading 5 gives 40 + 4 * (15 + 1) + 1 = 105, mirrored, which ends
            // as sheet 6, cell 5.
            slot = 40 + 4 * (row + kPictureDirection[d]) + o;
            mirrored = baked_direction(d).second;
            break;
        }
        case Thing::Tag::Field:
            // Kinds 0 to 3 fill slots 140 to 151 with three variants each.
            slot = 140 + 3u * kind + thing.variant() % 3u;
            break;
    }
    return BakedCell{static_cast<std::uint8_t>(1 + slot / 20), slot % 20, mirrored};
}

std::optional<BakedCell> baked_slot(Thing thing, std::uint8_t owner, std::uint32_t direction) {
    if (!baked_available()) return std::nullopt;
    return prerendered_slot(thing, owner, direction);
}

engine_core::Result<std::vector<SpriteSheet>> baked_sheets_from(const fs::path& dir) {
    std::vector<SpriteSheet> sheets;
    sheets.reserve(kBakedSheets);
    for (std::uint32_t i = 0; i < kBakedSheets; ++i) {
        ENGINE_TRY_ASSIGN(SpriteSheet s, SpriteSheet::create(kBakedCellWidth, kBakedCellHeight, kBakedColumns, kBakedRows));
        sheets.push_back(std::move(s));
    }
    for (std::uint32_t slot = 0; slot < kBakedSlots; ++slot) {
        // The vector counts from 0, while BakedCell::sheet counts from 1 to leave room for the
        // main sheet: slot 105 is painted into sheets[5]. The 152 slots leave the last eight of
        // the 160 cells unpainted.
        ENGINE_TRY(engine_app::game::paint_cell_from_baked_image(sheets[slot / 20], slot % 20, slot_path(dir, slot)));
    }
    return sheets;
}

engine_core::Result<SpriteSheet> prop_sheet_from(const fs::path& dir) {
    ENGINE_TRY_ASSIGN(SpriteSheet s, SpriteSheet::create(kPropCellWidth, kPropCellHeight, kPropColumns, kPropRows));
    for (std::uint32_t n = 0; n < kPropCount; ++n) {
        const fs::path path = dir / ("prop-" + std::string(kPropNames[n]) + ".image");
        ENGINE_TRY(engine_app::game::paint_cell_from_baked_image(s, n, path));
    }
    return s;
}

engine_core::Result<std::vector<SpriteSheet>> baked_sheets() {
    if (!baked_available()) return std::vector<SpriteSheet>{};
    return baked_sheets_from(baked_dir());
}

engine_core::Result<SpriteSheet> prop_sheet() { return prop_sheet_from(baked_dir()); }

// The unit pictures take up sheets 1 to 8, so the props move up by 8 with them. This rests on
// baked_available and not on props_available.
std::uint8_t prop_sheet_index() { return static_cast<std::uint8_t>(8 * (baked_available() ? 1 : 0) + 2); }

}  // namespace morvane::look
