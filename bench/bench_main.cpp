// Entry point of the benchmark program; the benchmarks live in the bench_*.cpp files beside it.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
