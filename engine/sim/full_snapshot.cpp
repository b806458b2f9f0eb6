/*
 * Writes and reads a full snapshot as bare values without field names, so decode must read in
 * exactly the order encode writes.
 */
#include "engine/sim/world.hpp"

namespace engine_sim::world {

void FullSnapshot::encode(engine_core::compact::Writer& writer) const {
    writer.byte_list(world);
    writer.u64(tick);
    writer.u64(rng_state);
    writer.u64(rng_increment);
    nav.write_compact(writer);
    writer.u64(seed);
    writer.u32(tick_rate_hz);
}

// The first failed read returns its error and drops the partly filled snapshot. Bytes after the
// last field are left in the reader.
engine_core::Result<FullSnapshot> FullSnapshot::decode(engine_core::compact::Reader& reader) {
    FullSnapshot out;
    // byte_list refuses a length the remaining bytes cannot hold before reserving.
    ENGINE_TRY_ASSIGN(out.world, reader.byte_list());
    ENGINE_TRY_ASSIGN(out.tick, reader.u64());
    ENGINE_TRY_ASSIGN(out.rng_state, reader.u64());
    ENGINE_TRY_ASSIGN(out.rng_increment, reader.u64());
    ENGINE_TRY_ASSIGN(out.nav, nav::NavGrid::read_compact(reader));
    ENGINE_TRY_ASSIGN(out.seed, reader.u64());
    ENGINE_TRY_ASSIGN(out.tick_rate_hz, reader.u32());
    return out;
}

}  // namespace engine_sim::world
