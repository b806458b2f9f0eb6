// Drives the compact reader with a byte-chosen sequence of reads. Every value read is
// written again in its shortest form; reading those bytes with the same sequence and
// writing once more must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/core/compact.hpp"

namespace compact = engine_core::compact;

namespace {

// One read of kind `op`, copied to `w`; false when the read fails.
bool copy_one(compact::Reader& r, compact::Writer& w, std::uint8_t op) {
    switch (op % 9) {
        case 0: { auto v = r.u32(); if (!v.ok()) return false; w.u32(*v); return true; }
        case 1: { auto v = r.u64(); if (!v.ok()) return false; w.u64(*v); return true; }
        case 2: { auto v = r.i32(); if (!v.ok()) return false; w.i32(*v); return true; }
        case 3: { auto v = r.i64(); if (!v.ok()) return false; w.i64(*v); return true; }
        case 4: { auto v = r.f32(); if (!v.ok()) return false; w.f32(*v); return true; }
        case 5: { auto v = r.boolean(); if (!v.ok()) return false; w.boolean(*v); return true; }
        case 6: { auto v = r.text(); if (!v.ok()) return false; w.text(*v); return true; }
        case 7: { auto v = r.byte_list(); if (!v.ok()) return false; w.byte_list(*v); return true; }
        default: { auto v = r.u16(); if (!v.ok()) return false; w.u16(*v); return true; }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first bytes pick the reads, the rest is the input.
    const std::size_t op_count = data[0] % 16;
    if (size < 1 + op_count) return 0;
    const std::span<const std::uint8_t> ops(data + 1, op_count);
    compact::Reader r(std::span<const std::uint8_t>(data + 1 + op_count, size - 1 - op_count));
    compact::Writer w;
    std::size_t done = 0;
    while (done < ops.size() && copy_one(r, w, ops[done])) ++done;

    const auto first = std::move(w).take();
    compact::Reader back(first);
    compact::Writer again;
    for (std::size_t i = 0; i < done; ++i) {
        if (!copy_one(back, again, ops[i])) std::abort();
    }
    if (!back.at_end() || again.bytes() != first) std::abort();
    return 0;
}
