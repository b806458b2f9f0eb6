#pragma once
// A boxed value: an owned component value of some type together with that
// type's identity. It turns back into its type only when that type is named.
// Small values live inline, so moving a row between archetypes rarely allocates.

#include <cstddef>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/ecs/component.hpp"

namespace engine_ecs::archetype {

class BoxedValue {
  public:
    BoxedValue() = default;

    template <typename T>
    static BoxedValue of(T value) {
        using U = std::remove_cvref_t<T>;
        BoxedValue box;
        box.type_ = component::type_key<U>();
        if constexpr (fits_inline<U>()) {
            ::new (static_cast<void*>(box.inline_)) U(std::move(value));
            box.ptr_ = box.inline_;
            box.ops_ = &inline_ops<U>;
        } else {
            box.ptr_ = new U(std::move(value));
            box.ops_ = &heap_ops<U>;
        }
        return box;
    }

    BoxedValue(BoxedValue&& other) noexcept { steal(other); }
    BoxedValue& operator=(BoxedValue&& other) noexcept {
        if (this != &other) {
            reset();
            steal(other);
        }
        return *this;
    }
    BoxedValue(const BoxedValue&) = delete;
    BoxedValue& operator=(const BoxedValue&) = delete;
    ~BoxedValue() { reset(); }

    bool has_value() const { return ptr_ != nullptr; }
    component::TypeKey type() const { return type_; }

    template <typename T>
    bool holds() const {
        return holds_type(component::type_key<T>());
    }
    bool holds_type(component::TypeKey type) const { return ptr_ != nullptr && type_ == type; }

    /// Moves the value out when it is a T; none (and the box keeps its value) otherwise.
    template <typename T>
    std::optional<T> take() {
        if (!holds<T>()) return std::nullopt;
        std::optional<T> out(std::move(*static_cast<T*>(ptr_)));
        reset();
        return out;
    }

  private:
    static constexpr std::size_t kInlineSize = 48;
    static constexpr std::size_t kInlineAlign = alignof(std::max_align_t);

    template <typename U>
    static constexpr bool fits_inline() {
        return sizeof(U) <= kInlineSize && alignof(U) <= kInlineAlign &&
               std::is_nothrow_move_constructible_v<U>;
    }

    struct Ops {
        void (*destroy)(void* ptr);
        // Moves the value at `from` (inline storage) into `to` and destroys the source;
        // null for heap values, whose pointer simply changes hands.
        void (*relocate)(void* to, void* from);
    };

    template <typename U>
    static constexpr Ops inline_ops{[](void* p) { static_cast<U*>(p)->~U(); },
                                    [](void* to, void* from) {
                                        ::new (to) U(std::move(*static_cast<U*>(from)));
                                        static_cast<U*>(from)->~U();
                                    }};
    template <typename U>
    static constexpr Ops heap_ops{[](void* p) { delete static_cast<U*>(p); }, nullptr};

    void reset() {
        if (ptr_ != nullptr) ops_->destroy(ptr_);
        ptr_ = nullptr;
        ops_ = nullptr;
    }
    void steal(BoxedValue& other) {
        type_ = other.type_;
        ops_ = other.ops_;
        if (other.ptr_ == nullptr) {
            ptr_ = nullptr;
        } else if (other.ptr_ == other.inline_) {
            ops_->relocate(inline_, other.inline_);
            ptr_ = inline_;
        } else {
            ptr_ = other.ptr_;
        }
        other.ptr_ = nullptr;
        other.ops_ = nullptr;
    }

    alignas(kInlineAlign) unsigned char inline_[kInlineSize];
    void* ptr_ = nullptr;
    const Ops* ops_ = nullptr;
    component::TypeKey type_{};
};

}  // namespace engine_ecs::archetype
