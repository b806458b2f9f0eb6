#pragma once
// What one sprite picture shows: a unit kind, a building kind, or a resource
// field of some level and variant. The painted sheet, the prerendered lookup and
// the sprite feeds all name their pictures by it.

#include <cstdint>

namespace morvane::look {

class Thing {
public:
    enum class Tag : std::uint8_t { Unit = 0, Building = 1, Field = 2 };

    static constexpr Thing unit(std::uint8_t kind) { return Thing(Tag::Unit, kind, 0); }
    static constexpr Thing building(std::uint8_t kind) { return Thing(Tag::Building, kind, 0); }
    static constexpr Thing field(std::uint8_t level, std::uint32_t variant) {
        return Thing(Tag::Field, level, variant);
    }

    constexpr Tag tag() const { return static_cast<Tag>(bits & 0xffu); }
    /// The unit or building kind, or the field's level.
    constexpr std::uint8_t kind() const { return static_cast<std::uint8_t>((bits >> 8) & 0xffu); }
    /// The field's variant; 0 for units and buildings.
    constexpr std::uint32_t variant() const { return static_cast<std::uint32_t>(bits >> 32); }

    /// Tag in the lowest byte, kind in the next, variant in the upper 32 bits.
    std::uint64_t bits = 0;

    friend constexpr bool operator==(const Thing&, const Thing&) = default;

private:
    constexpr Thing(Tag tag, std::uint8_t kind, std::uint32_t variant)
        : bits(static_cast<std::uint64_t>(tag) | (static_cast<std::uint64_t>(kind) << 8) |
               (static_cast<std::uint64_t>(variant) << 32)) {}
};

/// The message of the broken invariant "a field picture asked of the painted sheet".
inline constexpr const char* kFieldNeverPainted =
    "Morvane wird nur gebacken gezeichnet (baked_slot), nie im Hauptblatt";

}  // namespace morvane::look
