// The compact binary form of the demo components: fields in declaration order,
// floats as 4 little-endian bytes, integers as varints (signed ones zigzagged).

#include "engine/sim/demo_components.hpp"

namespace engine_sim::demo {

namespace compact = engine_core::compact;
using engine_core::Result;

// No field names or count are written, so read_compact must take the same fields in the same
// order; changing one side alone misreads the bytes.
void Position::write_compact(compact::Writer& writer) const {
    writer.f32(x);
    writer.f32(y);
}
// A failed read returns its error at once, so the caller gets no half-filled Position.
Result<Position> Position::read_compact(compact::Reader& reader) {
    Position out;
    ENGINE_TRY_ASSIGN(out.x, reader.f32());
    ENGINE_TRY_ASSIGN(out.y, reader.f32());
    return out;
}

// Position, Velocity and Destination share this eight-byte layout, so the bytes do not tell them
// apart: the caller must know which type comes next.
void Velocity::write_compact(compact::Writer& writer) const {
    writer.f32(x);
    writer.f32(y);
}
Result<Velocity> Velocity::read_compact(compact::Reader& reader) {
    Velocity out;
    ENGINE_TRY_ASSIGN(out.x, reader.f32());
    ENGINE_TRY_ASSIGN(out.y, reader.f32());
    return out;
}

void Destination::write_compact(compact::Writer& writer) const {
    writer.f32(x);
    writer.f32(y);
}
Result<Destination> Destination::read_compact(compact::Reader& reader) {
    Destination out;
    ENGINE_TRY_ASSIGN(out.x, reader.f32());
    ENGINE_TRY_ASSIGN(out.y, reader.f32());
    return out;
}

// Signed because resolve_hits subtracts without a floor: five hits of 7 take 30 to -5, which
// zigzags to 9.
void Health::write_compact(compact::Writer& writer) const {
    writer.i32(current);
    writer.i32(max);
}
Result<Health> Health::read_compact(compact::Reader& reader) {
    Health out;
    ENGINE_TRY_ASSIGN(out.current, reader.i32());
    ENGINE_TRY_ASSIGN(out.max, reader.i32());
    return out;
}

void Team::write_compact(compact::Writer& writer) const { writer.u8(value); }
Result<Team> Team::read_compact(compact::Reader& reader) {
    Team out;
    ENGINE_TRY_ASSIGN(out.value, reader.u8());
    return out;
}

// Zero is a meaningful value here: it marks a projectile that expire_lifetimes despawns on its
// next call.
void Lifetime::write_compact(compact::Writer& writer) const { writer.u32(remaining); }
Result<Lifetime> Lifetime::read_compact(compact::Reader& reader) {
    Lifetime out;
    ENGINE_TRY_ASSIGN(out.remaining, reader.u32());
    return out;
}

void Cooldown::write_compact(compact::Writer& writer) const { writer.u32(remaining); }
Result<Cooldown> Cooldown::read_compact(compact::Reader& reader) {
    Cooldown out;
    ENGINE_TRY_ASSIGN(out.remaining, reader.u32());
    return out;
}

// The encoding is left to EntityId in both directions. The entity may already be dead, since
// resolve_hits leaves the Target of a projectile in place.
void Target::write_compact(compact::Writer& writer) const { entity.write_compact(writer); }
Result<Target> Target::read_compact(compact::Reader& reader) {
    Target out;
    ENGINE_TRY_ASSIGN(out.entity, EntityId::read_compact(reader));
    return out;
}

}  // namespace engine_sim::demo
