/*
 * Feeds component values into the world checksum and translates kind bytes into enum values and
 * display names. Each write function passes its own fields to the caller's hasher in a fixed
 * order; lists are preceded by their element count, and order and rally fields that their tag
 * makes meaningless are written as zero. The resource field also has its withdrawal and its sum
 * here.
 */
#include "spiele/morvane/rules/parts.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace morvane::parts {

namespace {

// A list's element count as its 32-bit length write (longer lists are truncated).
void write_len(ChecksumHasher& hasher, std::size_t count) { hasher.write_u32(static_cast<std::uint32_t>(count)); }

// The cast wraps modulo 256, so -1 is written as 255 and each signed value keeps its own byte.
void write_byte_of_i8(ChecksumHasher& hasher, std::int8_t value) {
    hasher.write_u8(static_cast<std::uint8_t>(value));
}

// Indexed by the kind byte, so the order must follow the enum: index 2 is Ernter.
constexpr std::array<std::string_view, kUnitKindCount> kUnitNames{
    "Schütze", "Panzer", "Ernter", "Raketensoldat", "Spähwagen", "schwerer Panzer", "Bauwagen"};
// Same rule as for the units: index 7 must stay the Geschützturm.
constexpr std::array<std::string_view, kBuildingKindCount> kBuildingNames{
    "Basis",         "Raffinerie",     "Kaserne",      "Kraftwerk",  "Waffenfabrik",
    "Radarkuppel",   "Technikzentrum", "Geschützturm", "Raketenturm"};

}  // namespace

// The range test comes before the cast, so a byte without an enumerator never becomes a kind: 6
// gives Bauwagen, 7 gives none.
std::optional<UnitKind> unit_kind_of(std::uint8_t value) {
    if (value >= kUnitKindCount) return std::nullopt;
    return static_cast<UnitKind>(value);
}

std::optional<BuildingKind> building_kind_of(std::uint8_t value) {
    if (value >= kBuildingKindCount) return std::nullopt;
    return static_cast<BuildingKind>(value);
}

// The bounds test covers a kind cast from a byte out of range, which yields "?" instead of reading
// past the table.
std::string_view display_name(UnitKind kind) {
    const std::uint8_t k = byte_of(kind);
    return k < kUnitNames.size() ? kUnitNames[k] : std::string_view("?");
}

std::string_view display_name(BuildingKind kind) {
    const std::uint8_t k = byte_of(kind);
    return k < kBuildingNames.size() ? kBuildingNames[k] : std::string_view("?");
}

void Position::write_checksum(ChecksumHasher& hasher) const {
    hasher.write_f32(x);
    hasher.write_f32(y);
}

void Health::write_checksum(ChecksumHasher& hasher) const {
    hasher.write_i32(hp);
    hasher.write_i32(max);
}

void Owner::write_checksum(ChecksumHasher& hasher) const { hasher.write_u8(player); }

void Unit::write_checksum(ChecksumHasher& hasher) const { hasher.write_u8(byte_of(kind)); }

void Building::write_checksum(ChecksumHasher& hasher) const {
    hasher.write_u8(byte_of(kind));
    hasher.write_u32(origin);
    hasher.write_u8(origin_cost);
    // The count goes first, so the hashed data also tells where the cost list ends.
    write_len(hasher, saved_costs.size());
    hasher.write_bytes(std::span<const std::uint8_t>(saved_costs));
}

void Order::write_checksum(ChecksumHasher& hasher) const {
    hasher.write_u8(tag);
    // An idle order writes 0 whatever its tile holds, so two orders that compare equal also write
    // the same bytes.
    hasher.write_u32(tag == kMoveTo ? tile : 0u);
}

void Cargo::write_checksum(ChecksumHasher& hasher) const {
    hasher.write_u32(amount);
    hasher.write_bool(full);
}

void Docking::write_checksum(ChecksumHasher& hasher) const {
    hasher.write_u32(ticks_left);
    hasher.write_u32(exit_tile);
}

// Writes all four fields for either tag, with the unused ones as zero: tile 130 gives 0, 130, 0, 0
// and offset (-1, 2) gives 1, 0, 255, 2.
void Rally::write_checksum(ChecksumHasher& hasher) const {
    const bool is_offset = tag == kOffset;
    hasher.write_u8(tag);
    hasher.write_u32(is_offset ? 0u : tile);
    write_byte_of_i8(hasher, is_offset ? dx : std::int8_t{0});
    write_byte_of_i8(hasher, is_offset ? dy : std::int8_t{0});
}

void Cooldown::write_checksum(ChecksumHasher& hasher) const { hasher.write_u32(ticks); }

void Treasury::write_checksum(ChecksumHasher& hasher) const {
    hasher.write_u8(player);
    hasher.write_u32(credits);
    hasher.write_u32(harvested);
    hasher.write_u32(produced);
}

std::uint8_t Field::take(std::uint32_t tile, std::uint8_t at_most) {
    if (tile >= amounts.size()) return 0;
    // Taking at most what is there keeps the 8-bit subtraction from wrapping: asking for 5 from a
    // tile with 3 returns 3 and leaves 0.
    const std::uint8_t taken = std::min(at_most, amounts[tile]);
    amounts[tile] = static_cast<std::uint8_t>(amounts[tile] - taken);
    return taken;
}

std::uint64_t Field::total() const {
    // Summed in 64 bits, as the total of many tiles soon exceeds the 8 bits of a single amount.
    std::uint64_t sum = 0;
    for (const std::uint8_t amount : amounts) sum += amount;
    return sum;
}

void Field::write_checksum(ChecksumHasher& hasher) const {
    // The width is hashed as well, because the same amounts in rows of another length are a
    // different map.
    hasher.write_u32(width);
    write_len(hasher, amounts.size());
    hasher.write_bytes(std::span<const std::uint8_t>(amounts));
}

void Shot::write_checksum(ChecksumHasher& hasher) const {
    source.write_checksum(hasher);
    target.write_checksum(hasher);
    hasher.write_u8(warhead);
    hasher.write_i32(damage);
    hasher.write_f32(splash);
    hasher.write_u32(ticks_left);
}

void AttackTarget::write_checksum(ChecksumHasher& hasher) const { target.write_checksum(hasher); }

void SalvoState::write_checksum(ChecksumHasher& hasher) const { hasher.write_u32(shots_left); }

void Stance::write_checksum(ChecksumHasher& hasher) const { hasher.write_u8(stance); }

// A marker has no fields, so there is nothing to write.
void Repairing::write_checksum(ChecksumHasher&) const {}

void ProductionQueue::write_checksum(ChecksumHasher& hasher) const {
    write_len(hasher, entries.size());
    for (const QueueEntry& entry : entries) {
        hasher.write_u8(entry.post);
        // Tag and kind are both needed: kind 1 is a Raffinerie under the building tag and a Panzer
        // under the unit tag.
        hasher.write_u8(entry.what.tag);
        hasher.write_u8(entry.what.kind);
        hasher.write_u32(entry.steps);
        hasher.write_u32(entry.paid);
        hasher.write_u16(entry.fraction);
    }
    // The flag separates no rally point (0, 0) from a rally point on tile 0 (1, 0).
    hasher.write_u8(rally ? 1 : 0);
    hasher.write_u32(rally.value_or(0u));
}

}  // namespace morvane::parts
