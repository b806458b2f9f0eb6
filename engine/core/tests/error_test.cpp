/*
 * Checks how an EngineError is built up by chained calls and turned into text, JSON and debug
 * forms, and how a Result carries one to its caller. The text form shows code, message and hint,
 * while JSON also carries file, line and asset when they are set. Two small functions at the end
 * form a call chain for the Result test.
 */
#include "engine/core/error.hpp"

#include <gtest/gtest.h>

#include "engine/core/result.hpp"

using engine_core::EngineError;
using engine_core::ErrorCode;

TEST(EngineError, TextFormWithoutHintIgnoresContext) {
    auto e = EngineError(ErrorCode::InvalidArgument, "bad value")
                 .with_file("a.ron", 3)
                 .with_asset("x");
    EXPECT_EQ(e.to_text(), "[INVALID_ARGUMENT] bad value");
}

TEST(EngineError, EmptyHintCountsAsSet) {
    // A hint that is set but empty still prints its parentheses and its JSON key, so being set
    // cannot be judged by the string's length.
    auto e = EngineError(ErrorCode::IoReadFailed, "m").with_hint("");
    EXPECT_EQ(e.to_text(), "[IO_READ_FAILED] m ()");
    EXPECT_EQ(e.to_json(), R"({"level":"error","code":"IO_READ_FAILED","message":"m","hint":""})");
}

TEST(EngineError, ContextOperationsReplace) {
    auto e = EngineError(ErrorCode::MapParseFailed, "m")
                 .with_hint("one")
                 .with_hint("two")
                 .with_file("f1", 1)
                 .with_file("f2", 2);
    EXPECT_EQ(e.hint(), "two");
    EXPECT_EQ(e.file(), "f2");
    EXPECT_EQ(e.line(), 2u);
}

TEST(EngineError, JsonKeyOrderAndEscaping) {
    auto asset_only = EngineError(ErrorCode::AssetMissing, "m").with_asset("a");
    EXPECT_EQ(asset_only.to_json(),
              R"({"level":"error","code":"ASSET_MISSING","message":"m","asset":"a"})");
    // The hint is set first and the file last, yet the JSON below puts file and line before asset
    // and hint: the key order is fixed, not that of the calls.
    auto full = EngineError(ErrorCode::SceneInvalid, "say \"hi\"\nnow\x01")
                    .with_hint("h")
                    .with_asset("as")
                    .with_file("f", 7);
    EXPECT_EQ(full.to_json(),
              R"({"level":"error","code":"SCENE_INVALID","message":"say \"hi\"\nnow\u0001","file":"f","line":7,"asset":"as","hint":"h"})");
    // The text form leaves quotes, the newline and the control byte as they are; only JSON escapes
    // them.
    EXPECT_EQ(full.to_text(), "[SCENE_INVALID] say \"hi\"\nnow\x01 (h)");
}

TEST(EngineError, EveryCodeHasItsNames) {
    // Entry i must name the code whose value is i. A new code needs its name here at the same
    // position, since the loop below runs up to kErrorCodeCount.
    const char* names[] = {
        "GPU_NO_ADAPTER", "GPU_DEVICE_FAILED", "IMAGE_SIZE_MISMATCH", "IMAGE_DECODE_FAILED",
        "IO_READ_FAILED", "IO_WRITE_FAILED", "ASSET_MISSING", "GOLDEN_MISSING",
        "GPU_CONTEXT_BUSY", "INVALID_DIMENSIONS", "INVALID_TICK_RATE", "INVALID_ARGUMENT",
        "ENTITY_NOT_FOUND", "TOO_MANY_COMPONENT_TYPES", "COMPONENT_NOT_REGISTERED",
        "RECORD_PARSE_FAILED", "RECORD_OUT_OF_ORDER", "REPLAY_MISMATCH", "RUN_TOO_STILL",
        "SYSTEM_NAME_DUPLICATE", "MAP_PARSE_FAILED", "SCENE_PARSE_FAILED", "SCENE_INVALID",
        "ASSET_ROOT_MISSING", "ASSET_PATH_ESCAPES_ROOT", "BAKE_REFUSED", "BAKED_ASSET_CORRUPT",
        "BAKED_ASSET_STALE", "WINDOW_UNAVAILABLE", "GAME_MISSING", "MAP_NOT_PLAYABLE",
        "IMAGE_DECRYPT_FAILED", "LOCALE_PARSE_FAILED", "SETTINGS_PARSE_FAILED",
        "SNAPSHOT_SCHEMA_MISMATCH", "ASSET_DECRYPT_FAILED", "GPU_DEVICE_LOST"};
    for (int i = 0; i < engine_core::error::kErrorCodeCount; ++i) {
        auto code = static_cast<ErrorCode>(i);
        EXPECT_EQ(engine_core::error::code_name(code), names[i]);
        EXPECT_EQ(EngineError(code, "m").to_json(),
                  std::string(R"({"level":"error","code":")") + names[i] + R"(","message":"m"})");
    }
    EXPECT_EQ(engine_core::error::code_variant_name(ErrorCode::InvalidTickRate), "InvalidTickRate");
    EXPECT_NE(EngineError(ErrorCode::InvalidTickRate, "x").to_debug().find("InvalidTickRate"),
              std::string::npos);
}

namespace {
engine_core::Result<int> half(int v) {
    // Any non-zero remainder counts as odd, so negative odd numbers fail too.
    if (v % 2) return EngineError(ErrorCode::InvalidArgument, "odd");
    return v / 2;
}
engine_core::Result<int> quarter(int v) {
    // Goes on with the halved value only when half succeeded; otherwise its error becomes the
    // result of quarter.
    ENGINE_TRY_ASSIGN(int h, half(v));
    return half(h);
}
}  // namespace

TEST(Result, PropagatesErrors) {
    EXPECT_EQ(*quarter(8), 2);
    // Here 6 halves to 3, and the second call of half fails on that.
    EXPECT_EQ(quarter(6).error().message(), "odd");
    // The expected output is a regular expression, hence the escaped brackets around the code.
    EXPECT_DEATH((void)engine_core::expect(half(3), "must be even"),
                 "must be even: \\[INVALID_ARGUMENT\\] odd");
}
