// The search as the front end sees it: the "go" limits, the driver and what it found, the clock.
// The search's own files and the tests reach its internals through search/search_internal.h.
#pragma once

#include <cstdint>

#include "board/position.h"

// Deepest iteration of the driver, and the ply beyond which the full-width search hands over to
// quiescence.
constexpr int MAX_SEARCH_PLY = 127;

// "go" limits; zero fields are absent limits.
struct SearchLimits {
    int time = 0;  // side to move's clock, ms
    int inc = 0;   // side to move's increment, ms
    int movetime = 0;
    int depth = 0;
    int movestogo = 0;
    uint64_t nodes = 0;
};

// What a search found: its best move (0 when it has none) and the nodes it counted.
struct SearchResult {
    Move best;
    uint64_t nodes;
};

// Searches the position from its current record, made its root, by iterations of depth 1 up to
// limits.depth (MAX_SEARCH_PLY when that is 0 or deeper). Each search of an iteration prints
// "info score cp S depth D nodes N time MS" and then " upperbound" or " lowerbound" when S left
// the window, else " pv" and the principal variation. A root with one legal move returns that
// move after its first search, printing nothing; a node or time limit returns the move of the
// last finished iteration (0 before the first). The position is left as it was found.
SearchResult search_driver(Position& pos, const SearchLimits& limits);

// Monotonic clock in microseconds.
int64_t clock_micros();
