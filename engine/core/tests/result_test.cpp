/*
 * Checks that moving a Result never turns a failure into a success or the reverse, and that errors
 * pass through ENGINE_TRY unchanged. The move tests run the same table of moves for each value
 * type, then look at both the new owner and the moved-from object.
 */
#include "engine/core/result.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

EngineError failure() {
    return EngineError(ErrorCode::InvalidArgument, "refused").with_hint("h");
}

// Each way a result can be moved from; `from` is left moved-from, the new owner returned.
template <typename T>
struct MoveCase {
    const char* what;
    // Takes the source by reference so that the caller can still inspect it after the move.
    std::function<Result<T>(Result<T>& from)> move;
};

// `success` fills the target of one assignment case, since a generic T offers no value to make up
// here.
template <typename T>
std::vector<MoveCase<T>> move_cases(Result<T> success) {
    return {
        {"move construction", [](Result<T>& from) { return Result<T>(std::move(from)); }},
        {"move assignment over a success",
         [success](Result<T>& from) {
             Result<T> to = success;
             to = std::move(from);
             return to;
         }},
        {"move assignment over a failure",
         [](Result<T>& from) {
             // Starts with a different code and message, so anything left over from the old error
             // would show in the text comparison.
             Result<T> to = EngineError(ErrorCode::IoReadFailed, "other");
             to = std::move(from);
             return to;
         }},
    };
}

}  // namespace

TEST(Result, AMovedFromFailureStaysAFailure) {
    for (const auto& c : move_cases<void>(Result<void>())) {
        Result<void> from = failure();
        const Result<void> to = c.move(from);
        ASSERT_FALSE(to.ok()) << c.what;
        EXPECT_EQ(to.error().to_text(), failure().to_text()) << c.what;
        ASSERT_FALSE(from.ok()) << c.what;
        EXPECT_FALSE(static_cast<bool>(from)) << c.what;
        // The source is checked for its state and code but not its message, whose text may have
        // gone to the new owner.
        EXPECT_EQ(from.error().code(), ErrorCode::InvalidArgument) << c.what;
    }
    for (const auto& c : move_cases<int>(Result<int>(7))) {
        Result<int> from = failure();
        const Result<int> to = c.move(from);
        ASSERT_FALSE(to.ok()) << c.what;
        EXPECT_EQ(to.error().to_text(), failure().to_text()) << c.what;
        ASSERT_FALSE(from.ok()) << c.what;
        EXPECT_EQ(from.error().code(), ErrorCode::InvalidArgument) << c.what;
    }
}

TEST(Result, AMovedFromSuccessStaysASuccess) {
    for (const auto& c : move_cases<void>(Result<void>())) {
        Result<void> from;
        EXPECT_TRUE(c.move(from).ok()) << c.what;
        EXPECT_TRUE(from.ok()) << c.what;
    }
}

TEST(Result, ErrorsPropagateThroughTry) {
    auto inner = [](bool fail) -> Result<void> {
        if (fail) return failure();
        return {};
    };
    auto outer = [&](bool fail) -> Result<void> {
        // On failure this returns from the lambda at once; otherwise the success below is reached.
        ENGINE_TRY(inner(fail));
        return {};
    };
    EXPECT_TRUE(outer(false).ok());
    ASSERT_FALSE(outer(true).ok());
    EXPECT_EQ(outer(true).error().to_text(), failure().to_text());
}
