// The bound the benchmarks measure operations against: the best of five plain copies of `bytes`.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

inline double CopySeconds(std::int64_t bytes) {
    std::vector<std::uint8_t> a(static_cast<std::size_t>(bytes), 1), b(static_cast<std::size_t>(bytes), 2);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}
