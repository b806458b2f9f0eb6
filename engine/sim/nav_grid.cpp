/*
 * Builds, edits, hashes and stores a grid of one-byte cell costs, held as one flat array beside
 * its width, height and a revision counter. The counter moves when set_cost really changes a cell.
 * It goes into the compact form but not into the checksum, so grids that reach equal costs through
 * different edits hash alike.
 */
#include "engine/sim/nav.hpp"

namespace engine_sim::nav {

std::optional<NavGrid> NavGrid::filled(std::uint32_t width, std::uint32_t height,
                                       std::uint8_t cost) {
    if (width == 0 || height == 0 || cost == 0) return std::nullopt;
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and slip past the limit
    // below.
    const std::uint64_t n = static_cast<std::uint64_t>(width) * height;
    // Every cell must have a 32-bit index.
    if (n > kNoCell) return std::nullopt;
    NavGrid grid;
    grid.width = width;
    grid.height = height;
    grid.cells.assign(static_cast<std::size_t>(n), cost);
    return grid;
}

void NavGrid::set_cost(std::uint32_t cell, std::uint8_t cost) {
    if (cell >= cells.size()) return;
    if (cells[cell] == cost) return;
    cells[cell] = cost;
    ++revision;
}

void NavGrid::write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
    hasher.write_u32(width);
    hasher.write_u32(height);
    hasher.write_u32(static_cast<std::uint32_t>(cells.size()));
    hasher.write_bytes(std::span<const std::uint8_t>(cells.data(), cells.size()));
}

void NavGrid::write_compact(engine_core::compact::Writer& writer) const {
    writer.u32(width);
    writer.u32(height);
    writer.byte_list(std::span<const std::uint8_t>(cells.data(), cells.size()));
    writer.u64(revision);
}

engine_core::Result<NavGrid> NavGrid::read_compact(engine_core::compact::Reader& reader) {
    NavGrid grid;
    // The reads follow the order of write_compact; the first that fails returns its error and
    // drops the partly filled grid.
    ENGINE_TRY_ASSIGN(grid.width, reader.u32());
    ENGINE_TRY_ASSIGN(grid.height, reader.u32());
    ENGINE_TRY_ASSIGN(grid.cells, reader.byte_list());
    ENGINE_TRY_ASSIGN(grid.revision, reader.u64());
    return grid;
}

}  // namespace engine_sim::nav
