#pragma once
// Result<T>: the value of a fallible operation, or the EngineError that stopped it.
// No exception crosses an API of this tree; library exceptions are caught at the
// edge and turned into an EngineError.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/core/error.hpp"
#include "engine/core/panic.hpp"

namespace engine_core {

using error::EngineError;

template <typename T>
class [[nodiscard]] Result {
  public:
    using value_type = T;

    Result(const T& value) : data_(std::in_place_index<0>, value) {}
    Result(T&& value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(EngineError error) : data_(std::in_place_index<1>, std::move(error)) {}
    template <typename U,
              typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                          !std::is_same_v<std::decay_t<U>, T> &&
                                          !std::is_same_v<std::decay_t<U>, EngineError> &&
                                          !std::is_same_v<std::decay_t<U>, Result>>>
    Result(U&& value) : data_(std::in_place_index<0>, T(std::forward<U>(value))) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        check();
        return std::get<0>(data_);
    }
    const T& value() const& {
        check();
        return std::get<0>(data_);
    }
    T&& value() && {
        check();
        return std::get<0>(std::move(data_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const EngineError& error() const& {
        if (ok()) panic("Result::error called on a value");
        return std::get<1>(data_);
    }
    EngineError&& error() && {
        if (ok()) panic("Result::error called on a value");
        return std::get<1>(std::move(data_));
    }

    T value_or(T fallback) const& { return ok() ? std::get<0>(data_) : std::move(fallback); }

  private:
    void check() const {
        if (!ok()) panic("Result::value called on an error: " + std::get<1>(data_).to_text());
    }
    std::variant<T, EngineError> data_;
};

// The error is kept out of line: a successful result is one null pointer, so
// the hot paths that return nothing but success (an entity world's insert, say)
// neither build nor clear room for an error they almost never carry.
//
// Moving a failure copies its error instead of taking it, so the result moved from
// still reports the same failure (as a moved-from Result<T> does) rather than a
// success that never happened. Only a failure pays for the copy; a success moves as
// the one null pointer it is.
template <>
class [[nodiscard]] Result<void> {
  public:
    using value_type = void;
    Result() = default;
    Result(EngineError error) : error_(std::make_unique<EngineError>(std::move(error))) {}
    Result(const Result& other) : error_(copy_of(other)) {}
    Result& operator=(const Result& other) {
        if (this != &other) error_ = copy_of(other);
        return *this;
    }
    Result(Result&& other) noexcept : error_(copy_of(other)) {}
    Result& operator=(Result&& other) noexcept {
        if (this != &other) error_ = copy_of(other);
        return *this;
    }
    ~Result() = default;

    bool ok() const { return error_ == nullptr; }
    explicit operator bool() const { return ok(); }
    void value() const {
        if (error_) panic("Result::value called on an error: " + error_->to_text());
    }
    const EngineError& error() const& {
        if (!error_) panic("Result::error called on a value");
        return *error_;
    }
    EngineError&& error() && {
        if (!error_) panic("Result::error called on a value");
        return std::move(*error_);
    }

  private:
    static std::unique_ptr<EngineError> copy_of(const Result& other) {
        return other.error_ ? copy_error(*other.error_) : nullptr;
    }
    // Out of line, so that a move of a success compiles to a test and a store.
    [[gnu::cold, gnu::noinline]] static std::unique_ptr<EngineError> copy_error(
        const EngineError& error) {
        return std::make_unique<EngineError>(error);
    }
    std::unique_ptr<EngineError> error_;
};

template <typename T>
T expect(Result<T> result, std::string_view sentence,
         SourceLocation where = SourceLocation::current()) {
    if (!result.ok()) panic(std::string(sentence) + ": " + result.error().to_text(), where);
    if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

}  // namespace engine_core

// Propagates the error of a Result<void> expression.
#define ENGINE_TRY(expr)                                                            \
    do {                                                                            \
        auto engine_try_result_ = (expr);                                           \
        if (!engine_try_result_.ok()) return std::move(engine_try_result_).error(); \
    } while (0)

#define ENGINE_CONCAT_INNER_(a, b) a##b
#define ENGINE_CONCAT_(a, b) ENGINE_CONCAT_INNER_(a, b)
// ENGINE_TRY_ASSIGN(auto x, expr): declares x from the value of expr or propagates its error.
#define ENGINE_TRY_ASSIGN(decl, expr) \
    ENGINE_TRY_ASSIGN_IMPL_(ENGINE_CONCAT_(engine_try_tmp_, __LINE__), decl, expr)
#define ENGINE_TRY_ASSIGN_IMPL_(tmp, decl, expr)  \
    auto tmp = (expr);                            \
    if (!tmp.ok()) return std::move(tmp).error(); \
    decl = std::move(tmp).value()
