// Perft and the self-tests of the board core.
#pragma once

#include "board/position.h"

struct PerftTest {
    const char* fen;  // nullptr ends a table
    int depth;
    uint64_t leaves;
};
// The built-in perft suite.
extern const PerftTest PERFT_TESTS[];

// Leaves of the legal-move tree below pos to depth (1 for depth 0 or less). At ply 0 it writes a
// line per root move once its subtree is counted: the move at depth 1, else the move, a tab and
// its leaves.
uint64_t perft(Position& pos, int depth, int ply);
// Runs a perft table, writing each row's FEN and root-move lines and at the end the speed by the
// monotonic clock; true when every row matches. The first mismatch writes "Incorrect perft" on
// standard error and returns false without the speed line.
bool test_perft(const PerftTest* tests = PERFT_TESTS);

// --- diagnostics: the tests run the exchange table, the engine does not ---
struct SeeTest {
    const char* fen;  // nullptr ends a table
    const char* move;
    int value;
};
// The built-in exchange table.
extern const SeeTest SEE_TESTS[];
// Runs an exchange table, writing each row's FEN and move; true when every row matches. A mismatch
// writes the board, the value found and the value expected and returns false.
bool test_see(const SeeTest* tests = SEE_TESTS);
