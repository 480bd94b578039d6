// The UCI command loop.
#pragma once

#include <iosfwd>
#include <string>

extern const char* const START_FEN;
constexpr int DEFAULT_HASH_MB = 32;

// Reads commands from standard input until "quit" or the end of input.
void uci_loop();
