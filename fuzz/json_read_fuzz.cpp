// Feeds arbitrary bytes to the strict JSON reader and its typed access helpers; every
// container must give through its accessors as many children as a walk that keeps
// none of them counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/json_read.hpp"

namespace json = engine_core::json;

namespace {

void visit(const json::Value& v) {
    (void)json::get_int<std::uint8_t>(v);
    (void)json::get_int<std::uint64_t>(v);
    (void)json::get_int<std::int32_t>(v);
    (void)json::get_int<std::int64_t>(v);
    (void)json::get_f32(v);
    (void)json::get_string(v);
    (void)json::describe(v);
    static constexpr std::string_view kNames[] = {"kind", "tick", "at"};
    (void)json::Fields::read(v, "struct Fuzz", kNames, json::Unknown::Refuse);
    const std::size_t counted = v.size();
    if (v.items().size() + v.members().size() != counted) std::abort();
    for (const auto& item : v.items()) visit(item);
    for (const auto& m : v.members()) visit(m.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (doc.ok()) visit(*doc);
    return 0;
}
