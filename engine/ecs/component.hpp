#pragma once
// Component ids, masks, the component contract and the registry that numbers
// a world's component types in registration order.

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/lookup.hpp"
#include "engine/core/result.hpp"

namespace engine_ecs::component {

/// A component type's number in one world: its position in registration order (0..63).
using ComponentId = std::uint16_t;

/// Most component types one world can hold: a mask is one 64-bit word.
inline constexpr std::size_t kMaxComponentTypes = 64;

/// A set of component ids: bit n stands for id n. Ordered as an unsigned 64-bit number.
struct ComponentMask {
    std::uint64_t bits = 0;

    static constexpr ComponentMask of(ComponentId id) {
        return ComponentMask{std::uint64_t{1} << id};
    }

    constexpr bool contains(ComponentId id) const { return (bits >> id) & 1u; }
    /// True when every bit of `other` is set here.
    constexpr bool covers(ComponentMask other) const { return (bits & other.bits) == other.bits; }
    constexpr ComponentMask with(ComponentId id) const {
        return ComponentMask{bits | (std::uint64_t{1} << id)};
    }
    constexpr ComponentMask without(ComponentId id) const {
        return ComponentMask{bits & ~(std::uint64_t{1} << id)};
    }
    constexpr bool empty() const { return bits == 0; }
    int count() const { return __builtin_popcountll(bits); }

    /// The ids whose bits are set, ascending.
    std::vector<ComponentId> ids() const;

    constexpr bool operator==(const ComponentMask&) const = default;
    constexpr auto operator<=>(const ComponentMask&) const = default;
};

/// Debug form of an id list: "[ComponentId(0), ComponentId(3)]".
std::string debug_ids(const std::vector<ComponentId>& ids);

/// A type's process-wide identity: the address of a per-type tag. Never a typeid name.
struct TypeKey {
    const void* tag = nullptr;
    bool operator==(const TypeKey&) const = default;
};

struct TypeKeyHash {
    std::size_t operator()(TypeKey key) const noexcept { return std::hash<const void*>()(key.tag); }
};

namespace detail {
template <typename T>
struct TypeTag {
    static constexpr char tag = 0;
};
}  // namespace detail

template <typename T>
constexpr TypeKey type_key() {
    return TypeKey{&detail::TypeTag<std::remove_cvref_t<T>>::tag};
}

/// The component contract: a value type that carries its full name (namespaces and type
/// name joined by "::") and writes its own fields into the world checksum.
template <typename T>
concept Component = std::is_object_v<T> && !std::is_const_v<T> && std::is_move_constructible_v<T> &&
                    std::is_move_assignable_v<T> &&
                    requires(const T& value, engine_core::checksum::ChecksumHasher& hasher) {
    { T::name } -> std::convertible_to<std::string_view>;
    value.write_checksum(hasher);
};

/// Components that queries can hand out as copies.
template <typename T>
concept CopyableComponent = Component<T> && std::is_copy_constructible_v<T>;

class ComponentRegistry {
  public:
    ComponentRegistry() = default;

    /// T's id: the one it has, or the next one. TOO_MANY_COMPONENT_TYPES past 64 types.
    template <Component T>
    engine_core::Result<ComponentId> register_component() {
        return register_key(type_key<T>(), T::name);
    }

    /// T's id, or null when T is not registered.
    template <Component T>
    const ComponentId* find() const {
        return find(type_key<T>());
    }
    /// A scan of at most 64 keys in registration order: cheaper than hashing on the
    /// insert and get paths, which ask on every call.
    const ComponentId* find(TypeKey key) const {
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == key) return &kIds[i];
        }
        return nullptr;
    }

    /// The registered full names, indexed by component id.
    const std::vector<std::string_view>& names() const { return names_; }
    std::size_t size() const { return names_.size(); }

    engine_core::Result<ComponentId> register_key(TypeKey key, std::string_view name);

  private:
    // Every id in order, so that a lookup can hand out a pointer to its answer.
    static constexpr auto kIds = [] {
        std::array<ComponentId, kMaxComponentTypes> ids{};
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<ComponentId>(i);
        return ids;
    }();

    std::vector<std::string_view> names_;
    /// The type keys indexed by component id.
    std::vector<TypeKey> keys_;
};

}  // namespace engine_ecs::component
