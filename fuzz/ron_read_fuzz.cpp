// Feeds arbitrary bytes to the RON reader; whatever reads must write and read back
// to the same value, and every container must give through its accessors as many
// children as a walk that keeps none of them counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_read.hpp"
#include "engine/core/ron_write.hpp"

namespace ron = engine_core::ron;

namespace {

void visit(const ron::Decoder& d, const ron::Value& v) {
    (void)d.integer<std::uint8_t>(v);
    (void)d.integer<std::int64_t>(v);
    (void)d.f32(v);
    (void)d.character(v);
    (void)d.option(v);
    static constexpr std::string_view kNames[] = {"a", "b"};
    (void)d.fields(v, "S", kNames, ron::Unknown::Refuse);
    (void)d.variant(v, "E", kNames);
    (void)d.newtype_struct(v, "T");
    (void)d.unit_struct(v, "U");
    const std::size_t counted = ron::child_count(v);
    if (v.items().size() + v.fields().size() + v.entries().size() != counted) std::abort();
    for (const auto& item : v.items()) visit(d, item);
    for (const auto& f : v.fields()) visit(d, f.value);
    for (const auto& e : v.entries()) {
        visit(d, e.key);
        visit(d, e.value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = ron::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!doc.ok()) return 0;
    const ron::Decoder d(doc->extensions);
    visit(d, doc->root);
    const std::string text = ron::to_pretty(doc->root);
    auto again = ron::parse(text);
    if (!again.ok() || !ron::same_content(doc->root, again->root)) std::abort();
    return 0;
}
