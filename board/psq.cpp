// Piece values and the piece-square table.
#include "board/psq.h"

// init_psq computes each square's value from these shape tables, adds material for every piece but
// the king and stores the sum; until it runs, the table holds zeros. CENTER serves files and ranks
// alike, so a centre sum runs from -6 in a corner to 2 on d4.
const int CENTER[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
const int KNIGHT_RANK[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
const int KING_FILE[8] = {3, 4, 2, 0, 0, 2, 4, 3};
const int KING_RANK[8] = {1, 0, -2, -3, -4, -5, -6, -7};

namespace psq_tables {
ScorePair piece_square[6][64];
}  // namespace psq_tables

namespace {

// Positional part (no material) of a piece on a square, White's view.
ScorePair positional(PieceType p, Square s) {
    const int f = file_of(s), r = rank_of(s);
    const int centre = CENTER[f] + CENTER[r];
    switch (p) {
    case PAWN: {
        int op = 5 * CENTER[f];
        // A pawn on e4 gets 5 * 1 + 20 = 25, on e3 15, on e2 just 5.
        if (s == 27 || s == 28) op += 20;                        // d4, e4
        if (s == 19 || s == 20 || s == 35 || s == 36) op += 10;  // d3, e3, d5, e5
        return {op, 0};
    }
    case KNIGHT: return {5 * KNIGHT_RANK[r] + 5 * centre, 5 * centre};
    case BISHOP: {
        int op = 2 * centre;
        if (r == f || r + f == 7) op += 4;
        if (r == 0) op -= 10;
        return {op, 3 * centre};
    }
    case ROOK: return {3 * CENTER[f] + (r == 6 ? 8 : 0), r == 6 ? 8 : 0};
    case QUEEN: return {r == 0 ? -5 : 0, 4 * centre};
    // King on g1: opening 10 * (4 + 1) = 50, against 10 on e1.
    default: return {10 * (KING_FILE[f] + KING_RANK[r]), 12 * centre};
    }
}

}  // namespace

void init_psq() {
    for (PieceType p = PAWN; p <= KING; ++p)
        for (Square s = 0; s < 64; ++s) {
            ScorePair v = positional(p, s);
            if (p != KING) {
                v.op += MATERIAL[p].op;
                v.eg += MATERIAL[p].eg;
            }
            psq_tables::piece_square[p][s] = v;
        }
}
