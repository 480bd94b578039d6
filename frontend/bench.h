// The benchmark: fixed-depth searches of built-in positions and their node-count signature.
#pragma once

// Rows of BENCH_POSITIONS: [row] FEN text, searched in row order.
constexpr int BENCH_POSITION_COUNT = 21;
extern const char* const BENCH_POSITIONS[BENCH_POSITION_COUNT];

// The depth written on the command line, read as strtol reads it; a number beyond the int range is
// read as the nearest int, so a huge depth searches as deep as the driver goes and a huge negative
// one searches nothing.
int read_bench_depth(const char* text);

// Searches every bench position to depth; prints each search, the signature and the time.
void bench(int depth);
