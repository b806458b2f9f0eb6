// Throughput of the checksum hasher over 64 MiB, against a plain FNV-1a loop
// over the same bytes as the yardstick.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/checksum.hpp"

namespace {

using engine_core::checksum::ChecksumHasher;

// This must stay a multiple of 4, because BM_HasherWriteU32 reads whole 4-byte words up to the
// end.
constexpr std::size_t kBytes = 64u * 1024u * 1024u;

// The buffer is filled on the first call and then shared, so the three benchmarks hash identical
// bytes. Each fetches it before its loop, outside the timing.
const std::vector<std::uint8_t>& data() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kBytes);
        // The start value must not be zero: the shifts and xors below turn zero into zero again,
        // and the buffer would hold nothing else.
        std::uint32_t x = 0x12345678u;
        for (auto& v : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            v = static_cast<std::uint8_t>(x);
        }
        return b;
    }();
    return bytes;
}

void BM_PlainFnv1a(benchmark::State& state) {
    const auto& bytes = data();
    for (auto _ : state) {
        std::uint64_t h = engine_core::checksum::kOffsetBasis;
        // FNV-1a xors the byte in before it multiplies. Each step needs the previous h, so the
        // bytes are handled strictly one after another.
        for (std::uint8_t b : bytes) h = (h ^ b) * engine_core::checksum::kPrime;
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

void BM_HasherWriteBytes(benchmark::State& state) {
    const auto& bytes = data();
    for (auto _ : state) {
        ChecksumHasher hasher;
        hasher.write_bytes(std::span<const std::uint8_t>(bytes));
        benchmark::DoNotOptimize(hasher.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

void BM_HasherWriteU32(benchmark::State& state) {
    const auto& bytes = data();
    for (auto _ : state) {
        ChecksumHasher hasher;
        // One iteration makes 16777216 write_u32 calls, so this measures the cost of many small
        // writes where BM_HasherWriteBytes makes a single large one.
        for (std::size_t i = 0; i < kBytes; i += 4) {
            std::uint32_t v;
            // Copying with memcpy avoids reading the byte buffer through a uint32_t pointer, which
            // the aliasing rules forbid. The value takes the machine's own byte order.
            std::memcpy(&v, &bytes[i], 4);
            hasher.write_u32(v);
        }
        benchmark::DoNotOptimize(hasher.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

BENCHMARK(BM_PlainFnv1a)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HasherWriteBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HasherWriteU32)->Unit(benchmark::kMillisecond);

}  // namespace
