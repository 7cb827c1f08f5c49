// The benchmark workloads written in plain C++: the baseline each script is compared with.
// Each returns the same checksum as its script (32-bit wrapping arithmetic).
#ifndef ACORN_BENCH_BASELINES_H
#define ACORN_BENCH_BASELINES_H

#include <cstdint>

int32_t baseline_fib();
int32_t baseline_loops();
int32_t baseline_tables();
int32_t baseline_arrays();
int32_t baseline_strings();
int32_t baseline_methods();
int32_t baseline_closures();
int32_t baseline_bytes();
int32_t baseline_classes();
int32_t baseline_text();
int32_t baseline_tabledel();

#endif
