// CHashTable against std::unordered_map<std::string, Variant>: one million adds and one million
// lookups of the same keys ("key0" to "key999999"), side by side.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "brisvel/CHashTable.h"

namespace {

using brisvel::CHashTable;
using brisvel::Variant;

constexpr int kEntries = 1'000'000;

const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        k.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) k.push_back("key" + std::to_string(i));
        return k;
    }();
    return keys;
}

// range(0): the HashSize given to SetSize, 0 for the default sizes.
void Size(CHashTable& table, const benchmark::State& state) {
    if (state.range(0) > 0) table.SetSize(static_cast<int32_t>(state.range(0)), kEntries);
}

void FillTable(CHashTable& table) {
    int32_t n = 0;
    for (const auto& key : Keys()) table.Add(key, Variant(n++));
}

void FillMap(std::unordered_map<std::string, Variant>& map) {
    int32_t n = 0;
    for (const auto& key : Keys()) map.emplace(key, Variant(n++));
}

void CHashTable_Add(benchmark::State& state) {
    for (auto _ : state) {
        CHashTable table;
        Size(table, state);
        FillTable(table);
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void UnorderedMap_Add(benchmark::State& state) {
    for (auto _ : state) {
        std::unordered_map<std::string, Variant> map;
        map.reserve(kEntries);
        FillMap(map);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void CHashTable_Item(benchmark::State& state) {
    CHashTable table;
    Size(table, state);
    FillTable(table);
    for (auto _ : state) {
        for (const auto& key : Keys()) {
            const Variant& v = table.Item(key);
            benchmark::DoNotOptimize(&v);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void UnorderedMap_Item(benchmark::State& state) {
    std::unordered_map<std::string, Variant> map;
    map.reserve(kEntries);
    FillMap(map);
    for (auto _ : state) {
        for (const auto& key : Keys()) {
            auto it = map.find(key);
            benchmark::DoNotOptimize(&it->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// 1000003 buckets (a prime) for a million entries, as a user sizing the table would; 0 is the
// default 1024 buckets, 2048 nodes and chunks of 1024.
BENCHMARK(CHashTable_Add)->Arg(1000003)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMap_Add)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(CHashTable_Item)->Arg(1000003)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMap_Item)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
