// Perft and the self-tests of the board core.
#pragma once

#include "board/position.h"

struct PerftTest {
    const char* fen;   // nullptr ends a table
    int depth;
    uint64_t leaves;
};
struct SeeTest {
    const char* fen;   // nullptr ends a table
    const char* move;
    int value;
};
extern const PerftTest PERFT_TESTS[];
extern const SeeTest SEE_TESTS[];

// Leaves of the legal-move tree; at ply 0 writes one line per root move.
uint64_t perft(Position& pos, int depth, int ply);
// Runs a perft table; true when every row matches, false at the first mismatch.
bool test_perft(const PerftTest* tests = PERFT_TESTS);
// Runs an exchange table; true when every row matches.
bool test_see(const SeeTest* tests = SEE_TESTS);
