// Shared pieces of the fuzz targets: table set-up, a sink for standard output, and a check that
// stops the run with a message (libFuzzer then keeps the input that broke it).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "board/tables.h"

// Discards everything written to it.
struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Fills the engine's tables once and sends standard output to the sink.
inline void fuzz_setup() {
    static NullBuffer sink;
    init_tables();
    std::cout.rdbuf(&sink);
}

// Stops the run when cond is false, naming what broke and the text it broke on.
inline void fuzz_require(bool cond, const char* what, const std::string& context) {
    if (cond) return;
    std::fprintf(stderr, "fuzz check failed: %s\n  on: %s\n", what, context.c_str());
    std::abort();
}
