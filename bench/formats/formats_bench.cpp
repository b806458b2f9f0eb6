// Reading speed of our JSON and RON readers next to nlohmann's DOM parser.
// JSON: a 10 MB JSON Lines recording, every line parsed on its own, by both readers.
// RON: a 1 MB RON document read by our reader; nlohmann reads the same data written
// as JSON (RON is not JSON, so "the same bytes" is the same content in its JSON form).
// Our readers build a large container's children on first use, so the document
// benchmarks walk every value: they measure reading the whole tree, as nlohmann does.
// Nested chains: 1 MiB of chains of 125 nested brackets around a 1 KiB string, each
// bracket spanning more than 1 KiB, read and walked whole.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json_read.hpp"
#include "engine/core/pcg32.hpp"
#include "engine/core/ron_read.hpp"

namespace {

// One recording line per command, in the mix a match produces.
std::string make_json_lines(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 256);
    std::uint64_t tick = 0;
    std::uint32_t n = 0;
    while (out.size() < target_bytes) {
        tick += n % 3;
        const std::uint32_t kind = n % 4;
        out += "{\"tick\":" + std::to_string(tick) + ",\"player\":" + std::to_string(n % 4) + ",\"command\":";
        switch (kind) {
            case 0: out += "{\"kind\":\"spawn_unit\",\"x\":" + std::to_string(n % 97) + ".25,\"y\":-" + std::to_string(n % 13) + ".5}"; break;
            case 1: out += "{\"kind\":\"move_to\",\"entity\":{\"index\":" + std::to_string(n % 500) + ",\"generation\":1},\"x\":10,\"y\":7.25}"; break;
            case 2: out += "{\"kind\":\"stop\",\"entity\":{\"index\":" + std::to_string(n % 500) + ",\"generation\":0}}"; break;
            default: out += "{\"kind\":\"game_verb\",\"verb\":5,\"target\":{\"kind\":\"entity_at\",\"at\":{\"entity\":{\"index\":17,\"generation\":2},\"cell\":" + std::to_string(n * 7 % 9216) + "}}}"; break;
        }
        out += "}\n";
        ++n;
    }
    return out;
}

std::vector<std::string_view> split_lines(const std::string& text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text.data() + start, end - start);
        start = end + 1;
    }
    return lines;
}

// The same bindings-and-prefabs content as RON and as JSON.
struct Pair {
    std::string ron;
    std::string json;
};

Pair make_documents(std::size_t target_bytes) {
    Pair p;
    p.ron = "EntityScene(\r\n    entities: [\r\n";
    p.json = "{\"entities\": [\r\n";
    for (std::uint32_t n = 0; p.ron.size() < target_bytes; ++n) {
        const std::string idx = std::to_string(n);
        p.ron += "        Prefab(\r\n            name: \"unit-" + idx + "\",\r\n            components: [\r\n"
                 "                (name: \"sim.position\", value: \"Position((" + idx + ".5, -2.0))\"),\r\n"
                 "                (name: \"sim.health\", value: \"Health(current: 30, max: 30)\"),\r\n"
                 "            ],\r\n            tile: (" + std::to_string(n % 96) + ", " + std::to_string(n % 64) + "),\r\n"
                 "            speed: 1.25,\r\n            kind: Infantry,\r\n        ),\r\n";
        if (n > 0) p.json += ",\r\n";
        p.json += "        {\r\n            \"name\": \"unit-" + idx + "\",\r\n            \"components\": [\r\n"
                  "                {\"name\": \"sim.position\", \"value\": \"Position((" + idx + ".5, -2.0))\"},\r\n"
                  "                {\"name\": \"sim.health\", \"value\": \"Health(current: 30, max: 30)\"}\r\n"
                  "            ],\r\n            \"tile\": [" + std::to_string(n % 96) + ", " + std::to_string(n % 64) + "],\r\n"
                  "            \"speed\": 1.25,\r\n            \"kind\": \"Infantry\"\r\n        }";
    }
    p.ron += "    ],\r\n)\n";
    p.json += "\r\n]}\n";
    return p;
}

// Every value of a tree, children built on the way.
std::size_t walk(const engine_core::json::Value& v) {
    std::size_t n = 1;
    for (const auto& item : v.items()) n += walk(item);
    for (const auto& member : v.members()) n += walk(member.value);
    return n;
}

std::size_t walk(const engine_core::ron::Value& v) {
    std::size_t n = 1;
    for (const auto& item : v.items()) n += walk(item);
    for (const auto& field : v.fields()) n += walk(field.value);
    for (const auto& entry : v.entries()) n += walk(entry.key) + walk(entry.value);
    return n;
}

// Chains of 125 nested brackets (`open`, `close`) around a 1 KiB string, in a list.
std::string make_chains(std::string_view open, std::string_view close, std::size_t target_bytes) {
    std::string chain;
    for (int i = 0; i < 125; ++i) chain += open;
    chain += '"' + std::string(1024, 'x') + '"';
    for (int i = 0; i < 125; ++i) chain += close;
    std::string out = "[";
    while (out.size() + chain.size() < target_bytes) out += chain + ",";
    return out + "0]";
}

const std::string& json_lines() {
    static const std::string text = make_json_lines(10u << 20);
    return text;
}

const Pair& documents() {
    static const Pair p = make_documents(1u << 20);
    return p;
}

void BM_JsonLines_Ours(benchmark::State& state) {
    const auto lines = split_lines(json_lines());
    for (auto _ : state) {
        for (auto line : lines) {
            auto v = engine_core::json::parse(line);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json_lines().size()));
}

void BM_JsonLines_Nlohmann(benchmark::State& state) {
    const auto lines = split_lines(json_lines());
    for (auto _ : state) {
        for (auto line : lines) {
            auto v = nlohmann::json::parse(line);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json_lines().size()));
}

void BM_Ron_Ours(benchmark::State& state) {
    const std::string& text = documents().ron;
    for (auto _ : state) {
        auto v = engine_core::ron::parse(text);
        if (!v.ok()) state.SkipWithError("RON document did not read");
        benchmark::DoNotOptimize(walk(v->root));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RonContentAsJson_Ours(benchmark::State& state) {
    const std::string& text = documents().json;
    for (auto _ : state) {
        auto v = engine_core::json::parse(text);
        benchmark::DoNotOptimize(walk(*v));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RonContentAsJson_Nlohmann(benchmark::State& state) {
    const std::string& text = documents().json;
    for (auto _ : state) {
        auto v = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NestedChainsJson_Ours(benchmark::State& state) {
    static const std::string text = make_chains("[", "]", 1u << 20);
    for (auto _ : state) {
        auto v = engine_core::json::parse(text);
        if (!v.ok()) state.SkipWithError("chains did not read");
        benchmark::DoNotOptimize(walk(*v));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NestedChainsRon_Ours(benchmark::State& state) {
    static const std::string text = make_chains("[/* */", "]", 1u << 20);
    for (auto _ : state) {
        auto v = engine_core::ron::parse(text);
        if (!v.ok()) state.SkipWithError("chains did not read");
        benchmark::DoNotOptimize(walk(v->root));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_JsonLines_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonLines_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ron_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RonContentAsJson_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RonContentAsJson_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedChainsJson_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedChainsRon_Ours)->Unit(benchmark::kMillisecond);

}  // namespace
