// The benchmark: fixed-depth searches of built-in positions and their node-count signature.
#pragma once

// Rows of BENCH_POSITIONS: [row] FEN text, searched in row order.
constexpr int BENCH_POSITION_COUNT = 21;
extern const char* const BENCH_POSITIONS[BENCH_POSITION_COUNT];

// Searches every bench position to depth; prints each search, the signature and the time.
void bench(int depth);
