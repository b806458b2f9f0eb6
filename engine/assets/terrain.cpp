/*
 * Builds a map from loose parts and answers questions about the finished grid. The factory runs
 * all its checks before it fills an object, and the queries lean on them: they index tiles without
 * testing the ranges of stored starts again. Both reachability questions run one flood from the
 * first start and read its flags. The checksum feeds every field to a hasher in a fixed order.
 */
#include "engine/assets/terrain.hpp"

#include <fmt/format.h>

namespace engine_assets::terrain {

using engine_core::EngineError;
using engine_core::ErrorCode;

std::string_view ground_word(Ground ground) {
    switch (ground) {
        case Ground::Earth: return "earth";
        case Ground::Sand: return "sand";
        case Ground::Rubble: return "rubble";
        case Ground::Cliff: return "cliff";
        case Ground::Water: return "water";
        case Ground::Tree: return "tree";
        case Ground::Road: return "road";
    }
    // Reached only by a value outside the enumerators, such as a cast byte of 9, which therefore
    // reads as earth.
    return "earth";
}

namespace {

EngineError refuse(std::string message) {
    return EngineError(ErrorCode::MapParseFailed, std::move(message));
}

// Checks a list of tile indices. Blossoms must be strictly ascending, which also
// rules out repeats; starts may come in any order but must not repeat.
Result<void> check_index_list(const std::vector<std::uint32_t>& list, std::uint64_t tiles,
                              std::string_view what, bool strictly_ascending) {
    // An empty list passes here; from_parts deals with missing starts before this call and with
    // missing blossoms after it.
    if (list.empty()) return {};
    auto out_of_range = [&](std::uint32_t entry) {
        return refuse(fmt::format("a {} names tile {}, but the map holds only {} tiles", what,
                                  entry, tiles));
    };
    if (strictly_ascending) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] >= tiles) return out_of_range(list[i]);
            // Comparing neighbours is enough to find repeats in an ascending list: 4, 9, 9 is
            // refused at the third entry, since 9 <= 9.
            if (i > 0 && list[i] <= list[i - 1]) {
                return refuse(fmt::format("the {} list is not strictly ascending: {} then {}", what,
                                          list[i - 1], list[i]))
                    .with_hint("a canonical order means one map has exactly one text form");
            }
        }
        return {};
    }
    // The whole list is range-checked before the second pass, because seen[entry] is not
    // bounds-checked. An out-of-range entry is thus reported ahead of an earlier repeat: with 100
    // tiles, the list 5, 5, 999 names 999.
    for (std::uint32_t entry : list) {
        if (entry >= tiles) return out_of_range(entry);
    }
    // One pass over a flag per tile: the first entry whose tile was already seen
    // is the first entry that repeats an earlier one.
    std::vector<bool> seen(static_cast<std::size_t>(tiles), false);
    for (std::uint32_t entry : list) {
        if (seen[entry]) return refuse(fmt::format("tile {} is named twice as a {}", entry, what));
        seen[entry] = true;
    }
    return {};
}

}  // namespace

Result<Terrain> Terrain::from_parts(std::uint32_t width, std::uint32_t height,
                                    std::uint32_t players, std::uint64_t seed,
                                    std::vector<Ground> ground, std::vector<std::uint8_t> amounts,
                                    std::vector<std::uint32_t> starts,
                                    std::vector<std::uint32_t> blossoms) {
    // This bound also keeps later 32-bit arithmetic from wrapping: two edges of 1024 give
    // 1,048,576 tiles, so tile_count() and the neighbour sums in flood_from fit easily.
    if (width < 1 || width > kMaxEdge || height < 1 || height > kMaxEdge) {
        return refuse(fmt::format("a map is {}x{} tiles, outside the accepted 1..={} on each edge",
                                  width, height, kMaxEdge))
            .with_hint("the game itself generates edges of 48 to 192");
    }
    const std::uint64_t tiles = std::uint64_t{width} * std::uint64_t{height};
    // Both grids must match the tile count exactly, since every later lookup uses one index for
    // ground and amount alike.
    if (ground.size() != tiles || amounts.size() != ground.size()) {
        return refuse(fmt::format("a {}x{} map holds {} tiles, but {} ground and {} morvane values "
                                  "were given",
                                  width, height, tiles, ground.size(), amounts.size()));
    }
    if (players == 0 || players != starts.size()) {
        return refuse(fmt::format("the map says {} players but names {} start positions", players,
                                  starts.size()))
            .with_hint("one start position per player, and at least one player");
    }
    for (std::uint8_t amount : amounts) {
        if (amount > kMaxAmount) {
            return refuse(fmt::format("a morvane amount of {} is above the maximum of {}", amount,
                                      kMaxAmount));
        }
    }
    // A Ground read from outside (a cast byte) must still be one of the kinds.
    for (Ground g : ground) {
        if (static_cast<std::uint8_t>(g) >= kGroundKindCount) {
            engine_core::panic("a ground kind is always one of the seven kinds");
        }
    }
    ENGINE_TRY(check_index_list(starts, tiles, "start position", false));
    ENGINE_TRY(check_index_list(blossoms, tiles, "morvane blossom", true));
    // Needs its own test because check_index_list accepts an empty list.
    if (blossoms.empty()) {
        return refuse("a map names no morvane blossoms at all")
            .with_hint("blossoms are the growth centres; a map without any has no economy");
    }
    // Filled only after every check has passed, so a refused map never exists as an object, not
    // even in part.
    Terrain t;
    t.width_ = width;
    t.height_ = height;
    t.players_ = players;
    t.seed_ = seed;
    t.ground_ = std::move(ground);
    t.amounts_ = std::move(amounts);
    t.starts_ = std::move(starts);
    t.blossoms_ = std::move(blossoms);
    return t;
}

// Depth-first search with an explicit stack, so a large open map cannot exhaust the call stack. A
// tile is flagged when it is pushed, not when it is popped; each tile therefore enters the stack
// at most once, even when several neighbours touch it.
std::vector<std::uint8_t> Terrain::flood_from(std::uint32_t start) const {
    const std::uint32_t tiles = tile_count();
    std::vector<std::uint8_t> reached(tiles, 0);
    // The range test must stay first, as it protects the ground_ lookup beside it.
    if (start >= tiles || ground_blocks(ground_[start])) return reached;
    // Each stack entry carries its column, so no tile index is ever divided.
    struct Entry {
        std::uint32_t tile;
        std::uint32_t x;
    };
    std::vector<Entry> stack;
    stack.reserve(1024);
    reached[start] = 1;
    stack.push_back({start, start % width_});
    auto visit = [&](std::uint32_t tile, std::uint32_t x) {
        if (!reached[tile] && !ground_blocks(ground_[tile])) {
            reached[tile] = 1;
            stack.push_back({tile, x});
        }
    };
    while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        // The column tests stop a step from wrapping into another row. On a map 5 wide, tile 4 has
        // x = 4, and without the test its right neighbour would be tile 5, the start of the next
        // row.
        if (e.x + 1 < width_) visit(e.tile + 1, e.x + 1);
        if (e.x > 0) visit(e.tile - 1, e.x - 1);
        // The vertical steps need only the index. On a 5x3 map, tile 12 plus 5 is 17, beyond the
        // 15 tiles, so nothing lies below; tile 3 is less than 5, so the unsigned subtraction for
        // the row above is skipped.
        if (e.tile + width_ < tiles) visit(e.tile + width_, e.x);
        if (e.tile >= width_) visit(e.tile - width_, e.x);
    }
    return reached;
}

std::uint32_t Terrain::reachable_tiles() const {
    // Calling front() on an empty vector is undefined, hence the test, although from_parts accepts
    // no map without starts.
    if (starts_.empty()) return 0;
    std::uint32_t count = 0;
    // Flags are 0 or 1, so their sum is the number of reached tiles; a first start on blocking
    // ground gives 0.
    for (std::uint8_t flag : flood_from(starts_.front())) count += flag;
    return count;
}

// One flood settles all pairs, because steps work in both directions: starts that each connect to
// the first also connect to one another. If the first start stands on blocking ground, even its
// own flag is 0 and the answer is false.
bool Terrain::starts_are_mutually_reachable() const {
    if (starts_.empty()) return false;
    const auto reached = flood_from(starts_.front());
    for (std::uint32_t start : starts_) {
        if (!reached[start]) return false;
    }
    return true;
}

std::uint64_t Terrain::morvane_total() const {
    std::uint64_t total = 0;
    for (std::uint8_t amount : amounts_) total += amount;
    return total;
}

std::uint64_t Terrain::morvane_tile_count() const {
    std::uint64_t count = 0;
    for (std::uint8_t amount : amounts_) count += amount != 0 ? 1 : 0;
    return count;
}

// Each list is preceded by its length as 64 bits, which marks where one list ends and the next
// begins, and keeps the fed width independent of the platform's size_t. Reordering or resizing a
// field changes what the hasher receives, so checksums stored earlier would no longer be
// comparable.
void Terrain::write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
    hasher.write_u32(width_);
    hasher.write_u32(height_);
    hasher.write_u32(players_);
    hasher.write_u64(seed_);
    hasher.write_u64(ground_.size());
    for (Ground g : ground_) hasher.write_u8(static_cast<std::uint8_t>(g));
    hasher.write_u64(amounts_.size());
    for (std::uint8_t amount : amounts_) hasher.write_u8(amount);
    hasher.write_u64(starts_.size());
    for (std::uint32_t start : starts_) hasher.write_u32(start);
    hasher.write_u64(blossoms_.size());
    for (std::uint32_t blossom : blossoms_) hasher.write_u32(blossom);
}

engine_core::checksum::Checksum Terrain::checksum() const {
    engine_core::checksum::ChecksumHasher hasher;
    write_checksum(hasher);
    return engine_core::checksum::Checksum{hasher.finish()};
}

}  // namespace engine_assets::terrain
